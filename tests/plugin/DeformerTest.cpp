// Skins and blend shapes with animation=1: written as osgAnimation's rigs and morphs,
// read back with OpenSceneGraph and played with its software deformers, their
// vertices stand where the stand-in's own evaluation puts the mesh's points.
#include "Harness.h"

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MMatrix.h>
#include <maya/MTime.h>

#include <osg/NodeVisitor>
#include <osgAnimation/Bone>
#include <osgAnimation/MorphGeometry>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/Skeleton>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

using harness::Body;
using harness::body;
using harness::skinStrip;
using harness::stripData;

standin::MeshData quadData(double raise = 0) {
    standin::MeshData data;
    data.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, raise}, {0, 1, 0}};
    data.faceConnects = {0, 1, 2, 0, 2, 3};
    data.faceCounts = {3, 3};
    return data;
}

// The quad's far corner rises 1 as the weight goes from 0 to 1 over frames 1 to 24.
MObject blendQuad(const Body& quad, const MObject& target) {
    const MObject blend = standin::createBlendShape("blend", quad.mesh, quad.orig, {target}, {0.0});
    standin::animateNumber(blend, "weight[0]", [](double s) { return (s * 24 - 1) / 23; });
    return blend;
}

// The host's points of the visible mesh in the world, at each frame.
std::vector<std::vector<osg::Vec3d>> hostPoints(const MObject& mesh, const std::vector<double>& frames,
                                                const std::function<osg::Vec3d(const osg::Vec3d&)>& written) {
    std::vector<std::vector<osg::Vec3d>> all;
    for (const double frame : frames) {
        standin::setCurrentTime(MTime(frame, MTime::kFilm));
        MObject held(mesh);
        MDagPath path;
        MFnDagNode(held).getPath(path);
        const osg::Matrixd world = fromHost(path.inclusiveMatrix());
        std::vector<osg::Vec3d> points;
        for (const auto& p : standin::meshData(mesh).points) points.push_back(written(osg::Vec3d(p[0], p[1], p[2]) * world));
        all.push_back(points);
    }
    return all;
}

// The played vertices of the deformed geometries of that geode, at each frame.
std::vector<std::vector<osg::Vec3d>> played(osg::Node& root, const std::string& geode, const std::vector<double>& frames) {
    AnimationPlayback playback(root);
    std::vector<std::vector<osg::Vec3d>> all;
    for (const double frame : frames) {
        EXPECT_TRUE(playback.play("scene", (frame - 1) / 24.0));
        std::vector<osg::Vec3d> vertices;
        for (const AnimationPlayback::Deformed& deformed : playback.deformed())
            if (deformed.name == geode)
                for (const osg::Vec3d& v : AnimationPlayback::worldVertices(deformed)) vertices.push_back(v);
        all.push_back(vertices);
    }
    return all;
}

osg::Vec3d asWritten(const osg::Vec3d& p) { return p; }

const std::vector<double> kFrames = {1, 5, 12, 19, 24};

template <class T>
std::vector<T*> found(osg::Node& root) {
    struct Finder : osg::NodeVisitor {
        Finder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Node& node) override {
            if (auto* t = dynamic_cast<T*>(&node)) all.push_back(t);
            traverse(node);
        }
        void apply(osg::Drawable& drawable) override {
            if (auto* t = dynamic_cast<T*>(&drawable)) all.push_back(t);
        }
        std::vector<T*> all;
    } finder;
    root.accept(finder);
    return finder.all;
}

void expectPlaysAsTheHost(osg::Node& root, const std::string& geode, const MObject& mesh,
                          const std::function<osg::Vec3d(const osg::Vec3d&)>& written = asWritten, double unit = 1) {
    const auto played_ = played(root, geode, kFrames);
    ASSERT_FALSE(played_.front().empty()) << "no deformed geometry in " << geode;
    const auto host = hostPoints(mesh, kFrames, written);
    // Single-precision arrays hold the points to about 1e-7 of their size.
    EXPECT_LT(deformationMiss(played_, host, 1e-3 * unit), 1e-5 * unit) << geode;

    // And it moves: the last frame's vertices are not the first's.
    EXPECT_GT(deformationMiss({played_.back()}, {host.front()}, 10 * unit), 0.1 * unit) << geode;
}

