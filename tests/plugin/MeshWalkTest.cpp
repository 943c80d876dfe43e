// One mesh split by shading set: the log of the walk, the geometries, the failures.
#include "Harness.h"

#include <osg/Array>
#include <osg/PrimitiveSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using harness::Export;
using harness::PluginTest;

class MeshWalk : public PluginTest {};

TEST_F(MeshWalk, OneSetWithoutTextureLogsEveryStep) {
    MObject set = harness::shadedSet("red", 1, 0, 0.5);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    const Export out = exportScene();
    ASSERT_EQ(out.status, MS::kSuccess);
    EXPECT_EQ(out.logLines, (std::vector<std::string>{
                                "getMayaSceneAsOSGNode",
                                "*** Processing mesh node \"triShape\" ***",
                                "",
                                "\tset 0",
                                "Num polygons in this set: = 1",
                                "ShaderNodeName: redShader",
                                "WARNING: No texture file node was found!",
                                "Texture file name: none",
                                "0 1 2 3 WARNING: found unmapped polygon N0",
                                "before createosggeometry_dupl.. ",
                                "OSGGeometry creating started (duplicate coords mode).",
                                "0 ",
                                "1 ",
                                "2 ",
                                "color : 1, 0, 0.5",
                                "3 ",
                                "createStateSetWithTexture",
                                "Done..",
                                "4 ",
                                "5 geometry created.",
                                "after createosggeometry_dupl.. ",
                                "",
                                "*** Mesh node \"triShape\" processed ***",
                                "",
                                "",
                                "writing file: " + out.target,
                                "export has been finished!",
                            }));
    EXPECT_EQ(out.geometryCount(), 1u);
}

const std::vector<harness::Point> kSixTriangles = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0},
    {3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};

