#pragma once
// The scene Assimp 5.2's OBJ reader builds from its model, built from the parsed
// file: a root node named after the file, a child per object in file order, an aiMesh
// per object mesh with faces, every face corner a vertex of its own.

#include "obj/obj_records.h"

#include <string>
#include <vector>

struct aiMaterial;
struct aiScene;

// Takes the materials (the scene owns them then). The text's arrays are released as
// the meshes are made.
void buildObjScene(ObjText& text, const std::string& rootName, std::vector<aiMaterial*>& materials, aiScene& scene);

// Whether the importer's checks and steps would leave every mesh of the text as the
// scene gives it: every face within Assimp's limit of corners, every mesh with
// normals, so that none are made, and, where polygons are made triangles, only
// triangles.
bool meshesPassUnchanged(const ObjText& text, bool triangulated);

// The same scene without its meshes, marked incomplete: the root and a node per
// object with no mesh lists, and the materials (taken). The meshes are the text's, in
// the scene's order (objectMeshes), for the caller to make its records of.
void buildObjNodes(const ObjText& text, const std::string& rootName, std::vector<aiMaterial*>& materials, aiScene& scene);
