#pragma once
// The built scene graph reshaped for real-time drawing, on request: geometries of one
// state merged within their geode and reordered for the vertex cache, and levels of
// detail for the larger ones. Works on the graph alone, after the mesh walk.
#include <osg/Node>
#include <osg/ref_ptr>

#include <cstddef>
#include <string>
#include <vector>

struct RealTimeOptions {
    bool optimize = false;       // optimize=1
    unsigned int lodLevels = 0;  // lod=N, full detail included; below 2: none
    double lodRatio = 0.5;       // lod_ratio=R: each level's triangles against the one before
    bool lodRatioGiven = false;
    std::vector<std::string> problems;  // the keys that could not be read, as the run log says them

    bool lod() const { return lodLevels >= 2; }
    bool any() const { return optimize || lod(); }
};

// Below this many triangles a geometry keeps its one level: a few hundred triangles
// cost less to draw than the LOD node's choice.
inline constexpr std::size_t kLodMinTriangles = 300;
inline constexpr unsigned int kMostLodLevels = 8;
// The vertex cache the figures model: a FIFO of this many vertices.
inline constexpr unsigned int kFifoVertices = 16;

// Reads the value of lod and lod_ratio; false with why.
bool parseLodLevels(const std::string& text, unsigned int& levels, std::string& why);
bool parseLodRatio(const std::string& text, double& ratio, std::string& why);

struct RealTimeFigures {
    // At full detail: what a viewer close by draws.
    std::size_t drawCallsBefore = 0, drawCallsAfter = 0;
    double acmrBefore = 0, acmrAfter = 0;  // cache misses per triangle, over all triangles
    std::size_t lodGeometries = 0;         // given levels
    std::size_t smallGeometries = 0;       // below kLodMinTriangles, kept as they were
    std::size_t stoppedEarly = 0;          // given fewer levels, or none: the simplifier could not go on
    std::vector<std::size_t> levelTriangles;  // per level, over the geometries given levels
};

// Reshapes the graph below root; root itself is replaced where its geode gets levels.
// Geometries other than plain indexed triangle lists (of other classes, with other
// primitives or bindings) are left as they are.
RealTimeFigures shapeForRealTime(osg::ref_ptr<osg::Node>& root, const RealTimeOptions& options,
                                 bool shortIndicesAnyway);
