// osghost's import fills what the opt-in scene options read: each fixture is exported
// with --materials or --keep-hierarchy and the written file read back with
// OpenSceneGraph.
#include "osghost/read_back.h"
#include "tool_test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using Rgb = std::array<float, 3>;

// What a geometry's state set makes of its shader.
struct Look {
    Rgb color{};  // the geometry's overall colour: the shader's colour, which tells the geometries apart
    osg::Vec4 diffuse, ambient, specular, emission;  // the material's, front face (back is the same)
    float shininess = 0;
    bool transparentBin = false;  // in the transparent bin, blended by alpha
};

std::string describe(const osg::Vec4& v) {
    std::ostringstream text;
    text << v.r() << " " << v.g() << " " << v.b() << " " << v.a();
    return text.str();
}

class LookCollector : public osg::NodeVisitor {
public:
    LookCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geometry& geometry) override {
        const auto* colors = dynamic_cast<const osg::Vec4Array*>(geometry.getColorArray());
        const osg::StateSet* state = geometry.getStateSet();
        const auto* material =
            state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
        Look look;
        if (colors && !colors->empty()) look.color = {(*colors)[0].r(), (*colors)[0].g(), (*colors)[0].b()};
        if (!material) {
            missing.push_back(look.color);
            return;
        }
        const auto face = osg::Material::FRONT;
        EXPECT_TRUE(material->getDiffuseFrontAndBack() && material->getAmbientFrontAndBack() &&
                    material->getSpecularFrontAndBack() && material->getEmissionFrontAndBack() &&
                    material->getShininessFrontAndBack())
            << "the material differs between front and back";
        look.diffuse = material->getDiffuse(face);
        look.ambient = material->getAmbient(face);
        look.specular = material->getSpecular(face);
        look.emission = material->getEmission(face);
        look.shininess = material->getShininess(face);
        look.transparentBin = state->getRenderingHint() == osg::StateSet::TRANSPARENT_BIN &&
                              (state->getMode(GL_BLEND) & osg::StateAttribute::ON) &&
                              state->getAttribute(osg::StateAttribute::BLENDFUNC);
        looks[look.color] = look;
    }
    std::map<Rgb, Look> looks;  // by overall colour
    std::vector<Rgb> missing;   // geometries without a material
};

struct ExpectedLook {
    const char* shader;
    Rgb color;
    osg::Vec4 diffuse, ambient, specular, emission;
    float shininess;
    bool transparentBin;
};

void expectLooks(const std::string& file, const std::vector<ExpectedLook>& expected) {
    osg::ref_ptr<osg::Node> root = readSceneFile(file);
    ASSERT_TRUE(root) << "cannot read " << file;
    LookCollector collector;
    root->accept(collector);
    EXPECT_TRUE(collector.missing.empty()) << collector.missing.size() << " geometries have no material";
    ASSERT_EQ(collector.looks.size(), expected.size());
    for (const ExpectedLook& e : expected) {
        const auto found = collector.looks.find(e.color);
        ASSERT_NE(found, collector.looks.end()) << "no geometry of shader " << e.shader;
        const Look& look = found->second;
        const auto near = [](const osg::Vec4& a, const osg::Vec4& b) { return (a - b).length() < 1e-6f; };
        EXPECT_TRUE(near(look.diffuse, e.diffuse)) << e.shader << ": diffuse " << describe(look.diffuse);
        EXPECT_TRUE(near(look.ambient, e.ambient)) << e.shader << ": ambient " << describe(look.ambient);
        EXPECT_TRUE(near(look.specular, e.specular)) << e.shader << ": specular " << describe(look.specular);
        EXPECT_TRUE(near(look.emission, e.emission)) << e.shader << ": emission " << describe(look.emission);
        EXPECT_NEAR(look.shininess, e.shininess, 1e-4) << e.shader;
        EXPECT_EQ(look.transparentBin, e.transparentBin) << e.shader;
    }
}

