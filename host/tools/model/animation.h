#pragma once
// A model's animations on the host scene's time line.
#include "model/records.h"

#include <maya/MObject.h>

#include <unordered_map>
#include <vector>

// The blend shape a node's morph targets went into: per target index of its meshes,
// the blend shape's targets ("weight[t]") made of it.
struct MorphWeights {
    MObject blend;
    std::unordered_map<unsigned int, std::vector<unsigned int>> targets;
};

// Makes each node the model's animations move follow them (transforms: by node), sets
// the scene's playback range to the keys' and its current time to the range's start.
// Several animations become clips, each on a stretch of the time line of its own
// wherever it moves a node that an earlier one moves at the same time: it is moved on
// to start a frame after the latest end so far. A node holds its first clip's first
// pose before it and, after each clip, that clip's last pose until the next begins.
// Morph channels drive the weights of the blend shape made for their node, clip by
// clip in the same way, linear between keys and held past the ends.
// A model without animations leaves the scene's time as it is.
void animateModel(const Model& model, const std::vector<MObject>& transforms,
                  const std::unordered_map<int, MorphWeights>& morphs = {});
