#pragma once
// The host scene described as the host sees it, for `osghost info`.
#include "common/texture_files.h"

#include <ostream>
#include <string>
#include <vector>

// textures: the file texture nodes the import made, to tell where each image was
// found or why it is missing.
void printSceneInfo(std::ostream& out, const std::vector<TextureUse>& textures);

// For each mesh named (as printed), each of its shading sets that holds faces with
// other than three corners: "MESH, set SET: K of N faces are not triangles".
std::vector<std::string> nonTriangleSets(const std::vector<std::string>& shownMeshNames);

// The mesh paths a whole-scene export converts: every path of every mesh that is not
// an intermediate object.
long long exportedMeshPaths();
