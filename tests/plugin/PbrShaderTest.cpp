// Physically based shaders, which have no "color": with pbr_shaders their base colour
// and its texture, with materials the rest of what the fixed-function state can show.
#include "Harness.h"

#include <osg/BlendFunc>
#include <osg/Material>

#include <functional>

namespace {

using harness::Export;
using harness::PluginTest;

using harness::withOptions;

// A shading set "<name>SG" of a shader node of that type with only the plugs given.
struct Plugs {
    // Each entry becomes a compound plug whose children are the plug name plus R, G and B, so
    // "baseColor" gets baseColorR, baseColorG and baseColorB.
    std::vector<std::pair<std::string, std::array<double, 3>>> colours;
    // A plug left out here does not exist on the node at all, which is not the same as zero: the
    // exporter then has to fall back on a default for the type.
    std::vector<std::pair<std::string, double>> numbers;
};
// Returns the shading set, since that is what a mesh is assigned to. A test that needs the shader
// itself looks it up by name with standin::findNode.
MObject pbrSet(const std::string& name, const std::string& type, const Plugs& plugs) {
    MObject set = standin::createShadingSet(name + "SG");
    // The API type is the generic one whatever the type name, even for "lambert", so only the type
    // string tells one shader from another.
    MObject shader = standin::createNode(name, type, MFn::kDependencyNode);
    for (const auto& [plug, rgb] : plugs.colours)
        standin::addCompoundPlug(shader, plug, {plug + "R", plug + "G", plug + "B"}, {rgb[0], rgb[1], rgb[2]});
    for (const auto& [plug, value] : plugs.numbers) standin::addNumberPlug(shader, plug, value);
    // The connection below needs this plug as its source; its black value stands apart from the
    // colours under test.
    standin::addCompoundPlug(shader, "outColor", {"outColorR", "outColorG", "outColorB"}, {0, 0, 0});
    standin::connect(shader, "outColor", set, "surfaceShader");
    return set;
}

// The log line for a shader without a usable colour. In the case table it also serves as the mark
// that no geometry is expected.
const char* const kNoColour =
    "WARNING: Shader node of this set doesn't have \"color\" plug! / colorPlug: status == MS::kFailure";

// One shader node, the options to export it with, and what must come out. The name becomes the
// suffix of the test's name, so it has to be unique and made of letters and digits.
struct BaseColourCase {
    const char* name;
    const char* type;
    Plugs plugs;
    const char* options;
    std::string line;                 // the lookup's line after "ShaderNodeName: s"
    // Colour after the weight is applied, without alpha. Cases whose line is kNoColour leave it
    // empty, as it is not read for them.
    std::array<float, 3> colour;      // when exported
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BaseColourCase; without it a failing case would be printed as raw bytes.
void PrintTo(const BaseColourCase& c, std::ostream* out) { *out << c.name; }

class PbrBaseColour : public PluginTest, public testing::WithParamInterface<BaseColourCase> {};

TEST_P(PbrBaseColour, IsTheColourTimesItsWeight) {
    const BaseColourCase& c = GetParam();
    // The shader is always named "s", which is what the log search below relies on.
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, pbrSet("s", c.type, c.plugs));
    const Export out = exportScene("scene.osgt", withOptions(c.options));
    EXPECT_EQ(out.status, MS::kSuccess) << out.log;
    const auto shader = std::find(out.logLines.begin(), out.logLines.end(), "ShaderNodeName: s");
    // Both the name line and the one after it must exist before shader[1] is read; the first test
    // also keeps shader + 1 from stepping past the end.
    ASSERT_TRUE(shader != out.logLines.end() && shader + 1 != out.logLines.end()) << out.log;
    EXPECT_EQ(shader[1], c.line);
    // Compares the text, not the pointer, because line is a std::string.
    const bool exported = c.line != kNoColour;
    ASSERT_EQ(out.geometryCount(), exported ? 1u : 0u) << out.log;
    if (exported) {
        // The comparison is exact, so a new case needs numbers whose product comes out as the same
        // float, such as 0.5 x 0.25 = 0.125.
        EXPECT_EQ(harness::overallColor(*out.geometry(0)), osg::Vec4f(c.colour[0], c.colour[1], c.colour[2], 1));
    }
}

// Names the type, so it fits standardSurface cases only; the other types spell out their own line.
const std::string kStandardLine = "Colour from baseColor x base: the standardSurface has no \"color\" plug";

// The cases cover weights present and missing, the option off, and types or plugs that must not
// take the new path. OpenPbrSurface has both weights to show which one counts: 0.5 x 0.25 gives
// 0.125, where "base" would give 0.25. In TurnedOff the later pair wins. With a "color" plug the
// ordinary lookup is used and "base" is ignored: 0.5 stays 0.5.
INSTANTIATE_TEST_SUITE_P(
    Shaders, PbrBaseColour,
    testing::Values(
        BaseColourCase{"StandardSurface", "standardSurface", {{{"baseColor", {0.5, 0.25, 1}}}, {{"base", 0.5}}},
                       "pbr_shaders=1;", kStandardLine, {0.25f, 0.125f, 0.5f}},
        // The weight the node lacks is its type's default: 1 for standardSurface,
        // 0.8 for aiStandardSurface.
        BaseColourCase{"StandardSurfaceWithoutBase", "standardSurface", {{{"baseColor", {0.5, 0.25, 1}}}, {}},
                       "pbr_shaders=1;", kStandardLine, {0.5f, 0.25f, 1}},
        BaseColourCase{"AiStandardSurfaceWithoutBase", "aiStandardSurface", {{{"baseColor", {1, 0.5, 0}}}, {}},
                       "pbr_shaders=1;", "Colour from baseColor x base: the aiStandardSurface has no \"color\" plug",
                       {0.8f, 0.4f, 0}},
        BaseColourCase{"OpenPbrSurface", "openPBRSurface",
                       {{{"baseColor", {0.5, 1, 0.25}}}, {{"baseWeight", 0.25}, {"base", 0.5}}}, "pbr_shaders=1;",
                       "Colour from baseColor x baseWeight: the openPBRSurface has no \"color\" plug",
                       {0.125f, 0.25f, 0.0625f}},
        // Its opacity is no weight of the colour.
        BaseColourCase{"UsdPreviewSurface", "usdPreviewSurface",
                       {{{"diffuseColor", {0.75, 0.5, 0.25}}}, {{"opacity", 0.5}}}, "pbr_shaders=1;",
                       "Colour from diffuseColor: the usdPreviewSurface has no \"color\" plug", {0.75f, 0.5f, 0.25f}},
        BaseColourCase{"WithoutTheOption", "standardSurface", {{{"baseColor", {0.5, 0.25, 1}}}, {{"base", 0.5}}},
                       "", kNoColour, {}},
        BaseColourCase{"TurnedOff", "standardSurface", {{{"baseColor", {0.5, 0.25, 1}}}, {{"base", 0.5}}},
                       "pbr_shaders=1;pbr_shaders=0;", kNoColour, {}},
        BaseColourCase{"AnotherTypeWithABaseColour", "GLSLShader", {{{"baseColor", {0.5, 0.25, 1}}}, {{"base", 0.5}}},
                       "pbr_shaders=1;", kNoColour, {}},
        BaseColourCase{"AListedTypeWithAColour", "standardSurface",
                       {{{"color", {0.5, 0.25, 1}}, {"baseColor", {1, 1, 1}}}, {{"base", 0.5}}}, "pbr_shaders=1;",
                       "WARNING: No texture file node was found!", {0.5f, 0.25f, 1}},
        BaseColourCase{"ALambertKeepsItsColour", "lambert", {{{"color", {0.5, 0.25, 1}}, {"baseColor", {1, 1, 1}}}, {}},
                       "pbr_shaders=1;", "WARNING: No texture file node was found!", {0.5f, 0.25f, 1}}),
    [](const testing::TestParamInfo<BaseColourCase>& info) { return std::string(info.param.name); });

// A node of a listed type that has neither colour is left out as today.
TEST_F(PluginTest, PbrShaderWithoutEitherColourIsLeftOut) {
    // Only the weight is given, so there is nothing for it to multiply.
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, pbrSet("s", "standardSurface", {{}, {{"base", 1}}}));
    const Export out = exportScene("scene.osgt", withOptions("pbr_shaders=1;"));
    // A shader without a colour costs its mesh, not the export.
    EXPECT_EQ(out.status, MS::kSuccess);
    EXPECT_TRUE(out.logHasSequence({"ShaderNodeName: s", kNoColour})) << out.log;
    EXPECT_EQ(out.geometryCount(), 0u);
}

