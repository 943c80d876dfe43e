// Physically based shaders of a Maya ASCII scene through osghost: their attributes read
// by short and long names, handed to the plug-in as plugs, and what the summary says of
// the sets an export leaves out. Colours are computed by hand from the attributes.
#include "maya_ascii_fixture.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/NodeVisitor>

#include <string>
#include <vector>

namespace {

const char* const kHead = "//Maya ASCII 2025 scene\n//Name: shaders.ma\nrequires maya \"2025\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

// A unit cube of six quads (twelve triangles once imported) at x, under transform name.
std::string cube(const std::string& name, double x) {
    std::vector<Point> points;
    for (int i = 0; i < 8; ++i) points.push_back({x + (i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    return "createNode transform -n \"" + name + "\";\n" +
           meshNode({name + "Shape", name, points,
                     {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}});
}

// A cube shaded by a node of that type with these setAttr lines.
std::string shadedCube(const std::string& name, double x, const std::string& type, const std::string& settings) {
    return cube(name, x) + "createNode " + type + " -n \"" + name + "Shader\";\n" + settings +
           "createNode shadingEngine -n \"" + name + "SG\";\nconnectAttr \"" + name + "Shader.oc\" \"" + name + "SG.ss\";\nconnectAttr \"" + name +
           "Shape.iog\" \"" + name + "SG.dsm\" -na;\n";
}

// One cube per shader type, each with its own colour and weight (short names, long
// names, channels), the defaults of an unset base and an unset baseColor, a file
// texture on baseColor, and a lambert that every export takes.
std::string shaderScene() {
    std::string ma = kHead;
    ma += shadedCube("standard", 0, "standardSurface",
                     "\tsetAttr \".b\" 0.5;\n\tsetAttr \".bc\" -type \"float3\" 0.8 0.4 0.2 ;\n");
    ma += shadedCube("arnold", 2, "aiStandardSurface",
                     "\tsetAttr \".base\" 0.5;\n\tsetAttr \".base_color\" -type \"float3\" 0.5 1 0.25 ;\n");
    ma += shadedCube("open", 4, "openPBRSurface",
                     "\tsetAttr \".baseWeight\" 0.25;\n\tsetAttr \".baseColor\" -type \"float3\" 1 0.5 0.25 ;\n");
    ma += shadedCube("preview", 6, "usdPreviewSurface",
                     "\tsetAttr \".dc\" -type \"float3\" 0.25 0.5 0.75 ;\n\tsetAttr \".opc\" 0.5;\n");
    // base unset: 1; the green channel by its short name, blue by its long one.
    ma += shadedCube("noBase", 8, "standardSurface",
                     "\tsetAttr \".bc\" -type \"float3\" 0.5 0.5 0.5 ;\n\tsetAttr \".bcg\" 0.25;\n"
                     "\tsetAttr \".baseColorB\" 1;\n");
    // baseColor unset: 0.8 each.
    ma += shadedCube("noColour", 10, "standardSurface", "\tsetAttr \".base\" 0.5;\n");
    // aiStandardSurface's own defaults: base 0.8 on white.
    ma += shadedCube("arnoldDefault", 12, "aiStandardSurface", "");
    ma += shadedCube("textured", 14, "standardSurface", "\tsetAttr \".b\" 0.5;\n");
    ma += "createNode file -n \"brick\";\n\tsetAttr \".ftn\" -type \"string\" \"brick.png\";\n"
          "connectAttr \"brick.oc\" \"texturedShader.bc\";\n";
    // usdPreviewSurface's colour unset (0.18), its texture on .dc.
    ma += shadedCube("previewTextured", 16, "usdPreviewSurface", "");
    ma += "createNode file -n \"grain\";\n\tsetAttr \".ftn\" -type \"string\" \"grain.png\";\n"
          "connectAttr \"grain.oc\" \"previewTexturedShader.dc\";\n";
    ma += shadedCube("matte", 18, "lambert", "\tsetAttr \".c\" -type \"float3\" 1 0 0 ;\n");
    return ma;
}

struct Exported {
    RunResult run;
    std::vector<TriangleGroup> groups;
    osg::ref_ptr<osg::Node> root;
};

Exported exportShaders(const std::string& ma, const std::vector<std::string>& options) {
    TempDir dir;
    writeText(dir.file("shaders.ma"), ma);
    writeText(dir.file("brick.png"), "image");
    writeText(dir.file("grain.png"), "image");
    std::vector<std::string> args{"export"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {dir.file("shaders.ma"), "out.osgt"});
    Exported e;
    e.run = runOsghost(args, dir.path());
    if (e.run.exitCode == 0) e.root = readSceneFile(dir.file("out.osgt"));
    if (e.root) e.groups = exportedTriangles(*e.root);
    return e;
}

struct Expected {
    std::array<float, 3> colour;
    std::string texture;
};

TEST(MayaAsciiPbrShaders, EachTypeGivesItsBaseColourTimesItsWeight) {
    const Exported e = exportShaders(shaderScene(), {"--pbr-shaders"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    const std::vector<Expected> expected = {
        {{0.4f, 0.2f, 0.1f}, ""},       // standardSurface: (0.8 0.4 0.2) x 0.5
        {{0.25f, 0.5f, 0.125f}, ""},    // aiStandardSurface: (0.5 1 0.25) x 0.5
        {{0.25f, 0.125f, 0.0625f}, ""}, // openPBRSurface: (1 0.5 0.25) x 0.25
        {{0.25f, 0.5f, 0.75f}, ""},     // usdPreviewSurface: diffuseColor alone
        {{0.5f, 0.25f, 1}, ""},         // base unset (1), channels set one by one
        {{0.4f, 0.4f, 0.4f}, ""},       // baseColor unset (0.8) x 0.5
        {{0.8f, 0.8f, 0.8f}, ""},       // aiStandardSurface unset: white x 0.8
        {{0.4f, 0.4f, 0.4f}, "brick.png"},
        {{0.18f, 0.18f, 0.18f}, "grain.png"},
        {{1, 0, 0}, ""},
    };
    ASSERT_EQ(e.groups.size(), expected.size()) << e.run.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.groups[i].color, expected[i].colour);
        EXPECT_EQ(e.groups[i].texture, expected[i].texture);
        EXPECT_EQ(e.groups[i].triangles.size(), 12u);
    }
    EXPECT_FALSE(contains(e.run.out, "left out")) << e.run.out;
}

// Without the option the sets are left out as before, and the summary says how many,
// of which types, and that --pbr-shaders would export them.
TEST(MayaAsciiPbrShaders, DefaultExportLeavesThemOutAndSaysSo) {
    const Exported e = exportShaders(shaderScene(), {});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    ASSERT_EQ(e.groups.size(), 1u);
    EXPECT_EQ(e.groups[0].color, (std::array<float, 3>{1, 0, 0}));
    EXPECT_TRUE(contains(e.run.out, "  left out:   9 shading sets whose shaders have no color (aiStandardSurface: 2, "
                                    "openPBRSurface: 1, standardSurface: 4, usdPreviewSurface: 2); --pbr-shaders "
                                    "would export them\n"))
        << e.run.out;
}

TEST(MayaAsciiPbrShaders, SummaryNamesTheOptionOnlyForTheSetsItWouldExport) {
    std::string ma = kHead;
    ma += shadedCube("standard", 0, "standardSurface", "");
    ma += shadedCube("glsl", 2, "GLSLShader", "");
    // A set without members is no set the export leaves out.
    ma += "createNode standardSurface -n \"unused\";\ncreateNode shadingEngine -n \"unusedSG\";\n"
          "connectAttr \"unused.oc\" \"unusedSG.ss\";\n";
    Exported e = exportShaders(ma, {});
    // Nothing is left to write: the failure names them.
    EXPECT_EQ(e.run.exitCode, 1);
    EXPECT_TRUE(contains(e.run.err, "    left out: 2 shading sets whose shaders have no color (GLSLShader: 1, "
                                    "standardSurface: 1); --pbr-shaders would export 1 of them\n"))
        << e.run.err;
    e = exportShaders(ma, {"--pbr-shaders"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(e.groups.size(), 1u);
    EXPECT_TRUE(contains(e.run.out, "  left out:   1 shading set whose shader has no color (GLSLShader: 1)\n"))
        << e.run.out;
    // Only the selection's sets count.
    e = exportShaders(ma, {"--select", "standard"});
    EXPECT_TRUE(contains(e.run.err, "    left out: 1 shading set whose shader has no color (standardSurface: 1); "
                                    "--pbr-shaders would export it\n"))
        << e.run.err;
}

std::vector<const osg::Geometry*> geometriesOf(osg::Node& root) {
    struct Collect : osg::NodeVisitor {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Drawable& d) override {
            if (const osg::Geometry* g = d.asGeometry()) found.push_back(g);
        }
        std::vector<const osg::Geometry*> found;
    } collect;
    root.accept(collect);
    return collect.found;
}

// With materials, a half-transparent standardSurface (opacity 0.5) and a
// usdPreviewSurface of opacity 0.5 are blended in the transparent bin; the opaque
// ones are not.
TEST(MayaAsciiPbrShaders, HalfTransparentShadersAreInTheTransparentBin) {
    std::string ma = kHead;
    ma += shadedCube("glass", 0, "standardSurface",
                     "\tsetAttr \".bc\" -type \"float3\" 1 0.5 0.25 ;\n"
                     "\tsetAttr \".o\" -type \"float3\" 0.5 0.5 0.5 ;\n"
                     "\tsetAttr \".e\" 1;\n\tsetAttr \".ec\" -type \"float3\" 0.25 0 0 ;\n");
    ma += shadedCube("solid", 2, "standardSurface", "\tsetAttr \".metalness\" 1;\n\tsetAttr \".sr\" 0;\n");
    ma += shadedCube("preview", 4, "usdPreviewSurface", "\tsetAttr \".opc\" 0.5;\n");
    const Exported e = exportShaders(ma, {"--pbr-shaders", "--materials"});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    const std::vector<const osg::Geometry*> geometries = geometriesOf(*e.root);
    ASSERT_EQ(geometries.size(), 3u);
    auto materialOf = [](const osg::Geometry& g) {
        const osg::StateSet* s = g.getStateSet();
        return s ? dynamic_cast<const osg::Material*>(s->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
    };
    const osg::Material::Face face = osg::Material::FRONT;
    const osg::Material* glass = materialOf(*geometries[0]);
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->getDiffuse(face), osg::Vec4(1, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(glass->getEmission(face), osg::Vec4(0.25f, 0, 0, 0.5f));
    EXPECT_EQ(geometries[0]->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    const osg::Material* solid = materialOf(*geometries[1]);
    ASSERT_NE(solid, nullptr);
    // A smooth metal: no diffuse light, its colour (0.8 x 1) as the highlight.
    EXPECT_EQ(solid->getDiffuse(face), osg::Vec4(0, 0, 0, 1));
    EXPECT_EQ(solid->getSpecular(face), osg::Vec4(0.8f, 0.8f, 0.8f, 1));
    EXPECT_FLOAT_EQ(solid->getShininess(face), 128.0f);
    EXPECT_NE(geometries[1]->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    EXPECT_EQ(geometries[2]->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
}

// A model's materials become shaders with a color whatever the model's shading (glTF's
// are physically based): the option changes nothing in their export.
TEST(MayaAsciiPbrShaders, ModelMaterialsExportAsWithoutTheOption) {
    TempDir dir;
    const RunResult plain = runOsghost({"export", modelPath("instanced.gltf"), "plain.osgt"}, dir.path());
    const RunResult pbr = runOsghost({"export", "--pbr-shaders", modelPath("instanced.gltf"), "pbr.osgt"}, dir.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(pbr.exitCode, 0) << pbr.err;
    EXPECT_EQ(readFile(dir.file("pbr.osgt")), readFile(dir.file("plain.osgt")));
}

}  // namespace