TEST_F(MeshWalk, TwoSetsGiveTwoGeometriesInSetOrder) {
    const std::string wood = "/maps/wood.jpg";
    MObject first = harness::shadedSet("wooden", 0.25, 0.5, 0.75, &wood);
    MObject second = harness::shadedSet("blue", 0, 0, 1);
    MObject mesh = standin::createMesh("stripShape", standin::createTransform("strip"), harness::triangles(kSixTriangles));
    standin::assignFaces(first, mesh, {0, 1, 2, 3});
    standin::assignFaces(second, mesh, {4, 5});

    const Export out = exportScene();
    ASSERT_EQ(out.geometryCount(), 2u);
    EXPECT_EQ(out.linesBetween("\tset 0", "Texture file name: "),
              (std::vector<std::string>{"\tset 0", "Num polygons in this set: = 4", "ShaderNodeName: woodenShader",
                                        "Texture file name: /maps/wood.jpg"}));
    EXPECT_EQ(out.linesBetween("\tset 1", "Texture file name: "),
              (std::vector<std::string>{"\tset 1", "Num polygons in this set: = 2", "ShaderNodeName: blueShader",
                                        "WARNING: No texture file node was found!", "Texture file name: none"}));
    const osg::Geometry& a = *out.geometry(0);
    const osg::Geometry& b = *out.geometry(1);
    EXPECT_EQ(harness::overallColor(a), osg::Vec4f(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(harness::overallColor(b), osg::Vec4f(0, 0, 1, 1));
    EXPECT_EQ(harness::vertices(a).size(), 9u);  // the four triangles share corners at y = 0
    EXPECT_EQ(harness::indices(a).size(), 12u);
    EXPECT_EQ(harness::indices(b).size(), 6u);
    ASSERT_NE(a.getStateSet(), nullptr);
    EXPECT_NE(a.getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
    ASSERT_NE(b.getStateSet(), nullptr);
    EXPECT_EQ(b.getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
}

TEST_F(MeshWalk, InstancesAreWalkedWithTheirOwnSetsInWorldSpace) {
    MObject red = harness::shadedSet("red", 1, 0, 0);
    MObject green = harness::shadedSet("green", 0, 1, 0);
    MObject left = standin::createTransform("left");
    MMatrix shift;
    shift(3, 0) = 10;  // translation sits in the last row
    MObject right = standin::createTransform("right", MObject(), shift);
    MObject mesh = standin::createMesh("triShape", left, harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    standin::addParent(mesh, right);
    standin::assignObject(red, mesh, 0);
    standin::assignObject(green, mesh, 1);

    const Export out = exportScene();
    ASSERT_EQ(out.geometryCount(), 2u);
    EXPECT_EQ(harness::overallColor(*out.geometry(0)), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(harness::overallColor(*out.geometry(1)), osg::Vec4f(0, 1, 0, 1));
    EXPECT_EQ(harness::vertices(*out.geometry(0)),
              (std::vector<osg::Vec3f>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}));
    EXPECT_EQ(harness::vertices(*out.geometry(1)),
              (std::vector<osg::Vec3f>{{10, 0, 0}, {10, 1, 0}, {11, 0, 0}}));
}

// Ten polygons whose fourth has four corners and whose sixth has five: the set ends
// at the fourth, with one entry that names the set's whole polygon count.
TEST_F(MeshWalk, SetEndsAtItsFirstNonTriangle) {
    const std::string wood = "C:\\maps\\wood.jpg";
    MObject set = harness::shadedSet("wooden", 1, 1, 1, &wood);
    MObject after = harness::shadedSet("after", 0, 0, 0);
    standin::MeshData data;
    data.faceCounts = {3, 3, 3, 4, 3, 5, 3, 3, 3, 3, 3};
    for (int count : data.faceCounts)
        for (int c = 0; c < count; ++c) {
            data.faceConnects.push_back(static_cast<int>(data.points.size()));
            data.points.push_back({double(data.points.size()), double(c), 0});
        }
    MObject mesh = standin::createMesh("boxShape", standin::createTransform("box"), data);
    standin::assignFaces(set, mesh, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    standin::assignFaces(after, mesh, {10});

    standin::countCalls();
    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_EQ(standin::callCount("MItMeshPolygon::getPoints"), 4 + 1);  // the rest of the set is not read
    EXPECT_EQ(out.linesBetween("Texture file name: C:\\maps\\wood.jpg", "before"),
              (std::vector<std::string>{"Texture file name: C:\\maps\\wood.jpg",
                                        "0 1 2 3 WARNING: found unmapped polygon N0",
                                        "WARNING: found unmapped polygon N1", "WARNING: found unmapped polygon N2",
                                        "WARNING: face points count = 4", "before createosggeometry_dupl.. "}));
    EXPECT_EQ(state().nonTriangulatedNodes,
              (std::vector<std::string>{
                  "Node \"boxShape\" has 10 polygons with points count 4, mapped on texture \"C:\\maps\\wood.jpg\""}));
    EXPECT_TRUE(out.logHas("Num polygons in this set: = 1"));
    EXPECT_EQ(std::count(out.logLines.begin(), out.logLines.end(), "5 geometry created."), 2);
}

TEST_F(MeshWalk, EverySetWithANonTriangleGivesOneEntryInSetOrder) {
    MObject a = harness::shadedSet("a", 1, 0, 0);
    MObject b = harness::shadedSet("b", 0, 1, 0);
    standin::MeshData data;
    data.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    data.faceCounts = {4, 5, 4};
    data.faceConnects = {0, 1, 2, 3, 0, 1, 4, 2, 3, 0, 1, 2, 3};
    MObject mesh = standin::createMesh("boxShape", standin::createTransform("box"), data);
    standin::assignFaces(b, mesh, {1});
    standin::assignFaces(a, mesh, {0, 2});

    const Export out = exportScene();
    EXPECT_FALSE(state().allTriangulated);
    EXPECT_EQ(state().nonTriangulatedNodes,
              (std::vector<std::string>{"Node \"boxShape\" has 2 polygons with points count 4, mapped on texture \"\"",
                                        "Node \"boxShape\" has 1 polygons with points count 5, mapped on texture \"\""}));
    EXPECT_EQ(out.linesBetween("Texture file name: none", "before"),
              (std::vector<std::string>{"Texture file name: none", "0 1 2 3 WARNING: face points count = 4",
                                        "before createosggeometry_dupl.. "}));
}

TEST_F(MeshWalk, UnmappedPolygonsGetZeroTextureCoordinatesAndAWarning) {
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    standin::MeshData data = harness::withUVs(
        harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {9, 0, 0}, {9, 1, 0}, {8, 0, 0}}),
        {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}, {0.9f, 1.0f}, {1.1f, 1.2f}, {1, 1}, {2, 2}, {3, 3}});
    data.mapped = {1, 0, 1};
    standin::assignObject(set, standin::createMesh("patchShape", standin::createTransform("patch"), data));

    const Export out = exportScene();
    EXPECT_EQ(out.linesBetween("Texture file name: none", "before"),
              (std::vector<std::string>{"Texture file name: none", "0 1 2 3 WARNING: found unmapped polygon N1",
                                        "before createosggeometry_dupl.. "}));
    const osg::Geometry& g = *out.geometry(0);
    const std::vector<osg::Vec3f> v = harness::vertices(g);
    const std::vector<osg::Vec2f> t = harness::texCoords(g);
    ASSERT_EQ(v.size(), 9u);
    ASSERT_EQ(t.size(), 9u);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const osg::Vec2f expected = v[k].x() >= 5 && v[k].x() <= 6 ? osg::Vec2f(0, 0)
                                    : v[k] == osg::Vec3f(0, 1, 0)   ? osg::Vec2f(0.5f, 0.6f)
                                    : v[k] == osg::Vec3f(9, 1, 0)   ? osg::Vec2f(2, 2)
                                                                    : t[k];
        EXPECT_EQ(t[k], expected) << k;
    }
}

// A corner without a finite position takes every triangle it is in out of the file:
// here all of the set's, which leaves its geometry empty but the export whole.
TEST_F(MeshWalk, SetWithoutAFinitePositionBecomesAnEmptyGeometry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    standin::MeshData data;
    data.points = {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {2, 0, 0}};
    data.faceCounts = {3, 3};
    data.faceConnects = {0, 1, 2, 1, 3, 2};
    data.normals.assign(6, {0, 0, 1});
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    standin::assignObject(set, standin::createMesh("oddShape", standin::createTransform("odd"), data));

    const Export out = exportScene("scene.osg");
    ASSERT_EQ(out.status, MS::kSuccess);
    ASSERT_EQ(out.geometryCount(), 1u);
    EXPECT_TRUE(harness::vertices(*out.geometry(0)).empty());
    EXPECT_TRUE(harness::indices(*out.geometry(0)).empty());
    EXPECT_EQ(out.logLines.back(), "export has been finished!");
}

// The host gave no normals: the corners get zero normals rather than values read
// past the end of its array.
TEST_F(MeshWalk, MissingNormalsBecomeZero) {
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    standin::injectFault("MItMeshPolygon::getNormals", harness::fault(standin::Fault::Fail, 0, -1));
    const Export out = exportScene();
    ASSERT_EQ(out.geometryCount(), 1u);
    EXPECT_EQ(harness::normals(*out.geometry(0)), std::vector<osg::Vec3f>(3, osg::Vec3f(0, 0, 0)));
}

struct HostFailure {
    const char* name;
    const char* operation;
    MStatus::MStatusCode code;
    bool wholeObject;                 // the set holds the whole mesh (null component)
    std::vector<std::string> lines;   // from "\tset 0" up to the next set
};
void PrintTo(const HostFailure& c, std::ostream* out) { *out << c.name; }

class SetFailure : public PluginTest, public testing::WithParamInterface<HostFailure> {};

// The failing set is skipped with its lines; the next set is walked. Error codes other
// than kFailure skip it as well, as going on would walk an unusable iterator.
TEST_P(SetFailure, SkipsTheSetAndWalksTheNext) {
    MObject first = harness::shadedSet("first", 1, 0, 0);
    MObject second = harness::shadedSet("second", 0, 1, 0);
    MObject mesh = standin::createMesh("pairShape", standin::createTransform("pair"),
                                       harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}));
    if (GetParam().wholeObject)
        standin::assignObject(first, mesh);
    else
        standin::assignFaces(first, mesh, {0});
    standin::assignFaces(second, mesh, {1});
    standin::injectFault(GetParam().operation, harness::fault(standin::Fault::Fail, 0, 1, GetParam().code));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kSuccess);
    std::vector<std::string> lines = out.linesBetween("\tset 0", "\tset 1");
    EXPECT_EQ(lines, GetParam().lines);
    ASSERT_EQ(out.geometryCount(), 1u);
    EXPECT_EQ(harness::overallColor(*out.geometry(0)), osg::Vec4f(0, 1, 0, 1));
}

