#pragma once
// The host scene described as the host sees it, for `osghost info`.
#include "common/texture_files.h"

#include <maya/MObject.h>

#include <map>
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

// The shading sets an export leaves out because their shader has no "color": how many,
// how many of each shader type, and how many of them pbr_shaders would export.
struct ColourlessSets {
    std::size_t count = 0;
    std::map<std::string, std::size_t> byType;
    std::size_t pbrExportable = 0;
};
// Of the sets with a member that the export converts: of every mesh, or with a
// selection (selected not empty) of the meshes whose parent is selected. With
// pbrShaders, the physically based ones that have their base colour are exported and
// not counted.
ColourlessSets colourlessSets(const std::vector<MObject>& selected, bool pbrShaders);
// "3 shading sets whose shader has no color (GLSLShader: 1, standardSurface: 2);
// --pbr-shaders would export 2 of them"; empty when there are none.
std::string colourlessSetsText(const ColourlessSets& sets);
