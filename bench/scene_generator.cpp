#include "scene_generator.h"

#include "output_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

const double kPi = 3.14159265358979323846;

struct Vertex {
    double position[3], normal[3], uv[2];
};

struct Patch {
    std::vector<Vertex> vertices;
    std::vector<std::array<std::size_t, 3>> triangles;
};

// A unit square of two triangles per cell, waved as z = a sin(k u + phase) cos(k v);
// the phase differs per geometry, so that no two geometries hold the same points.
Patch makePatch(std::size_t triangles, double phase) {
    const std::size_t cells = (triangles + 1) / 2;
    const std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(std::sqrt(cells))));
    const std::size_t rows = (cells + columns - 1) / columns;
    const double a = 0.05, k = 2 * kPi;
    Patch patch;
    for (std::size_t j = 0; j <= rows; ++j)
        for (std::size_t i = 0; i <= columns; ++i) {
            const double u = static_cast<double>(i) / columns, v = static_cast<double>(j) / rows;
            const double du = a * k * std::cos(k * u + phase) * std::cos(k * v);
            const double dv = -a * k * std::sin(k * u + phase) * std::sin(k * v);
            const double length = std::sqrt(du * du + dv * dv + 1);
            patch.vertices.push_back({{u, v, a * std::sin(k * u + phase) * std::cos(k * v)},
                                      {-du / length, -dv / length, 1 / length},
                                      {u, v}});
        }
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t cell = t / 2, i = cell % columns, j = cell / columns;
        const std::size_t p = j * (columns + 1) + i, q = p + 1, r = p + columns + 1, s = r + 1;
        patch.triangles.push_back(t % 2 == 0 ? std::array<std::size_t, 3>{p, q, s} : std::array<std::size_t, 3>{p, s, r});
    }
    return patch;
}

// Part m of n of `count` faces: [begin, end).
std::pair<std::size_t, std::size_t> partRange(std::size_t count, std::size_t m, std::size_t n) {
    return {count * m / n, count * (m + 1) / n};
}

// Places item i of `count` on a square grid of cells 1.5 apart.
void gridOffset(std::size_t i, std::size_t count, double offset[3]) {
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    offset[0] = 1.5 * static_cast<double>(i % side);
    offset[1] = 1.5 * static_cast<double>(i / side);
}

std::string extensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void color(unsigned int m, unsigned int materials, double rgb[3]) {
    const double shade = 0.3 + 0.6 * m / std::max(1u, materials - 1);
    rgb[0] = shade;
    rgb[1] = 1 - shade;
    rgb[2] = 0.5;
}

void writeMtl(const SceneSpec& spec, const std::string& path) {
    File mtl = openFile(path);
    for (unsigned int m = 0; m < spec.materials; ++m) {
        double rgb[3];
        color(m, spec.materials, rgb);
        std::fprintf(mtl.get(), "newmtl m%u\nKd %.3f %.3f %.3f\n", m, rgb[0], rgb[1], rgb[2]);
    }
    closeFile(mtl, path);
}

