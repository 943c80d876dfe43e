#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MTypes.h>
#include <memory>

// Searches the dependency graph from a plug or a node for nodes of the filter type.
// With pruning on the filter (the default), the search does not go on past a node
// of another type; disablePruningOnFilter lets it pass through such nodes.
class MItDependencyGraph {
public:
    enum Direction { kDownstream = 0, kUpstream = 1 };
    enum Traversal { kDepthFirst = 0, kBreadthFirst = 1 };
    enum Level { kNodeLevel = 0, kPlugLevel = 1 };

    MItDependencyGraph(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kPlugLevel, MStatus* ReturnStatus = NULL);
    MItDependencyGraph(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* ReturnStatus = NULL);
    ~MItDependencyGraph();

    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    // currentItem replaces thisNode in the kits since 2019.
    STANDIN_DEPRECATED_2019 MObject thisNode(MStatus* ReturnStatus = NULL);
#if STANDIN_SINCE(20190000)
    MObject currentItem(MStatus* ReturnStatus = NULL);
#endif
    MObject rootNode(MStatus* ReturnStatus = NULL);
    MStatus enablePruningOnFilter();
    MStatus disablePruningOnFilter();
    bool isPruningOnFilter(MStatus* ReturnStatus = NULL);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
