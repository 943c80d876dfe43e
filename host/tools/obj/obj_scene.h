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