// Each node an object of its own; OBJ indices count across the whole file.
void writeObj(const SceneSpec& spec, const std::string& path) {
    const std::string stem = baseName(path).substr(0, baseName(path).rfind('.'));
    writeMtl(spec, directoryOf(path) + stem + ".mtl");
    File obj = openFile(path);
    std::fprintf(obj.get(), "mtllib %s.mtl\n", stem.c_str());
    std::size_t base = 1;
    for (std::size_t n = 0; n < spec.nodes.size(); ++n) {
        const SceneNode& node = spec.nodes[n];
        if (node.parent >= 0) throw std::runtime_error(path + ": OBJ cannot nest objects");
        if (node.geometry < 0) continue;
        const SceneGeometry& geometry = spec.geometries.at(static_cast<std::size_t>(node.geometry));
        const Patch patch = makePatch(geometry.triangles, 0.1 * static_cast<double>(node.geometry));
        std::fprintf(obj.get(), "o n%zu\n", n);
        for (const Vertex& v : patch.vertices) {
            const double* p = v.position;
            std::fprintf(obj.get(), "v %.6g %.6g %.6g\nvt %.6g %.6g\nvn %.6g %.6g %.6g\n", p[0] + node.offset[0],
                         p[1] + node.offset[1], p[2] + node.offset[2], v.uv[0], v.uv[1], v.normal[0], v.normal[1],
                         v.normal[2]);
        }
        for (std::size_t m = 0; m < geometry.materials.size(); ++m) {
            std::fprintf(obj.get(), "usemtl m%u\n", geometry.materials[m]);
            const auto [begin, end] = partRange(patch.triangles.size(), m, geometry.materials.size());
            for (std::size_t t = begin; t < end; ++t) {
                const std::size_t a = base + patch.triangles[t][0], b = base + patch.triangles[t][1],
                                  c = base + patch.triangles[t][2];
                std::fprintf(obj.get(), "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, c, c, c);
            }
        }
        base += patch.vertices.size();
    }
    closeFile(obj, path);
}

// The vertex attributes as COLLADA sources: the id's suffix, one letter per component.
struct Attribute {
    const char* suffix;
    const char* components;
    const double* (*of)(const Vertex&);
};

const Attribute kAttributes[] = {
    {"p", "XYZ", [](const Vertex& v) -> const double* { return v.position; }},
    {"n", "XYZ", [](const Vertex& v) -> const double* { return v.normal; }},
    {"t", "ST", [](const Vertex& v) -> const double* { return v.uv; }},
};

void writeSource(std::FILE* out, std::size_t g, const Attribute& attribute, const std::vector<Vertex>& vertices) {
    const std::size_t stride = std::strlen(attribute.components);
    std::fprintf(out, "<source id=\"g%zu-%s\"><float_array id=\"g%zu-%s-a\" count=\"%zu\">", g, attribute.suffix, g,
                 attribute.suffix, stride * vertices.size());
    for (const Vertex& v : vertices)
        for (std::size_t c = 0; c < stride; ++c) std::fprintf(out, "%.6g ", attribute.of(v)[c]);
    std::fprintf(out, "</float_array><technique_common><accessor source=\"#g%zu-%s-a\" count=\"%zu\" stride=\"%zu\">",
                 g, attribute.suffix, vertices.size(), stride);
    for (std::size_t c = 0; c < stride; ++c)
        std::fprintf(out, "<param name=\"%c\" type=\"float\"/>", attribute.components[c]);
    std::fprintf(out, "</accessor></technique_common></source>\n");
}

void writeGeometry(std::FILE* out, std::size_t g, const SceneGeometry& geometry) {
    const Patch patch = makePatch(geometry.triangles, 0.1 * static_cast<double>(g));
    std::fprintf(out, "<geometry id=\"g%zu\" name=\"g%zu\"><mesh>\n", g, g);
    for (const Attribute& attribute : kAttributes) writeSource(out, g, attribute, patch.vertices);
    std::fprintf(out, "<vertices id=\"g%zu-v\"><input semantic=\"POSITION\" source=\"#g%zu-p\"/></vertices>\n", g, g);
    for (std::size_t m = 0; m < geometry.materials.size(); ++m) {
        const auto [begin, end] = partRange(patch.triangles.size(), m, geometry.materials.size());
        std::fprintf(out,
                     "<triangles material=\"m%u\" count=\"%zu\"><input semantic=\"VERTEX\" source=\"#g%zu-v\" "
                     "offset=\"0\"/><input semantic=\"NORMAL\" source=\"#g%zu-n\" offset=\"0\"/><input "
                     "semantic=\"TEXCOORD\" source=\"#g%zu-t\" offset=\"0\" set=\"0\"/><p>",
                     geometry.materials[m], end - begin, g, g, g);
        for (std::size_t t = begin; t < end; ++t)
            std::fprintf(out, "%zu %zu %zu ", patch.triangles[t][0], patch.triangles[t][1], patch.triangles[t][2]);
        std::fprintf(out, "</p></triangles>\n");
    }
    std::fprintf(out, "</mesh></geometry>\n");
}

// Every instance binds the geometry's own materials, so that readers may share it.
void writeNodeOpening(std::FILE* out, const SceneSpec& spec, std::size_t n) {
    const SceneNode& node = spec.nodes[n];
    std::fprintf(out, "<node id=\"n%zu\" name=\"n%zu\"><translate>%.6g %.6g %.6g</translate>\n", n, n, node.offset[0],
                 node.offset[1], node.offset[2]);
    if (node.geometry < 0) return;
    const SceneGeometry& geometry = spec.geometries.at(static_cast<std::size_t>(node.geometry));
    std::fprintf(out, "<instance_geometry url=\"#g%ld\"><bind_material><technique_common>", node.geometry);
    for (unsigned int m : geometry.materials)
        std::fprintf(out, "<instance_material symbol=\"m%u\" target=\"#m%u\"/>", m, m);
    std::fprintf(out, "</technique_common></bind_material></instance_geometry>\n");
}

// Depth first with a stack of its own, so that a deep chain cannot exhaust ours.
void writeNodes(std::FILE* out, const SceneSpec& spec) {
    std::vector<std::vector<std::size_t>> children(spec.nodes.size());
    std::vector<std::size_t> roots;
    for (std::size_t n = 0; n < spec.nodes.size(); ++n) {
        const long parent = spec.nodes[n].parent;
        if (parent >= static_cast<long>(n)) throw std::runtime_error("a node's parent must come before it");
        (parent < 0 ? roots : children[static_cast<std::size_t>(parent)]).push_back(n);
    }
    std::vector<std::pair<std::size_t, bool>> pending;  // (node, whether to close it)
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, false);
    while (!pending.empty()) {
        const auto [n, close] = pending.back();
        pending.pop_back();
        if (close) {
            std::fprintf(out, "</node>\n");
            continue;
        }
        writeNodeOpening(out, spec, n);
        pending.emplace_back(n, true);
        for (auto it = children[n].rbegin(); it != children[n].rend(); ++it) pending.emplace_back(*it, false);
    }
}

