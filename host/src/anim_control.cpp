// The animation library's classes: the scene's time and which nodes are animated.
#include "scene_model.h"
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTime.h>
#include <standin/Faults.h>
#include <unordered_set>

using standin::Access;
using standin::DagNode;
using standin::SceneError;
using standin::setStatus;

namespace {

// A scene call's refusal as the interface reports it.
template <class Change>
MStatus change(const char* operation, Change&& apply) {
    const MStatus::MStatusCode code = standin::faultPoint(operation);
    if (code != MS::kSuccess) return code;
    try {
        apply();
    } catch (const SceneError&) {
        return MS::kInvalidParameter;
    }
    return MS::kSuccess;
}

}  // namespace

MAnimControl::MAnimControl() = default;
MAnimControl::~MAnimControl() = default;

MTime MAnimControl::minTime() { return standin::playbackStart(); }
MTime MAnimControl::maxTime() { return standin::playbackEnd(); }

MStatus MAnimControl::setMinTime(MTime newMinTime) {
    return change("MAnimControl::setMinTime", [&] { standin::setPlaybackRange(newMinTime, standin::playbackEnd()); });
}

MStatus MAnimControl::setMaxTime(MTime newMaxTime) {
    return change("MAnimControl::setMaxTime", [&] { standin::setPlaybackRange(standin::playbackStart(), newMaxTime); });
}

MStatus MAnimControl::setMinMaxTime(MTime newMinTime, MTime newMaxTime) {
    return change("MAnimControl::setMinMaxTime", [&] { standin::setPlaybackRange(newMinTime, newMaxTime); });
}

MTime MAnimControl::animationStartTime() { return standin::animationStart(); }
MTime MAnimControl::animationEndTime() { return standin::animationEnd(); }

MStatus MAnimControl::setAnimationStartTime(MTime newStartTime) {
    return change("MAnimControl::setAnimationStartTime",
                  [&] { standin::setAnimationRange(newStartTime, standin::animationEnd()); });
}

MStatus MAnimControl::setAnimationEndTime(MTime newEndTime) {
    return change("MAnimControl::setAnimationEndTime",
                  [&] { standin::setAnimationRange(standin::animationStart(), newEndTime); });
}

MStatus MAnimControl::setAnimationStartEndTime(MTime newStartTime, MTime newEndTime) {
    return change("MAnimControl::setAnimationStartEndTime",
                  [&] { standin::setAnimationRange(newStartTime, newEndTime); });
}

MTime MAnimControl::currentTime() { return standin::currentTime(); }

MStatus MAnimControl::setCurrentTime(const MTime& newTime) {
    return change("MAnimControl::setCurrentTime", [&] { standin::setCurrentTime(newTime); });
}

bool MAnimControl::isPlaying() { return false; }

// --- MAnimUtil

namespace {

// Whether the node or, with checkParent, any transform above it on any path is
// animated; each node above is asked once, however many paths lead through it.
bool animatedOrAbove(const DagNode& node, bool checkParent) {
    if (node.animation) return true;
    if (!checkParent || standin::scene().animations.empty()) return false;
    std::vector<const DagNode*> pending(node.parents.begin(), node.parents.end());
    std::unordered_set<const DagNode*> seen(pending.begin(), pending.end());
    while (!pending.empty()) {
        const DagNode* n = pending.back();
        pending.pop_back();
        if (n->animation) return true;
        for (const DagNode* p : n->parents)
            if (seen.insert(p).second) pending.push_back(p);
    }
    return false;
}

}  // namespace

bool MAnimUtil::isAnimated(const MObject& node, bool checkParent, MStatus* ReturnStatus) {
    const MStatus::MStatusCode code = standin::faultPoint("MAnimUtil::isAnimated");
    const DagNode* dag = Access::as<DagNode>(node);
    // Any other dependency node is animated when one of its plugs is; only a null object
    // is an error.
    setStatus(ReturnStatus, code != MS::kSuccess ? code : node.isNull() ? MS::kInvalidParameter : MS::kSuccess);
    const standin::Node* n = Access::as<standin::Node>(node);
    return code == MS::kSuccess && ((n && n->animatedPlug) || (dag && animatedOrAbove(*dag, checkParent)));
}

bool MAnimUtil::isAnimated(const MDagPath& path, bool checkParent, MStatus* ReturnStatus) {
    const MStatus::MStatusCode code = standin::faultPoint("MAnimUtil::isAnimated");
    const bool valid = Access::valid(path);
    setStatus(ReturnStatus, code != MS::kSuccess ? code : valid ? MS::kSuccess : MS::kInvalidParameter);
    if (code != MS::kSuccess || !valid) return false;
    for (const standin::PathLink* link = Access::last(path).get(); link; link = link->up.get()) {
        if (static_cast<const DagNode&>(*link->node).animation) return true;
        if (!checkParent) break;
    }
    return false;
}