struct LookCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name and text; the first is the model
    std::vector<ExpectedLook> expected;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class OsghostMaterials : public testing::TestWithParam<LookCase> {};

TEST_P(OsghostMaterials, EachGeometryGetsItsShadersLitMaterial) {
    const LookCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, text] : c.files) writeText(dir.file(name), text);
    const RunResult run =
        runOsghost({"export", "--materials", "--triangulate", dir.file(c.files.front().first), "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    expectLooks(dir.file("out.osgt"), c.expected);
}

const osg::Vec4 kNone(0, 0, 0, 1);

// One triangle per material, each in a place of its own.
std::string objTriangles(const std::vector<std::string>& materials) {
    std::ostringstream obj;
    obj << "mtllib looks.mtl\n";
    for (std::size_t i = 0; i < materials.size(); ++i)
        obj << "v " << i << " 0 0\nv " << i + 1 << " 0 0\nv " << i << " 1 0\nusemtl " << materials[i] << "\nf "
            << 3 * i + 1 << " " << 3 * i + 2 << " " << 3 * i + 3 << "\n";
    return obj.str();
}

// A triangle shaded by a Collada blinn with that shininess.
std::string colladaBlinn(double shininess) {
    std::ostringstream dae;
    dae << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_effects><effect id="satin-fx"><profile_COMMON><technique sid="common"><blinn>
    <ambient><color>0.05 0.1 0.15 1</color></ambient>
    <diffuse><color>0.25 0.5 0.75 1</color></diffuse>
    <specular><color>0.5 0.25 0.125 1</color></specular>
    <shininess><float>)" << shininess << R"(</float></shininess>
  </blinn></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="satin" name="satin"><instance_effect url="#satin-fx"/></material></library_materials>
  <library_geometries><geometry id="tri"><mesh>
    <source id="tri-pos"><float_array id="tri-pos-a" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#tri-pos-a" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
    <triangles material="satin-sym" count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene"><node id="tri" name="tri">
    <instance_geometry url="#tri"><bind_material><technique_common>
      <instance_material symbol="satin-sym" target="#satin"/>
    </technique_common></bind_material></instance_geometry>
  </node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
    return dae.str();
}

// A triangle mesh under its own transform, shaded by the set.
std::string maTriangle(const std::string& name, int place, const std::string& set) {
    std::ostringstream ma;
    ma << "createNode transform -n \"" << name << "\";\n\tsetAttr \".t\" -type \"double3\" " << 2 * place
       << " 0 0;\ncreateNode mesh -n \"" << name << "Shape\" -p \"" << name << "\";\n"
       << "\tsetAttr -s 3 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n\tsetAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n"
       << "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2;\n"
       << "connectAttr \"" << name << "Shape.iog\" \"" << set << ".dsm\" -na;\n";
    return ma.str();
}

// A shader of that type with these setAttr lines, and its set.
std::string maShader(const std::string& name, const std::string& type, const std::string& settings) {
    return "createNode " + type + " -n \"" + name + "\";\n" + settings + "createNode shadingEngine -n \"" + name +
           "SG\";\n\tsetAttr \".ro\" yes;\nconnectAttr \"" + name + ".oc\" \"" + name + "SG.ss\";\n";
}

std::string mayaAsciiLooks() {
    std::string ma = "//Maya ASCII 2020 scene\nrequires maya \"2020\";\ncurrentUnit -l centimeter -a degree -t film;\n";
    // Short names as the application writes them, and a long one.
    ma += maShader("shiny", "blinn",
                   "\tsetAttr \".c\" -type \"float3\" 0.2 0.4 0.6 ;\n\tsetAttr \".dc\" 0.5;\n"
                   "\tsetAttr \".sc\" -type \"float3\" 0.9 0.8 0.7 ;\n\tsetAttr \".ec\" 0.25;\n");
    // ".ic" is incandescence here, whatever it is on other node types; a channel set
    // after its colour overrides it.
    ma += maShader("glossy", "phong",
                   "\tsetAttr \".c\" -type \"float3\" 1 0 0 ;\n\tsetAttr \".ambc\" -type \"float3\" 0.1 0.1 0.1 ;\n"
                   "\tsetAttr \".ic\" -type \"float3\" 0 0.2 0 ;\n\tsetAttr \".sc\" -type \"float3\" 1 1 1 ;\n"
                   "\tsetAttr \".sr\" 0.3;\n\tsetAttr \".cp\" 50;\n");
    ma += maShader("rough", "phongE", "\tsetAttr \".c\" -type \"float3\" 0 1 0 ;\n\tsetAttr \".rn\" 0.25;\n");
    ma += maShader("glass", "lambert",
                   "\tsetAttr \".c\" -type \"float3\" 0 0 1 ;\n\tsetAttr \".diffuse\" 1;\n"
                   "\tsetAttr \".it\" -type \"float3\" 0.5 0.5 0.5 ;\n");
    ma += maTriangle("a", 0, "shinySG") + maTriangle("b", 1, "glossySG") + maTriangle("c", 2, "roughSG") +
          maTriangle("d", 3, "glassSG");
    return ma;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OsghostMaterials,
    testing::Values(
        // illum 2 is a phong with Ns as its exponent; the file's Kd is the diffuse colour
        // itself, and d its opacity. Without illum 2 a material has no highlight.
        LookCase{"ObjPhongAndLambert",
                 {{"looks.obj", objTriangles({"shiny", "matte"})},
                  {"looks.mtl",
                   "newmtl shiny\nKd 0.8 0.2 0.1\nKa 0.1 0.05 0.02\nKe 0.3 0.2 0.1\nKs 0.6 0.5 0.4\nNs 40\nd 0.25\n"
                   "illum 2\nnewmtl matte\nKd 0 0.5 1\nKs 1 1 1\nNs 10\nillum 1\n"}},
                 {{"shiny", {0.8f, 0.2f, 0.1f}, {0.8f, 0.2f, 0.1f, 0.25f}, {0.1f, 0.05f, 0.02f, 0.25f},
                   {0.6f, 0.5f, 0.4f, 0.25f}, {0.3f, 0.2f, 0.1f, 0.25f}, 40, true},
                  {"matte", {0, 0.5f, 1}, {0, 0.5f, 1, 1}, kNone, kNone, kNone, 0, false}}},
        // A shininess of 0 asks for no highlight.
        LookCase{"ObjPhongWithoutExponent",
                 {{"looks.obj", objTriangles({"flat"})}, {"looks.mtl", "newmtl flat\nKd 1 1 0\nKs 1 1 1\nNs 0\nillum 2\n"}},
                 {{"flat", {1, 1, 0}, {1, 1, 0, 1}, kNone, kNone, kNone, 0, false}}},
        // The blinn's eccentricity gives back the file's exponent.
        LookCase{"ColladaBlinn",
                 {{"satin.dae", colladaBlinn(40)}},
                 {{"satin", {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f, 1}, {0.05f, 0.1f, 0.15f, 1}, {0.5f, 0.25f, 0.125f, 1}, kNone, 40,
                   false}}},
        LookCase{"MayaAscii",
                 {{"looks.ma", mayaAsciiLooks()}},
                 {{"blinn", {0.2f, 0.4f, 0.6f}, {0.1f, 0.2f, 0.3f, 1}, kNone, {0.9f, 0.8f, 0.7f, 1}, kNone, 30, false},
                  {"phong", {1, 0, 0}, {0.8f, 0, 0, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.3f, 1, 1, 1}, {0, 0.2f, 0, 1}, 50, false},
                  // The application's defaults: specular colour 0.5, diffuse 0.8.
                  {"phongE", {0, 1, 0}, {0, 0.8f, 0, 1}, kNone, {0.5f, 0.5f, 0.5f, 1}, kNone, 96, false},
                  {"transparent lambert", {0, 0, 1}, {0, 0, 1, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 0.5f},
                   0, true}}}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

// --- the hierarchy

// The children of a group that are matrix transforms, by name.
std::map<std::string, const osg::MatrixTransform*> transformsBelow(const osg::Group& group) {
    std::map<std::string, const osg::MatrixTransform*> found;
    for (unsigned int i = 0; i < group.getNumChildren(); ++i)
        if (const auto* t = dynamic_cast<const osg::MatrixTransform*>(group.getChild(i))) found[t->getName()] = t;
    return found;
}

std::vector<std::string> names(const std::map<std::string, const osg::MatrixTransform*>& transforms) {
    std::vector<std::string> result;
    for (const auto& entry : transforms) result.push_back(entry.first);
    return result;
}

// The fixture's two nodes named "box" share one mesh; the second is renamed "box1" by
// the import, and the nodes without a mesh below them are not written.
TEST(OsghostKeepHierarchy, TransformsKeepTheirNamesAndMatricesAndInstancesShareOneGeode) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--keep-hierarchy", modelPath("instanced.gltf"), "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgt"));
    ASSERT_TRUE(root && root->asGroup());
    EXPECT_EQ(root->getName(), "Exported From Maya");
    const auto top = transformsBelow(*root->asGroup());
    ASSERT_EQ(names(top), std::vector<std::string>{"ROOT"});
    const auto nodes = transformsBelow(*top.at("ROOT"));
    ASSERT_EQ(names(nodes), (std::vector<std::string>{"box", "box1", "nodes[2]"}));

    // glTF lists a matrix column after column, which is row after row for row vectors.
    const double box1[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 5, 0, 0, 1};
    EXPECT_EQ(nodes.at("box1")->getMatrix(), osg::Matrixd(box1));
    EXPECT_EQ(nodes.at("box")->getMatrix(), osg::Matrixd::translate(1, 2, 3));
    EXPECT_EQ(nodes.at("nodes[2]")->getMatrix(), osg::Matrixd::scale(3, 3, 3));
    EXPECT_TRUE(top.at("ROOT")->getMatrix().isIdentity());

    ASSERT_EQ(nodes.at("box")->getNumChildren(), 1u);
    const osg::Geode* shared = nodes.at("box")->getChild(0)->asGeode();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->getName(), "boxShape");
    ASSERT_EQ(nodes.at("box1")->getNumChildren(), 1u);
    EXPECT_EQ(nodes.at("box1")->getChild(0), shared) << "the second instance has a geode of its own";
    EXPECT_EQ(shared->getNumParents(), 2u);
    // Its two materials, in the shape's own space.
    EXPECT_EQ(shared->getNumDrawables(), 2u);
}

// --optimize and --lod N reach the plug-in, and the summary tells what they did: a
// shuffled grid of 3,200 triangles beside five triangles of the same material.
TEST(OsghostRealTime, OptimizeAndLodAreTakenAndTold) {
    TempDir dir;
    std::ostringstream obj;
    const int n = 40;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) obj << "v " << x << " 0 " << z << "\n";
    obj << "o grid\n";
    std::vector<std::string> faces;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int a = z * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back("f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b) + "\n");
            faces.push_back("f " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n");
        }
    // A fixed stride through the faces, so that the order is far from the grid's.
    for (std::size_t i = 0; i < faces.size(); ++i) obj << faces[(i * 797) % faces.size()];
    for (int i = 0; i < 5; ++i) {
        obj << "v " << i << " 1 0\nv " << i + 1 << " 1 0\nv " << i << " 2 0\n";
        obj << "o small" << i << "\nf -3 -2 -1\n";
    }
    {
        std::ofstream file(dir.file("scene.obj"));
        file << obj.str();
    }
    const RunResult run =
        runOsghost({"export", "--optimize", "--lod", "3", "--verify", dir.file("scene.obj"), "out.osgb"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\n  lod:        3 levels (3200, 1600, 800 triangles) for 1 geometry of 300 triangles or "
                           "more; 5 smaller kept as they are\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n  optimize:   6 draw calls -> 2, ACMR "), std::string::npos) << run.out;
    osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgb"));
    ASSERT_TRUE(root && root->asGroup());
    EXPECT_EQ(root->asGroup()->getNumChildren(), 2u) << "the geode of the small ones and the grid's LOD";

    const RunResult bad = runOsghost({"export", "--lod", "x", dir.file("scene.obj"), "bad.osgb"}, dir.path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--lod needs a number of levels from 0 to 8, not \"x\""), std::string::npos) << bad.err;
}

