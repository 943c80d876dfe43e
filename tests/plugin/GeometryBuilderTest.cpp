// One shading set's corners and triangles as an indexed geometry.
#include "Harness.h"

#include <osg/PrimitiveSet>

namespace {

using harness::Export;
using harness::PluginTest;

class GeometryBuilder : public PluginTest {};

// The corners A, B, C order B < C < A, so the vertices are B, C, A and the
// triangle keeps its winding as 2, 0, 1.
TEST_F(GeometryBuilder, NumbersVerticesInRecordOrderAndKeepsTheWinding) {
    MObject set = harness::shadedSet("mauve", 0.5, 0.25, 1.0);
    harness::meshUnder("tri", {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}}, set);
    const Export out = exportScene();
    ASSERT_EQ(out.geometryCount(), 1u);
    const osg::Geometry& g = *out.geometry(0);
    EXPECT_EQ(harness::vertices(g), (std::vector<osg::Vec3f>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(harness::indices(g), (std::vector<unsigned int>{2, 0, 1}));
    EXPECT_EQ(harness::normals(g).size(), 3u);
    EXPECT_EQ(harness::texCoords(g).size(), 3u);

    EXPECT_EQ(harness::overallColor(g), osg::Vec4f(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(g.getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
    EXPECT_EQ(g.getNormalArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_TRUE(out.logHas("color : 0.5, 0.25, 1"));
    EXPECT_FALSE(g.getUseDisplayList());
    EXPECT_TRUE(g.getUseVertexBufferObjects());
    EXPECT_EQ(g.getDataVariance(), osg::Object::STATIC);
    EXPECT_EQ(g.getNumTexCoordArrays(), 1u);  // texCoord2 is not exported
    ASSERT_EQ(g.getNumPrimitiveSets(), 1u);
    EXPECT_EQ(g.getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_TRIANGLES));
    ASSERT_NE(g.getStateSet(), nullptr);
}

// Each set's colour line is its own, whether the colour came before or not; the two
// zeros are told apart as the log tells them.
TEST_F(GeometryBuilder, ColourLineOfEverySetIsItsOwn) {
    MObject mauve = harness::shadedSet("mauve", 0.5, 0.25, 1.0);
    MObject teal = harness::shadedSet("teal", 0.1, 0.2, 0.3);
    MObject blue = harness::shadedSet("blue", 0.0, 0.0, 1.0);
    MObject minusBlue = harness::shadedSet("minusBlue", -0.0, 0.0, 1.0);
    const std::vector<harness::Point> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    harness::meshUnder("a", tri, mauve);
    harness::meshUnder("b", tri, teal);
    harness::meshUnder("c", tri, mauve);
    harness::meshUnder("d", tri, minusBlue);
    harness::meshUnder("e", tri, blue);
    const Export out = exportScene();
    std::vector<std::string> colourLines;
    for (const std::string& line : out.logLines)
        if (line.rfind("color : ", 0) == 0) colourLines.push_back(line);
    EXPECT_EQ(colourLines, (std::vector<std::string>{"color : 0.5, 0.25, 1", "color : 0.1, 0.2, 0.3",
                                                     "color : 0.5, 0.25, 1", "color : -0, 0, 1", "color : 0, 0, 1"}));
}

// A set after a larger one has its own vertices and indices only, not what the
// larger left behind.
TEST_F(GeometryBuilder, SetAfterALargerOneHoldsOnlyItsOwnCorners) {
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    harness::meshUnder("large", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, set);
    harness::meshUnder("small", {{5, 0, 0}, {4, 0, 0}, {6, 0, 0}}, set);
    const Export out = exportScene();
    ASSERT_EQ(out.geometryCount(), 2u);
    EXPECT_EQ(harness::vertices(*out.geometry(0)).size(), 6u);
    const osg::Geometry& small = *out.geometry(1);
    EXPECT_EQ(harness::vertices(small), (std::vector<osg::Vec3f>{{4, 0, 0}, {5, 0, 0}, {6, 0, 0}}));
    EXPECT_EQ(harness::normals(small).size(), 3u);
    EXPECT_EQ(harness::indices(small), (std::vector<unsigned int>{1, 0, 2}));
}

struct ShareCase {
    const char* name;
    bool hardEdge;  // the second triangle's normals differ
    std::size_t vertices;
};
void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

class SharedCorners : public PluginTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(SharedCorners, BecomeOneVertexUnlessTheyDiffer) {
    standin::MeshData square;
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.faceCounts = {3, 3};
    square.faceConnects = {0, 1, 2, 0, 2, 3};
    const std::array<double, 3> up{0, 0, 1}, tilted{0, 0.6, 0.8};
    square.normals = {up, up, up, GetParam().hardEdge ? tilted : up, GetParam().hardEdge ? tilted : up,
                      GetParam().hardEdge ? tilted : up};
    square.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    standin::assignObject(set, standin::createMesh("squareShape", standin::createTransform("square"), square));

    const Export out = exportScene();
    const osg::Geometry& g = *out.geometry(0);
    EXPECT_EQ(harness::vertices(g).size(), GetParam().vertices);
    const std::vector<unsigned int> list = harness::indices(g);
    ASSERT_EQ(list.size(), 6u);
    // Each index names the corner it was made from.
    const std::vector<osg::Vec3f> v = harness::vertices(g);
    for (int i = 0; i < 6; ++i) {
        const auto& p = square.points[square.faceConnects[i]];
        EXPECT_EQ(v[list[i]], osg::Vec3f(p[0], p[1], p[2])) << i;
        EXPECT_EQ(harness::texCoords(g)[list[i]], osg::Vec2f(square.uvs[i][0], square.uvs[i][1])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedCorners,
                         testing::Values(ShareCase{"SmoothEdge", false, 4}, ShareCase{"HardEdge", true, 6}));

struct WidthCase {
    std::string name;
    std::string format;
    const char* options;
    int triangles;
    bool shortIndices;
};
void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }

class IndexWidth : public PluginTest, public testing::WithParamInterface<WidthCase> {};

// Read back from every format, each index still names the corner it was made from.
TEST_P(IndexWidth, SixteenBitsOnlyWhenAllowedAndEveryIndexFits) {
    std::vector<harness::Point> points;
    for (int t = 0; t < GetParam().triangles; ++t) {
        const double x = t;
        points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, t * 0.5}});  // no corner shared
    }
    MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    harness::meshUnder("strip", points, set);
    const Export out = exportScene("scene." + GetParam().format, GetParam().options);
    ASSERT_EQ(out.geometryCount(), 1u);
    const osg::PrimitiveSet* list = out.geometry(0)->getPrimitiveSet(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getType(), GetParam().shortIndices ? osg::PrimitiveSet::DrawElementsUShortPrimitiveType
                                                       : osg::PrimitiveSet::DrawElementsUIntPrimitiveType);
    const std::vector<unsigned int> all = harness::indices(*out.geometry(0));
    const std::vector<osg::Vec3f> v = harness::vertices(*out.geometry(0));
    ASSERT_EQ(all.size(), 3u * GetParam().triangles);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_LT(all[i], v.size());
        ASSERT_EQ(v[all[i]], osg::Vec3f(points[i][0], points[i][1], points[i][2])) << "corner " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexWidth, testing::ValuesIn([] {
                             std::vector<WidthCase> cases{{"IntWhenNotAllowed", "osgb", "use_short_if_possible=0", 1, false}};
                             for (const char* format : {"osg", "osgt", "osgb", "osgx", "ive"}) {
                                 cases.push_back({std::string("ShortAtTheLimit_") + format, format,
                                                  "use_short_if_possible=1", 21845, true});
                                 cases.push_back({std::string("IntAboveTheLimit_") + format, format,
                                                  "use_short_if_possible=1", 21846, false});
                             }
                             return cases;
                         }()));

struct EmptyCase {
    const char* name;
    const char* options;
    GLenum type;
};
void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }

class EmptySet : public PluginTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptySet, GivesAnEmptyGeometryWithColourAndStateSet) {
    MObject used = harness::shadedSet("used", 1, 1, 1);
    MObject empty = harness::shadedSet("empty", 0.5, 0.5, 0.5);
    MObject mesh = harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, used);
    standin::assignFaces(empty, mesh, {});
    const Export out = exportScene("scene.osg", GetParam().options);
    EXPECT_TRUE(out.logHasSequence({"\tset 1", "Num polygons in this set: = 0"}));
    ASSERT_EQ(out.geometryCount(), 2u);
    const osg::Geometry& g = *out.geometry(1);
    EXPECT_TRUE(harness::vertices(g).empty());
    EXPECT_TRUE(harness::normals(g).empty());
    EXPECT_TRUE(harness::texCoords(g).empty());
    ASSERT_EQ(g.getNumPrimitiveSets(), 1u);
    EXPECT_EQ(g.getPrimitiveSet(0)->getType(), GetParam().type);
    EXPECT_EQ(g.getPrimitiveSet(0)->getNumIndices(), 0u);
    EXPECT_EQ(harness::overallColor(g), osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_NE(g.getStateSet(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptySet,
    testing::Values(EmptyCase{"Short", "use_short_if_possible=1", osg::PrimitiveSet::DrawElementsUShortPrimitiveType},
                    EmptyCase{"Int", "", osg::PrimitiveSet::DrawElementsUIntPrimitiveType}));

}  // namespace
