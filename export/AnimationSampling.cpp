// The kept transforms that the host animates, sampled frame by frame as the host
// evaluates them (expressions, constraints, driven keys and rotation orders come out
// as the artist sees them), their keys reduced, and their animation added to the graph.
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MComputation.h>
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>

#include <osg/BoundingSphere>
#include <osg/MatrixTransform>
#include <osgAnimation/Bone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/AnimationGraph.h"
#include "export/AnimationKeys.h"
#include "export/Deformation.h"
#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

// The keys may miss a sample by this share of the scene's size (the diameter of what
// is written, at the current time) in any coordinate of a translation, by this many
// radians of rotation and by this much of a scale: each moves a point of the scene by
// about that share of its size.
constexpr double kTolerance = 1e-4;

struct Tolerances {
    double length, angle, scale;
};

// Puts the current time back however the sampling ends.
class TimeKept {
public:
    TimeKept() : time_(MAnimControl::currentTime()) {}
    ~TimeKept() {
        // Also while what the host threw unwinds the sampling: nothing may escape here.
        try {
            MAnimControl::setCurrentTime(time_);
        } catch (...) {
        }
    }
    TimeKept(const TimeKept&) = delete;
    TimeKept& operator=(const TimeKept&) = delete;

private:
    MTime time_;
};

// The frames of a clip: from its start, one apart, and its end when that falls between.
struct Frames {
    explicit Frames(const AnimationClip& clip)
        : start(clip.start), end(clip.end), whole(std::floor(clip.end - clip.start + 1e-9)) {}
    double count() const { return whole + 1 + (end - start - whole > 1e-9 ? 1 : 0); }
    double operator[](double k) const { return k <= whole ? start + k : end; }
    double start, end, whole;
};

// One DAG node's transforms (one path's, for a selection) and what its samples made.
struct Sampled {
    std::vector<const KeptTransform*> members;  // a transform's, or
    const BoneTrack* bone = nullptr;             // a bone's
    Pose reference;  // the first sample's
    osg::Matrixd first;
    osg::Matrixd last;  // the latest sample, and its pose
    Pose pose;
    bool moves[3] = {false, false, false};  // translate, rotate, scale
    bool shears = false;
    std::vector<Vec3Reducer> translate, scale;  // per clip
    std::vector<QuatReducer> rotate;
};

void compare(Sampled& s, const Pose& pose, const Tolerances& tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pose.translate[c] - s.reference.translate[c]) > tolerance.length) s.moves[0] = true;
        if (std::abs(pose.scale[c] - s.reference.scale[c]) > tolerance.scale) s.moves[2] = true;
    }
    if (!s.moves[1] && rotationAngle(pose.rotate, s.reference.rotate) > tolerance.angle) s.moves[1] = true;
}

// A blend weight's samples.
struct SampledWeight {
    const WeightTrack* track;
    double reference = 0;
    bool moves = false;
    bool negative = false;
    std::vector<Vec3Reducer> clips;
};

// The channels and keys of the elements with keys.
void countKeys(const ElementKeys& keys, std::size_t& channels, std::size_t& count) {
    for (const std::size_t n : {keys.translate.size(), keys.rotate.size(), keys.scale.size()})
        if (n > 0) ++channels, count += n;
}

// The shortest text that reads back as the frame.
std::string frameText(double frame) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, frame).ptr);
}

}  // namespace

