#include "scene_fixture.h"
#include <functional>
#include <sstream>
#include <utility>

namespace {

// Everything the building calls can change, as text.
std::string describe() {
    std::ostringstream out;
    for (const MObject& n : standin::allNodes()) {
        out << standin::nodeName(n) << ":" << standin::typeName(n);
        if (n.hasFn(MFn::kDagNode)) {
            for (const MObject& p : standin::parents(n)) out << " <" << (p == standin::world() ? "world" : standin::nodeName(p));
            out << (standin::isIntermediate(n) ? " intermediate" : "");
        }
        if (n.hasFn(MFn::kMesh)) out << " faces=" << standin::meshData(n).faceCounts.size();
        if (n.hasFn(MFn::kSet))
            for (const auto& m : standin::members(n)) {
                out << " [" << standin::nodeName(m.mesh) << "#" << m.instance << (m.wholeObject ? " whole" : "");
                for (int f : m.faces) out << " " << f;
                out << "]";
            }
        if (n.hasFn(MFn::kLambert)) {
            MObject src = standin::sourceNode(n, "color");
            out << " color<" << (src.isNull() ? "-" : standin::nodeName(src));
        }
        out << "\n";
    }
    return out.str();
}

struct Misuse {
    const char* name;
    std::function<void()> call;
    const char* messagePart;
};

class SceneBuildingTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        top = standin::createTransform("top");
        inner = standin::createTransform("inner", top);
        mesh = standin::createMesh("meshShape", inner, triangleData());
        shader = standin::createShader("blinn1", 1, 0, 0);
        set = standin::createShadingSet("blinn1SG");
        standin::connect(shader, "outColor", set, "surfaceShader");
        standin::assignFaces(set, mesh, {0});
    }
    MObject top, inner, mesh, shader, set;
};

TEST_F(SceneBuildingTest, MisuseIsRefusedAndLeavesTheSceneAsItWas) {
    standin::MeshData badIndex = triangleData();
    badIndex.faceConnects[2] = 3;
    standin::MeshData badCount = triangleData();
    badCount.faceCounts = {4};
    standin::MeshData badNormals = triangleData();
    badNormals.normals = {{0, 0, 1}};
    standin::MeshData badFloatNormals = triangleData();
    badFloatNormals.normals.clear();
    badFloatNormals.floatNormals = {{0, 0, 1}, {0, 0, 1}};
    standin::MeshData bothNormals = triangleData();
    bothNormals.normals.assign(3, {0, 0, 1});
    bothNormals.floatNormals.assign(3, {0, 0, 1});
    standin::MeshData twoNames = triangleData();
    twoNames.moreUVSets = {{"map1", {}, {}}};
    standin::MeshData shortSet = triangleData();
    shortSet.moreUVSets = {{"light", {{0, 0}}, {}}};
    standin::MeshData farPlace = triangleData();
    farPlace.currentUVSetPlace = 1;
    standin::MeshData shortColors = triangleData();
    shortColors.colorSets = {{"paint", {{1, 0, 0, 1}}, {}}};
    standin::MeshData noCurrentColors = triangleData();
    noCurrentColors.colorSets = {{"paint", {}, {}}};
    noCurrentColors.currentColorSet = 1;
    MObject stranger;
    const Misuse cases[] = {
        {"UV set name twice", [&] { standin::createMesh("m2", top, twoNames); }, "given twice"},
        {"UV set of too few UVs", [&] { standin::createMesh("m2", top, shortSet); }, "1 UVs for 3 corners"},
        {"current UV set past the others", [&] { standin::createMesh("m2", top, farPlace); }, "past the 0 other"},
        {"colour set of too few colours", [&] { standin::createMesh("m2", top, shortColors); }, "1 colours for 3"},
        {"current colour set not there", [&] { standin::createMesh("m2", top, noCurrentColors); }, "current colour set"},
        {"unknown node", [&] { standin::assignFaces(set, stranger, {0}); }, "not a node"},
        {"duplicate name", [&] { standin::createTransform("inner"); }, "exists already"},
        {"empty name", [&] { standin::createTransform(""); }, "needs a name"},
        {"parenting cycle", [&] { standin::addParent(top, inner); }, "cycle"},
        {"own parent", [&] { standin::addParent(inner, inner); }, "cycle"},
        {"parent twice", [&] { standin::addParent(inner, top); }, "already"},
        {"shape under the world", [&] { standin::createMesh("loose", MObject(), triangleData()); }, "transform"},
        {"shape as parent", [&] { standin::createTransform("t", mesh); }, "not a transform"},
        {"point index out of range", [&] { standin::createMesh("m2", top, badIndex); }, "out of range"},
        {"corner count mismatch", [&] { standin::createMesh("m2", top, badCount); }, "corners"},
        {"normals per corner", [&] { standin::createMesh("m2", top, badNormals); }, "normals"},
        {"float normals per corner", [&] { standin::createMesh("m2", top, badFloatNormals); }, "2 normals for 3"},
        {"normals in both widths", [&] { standin::createMesh("m2", top, bothNormals); }, "both"},
        {"face index out of range", [&] { standin::assignFaces(set, mesh, {0, 1}); }, "out of range"},
        {"negative face index", [&] { standin::assignFaces(set, mesh, {-1}); }, "out of range"},
        {"instance that does not exist", [&] { standin::assignObject(set, mesh, 1); }, "no instance 1"},
        {"faces into a non-set", [&] { standin::assignFaces(shader, mesh, {0}); }, "not a set"},
        {"unknown plug", [&] { standin::connect(shader, "outColor", set, "nothing"); }, "no plug"},
        {"same connection twice", [&] { standin::connect(shader, "outColor", set, "surfaceShader"); }, "exists already"},
        {"plug name taken", [&] { standin::addNumberPlug(shader, "colorR", 1); }, "already"},
        {"data that drops members", [&] { standin::setMeshData(mesh, standin::MeshData()); }, "holds face 0"},
        {"select a non-DAG node", [&] { standin::select(shader); }, "not a DAG node"},
        {"shape type the stand-in lacks", [&] { standin::createShape("s", top, MFn::kLambert); }, "not one"},
        {"intermediate transform", [&] { standin::setIntermediate(top, true); }, "not a shape"},
    };
    const std::string before = describe();
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const standin::SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        EXPECT_EQ(describe(), before);
    }
}

