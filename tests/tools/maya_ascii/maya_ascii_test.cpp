// Maya ASCII scenes through osghost: each fixture is exported and the written file read
// back with OpenSceneGraph; world positions are computed by hand.
#include "osghost/read_back.h"
#include "common/sanitizers.h"
#include "maya_ascii_fixture.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/Texture2D>
#include <osgDB/ReadFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {


// Scenes are put together as text, exported by osghost in a temporary folder, and the written file
// is loaded again and reduced to groups of coloured triangles. Most tests then hand hand-computed
// groups to compareGroups, which answers with an empty string when they agree and with a
// description otherwise. Tests that need arrays, normals or state sets look at the loaded root
// instead, and those about listings run the info command on the same text. The header here sets
// centimetres, degrees and film time, so numbers in the scenes below count in those units unless a
// test rewrites the unit line.
const char* const kHead = "//Maya ASCII 2020 scene\n//Name: fixture.ma\nrequires maya \"2020\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

// Writes a shader and a shadingEngine named after it with "SG" appended, so "red" gives the set
// "redSG" that tests link meshes to. The colour is three words, as in "1 0 0". No mesh is joined
// here: a member() call or a connectAttr to the set's .dsm has to do that.
std::string shadingGroup(const std::string& shader, const std::string& type, const std::string& color) {
    return "createNode " + type + " -n \"" + shader + "\";\n\tsetAttr \".c\" -type \"float3\" " + color +
           ";\ncreateNode shadingEngine -n \"" + shader + "SG\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".ro\" yes;\n"
           "connectAttr \"" + shader + ".oc\" \"" + shader + "SG.ss\";\n";
}

// When the run fails, groups stays empty and root stays null, which is why tests check the exit
// code before they look further. The root is kept so that pointers into its geometry, such as
// arrays and state sets, remain valid after exportScene has returned.
struct Exported {
    RunResult run;
    std::vector<TriangleGroup> groups;
    osg::ref_ptr<osg::Node> root;
};

// Options go between the command and the scene's path. The output is a relative name, and osghost
// runs with the temporary folder as its working directory, so the file lands there. The folder is
// local to this call, so everything a test wants from the written file has to be loaded before
// returning.
Exported exportScene(const std::string& ma, const std::vector<std::string>& options = {}) {
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    std::vector<std::string> args{"export"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.file("scene.ma"));
    args.push_back("out.osgt");
    Exported e;
    e.run = runOsghost(args, dir.path());
    if (e.run.exitCode == 0) {
        // The images are not beside the file; their names are what is looked at.
        e.root = readSceneFile(dir.file("out.osgt"));
        // A file that was written but cannot be read back leaves the groups empty, so the
        // comparison in the test reports it and nothing is dereferenced here.
        if (e.root) e.groups = exportedTriangles(*e.root);
    }
    return e;
}

// Fills in positions, colour and texture name and leaves UVs at their default. A test that expects
// UVs sets them on the result afterwards, corner by corner, as texturedGroup does.
TriangleGroup group(std::array<float, 3> color, std::vector<std::array<Point, 3>> triangles, std::string texture = "") {
    TriangleGroup g;
    g.where = "expected";
    g.color = color;
    g.texture = texture;
    for (const auto& t : triangles) {
        Triangle triangle;
        for (int k = 0; k < 3; ++k) triangle[k].position = osg::Vec3d(t[k][0], t[k][1], t[k][2]);
        g.triangles.push_back(triangle);
    }
    return g;
}

// Grey is what a mesh in :initialShadingGroup comes out as when the scene gives that set no shader
// and lambert1 no colour of its own; info prints it as "color 0.5 0.5 0.5".
const std::array<float, 3> kGrey{0.5f, 0.5f, 0.5f}, kRed{1, 0, 0}, kBlue{0, 0, 1};
// No corner lies at the origin, so a scale about the origin moves all three and a scale about a
// pivot at (1, 0, 0) leaves the first in place.
const std::vector<Point> kTriangle{{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};

// The .iog without an index stands for the shape's first instance. The -na flag takes the next
// free element of the set's .dsm, so several meshes can join one set without the scene text
// counting indices.
std::string member(const std::string& shape, const std::string& set = ":initialShadingGroup") {
    return "connectAttr \"" + shape + ".iog\" \"" + set + ".dsm\" -na;\n";
}

// Scale about the scale pivot, rotation about the rotate pivot, then the parents'.
TEST(MayaAsciiScene, HierarchyWithPivotsAndRotateOrdersGivesHandComputedWorldPositions) {
    std::string ma = kHead;
    // Both pivots of B sit at (1, 0, 0), so that corner is moved by A alone and ends at (11, 0,
    // 0). Corner (2, 0, 0) scales to an offset of (2, 0, 0) from the pivot, turns to (0, 2, 0),
    // and with the pivot and A added gives (11, 2, 0). Corner (1, 1, 0) has the offset (0, 2, 0),
    // which turns to (-2, 0, 0) and ends at (9, 0, 0).
    ma += "createNode transform -n \"A\";\n\tsetAttr \".t\" -type \"double3\" 10 0 0;\n"
          "createNode transform -n \"B\" -p \"A\";\n\tsetAttr \".r\" -type \"double3\" 0 0 90;\n"
          "\tsetAttr \".s\" -type \"double3\" 2 2 2;\n\tsetAttr \".rp\" -type \"double3\" 1 0 0;\n"
          "\tsetAttr \".sp\" -type \"double3\" 1 0 0;\n";
    ma += meshNode({"BShape", "B", kTriangle, {{0, 1, 2}}});
    // (1, 0, 0) rotated by 90 degrees about X, then Y, then Z, in two orders.
    ma += "createNode transform -n \"XYZ\";\n\tsetAttr \".r\" -type \"double3\" 90 90 0;\n"
          "createNode transform -n \"ZYX\";\n\tsetAttr \".r\" -type \"double3\" 90 90 0;\n\tsetAttr \".ro\" 5;\n";
    // The two corners off the origin lie on different axes, so swapping the order of the X and Y
    // turns changes both of them. ZYX sets .ro, while XYZ keeps the default order.
    const std::vector<Point> unit{{1, 0, 0}, {0, 0, 0}, {0, 0, 0.5}};
    ma += meshNode({"XYZShape", "XYZ", unit, {{0, 1, 2}}});
    ma += meshNode({"ZYXShape", "ZYX", unit, {{0, 1, 2}}});
    ma += member("BShape") + member("XYZShape") + member("ZYXShape");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    // B: p' = ((p - sp) * 2 + sp - rp) rotated by 90 degrees about Z, + rp; A adds 10 in x.
    // XYZ: (1,0,0) -> X -> (1,0,0) -> Y(90) -> (0,0,-1); (0,0,0.5) -> X -> (0,-0.5,0) -> Y -> same.
    // ZYX: (1,0,0) -> Y(90) -> (0,0,-1) -> X(90) -> (0,1,0); (0,0,0.5) -> Y -> (0.5,0,0) -> X -> same.
    const std::vector<TriangleGroup> expected{
        group(kGrey, {{Point{11, 0, 0}, Point{11, 2, 0}, Point{9, 0, 0}},
                      {Point{0, 0, -1}, Point{0, 0, 0}, Point{0, -0.5, 0}},
                      {Point{0, 1, 0}, Point{0, 0, 0}, Point{0.5, 0, 0}}})};
    // One set: its three meshes become three geometries of one colour.
    std::vector<TriangleGroup> perMesh;
    // Copying the whole group keeps the colour, and each copy then holds one triangle, in the
    // order the meshes stand in the scene.
    for (const auto& t : expected[0].triangles) {
        TriangleGroup g = expected[0];
        g.triangles = {t};
        perMesh.push_back(g);
    }
    EXPECT_EQ(compareGroups(perMesh, e.groups), "");
}

// The file stores no translate for "mover": the curve alone places it. Exported
// still, it stands where the scene opens: at :time1's frame, else at the playback
// range's start.
TEST(MayaAsciiScene, AStillExportOfAnAnimatedSceneShowsTheFrameItOpensAt) {
    std::string ma = kHead;
    ma += "createNode transform -n \"mover\";\n";
    ma += meshNode({"moverShape", "mover", kTriangle, {{0, 1, 2}}});
    ma += member("moverShape");
    // The curve climbs from 0 at frame 10 to 100 at frame 20, which is 10 for each frame: frame 15
    // gives 50 and frame 12 gives 20. The animation start of 1 lies before the first key, where
    // the curve holds 0, so taking -ast in place of -min would put the triangle at a different x.
    ma += "createNode animCurveTL -n \"mover_translateX\";\n\tsetAttr \".tan\" 2;\n"
          "\tsetAttr -s 2 \".ktv[0:1]\"  10 0 20 100;\nconnectAttr \"mover_translateX.o\" \"mover.tx\";\n"
          "createNode script -n \"sceneConfigurationScript\";\n"
          "\tsetAttr \".b\" -type \"string\" \"playbackOptions -min 12 -max 20 -ast 1 -aet 30 \";\n";
    // The text goes at the end of the scene, and x is how far the curve should have moved the
    // triangle. The case with empty text selects no :time1, which leaves the playback range to
    // decide.
    struct Case {
        const char* time1;
        double x;
    };
    for (const Case& c : {Case{"select -ne :time1;\n\tsetAttr \".o\" 15;\n", 50}, Case{"", 20}}) {
        const Exported e = exportScene(ma + c.time1);
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        EXPECT_EQ(compareGroups({group(kGrey, {{Point{1 + c.x, 0, 0}, Point{2 + c.x, 0, 0}, Point{1 + c.x, 1, 0}}})},
                                e.groups),
                  "");
    }
}

TEST(MayaAsciiScene, PerFaceShadingSplitsAMeshIntoItsSets) {
    std::string ma = kHead;
    ma += "createNode transform -n \"quad\";\n";
    // The last field holds raw lines written into the mesh node. They give element 0 of the object
    // groups face 0 and element 1 face 1.
    ma += meshNode({"quadShape", "quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, false, {},
                    "\tsetAttr -s 2 \".iog[0].og\";\n"
                    "\tsetAttr \".iog[0].og[0].gcl\" -type \"componentList\" 1 \"f[0]\";\n"
                    "\tsetAttr \".iog[0].og[1].gcl\" -type \"componentList\" 1 \"f[1]\";\n"});
    ma += shadingGroup("red", "lambert", "1 0 0") + shadingGroup("blue", "blinn", "0 0 1");
    // A face list and a set are paired by the index of the object group: .og[0] lists f[0] and is
    // linked to redSG, .og[1] lists f[1] and is linked to blueSG. If the indices were mixed up,
    // the two triangles would swap colours. The links name .iog without an index while the lists
    // name .iog[0], and both mean the same instance.
    ma += "createNode groupId -n \"groupId1\";\ncreateNode groupId -n \"groupId2\";\n"
          "connectAttr \"groupId1.id\" \"quadShape.iog.og[0].gid\";\nconnectAttr \"redSG.mwc\" \"quadShape.iog.og[0].gco\";\n"
          "connectAttr \"groupId2.id\" \"quadShape.iog.og[1].gid\";\nconnectAttr \"blueSG.mwc\" \"quadShape.iog.og[1].gco\";\n"
          "connectAttr \"quadShape.iog.og[0]\" \"redSG.dsm\" -na;\nconnectAttr \"quadShape.iog.og[1]\" \"blueSG.dsm\" -na;\n"
          "connectAttr \"groupId1.msg\" \"redSG.gn\" -na;\nconnectAttr \"groupId2.msg\" \"blueSG.gn\" -na;\n";
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups({group(kRed, {{Point{0, 0, 0}, Point{1, 0, 0}, Point{1, 1, 0}}}),
                             group(kBlue, {{Point{0, 0, 0}, Point{1, 1, 0}, Point{0, 1, 0}}})},
                            e.groups),
              "");
}