bool OSGTranslator::animateHierarchy(osg::Group& root, const std::vector<KeptTransform>& kept,
                                     const std::function<osg::Matrixd(const KeptTransform&)>& matrixNow,
                                     const DeformerTracks& tracks) {
    animationFailed = false;
    // The transforms the host animates, one entry per node, in the order they were made.
    std::vector<Sampled> sampled;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const KeptTransform& transform : kept) {
        const auto found = byKey.find(transform.key);
        if (found != byKey.end()) {
            if (found->second < sampled.size()) sampled[found->second].members.push_back(&transform);
            continue;
        }
        MStatus status;
        const bool animated = MAnimUtil::isAnimated(transform.path, /* checkParent */ transform.inWorld, &status);
        if (status != MS::kSuccess) {
            log_file << "ERROR: animation: the host cannot tell whether " << logText(transform.path.fullPathName().asChar())
                     << " is animated: " << logText(status.errorString().asChar()) << std::endl;
            animationFailed = true;
            return false;
        }
        byKey.emplace(transform.key, animated ? sampled.size() : kept.size());
        if (animated) {
            sampled.emplace_back();
            sampled.back().members.push_back(&transform);
        }
    }
    const std::size_t transformCount = sampled.size();
    const bool deformed = !tracks.bones.empty() || !tracks.weights.empty();
    if (sampled.empty() && !deformed) {
        log_file << "animation: no transform written is animated" << std::endl;
        return true;
    }
    for (const BoneTrack& bone : tracks.bones) {
        sampled.emplace_back();
        sampled.back().bone = &bone;
    }
    std::vector<SampledWeight> weights;
    for (const WeightTrack& track : tracks.weights) {
        weights.emplace_back();
        weights.back().track = &track;
    }

    const MTime::Unit unit = MTime::uiUnit();
    const double secondsPerFrame = MTime(1.0, unit).as(MTime::kSeconds);
    if (!(secondsPerFrame > 0)) {
        log_file << "ERROR: animation: the scene's time unit (" << static_cast<int>(unit) << ") is not a frame rate"
                 << std::endl;
        animationFailed = true;
        return false;
    }
    std::vector<AnimationClip> clips = animation.clips;
    if (clips.empty()) {
        AnimationClip whole{animation.sceneName, animation.rangeStart, animation.rangeEnd};
        if (!animation.hasRange) {
            whole.start = MAnimControl::minTime().as(unit);
            whole.end = MAnimControl::maxTime().as(unit);
        }
        clips.push_back(whole);
    }
    const osg::BoundingSphere bound = root.getBound();
    const double size = bound.valid() && bound.radius() > 0 ? 2.0 * bound.radius() : 1.0;
    const Tolerances tolerance{kTolerance * size, kTolerance, kTolerance};
    for (Sampled& s : sampled) {
        s.translate.assign(clips.size(), Vec3Reducer(tolerance.length));
        s.rotate.assign(clips.size(), QuatReducer(tolerance.angle));
        s.scale.assign(clips.size(), Vec3Reducer(tolerance.scale));
    }
    for (SampledWeight& w : weights) w.clips.assign(clips.size(), Vec3Reducer(kTolerance));

    std::size_t samples = 0;
    {
        const TimeKept timeKept;
        MComputation computation;
#if MAYA_API_VERSION >= 20180000
        computation.beginComputation(/* showProgressBar */ false, /* isInterruptable */ true, /* useWaitCursor */ true);
#else
        computation.beginComputation();
#endif
        for (std::size_t c = 0; c < clips.size() && !animationFailed && !interrupted; ++c) {
            const Frames frames(clips[c]);
            for (double k = 0; k < frames.count(); ++k) {
                const double frame = frames[k];
                if (computation.isInterruptRequested()) {
                    log_file << "ERROR: export interrupted by the user while sampling frame " << frameText(frame)
                             << " of the animation" << std::endl;
                    interrupted = true;
                    break;
                }
                const MStatus moved = MAnimControl::setCurrentTime(MTime(frame, unit));
                if (moved != MS::kSuccess) {
                    log_file << "ERROR: animation: the host cannot go to frame " << frameText(frame) << ": "
                             << logText(moved.errorString().asChar()) << std::endl;
                    animationFailed = true;
                    break;
                }
                const double seconds = MTime(frame - clips[c].start, unit).as(MTime::kSeconds);
                for (Sampled& s : sampled) {
                    // A bone whose joint the host does not animate holds its first pose.
                    if (s.bone && !s.bone->animated && samples > 0) continue;
                    const osg::Matrixd matrix = s.bone ? s.bone->now() : matrixNow(*s.members.front());
                    // A transform held still, as animations hold poses, is taken apart once.
                    if (samples == 0 || matrix != s.last) {
                        s.last = matrix;
                        s.pose = decomposePose(matrix);
                        if (samples == 0) {
                            s.reference = s.pose;
                            s.first = matrix;
                        }
                        compare(s, s.pose, tolerance);
                        if (!s.shears && shears(matrix)) s.shears = true;
                    }
                    const Pose& pose = s.pose;
                    s.translate[c].add(seconds, pose.translate);
                    s.rotate[c].add(seconds, pose.rotate);
                    s.scale[c].add(seconds, pose.scale);
                }
                for (SampledWeight& w : weights) {
                    if (!w.track->animated && samples > 0) continue;
                    const double value = w.track->now();
                    if (samples == 0) w.reference = value;
                    if (std::abs(value - w.reference) > kTolerance) w.moves = true;
                    if (value < 0) w.negative = true;
                    w.clips[c].add(seconds, osg::Vec3d(value, 0, 0));
                }
                ++samples;
            }
        }
        computation.endComputation();
    }
    if (animationFailed || interrupted) return false;

    // The callbacks' names, which the channels name: the node's, unless another
    // transform that moves has it too.
    std::vector<AnimatedTransform> animated;
    // Each one's path; its full name, as long as its depth, only where it is told.
    std::vector<const MDagPath*> paths;
    std::size_t movingTransforms = 0, movingBones = 0;
    for (Sampled& s : sampled) {
        const bool moves = s.moves[0] || s.moves[1] || s.moves[2];
        // Every bone is written: the skin needs it where it stands.
        if (!moves && !s.bone) continue;
        if (moves) ++(s.bone ? movingBones : movingTransforms);
        AnimatedTransform transform;
        const MDagPath& path = s.bone ? s.bone->joint : s.members.front()->path;
        transform.target = s.bone && !s.bone->name.empty() ? s.bone->name : std::string(MFnDagNode(path).name().asChar());
        paths.push_back(&path);
        if (s.bone) transform.nodes.push_back(s.bone->bone);
        for (const KeptTransform* member : s.members) transform.nodes.push_back(member->node);
        transform.bone = s.bone != nullptr;
        transform.rest = s.reference;
        transform.first = s.first;
        for (std::size_t c = 0; c < clips.size(); ++c) {
            ElementKeys keys;
            if (s.moves[0]) keys.translate = s.translate[c].finish();
            if (s.moves[1]) keys.rotate = s.rotate[c].finish();
            if (s.moves[2]) keys.scale = s.scale[c].finish();
            transform.clips.push_back(std::move(keys));
        }
        if (s.shears)
            log_file << "WARNING: animation: " << logText(paths.back()->fullPathName().asChar())
                     << " shears; its animation leaves the shear out"
                     << std::endl;
        animated.push_back(std::move(transform));
    }
    std::map<std::string, int> uses;
    for (const AnimatedTransform& transform : animated) ++uses[transform.target];
    for (std::size_t i = 0; i < animated.size(); ++i)
        if (uses[animated[i].target] > 1) animated[i].target = paths[i]->fullPathName().asChar();
    // A joint written both as a transform (a shape below it) and as a bone: two callbacks,
    // so two names.
    uses.clear();
    for (const AnimatedTransform& transform : animated) ++uses[transform.target];
    for (AnimatedTransform& transform : animated)
        if (transform.bone && uses[transform.target] > 1) transform.target += " (bone)";

    std::vector<AnimatedWeight> animatedWeights;
    std::size_t weightKeys = 0;
    for (SampledWeight& w : weights) {
        w.track->hold(w.reference);
        if (!w.moves && !w.negative) continue;
        AnimatedWeight weight{w.track->target, w.track->index, {}};
        for (Vec3Reducer& clip : w.clips) weight.clips.push_back(clip.finish());
        if (w.negative) {
            // osgAnimation applies no weight below 0: that part drives a mirrored target.
            AnimatedWeight below{w.track->target, w.track->mirror(), {}};
            for (std::vector<Vec3Key>& keys : weight.clips) {
                std::vector<Vec3Key> above;
                below.clips.emplace_back();
                splitAtZero(keys, above, below.clips.back());
                keys = std::move(above);
                weightKeys += below.clips.back().size();
            }
            log_file << "animation: the weight of " << w.track->what
                     << " falls below 0: a target mirrored about the base takes that part" << std::endl;
            animatedWeights.push_back(std::move(below));
        }
        for (const std::vector<Vec3Key>& keys : weight.clips) weightKeys += keys.size();
        animatedWeights.push_back(std::move(weight));
    }

    std::ostringstream framesPerSecond;  // six digits: 23.976 for the video rate
    framesPerSecond << MTime(1.0, MTime::kSeconds).as(unit);
    for (const AnimationClip& clip : clips)
        log_file << "animation \"" << logText(clip.name) << "\": frames " << frameText(clip.start) << " to "
                 << frameText(clip.end) << " at " << framesPerSecond.str() << " a second" << std::endl;
    if (animated.empty() && animatedWeights.empty()) {
        if (transformCount > 0)
            log_file << "animation: none of the " << transformCount << " animated transforms moves; the file is still"
                     << std::endl;
        else
            log_file << "animation: no blend weight moves; the file is still" << std::endl;
        return true;
    }
    std::vector<std::string> clipNames;
    for (const AnimationClip& clip : clips) clipNames.push_back(clip.name);
    addAnimation(root, clipNames, animated, animatedWeights);
    std::size_t channels[2] = {0, 0}, keys[2] = {0, 0};  // of transforms, of bones
    for (const AnimatedTransform& transform : animated)
        for (const ElementKeys& clip : transform.clips) countKeys(clip, channels[transform.bone], keys[transform.bone]);
    const std::size_t clipCount = std::max<std::size_t>(1, clips.size());
    if (movingTransforms > 0)
        log_file << "animation: " << movingTransforms << " of " << transformCount << " animated transforms move: "
                 << channels[0] << " channels, " << keys[0] << " keys kept of " << samples * (channels[0] / clipCount)
                 << " samples (tolerance " << tolerance.length << " in lengths, " << kTolerance
                 << " in rotation and scale)" << std::endl;
    else if (transformCount > 0)
        log_file << "animation: none of the " << transformCount << " animated transforms moves" << std::endl;
    if (!tracks.bones.empty())
        log_file << "animation: " << movingBones << " of " << tracks.bones.size() << " bones in " << tracks.skeletons
                 << (tracks.skeletons == 1 ? " skeleton move: " : " skeletons move: ") << channels[1]
                 << " channels, " << keys[1] << " keys kept of " << samples * (channels[1] / clipCount)
                 << " samples (tolerance " << tolerance.length << " in lengths, " << kTolerance
                 << " in rotation and scale)" << std::endl;
    if (!tracks.weights.empty())
        log_file << "animation: " << animatedWeights.size() << " of " << tracks.weights.size()
                 << " blend weights move: " << weightKeys << " keys kept of " << samples * animatedWeights.size()
                 << " samples (tolerance " << kTolerance << ")" << std::endl;
    return true;
}
