#pragma once
// Deformers between a shape and its intermediate ("...Orig") shape, evaluated at the
// pose the file stores: skinCluster, blendShape and tweak.
#include "maya_ascii/mesh.h"
#include "maya_ascii/transform.h"

#include <maya/MMatrix.h>
#include <standin/Scene.h>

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
    // The same influences' nodes: the index in the file's list of nodes.
    std::map<long, std::size_t> influenceNodes;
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

// A skinCluster or blendShape as the host's scene takes it over, read as
// applyMayaDeformer reads it, for the points `incoming` that come into it: the skin's
// influences as the file's nodes (the caller makes them objects), weights of the points
// outside the deformer's group left out; a blend shape's targets as point deltas, one
// per weight the file sets that has a stored shape, by the file's weight index.
struct MaDeformerHandoff {
    bool skin = false;
    standin::SkinBinding skinBinding;         // influences empty
    std::vector<std::size_t> influenceNodes;  // per influence, in the binding's order
    standin::BlendShapeBinding blendBinding;
    std::vector<long> weightIndices;          // per target
};
// False where the reader evaluates the deformer only in part or leaves it out (an
// influence that is connected to no node, settings it cannot read), so that it stays
// baked into the points.
bool maDeformerHandoff(const MaDocument& doc, const MaNode& deformer, const MaDeformerInputs& inputs,
                       const MaUnits& units, const std::vector<std::array<double, 3>>& incoming, MaDeformerHandoff& out);

// The node's world matrix as the file places it: its local matrix and its first
// parents' up to the world, for row vectors. Identity for a node that is no transform.
MMatrix maWorldMatrix(const MaDocument& doc, std::size_t node, const MaUnits& units);
