#pragma once
// How the stages tell DAG nodes apart and find what the selection holds: by a node's
// full path name.
#include <maya/MObject.h>
#include <maya/MSelectionList.h>

#include <string>
#include <unordered_set>

// The full path name of the node's first path, unique in the scene.
std::string nodeKey(MObject node);

// The nodes directly below the selected DAG nodes, gathered once, so that each node is
// looked up in them rather than tested against every selected node.
std::unordered_set<std::string> childrenOf(const MSelectionList& selection);
