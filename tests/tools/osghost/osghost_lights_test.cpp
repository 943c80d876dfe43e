// osghost fills the scene's lights from a Maya ASCII scene and from model files
// (glTF's KHR_lights_punctual, COLLADA and FBX, as Assimp reads them); exported with
// --lights and read back with OpenSceneGraph, each light is where and what the file
// says. The expected GL
// values are worked out by hand from the file's attributes.
#include "maya_ascii_fixture.h"
#include "tool_test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/NodeVisitor>
#include <osg/io_utils>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

namespace {

struct SeenLight {
    osg::ref_ptr<const osg::Light> light;
    osg::Matrixd world;
};

// The light sources of the written file, by name.
std::map<std::string, SeenLight> lightsIn(const std::string& file) {
    struct Collect : osg::NodeVisitor {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        std::map<std::string, SeenLight> found;
        void apply(osg::Group& group) override {
            if (auto* source = dynamic_cast<osg::LightSource*>(&group))
                found[source->getName()] = {source->getLight(), osg::computeLocalToWorld(getNodePath())};
            traverse(group);
        }
    } collect;
    osg::ref_ptr<osg::Node> root = readSceneFile(file);
    EXPECT_TRUE(root) << "cannot read " << file;
    if (root) root->accept(collect);
    return collect.found;
}

struct Expected {
    const char* name;
    osg::Vec4 ambient, diffuse, position;
    osg::Vec3 direction;    // checked for spots
    osg::Vec3 attenuation;  // constant, linear, quadratic
    float cutoff, exponent;
};

void expectNear(const osg::Vec4& got, const osg::Vec4& want, const std::string& what) {
    EXPECT_LT((got - want).length(), 1e-4f) << what << ": " << got << ", not " << want;
}

void expectLights(const std::map<std::string, SeenLight>& found, const std::vector<Expected>& expected) {
    EXPECT_EQ(found.size(), expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = found.find(e.name);
        ASSERT_NE(it, found.end());
        const osg::Light& l = *it->second.light;
        expectNear(l.getAmbient(), e.ambient, "ambient");
        expectNear(l.getDiffuse(), e.diffuse, "diffuse");
        expectNear(l.getPosition() * it->second.world, e.position, "position");
        if (e.cutoff < 180) {
            osg::Vec3 direction = osg::Matrixd::transform3x3(l.getDirection(), it->second.world);
            direction.normalize();
            expectNear(osg::Vec4(direction, 0), osg::Vec4(e.direction, 0), "direction");
        }
        EXPECT_FLOAT_EQ(l.getConstantAttenuation(), e.attenuation[0]);
        EXPECT_FLOAT_EQ(l.getLinearAttenuation(), e.attenuation[1]);
        EXPECT_FLOAT_EQ(l.getQuadraticAttenuation(), e.attenuation[2]);
        EXPECT_NEAR(l.getSpotCutoff(), e.cutoff, 1e-3);
        EXPECT_NEAR(l.getSpotExponent(), e.exponent, 1e-3);
    }
}

std::string groundAnd(const std::string& lights) {
    return "//Maya ASCII 2020 scene\nrequires maya \"2020\";\ncurrentUnit -l centimeter -a degree -t film;\n"
           "createNode transform -n \"ground\";\n" +
           meshNode(MeshSpec("groundShape", "ground", {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 1, 2}})) + lights +
           "connectAttr \"groundShape.iog\" \":initialShadingGroup.dsm\" -na;\n";
}

// Short names, long names and channels as the application writes them; an area light
// comes as a point light, a volume light not at all.
const char* const kMayaLights = R"(createNode transform -n "bulb";
	setAttr ".t" -type "double3" 1 2 3 ;
createNode pointLight -n "bulbShape" -p "bulb";
	setAttr ".cl" -type "float3" 1 0.5 0.25 ;
	setAttr ".in" 2;
	setAttr ".de" 1;
createNode transform -n "spot";
	setAttr ".t" -type "double3" 0 5 0 ;
	setAttr ".r" -type "double3" -90 0 0 ;
