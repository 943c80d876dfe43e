// Animation curves of a Maya ASCII file: each tangent type, weights and infinity,
// evaluated against values worked out by hand; the scene's time as the file sets it;
// and transforms that move with their curves in the host scene.
#include "maya_ascii/animation.h"
#include "maya_ascii/records.h"
#include "maya_ascii/scene.h"
#include "maya_ascii/transform.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

const char* const kHead = "//Maya ASCII 2020 scene\nrequires maya \"2020\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

// One curve per tangent rule, keys in film frames (24 a second, so that frames 24
// and 48 are seconds 1 and 2).
const char* const kCurves = R"(createNode animCurveTL -n "linear";
	setAttr ".tan" 2;
	setAttr ".wgt" no;
	setAttr -s 3 ".ktv[0:2]"  0 0 24 10 48 10;
createNode animCurveTU -n "stepped";
	setAttr ".tan" 5;
	setAttr -s 3 ".ktv[0:2]"  0 1 24 3 48 -2;
	setAttr ".kot[1]"  17;
createNode animCurveTL -n "flat";
	setAttr ".tan" 3;
	setAttr -s 2 ".ktv[0:1]"  0 0 24 10;
createNode animCurveTU -n "auto";
	setAttr ".tan" 18;
	setAttr -s 4 ".ktv[0:3]"  0 0 24 10 48 30 72 0;
createNode animCurveTU -n "autoClamped";
	setAttr ".tan" 18;
	setAttr -s 3 ".ktv[0:2]"  0 0 24 1 48 100;
createNode animCurveTU -n "spline";
	setAttr ".tan" 9;
	setAttr -s 3 ".ktv[0:2]"  0 0 24 0 48 10;
createNode animCurveTU -n "clamped";
	setAttr ".tan" 10;
	setAttr -s 3 ".ktv[0:2]"  0 0 24 0 48 10;
createNode animCurveTU -n "weighted";
	setAttr ".tan" 18;
	setAttr ".wgt" yes;
	setAttr -s 2 ".ktv[0:1]"  0 0 24 10;
	setAttr ".kot[0]"  1;
	setAttr ".kit[1]"  1;
	setAttr ".kox[0]"  2;
	setAttr ".koy[0]"  0;
	setAttr ".kix[1]"  2;
	setAttr ".kiy[1]"  0;
createNode animCurveTU -n "unweighted";
	setAttr ".tan" 1;
	setAttr -s 2 ".ktv[0:1]"  0 0 24 10;
	setAttr -s 2 ".kox[0:1]"  2 2;
	setAttr -s 2 ".koy[0:1]"  0 0;
	setAttr -s 2 ".kix[0:1]"  2 2;
	setAttr -s 2 ".kiy[0:1]"  0 0;
createNode animCurveTA -n "degrees";
	setAttr ".tan" 2;
	setAttr -s 2 ".ktv[0:1]"  0 0 24 90;
)";

// Infinity on a linear ramp from 0 at frame 0 to 10 at frame 24.
std::string ramp(const std::string& name, int pre, int post) {
    return "createNode animCurveTU -n \"" + name + "\";\n\tsetAttr \".tan\" 2;\n\tsetAttr \".pre\" " +
           std::to_string(pre) + ";\n\tsetAttr \".pst\" " + std::to_string(post) +
           ";\n\tsetAttr -s 2 \".ktv[0:1]\"  0 0 24 10;\n";
}

MaDocument readDocument(const TempDir& dir, const std::string& text) {
    writeText(dir.file("curves.ma"), text);
    return readMayaAsciiDocument(dir.file("curves.ma"));
}

std::map<std::string, MaCurve> curvesOf(const MaDocument& doc, std::vector<std::string>& notes) {
    std::map<std::string, MaCurve> out;
    for (const MaNode& n : doc.nodes)
        if (maIsTimeCurve(n.type)) out[n.name] = maReadCurve(doc, n, maUnits(doc), 1.0 / 24, notes);
    return out;
}

struct Sample {
    const char* curve;
    double frame, expected;  // worked out by hand
};