TEST_F(PluginTest, PbrBaseColourTextureIsFoundUpstreamOfIt) {
    MObject set = pbrSet("s", "standardSurface", {{{"baseColor", {1, 1, 1}}}, {}});
    MObject file = standin::createFileTexture("sFile", "/maps/brick.png");
    // The baseColor plug must already exist to be connected, which is why pbrSet was given a value
    // for it.
    standin::connect(file, "outColor", standin::findNode("s"), "baseColor");
    // A file feeding another plug of the shader is not its colour's.
    standin::addNumberPlug(standin::findNode("s"), "specularRoughness", 0.5);
    standin::connect(standin::createFileTexture("roughFile", "/maps/rough.png"), "outColor", standin::findNode("s"),
                     "specularRoughness");
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    const Export out = exportScene("scene.osgt", withOptions("pbr_shaders=1;"));
    ASSERT_EQ(out.geometryCount(), 1u) << out.log;
    // The image is compared by file name, while the log line below carries the full path.
    EXPECT_EQ(harness::imageName(*out.geometry(0)), "brick.png");
    EXPECT_TRUE(out.logHasSequence({"ShaderNodeName: s", kStandardLine, "Texture file name: /maps/brick.png"}))
        << out.log;
}

// Null both without a state set and without a material in it, so callers assert on the result
// first. The geometry keeps ownership.
const osg::Material* materialOf(const osg::Geometry& g) {
    const osg::StateSet* state = g.getStateSet();
    return state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
}