class Deformers : public PluginTest, public testing::WithParamInterface<const char*> {};

TEST_P(Deformers, AStripBendsAsItsTwoJointsMoveIt) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    standin::setCurrentTime(MTime(7.0, MTime::kFilm));
    const Export out = exportScene(std::string("scene.") + GetParam(), withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(standin::currentTime().as(MTime::kFilm), 7.0);
    const auto skeletons = found<osgAnimation::Skeleton>(*out.root);
    ASSERT_EQ(skeletons.size(), 1u);
    const auto bones = found<osgAnimation::Bone>(*out.root);
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0]->getName(), "root");
    EXPECT_EQ(bones[1]->getName(), "tip");
    EXPECT_EQ(bones[1]->getParent(0), bones[0]);
    // In the skeleton's space, the world: the inverses of the joints' bind places.
    EXPECT_TRUE(bones[1]->getInvBindMatrixInSkeletonSpace() == osg::Matrixd::translate(-1, -1.5, 0));
    const auto rigs = found<osgAnimation::RigGeometry>(*out.root);
    ASSERT_EQ(rigs.size(), 1u);
    const osgAnimation::VertexInfluenceMap& map = *rigs[0]->getInfluenceMap();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("root").size() + map.at("tip").size(), 8u + 4u) << "every weight, the split rows twice";
    EXPECT_EQ(dynamic_cast<osgAnimation::MorphGeometry*>(rigs[0]->getSourceGeometry()), nullptr);
    EXPECT_TRUE(out.logHas("animation: \"stripShape\": 1 shading set as rigs of 2 influences")) << out.log;
    EXPECT_TRUE(out.logHas("animation: 2 of 2 bones in 1 skeleton move: 2 channels, 4 keys kept of 48 samples "
                           "(tolerance 0.000316228 in lengths, 0.0001 in rotation and scale)"))
        << out.log;
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

TEST_P(Deformers, AQuadMorphsAsItsWeightGoesFrom0To1) {
    const Body quad = body("quad", quadData());
    const MObject target = standin::createMesh("quadTarget", quad.transform, quadData(1));
    blendQuad(quad, target);
    const Export out = exportScene(std::string("scene.") + GetParam(), withOptions("animation=1;"));
    if (std::string(GetParam()) == "osg") {
        EXPECT_EQ(out.status, MS::kFailure);
        EXPECT_TRUE(out.logHasSequence({"ERROR: cannot write file: " + out.target +
                                            ": the .osg format cannot hold blend shapes (OpenSceneGraph's .osg writer "
                                            "leaves out what links their weights to the animation); write .osgb, .osgt "
                                            "or .osgx",
                                        "export aborted!"}))
            << out.log;
        return;
    }
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const auto morphs = found<osgAnimation::MorphGeometry>(*out.root);
    ASSERT_EQ(morphs.size(), 1u);
    ASSERT_EQ(morphs[0]->getMorphTargetList().size(), 1u);
    EXPECT_EQ(morphs[0]->getMorphTarget(0).getGeometry()->getName(), "quadTarget");
    EXPECT_TRUE(out.logHas("animation: 1 of 1 blend weights move: 2 keys kept of 24 samples (tolerance 0.0001)")) << out.log;
    expectPlaysAsTheHost(*out.root, "quadShape", quad.mesh);
}

TEST_P(Deformers, ASkinOverABlendShapeBendsTheMorphedStrip) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    const MObject target = standin::createMesh("stripTarget", strip.transform, stripData(0.5));
    const MObject blend = standin::createBlendShape("blend", strip.mesh, strip.orig, {target}, {0.0});
    standin::animateNumber(blend, "weight[0]", [](double s) { return (s * 24 - 1) / 23; });
    skinStrip(strip, blend);
    const Export out = exportScene(std::string("scene.") + GetParam(), withOptions("animation=1;"));
    if (std::string(GetParam()) == "osg") {
        EXPECT_EQ(out.status, MS::kFailure) << out.log;
        return;
    }
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const auto rigs = found<osgAnimation::RigGeometry>(*out.root);
    ASSERT_EQ(rigs.size(), 1u);
    ASSERT_NE(dynamic_cast<osgAnimation::MorphGeometry*>(rigs[0]->getSourceGeometry()), nullptr);
    EXPECT_TRUE(out.logHas("animation: \"stripShape\": 1 shading set as rigs of 2 influences over morphs of 1 target"))
        << out.log;
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

