// Animated transforms: key reduction over samples, the pose of a matrix, and the
// export through the stand-in, read back with OpenSceneGraph in every format and
// played with osgAnimation against the host's own evaluation.
#include "Harness.h"

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MMatrix.h>
#include <maya/MTime.h>

#include <osg/MatrixTransform>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/Channel>
#include <osgAnimation/UpdateMatrixTransform>

#include <cmath>
#include <map>
#include <set>

#include "export/AnimationGraph.h"
#include "export/AnimationKeys.h"

namespace {

using harness::Export;
using harness::PluginTest;

constexpr double kPi = 3.14159265358979323846;

using harness::withOptions;

using harness::toHost;

using harness::fromHost;

double largestDifference(const osg::Matrixd& a, const osg::Matrixd& b) {
    double most = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) most = std::max(most, std::abs(a(i, j) - b(i, j)));
    return most;
}

// --- key reduction

// What linear (spherical for rotations) interpolation of the keys gives at time t.
osg::Vec3d interpolated(const std::vector<Vec3Key>& keys, double t) {
    if (t <= keys.front().time) return keys.front().value;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        if (t <= keys[i + 1].time) {
            const double u = (t - keys[i].time) / (keys[i + 1].time - keys[i].time);
            return keys[i].value * (1 - u) + keys[i + 1].value * u;
        }
    return keys.back().value;
}

osg::Quat interpolated(const std::vector<QuatKey>& keys, double t) {
    if (t <= keys.front().time) return keys.front().value;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        if (t <= keys[i + 1].time) {
            osg::Quat q;
            q.slerp((t - keys[i].time) / (keys[i + 1].time - keys[i].time), keys[i].value, keys[i + 1].value);
            return q;
        }
    return keys.back().value;
}

struct VectorCase {
    const char* name;
    std::function<osg::Vec3d(double)> at;
    int frames;
    std::size_t most, least;  // keys
};
void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.name; }

class VectorReduction : public testing::TestWithParam<VectorCase> {};

TEST_P(VectorReduction, KeepsFewKeysAndMissesNoSampleByMoreThanTheTolerance) {
    const double tolerance = 1e-3;
    std::vector<Vec3Key> samples;
    for (int f = 0; f < GetParam().frames; ++f) samples.push_back({f / 24.0, GetParam().at(f / 24.0)});
    const std::vector<Vec3Key> keys = reduceKeys(samples, tolerance);
    EXPECT_LE(keys.size(), GetParam().most);
    EXPECT_GE(keys.size(), GetParam().least);
    EXPECT_EQ(keys.front().time, samples.front().time);
    EXPECT_EQ(keys.back().time, samples.back().time);
    for (const Vec3Key& sample : samples) {
        const osg::Vec3d miss = interpolated(keys, sample.time) - sample.value;
        for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(miss[c]), tolerance * (1 + 1e-9)) << "at " << sample.time;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, VectorReduction,
    testing::Values(VectorCase{"TwoKeyMoveStaysTwoKeys", [](double t) { return osg::Vec3d(3 * t, -t, 0.5); }, 48, 2, 2},
                    VectorCase{"ConstantIsTwoKeys", [](double) { return osg::Vec3d(1, 2, 3); }, 48, 2, 2},
                    VectorCase{"OneSampleIsOneKey", [](double) { return osg::Vec3d(1, 2, 3); }, 1, 1, 1},
                    // Up, then down: the corner is kept, its neighbours are not.
                    VectorCase{"CornerIsKept", [](double t) { return osg::Vec3d(t < 1 ? t : 2 - t, 0, 0); }, 49, 3, 3},
                    // A cycle of 1000 frames, baked, reduces to a small share of its samples.
                    VectorCase{"BakedSineReduces",
                               [](double t) {
                                   const double turn = 2 * kPi * t * 24 / 1000;
                                   return osg::Vec3d(10 * std::sin(turn), 5 * std::cos(2 * turn), t);
                               },
                               1000, 300, 20},
                    // Noise cannot reduce: every sample stays.
                    VectorCase{"NoiseKeepsEverySample",
                               [](double t) {
                                   const auto f = static_cast<unsigned int>(std::lround(t * 24));
                                   return osg::Vec3d(((f * 2654435761u) >> 16) % 1000 * 1e-2, 0, 0);
                               },
                               200, 200, 190}));