TEST(MayaAsciiAnimation, EachTangentRuleGivesTheValuesWorkedOutByHand) {
    TempDir dir;
    std::vector<std::string> notes;
    const auto curves = curvesOf(readDocument(dir, std::string(kHead) + kCurves), notes);
    const Sample samples[] = {
        {"linear", 12, 5}, {"linear", 36, 10}, {"linear", -10, 0}, {"linear", 100, 10},
        // Step holds the key's value up to the next key; step-next jumps to the next key's.
        {"stepped", 23.9, 1}, {"stepped", 24, 3}, {"stepped", 30, -2}, {"stepped", 48, -2},
        // Level tangents: the Hermite cubic's blend 3s^2 - 2s^3 of 0 and 10 (s = 1/4: 5/32).
        {"flat", 12, 5}, {"flat", 6, 1.5625},
        // Auto: the middle key's slope 15 a second (30 over 2 s, within 3 x 10 and 3 x 20),
        // level at the ends and at the peak at frame 48. At s = 1/2 the cubic is the
        // mean of the values plus dt/8 (m0 - m1).
        {"auto", 12, 5 - 15.0 / 8}, {"auto", 36, 20 + 15.0 / 8}, {"auto", 60, 15},
        // The slope from 0 to 100 over 2 s (50) is limited to 3 x 1 a second.
        {"autoClamped", 12, 0.5 - 3.0 / 8},
        // Spline: slope 5 at frame 24, 10 (towards the neighbour) at the end; clamped:
        // level at frame 24, whose value equals the key before.
        {"spline", 36, 5 + (5.0 - 10) / 8}, {"clamped", 36, 5 - 10.0 / 8},
        // Weighted, level tangents 2 s long: control points at 2/3 s and 1/3 s, so that
        // at s = 1/4 the time is 2s - 3s^2 + 2s^3 = 0.34375 s and the value
        // 30 s^2 (1 - s) + 10 s^3 = 1.5625; without weights the same tangents give the
        // flat curve's 3s^2 - 2s^3 at that time.
        {"weighted", 0.34375 * 24, 1.5625}, {"unweighted", 0.34375 * 24, 10 * (3 * 0.34375 * 0.34375 - 2 * std::pow(0.34375, 3))},
        // Degrees in the file, radians in the host.
        {"degrees", 12, kPi / 4},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::string(s.curve) + " at frame " + std::to_string(s.frame));
        EXPECT_NEAR(maEvaluate(curves.at(s.curve), s.frame / 24), s.expected, 1e-9);
    }
    // Every rule passes through every key exactly.
    for (const auto& [name, curve] : curves)
        for (const MaKey& key : curve.keys) EXPECT_EQ(maEvaluate(curve, key.time), key.value) << name << " at " << key.time;
    EXPECT_TRUE(notes.empty());
}

TEST(MayaAsciiAnimation, InfinityRepeatsExtendsOrHoldsTheCurve) {
    TempDir dir;
    std::vector<std::string> notes;
    const auto curves = curvesOf(readDocument(dir, std::string(kHead) + ramp("constant", 0, 0) + ramp("linear", 1, 1) +
                                                       ramp("cycle", 3, 3) + ramp("offset", 4, 4) +
                                                       ramp("oscillate", 5, 5)),
                                 notes);
    const Sample samples[] = {
        {"constant", -6, 0},    {"constant", 30, 10},
        {"linear", -6, -2.5},   {"linear", 36, 15},
        {"cycle", -6, 7.5},     {"cycle", 30, 2.5},    {"cycle", 48, 0},     {"cycle", 60, 5},
        {"offset", -6, -2.5},   {"offset", 30, 12.5},  {"offset", 60, 25},   {"offset", -30, -12.5},
        // Back and forth: frame 30 is a quarter second into the way back.
        {"oscillate", -6, 2.5}, {"oscillate", 30, 7.5}, {"oscillate", 54, 2.5}, {"oscillate", -30, 7.5},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::string(s.curve) + " at frame " + std::to_string(s.frame));
        EXPECT_NEAR(maEvaluate(curves.at(s.curve), s.frame / 24), s.expected, 1e-9);
    }
}

TEST(MayaAsciiAnimation, KeysOutOfOrderAtOneTimeOrUnreadableAreHandled) {
    TempDir dir;
    std::vector<std::string> notes;
    // Indices out of time order, a later index at a taken time, a key index far out.
    const auto curves = curvesOf(readDocument(dir, std::string(kHead) +
                                                       "createNode animCurveTU -n \"c\";\n\tsetAttr \".tan\" 2;\n"
                                                       "\tsetAttr -s 3 \".ktv[0:2]\"  24 10 0 0 24 20;\n"
                                                       "\tsetAttr \".ktv[2000000000]\"  48 0;\n"),
                                 notes);
    const MaCurve& c = curves.at("c");
    ASSERT_EQ(c.keys.size(), 3u);
    EXPECT_EQ(maEvaluate(c, 1), 20);
    EXPECT_EQ(maEvaluate(c, 0.5), 10);
    EXPECT_EQ(notes, std::vector<std::string>{"read over: keys of animation curves at a time another key has, or not finite"});

    const MaDocument bad = readDocument(dir, std::string(kHead) + "createNode animCurveTU -n \"bad\";\n"
                                                                   "\tsetAttr \".ktv[0]\" 0 x;\n");
    try {
        curvesOf(bad, notes);
        ADD_FAILURE() << "a key value that is no number was read";
    } catch (const MayaAsciiError& e) {
        EXPECT_NE(std::string(e.what()).find("curves.ma:5"), std::string::npos) << e.what();
    }
}

