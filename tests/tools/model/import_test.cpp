// The importer's mapping of model files into the host scene, checked on the scene the
// stand-in then holds.
#include "model/build_scene.h"
#include "model/read_model.h"
#include "common/sanitizers.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace {

Model importModel(const std::string& file, bool triangulate = false) {
    ImportOptions options;
    options.triangulate = triangulate;
    Model model = readModel(modelPath(file), options);
    buildScene(model);
    return model;
}

MObject node(const std::string& name) {
    MObject found = standin::findNode(name);
    EXPECT_FALSE(found.isNull()) << "no node " << name;
    return found;
}

std::vector<std::string> names(const std::vector<MObject>& nodes) {
    std::vector<std::string> result;
    for (const MObject& n : nodes) result.push_back(standin::nodeName(n));
    return result;
}

// The faces of the shape (instance 0) that are members of the set.
std::vector<int> setFaces(const std::string& set, const std::string& shape, unsigned int instance = 0) {
    for (const standin::SetMember& m : standin::members(node(set)))
        if (m.mesh == node(shape) && m.instance == instance) return m.faces;
    return {};
}

TEST(ImportNodes, NamesAreKeptAndMadeUniqueAndMatricesAreTheFileLocalOnes) {
    importModel("instanced.gltf");
    EXPECT_EQ(names(standin::children(standin::world())), std::vector<std::string>{"ROOT"});
    EXPECT_EQ(names(standin::children(node("ROOT"))), (std::vector<std::string>{"box", "box1", "nodes[2]", "group"}));
    EXPECT_EQ(names(standin::children(node("group"))), std::vector<std::string>{"box2"});
    // glTF lists a matrix column after column; the host's rows are those columns.
    const double file[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 5, 0, 0, 1};
    const MMatrix box1 = standin::localMatrix(node("box1"));
    for (unsigned int i = 0; i < 16; ++i) EXPECT_EQ(box1(i / 4, i % 4), file[i]) << "element " << i;
    const MMatrix box = standin::localMatrix(node("box"));
    EXPECT_EQ(box(3, 0), 1.0);
    EXPECT_EQ(box(3, 1), 2.0);
    EXPECT_EQ(box(3, 2), 3.0);
    EXPECT_EQ(box(0, 3), 0.0);
}

TEST(ImportNodes, AnUnnamedNodeGetsAName) {
    importModel("cube.ply");  // Assimp leaves the PLY root unnamed
    EXPECT_EQ(names(standin::children(standin::world())), std::vector<std::string>{"transform"});
    EXPECT_EQ(names(standin::children(node("transform"))), std::vector<std::string>{"transformShape"});
}

