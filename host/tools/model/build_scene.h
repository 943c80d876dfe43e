#pragma once
#include "model/records.h"

// Replaces the host scene by the model: a transform per node, one mesh shape per node
// with polygons, instanced where a node lists the same meshes as an earlier one, and a
// shader with a renderable shading set per material used. Throws ImportError when the
// host refuses a part of it. Answers the file texture nodes made, in the order made.
std::vector<TextureUse> buildScene(const Model& model);
// The same, freeing each mesh's records once the scene holds what was made of them: the
// model's meshes are left empty, the rest of it as it was.
std::vector<TextureUse> buildScene(Model&& model);