TEST(RotationReduction, ASteadyTurnKeepsItsEndsAndAFullTurnEnoughToStayShort) {
    const double tolerance = 1e-4;
    const osg::Vec3d axis = osg::Vec3d(1, 2, -0.5) / osg::Vec3d(1, 2, -0.5).length();
    for (const double degrees : {90.0, 360.0, 1080.0}) {
        SCOPED_TRACE(degrees);
        std::vector<QuatKey> samples;
        for (int f = 0; f <= 100; ++f) {
            const double angle = degrees * kPi / 180 * f / 100;
            samples.push_back({f / 24.0, -osg::Quat(angle, axis)});
        }
        const std::vector<QuatKey> keys = reduceKeys(samples, tolerance);
        // Spherical interpolation turns the short way, less than half a turn a span.
        EXPECT_GE(keys.size(), static_cast<std::size_t>(std::floor(degrees / 180)) + 1);
        EXPECT_LE(keys.size(), static_cast<std::size_t>(degrees / 120) + 2);
        for (const QuatKey& sample : samples)
            ASSERT_LE(rotationAngle(interpolated(keys, sample.time), sample.value), tolerance * (1 + 1e-9));
    }
}

TEST(RotationReduction, AWobbleAboutTwoAxesStaysWithinTheTolerance) {
    const double tolerance = 1e-3;
    std::vector<QuatKey> samples;
    for (int f = 0; f < 1000; ++f) {
        const double t = f / 24.0;
        const double turn = 2 * kPi * f / 1000;
        samples.push_back(
            {t, osg::Quat(0.3 * std::sin(4 * turn), osg::Vec3d(1, 0, 0)) * osg::Quat(turn, osg::Vec3d(0, 0, 1))});
    }
    const std::vector<QuatKey> keys = reduceKeys(samples, tolerance);
    EXPECT_LT(keys.size(), samples.size() / 3);
    for (const QuatKey& sample : samples)
        ASSERT_LE(rotationAngle(interpolated(keys, sample.time), sample.value), tolerance * (1 + 1e-9));
}

// --- the pose of a matrix

struct PoseCase {
    const char* name;
    osg::Matrixd matrix;
    osg::Vec3d scale;
};
void PrintTo(const PoseCase& c, std::ostream* out) { *out << c.name; }

class Poses : public testing::TestWithParam<PoseCase> {};

TEST_P(Poses, RecomposeTheMatrix) {
    const Pose pose = decomposePose(GetParam().matrix);
    EXPECT_LT(largestDifference(recomposed(pose), GetParam().matrix), 1e-12);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pose.scale[c], GetParam().scale[c], 1e-12);
    EXPECT_LE(pose.rotate.w(), 0.0);
    EXPECT_NEAR(pose.rotate.length(), 1.0, 1e-12);
    EXPECT_FALSE(shears(GetParam().matrix));
}

const osg::Matrixd kTurn = osg::Matrixd::rotate(0.7, osg::Vec3d(0, 0, 1)) * osg::Matrixd::rotate(-1.2, osg::Vec3d(1, 0, 0));

