// Deformed Maya ASCII meshes through osghost: the shape's points are its "...Orig"
// shape's, moved by the deformers between; world positions are computed by hand from
// the stored pose.
#include "osghost/read_back.h"
#include "maya_ascii_fixture.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/NodeVisitor>

#include <cmath>
#include <sstream>

namespace {


const char* const kHead = "//Maya ASCII 2020 scene\nrequires maya \"2020\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

// A strip of two quads standing on the x axis, two units high.
const std::vector<Point> kStrip{{-0.5, 0, 0}, {0.5, 0, 0}, {-0.5, 1, 0}, {0.5, 1, 0}, {-0.5, 2, 0}, {0.5, 2, 0}};
const std::vector<std::vector<int>> kStripFaces{{0, 1, 3, 2}, {2, 3, 5, 4}};
const std::vector<Point> kTriangle{{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};

// The deformed shape "bodyShape" and its intermediate shape "bodyShapeOrig" holding
// these points, the shape in the default set, its transform moved `x` along x.
std::string body(const std::vector<Point>& points, const std::vector<std::vector<int>>& faces, double x = 0) {
    return "createNode transform -n \"body\";\n\tsetAttr \".t\" -type \"double3\" " + std::to_string(x) +
           " 0 0;\ncreateNode mesh -n \"bodyShape\" -p \"body\";\n" +
           meshNode({"bodyShapeOrig", "body", points, faces, false, {}, "\tsetAttr \".io\" yes;\n"}) +
           "connectAttr \"bodyShape.iog\" \":initialShadingGroup.dsm\" -na;\n";
}

// A deformer fed from `input` through a groupParts of the points `components` names,
// its output the shape's.
std::string deformer(const std::string& type, const std::string& name, const std::string& lines,
                     const std::string& input, const std::string& components = "vtx[*]") {
    return "createNode " + type + " -n \"" + name + "\";\n" + lines + "createNode groupParts -n \"" + name +
           "Parts\";\n\tsetAttr \".ic\" -type \"componentList\" 1 \"" + components + "\";\n"
           "connectAttr \"" + input + "\" \"" + name + "Parts.ig\";\n"
           "connectAttr \"" + name + "Parts.og\" \"" + name + ".ip[0].ig\";\n"
           "connectAttr \"" + name + ".og[0]\" \"bodyShape.i\";\n";
}

// Two joints under a rig lifted 5 along z and moved `x` along x: "root" at the rig,
// "tip" one up, turned 90 degrees about z at the stored pose; bound unturned, so that
// the bind pre-matrices are the inverses of translations. The shape was bound moved
// `x` along x too (gm).
std::string rig(double x) {
    return "createNode transform -n \"rig\";\n\tsetAttr \".t\" -type \"double3\" " + std::to_string(x) + " 0 5;\n"
           "createNode joint -n \"root\" -p \"rig\";\n"
           "createNode joint -n \"tip\" -p \"root\";\n\tsetAttr \".t\" -type \"double3\" 0 1 0;\n"
           "\tsetAttr \".r\" -type \"double3\" 0 0 90;\n";
}

std::string skinLines(const std::string& weights, double x) {
    const std::string at = std::to_string(x), back = std::to_string(-x);
    return weights + "\tsetAttr -s 2 \".pm\";\n\tsetAttr \".pm[0]\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 " + back +
           " 0 -5 1;\n\tsetAttr \".pm[1]\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 " + back + " -1 -5 1;\n"
           "\tsetAttr \".gm\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 " + at + " 0 0 1;\n";
}
const std::string kSkinLinks = "connectAttr \"root.wm\" \"skin.ma[0]\";\nconnectAttr \"tip.wm\" \"skin.ma[1]\";\n";

struct Exported {
    RunResult run;
    std::vector<TriangleGroup> groups;
    osg::ref_ptr<osg::Node> root;
};

Exported exportScene(const std::string& ma) {
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    Exported e;
    e.run = runOsghost({"export", "--triangulate", dir.file("scene.ma"), "out.osgt"}, dir.path());
    if (e.run.exitCode == 0) {
        e.root = readSceneFile(dir.file("out.osgt"));
        if (e.root) e.groups = exportedTriangles(*e.root);
    }
    return e;
}

// The faces over these points, fanned from each face's first corner as the import
// triangulates, in lambert1's grey.
TriangleGroup fanned(const std::vector<Point>& points, const std::vector<std::vector<int>>& faces) {
    TriangleGroup g;
    g.where = "expected";
    g.color = {0.5f, 0.5f, 0.5f};
    for (const std::vector<int>& face : faces)
        for (std::size_t k = 1; k + 1 < face.size(); ++k) {
            Triangle t;
            const int corners[3] = {face[0], face[k], face[k + 1]};
            for (int c = 0; c < 3; ++c) {
                const Point& p = points[static_cast<std::size_t>(corners[c])];
                t[c].position = osg::Vec3d(p[0], p[1], p[2]);
            }
            g.triangles.push_back(t);
        }
    return g;
}

std::vector<osg::Vec3> writtenNormals(osg::Node& root) {
    struct Collector : osg::NodeVisitor {
        Collector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Drawable& drawable) override {
            const osg::Geometry* g = drawable.asGeometry();
            const auto* n = g ? dynamic_cast<const osg::Vec3Array*>(g->getNormalArray()) : nullptr;
            if (n) found.insert(found.end(), n->begin(), n->end());
        }
        std::vector<osg::Vec3> found;
    } collector;
    root.accept(collector);
    return collector.found;
}

// The root joint holds the bottom row, the tip the top row, and the middle row is
// shared; the tip's turn takes p - (0, 1) to (1 - y, x + 1) about z in the shape's
// space, the rig's lift cancelling against the bind pre-matrices. Weights come in each
// form the application writes: a list per point over a range of points, and one range
// of influences per point. A shape bound away from the origin bends in its own space
// and is placed by its transform once.
TEST(MayaAsciiDeformers, ASkinnedStripBendsByItsWeights) {
    struct Case {
        const char* name;
        const char* normalize;   // .nw
        const char* middle;      // the middle row's two weights
        Point left, right;       // where the middle row's points go
        double x;                // where the shape and the rig were bound and are
    };
    const Case cases[] = {
        {"weights as stored, kept normalised while edited", "1", "0.5 0.5", {-0.25, 0.75, 0}, {0.25, 1.25, 0}, 0},
        {"post normalisation divides by the weights' sum", "2", "1 1", {-0.25, 0.75, 0}, {0.25, 1.25, 0}, 0},
        {"without normalisation the sum is kept", "0", "1 1", {-0.5, 1.5, 0}, {0.5, 2.5, 0}, 0},
        {"bound away from the origin", "1", "0.5 0.5", {-0.25, 0.75, 0}, {0.25, 1.25, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string weights = std::string("\tsetAttr -s 6 \".wl\";\n\tsetAttr \".wl[0:1].w\" 1 0 1 1 0 1;\n") +
                                    "\tsetAttr -s 2 \".wl[2].w[0:1]\" " + c.middle + ";\n" +
                                    "\tsetAttr -s 2 \".wl[3].w[0:1]\" " + c.middle + ";\n" +
                                    "\tsetAttr \".wl[4:5].w\" 1 1 1 1 1 1;\n\tsetAttr \".nw\" " + c.normalize + ";\n";
        const Exported e = exportScene(kHead + body(kStrip, kStripFaces, c.x) + rig(c.x) +
                                       deformer("skinCluster", "skin", skinLines(weights, c.x), "bodyShapeOrig.w") +
                                       kSkinLinks);
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        std::vector<Point> bent{kStrip[0], kStrip[1], c.left, c.right, {-1, 0.5, 0}, {-1, 1.5, 0}};
        for (Point& p : bent) p[0] += c.x;
        EXPECT_EQ(compareGroups({fanned(bent, kStripFaces)}, e.groups), "");
    }
}

// Point deltas of the top row along z: the full target at weight 1 (index 6000), an
// in-between at weight 0.5 (index 5500); between them and below the first the delta
// runs linearly, from none at weight 0. A target mesh connected in place of stored
// deltas gives them as its points less the strip's.
TEST(MayaAsciiDeformers, ABlendShapeMovesItsTargetsPointsByWeight) {
    const std::string full = "\tsetAttr \".it[0].itg[0].iti[6000].ipt\" -type \"pointArray\" 2 0 0 2 1 0 0 2 1;\n"
                             "\tsetAttr \".it[0].itg[0].iti[6000].ict\" -type \"componentList\" 1 \"vtx[4:5]\";\n";
    const std::string between = "\tsetAttr \".it[0].itg[0].iti[5500].ipt\" -type \"pointArray\" 2 0 0 0.5 1 0 0 0.5 1;\n"
                                "\tsetAttr \".it[0].itg[0].iti[5500].ict\" -type \"componentList\" 2 \"vtx[4]\" \"vtx[5]\";\n";
    std::vector<Point> raised = kStrip;
    raised[4][2] = raised[5][2] = 2;
    const std::string connected = "createNode transform -n \"target\";\n" +
                                  meshNode({"targetShape", "target", raised, kStripFaces, false, {}, "\tsetAttr \".io\" yes;\n"}) +
                                  "connectAttr \"targetShape.w\" \"blend.it[0].itg[0].iti[6000].igt\";\n";
    struct Case {
        const char* name;
        std::string targets;  // set on the blendShape
        std::string after;    // nodes and connections after it
        const char* weight;
        double z;  // of the top row
    };
    const Case cases[] = {
        {"half the target", full, "", "0.5", 1},
        {"at the in-between", full + between, "", "0.5", 0.5},
        {"between the in-between and the target", full + between, "", "0.75", 1.25},
        {"between none and the in-between", full + between, "", "0.25", 0.25},
        {"a connected target mesh", "", connected, "0.5", 1},
        {"a connected target mesh past an in-between", between, connected, "0.75", 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lines = "\tsetAttr \".w[0]\" " + std::string(c.weight) + ";\n" + c.targets;
        const Exported e = exportScene(kHead + body(kStrip, kStripFaces) +
                                       deformer("blendShape", "blend", lines, "bodyShapeOrig.w") + c.after);
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        std::vector<Point> moved = kStrip;
        moved[4][2] = moved[5][2] = c.z;
        EXPECT_EQ(compareGroups({fanned(moved, kStripFaces)}, e.groups), "");
    }
}

// A tweak lifts one corner of a flat triangle out of its plane; the face is written
// with its new normal, not the one it had before.
TEST(MayaAsciiDeformers, ATweakMovesPointsAndTheFaceTakesItsNewNormal) {
    for (const char* offset : {"\tsetAttr \".vl[0].vt[2]\" -type \"float3\" 0 0 1;\n",
                               "\tsetAttr -s 1 \".pl[0].cp[2:2]\" -type \"double3\" 0 0 1;\n"}) {
        SCOPED_TRACE(offset);
        const Exported e =
            exportScene(kHead + body(kTriangle, {{0, 1, 2}}) + deformer("tweak", "tweak1", offset, "bodyShapeOrig.w"));
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        EXPECT_EQ(compareGroups({fanned({{1, 0, 0}, {2, 0, 0}, {1, 1, 1}}, {{0, 1, 2}})}, e.groups), "");
        const std::vector<osg::Vec3> normals = writtenNormals(*e.root);
        ASSERT_EQ(normals.size(), 3u);
        const float r = static_cast<float>(1 / std::sqrt(2.0));
        for (const osg::Vec3& n : normals) {
            EXPECT_NEAR(n.x(), 0, 1e-5f);
            EXPECT_NEAR(n.y(), -r, 1e-5f);
            EXPECT_NEAR(n.z(), r, 1e-5f);
        }
    }
}

// A mesh that feeds another keeps what it stores after its own shape is made: with the
// intermediate shape written (so made) before the deformed one, the deformed shape is
// still made from its points.
TEST(MayaAsciiDeformers, AnIntermediateShapeMadeFirstStillFeedsTheDeformedOne) {
    const std::string offset = "\tsetAttr \".vl[0].vt[2]\" -type \"float3\" 0 0 1;\n";
    const std::string origFirst = "createNode transform -n \"body\";\n" +
                                  meshNode({"bodyShapeOrig", "body", kTriangle, {{0, 1, 2}}, false, {}, "\tsetAttr \".io\" yes;\n"}) +
                                  "createNode mesh -n \"bodyShape\" -p \"body\";\n"
                                  "connectAttr \"bodyShape.iog\" \":initialShadingGroup.dsm\" -na;\n";
    const Exported e = exportScene(kHead + origFirst + deformer("tweak", "tweak1", offset, "bodyShapeOrig.w"));
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups({fanned({{1, 0, 0}, {2, 0, 0}, {1, 1, 1}}, {{0, 1, 2}})}, e.groups), "");
}

// A deformer's group names the points it moves: the offset of a point outside it is
// not applied.
TEST(MayaAsciiDeformers, ADeformerMovesOnlyThePointsOfItsGroup) {
    const std::string offsets = "\tsetAttr -s 2 \".vl[0].vt[1:2]\" -type \"float3\" 0 0 1 0 0 1;\n";
    const Exported e =
        exportScene(kHead + body(kTriangle, {{0, 1, 2}}) + deformer("tweak", "tweak1", offsets, "bodyShapeOrig.w", "vtx[0:1]"));
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups({fanned({{1, 0, 0}, {2, 0, 1}, {1, 1, 0}}, {{0, 1, 2}})}, e.groups), "");
}

// The chain the application builds, from the intermediate shape on: tweak, blendShape,
// skinCluster. The tweak lowers point 0, the blend shape raises the top row by 1 (at
// weight 1, past an in-between), the skin turns the top row about the tip: (x, 3) goes
// to (-2, x + 1). Had the skin come first, the top row would end at y 1.5 and 2.5.
// The fixture also holds a nonLinear deformer, whose shape keeps its input points.
TEST(MayaAsciiDeformers, TheDeformerChainAppliesInItsOrder) {
    TempDir dir;
    const RunResult run =
        runOsghost({"export", "--triangulate", modelPath("deformed_strip.ma"), dir.file("out.osgt")}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "mesh \"bentShape\": nonLinear \"bend1\" is not evaluated")) << run.err;
    const osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgt"));
    ASSERT_TRUE(root);
    const std::vector<Point> bent{{-0.5, -1, 0}, {0.5, 0, 0}, {-0.25, 0.75, 0}, {0.25, 1.25, 0}, {-2, 0.5, 0}, {-2, 1.5, 0}};
    EXPECT_EQ(compareGroups({fanned(bent, kStripFaces), fanned(kTriangle, {{0, 1, 2}})}, exportedTriangles(*root)), "");
}

// What is not evaluated leaves the shape at the points that come into it, says so
// naming the shape and the node, and the export goes on.
TEST(MayaAsciiDeformers, ADeformerNotEvaluatedPassesItsInputOnWithANote) {
    struct Case {
        const char* name;
        std::string scene;
        const char* note;
    };
    const Case cases[] = {
        {"a nonLinear deformer", deformer("nonLinear", "bend1", "", "bodyShapeOrig.w"),
         "mesh \"bodyShape\": nonLinear \"bend1\" is not evaluated: the points that come into it are exported"},
        {"a wrap deformer", deformer("wrap", "wrap1", "", "bodyShapeOrig.w"), "wrap \"wrap1\" is not evaluated"},
        {"a target naming points the mesh lacks",
         deformer("blendShape", "blend",
                  "\tsetAttr \".w[0]\" 1;\n\tsetAttr \".it[0].itg[0].iti[6000].ipt\" -type \"pointArray\" 1 0 0 1 1;\n"
                  "\tsetAttr \".it[0].itg[0].iti[6000].ict\" -type \"componentList\" 1 \"vtx[9]\";\n",
                  "bodyShapeOrig.w"),
         "mesh \"bodyShape\": blendShape \"blend\" is left out: component \"vtx[9]\" names points the mesh does not have"},
        {"a target without stored deltas or a target mesh",
         deformer("blendShape", "blend", "\tsetAttr \".w[0]\" 1;\n", "bodyShapeOrig.w"),
         "mesh \"bodyShape\": blendShape \"blend\" target 0 has neither stored point deltas nor a target mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exported e = exportScene(kHead + body(kTriangle, {{0, 1, 2}}) + c.scene);
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        EXPECT_TRUE(contains(e.run.err, c.note)) << e.run.err;
        EXPECT_EQ(compareGroups({fanned(kTriangle, {{0, 1, 2}})}, e.groups), "");
    }
}

// Two shapes whose history starts from each other are left out by name, not followed
// for ever; the rest of the scene is exported.
TEST(MayaAsciiDeformers, ShapesWhoseHistoryLeadsBackToThemAreLeftOut) {
    const std::string ma = kHead + body(kTriangle, {{0, 1, 2}}) +
                           "createNode transform -n \"loop\";\ncreateNode mesh -n \"a\" -p \"loop\";\n"
                           "createNode mesh -n \"b\" -p \"loop\";\ncreateNode tweak -n \"tweak1\";\n"
                           "connectAttr \"b.w\" \"tweak1.ip[0].ig\";\nconnectAttr \"tweak1.og[0]\" \"a.i\";\n"
                           "connectAttr \"a.o\" \"b.i\";\nconnectAttr \"bodyShapeOrig.w\" \"bodyShape.i\";\n";
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "left out mesh \"a\": its history leads back to it")) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "left out mesh \"b\": its history leads back to it")) << e.run.err;
    EXPECT_EQ(compareGroups({fanned(kTriangle, {{0, 1, 2}})}, e.groups), "");
}

}  // namespace
