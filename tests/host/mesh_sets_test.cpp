// A mesh's UV sets and colour sets through MFnMesh, in the forms of every level (this
// file sees them all), and the textures UV linking binds to a set.
#include "scene_fixture.h"
#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

namespace {

std::vector<std::string> texts(const MStringArray& names) {
    std::vector<std::string> out;
    for (unsigned int i = 0; i < names.length(); ++i) out.push_back(names[i].asChar());
    return out;
}

// Two triangles; the current UV set "front" stands second of three, "back" maps only
// the first face; colour set "paint" (current) colours all but the last corner.
class MeshSetsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        standin::MeshData d;
        d.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        d.faceCounts = {3, 3};
        d.faceConnects = {0, 1, 2, 0, 2, 3};
        d.uvSetName = "front";
        for (int c = 0; c < 6; ++c) d.uvs.push_back({0.1f * c, 0});
        standin::MeshData::UVSet back{"back", {}, {1, 0}}, light{"light", {}, {}};
        for (int c = 0; c < 6; ++c) {
            back.uvs.push_back({0, 0.2f * c});
            light.uvs.push_back({0.3f * c, 0.3f * c});
        }
        d.moreUVSets = {back, light};
        d.currentUVSetPlace = 1;
        standin::MeshData::ColorSet dirt{"dirt", {}, {}}, paint{"paint", {}, {1, 1, 1, 1, 1, 0}};
        for (int c = 0; c < 6; ++c) paint.colors.push_back({0.1f * c, 0.5f, 1, 1});
        d.colorSets = {dirt, paint};
        d.currentColorSet = 1;
        mesh = standin::createMesh("quadShape", standin::createTransform("quad"), d);
    }
    MObject mesh;
};

TEST_F(MeshSetsTest, UVSetsInTheMeshsOrderEachWithItsUVsPerCorner) {
    MFnMesh fn(mesh);
    MStringArray names;
    ASSERT_EQ(fn.getUVSetNames(names), MS::kSuccess);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"back", "front", "light"}));
    EXPECT_EQ(fn.numUVSets(), 3);
    MString current;
    ASSERT_EQ(fn.getCurrentUVSetName(current, -1), MS::kSuccess);
    EXPECT_EQ(std::string(current.asChar()), "front");

    MFloatArray u, v;
    const MString back("back"), none("none");
    ASSERT_EQ(fn.getUVs(u, v, &back), MS::kSuccess);
    ASSERT_EQ(v.length(), 6u);
    int id = -1;
    ASSERT_EQ(fn.getPolygonUVid(0, 2, id, &back), MS::kSuccess);
    EXPECT_FLOAT_EQ(v[static_cast<unsigned int>(id)], 0.4f);
    // The current set for none named.
    ASSERT_EQ(fn.getUVs(u, v), MS::kSuccess);
    ASSERT_EQ(fn.getPolygonUVid(1, 1, id), MS::kSuccess);
    EXPECT_FLOAT_EQ(u[static_cast<unsigned int>(id)], 0.4f);
    EXPECT_EQ(fn.getPolygonUVid(1, 0, id, &back), MS::kFailure) << "back does not map face 1";
    EXPECT_EQ(fn.getPolygonUVid(2, 0, id, &back), MS::kInvalidParameter);
    EXPECT_EQ(fn.getPolygonUVid(0, 3, id, &back), MS::kInvalidParameter);
    EXPECT_EQ(fn.getPolygonUVid(0, 0, id, &none), MS::kInvalidParameter);
    EXPECT_EQ(fn.getUVs(u, v, &none), MS::kInvalidParameter);

    // The polygon iterator reads the current set by its own name.
    MItMeshPolygon it(mesh);
    EXPECT_EQ(it.getUVs(u, v, &current), MS::kSuccess);
    EXPECT_EQ(it.getUVs(u, v, &back), MS::kInvalidParameter);
}