TEST(MayaAsciiScene, AnInstancedShapeTakesEachInstancesShading) {
    std::string ma = kHead;
    ma += "createNode transform -n \"one\";\ncreateNode transform -n \"two\";\n\tsetAttr \".t\" -type \"double3\" 0 0 5;\n";
    ma += meshNode({"triShape", "one", kTriangle, {{0, 1, 2}}});
    // This puts the same shape under a second parent without making a copy. Instance numbers
    // follow the order in which the parents came, so .iog[0] is the one under "one" at z 0 and
    // .iog[1] the one under "two" at z 5.
    ma += "parent -s -nc -r -add \"|one|triShape\" \"two\";\n";
    ma += shadingGroup("red", "lambert", "1 0 0") + shadingGroup("blue", "phong", "0 0 1");
    ma += "connectAttr \"triShape.iog[0]\" \"redSG.dsm\" -na;\nconnectAttr \"triShape.iog[1]\" \"blueSG.dsm\" -na;\n";
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups({group(kRed, {{Point{1, 0, 0}, Point{2, 0, 0}, Point{1, 1, 0}}}),
                             group(kBlue, {{Point{1, 0, 5}, Point{2, 0, 5}, Point{1, 1, 5}}})},
                            e.groups),
              "");
}

TEST(MayaAsciiScene, AnIntermediateShapeIsNotExported) {
    std::string ma = kHead;
    ma += "createNode transform -n \"t\";\n";
    ma += meshNode({"tShapeOrig", "t", {{0, 0, 0}, {9, 0, 0}, {0, 9, 0}}, {{0, 1, 2}}, false, {},
                    "\tsetAttr -k off \".v\";\n\tsetAttr \".io\" yes;\n"});
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}});
    // Both shapes are linked to the default set, so the .io setting is the one thing that keeps
    // the larger triangle out. Without that link, the test would also pass if intermediate shapes
    // were simply exported.
    ma += member("tShape") + member("tShapeOrig");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups({group(kGrey, {{Point{1, 0, 0}, Point{2, 0, 0}, Point{1, 1, 0}}})}, e.groups), "");
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    // The listing still shows the intermediate shape, in file order before the visible one, with
    // the reason it is not exported.
    const RunResult info = runOsghost({"info", dir.file("scene.ma")}, dir.path());
    EXPECT_TRUE(contains(info.out, "    tShapeOrig (mesh, intermediate: not exported)\n    tShape (mesh)\n")) << info.out;
}

TEST(MayaAsciiScene, TheCurrentUVSetIsTheOneExported) {
    std::string ma = kHead;
    ma += "createNode transform -n \"t\";\n";
    // The mesh helper writes UV set 0 itself. The extra lines add set 1 with other values and name
    // it as current, so an export of the wrong set would show (0, 0), (1, 0), (0, 1) in place of
    // the halves and three quarters expected below.
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}, false, {{0, 0}, {1, 0}, {0, 1}},
                    "\tsetAttr \".uvst[1].uvsn\" -type \"string\" \"second\";\n"
                    "\tsetAttr -s 3 \".uvst[1].uvsp[0:2]\" -type \"float2\" 0.5 0.5 0.75 0.5 0.5 0.75;\n"
                    "\tsetAttr \".cuvs\" -type \"string\" \"second\";\n"});
    // The faces name their UVs in both sets.
    const std::string mapped = "mu 0 3 0 1 2";
    // The helper's face names UVs for set 0 alone, so a second "mu" line for set 1 is inserted
    // right behind it. The assertion stops the test if the helper's text for a face changes,
    // because the scene would otherwise have no UVs mapped in the current set.
    const std::size_t at = ma.find(mapped);
    ASSERT_NE(at, std::string::npos);
    ma.insert(at + mapped.size(), "\n\t\tmu 1 3 0 1 2");
    ma += member("tShape");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    TriangleGroup want = group(kGrey, {{Point{1, 0, 0}, Point{2, 0, 0}, Point{1, 1, 0}}});
    want.triangles[0][0].uv = {0.5f, 0.5f};
    want.triangles[0][1].uv = {0.75f, 0.5f};
    want.triangles[0][2].uv = {0.5f, 0.75f};
    EXPECT_EQ(compareGroups({want}, e.groups), "");
}