TEST_F(SceneBuildingTest, FaceAssignmentsMergeAndWholeObjectWins) {
    standin::MeshData quads = triangleData();
    quads.faceCounts = {1, 1, 1};
    quads.uvs.clear();
    quads.normals.clear();
    MObject m = standin::createMesh("three", top, quads);
    // Appended after the faces held, merged into them, or given out of order or twice:
    // the member is the faces ascending, each once.
    const std::vector<std::vector<int>> sequences[] = {
        {{2, 0}, {0, 1}}, {{0}, {1, 2}}, {{1}, {0, 0, 2}}, {{0, 1}, {1, 2}}, {{2, 1}}, {{0, 2}, {1}, {}},
    };
    int n = 0;
    for (const auto& sequence : sequences) {
        MObject s = standin::createShadingSet("s" + std::to_string(n++));
        for (const std::vector<int>& faces : sequence) standin::assignFaces(s, m, faces);
        const auto members = standin::members(s);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].faces, (sequence.size() == 1 ? std::vector<int>{1, 2} : std::vector<int>{0, 1, 2}))
            << "sequence " << n - 1;
    }
    MObject s = standin::findNode("s0");
    standin::assignObject(s, m);
    const auto members = standin::members(s);
    EXPECT_TRUE(members[0].wholeObject);
    EXPECT_TRUE(members[0].faces.empty());
}

TEST_F(SceneBuildingTest, ResetEmptiesSceneAndSelection) {
    standin::select(inner);
    standin::resetScene();
    EXPECT_TRUE(standin::allNodes().empty());
    EXPECT_TRUE(standin::findNode("inner").isNull());
    EXPECT_TRUE(standin::children(standin::world()).empty());
    // A handle kept across the reset no longer counts as part of the scene.
    EXPECT_THROW(standin::createMesh("again", inner, triangleData()), standin::SceneError);
    // Nor once new nodes stand where it stood, one of them under its name.
    standin::createTransform("top");
    standin::createTransform("inner");
    EXPECT_THROW(standin::createMesh("again", inner, triangleData()), standin::SceneError);
}

// A making refused after its name was checked leaves the name free for the next node.
TEST_F(SceneBuildingTest, ARefusedMakingLeavesItsNameFree) {
    standin::MeshData badIndex = triangleData();
    badIndex.faceConnects[2] = 3;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"m2", [&] { standin::createMesh("m2", top, badIndex); }},
        {"camera2", [&] { standin::createShape("camera2", top, MFn::kLambert); }},
        {"node2", [&] { standin::createNode("node2", "mesh", MFn::kMesh); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), standin::SceneError);
        EXPECT_TRUE(standin::findNode(name).isNull());
        const MObject made = standin::createTransform(name, top);
        EXPECT_EQ(standin::nodeName(standin::findNode(name)), name);
        EXPECT_EQ(standin::findNode(name), made);
    }
}

}  // namespace
