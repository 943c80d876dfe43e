#pragma once
// Plain records passed between the importer's stages: the model as read from the
// file (read_model.cpp) and then placed in the host scene (build_scene.cpp).
#include "common/shader_nodes.h"
#include "common/texture_files.h"

#include <maya/MMatrix.h>
#include <standin/Scene.h>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct ModelMaterial {
    std::string name;       // as the file gives it; may be empty
    SurfaceShader shader;   // its colour is the diffuse or base colour
    // Where the file the model names was found; an embedded image's name hint stands in
    // for both its written name and its path. An empty path: no texture.
    FoundTexture texture;
};

// Polygon data as a model file holds it: floats, as the readers read them. Corners are
// listed face after face.
struct ModelMeshData {
    std::vector<std::array<float, 3>> points;
    std::vector<int> faceCounts;    // corners of each face, at least 3
    std::vector<int> faceConnects;  // point index of each corner
    std::vector<std::array<float, 3>> normals;  // one per corner; empty: flat normals
    std::vector<std::array<float, 2>> uvs;      // one per corner when the mesh has UVs
    // The file's further texture-coordinate sets (Assimp's 1, 2, ...), one per corner each.
    std::vector<std::vector<std::array<float, 2>>> moreUVs;
    std::vector<std::array<float, 4>> colors;  // RGBA per corner (Assimp's set 0); empty: none
};

// The polygons of one mesh of the file (points and lines are already left out), in
// the mesh's own space, one normal and one (u, v) per corner.
// A bone of a skin: the node it follows, by name, its weights on the mesh's points (by
// the point's place in ModelMeshData::points), and the matrix from the mesh's space to
// the bone's when bound, for row vectors.
struct ModelBone {
    std::string name;
    MMatrix offset;
    std::vector<std::pair<unsigned int, double>> weights;
};

// A morph target: every point of the mesh where the target puts it, and its weight
// when no animation drives it.
struct ModelMorphTarget {
    std::string name;
    std::vector<std::array<float, 3>> points;
    double weight = 0;
};

struct ModelMesh {
    std::string name;
    ModelMeshData data;  // a mesh is mapped wholly or not at all
    bool hasUVs = false;
    int material = 0;  // index into Model::materials
    std::vector<ModelBone> bones;
    std::vector<ModelMorphTarget> targets;
};

struct ModelNode {
    std::string name;          // as the file gives it; may be empty or repeated
    MMatrix local;
    int parent = -1;           // index into Model::nodes; -1 for the root
    std::vector<int> meshes;   // indices into Model::meshes, as the file lists them
};

// How one animation moves one node: keys in seconds, each list ascending in time and
// possibly empty, where the node keeps that part of its own transformation (`still`).
struct ModelChannel {
    int node = -1;  // index into Model::nodes
    struct Vec3Key {
        double time;
        std::array<double, 3> value;
    };
    struct QuatKey {
        double time;
        std::array<double, 4> value;  // x, y, z, w
    };
    std::vector<Vec3Key> positions, scalings;
    std::vector<QuatKey> rotations;
    Vec3Key stillPosition{0, {0, 0, 0}}, stillScaling{0, {1, 1, 1}};
    QuatKey stillRotation{0, {0, 0, 0, 1}};
};

// How one animation drives the morph-target weights of the meshes of one node: per
// key, in seconds and ascending, the weight of each target by its index in a mesh's
// targets (targets a key leaves out weigh 0 then).
struct ModelMorphChannel {
    int node = -1;  // index into Model::nodes
    struct Key {
        double time;
        std::vector<std::pair<unsigned int, double>> weights;
    };
    std::vector<Key> keys;
};

struct ModelAnimation {
    std::string name;            // as the file gives it; may be empty or repeated
    double start = 0, end = 0;   // seconds: the first and the last key of its channels
    std::vector<ModelChannel> channels;  // one per node, at least one of these or of morphs
    std::vector<ModelMorphChannel> morphs;  // one per node
};

// A light of the file, at the node of its name: its values as the host keeps them and
// its place and direction from that node (the light shines along the -Z of local).
struct ModelLight {
    std::string node;  // the first node of this name carries it
    MMatrix local;
    standin::LightData data;
};

struct Model {
    std::vector<ModelNode> nodes;  // every parent before its children
    std::vector<ModelLight> lights;  // in the file's order
    std::vector<ModelAnimation> animations;  // in the file's order
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<std::string> notes;  // what the import left out, for the user
    std::size_t triangulatedPolygons = 0;  // faces of more than three corners made triangles
    std::vector<std::string> filesRead;    // the model and each file read for it (an OBJ's .mtl, a glTF's buffers)
    // Why the linear OBJ reader left an .obj file to Assimp's own reader ("line 7: a
    // line statement"); empty when it read the file, or the file is no OBJ.
    std::string objFallback;
};

struct ImportOptions {
    bool triangulate = false;  // osghost's default is on
    bool allowOutsidePaths = false;  // let the model refer to files outside its folder
    // .obj files through the linear reader (obj/), which hands what it would read
    // differently to Assimp's; false: through Assimp's reader alone.
    bool linearObj = true;
    // Told the share of the reading done, from 0 to 1, as the reader reports it.
    std::function<void(float)> progress;
};

class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