// A quad with two colour sets and two UV sets, its file texture linked to the second
// set through a uvChooser: the current colour set's colours, the second set on unit 1
// and the texture with it. Without the options only the current UV set is written.
TEST(MayaAsciiScene, ColourSetsUVSetsAndALinkedTextureWithTheirOptions) {
    std::string ma = kHead;
    // The values are chosen so that a wrong set cannot pass. The "dirt" colours are one grey at
    // all corners, while "paint" has a different colour at each, the last with alpha 0.5. The
    // "light" UVs are half those of "map1", which agree with them at (0, 0) alone. The current UV
    // set is "map1" and the texture uses "light", so the two cannot be confused either.
    ma += "createNode transform -n \"quad\";\n"
          "createNode mesh -n \"quadShape\" -p \"quad\";\n"
          "\tsetAttr -s 2 \".uvst\";\n"
          "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n"
          "\tsetAttr -s 4 \".uvst[0].uvsp[0:3]\" -type \"float2\" 0 0 1 0 1 1 0 1;\n"
          "\tsetAttr \".uvst[1].uvsn\" -type \"string\" \"light\";\n"
          "\tsetAttr -s 4 \".uvst[1].uvsp[0:3]\" -type \"float2\" 0 0 0.5 0 0.5 0.5 0 0.5;\n"
          "\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n"
          "\tsetAttr -s 2 \".clst\";\n"
          "\tsetAttr \".clst[0].clsn\" -type \"string\" \"dirt\";\n"
          "\tsetAttr \".clst[0].clsp[0]\" 0.5 0.5 0.5 1;\n"
          "\tsetAttr \".clst[1].clsn\" -type \"string\" \"paint\";\n"
          "\tsetAttr -s 4 \".clst[1].clsp[0:3]\" 1 0 0 1 0 1 0 1 0 0 1 1 1 1 1 0.5;\n"
          "\tsetAttr \".ccls\" -type \"string\" \"paint\";\n"
          "\tsetAttr -s 4 \".vt[0:3]\" 0 0 0 1 0 0 1 1 0 0 1 0;\n"
          "\tsetAttr -s 4 \".ed[0:3]\" 0 1 0 1 2 0 2 3 0 3 0 0;\n"
          "\tsetAttr \".fc[0]\" -type \"polyFaces\"\n"
          "\t\tf 4 0 1 2 3\n\t\tmu 0 4 0 1 2 3\n\t\tmu 1 4 0 1 2 3\n\t\tmc 0 4 0 0 0 0\n\t\tmc 1 4 0 1 2 3;\n";
    ma += shadingGroup("paint", "lambert", "1 1 1");
    // The link runs from the name of the mesh's second UV set through uvChooser1, place2dTexture1
    // and file1 to the shader's colour. Following it backwards from the shader is how the texture
    // gets from file1 to UV set 1. Left out, the texture would belong to the current set.
    ma += "createNode file -n \"file1\";\n\tsetAttr \".ftn\" -type \"string\" \"lightmap.png\";\n"
          "createNode place2dTexture -n \"place2dTexture1\";\n"
          "createNode uvChooser -n \"uvChooser1\";\n"
          "connectAttr \"quadShape.uvst[1].uvsn\" \"uvChooser1.uvs[0]\";\n"
          "connectAttr \"uvChooser1.ouv\" \"place2dTexture1.uv\";\n"
          "connectAttr \"place2dTexture1.o\" \"file1.uv\";\n"
          "connectAttr \"file1.oc\" \"paint.c\";\n";
    ma += member("quadShape", "paintSG");
    // Keyed by corner position, so the test does not depend on the order in which the vertices are
    // written. The first value is the colour from "paint", the second the UV from "light". Exact
    // float keys work because the coordinates are 0 and 1.
    const std::map<std::array<float, 3>, std::pair<osg::Vec4, osg::Vec2>> expected{
        {{0, 0, 0}, {{1, 0, 0, 1}, {0, 0}}},
        {{1, 0, 0}, {{0, 1, 0, 1}, {0.5f, 0}}},
        {{1, 1, 0}, {{0, 0, 1, 1}, {0.5f, 0.5f}}},
        {{0, 1, 0}, {{1, 1, 1, 0.5f}, {0, 0.5f}}}};
    for (const bool options : {true, false}) {
        SCOPED_TRACE(options ? "with the options" : "without");
        const Exported e =
            exportScene(ma, options ? std::vector<std::string>{"--vertex-colors", "--uv-sets"} : std::vector<std::string>{});
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        // The scene has one mesh, one set and a transform that moves nothing, and the test relies
        // on the root being the geode itself, with a single drawable.
        ASSERT_TRUE(e.root.valid() && e.root->asGeode() && e.root->asGeode()->getNumDrawables() == 1);
        const osg::Geometry* g = e.root->asGeode()->getDrawable(0)->asGeometry();
        ASSERT_NE(g, nullptr);
        const auto* v = dynamic_cast<const osg::Vec3Array*>(g->getVertexArray());
        const auto* c = dynamic_cast<const osg::Vec4Array*>(g->getColorArray());
        const auto* t1 = dynamic_cast<const osg::Vec2Array*>(g->getTexCoordArray(1));
        ASSERT_TRUE(v && c);
        const osg::StateSet* state = g->getStateSet();
        ASSERT_NE(state, nullptr);
        // The texture unit follows the UV set the texture is linked to: unit 1 when both sets are
        // written, and unit 0 when the current set is the only one.
        const auto* texture = dynamic_cast<const osg::Texture2D*>(
            state->getTextureAttribute(options ? 1 : 0, osg::StateAttribute::TEXTURE));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getImage()->getFileName(), "lightmap.png");
        // Without the options, a single colour stands for the whole geometry and unit 1 has no
        // coordinates. The check by vertex below has nothing to look at then, so the loop moves
        // on.
        if (!options) {
            EXPECT_EQ(c->size(), 1u);
            EXPECT_EQ(t1, nullptr);
            continue;
        }
        // The quad becomes two triangles, but colour and UV agree at the two corners they share,
        // so four vertices are enough and the arrays all have four entries.
        ASSERT_EQ(v->size(), 4u);
        ASSERT_TRUE(t1 && c->size() == 4 && t1->size() == 4);
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto want = expected.find({(*v)[i].x(), (*v)[i].y(), (*v)[i].z()});
            ASSERT_NE(want, expected.end()) << i;
            EXPECT_EQ((*c)[i], want->second.first) << i;
            EXPECT_EQ((*t1)[i], want->second.second) << i;
        }
    }
}

// Every written normal, by the position it belongs to.
std::multimap<std::array<float, 3>, osg::Vec3> normalsByPosition(osg::Node& root) {
    // Walks all children, including those a default traversal might skip. Positions are taken as
    // stored in the arrays, with no transform applied, so it suits scenes whose transforms are
    // identity. A multimap is needed because one position can carry several normals, which is
    // exactly what a hard edge produces.
    struct Collector : osg::NodeVisitor {
        Collector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Drawable& drawable) override {
            const osg::Geometry* g = drawable.asGeometry();
            if (!g) return;
            const auto* v = dynamic_cast<const osg::Vec3Array*>(g->getVertexArray());
            const auto* n = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
            // The casts above give null for an absent array or one of another element type, and
            // the condition then skips the geometry. It also stops at the shorter array, so a
            // single normal for a whole geometry is paired with the first vertex alone.
            for (std::size_t i = 0; v && n && i < v->size() && i < n->size(); ++i)
                found.emplace(std::array<float, 3>{(*v)[i].x(), (*v)[i].y(), (*v)[i].z()}, (*n)[i]);
        }
        std::multimap<std::array<float, 3>, osg::Vec3> found;
    } collector;
    root.accept(collector);
    return collector.found;
}

// A roof of two faces meeting at a ridge at right angles: a hard ridge keeps each
// face's normal; a smooth one shares the normalised average at the ridge's points.
TEST(MayaAsciiScene, HardEdgesSplitNormalsAndSmoothOnesShareThem) {
    // The faces share the edge between points 2 and 3, at height 1. Their normals are (-r, r, 0)
    // and (r, r, 0) with r = 1/sqrt(2), so their sum points straight up and normalises to (0, 1,
    // 0).
    const std::vector<Point> roof{{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}};
    for (const bool smooth : {false, true}) {
        std::string ma = kHead;
        ma += "createNode transform -n \"roof\";\n";
        ma += meshNode({"roofShape", "roof", roof, {{0, 1, 3, 2}, {2, 3, 5, 4}}, smooth});
        ma += member("roofShape");
        const Exported e = exportScene(ma, {"--triangulate"});
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        const auto normals = normalsByPosition(*e.root);
        const float r = static_cast<float>(1 / std::sqrt(2.0));
        // Looks at one end of the ridge, point 2. The check that something was found comes first,
        // as an empty range would mean the point was not written at all.
        const auto ridge = normals.equal_range({1, 1, 0});
        ASSERT_NE(ridge.first, ridge.second);
        std::vector<osg::Vec3> atRidge;
        for (auto it = ridge.first; it != ridge.second; ++it) atRidge.push_back(it->second);
        if (smooth) {
            ASSERT_EQ(atRidge.size(), 1u) << "smooth: one shared vertex";
            EXPECT_NEAR(atRidge[0].y(), 1.0f, 1e-5f);
        } else {
            ASSERT_EQ(atRidge.size(), 2u) << "hard: one vertex per face";
            // The two normals differ in the sign of x, and their order in the map depends on the
            // order the vertices were written, so x is compared by size.
            for (const osg::Vec3& n : atRidge) {
                EXPECT_NEAR(std::fabs(n.x()), r, 1e-5f);
                EXPECT_NEAR(n.y(), r, 1e-5f);
            }
        }
    }
}