INSTANTIATE_TEST_SUITE_P(Formats, Deformers, testing::Values("osgb", "osgt", "osgx", "osg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class DeformerExport : public PluginTest {};

// Each shading set is a rig of its own over the one skeleton.
TEST_F(DeformerExport, EachShadingSetIsARigOverOneSkeleton) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    standin::assignFaces(harness::shadedSet("red", 1, 0, 0), strip.mesh, {4, 5});
    skinStrip(strip, strip.orig);
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(found<osgAnimation::Skeleton>(*out.root).size(), 1u);
    const auto rigs = found<osgAnimation::RigGeometry>(*out.root);
    ASSERT_EQ(rigs.size(), 2u);
    EXPECT_EQ(rigs[0]->getParent(0), rigs[1]->getParent(0)) << "one geode, the mesh's";
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

// A skinned mesh's corners carry its bind shape's point numbers, so vertex colours and
// further UV sets are left out of its rig, and the log says so; the rig still plays.
TEST_F(DeformerExport, VertexColoursAndUVSetsAreLeftOutOfARig) {
    standin::MeshData data = stripData();
    const std::size_t corners = data.faceConnects.size();
    data.colorSets.push_back({"paint", std::vector<std::array<float, 4>>(corners, {1, 0, 0, 1}), {}});
    const Body strip = body("strip", data, toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    const Export out = exportScene("scene.osgb", withOptions("animation=1;vertex_colors=1;uv_sets=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_NE(std::find(out.logLines.begin(), out.logLines.end(),
                        "WARNING: mesh \"stripShape\" is deformed: its vertex colours and further UV sets are left "
                        "out of its rig"),
              out.logLines.end())
        << out.log;
    const auto rigs = found<osgAnimation::RigGeometry>(*out.root);
    ASSERT_EQ(rigs.size(), 1u);
    const osg::Array* colours = rigs[0]->getSourceGeometry()->getColorArray();
    EXPECT_TRUE(colours && colours->getBinding() == osg::Array::BIND_OVERALL);
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

// An instanced skinned mesh: the first instance is the rig, the others are still.
TEST_F(DeformerExport, AnInstancedSkinnedMeshIsOneRigAndStillCopies) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    standin::addParent(strip.mesh, standin::createTransform("copy", MObject(), toHost(osg::Matrixd::translate(5, 0, 0))));
    standin::assignObject(standin::findNode("stripGrey"), strip.mesh, 1);
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(found<osgAnimation::RigGeometry>(*out.root).size(), 1u);
    EXPECT_TRUE(out.logHas("WARNING: animation: \"stripShape\" is instanced: |copy|stripShape is written still, as at "
                           "the current frame; its rig is the first instance's"))
        << out.log;
    std::size_t still = 0;
    for (osg::Geode* geode : found<osg::Geode>(*out.root))
        if (geode->getName() == "stripShape" && geode->getNumDrawables() == 1 &&
            !dynamic_cast<osgAnimation::RigGeometry*>(geode->getDrawable(0)))
            ++still;
    EXPECT_EQ(still, 1u);
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

// A shape below a joint makes the joint a written transform as well as a bone: each is
// driven by channels of its own, and both move as the host moves them.
TEST_F(DeformerExport, AJointWithAShapeBelowItIsATransformAndABone) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    const MObject prop = harness::meshUnder("prop", {{0, 0, 0}, {0.2, 0, 0}, {0, 0.2, 0}},
                                            harness::shadedSet("blue", 0, 0, 1), standin::findNode("tip"));
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    std::set<std::string> targets;
    AnimationPlayback playback(*out.root);
    for (const AnimationPlayback::Driven& driven : playback.driven()) targets.insert(driven.target);
    EXPECT_EQ(targets, (std::set<std::string>{"|root", "|root (bone)", "|root|tip", "|root|tip (bone)"}));
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
    osg::Geode* propGeode = nullptr;
    for (osg::Geode* geode : found<osg::Geode>(*out.root))
        if (geode->getName() == "propShape") propGeode = geode;
    ASSERT_NE(propGeode, nullptr);
    for (const double frame : kFrames) {
        ASSERT_TRUE(playback.play("scene", (frame - 1) / 24.0));
        const osg::Matrixd world = osg::computeLocalToWorld(propGeode->getParentalNodePaths().front());
        // Vertices are numbered in the order of their positions: the first is the
        // prop's point at its origin, the host's first point.
        const osg::Vec3d tip = osg::Vec3d(harness::vertices(*propGeode->getDrawable(0)->asGeometry())[0]) * world;
        const osg::Vec3d host = hostPoints(prop, {frame}, asWritten)[0][0];
        EXPECT_LT((tip - host).length(), 1e-4) << "frame " << frame;
    }
}

// Turned Z-up and in metres, the played world is the host's turned and scaled: a rig's
// below its skeleton, a morph's below its transforms.
TEST_F(DeformerExport, ZUpAndMetresApplyToRigsAndMorphs) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    const Body quad = body("quad", quadData(), toHost(osg::Matrixd::translate(-3, 1, 2)));
    blendQuad(quad, standin::createMesh("quadTarget", quad.transform, quadData(1)));
    const Export out = exportScene("scene.osgb", withOptions("animation=1;z_up=1;metres=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const auto written = [](const osg::Vec3d& p) { return osg::Vec3d(p.x(), -p.z(), p.y()) * 0.01; };
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh, written, 0.01);
    expectPlaysAsTheHost(*out.root, "quadShape", quad.mesh, written, 0.01);
}

// A mesh moved after it was bound is carried by the root bone, as the host carries it.
TEST_F(DeformerExport, AMeshMovedSinceBindingMovesItsRig) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    standin::animateTransform(strip.transform, [](double s) {
        return toHost(osg::Matrixd::rotate(s, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(1, 3 * s, 0));
    });
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

// Without animation=1 the deformed mesh is written still at the current frame: the same
// bytes as a scene holding the host's points there.
TEST_F(DeformerExport, OffWritesTheDeformedPointsStill) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig);
    standin::setCurrentTime(MTime(15.0, MTime::kFilm));
    const Export off = exportScene("off.osgb");
    ASSERT_EQ(off.status, MS::kSuccess) << off.log;
    const standin::MeshData deformed = standin::meshData(strip.mesh);
    standin::resetScene();
    const MObject transform = standin::createTransform("strip", MObject(), toHost(osg::Matrixd::translate(1, 0, 0)));
    standin::assignObject(harness::shadedSet("stripGrey", 0.5, 0.5, 0.5),
                          standin::createMesh("stripShape", transform, deformed));
    ASSERT_EQ(exportScene("still.osgb").status, MS::kSuccess);
    EXPECT_TRUE(harness::readFile("off.osgb") == harness::readFile("still.osgb"));
}

// A target's painted weights and in-between shapes are not written (the host gives the
// full target's mesh alone): the morph blends to it, and the log says how far that
// misses the host at the current frame.
TEST_F(DeformerExport, PaintedWeightsAndInBetweensAreToldToMiss) {
    const Body quad = body("quad", quadData());
    standin::BlendShapeBinding binding;
    standin::BlendTarget target;
    standin::BlendTarget::Shape half, full;
    half.weight = 0.5;
    half.deltas = {{2, {0, 0, 0.8}}};
    full.deltas = {{2, {0, 0, 1}}};
    target.shapes = {half, full};
    target.pointWeights = {1, 1, 0.5, 1};
    binding.targets = {target};
    binding.weights = {0.5};
    standin::createBlendShape("blend", quad.mesh, quad.orig, binding);
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(found<osgAnimation::MorphGeometry>(*out.root).size(), 1u);
    EXPECT_NE(out.log.find("WARNING: animation: \"quadShape\": its deformers as written miss the host's points by "),
              std::string::npos)
        << out.log;
}

// Weights left unnormalised, points without weights and an envelope below 1 play as
// the host has them, also on a mesh that moves: helper bones take up what
// osgAnimation's normalisation leaves.
TEST_F(DeformerExport, UnnormalisedWeightsAndTheEnvelopePlayAsTheHost) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    skinStrip(strip, strip.orig, [](standin::SkinBinding& binding) {
        binding.normalize = 0;
        binding.weights[2] = {{0, 0.5}, {1, 0.25}};
        binding.weights[3] = {{0, 0.75}, {1, 0.75}};
        binding.weights[7] = {};
        binding.envelope = 0.75;
    });
    standin::animateTransform(strip.transform, [](double s) {
        return toHost(osg::Matrixd::rotate(s, osg::Vec3d(0, 1, 0)) * osg::Matrixd::translate(1, 0, -s));
    });
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(out.logHas("animation: \"skin\" takes up the weights' rest with the bones \"skin (rest)\" (a point's "
                           "own place) \"skin (none)\" (the mesh's origin)"))
        << out.log;
    EXPECT_EQ(found<osgAnimation::Bone>(*out.root).size(), 4u);
    expectPlaysAsTheHost(*out.root, "stripShape", strip.mesh);
}

// A blend weight below 0, which osgAnimation does not apply, drives a target mirrored
// about the base with its part below 0, so that the quad sinks as the host sinks it.
TEST_F(DeformerExport, ABlendWeightBelow0PlaysAsTheHost) {
    const Body quad = body("quad", quadData());
    const MObject blend = standin::createBlendShape(
        "blend", quad.mesh, quad.orig, {standin::createMesh("quadTarget", quad.transform, quadData(1))}, {0.0});
    standin::animateNumber(blend, "weight[0]", [](double s) { return std::sin(8 * s); });
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(out.logHas("animation: the weight of the target \"quadTarget\" of \"blend\" falls below 0: a target "
                           "mirrored about the base takes that part"))
        << out.log;
    const auto morphs = found<osgAnimation::MorphGeometry>(*out.root);
    ASSERT_EQ(morphs.size(), 1u);
    ASSERT_EQ(morphs[0]->getMorphTargetList().size(), 2u);
    EXPECT_EQ(morphs[0]->getMorphTarget(1).getGeometry()->getName(), "quadTarget (below 0)");
    expectPlaysAsTheHost(*out.root, "quadShape", quad.mesh);
}

TEST(WeightKeys, SplitAtZeroIntoTheirPartsAboveAndBelow) {
    const std::vector<Vec3Key> keys = {{0, {1, 0, 0}}, {1, {-1, 0, 0}}, {2, {-0.5, 0, 0}}, {3, {0, 0, 0}}, {4, {2, 0, 0}}};
    std::vector<Vec3Key> above, below;
    splitAtZero(keys, above, below);
    const std::vector<double> times = {0, 0.5, 1, 2, 3, 4};
    const std::vector<double> up = {1, 0, 0, 0, 0, 2}, down = {0, 0, 1, 0.5, 0, 0};
    ASSERT_EQ(above.size(), times.size());
    ASSERT_EQ(below.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_DOUBLE_EQ(above[i].time, times[i]);
        EXPECT_DOUBLE_EQ(above[i].value.x(), up[i]) << i;
        EXPECT_DOUBLE_EQ(below[i].value.x(), down[i]) << i;
    }
}

// A deformer the export cannot play leaves the mesh still, and the log says so.
TEST_F(DeformerExport, ABlendShapeAfterTheSkinLeavesTheMeshStill) {
    const Body strip = body("strip", stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    const MObject skin = skinStrip(strip, strip.orig);
    const MObject target = standin::createMesh("stripTarget", strip.transform, stripData(0.5));
    standin::createBlendShape("late", strip.mesh, skin, {target}, {0.5});
    const Export out = exportScene("scene.osgb", withOptions("animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(found<osgAnimation::RigGeometry>(*out.root).empty());
    EXPECT_TRUE(found<osgAnimation::MorphGeometry>(*out.root).empty());
    EXPECT_TRUE(out.logHas("WARNING: animation: the blend shape \"late\" on \"stripShape\" acts after its skin, which "
                           "osgAnimation cannot play; it is written still, as at the current frame"))
        << out.log;
}

}  // namespace
