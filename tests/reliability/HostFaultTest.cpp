// Every host status the plug-in examines, made to fail in turn, and exceptions
// thrown from inside the mesh walk: a failed status loses only the set or mesh it
// concerns; a mesh ended by an exception makes the export fail.
//
// Scene: mesh "first" with set 0 "red" (face 0) and set 1 "green" (face 1), then mesh
// "second" with set "blue"; each set's colour is fed by a file texture.
#include <algorithm>

#include "Harness.h"

namespace {

using harness::Export;
using harness::PluginTest;

const std::string kRedTexture = "/maps/red.png";
const std::string kGreenTexture = "/maps/green.png";
const std::string kBlueTexture = "/maps/blue.png";
const osg::Vec4f kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);

struct Scene {
    MObject first, red, green, blue;
};

// Without the second set and mesh, so that a fault can be aimed at them by counting
// the calls the first set makes.
Scene firstSetOnly() {
    Scene s;
    s.red = harness::shadedSet("red", 1, 0, 0, &kRedTexture);
    s.first = standin::createMesh("firstShape", standin::createTransform("first"),
                                  harness::withUVs(harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}),
                                                   {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}}));
    standin::assignFaces(s.red, s.first, {0});
    return s;
}

void completeScene(Scene& s) {
    s.green = harness::shadedSet("green", 0, 1, 0, &kGreenTexture);
    standin::assignFaces(s.green, s.first, {1});
    s.blue = harness::shadedSet("blue", 0, 0, 1, &kBlueTexture);
    harness::meshUnder("second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, s.blue);
}

struct Geometry {
    osg::Vec4f color;
    std::string image;
};

void expectGeometries(const Export& out, const std::vector<Geometry>& expected) {
    ASSERT_EQ(out.geometryCount(), expected.size()) << out.log;
    for (unsigned int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(harness::overallColor(*out.geometry(i)), expected[i].color) << "geometry " << i;
        EXPECT_EQ(harness::imageName(*out.geometry(i)), expected[i].image) << "geometry " << i;
    }
}

struct StatusCase {
    const char* name;
    const char* operation;
    std::vector<std::string> lines;       // of the first mesh, up to the first line starting with until
    const char* until;
    std::vector<Geometry> geometries;     // in the file
};
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class HostStatus : public PluginTest, public testing::WithParamInterface<StatusCase> {};

// The fault hits the first call of the first mesh; the second mesh is untouched.
TEST_P(HostStatus, FailureSkipsOnlyWhatItConcerns) {
    Scene s = firstSetOnly();
    completeScene(s);
    standin::injectFault(GetParam().operation);
    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kSuccess);
    EXPECT_EQ(out.linesBetween(GetParam().lines.front(), GetParam().until), GetParam().lines) << out.log;
    EXPECT_TRUE(out.logHasSequence({"*** Processing mesh node \"secondShape\" ***", "", "\tset 0",
                                    "Num polygons in this set: = 1", "ShaderNodeName: blueShader",
                                    "Texture file name: " + kBlueTexture}))
        << out.log;
    EXPECT_EQ(out.logLines.back(), "export has been finished!");
    expectGeometries(out, GetParam().geometries);
}

const Geometry kRedTextured{kRed, "red.png"}, kGreenTextured{kGreen, "green.png"}, kBlueTextured{kBlue, "blue.png"};

INSTANTIATE_TEST_SUITE_P(
    Operations, HostStatus,
    testing::Values(
        StatusCase{"SetQuery", "MFnMesh::getConnectedSetsAndMembers",
                   {"*** Processing mesh node \"firstShape\" ***", "ERROR: MFnMesh::getConnectedSetsAndMembers() 0", "",
                    "*** Mesh node \"firstShape\" processed ***"},
                   "*** Mesh node",
                   {kBlueTextured}},
        StatusCase{"SetFunctionSet", "MFnSet::MFnSet", {"\tset 0", "ERROR: MFnSet::MFnSet", "", "\tset 1"},
                   "\tset 1",
                   {kGreenTextured, kBlueTextured}},
        StatusCase{"PolygonIterator", "MItMeshPolygon::MItMeshPolygon",
                   {"\tset 0", "WARNING: This set is NOT polygonal!/ piter: status == MS::kFailure)", "", "\tset 1"},
                   "\tset 1",
                   {kGreenTextured, kBlueTextured}},
        StatusCase{"ColourPlug", "MFnDependencyNode::findPlug:color",
                   {"\tset 0", "Num polygons in this set: = 1", "ShaderNodeName: redShader",
                    "WARNING: Shader node of this set doesn't have \"color\" plug! / colorPlug: status == MS::kFailure", "",
                    "\tset 1"},
                   "\tset 1",
                   {kGreenTextured, kBlueTextured}},
        StatusCase{"TextureSearch", "MItDependencyGraph::MItDependencyGraph",
                   {"\tset 0", "Num polygons in this set: = 1", "ShaderNodeName: redShader",
                    "WARNING: dgIt(colorPlug, MFn::kFileTexture,...): status == MS::kFailure", "", "\tset 1"},
                   "\tset 1",
                   {kGreenTextured, kBlueTextured}},
        // The set goes on without its texture.
        StatusCase{"FileNamePlug", "MFnDependencyNode::findPlug:fileTextureName",
                   {"\tset 0", "Num polygons in this set: = 1", "ShaderNodeName: redShader",
                    "WARNING: Plug \"fileTextureName\" not found!", "Texture file name: none",
                    "0 1 2 3 before createosggeometry_dupl.. ", "OSGGeometry creating started (duplicate coords mode).",
                    "0 ", "1 ", "2 ", "color : 1, 0, 0", "3 ", "createStateSetWithTexture", "Done..", "4 ",
                    "5 geometry created.", "after createosggeometry_dupl.. ", "", "\tset 1"},
                   "\tset 1",
                   {{kRed, ""}, kGreenTextured, kBlueTextured}}));