void writeCollada(const SceneSpec& spec, const std::string& path) {
    File file = openFile(path);
    std::FILE* out = file.get();
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
                 "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                 "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n<library_effects>\n");
    for (unsigned int m = 0; m < spec.materials; ++m) {
        double rgb[3];
        color(m, spec.materials, rgb);
        std::fprintf(out,
                     "<effect id=\"m%u-fx\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse><color>%.3f "
                     "%.3f %.3f 1</color></diffuse></lambert></technique></profile_COMMON></effect>\n",
                     m, rgb[0], rgb[1], rgb[2]);
    }
    std::fprintf(out, "</library_effects>\n<library_materials>\n");
    for (unsigned int m = 0; m < spec.materials; ++m)
        std::fprintf(out, "<material id=\"m%u\" name=\"m%u\"><instance_effect url=\"#m%u-fx\"/></material>\n", m, m, m);
    std::fprintf(out, "</library_materials>\n<library_geometries>\n");
    for (std::size_t g = 0; g < spec.geometries.size(); ++g) writeGeometry(out, g, spec.geometries[g]);
    std::fprintf(out, "</library_geometries>\n<library_visual_scenes><visual_scene id=\"scene\">\n");
    writeNodes(out, spec);
    std::fprintf(out,
                 "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene "
                 "url=\"#scene\"/></scene>\n</COLLADA>\n");
    closeFile(file, path);
}

// The file's edges, each once, in the order the faces meet them, and per face corner
// the edge leaving it, written -(k + 1) when the face runs edge k backwards.
struct EdgeTable {
    std::vector<std::array<std::size_t, 2>> edges;
    std::vector<std::array<long long, 3>> faces;
};

// A hash map from the point pair, so that a million-triangle mesh takes no quadratic search.
EdgeTable edgeTable(const Patch& patch) {
    EdgeTable table;
    std::unordered_map<std::uint64_t, std::size_t> index;
    index.reserve(patch.triangles.size() * 2);
    table.faces.reserve(patch.triangles.size());
    for (const auto& triangle : patch.triangles) {
        std::array<long long, 3> face{};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t a = triangle[k], b = triangle[(k + 1) % 3];
            const std::uint64_t key = static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
            const auto [at, added] = index.emplace(key, table.edges.size());
            if (added) table.edges.push_back({a, b});
            const auto e = static_cast<long long>(at->second);
            face[k] = table.edges[at->second][0] == a ? e : -e - 1;
        }
        table.faces.push_back(face);
    }
    return table;
}

// The nodes that place each geometry, in node order: the first holds the shape, the
// others are its instances, numbered as the reader numbers a shape's parents.
std::vector<std::vector<std::size_t>> placements(const SceneSpec& spec) {
    std::vector<std::vector<std::size_t>> by(spec.geometries.size());
    for (std::size_t n = 0; n < spec.nodes.size(); ++n) {
        const SceneNode& node = spec.nodes[n];
        if (node.parent >= static_cast<long>(n)) throw std::runtime_error("a node's parent must come before it");
        if (node.geometry >= 0) by.at(static_cast<std::size_t>(node.geometry)).push_back(n);
    }
    return by;
}

