#pragma once
// Plain records of the linear OBJ reader: the file's text as parsed (parse_obj.cpp),
// laid out the way Assimp's OBJ reader lays out its model, so that the scene built
// from it (obj_scene.cpp) is the one Assimp's reader would build.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ObjVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One face's corners are its mesh's corners[first, first + count); an index is into
// the file's whole list of that kind, counted from 0.
struct ObjFace {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool hasUVs = false;
    bool hasNormals = false;
};

struct ObjCorner {
    std::uint32_t vertex = 0, uv = 0, normal = 0;
};

struct ObjMesh {
    std::string name;
    int material = -1;  // the scene's material; -1 for none (the scene's first then)
    // Its own, in file order, so that each mesh's share is freed once it is built.
    std::vector<ObjFace> faces;
    std::vector<ObjCorner> corners;
    bool hasUVs = false;
    bool hasNormals = false;
    bool mixed = false;  // some faces with UVs or normals, some without
};

struct ObjObject {
    std::string name;
    std::vector<std::uint32_t> meshes;  // into ObjText::meshes
};

struct ObjText {
    std::vector<ObjVector> positions, normals, uvs;
    unsigned int uvComponents = 0;  // 2 or 3, the most any "vt" line gives
    std::size_t faces = 0;
    std::vector<ObjMesh> meshes;
    std::vector<ObjObject> objects;
};

// What one "mtllib" line does in Assimp's reader: the material it leaves current (its
// last), and the last material it made anew, which the current mesh takes; -1: none.
struct ObjLibraryEffect {
    int current = -1;
    int created = -1;
};

// The scene's materials as Assimp's reader makes them from the file's material lines
// (obj_materials.h): each name's index, and each library line's effect, in order.
struct ObjMaterialTable {
    std::unordered_map<std::string, int> index;
    std::vector<ObjLibraryEffect> libraries;
};

// Why the linear reader hands a file to Assimp's own reader: "line 12: a line
// statement". Empty when it reads the file itself.
struct ObjDecline {
    std::size_t line = 0;  // 0 when no line is concerned
    std::string reason;
    bool declined() const { return !reason.empty(); }
    std::string text() const { return line ? "line " + std::to_string(line) + ": " + reason : reason; }
};
