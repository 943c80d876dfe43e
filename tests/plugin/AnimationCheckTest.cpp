// osghost's check of an animated file's motion against the stand-in scene's own
// evaluation, and the export command that runs it: a file that stands where the host
// puts its transforms passes, one whose motion is off fails, naming the transform.
#include "Harness.h"

#include <maya/MMatrix.h>
#include <maya/MTime.h>

#include <osg/Matrixd>

#include <cstdlib>
#include <fstream>

#include "osghost/read_back.h"

namespace {

using harness::Export;
using harness::PluginTest;

using harness::toHost;

// A slider with a turning child, over the default frames 1 to 24.
struct Rig {
    MObject slider, turner;
};

Rig buildRig() {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    harness::meshUnder("slider", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    Rig rig{standin::findNode("slider"), MObject()};
    harness::meshUnder("turner", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set, rig.slider);
    rig.turner = standin::findNode("turner");
    standin::animateTransform(rig.slider, [](double s) { return toHost(osg::Matrixd::translate(24 * s, 0, 0)); });
    standin::animateTransform(rig.turner, [](double s) {
        return toHost(osg::Matrixd::rotate(2 * s, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(0, 2, 0));
    });
    return rig;
}

using harness::withOptions;

class MotionCheck : public PluginTest {};

TEST_F(MotionCheck, PassesTheFileAndNamesEveryTransformThatStandsElsewhere) {
    const Rig rig = buildRig();
    const std::string options = withOptions("animation=1;z_up=1;metres=1;");
    const Export out = exportScene("scene.osgb", options);
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    standin::setCurrentTime(MTime(5.0, MTime::kFilm));

    const std::optional<SceneFileSummary> summary = readBack("scene.osgb", options);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->animations, 1u);
    EXPECT_EQ(summary->animatedTransforms, 2u);
    EXPECT_GT(summary->animationKeys, 2u);
    EXPECT_TRUE(summary->motion.empty()) << summary->motion.front();
    EXPECT_EQ(standin::currentTime().as(MTime::kFilm), 5.0) << "the current time is set back";

    // Read with other options than it was written with, the file stands elsewhere.
    EXPECT_FALSE(motionDifferences(*out.root, withOptions("animation=1;metres=1;")).empty());
    EXPECT_FALSE(motionDifferences(*out.root, withOptions("animation=1;z_up=1;metres=1;animation_range=2:24;")).empty());
    EXPECT_TRUE(motionDifferences(*out.root, withOptions("z_up=1;metres=1;")).empty()) << "no animation asked for";

    // The host's turner now turns the other way: it alone stands elsewhere, once.
    standin::animateTransform(rig.turner, [](double s) {
        return toHost(osg::Matrixd::rotate(-2 * s, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(0, 2, 0));
    });
    const std::vector<std::string> lines = motionDifferences(*out.root, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("animation \"scene\", frame 1: |slider|turner stands ", 0), 0u) << lines[0];
}

// A skin over a blend shape: the rig's vertices, played, stand on the host's points;
// once the host's weight runs the other way, the mesh alone is named.
TEST_F(MotionCheck, PlaysRigsAndMorphsAndNamesTheMeshThatStandsElsewhere) {
    const harness::Body strip = harness::body("strip", harness::stripData(), toHost(osg::Matrixd::translate(1, 0, 0)));
    const MObject target = standin::createMesh("stripTarget", strip.transform, harness::stripData(0.5));
    const MObject blend = standin::createBlendShape("blend", strip.mesh, strip.orig, {target}, {0.0});
    standin::animateNumber(blend, "weight[0]", [](double s) { return (s * 24 - 1) / 23; });
    harness::skinStrip(strip, blend);
    const std::string options = withOptions("animation=1;z_up=1;metres=1;");
    const Export out = exportScene("scene.osgb", options);
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;

    const std::optional<SceneFileSummary> summary = readBack("scene.osgb", options);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->bones, 2u);
    EXPECT_EQ(summary->rigs, 1u);
    EXPECT_EQ(summary->morphs, 1u);
    EXPECT_EQ(summary->animatedTransforms, 0u) << "bones are not counted as transforms";
    for (const std::string& line : summary->motion) ADD_FAILURE() << line;

    standin::animateNumber(blend, "weight[0]", [](double s) { return 1 - (s * 24 - 1) / 23; });
    const std::vector<std::string> lines = motionDifferences(*out.root, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("animation \"scene\", frames 1 to 24: the vertices of \"stripShape\" stand ", 0), 0u) << lines[0];
}

TEST_F(MotionCheck, SceneClipsBecomeTheClipsOption) {
    EXPECT_EQ(sceneClips(), "");
    standin::addClip("walk", MTime(1.0, MTime::kFilm), MTime(0.5, MTime::kSeconds));
    standin::addClip("run,fast;now=1", MTime(13.5, MTime::kFilm), MTime(24.0, MTime::kFilm));
    EXPECT_EQ(sceneClips(), "walk:1:12,run_fast_now_1:13.5:24");
}

// osghost export --animation --verify through the command line, on a Maya ASCII scene
// whose translation is keyed.
TEST_F(MotionCheck, ExportWithAnimationVerifiesAndTellsTheKeys) {
    std::ofstream("keyed.ma") << "//Maya ASCII 2020 scene\n"
                                 "currentUnit -l centimeter -a degree -t film;\n"
                                 "createNode transform -n \"box\";\n"
                                 "createNode mesh -n \"boxShape\" -p \"box\";\n"
                                 "createNode polyCube -n \"polyCube1\";\n"
                                 "createNode animCurveTL -n \"box_translateX\";\n"
                                 "\tsetAttr \".tan\" 2;\n"
                                 "\tsetAttr -s 2 \".ktv[0:1]\"  1 0 24 10;\n"
                                 "connectAttr \"polyCube1.out\" \"boxShape.i\";\n"
                                 "connectAttr \"box_translateX.o\" \"box.tx\";\n"
                                 "connectAttr \"boxShape.iog\" \":initialShadingGroup.dsm\" -na;\n";
    const std::string command = std::string(OSGHOST_BINARY) + " export --animation --verify keyed.ma keyed.osgt > out.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << harness::readFile("out.txt");
    EXPECT_NE(harness::readFile("out.txt").find("  animation:  1 animations, 1 transforms, 2 keys\n"), std::string::npos)
        << harness::readFile("out.txt");
    const std::string ive = std::string(OSGHOST_BINARY) + " export --animation keyed.ma keyed.ive > ive.txt 2>&1";
    EXPECT_NE(std::system(ive.c_str()), 0);
    EXPECT_NE(harness::readFile("ive.txt").find("the .ive format cannot hold animation"), std::string::npos)
        << harness::readFile("ive.txt");
}

// The project's own skinned Maya ASCII scene (a tweak, a blend shape with an in-between
// and a skin over it) through osghost export --animation --verify: as it stands, and
// with the tip joint keyed, its rig over the morph plays where the host puts the
// mesh's points. Keyed through its in-between, the morph blends to the full target
// alone, and the check names the mesh.
TEST_F(MotionCheck, ExportOfASkinnedSceneVerifiesTheRig) {
    const std::string scene = harness::readFile(std::string(OSGEXPORT_MODELS_DIR) + "/deformed_strip.ma");
    ASSERT_FALSE(scene.empty());
    const std::string body = scene.substr(0, scene.rfind("// End of"));
    const std::string tip = "createNode animCurveTA -n \"tip_rotateZ\";\n"
                            "\tsetAttr -s 3 \".ktv[0:2]\"  1 90 12 30 24 0;\n"
                            "connectAttr \"tip_rotateZ.o\" \"tip.rz\";\n";
    const std::string raise = "createNode animCurveTU -n \"raise\";\n"
                              "\tsetAttr -s 2 \".ktv[0:1]\"  1 0 24 1;\n"
                              "connectAttr \"raise.o\" \"blendShape1.w[0]\";\n";
    std::ofstream("still.ma") << body;
    std::ofstream("keyed.ma") << body << tip;
    std::ofstream("raised.ma") << body << tip << raise;
    const auto run = [](const std::string& name) {
        const std::string command = std::string(OSGHOST_BINARY) + " export --animation --verify --triangulate " + name +
                                    ".ma " + name + ".osgb > " + name + ".txt 2>&1";
        return std::system(command.c_str());
    };
    EXPECT_EQ(run("still"), 0) << harness::readFile("still.txt");
    EXPECT_NE(harness::readFile("still.txt").find(
                  "  animation:  0 animations, 0 transforms, 0 keys, 2 bones, 1 rig geometries, 1 morph geometries\n"),
              std::string::npos)
        << harness::readFile("still.txt");
    EXPECT_EQ(run("keyed"), 0) << harness::readFile("keyed.txt");
    EXPECT_NE(harness::readFile("keyed.txt").find("  animation:  1 animations, 0 transforms, "), std::string::npos)
        << harness::readFile("keyed.txt");
    EXPECT_NE(run("raised"), 0);
    EXPECT_NE(harness::readFile("raised.txt").find("animation \"raised\", frames 1 to 24: the vertices of \"bodyShape\" stand "),
              std::string::npos)
        << harness::readFile("raised.txt");
}

// Assimp's skinned and morphed sample models, as Debian installs them, through osghost
// export --animation --verify: their rigs and morphs play where the host puts the
// meshes' points (FBX skins whose weights do not add up to 1 among them).
struct ModelCase {
    const char* name;
    const char* path;
    const char* deformed;  // the summary's end
};
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class DeformedModels : public PluginTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(DeformedModels, ExportAndVerify) {
    const std::string model = std::string("/usr/share/assimp/models/") + GetParam().path;
    if (!harness::fileExists(model)) GTEST_SKIP() << model << " is not installed (Debian package assimp-testmodels)";
    const std::string command =
        std::string(OSGHOST_BINARY) + " export --animation --verify '" + model + "' model.osgb > out.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << harness::readFile("out.txt");
    EXPECT_NE(harness::readFile("out.txt").find(GetParam().deformed), std::string::npos) << harness::readFile("out.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Assimp, DeformedModels,
    testing::Values(ModelCase{"SimpleSkin", "glTF2/simple_skin/simple_skin.gltf",
                              ", 2 bones, 1 rig geometries, 0 morph geometries\n"},
                    ModelCase{"AnimatedMorphCube", "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
                              ", 0 bones, 0 rig geometries, 1 morph geometries\n"},
                    ModelCase{"ColladaController", "Collada/box_nested_animation.dae",
                              ", 1 bones, 1 rig geometries, 0 morph geometries\n"},
                    ModelCase{"FbxClusters", "FBX/animation_with_skeleton.fbx", " rig geometries, 0 morph geometries\n"},
                    ModelCase{"FbxClustersUnnormalised", "FBX/huesitos.fbx", " rig geometries, 0 morph geometries\n"}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