// The names a Maya ASCII file gives the nodes and the shapes, and how it refers to
// them: by name where the name is unique, else by the DAG path that tells them apart.
class MayaNames {
public:
    MayaNames(const SceneSpec& spec, const std::vector<std::vector<std::size_t>>& placed)
        : spec_(spec), placed_(placed) {
        for (std::size_t n = 0; n < spec.nodes.size(); ++n) ++uses_[name(n)];
        for (std::size_t g = 0; g < placed.size(); ++g)
            if (!placed[g].empty()) ++uses_[shape(g)];
    }
    std::string name(std::size_t n) const {
        return spec_.nodes[n].name.empty() ? "n" + std::to_string(n) : spec_.nodes[n].name;
    }
    // A geometry's shape, under the first node that places it: "gK", or that node's own
    // name, with "Shape".
    std::string shape(std::size_t g) const {
        const std::size_t owner = placed_[g].front();
        return (spec_.nodes[owner].name.empty() ? "g" + std::to_string(g) : spec_.nodes[owner].name) + "Shape";
    }
    std::string path(std::size_t n) const {
        std::string path;
        for (long at = static_cast<long>(n); at >= 0; at = spec_.nodes[static_cast<std::size_t>(at)].parent)
            path = "|" + name(static_cast<std::size_t>(at)) + path;
        return path;
    }
    std::string shapePath(std::size_t g) const { return path(placed_[g].front()) + "|" + shape(g); }
    std::string node(std::size_t n) const { return unique(name(n)) ? name(n) : path(n); }
    std::string shapeNode(std::size_t g) const { return unique(shape(g)) ? shape(g) : shapePath(g); }

private:
    bool unique(const std::string& name) const { return uses_.at(name) == 1; }
    const SceneSpec& spec_;
    const std::vector<std::vector<std::size_t>>& placed_;
    std::unordered_map<std::string, std::size_t> uses_;
};

// "gKShape.iog", "gKShape.iog[i]", with ".og[j]" for a block of faces, as the
// application saves them.
std::string memberPlug(const std::string& shape, std::size_t instances, std::size_t i, std::size_t materials,
                       std::size_t j) {
    std::string plug = shape + ".iog";
    if (instances > 1) plug += "[" + std::to_string(i) + "]";
    if (materials > 1) plug += ".og[" + std::to_string(j) + "]";
    return plug;
}

// The UVs as one chunk, or in two halves with every even UV set again on its own.
void writeMayaUVs(std::FILE* out, const std::vector<Vertex>& vertices, bool overlapping) {
    const std::size_t points = vertices.size();
    auto chunk = [&](std::size_t first, std::size_t end) {
        if (first >= end) return;
        std::fprintf(out, "\tsetAttr \".uvst[0].uvsp[%zu:%zu]\" -type \"float2\"", first, end - 1);
        for (std::size_t i = first; i < end; ++i) std::fprintf(out, " %.6g %.6g", vertices[i].uv[0], vertices[i].uv[1]);
        std::fprintf(out, ";\n");
    };
    std::fprintf(out, "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n");
    if (!overlapping) {
        chunk(0, points);
        return;
    }
    chunk(0, points / 2);
    chunk(points / 2, points);
    for (std::size_t i = 0; i < points; i += 2) chunk(i, i + 1);
}