TEST(MayaAsciiScene, AFileTextureThroughAPlacementNodeNamesTheTexture) {
    std::string ma = kHead;
    ma += "createNode transform -n \"t\";\n";
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}, false, {{0, 0}, {1, 0}, {0, 1}}});
    ma += shadingGroup("wood", "lambert", "1 1 1");
    // The folder in the path does not exist beside the scene and no image is written, yet the
    // export succeeds: the name is what counts. The placement node is linked into the file node
    // and must not be taken for the texture itself.
    ma += "createNode file -n \"file1\";\n\tsetAttr \".ftn\" -type \"string\" \"textures/wood.png\";\n"
          "createNode place2dTexture -n \"place2dTexture1\";\n"
          "connectAttr \"place2dTexture1.o\" \"file1.uv\";\nconnectAttr \"place2dTexture1.ofs\" \"file1.fs\";\n"
          "connectAttr \"file1.oc\" \"wood.c\";\n";
    ma += member("tShape", "woodSG");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    ASSERT_EQ(e.groups.size(), 1u);
    // The plug-in names the image by its file name.
    EXPECT_EQ(e.groups[0].texture, "wood.png");
    EXPECT_TRUE(contains(e.run.out, "textures:   wood.png\n")) << e.run.out;
}

// The file node's path names a drive and another letter case: the file is found beside
// the scene; once it is gone, the summary lists it as missing and the image keeps its name.
TEST(MayaAsciiScene, AFileTexturesImageIsFoundBesideTheSceneOrListedAsMissing) {
    std::string ma = kHead;
    ma += "createNode transform -n \"t\";\n";
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}, false, {{0, 0}, {1, 0}, {0, 1}}});
    ma += shadingGroup("wood", "lambert", "1 1 1");
    ma += "createNode file -n \"file1\";\n\tsetAttr \".ftn\" -type \"string\" \"C:/project/sourceimages/Wood.png\";\n"
          "connectAttr \"file1.oc\" \"wood.c\";\n";
    ma += member("tShape", "woodSG");
    TempDir dir;
    // The message prints the resolved path. Where the temporary folder is reached through a
    // symbolic link, the plain path would not match it.
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    writeText(dir.file("scene.ma"), ma);
    // The content is not an image. The test needs a file of that name to be found, not one that
    // can be decoded.
    writeText(dir.file("wood.png"), "image");
    // Gives a readable text in place of a name when something went wrong, so a failed comparison
    // explains itself. The exit code matters in the second run: the first run's out.osgt is still
    // in the folder, and a failed export must not pass on the strength of that older file.
    auto exportedTexture = [&dir](const RunResult& run) {
        const osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgt"));
        if (run.exitCode != 0 || !root) return std::string("(not written)");
        const std::vector<TriangleGroup> groups = exportedTriangles(*root);
        return groups.size() == 1 ? groups[0].texture : std::to_string(groups.size()) + " geometries";
    };

    RunResult run = runOsghost({"export", "--verbose", dir.file("scene.ma"), "out.osgt"}, dir.path());
    EXPECT_EQ(exportedTexture(run), "wood.png") << run.err;
    EXPECT_TRUE(contains(run.err, "texture \"C:/project/sourceimages/Wood.png\" of file node \"file1\": found as " +
                                      folder + "/wood.png\n"))
        << run.err;
    EXPECT_FALSE(contains(run.out, "missing textures")) << run.out;

    // From here no file matches, so the name in the output goes back to the spelling in the scene,
    // "Wood.png", where the first run gave that of the file on disk, "wood.png".
    std::filesystem::remove(dir.file("wood.png"));
    run = runOsghost({"export", dir.file("scene.ma"), "out.osgt"}, dir.path());
    EXPECT_EQ(exportedTexture(run), "Wood.png") << run.err;
    EXPECT_TRUE(contains(run.out, "  missing textures: \"C:/project/sourceimages/Wood.png\" (file node file1: not "
                                  "found beside the model)\n"))
        << run.out;
}