// --- vertex colours and further UV sets of Assimp's models

// What every vertex of the file holds, as Assimp reads it: its colour (set 0) and its
// texture coordinates in sets 0 and 1.
struct VertexValues {
    std::set<std::array<float, 4>> colors;
    std::set<std::array<float, 4>> uvPairs;  // (u0, v0, u1, v1)
    std::size_t meshesWithColors = 0;
};

VertexValues assimpValues(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    VertexValues values;
    if (!scene) return values;
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        values.meshesWithColors += mesh.HasVertexColors(0) ? 1 : 0;
        for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
            if (mesh.HasVertexColors(0)) {
                const aiColor4D& c = mesh.mColors[0][v];
                // The written colours are within 0 to 1.
                values.colors.insert({std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                      std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)});
            }
            if (mesh.HasTextureCoords(1)) {
                const aiVector3D &a = mesh.mTextureCoords[0][v], &b = mesh.mTextureCoords[1][v];
                values.uvPairs.insert({a.x, a.y, b.x, b.y});
            }
        }
    }
    return values;
}

struct VertexValueCollector : osg::NodeVisitor {
    VertexValueCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geometry& g) override {
        const auto* colors = dynamic_cast<const osg::Vec4Array*>(g.getColorArray());
        if (colors && g.getColorArray()->getBinding() == osg::Array::BIND_PER_VERTEX) {
            ++values.meshesWithColors;
            for (const osg::Vec4& c : *colors) values.colors.insert({c.r(), c.g(), c.b(), c.a()});
        }
        const auto* unit0 = dynamic_cast<const osg::Vec2Array*>(g.getTexCoordArray(0));
        const auto* unit1 = dynamic_cast<const osg::Vec2Array*>(g.getTexCoordArray(1));
        if (unit0 && unit1 && unit0->size() == unit1->size())
            for (std::size_t i = 0; i < unit0->size(); ++i)
                values.uvPairs.insert({(*unit0)[i].x(), (*unit0)[i].y(), (*unit1)[i].x(), (*unit1)[i].y()});
    }
    VertexValues values;
};