void writeMayaMesh(std::FILE* out, const MayaNames& names, std::size_t g, const SceneGeometry& geometry,
                   std::size_t owner, std::size_t instances, bool overlappingUVs) {
    const Patch patch = makePatch(geometry.triangles, 0.1 * static_cast<double>(g));
    const EdgeTable table = edgeTable(patch);
    const std::size_t points = patch.vertices.size();
    std::fprintf(out, "createNode mesh -n \"%s\" -p \"%s\";\n", names.shape(g).c_str(), names.node(owner).c_str());
    const std::size_t materials = geometry.materials.size();
    if (materials > 1)
        for (std::size_t i = 0; i < instances; ++i) {
            std::fprintf(out, "\tsetAttr -s %zu \".iog[%zu].og\";\n", materials, i);
            for (std::size_t j = 0; j < materials; ++j) {
                const auto [begin, end] = partRange(patch.triangles.size(), j, materials);
                std::fprintf(out, "\tsetAttr \".iog[%zu].og[%zu].gcl\" -type \"componentList\" 1 \"f[%zu:%zu]\";\n",
                             i, j, begin, end - 1);
            }
        }
    writeMayaUVs(out, patch.vertices, overlappingUVs);
    std::fprintf(out, "\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n\tsetAttr -s %zu \".vt[0:%zu]\"", points,
                 points - 1);
    for (const Vertex& v : patch.vertices)
        std::fprintf(out, "\n\t\t%.6g %.6g %.6g", v.position[0], v.position[1], v.position[2]);
    // Smooth edges: the patch is one waved surface, as its OBJ and COLLADA normals say.
    std::fprintf(out, ";\n\tsetAttr -s %zu \".ed[0:%zu]\"", table.edges.size(), table.edges.size() - 1);
    for (const auto& edge : table.edges) std::fprintf(out, "\n\t\t%zu %zu 1", edge[0], edge[1]);
    std::fprintf(out, ";\n\tsetAttr -s %zu \".fc[0:%zu]\" -type \"polyFaces\"", table.faces.size(),
                 table.faces.size() - 1);
    for (std::size_t t = 0; t < table.faces.size(); ++t) {
        const auto& f = table.faces[t];
        const auto& c = patch.triangles[t];
        std::fprintf(out, "\n\t\tf 3 %lld %lld %lld\n\t\tmu 0 3 %zu %zu %zu", f[0], f[1], f[2], c[0], c[1], c[2]);
    }
    std::fprintf(out, ";\n");
}

// Transforms in node order, each shape under the first node that places it and added
// under the others; then the shaders, their sets and the sets' members per instance.
void writeMayaAscii(const SceneSpec& spec, const std::string& path) {
    const std::vector<std::vector<std::size_t>> placed = placements(spec);
    const MayaNames names(spec, placed);
    File file = openFile(path);
    std::FILE* out = file.get();
    std::fprintf(out, "//Maya ASCII 2020 scene\n//Name: %s\nrequires maya \"2020\";\n"
                      "currentUnit -l centimeter -a degree -t film;\n", baseName(path).c_str());
    for (std::size_t n = 0; n < spec.nodes.size(); ++n) {
        const SceneNode& node = spec.nodes[n];
        std::fprintf(out, "createNode transform -n \"%s\"", names.name(n).c_str());
        if (node.parent >= 0) std::fprintf(out, " -p \"%s\"", names.node(static_cast<std::size_t>(node.parent)).c_str());
        std::fprintf(out, ";\n");
        if (node.offset[0] != 0 || node.offset[1] != 0 || node.offset[2] != 0)
            std::fprintf(out, "\tsetAttr \".t\" -type \"double3\" %.6g %.6g %.6g;\n", node.offset[0], node.offset[1],
                         node.offset[2]);
        if (node.geometry < 0) continue;
        const auto g = static_cast<std::size_t>(node.geometry);
        const std::size_t owner = placed[g].front();
        if (owner == n)
            writeMayaMesh(out, names, g, spec.geometries[g], n, placed[g].size(), spec.overlappingUVChunks);
        else
            std::fprintf(out, "parent -s -nc -r -add \"%s\" \"%s\";\n", names.shapePath(g).c_str(), names.node(n).c_str());
    }
    for (unsigned int m = 0; m < spec.materials; ++m) {
        double rgb[3];
        color(m, spec.materials, rgb);
        std::fprintf(out, "createNode lambert -n \"m%u\";\n\tsetAttr \".c\" -type \"float3\" %.3f %.3f %.3f;\n"
                          "createNode shadingEngine -n \"m%uSG\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".ro\" yes;\n",
                     m, rgb[0], rgb[1], rgb[2], m);
    }
    for (unsigned int m = 0; m < spec.materials; ++m) std::fprintf(out, "connectAttr \"m%u.oc\" \"m%uSG.ss\";\n", m, m);
    for (std::size_t g = 0; g < spec.geometries.size(); ++g) {
        const std::vector<unsigned int>& materials = spec.geometries[g].materials;
        for (std::size_t i = 0; i < placed[g].size(); ++i)
            for (std::size_t j = 0; j < materials.size(); ++j)
                std::fprintf(out, "connectAttr \"%s\" \"m%uSG.dsm\" -na;\n",
                             memberPlug(names.shapeNode(g), placed[g].size(), i, materials.size(), j).c_str(),
                             materials[j]);
    }
    closeFile(file, path);
}

}  // namespace

