#pragma once
#include "model/records.h"

// Reads a model file with Assimp (an .obj file with the linear OBJ reader in its place,
// where it reads the file as Assimp's would: obj/linear_obj_reader.h). Positions, normals and the first UV channel are
// taken as the file gives them; smooth normals are generated only for meshes without
// any; polygons keep their corners unless options.triangulate. Throws ImportError
// naming the file and the reason, also when the file holds no polygon at all, and
// std::bad_alloc when memory runs out. Only regular files are read, and unless
// options.allowOutsidePaths only those in the model's folder; the same holds for the
// texture files found for the materials (texture_files.h).
Model readModel(const std::string& path, const ImportOptions& options);

// The version of the Assimp library that reads the models, as "5.2.5".
std::string assimpVersion();