TEST_F(MeshSetsTest, FaceVertexColoursInTheFormsOfEachLevel) {
    MFnMesh fn(mesh);
    // Before colour sets: the current set, unset corners as -1.
    MStatus (MFnMesh::*colors600)(MColorArray&) = &MFnMesh::getFaceVertexColors;
    MStatus (MFnMesh::*index600)(int, int, int&) = &MFnMesh::getFaceVertexColorIndex;
    MColorArray colors;
    ASSERT_EQ((fn.*colors600)(colors), MS::kSuccess);
    ASSERT_EQ(colors.length(), 6u);
    int index = -1;
    ASSERT_EQ((fn.*index600)(1, 1, index), MS::kSuccess);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(colors[4], MColor(0.4f, 0.5f, 1, 1));
    EXPECT_EQ(colors[5], MColor(-1, -1, -1, -1));
    EXPECT_EQ((fn.*index600)(2, 0, index), MS::kInvalidParameter);

    // With colour sets: names, the current one, a default for unset corners.
    EXPECT_EQ(fn.numColorSets(), 2);
    MStringArray names;
    ASSERT_EQ(fn.getColorSetNames(names), MS::kSuccess);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"dirt", "paint"}));
    MString current;
    ASSERT_EQ(fn.getCurrentColorSetName(current, -1), MS::kSuccess);
    EXPECT_EQ(std::string(current.asChar()), "paint");
    const MColor white(1, 1, 1, 1);
    ASSERT_EQ(fn.getFaceVertexColors(colors, &current, &white), MS::kSuccess);
    EXPECT_EQ(colors[5], white);
    ASSERT_EQ(fn.getFaceVertexColorIndex(1, 2, index, &current), MS::kSuccess);
    EXPECT_EQ(index, 5);
    const MString dirt("dirt"), none("none");
    ASSERT_EQ(fn.getFaceVertexColors(colors, &dirt, &white), MS::kSuccess);
    EXPECT_EQ(colors[0], white) << "a set without colours";
    EXPECT_EQ(fn.getFaceVertexColors(colors, &none, &white), MS::kInvalidParameter);
    EXPECT_EQ(colors.length(), 0u);

    // A mesh without colour sets has none to give.
    MObject plain = standin::createMesh("plainShape", standin::createTransform("plain"), triangleData());
    MFnMesh fnPlain(plain);
    EXPECT_EQ((fnPlain.*colors600)(colors), MS::kFailure);
    EXPECT_EQ(fnPlain.numColorSets(), 0);
    ASSERT_EQ(fnPlain.getCurrentColorSetName(current, -1), MS::kSuccess);
    EXPECT_EQ(current.length(), 0u);
}

TEST_F(MeshSetsTest, TexturesLinkedToASetThroughAChooser) {
    // set name plug -> chooser -> place2dTexture -> file, as the application links them.
    MObject chooser = standin::createNode("uvChooser1", "uvChooser", MFn::kDependencyNode);
    MObject place = standin::createNode("place2dTexture1", "place2dTexture", MFn::kDependencyNode);
    MObject linked = standin::createFileTexture("lightmap", "light.png");
    MObject other = standin::createFileTexture("wood", "wood.png");
    MObject elsewhere = standin::createNode("uvChooser2", "uvChooser", MFn::kDependencyNode);
    standin::addTextPlug(mesh, "uvSet[2].uvSetName", "light");
    standin::addTextPlug(mesh, "uvSet[0].uvSetName", "back");
    for (MObject n : {chooser, elsewhere}) {
        standin::addMessagePlug(n, "uvSets[0]");
        standin::addMessagePlug(n, "outUv");
    }
    standin::addMessagePlug(place, "uvCoord");
    standin::addMessagePlug(place, "outUV");
    for (MObject n : {linked, other}) standin::addMessagePlug(n, "uvCoord");
    standin::connect(mesh, "uvSet[2].uvSetName", chooser, "uvSets[0]");
    standin::connect(chooser, "outUv", place, "uvCoord");
    standin::connect(place, "outUV", linked, "uvCoord");
    standin::connect(mesh, "uvSet[0].uvSetName", elsewhere, "uvSets[0]");
    standin::connect(elsewhere, "outUv", other, "uvCoord");

    MFnMesh fn(mesh);
    MObjectArray textures;
    ASSERT_EQ(fn.getAssociatedUVSetTextures(MString("light"), textures), MS::kSuccess);
    ASSERT_EQ(textures.length(), 1u);
    EXPECT_EQ(standin::nodeName(textures[0]), "lightmap");
    ASSERT_EQ(fn.getAssociatedUVSetTextures(MString("back"), textures), MS::kSuccess);
    ASSERT_EQ(textures.length(), 1u);
    EXPECT_EQ(standin::nodeName(textures[0]), "wood");
    ASSERT_EQ(fn.getAssociatedUVSetTextures(MString("front"), textures), MS::kSuccess);
    EXPECT_EQ(textures.length(), 0u);
}

}  // namespace
