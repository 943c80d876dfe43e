// Chooses the mesh paths of the whole scene or of the selection, in DAG order.
#include <maya/MComputation.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MObject.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "export/DagKeys.h"
#include "export/RunLog.h"
#include "mesh/SetBuild.h"
#include "plugin/OSGTranslator.h"

namespace {
// A path ending at a transform answers to its shape's type too; only the shape's own
// path is converted, so each mesh goes through once.
bool isTransformOfMesh(const MDagPath& path) { return path.hasFn(MFn::kMesh) && path.hasFn(MFn::kTransform); }

// The walk hands its sets to the workers while they are in use.
struct WorkersInUse {
    WorkersInUse(SetBuildWorkers*& slot, SetBuildWorkers& workers) : slot_(slot) { slot_ = &workers; }
    ~WorkersInUse() { slot_ = nullptr; }
    SetBuildWorkers*& slot_;
};
}  // namespace

std::string nodeKey(MObject node) { return MFnDagNode(node).fullPathName().asChar(); }

std::unordered_set<std::string> childrenOf(const MSelectionList& selection) {
    std::unordered_set<std::string> children;
    for (unsigned int i = 0; i < selection.length(); ++i) {
        MObject selected;
        if (selection.getDependNode(i, selected) != MS::kSuccess || !selected.hasFn(MFn::kDagNode)) continue;
        MFnDagNode parent(selected);
        for (unsigned int c = 0; c < parent.childCount(); ++c) children.insert(nodeKey(parent.child(c)));
    }
    return children;
}

bool OSGTranslator::getMayaSceneAsOSGNode(osg::ref_ptr<osg::Node>& root, FileAccessMode mode) {
    log_file << "getMayaSceneAsOSGNode" << std::endl;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    root = geode;
    geode->setName("Exported From Maya");
    nonTriangulatedNodes.clear();
    allTriangulated = true;
    interrupted = false;
    droppedMeshes.clear();
    memoryRanOut = false;
    colorTexts.clear();
    const std::vector<MDagPath> meshes = chosenMeshPaths(mode);
    const std::vector<MDagPath> lightPaths = lights ? chosenLightPaths(mode) : std::vector<MDagPath>();
    if (keep_hierarchy) return convertHierarchy(root, meshes, lightPaths, mode);
    if (!convertMeshes(meshes, [&geode](const MDagPath&) { return geode.get(); })) return false;
    // The designed geode stays as it is, beside the lights in a group of the name the
    // kept hierarchy's root has; without a light written, it stays the root.
    if (!lightPaths.empty()) {
        osg::ref_ptr<osg::Group> group = new osg::Group();
        group->setName("Exported From Maya");
        group->addChild(geode);
        if (addLights(*group, lightPaths, [&group](const MDagPath&) { return group.get(); }) > 0)
            root = group;
    }
    return true;
}

std::vector<MDagPath> OSGTranslator::chosenMeshPaths(FileAccessMode mode) {
    MSelectionList candidates, chosen;
    MItDag dagIt(MItDag::kBreadthFirst, MFn::kInvalid);

    if (mode == kExportActiveAccessMode) {
        MGlobal::getActiveSelectionList(candidates);
        const std::unordered_set<std::string> withSelectedParent = childrenOf(candidates);
        for (; !dagIt.isDone(); dagIt.next()) {
            MDagPath path;
            if (dagIt.getPath(path) != MS::kSuccess) continue;
            if (path.hasFn(MFn::kPluginShape) || isTransformOfMesh(path) || !path.hasFn(MFn::kMesh)) continue;
            // Only a parent directly above the shape counts, not the shape itself; the
            // parent may be any of an instanced shape's.
            if (withSelectedParent.count(nodeKey(path.node()))) chosen.add(path, MObject::kNullObj, false);
        }
        candidates = chosen;
    } else {
        for (; !dagIt.isDone(); dagIt.next()) {
            MDagPath path;
            if (dagIt.getPath(path) == MS::kSuccess) candidates.add(path, MObject::kNullObj, false);
        }
    }

    std::vector<MDagPath> meshes;
    for (unsigned int i = 0; i < candidates.length(); ++i) {
        // A path of its own each time: a failed call must not hand on the one before.
        MDagPath path;
        if (candidates.getDagPath(i, path) != MS::kSuccess) {
            log_file << "ERROR: MSelectionList::getDagPath() " << i << " failed; the entry is skipped" << std::endl;
            continue;
        }
        if (MFnDagNode(path).isIntermediateObject()) continue;
        if (isTransformOfMesh(path) || !path.hasFn(MFn::kMesh)) continue;
        meshes.push_back(path);
    }
    return meshes;
}

bool OSGTranslator::convertMeshes(const std::vector<MDagPath>& meshes,
                                  const std::function<osg::Geode*(const MDagPath&)>& geodeFor) {
    // A long export shows its progress in the host and ends when the user interrupts it.
    MComputation computation;
#if MAYA_API_VERSION >= 20180000
    computation.beginComputation(/* showProgressBar */ true, /* isInterruptable */ true, /* useWaitCursor */ true);
    computation.setProgressRange(0, static_cast<int>(meshes.size()));
#else
    computation.beginComputation();
#endif
    droppedMeshes.reserve(meshes.size());  // so that the walk can note a failed mesh without memory
    SetBuildWorkers workers(setBuildThreads < 0 ? SetBuildWorkers::threadsForCores()
                                                : static_cast<unsigned int>(setBuildThreads));
    const WorkersInUse inUse(setWorkers, workers);
    bool complete = true;
    for (std::size_t i = 0; i < meshes.size() && complete; ++i) {
        if (computation.isInterruptRequested()) {
            log_file << "ERROR: export interrupted by the user after " << i << " of " << meshes.size() << " meshes"
                     << std::endl;
            interrupted = true;
            complete = false;
        } else {
            osg::ref_ptr<osg::Geode> geode = geodeFor(meshes[i]);
            if (geode.valid()) complete = createDrawables(geode, meshes[i]);
#if MAYA_API_VERSION >= 20180000
            computation.setProgress(static_cast<int>(i + 1));
#endif
        }
    }
    if (complete) finishFailedBuilds(workers);
    computation.endComputation();
    return complete;
}

void OSGTranslator::finishFailedBuilds(SetBuildWorkers& workers) {
    // A worker that could not have the arrays of a set left them to this thread. Should
    // they not fit here either, the mesh is lost, too late for the catch-all.
    for (SetBuild* build : workers.wait()) {
        try {
            if (build->lost) throw std::bad_alloc();
            fillVertices(*build);
            fillIndices(*build);
        } catch (...) {
            memoryRanOut = true;
            if (std::find(droppedMeshes.begin(), droppedMeshes.end(), build->meshName) == droppedMeshes.end())
                droppedMeshes.push_back(build->meshName);
        }
    }
}