// A failing getDagPath must not hand on the path of the entry before it: the entry is
// skipped with a log line and every mesh is converted once at most.
TEST_F(PluginTest, FailedCandidateEntryIsSkippedNotRepeated) {
    Scene s = firstSetOnly();
    completeScene(s);
    standin::countCalls();
    ASSERT_EQ(exportScene().status, MS::kSuccess);
    const int entries = standin::callCount("MSelectionList::getDagPath");
    ASSERT_GE(entries, 4);
    for (int i = 0; i < entries; ++i) {
        standin::clearFaults();
        standin::injectFault("MSelectionList::getDagPath", harness::fault(standin::Fault::Fail, i));
        const Export out = exportScene();
        EXPECT_EQ(out.status, MS::kSuccess) << "entry " << i;
        EXPECT_TRUE(out.logHas("ERROR: MSelectionList::getDagPath() " + std::to_string(i) + " failed; the entry is skipped"))
            << out.log;
        int processed = 0;
        for (const char* mesh : {"firstShape", "secondShape"}) {
            const auto n = std::count(out.logLines.begin(), out.logLines.end(),
                                      "*** Processing mesh node \"" + std::string(mesh) + "\" ***");
            EXPECT_LE(n, 1) << "entry " << i << ": " << mesh;
            processed += static_cast<int>(n);
        }
        EXPECT_GE(processed, 1) << "entry " << i;
        if (processed == 2) {
            EXPECT_EQ(out.geometryCount(), 3u) << "entry " << i;
        }
    }
}

struct ThrowCase {
    const char* operation;
    standin::Fault::Kind kind;
};
void PrintTo(const ThrowCase& c, std::ostream* out) {
    *out << c.operation << (c.kind == standin::Fault::Throw ? " throws" : " runs out of memory");
}
std::string caseName(const testing::TestParamInfo<ThrowCase>& info) {
    std::string name = info.param.operation;
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return name + (info.param.kind == standin::Fault::Throw ? "Throws" : "OutOfMemory");
}

class ThrownInSecondSet : public PluginTest, public testing::WithParamInterface<ThrowCase> {};

// The first call in the first mesh's second set throws: the catch-all ends that mesh,
// the walk goes on with the second mesh so that the log shows every problem, and the
// export, now incomplete, writes no file and keeps the earlier one.
TEST_P(ThrownInSecondSet, EndsTheMeshAndTheExportKeepsTheEarlierFile) {
    Scene s = firstSetOnly();
    standin::countCalls();
    ASSERT_EQ(exportScene().status, MS::kSuccess);
    const std::string earlier = harness::readFile(dir() + "/scene.osg");
    const int firstSetCalls = standin::callCount(GetParam().operation);
    ASSERT_GT(firstSetCalls, 0);
    standin::clearFaults();
    completeScene(s);
    standin::injectFault(GetParam().operation, harness::fault(GetParam().kind, firstSetCalls));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kFailure);
    const auto set1 = std::find(out.logLines.begin(), out.logLines.end(), "\tset 1");
    ASSERT_NE(set1, out.logLines.end()) << out.log;
    ASSERT_NO_FATAL_FAILURE(harness::expectMeshLostToCatchAll(out, set1, "firstShape", "secondShape"));
    EXPECT_TRUE(out.logHas("*** Mesh node \"secondShape\" processed ***"));
    ASSERT_GE(out.logLines.size(), 2u);
    // Memory that ran out is said to have.
    EXPECT_EQ(out.logLines[out.logLines.size() - 2],
              std::string("ERROR: no file is written: 1 mesh could not be converted: \"firstShape\"") +
                  (GetParam().kind == standin::Fault::BadAlloc ? " (memory ran out)" : ""));
    EXPECT_EQ(out.logLines.back(), "export aborted!");
    EXPECT_EQ(harness::readFile(dir() + "/scene.osg"), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ThrownInSecondSet,
    testing::ValuesIn([] {
        std::vector<ThrowCase> cases;
        for (const char* op : {"MFnSet::MFnSet", "MItMeshPolygon::MItMeshPolygon", "MItMeshPolygon::count",
                               "MItMeshPolygon::getPoints", "MItMeshPolygon::getNormals", "MItMeshPolygon::getUVs",
                               "MItMeshPolygon::next", "MItMeshPolygon::isDone",
                               "MFnDependencyNode::findPlug:surfaceShader", "MPlug::connectedTo",
                               "MFnDependencyNode::name", "MFnDependencyNode::findPlug:color", "MPlug::child", "MPlug::getValue",
                               "MItDependencyGraph::MItDependencyGraph", "MItDependencyGraph::disablePruningOnFilter",
                               "MItDependencyGraph::isDone", "MItDependencyGraph::thisNode", "MPlug::node",
                               "MFnDependencyNode::findPlug:fileTextureName"})
            for (standin::Fault::Kind kind : {standin::Fault::Throw, standin::Fault::BadAlloc}) cases.push_back({op, kind});
        return cases;
    }()),
    caseName);

}  // namespace