createNode spotLight -n "spotShape" -p "spot";
	setAttr ".ca" 40;
	setAttr ".pa" 10;
	setAttr ".dro" 2;
	setAttr ".de" 2;
createNode transform -n "sun";
	setAttr ".r" -type "double3" -90 0 0 ;
createNode directionalLight -n "sunShape" -p "sun";
	setAttr ".colorR" 0.5;
	setAttr ".intensity" 1.5;
createNode transform -n "fill";
createNode ambientLight -n "fillShape" -p "fill";
	setAttr ".in" 0.5;
	setAttr ".as" 0.2;
createNode transform -n "panel";
	setAttr ".t" -type "double3" 0 0 4 ;
createNode areaLight -n "panelShape" -p "panel";
	setAttr ".in" 3;
createNode transform -n "fog";
createNode volumeLight -n "fogShape" -p "fog";
)";

const osg::Vec4 kBlack(0, 0, 0, 1);

TEST(OsghostLights, MayaAsciiLightsAreWhereAndWhatTheSceneSays) {
    TempDir dir;
    writeText(dir.file("lights.ma"), groundAnd(kMayaLights));
    const RunResult run = runOsghost({"export", "--lights", "lights.ma", "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out + run.err, "area light \"panelShape\" is made a point light")) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "\n  lights:     5\n")) << run.out;
    EXPECT_TRUE(
        contains(readFile(dir.file("out.osgt.log")),
                 "WARNING: light \"fogShape\" is not written: only point, spot, directional and ambient lights are"));
    // The spot: cut off at 20 + 10 degrees, 2 + ln 0.5 / ln cos 25 degrees.
    expectLights(lightsIn(dir.file("out.osgt")),
                 {{"bulbShape", kBlack, {2, 1, 0.5f, 1}, {1, 2, 3, 1}, {}, {0, 1, 0}, 180, 0},
                  {"spotShape", kBlack, {1, 1, 1, 1}, {0, 5, 0, 1}, {0, -1, 0}, {0, 0, 1}, 30, 9.045875f},
                  {"sunShape", kBlack, {0.75f, 1.5f, 1.5f, 1}, {0, 1, 0, 0}, {}, {1, 0, 0}, 180, 0},
                  {"fillShape", {0.4f, 0.4f, 0.4f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0, 0, 0, 1}, {}, {1, 0, 0}, 180, 0},
                  {"panelShape", kBlack, {3, 3, 3, 1}, {0, 0, 4, 1}, {}, {1, 0, 0}, 180, 0}});

    // Z-up and metres, kept: (x, y, z) is (x, -z, y), lengths and the decay's distance
    // in metres.
    const RunResult turned = runOsghost(
        {"export", "--lights", "--up", "z", "--metres", "--keep-hierarchy", "--verify", "lights.ma", "turned.osgb"},
        dir.path());
    ASSERT_EQ(turned.exitCode, 0) << turned.err;
    const auto found = lightsIn(dir.file("turned.osgb"));
    ASSERT_TRUE(found.count("bulbShape") && found.count("spotShape"));
    expectNear(found.at("bulbShape").light->getPosition() * found.at("bulbShape").world, {0.01f, -0.03f, 0.02f, 1},
               "bulb");
    EXPECT_FLOAT_EQ(found.at("bulbShape").light->getLinearAttenuation(), 100);
    EXPECT_FLOAT_EQ(found.at("spotShape").light->getQuadraticAttenuation(), 10000);
    osg::Vec3 down =
        osg::Matrixd::transform3x3(found.at("spotShape").light->getDirection(), found.at("spotShape").world);
    down.normalize();
    expectNear(osg::Vec4(down, 0), {0, 0, -1, 0}, "spot direction");
}