// A set whose shader has no colour (standardSurface, GLSLShader) is listed by info,
// with the reason the export leaves it out, not refused with the whole scene.
TEST(MayaAsciiScene, InfoListsASetWhoseShaderHasNoColour) {
    std::string ma = kHead;
    ma += "createNode transform -n \"t\";\n";
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}, false, {}});
    // The two shader types must be told apart in the listing. For standardSurface the line names
    // the option that would export the set, while for GLSLShader it says plainly that the set is
    // not exported.
    ma += "createNode standardSurface -n \"std\";\ncreateNode shadingEngine -n \"stdSG\";\n"
          "connectAttr \"std.oc\" \"stdSG.ss\";\n";
    ma += member("tShape", "stdSG");
    ma += "createNode transform -n \"u\";\n";
    ma += meshNode({"uShape", "u", kTriangle, {{0, 1, 2}}, false, {}});
    ma += "createNode GLSLShader -n \"glsl\";\ncreateNode shadingEngine -n \"glslSG\";\n"
          "connectAttr \"glsl.oc\" \"glslSG.ss\";\n";
    ma += member("uShape", "glslSG");
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    const RunResult run = runOsghost({"info", dir.file("scene.ma")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "set stdSG: shader std (standardSurface), no color: the set is exported only with "
                                  "--pbr-shaders, from its baseColor\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "set glslSG: shader glsl (GLSLShader), no color: the set is not exported\n"))
        << run.out;
}

TEST(MayaAsciiScene, QuadsAbortTheExportWhenKept) {
    std::string ma = kHead;
    ma += "createNode transform -n \"quad\";\n";
    ma += meshNode({"quadShape", "quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}});
    ma += member("quadShape");
    // The status is 1, not the 2 that a scene with broken text gives: the file was read, but what
    // it holds cannot be exported under this option. The message counts faces by mesh and set.
    const Exported aborted = exportScene(ma, {"--keep-polygons"});
    EXPECT_EQ(aborted.run.exitCode, 1) << aborted.run.err;
    EXPECT_TRUE(contains(aborted.run.err, "quadShape, set initialShadingGroup: 1 of 1 faces is not a triangle"))
        << aborted.run.err;
    // The same scene without the option splits the quad 0 1 2 3 from its first corner, into 0 1 2
    // and 0 2 3.
    const Exported triangulated = exportScene(ma);
    ASSERT_EQ(triangulated.run.exitCode, 0) << triangulated.run.err;
    EXPECT_TRUE(contains(triangulated.run.out, "  polygons:   1 triangulated on import")) << triangulated.run.out;
    EXPECT_EQ(compareGroups({group(kGrey, {{Point{0, 0, 0}, Point{1, 0, 0}, Point{1, 1, 0}},
                                           {Point{0, 0, 0}, Point{1, 1, 0}, Point{0, 1, 0}}})},
                            triangulated.groups),
              "");
}

// Lengths the file gives in its working unit arrive in centimetres.
TEST(MayaAsciiScene, WorkingUnitsAreConvertedToCentimetres) {
    for (const auto& [unit, centimetres] : std::vector<std::pair<std::string, double>>{{"m", 100}, {"in", 2.54}}) {
        std::string ma = kHead;
        // The 13 is the length of "-l centimeter", so the whole flag with its value is replaced.
        // It works on this test's copy of the header.
        ma.replace(ma.find("-l centimeter"), 13, "-l " + unit);
        ma += "createNode transform -n \"t\";\n\tsetAttr \".t\" -type \"double3\" 1 0 0;\n";
        // The first corner is the mesh's origin, so its x after export is the translate of 1 and
        // nothing else: 100 for metres and 2.54 for inches.
        ma += meshNode({"tShape", "t", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}});
        ma += member("tShape");
        const Exported e = exportScene(ma);
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        ASSERT_EQ(e.groups.size(), 1u);
        EXPECT_NEAR(e.groups[0].triangles[0][0].position.x(), centimetres, 1e-4) << unit;
    }
}

TEST(MayaAsciiScene, AShapeFromPolyCubeHistoryIsBuilt) {
    std::string ma = kHead;
    // The mesh has no points of its own, just a link from the creator into .i. The width is set to
    // 2 and the other sizes are left at 1, so corners lie at x = 1 or -1 and y = 0.5 or -0.5. Six
    // quads give the twelve triangles.
    ma += "createNode transform -n \"pCube1\";\ncreateNode mesh -n \"pCubeShape1\" -p \"pCube1\";\n"
          "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n"
          "createNode polyCube -n \"polyCube1\";\n\tsetAttr \".w\" 2;\n\tsetAttr \".cuv\" 4;\n"
          "connectAttr \"polyCube1.out\" \"pCubeShape1.i\";\n" +
          member("pCubeShape1");
    const Exported e = exportScene(ma, {"--triangulate"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    ASSERT_EQ(e.groups.size(), 1u);
    EXPECT_EQ(e.groups[0].triangles.size(), 12u);
    for (const Triangle& t : e.groups[0].triangles)
        for (const Corner& c : t) {
            EXPECT_NEAR(std::fabs(c.position.x()), 1.0, 1e-6);
            EXPECT_NEAR(std::fabs(c.position.y()), 0.5, 1e-6);
        }
}

// The round creators through the export, their quads and caps triangulated by the
// reader: every written triangle faces away from the centre and is mapped into the
// unit square.
TEST(MayaAsciiScene, ShapesFromRoundPrimitiveHistoryAreBuilt) {
    // The counts follow from 20 divisions each way, and a cap of n sides gives n - 2 triangles.
    // Sphere: 18 rings of 20 quads and two fans of 20, 720 + 40 = 760. Cylinder: 20 quads and two
    // caps, 40 + 36 = 76. Cone: 20 sides and one cap, 20 + 18 = 38. Torus: 400 quads, 800. Prism:
    // three quads and two triangles, 6 + 2 = 8.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"polySphere", 760}, {"polyCylinder", 76}, {"polyCone", 38}, {"polyTorus", 800}, {"polyPrism", 8}};
    for (const auto& [type, triangles] : cases) {
        std::string ma = kHead;
        ma += "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
              "createNode " + type + " -n \"creator\";\nconnectAttr \"creator.out\" \"tShape.i\";\n" +
              member("tShape");
        const Exported e = exportScene(ma, {"--triangulate"});
        ASSERT_EQ(e.run.exitCode, 0) << type << ": " << e.run.err;
        ASSERT_EQ(e.groups.size(), 1u) << type;
        EXPECT_EQ(e.groups[0].triangles.size(), triangles) << type;
        for (const Triangle& t : e.groups[0].triangles) {
            const osg::Vec3d centroid = (t[0].position + t[1].position + t[2].position) / 3;
            // The torus's centre is its tube's core under the triangle.
            osg::Vec3d centre;
            // A torus has faces that look towards its middle, so the origin cannot tell inside
            // from outside. Dropping y and normalising gives the nearest point on the unit circle
            // that the tube runs around. For the other shapes the centre stays at the origin.
            if (type == "polyTorus") {
                centre = osg::Vec3d(centroid.x(), 0, centroid.z());
                centre.normalize();
            }
            // In OpenSceneGraph, ^ is the cross product and * between vectors the dot product. The
            // length of n does not matter, since the test below asks for the sign alone: it is
            // positive when the corners run anticlockwise seen from outside.
            const osg::Vec3d n = (t[1].position - t[0].position) ^ (t[2].position - t[0].position);
            EXPECT_GT(n * (centroid - centre), 0) << type << " triangle at " << centroid.x() << " "
                                                   << centroid.y() << " " << centroid.z() << " faces inwards";
            for (const Corner& c : t) {
                EXPECT_TRUE(c.uv.x() >= 0 && c.uv.x() <= 1 && c.uv.y() >= 0 && c.uv.y() <= 1) << type;
            }
        }
    }
}

// Modifiers between the creator and the shape apply in order from the creator: the
// cube is scaled and lifted, then turned inside out; a vertex colour node passes on.
TEST(MayaAsciiScene, HistoryModifiersApplyInOrder) {
    std::string ma = kHead;
    // The chain is cube, lift, paint, flip, shape. The matrix scales by 2 and its last row moves
    // by 5 in y, so the cube's corner (0.5, 0.5, 0.5) goes to (1, 6, 1). Corners therefore sit 1
    // away from the centre (0, 5, 0) on each axis. The polyNormal node then reverses the faces.
    ma += "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
          "createNode polyCube -n \"cube\";\n"
          "createNode transformGeometry -n \"lift\";\n"
          "\tsetAttr \".txf\" -type \"matrix\" 2 0 0 0 0 2 0 0 0 0 2 0 0 5 0 1;\n"
          "createNode polyColorPerVertex -n \"paint\";\n"
          "createNode polyNormal -n \"flip\";\n\tsetAttr \".nm\" 0;\n"
          "connectAttr \"cube.out\" \"lift.ig\";\nconnectAttr \"lift.og\" \"paint.ip\";\n"
          "connectAttr \"paint.out\" \"flip.ip\";\nconnectAttr \"flip.out\" \"tShape.i\";\n" +
          member("tShape");
    const Exported e = exportScene(ma, {"--triangulate"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    // The colour node is passed through with a note. Were the walk to stop there, the lift and the
    // cube before it would be lost and the shape left out.
    EXPECT_TRUE(contains(e.run.err, "polyColorPerVertex \"paint\": vertex colours are not read")) << e.run.err;
    ASSERT_EQ(e.groups.size(), 1u);
    ASSERT_EQ(e.groups[0].triangles.size(), 12u);
    for (const Triangle& t : e.groups[0].triangles) {
        const osg::Vec3d centroid = (t[0].position + t[1].position + t[2].position) / 3;
        const osg::Vec3d n = (t[1].position - t[0].position) ^ (t[2].position - t[0].position);
        // Measured from the lifted centre, not the origin. The sign is the opposite of the one for
        // the round shapes, because the flip has turned the faces inwards.
        EXPECT_LT(n * (centroid - osg::Vec3d(0, 5, 0)), 0) << "a triangle faces outwards";
        for (const Corner& c : t) {
            EXPECT_NEAR(std::fabs(c.position.x()), 1, 1e-6);
            EXPECT_NEAR(std::fabs(c.position.y() - 5), 1, 1e-6);
        }
    }
}

// A modifier that feeds itself has no creator: the shape is left out by name, not
// walked for ever.
TEST(MayaAsciiScene, AHistoryLoopLeavesTheShapeOut) {
    std::string ma = kHead;
    // The walk from the shape goes to "soft" and from there back to "soft". The exit code is not
    // looked at: with its one mesh left out, the scene has nothing to export, and the note is what
    // counts.
    ma += "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
          "createNode polySoftEdge -n \"soft\";\n"
          "connectAttr \"soft.out\" \"soft.ip\";\nconnectAttr \"soft.out\" \"tShape.i\";\n" +
          member("tShape");
    const Exported e = exportScene(ma);
    EXPECT_TRUE(contains(e.run.err, "left out mesh \"tShape\": its geometry comes from \"soft\" (polySoftEdge)"))
        << e.run.err;
}

// The application adds the shape's tweaks to its creator's points: point 0 of the cube
// is its corner at (-1, -0.5, 0.5), moved up by 10.
TEST(MayaAsciiScene, TweaksOnAShapeFromHistoryMoveTheGeneratedPoints) {
    std::string ma = kHead;
    // The mesh carries a tweak for one point but no points itself, so the tweak has to wait until
    // the creator's points exist. The corner's y goes from -0.5 to 9.5, which no untouched corner
    // can reach.
    ma += "createNode transform -n \"pCube1\";\ncreateNode mesh -n \"pCubeShape1\" -p \"pCube1\";\n"
          "\tsetAttr -s 1 \".pt\";\n\tsetAttr \".pt[0]\" -type \"float3\" 0 10 0;\n"
          "createNode polyCube -n \"polyCube1\";\n\tsetAttr \".w\" 2;\n"
          "connectAttr \"polyCube1.out\" \"pCubeShape1.i\";\n" +
          member("pCubeShape1");
    const Exported e = exportScene(ma, {"--triangulate"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    ASSERT_EQ(e.groups.size(), 1u);
    // How many triangles meet at the moved point depends on how the quads are split, so the test
    // asks for at least one moved corner and no exact number. Corners that have not moved must
    // still be at y 0.5 or -0.5.
    int moved = 0;
    for (const Triangle& t : e.groups[0].triangles)
        for (const Corner& c : t) {
            if (std::fabs(c.position.y() - 9.5) < 1e-6) {
                ++moved;
                EXPECT_NEAR(c.position.x(), -1.0, 1e-6);
                EXPECT_NEAR(c.position.z(), 0.5, 1e-6);
            } else {
                EXPECT_NEAR(std::fabs(c.position.y()), 0.5, 1e-6);
            }
        }
    EXPECT_GT(moved, 0);
}

TEST(MayaAsciiScene, AShapeFromHistoryThatIsNotBuiltIsLeftOutByName) {
    std::string ma = kHead;
    // The creator is a type that is not built. The second mesh shows that this costs one shape and
    // not the export: the status stays 0 and one geometry is written.
    ma += "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
          "createNode polyHelix -n \"polyHelix1\";\nconnectAttr \"polyHelix1.out\" \"tShape.i\";\n";
    ma += "createNode transform -n \"u\";\n";
    ma += meshNode({"uShape", "u", kTriangle, {{0, 1, 2}}});
    ma += member("tShape") + member("uShape");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "left out mesh \"tShape\": its geometry comes from \"polyHelix1\" (polyHelix)"))
        << e.run.err;
    EXPECT_EQ(e.groups.size(), 1u);
}

TEST(MayaAsciiScene, InfoListsTheSceneAsTheApplicationHoldsIt) {
    std::string ma = kHead;
    ma += "createNode transform -n \"one\";\ncreateNode transform -n \"two\";\n";
    ma += meshNode({"triShape", "one", kTriangle, {{0, 1, 2}}});
    ma += "parent -s -nc -r -add \"|one|triShape\" \"two\";\n";
    ma += shadingGroup("red", "lambert", "1 0 0");
    // The instances go to different sets, one made in the scene and one that exists without being
    // created. The listing below must therefore describe a shader the text does not mention,
    // lambert1 with its default colour.
    ma += "connectAttr \"triShape.iog[0]\" \"redSG.dsm\" -na;\nconnectAttr \"triShape.iog[1]\" \":initialShadingGroup.dsm\" -na;\n";
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    const RunResult run = runOsghost({"info", dir.file("scene.ma")}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The shape is made once but printed under each of its parents, with instance numbers that
    // start from 0.
    EXPECT_TRUE(contains(run.out, "  one (transform)\n    triShape (mesh, instance 0 of 2)\n"
                                  "  two (transform)\n    triShape (mesh, instance 1 of 2)\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "set redSG: shader red (lambert), color 1 0 0, no texture\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "set initialShadingGroup: shader lambert1 (lambert), color 0.5 0.5 0.5")) << run.out;
}

// The fixture that also seeds the fuzzer: two instances, per-face sets, a texture,
// polyCube history and a default shader the file sets a colour on.
TEST(MayaAsciiScene, TheShadedCubeFixtureExportsWhole) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--triangulate", modelPath("shaded_cube.ma"), "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "geometries: 4\n  triangles:  36\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "textures:   wood.png\n")) << run.out;
    const osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgt"));
    ASSERT_TRUE(root.valid());
    // Added up by colour because there are four geometries and three colours, so one colour is
    // spread over two of them. The sums 8, 4 and 24 make the 36 triangles of the summary.
    std::map<std::array<float, 3>, std::size_t> trianglesByColor;
    for (const TriangleGroup& g : exportedTriangles(*root)) trianglesByColor[g.color] += g.triangles.size();
    EXPECT_EQ(trianglesByColor, (std::map<std::array<float, 3>, std::size_t>{
                                    {{1, 0, 0}, 8}, {{0.5f, 0.5f, 0.5f}, 4}, {{0.4f, 0.4f, 0.4f}, 24}}));
}

// The application finds parents once the whole file is read: a `parent` or a -p may
// name a node the file makes further on.
TEST(MayaAsciiScene, AParentMadeLaterInTheFileTakesItsChildren) {
    std::string ma = kHead;
    // At this point neither "up" nor "g" exists, and the later parent command also runs before "g"
    // is made. Once resolved, the chain is g, up, t, tShape, with the moves (5, 0, 0) and (0, 3,
    // 0), so corner (1, 0, 0) ends at (6, 3, 0).
    ma += "createNode transform -n \"t\" -p \"up\";\n";
    ma += meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}});
    ma += "createNode transform -n \"up\";\n\tsetAttr \".t\" -type \"double3\" 0 3 0;\nparent \"up\" \"g\";\n"
          "createNode transform -n \"g\";\n\tsetAttr \".t\" -type \"double3\" 5 0 0;\n";
    ma += member("tShape");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_FALSE(contains(e.run.err, "left out")) << e.run.err;
    EXPECT_EQ(compareGroups({group(kGrey, {{Point{6, 3, 0}, Point{7, 3, 0}, Point{6, 4, 0}}})}, e.groups), "");
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    const RunResult info = runOsghost({"info", dir.file("scene.ma")}, dir.path());
    EXPECT_TRUE(contains(info.out, "  g (transform)\n    up (transform)\n      t (transform)\n        tShape (mesh)\n"))
        << info.out;
}

// The plane has 400 by 250 quads, which is 100,000 faces numbered 0 to 99999, or 200,000
// triangles. The components text must start with the number of quoted items, as a componentList
// value does, and names the faces that go into redSG.
std::string planeScene(const std::string& components) {
    return std::string(kHead) + "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
           "\tsetAttr \".iog[0].og[0].gcl\" -type \"componentList\" " + components + ";\n"
           "createNode polyPlane -n \"p\";\n\tsetAttr \".sw\" 400;\n\tsetAttr \".sh\" 250;\n"
           "connectAttr \"p.out\" \"tShape.i\";\n" + shadingGroup("red", "lambert", "1 0 0") +
           "connectAttr \"tShape.iog.og[0]\" \"redSG.dsm\" -na;\n";
}

// Puts the count first and then the quoted items, so repeated("f[0]", 2) gives 2 "f[0]" "f[0]",
// ready to use as a componentList.
std::string repeated(const std::string& item, int times) {
    std::string text = std::to_string(times);
    for (int i = 0; i < times; ++i) text += " \"" + item + "\"";
    return text;
}

// A set holds each face once however often its component lists name it: the cost is
// the mesh's faces, not the ranges' claims (2000 whole ranges of a 100,000-face plane
// once took gigabytes).
TEST(MayaAsciiScene, ComponentListsCostNoMoreThanTheFacesTheyName) {
    // The second case covers the plane twice over in different ways: two ranges that overlap from
    // 50000 to 60000, one face again, and the wildcard. In the third, faces 10 to 19 are ten quads
    // and so 20 triangles; counting face 12 twice would give 22.
    const struct {
        const char* name;
        std::string components;
        std::size_t triangles;  // the set's, after triangulation
    } cases[] = {
        {"the whole plane 2000 times", repeated("f[0:99999]", 2000), 200000},
        {"overlapping ranges", "4 \"f[50000:99999]\" \"f[0:60000]\" \"f[7]\" \"f[*]\"", 200000},
        {"a range and a face inside it", "2 \"f[10:19]\" \"f[12]\"", 20},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeText(dir.file("plane.ma"), planeScene(c.components));
        // The memory limit is part of the test: a reader that stored each range's faces would run
        // into it in the first case, where 2000 ranges claim 200 million faces.
        const RunResult run =
            runOsghost({"export", "--triangulate", "--max-memory", "1G", dir.file("plane.ma"), "out.osgb"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        const osg::ref_ptr<osg::Node> root = osgDB::readNodeFile(dir.file("out.osgb"));
        ASSERT_TRUE(root.valid()) << c.name;
        // Counts the red set alone, as its triangles are what the component lists decide.
        std::size_t red = 0;
        for (const TriangleGroup& g : exportedTriangles(*root))
            if (g.color == kRed) red += g.triangles.size();
        EXPECT_EQ(red, c.triangles) << c.name;
    }
}

// A 3 KB file of 22 levels of two-parent instancing holds 4M paths to one triangle,
// of which one is in a set. Kept per path, they overrun 1G: the export then says out of
// memory and the limit (an allocation that fails in the plug-in too), never the
// plug-in's "UNKNOWN ERROR"; kept only as exported, the triangle is written.
TEST(MayaAsciiScene, ManyPathsAreWrittenOrSaidToRunOutOfMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "an AddressSanitizer build sets no address-space limit";
    std::string ma = std::string(kHead) + "createNode transform -n \"x22\";\ncreateNode transform -n \"y22\";\n";
    // Runs downwards so that both parents of a node exist before it does. Each level hangs under x
    // and y of the level above, which doubles the paths: x21 has 2, x20 has 4, and x0 has 2 to the
    // power of 22, or 4,194,304.
    for (int level = 21; level >= 0; --level)
        for (const std::string name : {"x", "y"}) {
            const std::string node = name + std::to_string(level), above = std::to_string(level + 1);
            ma += "createNode transform -n \"" + node + "\" -p \"x" + above + "\";\nparent -add \"" + node + "\" \"y" +
                  above + "\";\n";
        }
    // The link names .iog without an index, so one instance out of the millions is in the set and
    // one triangle is the right result.
    ma += meshNode({"tShape", "x0", kTriangle, {{0, 1, 2}}}) + member("tShape");
    TempDir dir;
    writeText(dir.file("scene.ma"), ma);
    const RunResult run =
        runOsghost({"export", "--max-memory", "1G", "--timeout", "120", dir.file("scene.ma"), "out.osgb"}, dir.path());
    EXPECT_FALSE(contains(run.err, "UNKNOWN")) << run.err;
    // Both outcomes are accepted, but each strictly: a written file must hold exactly that one
    // triangle, and a failure must be status 2 with the full message about the limit.
    if (run.exitCode == 0) {
        const osg::ref_ptr<osg::Node> root = osgDB::readNodeFile(dir.file("out.osgb"));
        ASSERT_TRUE(root.valid());
        const std::vector<TriangleGroup> groups = exportedTriangles(*root);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].triangles.size(), 1u);
        return;
    }
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "osghost: out.osgb: export failed: out of memory during the export (the limit is "
                                  "1.0 GiB of address space; --max-memory sets it)\n"))
        << run.err;
}

// A strip of triangles large enough that its points, UVs, edges and faces are read on
// several threads, each array set in uneven chunks: every corner must keep its own
// position and UV.
TEST(MayaAsciiScene, ALargeMeshReadOnTheCoresKeepsEveryCorner) {
    constexpr int kPoints = 30000;
    // Positions and UVs repeat with different periods (2, 7, 64 and 5), and x grows throughout. A
    // chunk stored at the wrong offset, or UVs shifted against points, would therefore show up at
    // some corner.
    const auto point = [](int i) { return Point{i * 0.5, static_cast<double>(i % 2), (i % 7) * 0.25}; };
    const auto uv = [](int i) { return std::array<float, 2>{(i % 64) / 64.0f, (i % 5) * 0.25f}; };
    // Writes one array as several setAttr ranges that end at the cuts and at count. The cuts must
    // rise and lie between 0 and count. For 30000 points, cuts of 10 and 20010 give [0:9],
    // [10:20009] and [20010:29999], a very short chunk followed by long ones.
    const auto chunked = [](const std::string& attribute, int count, std::initializer_list<int> cuts, auto item) {
        std::string out;
        int first = 0;
        std::vector<int> ends(cuts);
        ends.push_back(count);
        for (const int end : ends) {
            out += "\tsetAttr \"." + attribute + "[" + std::to_string(first) + ":" + std::to_string(end - 1) + "]\"" +
                   (attribute == "fc" ? " -type \"polyFaces\"" : "");
            for (int i = first; i < end; ++i) out += item(i);
            out += ";\n";
            first = end;
        }
        return out;
    };
    // std::to_string writes six decimals, and that is enough here without rounding: the smallest
    // step is 1/64 = 0.015625, and the others are halves and quarters. The values read back can
    // thus be expected to match.
    const auto number = [](double x) { return " " + std::to_string(x); };
    std::string ma = std::string(kHead) + "createNode transform -n \"t\";\ncreateNode mesh -n \"tShape\" -p \"t\";\n"
                     "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n";
    ma += chunked("uvst[0].uvsp", kPoints, {17000}, [&](int i) { return number(uv(i)[0]) + number(uv(i)[1]); });
    ma += chunked("vt", kPoints, {10, 20010}, [&](int i) {
        const Point p = point(i);
        return number(p[0]) + number(p[1]) + number(p[2]);
    });
    // Edge i joins points i and i + 1; edge kPoints - 1 + i joins i and i + 2.
    ma += chunked("ed", 2 * kPoints - 3, {kPoints}, [&](int e) {
        const int from = e < kPoints - 1 ? e : e - (kPoints - 1), to = e < kPoints - 1 ? e + 1 : from + 2;
        return " " + std::to_string(from) + " " + std::to_string(to) + " 0";
    });
    // Face f has the corners f, f + 1 and f + 2. Its third edge is stored from f to f + 2 but
    // walked the other way, which the format writes as the negated index minus 1. For face 0 the
    // edges are 0, 1 and -30000, and the last means edge 29999 backwards, from point 2 to point 0.
    ma += chunked("fc", kPoints - 2, {9000}, [&](int f) {
        return "\n\t\tf 3 " + std::to_string(f) + " " + std::to_string(f + 1) + " " + std::to_string(-(kPoints - 1 + f) - 1) +
               "\n\t\tmu 0 3 " + std::to_string(f) + " " + std::to_string(f + 1) + " " + std::to_string(f + 2);
    });
    ma += member("tShape");
    const Exported e = exportScene(ma);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    TriangleGroup want = group(kGrey, {});
    // Built from the same point and uv functions as the scene text, not from what was read, with
    // the corners in the order the face's edges start from.
    for (int f = 0; f < kPoints - 2; ++f) {
        Triangle triangle;
        for (int k = 0; k < 3; ++k) {
            const Point p = point(f + k);
            triangle[k].position = osg::Vec3d(p[0], p[1], p[2]);
            triangle[k].uv = osg::Vec2(uv(f + k)[0], uv(f + k)[1]);
        }
        want.triangles.push_back(triangle);
    }
    EXPECT_EQ(compareGroups({want}, e.groups), "");
}

struct BrokenCase {
    const char* name;
    std::string text;
    std::string marker;  // the error names the line on which this begins
};
// GoogleTest finds this overload through the type's namespace and prints the case's name with it,
// where it would otherwise dump the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class MayaAsciiBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(MayaAsciiBroken, GivesStatusTwoWithTheLine) {
    const BrokenCase& c = GetParam();
    const std::size_t at = c.text.find(c.marker);
    ASSERT_NE(at, std::string::npos) << c.marker;
    // Line numbers start at 1, so it is one more than the newlines before the marker:
    // "currentUnit" has three header lines before it and gives 4. Since find takes the first
    // match, a marker has to be specific enough not to occur earlier in the text.
    const std::string line = std::to_string(1 + std::count(c.text.begin(), c.text.begin() + static_cast<long>(at), '\n'));
    TempDir dir;
    writeText(dir.file("broken.ma"), c.text);
    const RunResult run = runOsghost({"export", "--timeout", "60", dir.file("broken.ma"), "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "osghost: " + dir.file("broken.ma") + ":" + line + ": ")) << line << "\nin\n" << run.err;
    // A scene that is refused must not leave an output file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.osg")));
}

// The intact scene that the broken cases below are cut or edited from, so each differs from a
// valid file by one fault.
std::string triangleScene() {
    return std::string(kHead) + "createNode transform -n \"t\";\n" + meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}}) +
           member("tShape");
}

