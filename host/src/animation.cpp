// The scene's time and the transforms that follow it.
#include "scene_model.h"
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <cmath>
#include <utility>

namespace standin {

namespace {

[[noreturn]] void fail(const std::string& message) { throw SceneError(message); }

void checkTime(const MTime& time, const char* what) {
    if (!isUnit(time.unit())) fail(std::string(what) + ": a time in no unit");
    if (!std::isfinite(time.value())) fail(std::string(what) + ": a time that is not a finite number");
}

void checkRange(const MTime& start, const MTime& end, const char* what) {
    checkTime(start, what);
    checkTime(end, what);
    if (end < start) fail(std::string(what) + ": the range ends before it starts");
}

DagNode* transformOf(const MObject& o, const char* what) {
    DagNode* t = Access::as<DagNode>(o);
    if (!t) fail(std::string(what) + ": not a DAG node");
    if (!t->isTransform()) fail(std::string(what) + ": \"" + t->name + "\" is not a transform");
    return t;
}

MTime inSceneUnit(MTime time) {
    time.setUnit(scene().time.unit);
    return time;
}

}  // namespace

void removeAnimation(DagNode& transform) {
    auto& list = scene().animations;
    const std::size_t place = transform.animation - 1;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(place));
    for (std::size_t i = place; i < list.size(); ++i) list[i].transform->animation = static_cast<std::uint32_t>(i + 1);
    transform.animation = 0;
}

void setTimeUnit(MTime::Unit unit) {
    if (!isUnit(unit)) fail("setTimeUnit: " + std::to_string(static_cast<int>(unit)) + " is no time unit");
    scene().time.unit = unit;
}

void setPlaybackRange(const MTime& start, const MTime& end) {
    checkRange(start, end, "setPlaybackRange");
    scene().time.playbackStart = start;
    scene().time.playbackEnd = end;
}

void setAnimationRange(const MTime& start, const MTime& end) {
    checkRange(start, end, "setAnimationRange");
    scene().time.animationStart = start;
    scene().time.animationEnd = end;
}

void setCurrentTime(const MTime& time) {
    checkTime(time, "setCurrentTime");
    SceneData& s = scene();
    const double seconds = time.as(MTime::kSeconds);
    // Every matrix first, so that a function that throws leaves the scene as it was.
    std::vector<MMatrix> locals;
    locals.reserve(s.animations.size());
    for (const Animation& a : s.animations) locals.push_back(a.localAt(seconds));
    std::vector<double> numbers;
    numbers.reserve(s.animatedPlugs.size());
    for (const PlugData* p : s.animatedPlugs) numbers.push_back(p->valueAt(seconds));
    for (std::size_t i = 0; i < locals.size(); ++i) s.animations[i].transform->local = locals[i];
    for (std::size_t i = 0; i < numbers.size(); ++i) s.animatedPlugs[i]->number = numbers[i];
    s.time.current = time;
    if (!locals.empty()) ++s.generation;
    if (!locals.empty() || !numbers.empty()) evaluateDeformers();
}

MTime::Unit timeUnit() { return scene().time.unit; }
MTime playbackStart() { return inSceneUnit(scene().time.playbackStart); }
MTime playbackEnd() { return inSceneUnit(scene().time.playbackEnd); }
MTime animationStart() { return inSceneUnit(scene().time.animationStart); }
MTime animationEnd() { return inSceneUnit(scene().time.animationEnd); }
MTime currentTime() { return inSceneUnit(scene().time.current); }

void animateTransform(const MObject& transform, std::function<MMatrix(double seconds)> localAt) {
    DagNode* t = transformOf(transform, "animateTransform");
    if (!localAt) fail("animateTransform: no function of time for \"" + t->name + "\"");
    SceneData& s = scene();
    const MMatrix now = localAt(s.time.current.as(MTime::kSeconds));
    if (t->animation) {
        s.animations[t->animation - 1].localAt = std::move(localAt);
    } else {
        if (s.animations.size() >= UINT32_MAX - 1) fail("animateTransform: too many animated transforms");
        s.animations.push_back({t, std::move(localAt)});
        t->animation = static_cast<std::uint32_t>(s.animations.size());
    }
    t->local = now;
    ++s.generation;
    evaluateDeformers();
}

bool isAnimated(const MObject& transform) {
    const DagNode* t = Access::as<DagNode>(transform);
    if (!t) fail("isAnimated: not a DAG node");
    return t->animation != 0;
}

std::vector<MObject> animatedTransforms() {
    std::vector<MObject> out;
    out.reserve(scene().animations.size());
    for (const Animation& a : scene().animations) out.push_back(objectFor(a.transform));
    return out;
}

void addClip(const std::string& name, const MTime& start, const MTime& end) {
    if (name.empty()) fail("addClip: a clip needs a name");
    checkRange(start, end, "addClip");
    for (const Clip& c : scene().clips)
        if (c.name == name) fail("addClip: there is a clip \"" + name + "\" already");
    scene().clips.push_back({name, start, end});
}

std::vector<Clip> clips() { return scene().clips; }

}  // namespace standin