TEST(OsghostLights, HostileLightValuesAreRefusedWithTheirLine) {
    const struct {
        const char* name;
        const char* setting;
        const char* message;
    } cases[] = {
        {"decay beyond cubic", "\tsetAttr \".de\" 7;\n", "decay rate 7 is none of 0 (none), 1 (linear), 2 (quadratic)"},
        {"intensity no number", "\tsetAttr \".in\" -type \"string\" \"bright\";\n", "lights.ma:"},
        {"colour beyond a float", "\tsetAttr \".cl\" -type \"float3\" 1e39 1 1;\n", "is beyond what the host keeps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeText(dir.file("lights.ma"),
                  groundAnd(std::string("createNode transform -n \"bulb\";\n"
                                        "createNode pointLight -n \"bulbShape\" -p \"bulb\";\n") +
                            c.setting));
        const RunResult run = runOsghost({"export", "--lights", "lights.ma", "out.osgt"}, dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
}

// Assimp gives glTF's colour x intensity as one colour, cones as half angles, and the
// inverse square as (0, 0, 1); the light shines down the -Z of its node. A light of no
// finite values is left out with a note.
TEST(OsghostLights, GltfPunctualLightsComeThroughAssimp) {
    TempDir dir;
    writeText(dir.file("lights.gltf"), R"({"asset": {"version": "2.0"},
 "extensionsUsed": ["KHR_lights_punctual"],
 "extensions": {"KHR_lights_punctual": {"lights": [
   {"type": "point", "color": [1, 0.5, 0.25], "intensity": 2},
   {"type": "spot", "color": [1, 1, 1], "intensity": 1, "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.6}},
   {"type": "directional", "color": [0.5, 0.5, 0.5], "intensity": 1},
   {"type": "point", "color": [1, 1, 1], "intensity": 1e39}]}},
 "scene": 0, "scenes": [{"nodes": [0, 1, 2, 3, 4]}],
 "nodes": [{"name": "tri", "mesh": 0},
   {"name": "bulb", "translation": [1, 2, 3], "extensions": {"KHR_lights_punctual": {"light": 0}}},
   {"name": "spot", "translation": [0, 5, 0], "rotation": [-0.7071068, 0, 0, 0.7071068],
    "extensions": {"KHR_lights_punctual": {"light": 1}}},
   {"name": "sun", "rotation": [-0.7071068, 0, 0, 0.7071068], "extensions": {"KHR_lights_punctual": {"light": 2}}},
   {"name": "blaze", "extensions": {"KHR_lights_punctual": {"light": 3}}}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
 "buffers": [{"byteLength": 44,
   "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
   {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})");
    const RunResult run = runOsghost({"export", "--lights", "lights.gltf", "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Beyond a float, Assimp's colour x intensity is no number.
    EXPECT_TRUE(contains(run.out + run.err, "left out light \"blaze\": a value of it is no number"))
        << run.out << run.err;
    // The spot: inner 0.2 and outer 0.6 radians are a cone of 0.4 and a penumbra of
    // 0.4; cut off at 0.6 radians (34.3775 degrees), half strength at 0.4 radians:
    // ln 0.5 / ln cos 0.4 = 8.42947.
    expectLights(lightsIn(dir.file("out.osgt")),
                 {{"bulbShape", kBlack, {2, 1, 0.5f, 1}, {1, 2, 3, 1}, {}, {0, 0, 1}, 180, 0},
                  {"spotShape", kBlack, {1, 1, 1, 1}, {0, 5, 0, 1}, {0, -1, 0}, {0, 0, 1}, 34.37747f, 8.42947f},
                  {"sunShape", kBlack, {0.5f, 0.5f, 0.5f, 1}, {0, 1, 0, 0}, {}, {1, 0, 0}, 180, 0}});
}

// Each light of the model, as Assimp reads it, against the written file: its light
// number in the file's order, world place or direction, colour, spot cut-off and decay.
void expectAssimpsLights(const std::string& model, const std::string& written, unsigned int count) {
    const auto found = lightsIn(written);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(model, 0);
    ASSERT_TRUE(scene && scene->mNumLights == count) << importer.GetErrorString();
    EXPECT_EQ(found.size(), count);
    for (unsigned int i = 0; i < scene->mNumLights; ++i) {
        const aiLight& light = *scene->mLights[i];
        SCOPED_TRACE(light.mName.C_Str());
        const auto it = found.find(std::string(light.mName.C_Str()) + "Shape");
        ASSERT_NE(it, found.end());
        const osg::Light& written = *it->second.light;
        EXPECT_EQ(written.getLightNum(), static_cast<int>(i));
        aiMatrix4x4 world;
        for (const aiNode* node = scene->mRootNode->FindNode(light.mName); node; node = node->mParent)
            world = node->mTransformation * world;
        const aiVector3D place = world * light.mPosition;
        aiVector3D direction = aiMatrix3x3(world) * light.mDirection;
        direction.Normalize();
        const osg::Vec4 position = written.getPosition() * it->second.world;
        if (light.mType == aiLightSource_DIRECTIONAL) {
            expectNear(position, {-direction.x, -direction.y, -direction.z, 0}, "towards the light");
        } else {
            expectNear(position, {place.x, place.y, place.z, 1}, "position");
        }
        const bool ambient = light.mType == aiLightSource_AMBIENT;
        const aiColor3D c = ambient && light.mColorDiffuse.IsBlack() ? light.mColorAmbient : light.mColorDiffuse;
        expectNear(ambient ? written.getAmbient() : written.getDiffuse(), {c.r, c.g, c.b, 1}, "colour");
        if (ambient) expectNear(written.getDiffuse(), kBlack, "diffuse");
        if (light.mType == aiLightSource_SPOT) {
            osg::Vec3 aim = osg::Matrixd::transform3x3(written.getDirection(), it->second.world);
            aim.normalize();
            expectNear(osg::Vec4(aim, 0), {direction.x, direction.y, direction.z, 0}, "direction");
            // Full strength within the inner cone, none beyond the outer one.
            EXPECT_NEAR(written.getSpotCutoff(), std::min(90.0, light.mAngleOuterCone * 180 / std::acos(-1.0)), 1e-3);
        } else {
            EXPECT_EQ(written.getSpotCutoff(), 180);
        }
        // Each decay's power as the file's attenuation has it at its highest.
        const bool quadratic = light.mAttenuationQuadratic > 0 && light.mType != aiLightSource_DIRECTIONAL && !ambient;
        EXPECT_EQ(written.getQuadraticAttenuation(), quadratic ? 1 : 0);
    }
}

// Assimp's own COLLADA model of five lights (Debian's assimp-testmodels), given a
// triangle to export: each light comes where and as what Assimp reads it from the file.
TEST(OsghostLights, AssimpsColladaLightsComeWhereTheFilePutsThem) {
    const std::string model = "/usr/share/assimp/models/Collada/lights.dae";
    if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::string text = readFile(model);
    const std::string::size_type scenes = text.find("  <library_visual_scenes>"),
                                 end = text.find("    </visual_scene>");
    ASSERT_TRUE(scenes != std::string::npos && end != std::string::npos && scenes < end);
    // It holds no geometry, and a file of no triangles is no export.
    text.insert(end,
                "      <node id=\"tri\" name=\"tri\" type=\"NODE\"><instance_geometry url=\"#tri-mesh\"/></node>\n");
    text.insert(scenes, R"(  <library_geometries><geometry id="tri-mesh"><mesh>
    <source id="tri-pos"><float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
)");
    TempDir dir;
    writeText(dir.file("lights.dae"), text);
    const RunResult run = runOsghost({"export", "--lights", "lights.dae", "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out + run.err,
                         "light \"Lamp\": its attenuation (1.000000, 0.000000, 0.001111) is made "
                         "the host's decay rate 2"))
        << run.out << run.err;
    expectAssimpsLights(dir.file("lights.dae"), dir.file("out.osgt"), 5);
}

// Debian's FBX model of two lamps and a mesh.
TEST(OsghostLights, AssimpsFbxLightsComeWhereTheFilePutsThem) {
    const std::string model = "/usr/share/assimp/models/FBX/global_settings.fbx";
    if (!std::filesystem::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    TempDir dir;
    const RunResult run = runOsghost({"export", "--lights", model, "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectAssimpsLights(model, dir.file("out.osgt"), 2);
}

}  // namespace