// Each geometry's corners carry the file's colours and both UV sets' coordinates, paired
// as the file pairs them; the models are Debian's (assimp-testmodels).
TEST(OsghostVertexData, AssimpsColoursAndSecondUVSetReachTheFile) {
    const struct {
        const char* model;
        std::size_t meshesWithColors;
        bool twoUVSets;
    } cases[] = {{"/usr/share/assimp/models/Collada/kwxport_test_vcolors.dae", 3, false},
                 {"/usr/share/assimp/models/Collada/cube_with_2UVs.DAE", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (!std::filesystem::exists(c.model)) GTEST_SKIP() << "assimp-testmodels is not installed";
        const VertexValues expected = assimpValues(c.model);
        ASSERT_EQ(expected.meshesWithColors, c.meshesWithColors);
        ASSERT_EQ(expected.uvPairs.empty(), !c.twoUVSets);
        TempDir dir;
        // With lit materials the colours are the file's own, not tinted by the shader's.
        const RunResult run = runOsghost(
            {"export", "--materials", "--vertex-colors", "--uv-sets", c.model, "out.osgb"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgb"));
        ASSERT_TRUE(root.valid());
        VertexValueCollector collector;
        root->accept(collector);
        EXPECT_EQ(collector.values.meshesWithColors, expected.meshesWithColors);
        EXPECT_EQ(collector.values.colors, expected.colors);
        EXPECT_EQ(collector.values.uvPairs, expected.uvPairs);
    }
}

}  // namespace