INSTANTIATE_TEST_SUITE_P(
    Matrices, Poses,
    testing::Values(PoseCase{"Identity", osg::Matrixd(), {1, 1, 1}},
                    PoseCase{"TurnedScaledMoved",
                             osg::Matrixd::scale(2, 3, 0.5) * kTurn * osg::Matrixd::translate(4, -5, 6), {2, 3, 0.5}},
                    PoseCase{"Mirrored", osg::Matrixd::scale(-1, 1, 1) * kTurn, {-1, 1, 1}},
                    PoseCase{"MirroredInEveryAxis", osg::Matrixd::scale(-2, -2, -2), {-2, 2, 2}},
                    PoseCase{"HalfTurn", osg::Matrixd::rotate(kPi, osg::Vec3d(0, 1, 0)), {1, 1, 1}},
                    PoseCase{"FlatInOneAxis", osg::Matrixd::scale(1, 0, 1) * kTurn, {1, 0, 1}},
                    PoseCase{"GrownFromNothing", osg::Matrixd::scale(0, 0, 0) * osg::Matrixd::translate(1, 2, 3), {0, 0, 0}},
                    PoseCase{"TinyScale", osg::Matrixd::scale(1e-6, 1e-6, 1e-6) * kTurn, {1e-6, 1e-6, 1e-6}}));

// No pose holds a shear: the export leaves it out of the motion and says so.
TEST(Shear, IsToldApartAndLeftOutOfThePose) {
    osg::Matrixd sheared = kTurn;
    sheared(1, 0) += 0.3;
    EXPECT_TRUE(shears(sheared));
    EXPECT_GT(largestDifference(recomposed(decomposePose(sheared)), sheared), 0.01);
}

// --- the export

// The frame's time in seconds of scene time at 24 frames a second.
double seconds(double frame) { return frame / 24.0; }

MObject triangleUnder(const std::string& name, const MObject& set, const MObject& parent = MObject()) {
    harness::meshUnder(name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set, parent);
    return standin::findNode(name);
}

// Over the default playback range, frames 1 to 24: a mover sliding at a steady
// speed, a spinner below it turning about y (230 degrees), a tumbler at the top
// turning about two axes and pulsing in size, a transform animated to stand still,
// and one that is not animated.
struct Rig {
    MObject mover, spinner, tumbler, still, fixed;
};

osg::Matrixd tumblerAt(double s) {
    const double f = s * 24;
    return osg::Matrixd::scale(1 + 0.5 * std::sin(f / 4), 1, 1 + 0.25 * std::cos(f / 3)) *
           osg::Matrixd::rotate(0.1 * f, osg::Vec3d(1, 0, 0)) * osg::Matrixd::rotate(0.004 * f * f, osg::Vec3d(0, 0, 1)) *
           osg::Matrixd::translate(-3, 1, 0);
}