// Replaces the first match and throws when there is none. Without that, a change in the helper's
// spacing would quietly leave the scene intact and a case would no longer test its fault.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture lacks " + from);
    return text.replace(at, from.size(), to);
}

// Edge and face cases name index 9 among three points and 7 among three edges. The huge count
// claims two billion edges with three given, so the count must not be trusted for an allocation.
// The NUL case passes its length of 13, because a plain literal would end at the NUL. Index
// 4294967296 is 2 to the power of 32, one past what 32 bits hold. The parent cycle is reported at
// the second node, as that is the one that closes the loop.
INSTANTIATE_TEST_SUITE_P(
    Files, MayaAsciiBroken,
    testing::Values(BrokenCase{"Truncated", triangleScene().substr(0, triangleScene().find("f 3")), ".fc["},
                    BrokenCase{"UnbalancedQuote", triangleScene() + "select -ne \"t;\n", "select -ne"},
                    BrokenCase{"EdgeNamesAMissingPoint", edited(triangleScene(), "  2 0 0;", "  2 9 0;"), ".ed["},
                    BrokenCase{"FaceNamesAMissingEdge", edited(triangleScene(), "f 3 0 1 2", "f 3 0 1 7"), ".fc["},
                    BrokenCase{"HugeCount", edited(triangleScene(), "f 3 0 1 2", "f 2000000000 0 1 2"), ".fc["},
                    BrokenCase{"NulInsideANumber", edited(triangleScene(), "  2 0 0;", std::string("  2\0junk 0 0;", 13)),
                               ".ed["},
                    BrokenCase{"InstanceIndexBeyondAnyInteger",
                               edited(triangleScene(), "tShape.iog\"", "tShape.iog[4294967296]\""), "connectAttr"},
                    BrokenCase{"InstanceIndexOfLetters", edited(triangleScene(), "tShape.iog\"", "tShape.iog[x]\""),
                               "connectAttr"},
                    BrokenCase{"UnknownUnit", edited(triangleScene(), "-l centimeter", "-l furlong"), "currentUnit"},
                    BrokenCase{"ParentCycle",
                               triangleScene() + "createNode transform -n \"a\" -p \"b\";\ncreateNode transform -n \"b\" -p \"a\";\n",
                               "createNode transform -n \"b\""},
                    BrokenCase{"ParentIsAShape", triangleScene() + "createNode transform -n \"u\" -p \"tShape\";\n",
                               "createNode transform -n \"u\""},
                    BrokenCase{"InstancedUnderItself", triangleScene() + "parent -add \"t\" \"t\";\n", "parent -add"},
                    BrokenCase{"ShapeWithoutParent", edited(triangleScene(), "-p \"t\"", ""), "createNode mesh"}));