SceneSpec manyMeshes(std::size_t meshes, std::size_t triangles, unsigned int materials) {
    SceneSpec spec;
    spec.materials = materials;
    for (std::size_t i = 0; i < meshes; ++i) {
        spec.geometries.push_back({triangles, {static_cast<unsigned int>(i % materials)}});
        spec.nodes.push_back({-1, static_cast<long>(i), {}, {}});
        gridOffset(i, meshes, spec.nodes.back().offset);
    }
    return spec;
}

SceneSpec manySets(std::size_t triangles, unsigned int materials) {
    SceneSpec spec;
    spec.materials = materials;
    spec.geometries.push_back({triangles, {}});
    for (unsigned int m = 0; m < materials; ++m) spec.geometries[0].materials.push_back(m);
    spec.nodes.push_back({-1, 0, {}, {}});
    return spec;
}

SceneSpec instances(std::size_t count, std::size_t triangles) {
    SceneSpec spec;
    spec.geometries.push_back({triangles, {0}});
    for (std::size_t i = 0; i < count; ++i) {
        spec.nodes.push_back({-1, 0, {}, {}});
        gridOffset(i, count, spec.nodes.back().offset);
    }
    return spec;
}

SceneSpec chain(std::size_t depth, std::size_t triangles) {
    SceneSpec spec;
    for (std::size_t i = 0; i < depth; ++i) {
        spec.geometries.push_back({triangles, {0}});
        spec.nodes.push_back({static_cast<long>(i) - 1, static_cast<long>(i), {0.01, 0, 0.01}, {}});
    }
    return spec;
}

SceneSpec production(std::size_t meshes, std::size_t triangles, unsigned int materials) {
    SceneSpec spec;
    spec.materials = materials;
    const std::size_t groups = (meshes + 99) / 100, instanced = meshes / 5, shared = std::max<std::size_t>(1, meshes / 100);
    for (std::size_t g = 0; g < groups; ++g) {
        spec.nodes.push_back({-1, -1, {}, {}});
        gridOffset(g, groups, spec.nodes.back().offset);
        spec.nodes.back().offset[0] *= 15;  // room for a group's 10 x 10 children
        spec.nodes.back().offset[1] *= 15;
    }
    for (std::size_t i = 0; i < meshes; ++i) {
        long geometry = static_cast<long>(spec.geometries.size());
        if (i >= meshes - instanced) {
            geometry = static_cast<long>(i % shared);
        } else {
            const auto first = static_cast<unsigned int>(i % materials);
            spec.geometries.push_back({triangles, {first}});
            if (i % 10 == 0 && materials > 1) spec.geometries.back().materials.push_back((first + materials / 2) % materials);
        }
        spec.nodes.push_back({static_cast<long>(i / 100), geometry, {}, {}});
        gridOffset(i % 100, 100, spec.nodes.back().offset);
    }
    return spec;
}

SceneSpec namesakes(std::size_t groups, std::size_t triangles) {
    SceneSpec spec;
    for (std::size_t i = 0; i < groups; ++i) {
        spec.nodes.push_back({-1, -1, {}, {}});
        gridOffset(i, groups, spec.nodes.back().offset);
        spec.geometries.push_back({triangles, {0}});
        spec.nodes.push_back({static_cast<long>(spec.nodes.size()) - 1, static_cast<long>(i), {}, "leaf"});
    }
    return spec;
}

SceneSpec overlappingUVs(std::size_t triangles) {
    SceneSpec spec = manySets(triangles, 1);
    spec.overlappingUVChunks = true;
    return spec;
}

void writeScene(const SceneSpec& spec, const std::string& path) {
    if (spec.materials == 0) throw std::runtime_error("a scene needs a material");
    for (const SceneGeometry& geometry : spec.geometries)
        if (geometry.triangles == 0 || geometry.materials.empty()) throw std::runtime_error("a geometry needs faces");
    const std::string extension = extensionOf(path);
    if (extension == "obj") writeObj(spec, path);
    else if (extension == "dae") writeCollada(spec, path);
    else if (extension == "ma") writeMayaAscii(spec, path);
    else throw std::runtime_error(path + ": the scene is written as .obj, .dae or .ma");
}