Rig buildRig() {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    Rig rig;
    rig.mover = triangleUnder("mover", set);
    rig.spinner = triangleUnder("spinner", set, rig.mover);
    rig.tumbler = triangleUnder("tumbler", set);
    rig.still = triangleUnder("still", set);
    MMatrix raised;
    raised(3, 1) = 2;
    rig.fixed = standin::createTransform("fixed", MObject(), raised);
    harness::meshUnder("fixedMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set, rig.fixed);
    standin::animateTransform(rig.mover, [](double s) { return toHost(osg::Matrixd::translate(2 * s * 24, 0, 1)); });
    standin::animateTransform(rig.spinner, [](double s) {
        return toHost(osg::Matrixd::rotate(10 * s * 24 * kPi / 180, osg::Vec3d(0, 1, 0)) * osg::Matrixd::translate(0, 1, 0));
    });
    standin::animateTransform(rig.tumbler, [](double s) { return toHost(tumblerAt(s)); });
    standin::animateTransform(rig.still, [](double) { return toHost(osg::Matrixd::translate(5, 0, 0)); });
    return rig;
}

// The world matrix the host gives the node at that frame.
osg::Matrixd hostWorld(const MObject& node, double frame) {
    standin::setCurrentTime(MTime(frame, MTime::kFilm));
    MObject held(node);
    MDagPath path;
    MFnDagNode(held).getPath(path);
    return fromHost(path.inclusiveMatrix());
}

const osgAnimation::Animation* animationNamed(const osg::Node& root, const std::string& name) {
    const auto* manager = dynamic_cast<const osgAnimation::BasicAnimationManager*>(root.getUpdateCallback());
    if (!manager) return nullptr;
    for (const osg::ref_ptr<osgAnimation::Animation>& animation : manager->getAnimationList())
        if (animation->getName() == name) return animation.get();
    return nullptr;
}

// The keys of a channel by target and element; -1 without such a channel.
int keyCount(const osgAnimation::Animation& animation, const std::string& target, const std::string& element) {
    for (const osg::ref_ptr<osgAnimation::Channel>& channel : animation.getChannels())
        if (channel->getTargetName() == target && channel->getName() == element)
            return static_cast<int>(channel->getSampler()->getKeyframeContainer()->size());
    return -1;
}

// Every driven transform's world matrix, played at each frame, against the host's.
void expectPlaysAsTheHost(osg::Node& root, const std::string& animation, double firstFrame,
                          const std::map<std::string, MObject>& nodes, const std::vector<double>& frames,
                          const std::function<osg::Matrixd(const osg::Matrixd&)>& written = nullptr) {
    AnimationPlayback playback(root);
    for (const double frame : frames) {
        ASSERT_TRUE(playback.play(animation, seconds(frame - firstFrame))) << animation;
        for (const AnimationPlayback::Driven& driven : playback.driven()) {
            const auto node = nodes.find(driven.target);
            ASSERT_NE(node, nodes.end()) << driven.target;
            const osg::Matrixd played = osg::computeLocalToWorld(driven.node->getParentalNodePaths().front());
            osg::Matrixd host = hostWorld(node->second, frame);
            if (written) host = written(host);
            EXPECT_LT(largestDifference(played, host), 2e-3) << driven.target << " at frame " << frame;
        }
    }
}

std::set<std::string> targets(osg::Node& root) {
    std::set<std::string> names;
    const AnimationPlayback playback(root);
    for (const AnimationPlayback::Driven& driven : playback.driven()) names.insert(driven.target);
    return names;
}

class Animation : public PluginTest {};

class AnimationFormats : public PluginTest, public testing::WithParamInterface<const char*> {};

TEST_P(AnimationFormats, PlayTheHostsMotionAfterTheyAreReadBack) {
    const Rig rig = buildRig();
    standin::setCurrentTime(MTime(7.0, MTime::kFilm));
    const Export out = exportScene(std::string("scene.") + GetParam(), withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    ASSERT_TRUE(out.root.valid());
    EXPECT_EQ(standin::currentTime().as(MTime::kFilm), 7.0) << "the current time is set back";
    const osgAnimation::Animation* animation = animationNamed(*out.root, "scene");
    ASSERT_NE(animation, nullptr) << "one animation, named after the scene";
    EXPECT_EQ(targets(*out.root), (std::set<std::string>{"mover", "spinner", "tumbler"}));
    EXPECT_EQ(keyCount(*animation, "mover", "translate"), 2);
    EXPECT_EQ(keyCount(*animation, "mover", "quaternion"), -1);
    EXPECT_EQ(keyCount(*animation, "mover", "scale"), -1);
    EXPECT_GE(keyCount(*animation, "spinner", "quaternion"), 3);
    EXPECT_NEAR(animation->getDuration(), seconds(23), 1e-6);
    EXPECT_TRUE(out.logHas("animation \"scene\": frames 1 to 24 at 24 a second")) << out.log;

    // Unplayed, each transform holds the first frame's pose.
    const AnimationPlayback unplayed(*out.root);
    for (const AnimationPlayback::Driven& driven : unplayed.driven()) {
        const MObject node = driven.target == "mover" ? rig.mover : driven.target == "spinner" ? rig.spinner : rig.tumbler;
        standin::setCurrentTime(MTime(1.0, MTime::kFilm));
        MObject held(node);
        EXPECT_LT(largestDifference(driven.node->getMatrix(), fromHost(MFnDagNode(held).transformationMatrix())), 1e-5)
            << driven.target;
    }
    expectPlaysAsTheHost(*out.root, "scene", 1,
                         {{"mover", rig.mover}, {"spinner", rig.spinner}, {"tumbler", rig.tumbler}},
                         {1, 2, 5, 12, 17, 23, 24});
}

INSTANTIATE_TEST_SUITE_P(Formats, AnimationFormats, testing::Values("osgb", "osgt", "osgx", "osg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(Animation, IveCannotHoldItAndIsRefusedByName) {
    buildRig();
    const Export out = exportScene("scene.ive", withOptions("animation=1;"));
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_FALSE(harness::fileExists("scene.ive"));
    EXPECT_TRUE(out.logHasSequence({"ERROR: cannot write file: " + out.target +
                                        ": the .ive format cannot hold animation (its writer drops osgAnimation's "
                                        "callbacks); write .osgb, .osgt, .osgx or .osg",
                                    "export aborted!"}))
        << out.log;
}

// Turned Z-up, in metres, the played world matrices are the host's turned and scaled.
TEST_F(Animation, ZUpAndMetresApplyToTheMotion) {
    const Rig rig = buildRig();
    const Export out = exportScene("scene.osgb", withOptions("animation=1;z_up=1;metres=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const osg::Matrixd zUp(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    expectPlaysAsTheHost(*out.root, "scene", 1, {{"mover", rig.mover}, {"spinner", rig.spinner}, {"tumbler", rig.tumbler}},
                         {1, 9, 24}, [&](const osg::Matrixd& host) {
                             osg::Matrixd m = host;
                             for (int c = 0; c < 3; ++c) m(3, c) *= 0.01;
                             return m * zUp;
                         });
}

// Without animation=1 an animated scene is written still at the current frame, the
// same bytes as the scene made still there; with it, a scene that does not move is
// the kept hierarchy's file.
TEST_F(Animation, OffOrWithoutMotionWritesTheStillFile) {
    const Rig rig = buildRig();
    standin::setCurrentTime(MTime(9.0, MTime::kFilm));
    const Export animatedOff = exportScene("off.osgb");
    const Export keptOff = exportScene("kept-off.osgb", withOptions("keep_hierarchy=1;"));
    ASSERT_EQ(animatedOff.status, MS::kSuccess);
    for (const MObject& node : {rig.mover, rig.spinner, rig.tumbler, rig.still}) {
        MObject held(node);
        standin::setLocalMatrix(node, MFnDagNode(held).transformationMatrix());
    }
    const Export still = exportScene("still.osgb");
    const Export keptStill = exportScene("kept-still.osgb", withOptions("keep_hierarchy=1;"));
    const Export animationOn = exportScene("on.osgb", withOptions("animation=1;"));
    ASSERT_EQ(animationOn.status, MS::kSuccess);
    EXPECT_FALSE(harness::readFile("off.osgb").empty());
    EXPECT_TRUE(harness::readFile("off.osgb") == harness::readFile("still.osgb"));
    EXPECT_TRUE(harness::readFile("kept-off.osgb") == harness::readFile("kept-still.osgb"));
    EXPECT_TRUE(harness::readFile("on.osgb") == harness::readFile("kept-still.osgb"));
    EXPECT_TRUE(animationOn.logHas("animation: no transform written is animated")) << animationOn.log;
}

TEST_F(Animation, AShearingTransformMovesWithoutItsShearAndTheLogSaysSo) {
    const MObject leaner = triangleUnder("leaner", harness::shadedSet("grey", 0.5, 0.5, 0.5));
    standin::animateTransform(leaner, [](double s) {
        osg::Matrixd m = osg::Matrixd::translate(s, 0, 0);
        m(1, 0) = 0.5;
        return toHost(m);
    });
    const Export out = exportScene("scene.osgt", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(out.logHas("WARNING: animation: |leaner shears; its animation leaves the shear out")) << out.log;
    EXPECT_EQ(targets(*out.root), (std::set<std::string>{"leaner"}));
}

TEST_F(Animation, ATransformAnimatedToStandStillGetsNoCallback) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    const MObject still = triangleUnder("still", set);
    standin::animateTransform(still, [](double) { return toHost(osg::Matrixd::translate(5, 0, 0)); });
    const Export out = exportScene("scene.osgt", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(out.root->getUpdateCallback(), nullptr);
    EXPECT_TRUE(targets(*out.root).empty());
    EXPECT_TRUE(out.logHas("animation: none of the 1 animated transforms moves; the file is still")) << out.log;
}

// Each clip is an animation of its own, timed from its start; a transform that moves in
// one clip is driven in every clip, so that each clip sets its pose.
TEST_F(Animation, ClipsAreAnimationsOfTheirOwn) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    const MObject walker = triangleUnder("walker", set), runner = triangleUnder("runner", set);
    standin::animateTransform(walker, [](double s) { return toHost(osg::Matrixd::translate(s * 24, 0, 0)); });
    // Still until frame 13, then off.
    standin::animateTransform(runner, [](double s) {
        return toHost(osg::Matrixd::translate(0, std::max(0.0, s * 24 - 13) * 3, 0));
    });
    const Export out = exportScene("scene.osgb", withOptions("animation=1;animation_clips=walk:1:12,run:13:24.5;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const osgAnimation::Animation* walk = animationNamed(*out.root, "walk");
    const osgAnimation::Animation* run = animationNamed(*out.root, "run");
    ASSERT_TRUE(walk && run);
    EXPECT_EQ(AnimationPlayback(*out.root).animations(), (std::vector<std::string>{"walk", "run"}));
    EXPECT_EQ(animationNamed(*out.root, "scene"), nullptr);
    EXPECT_NEAR(walk->getDuration(), seconds(11), 1e-6);
    EXPECT_NEAR(run->getDuration(), seconds(11.5), 1e-6);
    EXPECT_EQ(keyCount(*walk, "runner", "translate"), 2);
    EXPECT_TRUE(out.logHas("animation \"run\": frames 13 to 24.5 at 24 a second")) << out.log;
    expectPlaysAsTheHost(*out.root, "walk", 1, {{"walker", walker}, {"runner", runner}}, {1, 6, 12});
    expectPlaysAsTheHost(*out.root, "run", 13, {{"walker", walker}, {"runner", runner}}, {13, 20, 24.5});
}

TEST_F(Animation, RangeAndTimeUnitSetTheSeconds) {
    struct Case {
        MTime::Unit unit;
        double framesPerSecond;
    };
    for (const Case& c : {Case{MTime::kGames, 15}, Case{MTime::kNTSCField, 60}, Case{MTime::kPALFrame, 25}}) {
        SCOPED_TRACE(c.framesPerSecond);
        standin::resetScene();
        standin::setTimeUnit(c.unit);
        const MObject mover = triangleUnder("mover", harness::shadedSet("grey", 0.5, 0.5, 0.5));
        const double fps = c.framesPerSecond;
        standin::animateTransform(mover, [fps](double s) {
            const double f = s * fps;
            return toHost(osg::Matrixd::translate(f, f * f / 10, 0));
        });
        const Export out = exportScene("scene.osgb", withOptions("animation=1;animation_range=5:35;"));
        ASSERT_EQ(out.status, MS::kSuccess) << out.log;
        const osgAnimation::Animation* animation = animationNamed(*out.root, "scene");
        ASSERT_NE(animation, nullptr);
        EXPECT_NEAR(animation->getDuration(), 30 / fps, 1e-5);
        AnimationPlayback playback(*out.root);
        ASSERT_EQ(playback.driven().size(), 1u);
        for (const double frame : {5.0, 17.0, 35.0}) {
            ASSERT_TRUE(playback.play("scene", (frame - 5) / fps));
            const osg::Vec3d at = playback.driven()[0].node->getMatrix().getTrans();
            EXPECT_NEAR(at.x(), frame, 2e-3) << frame;
            EXPECT_NEAR(at.y(), frame * frame / 10, 2e-2) << frame;
        }
    }
}

// A transform instanced under a mirroring parent and a plain one is written twice
// (its shapes wound apart), and both copies move, driven by one callback.
TEST_F(Animation, AnInstanceWrittenMirroredAndPlainMovesInBoth) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    const MObject left = standin::createTransform("left", MObject(), toHost(osg::Matrixd::scale(-1, 1, 1)));
    const MObject right = standin::createTransform("right", MObject(), toHost(osg::Matrixd::translate(5, 0, 0)));
    const MObject arm = triangleUnder("arm", set, left);
    standin::addParent(arm, right);
    const auto armAt = [](double s) { return osg::Matrixd::rotate(s, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(s, 1, 0); };
    standin::animateTransform(arm, [armAt](double s) { return toHost(armAt(s)); });
    const Export out = exportScene("scene.osgt", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    AnimationPlayback playback(*out.root);
    ASSERT_EQ(playback.driven().size(), 2u);
    EXPECT_EQ(playback.driven()[0].node->getUpdateCallback(), playback.driven()[1].node->getUpdateCallback());
    for (const double frame : {1.0, 13.0, 24.0}) {
        ASSERT_TRUE(playback.play("scene", seconds(frame - 1)));
        for (const AnimationPlayback::Driven& driven : playback.driven()) {
            const std::string parent = driven.node->getParent(0)->getName();
            const osg::Matrixd host =
                armAt(seconds(frame)) * (parent == "left" ? osg::Matrixd::scale(-1, 1, 1) : osg::Matrixd::translate(5, 0, 0));
            EXPECT_LT(largestDifference(osg::computeLocalToWorld(driven.node->getParentalNodePaths().front()), host), 2e-3)
                << parent << " at frame " << frame;
        }
    }
}

// A selected transform is written at its place in the world, which moves with its parents.
TEST_F(Animation, ASelectionMovesWithItsParents) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    const MObject carrier = standin::createTransform("carrier");
    const MObject chosen = triangleUnder("chosen", set, carrier);
    standin::animateTransform(carrier, [](double s) { return toHost(osg::Matrixd::translate(0, 0, 4 * s)); });
    standin::select(chosen);
    const Export out = exportScene("scene.osgt", withOptions("animation=1;"), MPxFileTranslator::kExportActiveAccessMode);
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(targets(*out.root), (std::set<std::string>{"chosen"}));
    expectPlaysAsTheHost(*out.root, "scene", 1, {{"chosen", chosen}}, {1, 12, 24});
}

TEST_F(Animation, AFailedFrameFailsTheExportAndSetsTheTimeBack) {
    buildRig();
    standin::setCurrentTime(MTime(3.0, MTime::kFilm));
    standin::injectFault("MAnimControl::setCurrentTime", harness::fault(standin::Fault::Fail, 4));
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_FALSE(harness::fileExists("scene.osgb"));
    EXPECT_TRUE(out.logHasSequence({"ERROR: animation: the host cannot go to frame 5: " +
                                        std::string(MStatus(MS::kFailure).errorString().asChar()),
                                    "export aborted!"}))
        << out.log;
    EXPECT_EQ(standin::currentTime().as(MTime::kFilm), 3.0);
}

// The user's interrupt is checked before each frame, after the five meshes' checks.
TEST_F(Animation, AnInterruptWhileSamplingEndsTheExportAndSetsTheTimeBack) {
    buildRig();
    standin::setCurrentTime(MTime(3.0, MTime::kFilm));
    standin::injectFault("MComputation::isInterruptRequested", harness::fault(standin::Fault::Fail, 5 + 3));
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_FALSE(harness::fileExists("scene.osgb"));
    EXPECT_TRUE(out.logHasSequence(
        {"ERROR: export interrupted by the user while sampling frame 4 of the animation", "export aborted!"}))
        << out.log;
    EXPECT_EQ(standin::currentTime().as(MTime::kFilm), 3.0);
}

struct KeysCase {
    const char* name;
    std::string options;
    bool written;
    std::string line;  // in the log
};
void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class AnimationKeys : public PluginTest, public testing::WithParamInterface<KeysCase> {};

TEST_P(AnimationKeys, AreReadOrFailTheExportNamingTheKey) {
    buildRig();
    const Export out = exportScene("scene.osgb", withOptions(GetParam().options));
    EXPECT_EQ(out.status, GetParam().written ? MS::kSuccess : MS::kFailure) << out.log;
    EXPECT_TRUE(out.logHas(GetParam().line)) << out.log;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AnimationKeys,
    testing::Values(
        KeysCase{"Range", "animation=1;animation_range=2.5:10;", true, "animation \"scene\": frames 2.5 to 10 at 24 a second"},
        KeysCase{"LastRangeCounts", "animation=1;animation_range=1:2;animation_range=3:4;", true,
                 "animation \"scene\": frames 3 to 4 at 24 a second"},
        KeysCase{"NegativeFrames", "animation=1;animation_range=-4:-1;", true,
                 "animation \"scene\": frames -4 to -1 at 24 a second"},
        KeysCase{"RangeBackwards", "animation=1;animation_range=10:2;", false,
                 "ERROR: animation_range: \"10:2\" ends before it starts"},
        KeysCase{"RangeNotNumbers", "animation=1;animation_range=a:b;", false,
                 "ERROR: animation_range: \"a:b\" is not START:END, two frame numbers"},
        KeysCase{"RangeOneNumber", "animation=1;animation_range=12;", false,
                 "ERROR: animation_range: \"12\" is not START:END, two frame numbers"},
        KeysCase{"ClipNameWithColons", "animation=1;animation_clips=hero:walk:1:4;", true,
                 "animation \"hero:walk\": frames 1 to 4 at 24 a second"},
        KeysCase{"ClipWithoutName", "animation=1;animation_clips=:1:4;", false,
                 "ERROR: animation_clips: \":1:4\" is not NAME:START:END"},
        KeysCase{"ClipWithoutFrames", "animation=1;animation_clips=walk,run:1:2;", false,
                 "ERROR: animation_clips: \"walk\" is not NAME:START:END"},
        KeysCase{"ClipBackwards", "animation=1;animation_clips=walk:4:1;", false,
                 "ERROR: animation_clips: \"walk:4:1\" is not NAME:START:END: \"4:1\" ends before it starts"},
        KeysCase{"ClipsOfOneName", "animation=1;animation_clips=walk:1:2,walk:3:4;", false,
                 "ERROR: animation_clips: two clips are named \"walk\""},
        KeysCase{"EmptyClipInList", "animation=1;animation_clips=walk:1:2,;", false,
                 "ERROR: animation_clips: \"\" is not NAME:START:END"},
        KeysCase{"WithoutAnimation", "animation_range=1:5;", true,
                 "WARNING: animation_range and animation_clips are read only with animation=1"}));

TEST_F(Animation, TurnsOnTheKeptHierarchy) {
    buildRig();
    ASSERT_EQ(exportScene("scene.osgb", withOptions("animation=1;")).status, MS::kSuccess);
    EXPECT_TRUE(state().animation.enabled);
    EXPECT_TRUE(state().keep_hierarchy);
    ASSERT_EQ(exportScene("scene.osgb", withOptions("animation=0;")).status, MS::kSuccess);
    EXPECT_FALSE(state().animation.enabled);
    EXPECT_FALSE(state().keep_hierarchy);
}

}  // namespace