// --- scenes as the application shows them

struct ShownCase {
    const char* name;
    // Holds the scene without its header, which the test puts in front, so a case must not bring
    // its own.
    std::string text;
    std::vector<TriangleGroup> expected;
};
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class MayaAsciiShown : public testing::TestWithParam<ShownCase> {};

TEST_P(MayaAsciiShown, ExportsWhatTheApplicationShows) {
    const ShownCase& c = GetParam();
    const Exported e = exportScene(std::string(kHead) + c.text);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(compareGroups(c.expected, e.groups), "");
}

// The corners of kTriangle at a chosen depth. With kTwoPlaces, 0 is the instance under A and 5 the
// one under B.
std::array<Point, 3> triangleAt(double z) { return {Point{1, 0, z}, Point{2, 0, z}, Point{1, 1, z}}; }

// Writes no instance index: the full path itself has to say which instance is meant, as in
// "|B|triShape.iog".
std::string pathLink(const std::string& path, const std::string& set) {
    return "connectAttr \"" + path + ".iog\" \"" + set + ".dsm\" -na;\n";
}

// Two transforms at z 0 and z 5 and the red and blue shaders with their sets.
const std::string kTwoPlaces = "createNode transform -n \"A\";\ncreateNode transform -n \"B\";\n"
                               "\tsetAttr \".t\" -type \"double3\" 0 0 5;\n" +
                               shadingGroup("red", "lambert", "1 0 0") + shadingGroup("blue", "lambert", "0 0 1");