// A chain of nodes deeper than Assimp's glTF reader gets through on the usual stack,
// all of one name: every level arrives, numbered in order.
TEST(ImportNodes, ADeepChainOfOneNameArrivesWhole) {
    if (kAddressSanitizer) GTEST_SKIP() << "under AddressSanitizer the reader keeps the usual stack";
    const int depth = 25000;
    std::string gltf = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)";
    for (int i = 1; i <= depth; ++i) gltf += R"({"name": "n", "children": [)" + std::to_string(i) + "]}, ";
    // The leaf holds one triangle.
    gltf += R"({"name": "leaf", "mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "buffers": [{"byteLength": 36,
                     "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
    TempDir dir;
    writeText(dir.file("deep.gltf"), gltf);
    buildScene(readModel(dir.file("deep.gltf"), ImportOptions()));
    MObject level = standin::world();
    for (int i = 0; i < depth; ++i) {
        const std::vector<MObject> below = standin::children(level);
        ASSERT_EQ(below.size(), 1u) << "level " << i;
        level = below[0];
        ASSERT_EQ(standin::nodeName(level), i == 0 ? "n" : "n" + std::to_string(i));
    }
    EXPECT_EQ(names(standin::children(level)), std::vector<std::string>{"leaf"});
    EXPECT_EQ(names(standin::children(node("leaf"))), std::vector<std::string>{"leafShape"});
}

struct InstancingCase {
    const char* file;
    const char* shape;
    std::vector<std::string> parents;
};
void PrintTo(const InstancingCase& c, std::ostream* out) { *out << c.file << ' ' << c.shape; }

class ImportInstancing : public testing::TestWithParam<InstancingCase> {};

TEST_P(ImportInstancing, NodesListingTheSameMeshesShareOneShape) {
    const InstancingCase& c = GetParam();
    importModel(c.file);
    EXPECT_EQ(names(standin::parents(node(c.shape))), c.parents);
    // Each instance is a member of its sets on its own.
    for (unsigned int instance = 0; instance < c.parents.size(); ++instance) {
        bool member = false;
        for (const MObject& set : standin::sets())
            for (const standin::SetMember& m : standin::members(set))
                member = member || (m.mesh == node(c.shape) && m.instance == instance);
        EXPECT_TRUE(member) << "instance " << instance;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportInstancing,
                         testing::Values(InstancingCase{"instanced.gltf", "boxShape", {"box", "box1"}},
                                         InstancingCase{"instanced.gltf", "nodes[2]Shape", {"nodes[2]"}},
                                         InstancingCase{"slabs.dae", "leftShape", {"left", "right"}},
                                         InstancingCase{"panel.obj", "panelShape", {"panel"}}));

struct MaterialCase {
    const char* file;
    const char* set;
    const char* shape;
    std::vector<int> faces;
    std::array<double, 3> color;
    // "" for none. The fixtures' textures are missing, so each is said to lie beside the
    // model under its file name.
    const char* texture;
};
void PrintTo(const MaterialCase& c, std::ostream* out) { *out << c.file << ' ' << c.set; }

class ImportMaterials : public testing::TestWithParam<MaterialCase> {};

TEST_P(ImportMaterials, EachMaterialIsAShaderWithASetHoldingItsFaces) {
    const MaterialCase& c = GetParam();
    importModel(c.file);
    EXPECT_EQ(setFaces(c.set, c.shape), c.faces);
    const MObject set = node(c.set);
    ASSERT_TRUE(set.hasFn(MFn::kShadingEngine));
    const MObject shader = standin::sourceNode(set, "surfaceShader");
    ASSERT_FALSE(shader.isNull());
    EXPECT_EQ(standin::numberValue(shader, "colorR"), c.color[0]);
    EXPECT_EQ(standin::numberValue(shader, "colorG"), c.color[1]);
    EXPECT_EQ(standin::numberValue(shader, "colorB"), c.color[2]);
    const MObject texture = standin::sourceNode(shader, "color");
    if (*c.texture == '\0') {
        EXPECT_TRUE(texture.isNull());
    } else {
        ASSERT_FALSE(texture.isNull());
        EXPECT_TRUE(texture.hasFn(MFn::kFileTexture));
        EXPECT_EQ(standin::textValue(texture, "fileTextureName"),
                  std::filesystem::canonical(modelPath("")).string() + "/" + c.texture);
    }
}

// Colours are the file's floats, widened.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImportMaterials,
    testing::Values(MaterialCase{"panel.obj", "redSG", "panelShape", {0}, {1, 0, 0}, ""},
                    MaterialCase{"panel.obj", "redSG", "bareShape", {0}, {1, 0, 0}, ""},
                    MaterialCase{"panel.obj", "woodSG", "panelShape", {1}, {0.25, 0.5, 0.75}, "wood.png"},
                    MaterialCase{"instanced.gltf", "blueSG", "boxShape", {0, 1}, {0.1f, 0.2f, 0.9f}, ""},
                    MaterialCase{"instanced.gltf", "brickSG", "boxShape", {2}, {1, 1, 1}, "brick.png"},
                    MaterialCase{"slabs.dae", "greenSG", "leftShape", {0}, {0.2f, 0.8f, 0.3f}, ""},
                    MaterialCase{"slabs.dae", "stoneSG", "leftShape", {1}, {1, 1, 1}, "stone.png"}));

TEST(ImportMaterials, OnlyMaterialsInUseBecomeShaders) {
    importModel("cube.ply");  // Assimp adds a default material to every scene
    std::size_t shadingSets = 0;
    for (const MObject& set : standin::sets()) shadingSets += set.hasFn(MFn::kShadingEngine) ? 1 : 0;
    EXPECT_EQ(shadingSets, 1u);
}

// An embedded image's name hint stands in for a file only where it is a file name;
// otherwise (an id such as glTF 1's "Image0001", or no hint) the shader has no texture.
TEST(ImportMaterials, EmbeddedTextureUsesItsNameHintOnlyWhereItIsAFileName) {
    const std::string gltf = readFile(modelPath("instanced.gltf"));
    const std::string external = "\"uri\": \"textures/brick.png\"";
    ASSERT_NE(gltf.find(external), std::string::npos);
    const std::string embedded = "\"uri\": \"data:image/png;base64,iVBORw0KGgo=\"";
    TempDir dir;
    auto withImage = [&](const std::string& image) {
        std::string text = gltf;
        return text.replace(text.find(external), external.size(), image);
    };
    writeText(dir.file("hinted.gltf"), withImage(embedded + ", \"name\": \"brick.png\""));
    writeText(dir.file("id.gltf"), withImage(embedded + ", \"name\": \"brick_image\""));
    writeText(dir.file("unnamed.gltf"), withImage(embedded));
    // glTF 1 names its images by id and gives the id as the hint.
    writeText(dir.file("version1.gltf"), R"({"asset": {"version": "1.0"}, "scene": "s", "scenes": {"s": {"nodes": ["n"]}},
        "nodes": {"n": {"name": "n", "meshes": ["m"]}},
        "meshes": {"m": {"primitives": [{"attributes": {"POSITION": "p"}, "material": "brick", "mode": 4}]}},
        "accessors": {"p": {"bufferView": "v", "byteOffset": 0, "componentType": 5126, "count": 3, "type": "VEC3"}},
        "bufferViews": {"v": {"buffer": "b", "byteOffset": 0, "byteLength": 36}},
        "buffers": {"b": {"byteLength": 36,
                          "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}},
        "images": {"Image0001": {"name": "Image0001", "uri": "data:image/png;base64,iVBORw0KGgo="}},
        "textures": {"t": {"source": "Image0001"}},
        "materials": {"brick": {"values": {"diffuse": "t"}}}})");

    buildScene(readModel(dir.file("hinted.gltf"), ImportOptions()));
    const MObject hinted = standin::sourceNode(standin::sourceNode(node("brickSG"), "surfaceShader"), "color");
    ASSERT_FALSE(hinted.isNull());
    EXPECT_EQ(standin::textValue(hinted, "fileTextureName"), "brick.png");

    for (const char* file : {"id.gltf", "unnamed.gltf", "version1.gltf"}) {
        const Model model = readModel(dir.file(file), ImportOptions());
        buildScene(model);
        EXPECT_TRUE(standin::sourceNode(standin::sourceNode(node("brickSG"), "surfaceShader"), "color").isNull()) << file;
        ASSERT_EQ(model.notes.size(), 1u) << file;
        EXPECT_NE(model.notes[0].find("\"brick\""), std::string::npos) << model.notes[0];
        EXPECT_NE(model.notes[0].find("no texture"), std::string::npos) << model.notes[0];
    }
}

double length(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(ImportNormals, GivenNormalsAreKeptExactly) {
    importModel("panel.obj");
    EXPECT_TRUE(standin::meshData(node("panelShape")).normals.empty());
    for (const auto& n : standin::meshData(node("panelShape")).floatNormals)
        EXPECT_EQ(n, (std::array<float, 3>{0, 0.6f, 0.8f}));
    importModel("instanced.gltf");
    const auto& normals = standin::meshData(node("boxShape")).floatNormals;
    ASSERT_EQ(normals.size(), 9u);
    EXPECT_EQ(normals[0], (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(normals[8], (std::array<float, 3>{0.6f, 0, 0.8f}));
}

struct GeneratedNormalsCase {
    const char* file;
    const char* shape;
    std::array<double, 3> flatNormal;  // of a single flat face; zero: not checked
};
void PrintTo(const GeneratedNormalsCase& c, std::ostream* out) { *out << c.file << ' ' << c.shape; }

class ImportGeneratedNormals : public testing::TestWithParam<GeneratedNormalsCase> {};

TEST_P(ImportGeneratedNormals, MeshesWithoutNormalsGetUnitSmoothNormals) {
    const GeneratedNormalsCase& c = GetParam();
    importModel(c.file);
    const standin::MeshData& data = standin::meshData(node(c.shape));
    ASSERT_EQ(data.floatNormals.size(), data.faceConnects.size());
    for (const auto& n : data.floatNormals) {
        EXPECT_NEAR(length({n[0], n[1], n[2]}), 1.0, 1e-6);
        if (length(c.flatNormal) > 0) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], c.flatNormal[i], 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportGeneratedNormals,
                         testing::Values(GeneratedNormalsCase{"panel.obj", "bareShape", {0, 0, 1}},
                                         GeneratedNormalsCase{"instanced.gltf", "nodes[2]Shape", {0, 1, 0}},
                                         GeneratedNormalsCase{"slabs.dae", "leftShape", {0, 0, 1}},
                                         GeneratedNormalsCase{"cube.ply", "transformShape", {0, 0, 0}}));

TEST(ImportUVs, FirstChannelAsGivenAndFacesWithoutUVsUnmapped) {
    importModel("panel.obj");
    const standin::MeshData& panel = standin::meshData(node("panelShape"));
    ASSERT_EQ(panel.uvs.size(), 7u);
    EXPECT_EQ(panel.uvs[2], (std::array<float, 2>{1, 1}));
    EXPECT_EQ(panel.uvs[5], (std::array<float, 2>{0.25f, 0.75f}));
    EXPECT_TRUE(standin::meshData(node("bareShape")).uvs.empty());
}

TEST(ImportPrimitives, PointsAndLinesAreLeftOutWithANote) {
    const Model model = importModel("panel.obj");
    EXPECT_EQ(standin::meshData(node("panelShape")).faceCounts, (std::vector<int>{4, 3}));
    ASSERT_EQ(model.notes.size(), 1u);
    EXPECT_EQ(model.notes[0], "left out 1 line primitives, which are not polygons");
}

struct CornersCase {
    const char* file;
    bool triangulate;
    const char* shape;
    std::vector<int> faceCounts;
};
void PrintTo(const CornersCase& c, std::ostream* out) { *out << c.file << (c.triangulate ? " triangulated" : " as given"); }

class ImportCorners : public testing::TestWithParam<CornersCase> {};

TEST_P(ImportCorners, PolygonsKeepTheirCornersUnlessTriangulated) {
    const CornersCase& c = GetParam();
    importModel(c.file, c.triangulate);
    EXPECT_EQ(standin::meshData(node(c.shape)).faceCounts, c.faceCounts);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImportCorners,
    testing::Values(CornersCase{"panel.obj", false, "panelShape", {4, 3}},
                    CornersCase{"panel.obj", true, "panelShape", {3, 3, 3}},
                    CornersCase{"slabs.dae", false, "leftShape", {4, 3}},
                    CornersCase{"slabs.dae", true, "leftShape", {3, 3, 3}},
                    CornersCase{"cube.ply", false, "transformShape", std::vector<int>(6, 4)},
                    CornersCase{"cube.ply", true, "transformShape", std::vector<int>(12, 3)}));

TEST(ImportCorners, TriangulatedFacesStayInTheirMaterialsSet) {
    importModel("panel.obj", true);
    EXPECT_EQ(setFaces("redSG", "panelShape"), (std::vector<int>{0, 1}));
    EXPECT_EQ(setFaces("woodSG", "panelShape"), (std::vector<int>{2}));
}

// Records made by hand, for what no ordinary file shows.
ModelMeshData triangle(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c, bool uvs) {
    ModelMeshData data;
    data.points = {a, b, c};
    data.faceCounts = {3};
    data.faceConnects = {0, 1, 2};
    data.normals.assign(3, {0, 0, 1});
    if (uvs) data.uvs = {{0, 0}, {1, 0}, {0, 1}};
    return data;
}

Model handMadeModel() {
    Model model;
    SurfaceShader red;
    red.color = {1, 0, 0};
    model.materials = {ModelMaterial{"world", red, FoundTexture()}};
    ModelMesh mapped{"mapped", triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true), true, 0, {}, {}};
    ModelMesh unmapped{"unmapped", triangle({0, 1, 0}, {1, 0, 0}, {-0.0f, 0, 0}, false), false, 0, {}, {}};
    model.meshes = {mapped, unmapped};
    model.nodes = {ModelNode{"", MMatrix(), -1, {0, 1}}, ModelNode{"world", MMatrix(), 0, {}}};
    return model;
}

TEST(BuildScene, MeshesOfOneNodeBecomeOneShapeWithMappedFlagsAndExactlySharedPoints) {
    buildScene(handMadeModel());
    const standin::MeshData& data = standin::meshData(node("transformShape"));
    EXPECT_EQ(data.faceCounts, (std::vector<int>{3, 3}));
    EXPECT_EQ(data.mapped, (std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(data.uvs.size(), 6u);
    EXPECT_EQ(data.uvs[4], (std::array<float, 2>{0, 0}));
    // (0, 1, 0) and (1, 0, 0) are shared; -0.0 stays a point of its own.
    EXPECT_EQ(data.points.size(), 4u);
    EXPECT_EQ(data.faceConnects, (std::vector<int>{0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(std::signbit(data.points[3][0]));
}

// A mesh in two lists must outlive the first shape made of it; one in a list seen
// before is not needed again.
TEST(BuildScene, MeshRecordsFreedAsTheyAreUsedGiveTheSceneTheWholeModelGives) {
    Model model = handMadeModel();
    model.nodes.push_back(ModelNode{"second", MMatrix(), 0, {1}});
    model.nodes.push_back(ModelNode{"again", MMatrix(), 0, {0, 1}});
    buildScene(static_cast<const Model&>(model));
    const standin::MeshData whole = standin::meshData(node("transformShape"));
    const standin::MeshData second = standin::meshData(node("secondShape"));
    buildScene(std::move(model));
    for (const ModelMesh& mesh : model.meshes) EXPECT_TRUE(mesh.data.faceConnects.empty());
    for (const auto& [name, expected] : {std::pair{"transformShape", whole}, std::pair{"secondShape", second}}) {
        const standin::MeshData& data = standin::meshData(node(name));
        EXPECT_EQ(data.points, expected.points) << name;
        EXPECT_EQ(data.faceConnects, expected.faceConnects) << name;
        EXPECT_EQ(data.floatNormals, expected.floatNormals) << name;
        EXPECT_EQ(data.uvs, expected.uvs) << name;
    }
    EXPECT_EQ(second.faceConnects, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(names(standin::parents(node("transformShape"))), (std::vector<std::string>{"transform", "again"}));
}

TEST(BuildScene, NamesTakenByTheHostOrEarlierNodesGetANumber) {
    buildScene(handMadeModel());
    // The material "world" is made when the first shape uses it, before the node "world".
    EXPECT_EQ(names(standin::children(node("transform"))), (std::vector<std::string>{"transformShape", "world2"}));
    EXPECT_EQ(standin::nodeName(standin::sourceNode(node("world1SG"), "surfaceShader")), "world1");
}

// The first free number, also past numbers that nodes took as their own names.
TEST(BuildScene, RepeatedNamesGetTheFirstFreeNumberInOrder) {
    Model model;
    model.nodes = {ModelNode{"root", MMatrix(), -1, {}}};
    for (const char* name : {"a", "a", "a3", "a", "a", "a1", "", "transform", "a"})
        model.nodes.push_back(ModelNode{name, MMatrix(), 0, {}});
    buildScene(model);
    EXPECT_EQ(names(standin::children(node("root"))),
              (std::vector<std::string>{"a", "a1", "a3", "a2", "a4", "a11", "transform", "transform1", "a5"}));
}

TEST(BuildScene, AMeshIndexOutOfRangeIsAnImportError) {
    Model model = handMadeModel();
    model.nodes[1].meshes = {7};
    EXPECT_THROW(buildScene(model), ImportError);
}

// --- animations

// A glTF file of float arrays, each its own accessor, in one buffer.
class GltfBuffer {
public:
    // The accessor of these values, `type` SCALAR, VEC3 or VEC4.
    int add(const std::vector<float>& values, const char* type) {
        const std::size_t offset = bytes_.size();
        bytes_.resize(offset + values.size() * 4);
        std::memcpy(bytes_.data() + offset, values.data(), values.size() * 4);
        const int components = std::string(type) == "SCALAR" ? 1 : std::string(type) == "VEC3" ? 3 : 4;
        const int index = static_cast<int>(views_.size());
        views_.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
                         std::to_string(values.size() * 4) + "}");
        std::string accessor = R"({"bufferView": )" + std::to_string(index) + R"(, "componentType": 5126, "count": )" +
                               std::to_string(values.size() / static_cast<std::size_t>(components)) + R"(, "type": ")" +
                               type + "\"";
        if (components == 1)  // animation inputs state their range
            accessor += ", \"min\": [" + std::to_string(values.front()) + "], \"max\": [" + std::to_string(values.back()) + "]";
        accessors_.push_back(accessor + "}");
        return index;
    }
    std::string json() const {
        return "\"accessors\": [" + joined(accessors_) + "], \"bufferViews\": [" + joined(views_) +
               "], \"buffers\": [{\"byteLength\": " + std::to_string(bytes_.size()) +
               ", \"uri\": \"data:application/octet-stream;base64," + base64() + "\"}]";
    }

private:
    static std::string joined(const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
        return out;
    }
    std::string base64() const {
        static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < bytes_.size(); i += 3) {
            std::uint32_t group = 0;
            const std::size_t n = std::min<std::size_t>(3, bytes_.size() - i);
            for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? bytes_[i + k] : 0);
            for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
        }
        return out;
    }
    std::vector<unsigned char> bytes_;
    std::vector<std::string> views_, accessors_;
};

// Row vectors: scale, turn about z, translate.
MMatrix trs(double scale, double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    MMatrix m;
    m(0, 0) = scale * c;
    m(0, 1) = scale * s;
    m(1, 0) = -scale * s;
    m(1, 1) = scale * c;
    m(2, 2) = scale;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// "move" translates mover, turns turner and scales grower, each on keys of its own;
// "spin" turns turner again over the same seconds, so it is moved on after "move";
// "bob" moves only bobber and keeps its seconds.
TEST(ImportAnimations, EachChannelMovesItsNodeAndSeveralAnimationsBecomeClips) {
    GltfBuffer buffer;
    const int triangle = buffer.add({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const float h = static_cast<float>(std::sqrt(0.5));
    const int moveTimes = buffer.add({0, 1, 2}, "SCALAR");
    const int moves = buffer.add({0, 0, 0, 10, 0, 0, 10, 5, 0}, "VEC3");
    const int turnTimes = buffer.add({0.5f, 1.5f}, "SCALAR");
    const int turns = buffer.add({0, 0, 0, 1, 0, 0, h, h}, "VEC4");
    const int growTimes = buffer.add({0, 2}, "SCALAR");
    const int grows = buffer.add({1, 1, 1, 3, 3, 3}, "VEC3");
    const int secondTimes = buffer.add({0, 1}, "SCALAR");
    const int spins = buffer.add({0, 0, h, h, 0, 0, 1, 0}, "VEC4");
    const int bobs = buffer.add({0, 0, 0, 0, 4, 0}, "VEC3");
    const auto channel = [](int sampler, int node, const char* path) {
        return R"({"sampler": )" + std::to_string(sampler) + R"(, "target": {"node": )" + std::to_string(node) +
               R"(, "path": ")" + path + "\"}}";
    };
    const auto sampler = [](int input, int output) {
        return R"({"input": )" + std::to_string(input) + R"(, "output": )" + std::to_string(output) + "}";
    };
    const std::string gltf =
        R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1, 2, 3, 4]}],
        "nodes": [{"name": "mover", "mesh": 0}, {"name": "turner"}, {"name": "grower", "translation": [0, 0, 7]},
                  {"name": "bobber"}, {"name": "still", "translation": [1, 2, 3]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": )" + std::to_string(triangle) + R"(}}]}],
        "animations": [
          {"name": "move", "channels": [)" + channel(0, 0, "translation") + ", " + channel(1, 1, "rotation") + ", " +
        channel(2, 2, "scale") + R"(], "samplers": [)" + sampler(moveTimes, moves) + ", " + sampler(turnTimes, turns) +
        ", " + sampler(growTimes, grows) + R"(]},
          {"name": "spin", "channels": [)" + channel(0, 1, "rotation") + R"(], "samplers": [)" +
        sampler(secondTimes, spins) + R"(]},
          {"name": "bob", "channels": [)" + channel(0, 3, "translation") + R"(], "samplers": [)" +
        sampler(secondTimes, bobs) + R"(]}],
        )" + buffer.json() + "}";
    TempDir dir;
    writeText(dir.file("moving.gltf"), gltf);
    {
        const Model model = readModel(dir.file("moving.gltf"), ImportOptions());
        ASSERT_EQ(model.animations.size(), 3u);
        buildScene(model);
    }  // osghost frees the import's records before the export samples the scene

    const double frame = 1.0 / 24;  // the scene counts in film frames
    const double spinStart = 2 + frame;
    const std::vector<standin::Clip> clips = standin::clips();
    ASSERT_EQ(clips.size(), 3u);
    const struct {
        const char* name;
        double start, end;
    } expectedClips[] = {{"move", 0, 2}, {"spin", spinStart, spinStart + 1}, {"bob", 0, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clips[i].name, expectedClips[i].name);
        EXPECT_NEAR(clips[i].start.as(MTime::kSeconds), expectedClips[i].start, 1e-9) << clips[i].name;
        EXPECT_NEAR(clips[i].end.as(MTime::kSeconds), expectedClips[i].end, 1e-9) << clips[i].name;
    }
    EXPECT_NEAR(MAnimControl::minTime().as(MTime::kSeconds), 0, 1e-9);
    EXPECT_NEAR(MAnimControl::maxTime().as(MTime::kSeconds), spinStart + 1, 1e-9);
    EXPECT_NEAR(MAnimControl::currentTime().as(MTime::kSeconds), 0, 1e-9);
    EXPECT_FALSE(MAnimUtil::isAnimated(node("still")));

    struct Sample {
        const char* node;
        double seconds;
        MMatrix expected;
    };
    const Sample samples[] = {
        {"mover", 0.5, trs(1, 0, 5, 0, 0)},
        {"mover", 1.5, trs(1, 0, 10, 2.5, 0)},
        {"mover", 3, trs(1, 0, 10, 5, 0)},  // after its keys: the last
        {"turner", 0.25, trs(1, 0, 0, 0, 0)},  // before its keys: the first
        {"turner", 1, trs(1, 45, 0, 0, 0)},    // halfway along the arc
        {"turner", 2, trs(1, 90, 0, 0, 0)},    // between the clips: where "move" left it
        {"turner", spinStart + 0.5, trs(1, 135, 0, 0, 0)},
        {"grower", 1, trs(2, 0, 0, 0, 7)},     // its own translation stays
        {"bobber", 0.5, trs(1, 0, 0, 2, 0)},
        {"still", 1, trs(1, 0, 1, 2, 3)},
    };
    for (const Sample& s : samples) {
        ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(s.seconds, MTime::kSeconds)));
        EXPECT_TRUE(standin::localMatrix(node(s.node)).isEquivalent(s.expected, 1e-6)) << s.node << " at " << s.seconds;
    }
}

// A model without animations leaves the scene's time as the host has it.
TEST(ImportAnimations, AStillModelKeepsTheHostsTime) {
    importModel("instanced.gltf");
    EXPECT_TRUE(standin::animatedTransforms().empty());
    EXPECT_TRUE(standin::clips().empty());
    EXPECT_EQ(MAnimControl::maxTime().value(), 24.0);
}

}  // namespace