// --- the scene's time

std::string sceneConfiguration(const std::string& options) {
    return "createNode script -n \"sceneConfigurationScript\";\n\tsetAttr \".b\" -type \"string\" \"" + options +
           "\";\n\tsetAttr \".st\" 6;\n";
}

TEST(MayaAsciiAnimation, TheSceneTimeComesFromCurrentUnitPlaybackOptionsAndTime1) {
    struct Case {
        const char* unit;
        MTime::Unit expected;
    };
    const Case units[] = {{"film", MTime::kFilm},        {"ntsc", MTime::kNTSCFrame},   {"pal", MTime::kPALFrame},
                          {"game", MTime::kGames},       {"show", MTime::kShowScan},    {"palf", MTime::kPALField},
                          {"ntscf", MTime::kNTSCField},  {"sec", MTime::kSeconds},      {"millisec", MTime::kMilliseconds},
                          {"23.976fps", MTime::k23_976FPS}, {"29.97df", MTime::k29_97DF}, {"120fps", MTime::k120FPS},
                          {"48000fps", MTime::k48000FPS}};
    TempDir dir;
    for (const Case& c : units) {
        const MaSceneTime time = maSceneTime(
            readDocument(dir, std::string("currentUnit -l cm -a deg -t ") + c.unit + ";\n" +
                                  sceneConfiguration("playbackOptions -min 10 -max 50 -ast 0 -aet 60 ") +
                                  "select -ne :time1;\n\tsetAttr \".o\" 17;\n"));
        EXPECT_EQ(time.unit, c.expected) << c.unit;
        EXPECT_TRUE(time.hasPlayback && time.hasAnimationRange && time.hasCurrent);
        EXPECT_EQ(time.playbackStart, 10);
        EXPECT_EQ(time.playbackEnd, 50);
        EXPECT_EQ(time.animationStart, 0);
        EXPECT_EQ(time.animationEnd, 60);
        EXPECT_EQ(time.current, 17);
        EXPECT_TRUE(time.notes.empty());
    }
    // Long flags, several commands; an unknown unit and a value with a unit are read over.
    const MaSceneTime odd = maSceneTime(readDocument(
        dir, "currentUnit -t 7fps;\n" +
                 sceneConfiguration("select -cl; playbackOptions -minTime 2 -maxTime 3sec -animationStartTime 1 "
                                    "-animationEndTime 9; playbackOptions -max 12")));
    EXPECT_EQ(odd.unit, MTime::kFilm);
    EXPECT_TRUE(odd.hasPlayback);
    EXPECT_EQ(odd.playbackStart, 2);
    EXPECT_EQ(odd.playbackEnd, 12);
    EXPECT_EQ(odd.animationEnd, 9);
    EXPECT_FALSE(odd.hasCurrent);
    EXPECT_EQ(odd.notes, (std::vector<std::string>{
                             "read over: currentUnit -t 7fps (no time unit the host has); the scene counts in film "
                             "frames (24 a second)",
                             "read over: playbackOptions -maxTime 3sec (not a number of frames)"}));
}

// --- animated transforms in the host scene

class MayaAsciiAnimatedScene : public ::testing::Test {
protected:
    void SetUp() override { standin::resetScene(); }
    void TearDown() override { standin::resetScene(); }
    MayaAsciiImport read(const std::string& text) {
        writeText(dir.file("scene.ma"), text);
        return readMayaAscii(dir.file("scene.ma"), MayaAsciiOptions());
    }
    static MMatrix localAt(const char* node, double frame) {
        EXPECT_TRUE(MAnimControl::setCurrentTime(MTime(frame, MTime::uiUnit())));
        return standin::localMatrix(standin::findNode(node));
    }
    TempDir dir;
};

// A transform moved by a length curve on tx, turned about z by a unitless curve through
// a unitConversion (degrees to radians), and a still sibling.
const char* const kMover = R"(createNode transform -n "mover";
	setAttr ".t" -type "double3" 0 5 0;
	setAttr ".s" -type "double3" 2 2 2;