// A triangle under "t", in the set, with UVs for a texture.
std::string texturedTriangle(const std::string& set = ":initialShadingGroup") {
    // The UVs are given in corner order, and texturedGroup expects the same three values. Changing
    // one means changing the other.
    return "createNode transform -n \"t\";\n" +
           meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}, false, {{0, 0}, {1, 0}, {0, 1}}}) + member("tShape", set);
}

// The triangle shaded by a node of that type with the settings given: "mapSG" takes its
// outColor.
std::string shadedTriangle(const std::string& type, const std::string& lines) {
    // The lines go straight after the createNode, since a setAttr without a node name applies to
    // the node made last. They have to be whole statements with their own line ends.
    return "createNode transform -n \"t\";\n" + meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}}) +
           "createNode " + type + " -n \"map\";\n" + lines +
           "createNode shadingEngine -n \"mapSG\";\nconnectAttr \"map.oc\" \"mapSG.ss\";\n" + member("tShape", "mapSG");
}

// A lambert of the colour given, textured by file1.
std::string woodShader(const std::string& color) {
    // Links from a node called "file1", which the scene has to get from fileNode. The cases put
    // that text first.
    return shadingGroup("wood", "lambert", color) + "connectAttr \"file1.oc\" \"wood.c\";\n";
}

// Its triangle as exported: the texture named, UVs as mapped.
TriangleGroup texturedGroup(std::array<float, 3> color, const std::string& texture) {
    TriangleGroup g = group(color, {triangleAt(0)}, texture);
    const std::array<osg::Vec2, 3> uvs{osg::Vec2(0, 0), osg::Vec2(1, 0), osg::Vec2(0, 1)};
    for (Triangle& t : g.triangles)
        for (int k = 0; k < 3; ++k) t[k].uv = uvs[k];
    return g;
}

// The settings follow the createNode directly, for the same reason as in shadedTriangle.
std::string fileNode(const std::string& lines) { return "createNode file -n \"file1\";\n" + lines; }

// In the first case B's link is written before A's, so numbering instances by the order of links
// would swap the colours. In the second, the shape has one parent but that parent has two: |A|T|S
// is instance 0 and |B|T|S is instance 1. The gain of 0.5 must not darken the expected white. In
// the two cases with double settings, the long and the short name are one attribute, and the later
// line counts. A setAttr with flags and no value must not reset the colour.
INSTANTIATE_TEST_SUITE_P(
    Scenes, MayaAsciiShown,
    testing::Values(
        ShownCase{"SetLinksByPathPickTheInstance",
                  kTwoPlaces + meshNode({"triShape", "A", kTriangle, {{0, 1, 2}}}) +
                      "parent -s -nc -r -add \"|A|triShape\" \"B\";\n" + pathLink("|B|triShape", "blueSG") +
                      pathLink("|A|triShape", "redSG"),
                  {group(kRed, {triangleAt(0)}), group(kBlue, {triangleAt(5)})}},
        ShownCase{"InstancesOfAShapeCountEveryPathAbove",
                  kTwoPlaces + "createNode transform -n \"T\" -p \"A\";\n" +
                      meshNode({"S", "T", kTriangle, {{0, 1, 2}}}) + "parent -add \"|A|T\" \"B\";\n" +
                      pathLink("|B|T|S", "blueSG") + "connectAttr \"S.iog[0]\" \"redSG.dsm\" -na;\n",
                  {group(kRed, {triangleAt(0)}), group(kBlue, {triangleAt(5)})}},
        ShownCase{"APathWithNamesakesResolvesFromTheRoot",
                  kTwoPlaces + "createNode transform -n \"tgt\" -p \"A\";\n" +
                      meshNode({"s", "|A|tgt", kTriangle, {{0, 1, 2}}}) + "createNode transform -n \"tgt\" -p \"B\";\n" +
                      meshNode({"s", "|B|tgt", kTriangle, {{0, 1, 2}}}) + pathLink("|A|tgt|s", "redSG") +
                      pathLink("|B|tgt|s", "blueSG"),
                  {group(kRed, {triangleAt(0)}), group(kBlue, {triangleAt(5)})}},
        ShownCase{"AShaderConnectedToTheDefaultSet",
                  "createNode transform -n \"t\";\n" + meshNode({"tShape", "t", kTriangle, {{0, 1, 2}}}) +
                      member("tShape") + "createNode lambert -n \"red\";\n\tsetAttr \".c\" -type \"float3\" 1 0 0;\n"
                      "connectAttr \"red.oc\" \":initialShadingGroup.ss\";\n",
                  {group(kRed, {triangleAt(0)})}},
        ShownCase{"ATextureConnectedToTheDefaultShader",
                  texturedTriangle() + fileNode("\tsetAttr \".ftn\" -type \"string\" \"wood.png\";\n") +
                      "connectAttr \"file1.oc\" \":lambert1.c\";\n",
                  {texturedGroup(kGrey, "wood.png")}},
        ShownCase{"AFileNodesColourGainIsNoColour",
                  fileNode("\tsetAttr \".ftn\" -type \"string\" \"wood.png\";\n"
                               "\tsetAttr \".cg\" -type \"float3\" 0.5 0.5 0.5;\n") + woodShader("1 1 1") +
                      texturedTriangle("woodSG"),
                  {texturedGroup({1, 1, 1}, "wood.png")}},
        ShownCase{"TheColourSetLastWinsWhateverItsSpelling",
                  shadedTriangle("shadingMap", "\tsetAttr \".color\" -type \"float3\" 0 0 1;\n"
                                               "\tsetAttr \".c\" -type \"float3\" 1 0 0;\n"),
                  {group(kRed, {triangleAt(0)})}},
        ShownCase{"TheTextureNameSetLastWinsWhateverItsSpelling",
                  fileNode("\tsetAttr \".fileTextureName\" -type \"string\" \"stone.png\";\n"
                               "\tsetAttr \".ftn\" -type \"string\" \"wood.png\";\n") + woodShader("1 1 1") +
                      texturedTriangle("woodSG"),
                  {texturedGroup({1, 1, 1}, "wood.png")}},
        ShownCase{"ASettingOfFlagsOnlyKeepsTheColour",
                  shadedTriangle("shadingMap", "\tsetAttr \".c\" -type \"float3\" 1 0 0;\n\tsetAttr -k on \".c\";\n"),
                  {group(kRed, {triangleAt(0)})}}));

}  // namespace
