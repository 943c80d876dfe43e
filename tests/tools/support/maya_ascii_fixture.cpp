/*
 * Turns a MeshSpec into the text of one createNode mesh command, deriving the shared edge list
 * from the face loops instead of asking the caller for it.
 */
#include "maya_ascii_fixture.h"

#include <sstream>

// Points and faces must not be empty, since each range ends at an unsigned size() - 1 that would
// wrap at zero.
std::string meshNode(const MeshSpec& m) {
    std::ostringstream out;
    out << "createNode mesh -n \"" << m.name << "\" -p \"" << m.parent << "\";\n";
    if (!m.uvs.empty()) {
        out << "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n"
            << "\tsetAttr -s " << m.uvs.size() << " \".uvst[0].uvsp[0:" << m.uvs.size() - 1 << "]\" -type \"float2\"";
        for (const auto& uv : m.uvs) out << " " << uv[0] << " " << uv[1];
        out << ";\n\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n";
    }
    out << "\tsetAttr -s " << m.points.size() << " \".vt[0:" << m.points.size() - 1 << "]\"";
    for (const Point& p : m.points) out << "  " << p[0] << " " << p[1] << " " << p[2];
    out << ";\n";
    std::vector<std::pair<int, int>> edges;
    // An edge run backwards is written as -(index + 1).
    auto edgeIndex = [&edges](int a, int b) {
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (edges[e] == std::make_pair(a, b)) return static_cast<int>(e);
            // Faces {0,1,2} and {0,2,3} share edge 2, stored as (2,0); the second face runs it
            // from 0 to 2 and so gets -3. The extra -1 keeps a reversed edge 0 distinct from a
            // forward one.
            if (edges[e] == std::make_pair(b, a)) return -static_cast<int>(e) - 1;
        }
        edges.emplace_back(a, b);
        return static_cast<int>(edges.size()) - 1;
    };
    // Faces are buffered because walking them fills the edge list, which has to be written ahead
    // of them.
    std::ostringstream faces;
    for (const std::vector<int>& face : m.faces) {
        faces << "\n\t\tf " << face.size();
        for (std::size_t k = 0; k < face.size(); ++k) faces << " " << edgeIndex(face[k], face[(k + 1) % face.size()]);
        if (!m.uvs.empty()) {
            faces << "\n\t\tmu 0 " << face.size();
            // Point indices double as UV indices, so uvs needs an entry for every point a face
            // uses.
            for (int v : face) faces << " " << v;
        }
    }
    out << "\tsetAttr -s " << edges.size() << " \".ed[0:" << edges.size() - 1 << "]\"";
    for (const auto& [a, b] : edges) out << "  " << a << " " << b << " " << (m.smooth ? 1 : 0);
    out << ";\n\tsetAttr -s " << m.faces.size() << " \".fc[0:" << m.faces.size() - 1 << "]\" -type \"polyFaces\""
        << faces.str() << ";\n"
        << m.extra;
    return out.str();
}
