#pragma once
// Deformers between a shape and its intermediate ("...Orig") shape, evaluated at the
// pose the file stores: skinCluster, blendShape and tweak.
#include "maya_ascii/mesh.h"
#include "maya_ascii/transform.h"

#include <maya/MMatrix.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The index of a deformer's output plug: "og[2]" or "outputGeometry[2]" gives 2, "og"
// gives 0; -1 for any other attribute.
long maDeformerOutput(const std::string& attribute);
// The index of a deformer's input geometry plug: "ip[2].ig" or
// "input[2].inputGeometry" gives 2; -1 for any other attribute.
long maDeformerInput(const std::string& attribute);

// True for the deformer types evaluated here (skinCluster, blendShape, tweak).
bool isEvaluatedMayaDeformer(const std::string& type);

// What a deformer's connections give it, found by the caller.
struct MaDeformerInputs {
    long geometry = 0;  // the input and output index the shape's chain runs through
    // skinCluster: the world matrix of what each .ma[j] is connected to.
    std::map<long, MMatrix> influences;
    // blendShape: per target and item (.it[geometry].itg[t].iti[k]), the points of
    // the mesh connected to its .igt.
    std::map<std::pair<long, long>, std::vector<std::array<double, 3>>> targetMeshes;
    // The .ic of the groupParts that feeds the deformer: the points it deforms; null
    // for every point.
    const MaSetting* components = nullptr;
};

// Moves the mesh's points as the deformer does, and gives the corners that shared a
// normal before a shared normal of the moved points again. What is left undone goes
// to mesh.notes. MayaAsciiError for a malformed value.
void applyMayaDeformer(const MaDocument& doc, const MaNode& deformer, const MaDeformerInputs& inputs,
                       const MaUnits& units, MaMesh& mesh);

// The node's world matrix as the file places it: its local matrix and its first
// parents' up to the world, for row vectors. Identity for a node that is no transform.
MMatrix maWorldMatrix(const MaDocument& doc, std::size_t node, const MaUnits& units);