const std::vector<std::string> kNotPolygonal = {"\tset 0", "WARNING: This set is NOT polygonal!/ piter: status == MS::kFailure)",
                                                "", "\tset 1"};
const std::vector<std::string> kNotPolygonalWhole = {
    "\tset 0", "WARNING: This set is NOT polygonal!/ piter: status == MS::kFailure)", "piter: comp.isNull()", "",
    "\tset 1"};
INSTANTIATE_TEST_SUITE_P(
    Cases, SetFailure,
    testing::Values(
        HostFailure{"SetFunctionSet", "MFnSet::MFnSet", MStatus::kFailure, false,
                    {"\tset 0", "ERROR: MFnSet::MFnSet", "", "\tset 1"}},
        HostFailure{"PolygonIterator", "MItMeshPolygon::MItMeshPolygon", MStatus::kFailure, false, kNotPolygonal},
        HostFailure{"PolygonIteratorNullComponent", "MItMeshPolygon::MItMeshPolygon", MStatus::kFailure, true,
                    kNotPolygonalWhole}));

// Only the plain failure code ends a set: with another error code the walk goes on,
// and an iterator the host could not make yields no polygon.
struct OtherCode {
    const char* operation;
    unsigned int vertices;  // of the first set's geometry
};
void PrintTo(const OtherCode& c, std::ostream* out) { *out << c.operation; }

class SetOtherErrorCode : public PluginTest, public testing::WithParamInterface<OtherCode> {};

