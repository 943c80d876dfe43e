// Skins and blend shapes of a Maya ASCII file handed to the host's scene as deformers:
// the deformed shape's points follow its joints and weights as time goes, against
// values worked out by hand.
#include "maya_ascii/scene.h"
#include "maya_ascii_fixture.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <maya/MAnimControl.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kHead = "//Maya ASCII 2020 scene\nrequires maya \"2020\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

const std::vector<Point> kStrip{{-0.5, 0, 0}, {0.5, 0, 0}, {-0.5, 1, 0}, {0.5, 1, 0}, {-0.5, 2, 0}, {0.5, 2, 0}};
const std::vector<Point> kQuad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The shape `name`Shape under `name`, its points those of `name`ShapeOrig.
std::string deformedShape(const std::string& name, const std::vector<Point>& points,
                          const std::vector<std::vector<int>>& faces) {
    return "createNode transform -n \"" + name + "\";\ncreateNode mesh -n \"" + name + "Shape\" -p \"" + name + "\";\n" +
           meshNode({name + "ShapeOrig", name, points, faces, false, {}, "\tsetAttr \".io\" yes;\n"});
}

// The tip turns 90 degrees about z from frame 0 to 24; the middle row is weighted half
// to each joint.
std::string skinnedStrip(bool tipConnected = true) {
    return std::string(kHead) + deformedShape("body", kStrip, {{0, 1, 3, 2}, {2, 3, 5, 4}}) +
           "createNode joint -n \"root\";\n"
           "createNode joint -n \"tip\" -p \"root\";\n\tsetAttr \".t\" -type \"double3\" 0 1 0;\n"
           "createNode animCurveTA -n \"tip_rotateZ\";\n\tsetAttr \".tan\" 2;\n"
           "\tsetAttr -s 2 \".ktv[0:1]\"  0 0 24 90;\n"
           "createNode skinCluster -n \"skinCluster1\";\n"
           "\tsetAttr \".wl[0:5].w\" 1 0 1  1 0 1  2 0 0.5 1 0.5  2 0 0.5 1 0.5  1 1 1  1 1 1;\n"
           "\tsetAttr \".pm[0]\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;\n"
           "\tsetAttr \".pm[1]\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 0 -1 0 1;\n"
           "connectAttr \"tip_rotateZ.o\" \"tip.rz\";\n"
           "connectAttr \"bodyShapeOrig.w\" \"skinCluster1.ip[0].ig\";\n"
           "connectAttr \"skinCluster1.og[0]\" \"bodyShape.i\";\n"
           "connectAttr \"root.wm\" \"skinCluster1.ma[0]\";\n" +
           (tipConnected ? "connectAttr \"tip.wm\" \"skinCluster1.ma[1]\";\n" : "");
}

// Points 2 and 3 rise 1 along z at full weight; the weight goes from 0 to 1 over
// frames 0 to 24.
const std::string kMorphedQuad = std::string(kHead) + deformedShape("face", kQuad, {{0, 1, 2, 3}}) +
                                 R"(createNode blendShape -n "blendShape1";
	setAttr ".w[0]"  0;
	setAttr ".it[0].itg[0].iti[6000].ipt" -type "pointArray" 2 0 0 1 1 0 0 1 1 ;
	setAttr ".it[0].itg[0].iti[6000].ict" -type "componentList" 1 "vtx[2:3]";
createNode animCurveTU -n "blendShape1_w0";
	setAttr ".tan" 2;
	setAttr -s 2 ".ktv[0:1]"  0 0 24 1;
connectAttr "blendShape1_w0.o" "blendShape1.w[0]";
connectAttr "faceShapeOrig.w" "blendShape1.ip[0].ig";
connectAttr "blendShape1.og[0]" "faceShape.i";
)";

