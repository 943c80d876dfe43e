#pragma once
// Scenes of many objects for the scaling benchmarks: many small meshes, many sets on
// one mesh, instances and deep hierarchies, written as OBJ, as COLLADA or as Maya
// ASCII (both of which, unlike OBJ, can say that nodes share a geometry and nest).
#include <cstddef>
#include <string>
#include <vector>

// A small waved patch of `triangles` triangles, its faces split into contiguous
// blocks, one per entry of `materials` (indices of the scene's materials).
struct SceneGeometry {
    std::size_t triangles = 10;
    std::vector<unsigned int> materials{0};
};

// A node places at most one geometry (-1: none) at an offset from its parent (-1: a
// root; otherwise an earlier node). Nodes naming the same geometry are its instances.
// Its name, where the format lets several nodes share one (Maya ASCII, under different
// parents): empty gives "n" and its index.
struct SceneNode {
    long parent = -1;
    long geometry = -1;
    double offset[3] = {0, 0, 0};
    std::string name;
};

struct SceneSpec {
    unsigned int materials = 1;
    std::vector<SceneGeometry> geometries;
    std::vector<SceneNode> nodes;
    // Maya ASCII writes each mesh's UVs in two halves and then every even one again on
    // its own, so that the chunks overlap as in a file edited UV by UV.
    bool overlappingUVChunks = false;
};

// `meshes` root nodes of their own geometry each, material i % materials on mesh i.
SceneSpec manyMeshes(std::size_t meshes, std::size_t triangles, unsigned int materials);
// One node with one geometry in `materials` materials.
SceneSpec manySets(std::size_t triangles, unsigned int materials);
// `count` root nodes sharing one geometry.
SceneSpec instances(std::size_t count, std::size_t triangles);
// A chain of `depth` nodes, each the child of the one before, each with a geometry.
SceneSpec chain(std::size_t depth, std::size_t triangles);
// `meshes` nodes in groups of 100; a fifth of them are instances of the first
// hundredth of the geometries, every tenth geometry has two materials.
SceneSpec production(std::size_t meshes, std::size_t triangles, unsigned int materials);
// `groups` root nodes, each with one child named "leaf" that holds a geometry of its own.
SceneSpec namesakes(std::size_t groups, std::size_t triangles);
// One node with one geometry whose UVs Maya ASCII writes in overlapping chunks.
SceneSpec overlappingUVs(std::size_t triangles);

// Writes the scene as OBJ (with an MTL beside it; only root nodes, each an object),
// COLLADA or Maya ASCII, chosen by path's extension, .obj, .dae or .ma. Maya ASCII
// puts a geometry's shape under the first node that places it, adds it under the
// others, gives a geometry of several materials its sets per face, for each
// instance, and names a node by its DAG path where its name is not unique. Throws std::runtime_error when the scene does not fit the format or a
// file cannot be written.
void writeScene(const SceneSpec& spec, const std::string& path);