TEST_P(SetOtherErrorCode, GoesOnWithTheSet) {
    MObject first = harness::shadedSet("red", 1, 0, 0);
    MObject second = harness::shadedSet("green", 0, 1, 0);
    MObject mesh = harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, first);
    standin::assignFaces(second, mesh, {1});
    standin::injectFault(GetParam().operation, harness::fault(standin::Fault::Fail, 0, 1, MStatus::kInvalidParameter));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kSuccess);
    EXPECT_EQ(out.log.find("ERROR: MFnSet::MFnSet"), std::string::npos);
    EXPECT_EQ(out.log.find("NOT polygonal"), std::string::npos);
    ASSERT_EQ(out.geometryCount(), 2u);
    EXPECT_EQ(harness::overallColor(*out.geometry(0)), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(out.geometry(0)->getVertexArray()->getNumElements(), GetParam().vertices);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetOtherErrorCode,
                         testing::Values(OtherCode{"MFnSet::MFnSet", 6u},
                                         OtherCode{"MItMeshPolygon::MItMeshPolygon", 0u}));

class SetQueryFailure : public PluginTest, public testing::WithParamInterface<MStatus::MStatusCode> {};

TEST_P(SetQueryFailure, IsLoggedWithTheInstanceNumber) {
    MObject set = harness::shadedSet("red", 1, 0, 0);
    MObject mesh = harness::meshUnder("left", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    standin::addParent(mesh, standin::createTransform("right"));
    standin::injectFault("MFnMesh::getConnectedSetsAndMembers", harness::fault(standin::Fault::Fail, 1, 1, GetParam()));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kSuccess);
    EXPECT_TRUE(out.logHasSequence({"*** Processing mesh node \"leftShape\" ***", "ERROR: MFnMesh::getConnectedSetsAndMembers() 1",
                                        "", "*** Mesh node \"leftShape\" processed ***", "", "", "writing file: " + out.target,
                                        "export has been finished!"})) << out.log;
    EXPECT_EQ(out.geometryCount(), 1u);  // the first instance's
}

INSTANTIATE_TEST_SUITE_P(Codes, SetQueryFailure, testing::Values(MStatus::kFailure, MStatus::kNotFound));

struct Thrown {
    const char* name;
    const char* operation;
    standin::Fault::Kind kind;
    int skip;
    const char* dropped;  // the mesh as the error line names it
};
void PrintTo(const Thrown& c, std::ostream* out) { *out << c.name; }

class CatchAll : public PluginTest, public testing::WithParamInterface<Thrown> {};

// Mesh "first" has two sets of one triangle each, mesh "second" one set. The caught
// exception ends the first mesh; the walk goes on with the second, so that the log
// shows every problem, but the incomplete export writes no file.
TEST_P(CatchAll, EndsTheMeshGoesOnWithTheNextAndWritesNoFile) {
    MObject red = harness::shadedSet("red", 1, 0, 0);
    MObject green = harness::shadedSet("green", 0, 1, 0);
    MObject blue = harness::shadedSet("blue", 0, 0, 1);
    MObject first = standin::createMesh("firstShape", standin::createTransform("first"),
                                        harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}));
    standin::assignFaces(red, first, {0});
    standin::assignFaces(green, first, {1});
    harness::meshUnder("second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, blue);
    standin::injectFault(GetParam().operation, harness::fault(GetParam().kind, GetParam().skip));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_FALSE(out.root.valid());
    // The text continues whatever line the mesh was on.
    ASSERT_NO_FATAL_FAILURE(harness::expectMeshLostToCatchAll(out, out.logLines.begin(), "firstShape", "secondShape"));
    EXPECT_TRUE(out.logHasSequence({"*** Mesh node \"secondShape\" processed ***", "",
                                    std::string("ERROR: no file is written: 1 mesh could not be converted: ") +
                                        GetParam().dropped,
                                    "export aborted!"}))
        << out.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatchAll,
    testing::Values(Thrown{"PointsThrow", "MItMeshPolygon::getPoints", standin::Fault::Throw, 1, "\"firstShape\""},
                    Thrown{"PointsOutOfMemory", "MItMeshPolygon::getPoints", standin::Fault::BadAlloc, 0, "\"firstShape\" (memory ran out)"},
                    Thrown{"UVsOutOfMemory", "MItMeshPolygon::getUVs", standin::Fault::BadAlloc, 1, "\"firstShape\" (memory ran out)"},
                    Thrown{"ColourReadThrows", "MPlug::getValue", standin::Fault::Throw, 3, "\"firstShape\""},
                    Thrown{"SetQueryThrows", "MFnMesh::getConnectedSetsAndMembers", standin::Fault::Throw, 0,
                           "\"firstShape\""},
                    Thrown{"MeshNameThrows", "MFnDependencyNode::name", standin::Fault::Throw, 0,
                           "(a mesh whose name could not be read)"}));

}  // namespace
