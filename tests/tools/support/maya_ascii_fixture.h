#pragma once
// Maya ASCII text that the reader's tests write as their fixtures.
#include <array>
#include <string>
#include <utility>
#include <vector>

using Point = std::array<double, 3>;

// A mesh node as the application saves one: points, edges built from the face loops
// (a loop that runs an edge backwards names it negatively), faces with UVs per corner
// from the first UV set, which holds one UV per point.
struct MeshSpec {
    MeshSpec(std::string name, std::string parent, std::vector<Point> points, std::vector<std::vector<int>> faces,
             bool smooth = false, std::vector<std::array<float, 2>> uvs = {}, std::string extra = "")
        : name(std::move(name)), parent(std::move(parent)), points(std::move(points)), faces(std::move(faces)),
          smooth(smooth), uvs(std::move(uvs)), extra(std::move(extra)) {}
    std::string name, parent;
    std::vector<Point> points;
    std::vector<std::vector<int>> faces;
    bool smooth;
    std::vector<std::array<float, 2>> uvs;  // per point; empty: no UV set
    std::string extra;                      // further setAttr lines
};
std::string meshNode(const MeshSpec& m);