createNode transform -n "still";
	setAttr ".t" -type "double3" 1 2 3;
createNode animCurveTL -n "mover_translateX";
	setAttr ".tan" 2;
	setAttr -s 2 ".ktv[0:1]"  10 0 20 100;
createNode animCurveTU -n "mover_rotateZ";
	setAttr ".tan" 2;
	setAttr -s 2 ".ktv[0:1]"  10 0 20 90;
createNode unitConversion -n "unitConversion1";
	setAttr ".cf" 0.017453292519943295;
createNode animCurveTU -n "mover_visibility";
	setAttr ".tan" 5;
	setAttr -s 2 ".ktv[0:1]"  10 1 20 0;
connectAttr "mover_translateX.o" "mover.tx";
connectAttr "mover_rotateZ.o" "unitConversion1.i";
connectAttr "unitConversion1.o" "mover.rz";
connectAttr "mover_visibility.o" "mover.v";
)";

// Row vectors: scale 2, turn about z, then translate.
MMatrix moverAt(double x, double degrees, double y = 5) {
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    MMatrix m;
    m(0, 0) = 2 * c;
    m(0, 1) = 2 * s;
    m(1, 0) = -2 * s;
    m(1, 1) = 2 * c;
    m(2, 2) = 2;
    m(3, 0) = x;
    m(3, 1) = y;
    return m;
}

TEST_F(MayaAsciiAnimatedScene, CurvesMoveTheirTransformsFromTheTimeTheSceneOpensAt) {
    const MayaAsciiImport import =
        read(std::string(kHead) + kMover + sceneConfiguration("playbackOptions -min 1 -max 30 -ast 0 -aet 40") +
             "select -ne :time1;\n\tsetAttr \".o\" 15;\n");
    EXPECT_EQ(MAnimControl::minTime().value(), 1);
    EXPECT_EQ(MAnimControl::maxTime().value(), 30);
    EXPECT_EQ(MAnimControl::animationStartTime().value(), 0);
    EXPECT_EQ(MAnimControl::animationEndTime().value(), 40);
    EXPECT_EQ(MAnimControl::currentTime().value(), 15);
    // At the frame the scene opens at: halfway.
    const MObject mover = standin::findNode("mover");
    EXPECT_TRUE(standin::localMatrix(mover).isEquivalent(moverAt(50, 45), 1e-9));
    EXPECT_TRUE(MAnimUtil::isAnimated(mover));
    EXPECT_FALSE(MAnimUtil::isAnimated(standin::findNode("still")));
    EXPECT_TRUE(localAt("mover", 10).isEquivalent(moverAt(0, 0), 1e-9));
    EXPECT_TRUE(localAt("mover", 20).isEquivalent(moverAt(100, 90), 1e-9));
    EXPECT_TRUE(localAt("mover", 30).isEquivalent(moverAt(100, 90), 1e-9));
    MMatrix still;
    still(3, 0) = 1;
    still(3, 1) = 2;
    still(3, 2) = 3;
    EXPECT_TRUE(localAt("still", 12).isEquivalent(still, 1e-12));
    EXPECT_EQ(import.notes, std::vector<std::string>{"read over: 1 animation curve of something other than a "
                                                      "transform's translate, rotate, scale, shear, pivots or joint "
                                                      "orient or a blend shape's weight, or without keys"});
}

TEST_F(MayaAsciiAnimatedScene, WithoutPlaybackOptionsTheRangeIsTheKeysAndTheSceneOpensAtItsStart) {
    read(std::string("currentUnit -l m -a deg -t ntsc;\n") + kMover);
    EXPECT_EQ(MTime::uiUnit(), MTime::kNTSCFrame);
    EXPECT_EQ(MAnimControl::minTime().value(), 10);
    EXPECT_EQ(MAnimControl::maxTime().value(), 20);
    EXPECT_EQ(MAnimControl::currentTime().value(), 10);
    // Metres: the key's 100 is 100 m, the still translate's 5 as well 5 m.
    EXPECT_TRUE(localAt("mover", 20).isEquivalent(moverAt(10000, 90, 500), 1e-6));
}

TEST_F(MayaAsciiAnimatedScene, AStillSceneKeepsTheHostsTimeAndNoTransformIsAnimated) {
    read(std::string(kHead) + "createNode transform -n \"a\";\n");
    EXPECT_TRUE(standin::animatedTransforms().empty());
    EXPECT_EQ(MAnimControl::minTime().value(), 1);
    EXPECT_EQ(MAnimControl::maxTime().value(), 24);
}

}  // namespace