// The rule: diffuse the colour x (1 - metalness); specular ((1 - m) 0.04 + m colour) x
// (1 - roughness); shininess 128 (1 - roughness)^2; alpha the mean opacity x
// (1 - transmission); emission its weight x its colour.
TEST_F(PluginTest, PbrMaterialsFollowTheStatedRule) {
    // Half transparent by opacity, and by transmission.
    harness::meshUnder("a", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                       pbrSet("glass", "standardSurface",
                              {{{"baseColor", {1, 0.5, 0.25}}, {"opacity", {0.25, 0.5, 0.75}}},
                               {{"base", 1}, {"metalness", 0}, {"specularRoughness", 0.5}}}));
    // With base 0.5 the colour is 0.5 grey, and metalness 1 moves all of it from diffuse to
    // specular.
    harness::meshUnder("b", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                       pbrSet("thin", "aiStandardSurface",
                              {{{"baseColor", {1, 1, 1}}, {"emissionColor", {1, 0.5, 0}}},
                               {{"base", 0.5}, {"transmission", 0.5}, {"emission", 0.5}, {"metalness", 1},
                                {"specularRoughness", 0}}}));
    // The node's defaults where its plugs are missing: opaque, no emission.
    harness::meshUnder("c", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                       pbrSet("preview", "usdPreviewSurface",
                              {{{"diffuseColor", {0.5, 0.5, 0.5}}, {"emissiveColor", {0.25, 0, 0}}},
                               {{"metallic", 0.5}}}));
    // Both options are needed: the first finds the base colour, the second writes the material.
    // Geometries are then read in the order the meshes were made.
    const Export out = exportScene("scene.osgt", withOptions("pbr_shaders=1;materials=1;"));
    ASSERT_EQ(out.geometryCount(), 3u) << out.log;
    const osg::Material::Face face = osg::Material::FRONT;

    const osg::Material* glass = materialOf(*out.geometry(0));
    ASSERT_NE(glass, nullptr);
    // Alpha is the mean of the three opacities: (0.25 + 0.5 + 0.75) / 3 = 0.5.
    EXPECT_EQ(glass->getDiffuse(face), osg::Vec4(1, 0.5f, 0.25f, 0.5f));
    // Metalness 0 leaves the base colour out: 0.04 x (1 - 0.5) = 0.02 in each channel.
    EXPECT_EQ(glass->getSpecular(face), osg::Vec4(0.02f, 0.02f, 0.02f, 0.5f));
    EXPECT_FLOAT_EQ(glass->getShininess(face), 32.0f);
    // Black without an emission plug, yet the alpha is still carried, as in every colour of the
    // material.
    EXPECT_EQ(glass->getEmission(face), osg::Vec4(0, 0, 0, 0.5f));
    EXPECT_EQ(out.geometry(0)->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    EXPECT_NE(out.geometry(0)->getStateSet()->getAttribute(osg::StateAttribute::BLENDFUNC), nullptr);

    const osg::Material* thin = materialOf(*out.geometry(1));
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(thin->getDiffuse(face), osg::Vec4(0, 0, 0, 0.5f));  // a metal reflects no diffuse light
    // (0 x 0.04 + 1 x 0.5) x (1 - 0) = 0.5. Alpha comes from transmission alone, 1 - 0.5, as the
    // node has no opacity plug.
    EXPECT_EQ(thin->getSpecular(face), osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(thin->getShininess(face), 128.0f);
    // Weight 0.5 times (1, 0.5, 0); the base weight plays no part.
    EXPECT_EQ(thin->getEmission(face), osg::Vec4(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(out.geometry(1)->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);

    const osg::Material* preview = materialOf(*out.geometry(2));
    ASSERT_NE(preview, nullptr);
    // Half metal halves the diffuse: 0.5 x (1 - 0.5) = 0.25.
    EXPECT_EQ(preview->getDiffuse(face), osg::Vec4(0.25f, 0.25f, 0.25f, 1));
    // Roughness 0.5 by default: (0.5 x 0.04 + 0.5 x 0.5) x 0.5.
    EXPECT_FLOAT_EQ(preview->getSpecular(face).x(), 0.135f);
    EXPECT_FLOAT_EQ(preview->getShininess(face), 32.0f);
    // There is no emission weight on this node, so the colour passes unscaled.
    EXPECT_EQ(preview->getEmission(face), osg::Vec4(0.25f, 0, 0, 1));
    EXPECT_NE(out.geometry(2)->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
}

}  // namespace