class MayaAsciiSkin : public ::testing::Test {
protected:
    void SetUp() override { standin::resetScene(); }
    void TearDown() override { standin::resetScene(); }
    MayaAsciiImport read(const std::string& text) {
        writeText(dir.file("scene.ma"), text);
        return readMayaAscii(dir.file("scene.ma"), MayaAsciiOptions());
    }
    static void expectPointsAt(double frame, const char* mesh, const std::vector<Point>& expected) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(frame, MTime::kFilm)));
        const std::vector<Point>& points = standin::meshData(standin::findNode(mesh)).points;
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(points[i][c], expected[i][c], 1e-9) << "point " << i;
    }
    static std::vector<std::string> deformerTypes(const char* mesh) {
        std::vector<std::string> types;
        for (const MObject& d : standin::deformers(standin::findNode(mesh))) types.push_back(standin::typeName(d));
        return types;
    }
    TempDir dir;
};

TEST_F(MayaAsciiSkin, ASkinnedStripBendsWithItsJoint) {
    read(skinnedStrip());
    EXPECT_EQ(deformerTypes("bodyShape"), (std::vector<std::string>{"skinCluster"}));
    // Nothing comes between the Orig shape and the skin: the skin binds to it.
    EXPECT_EQ(standin::sourceNode(standin::deformers(standin::findNode("bodyShape"))[0], "inputGeometry"),
              standin::findNode("bodyShapeOrig"));
    EXPECT_TRUE(standin::findNode("tip").hasFn(MFn::kJoint));
    expectPointsAt(0, "bodyShape", kStrip);
    expectPointsAt(24, "bodyShape", {{-0.5, 0, 0}, {0.5, 0, 0}, {-0.25, 0.75, 0}, {0.25, 1.25, 0}, {-1, 0.5, 0}, {-1, 1.5, 0}});
}

TEST_F(MayaAsciiSkin, ABlendShapeFollowsItsWeightCurve) {
    read(kMorphedQuad);
    EXPECT_EQ(deformerTypes("faceShape"), (std::vector<std::string>{"blendShape"}));
    expectPointsAt(0, "faceShape", kQuad);
    expectPointsAt(12, "faceShape", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 0.5}});
    expectPointsAt(24, "faceShape", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}});
    const MObject blend = standin::deformers(standin::findNode("faceShape"))[0];
    EXPECT_FLOAT_EQ(MFnBlendShapeDeformer(blend).weight(0), 1.0f);
}

// The project's scene with a tweak, a blend shape with an in-between and a skin: the
// tweak stays in a bind mesh of its own, the other two move the points.
TEST_F(MayaAsciiSkin, ATweakStaysInTheBindMeshBelowTheBlendShapeAndSkin) {
    readMayaAscii(modelPath("deformed_strip.ma"), MayaAsciiOptions());
    EXPECT_EQ(deformerTypes("bodyShape"), (std::vector<std::string>{"blendShape", "skinCluster"}));
    const MObject bind = standin::findNode("bodyShapeBind");
    ASSERT_FALSE(bind.isNull());
    EXPECT_TRUE(standin::isIntermediate(bind));
    EXPECT_EQ(standin::meshData(bind).points[0], (Point{-0.5, -1, 0}));  // the tweak's offset
    EXPECT_EQ(standin::meshData(standin::findNode("bodyShapeOrig")).points[0], (Point{-0.5, 0, 0}));
    // The bend deformer is not one the host takes: its shape keeps the points read.
    EXPECT_TRUE(deformerTypes("bentShape").empty());
}

// An influence connected to nothing is evaluated in place by the reader alone.
TEST_F(MayaAsciiSkin, ASkinThatCannotBeHandedOverStaysInThePoints) {
    const MayaAsciiImport read = this->read(skinnedStrip(false));
    EXPECT_TRUE(deformerTypes("bodyShape").empty());
    EXPECT_NE(std::find_if(read.notes.begin(), read.notes.end(),
                           [](const std::string& n) { return n.find("influence 1 has no matrix") != std::string::npos; }),
              read.notes.end());
    expectPointsAt(24, "bodyShape", standin::meshData(standin::findNode("bodyShape")).points);
}

}  // namespace
