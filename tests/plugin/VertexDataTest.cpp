// vertex_colors and uv_sets, read back with OpenSceneGraph: a colour per vertex from
// the current colour set, every UV set on a texture unit, a texture linked to another
// UV set on that set's unit; without the keys the file is what it always was.
#include "Harness.h"

#include <osg/Material>
#include <osg/TexEnv>
#include <osg/Texture2D>

#include <map>

namespace {

using harness::Export;
using harness::PluginTest;

using harness::withOptions;

// A unit quad in the XY plane as two triangles (0 1 2, 0 2 3), each corner with the
// colour of its point and two UV sets: "map1" (current) and "light", mirrored in u.
const std::array<float, 4> kCornerColors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
// Coordinates are exactly 0 or 1, so the casts to float lose nothing and later checks can compare
// positions and UVs with plain equality instead of a tolerance.
const harness::Point kQuad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Six corners over four points: corners 0 and 3 both stand on point 0, corners 2 and 4 both on
// point 2. Tests that change one corner's data count positions in this list, not points.
const int kCorners[6] = {0, 1, 2, 0, 2, 3};

std::array<float, 2> map1Of(int point) { return {float(kQuad[point][0]), float(kQuad[point][1])}; }
// Differs from map1 at every point, so two swapped units cannot pass. Point 2 at (1, 1) gives (0,
// 0.5) here and (1, 1) in map1; point 0 gives (1, 0) against (0, 0).
std::array<float, 2> lightOf(int point) { return {1.0f - float(kQuad[point][0]), 0.5f * float(kQuad[point][1])}; }

// UVs and colours are stored per corner, six entries each in the order of kCorners, so both
// corners of a shared point start with equal values. A test can then break that equality for a
// single corner.
standin::MeshData colouredQuad() {
    standin::MeshData data;
    data.points.assign(std::begin(kQuad), std::end(kQuad));
    data.faceCounts = {3, 3};
    data.faceConnects.assign(std::begin(kCorners), std::end(kCorners));
    standin::MeshData::UVSet light;
    light.name = "light";
    standin::MeshData::ColorSet paint, dirt;
    paint.name = "paint";
    dirt.name = "dirt";
    for (int point : kCorners) {
        data.uvs.push_back(map1Of(point));
        light.uvs.push_back(lightOf(point));
        paint.colors.push_back(kCornerColors[point]);
        // This grey is none of the corner colours, so reading the wrong set shows up at every
        // vertex.
        dirt.colors.push_back({0.25f, 0.25f, 0.25f, 1});
    }
    data.moreUVSets.push_back(light);
    data.colorSets = {dirt, paint};
    // Index 1 is "paint", placed second on purpose of the check: code that took the first set
    // rather than the current one would read the grey of "dirt".
    data.currentColorSet = 1;
    return data;
}

// Builds shading set, transform and shape, then puts the shape in the set. The shape is returned
// because the UV linking test has to add plugs to it; the other tests ignore it.
MObject quadShaded(const standin::MeshData& data, double r, double g, double b, const std::string* texture = nullptr) {
    MObject set = harness::shadedSet("quadSG", r, g, b, texture);
    MObject mesh = standin::createMesh("quadShape", standin::createTransform("quad"), data);
    standin::assignObject(set, mesh);
    return mesh;
}

// Which of the quad's points a vertex stands on.
int pointAt(const osg::Vec3f& v) {
    // Exact comparison is enough for these coordinates. A vertex on none of the four points gives
    // -1, which a caller must rule out before using the result as an index.
    for (int p = 0; p < 4; ++p)
        if (v == osg::Vec3f(float(kQuad[p][0]), float(kQuad[p][1]), float(kQuad[p][2]))) return p;
    return -1;
}

// An absent array and an array of another element type both come back as an empty vector, because
// the cast of either gives null. The callers' size checks therefore also check the type.
std::vector<osg::Vec4f> colorsOf(const osg::Geometry& g) {
    const auto* a = dynamic_cast<const osg::Vec4Array*>(g.getColorArray());
    return a ? std::vector<osg::Vec4f>(a->begin(), a->end()) : std::vector<osg::Vec4f>();
}

std::vector<osg::Vec2f> unitCoords(const osg::Geometry& g, unsigned int unit) {
    const auto* a = dynamic_cast<const osg::Vec2Array*>(g.getTexCoordArray(unit));
    return a ? std::vector<osg::Vec2f>(a->begin(), a->end()) : std::vector<osg::Vec2f>();
}

class VertexData : public PluginTest {};

// The six corners must come out as four vertices: the doubled corners of points 0 and 2 agree in
// position, colour and both UV sets. The loop looks vertices up by position, so the order in which
// they are written does not matter.
TEST_F(VertexData, EveryCornerHasItsColourAndEveryUVSetItsUnitInEachFormat) {
    quadShaded(colouredQuad(), 1, 1, 1);
    for (const char* file : {"quad.osg", "quad.osgb", "quad.osgt", "quad.ive"}) {
        SCOPED_TRACE(file);
        const Export out = exportScene(file, withOptions("vertex_colors=1;uv_sets=1;"));
        ASSERT_EQ(out.status, MS::kSuccess);
        ASSERT_EQ(out.geometryCount(), 1u);
        const osg::Geometry& g = *out.geometry(0);
        const std::vector<osg::Vec3f> points = harness::vertices(g);
        // Corners that agree in everything are one vertex, as without the options.
        ASSERT_EQ(points.size(), 4u);
        ASSERT_EQ(g.getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
        const std::vector<osg::Vec4f> colors = colorsOf(g);
        const std::vector<osg::Vec2f> unit0 = unitCoords(g, 0), unit1 = unitCoords(g, 1);
        ASSERT_EQ(colors.size(), 4u);
        ASSERT_EQ(unit0.size(), 4u);
        ASSERT_EQ(unit1.size(), 4u);
        // The mesh has two UV sets, so units 0 and 1 are taken and a third array would be an
        // invented one.
        EXPECT_EQ(g.getTexCoordArray(2), nullptr);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int p = pointAt(points[i]);
            // Has to stop the test here, since p indexes kCornerColors and kQuad in the lines that
            // follow.
            ASSERT_GE(p, 0) << i;
            const std::array<float, 4>& c = kCornerColors[p];
            EXPECT_EQ(colors[i], osg::Vec4f(c[0], c[1], c[2], c[3])) << "point " << p;
            EXPECT_EQ(unit0[i], osg::Vec2f(map1Of(p)[0], map1Of(p)[1])) << "point " << p;
            EXPECT_EQ(unit1[i], osg::Vec2f(lightOf(p)[0], lightOf(p)[1])) << "point " << p;
        }
    }
    const Export out = exportScene("log.osg", withOptions("vertex_colors=1;uv_sets=1;"));
    EXPECT_TRUE(out.logHas("Vertex colours: the current colour set")) << out.log;
    EXPECT_TRUE(out.logHas("UV set \"light\" on texture unit 1")) << out.log;
}

// Point 3 carries (1, 1, 1, 0.5). With the shader colour (0.5, 1, 0.25) multiplied in, it reads
// (0.5, 1, 0.25, 0.5), its alpha unchanged; with materials=1 the vertex colour stays as painted
// and the shader's colour is found in the material instead.
TEST_F(VertexData, ShaderColourIsMultipliedInOrKeptAsTheMaterial) {
    quadShaded(colouredQuad(), 0.5, 1, 0.25);
    struct Row {
        const char* keys;
        osg::Vec4f white;  // what the point of the white corner colour reads
        bool lit;
    } rows[] = {
        {"vertex_colors=1;", {0.5f, 1, 0.25f, 0.5f}, false},
        {"vertex_colors=1;materials=1;", {1, 1, 1, 0.5f}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const Export out = exportScene("quad.osgb", withOptions(row.keys));
        ASSERT_EQ(out.geometryCount(), 1u);
        const osg::Geometry& g = *out.geometry(0);
        const std::vector<osg::Vec3f> points = harness::vertices(g);
        const std::vector<osg::Vec4f> colors = colorsOf(g);
        ASSERT_EQ(colors.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            if (pointAt(points[i]) == 3) {
                EXPECT_EQ(colors[i], row.white);
            }
        // A geometry may have no state set at all, which counts as having no material, just as a
        // state set without one does.
        const osg::StateSet* state = g.getStateSet();
        const auto* lit =
            state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
        ASSERT_EQ(lit != nullptr, row.lit);
        if (lit) {
            // The diffuse colour is the shader's times 0.8 in each channel, here (0.4, 0.8, 0.2),
            // with alpha 1: the 0.5 alpha of the painted corner must not reach the material.
            EXPECT_EQ(lit->getDiffuse(osg::Material::FRONT), osg::Vec4f(0.5f * 0.8f, 0.8f, 0.25f * 0.8f, 1.0f));
        }
        // Only the one UV set without uv_sets.
        EXPECT_EQ(g.getTexCoordArray(1), nullptr);
    }
}

TEST_F(VertexData, CornersThatDifferOnlyInColourStayApart) {
    standin::MeshData data = colouredQuad();
    // Point 0 of the second triangle gets its own colour: five vertices instead of four.
    data.colorSets[1].colors[3] = {0, 0, 0, 1};
    // A corner without a colour reads white, times the shader's.
    data.colorSets[1].assigned.assign(6, 1);
    // Corner 5 is point 3, whose stored colour has alpha 0.5. Marked as unassigned, it has to read
    // (1, 1, 1, 1), which shows that the stored value is passed over.
    data.colorSets[1].assigned[5] = 0;
    quadShaded(data, 1, 1, 1);
    const Export out = exportScene("quad.osgb", withOptions("vertex_colors=1;"));
    ASSERT_EQ(out.geometryCount(), 1u);
    const osg::Geometry& g = *out.geometry(0);
    const std::vector<osg::Vec3f> points = harness::vertices(g);
    const std::vector<osg::Vec4f> colors = colorsOf(g);
    ASSERT_EQ(points.size(), 5u);
    std::multimap<int, osg::Vec4f> byPoint;
    // Keyed by point, so that a point split into several vertices keeps all their colours: point 0
    // must have two entries, one red and one black, and the other points one each.
    for (std::size_t i = 0; i < points.size(); ++i) byPoint.emplace(pointAt(points[i]), colors[i]);
    const auto zero = byPoint.equal_range(0);
    ASSERT_EQ(std::distance(zero.first, zero.second), 2);
    EXPECT_NE(zero.first->second, std::next(zero.first)->second);
    EXPECT_EQ(byPoint.find(3)->second, osg::Vec4f(1, 1, 1, 1));
    // Each triangle's corners still name the vertices of their own colours.
    const std::vector<unsigned int> list = harness::indices(g);
    ASSERT_EQ(list.size(), 6u);
    // The index list follows the corner order, so entry 0 is the first triangle's corner on point
    // 0 and entry 3 the second triangle's. Both stand at the same place and only the colour tells
    // whether each got its own vertex.
    EXPECT_EQ(colors[list[0]], osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(colors[list[3]], osg::Vec4f(0, 0, 0, 1));
}

TEST_F(VertexData, MeshWithoutColoursOrSetsKeepsTodaysGeometry) {
    standin::MeshData data = colouredQuad();
    data.colorSets.clear();
    data.moreUVSets.clear();
    quadShaded(data, 0.5, 1, 0.25);
    const Export plain = exportScene("plain.osg");
    const Export asked = exportScene("asked.osg", withOptions("vertex_colors=1;uv_sets=1;"));
    // Asking for data the mesh does not have must change no byte of the file, and the shader's
    // colour stays one overall colour rather than becoming an array per vertex.
    EXPECT_EQ(harness::readFile(dir() + "/plain.osg"), harness::readFile(dir() + "/asked.osg"));
    EXPECT_TRUE(asked.logHas("Vertex colours: none")) << asked.log;
    EXPECT_EQ(harness::overallColor(*asked.geometry(0)), osg::Vec4f(0.5f, 1, 0.25f, 1));
}

TEST_F(VertexData, WithoutTheKeysColoursAndSetsLeaveTheFileAsItWas) {
    standin::MeshData data = colouredQuad();
    quadShaded(data, 0.5, 1, 0.25);
    const std::string plainOptions[] = {harness::kDefaultOptions, withOptions("vertex_colors=0;uv_sets=0;")};
    std::vector<std::string> files;
    for (const std::string& options : plainOptions) {
        // Both rounds write to the same name and the bytes are read before the next round
        // overwrites them, so a file name could not account for a difference.
        exportScene("with.osg", options);
        files.push_back(harness::readFile(dir() + "/with.osg"));
    }
    // The scene is rebuilt from the same data minus the extra sets, which makes the third file the
    // reference: had the sets leaked into an export without the keys, the first comparison would
    // fail.
    standin::resetScene();
    data.colorSets.clear();
    data.moreUVSets.clear();
    quadShaded(data, 0.5, 1, 0.25);
    exportScene("without.osg");
    EXPECT_EQ(files[0], harness::readFile(dir() + "/without.osg"));
    EXPECT_EQ(files[1], files[0]);
}

TEST_F(VertexData, TextureLinkedToAnotherUVSetIsPlacedOnThatSetsUnit) {
    const std::string image = "lightmap.png";
    MObject mesh = quadShaded(colouredQuad(), 1, 1, 1, &image);
    // The application's UV linking: the set's name plug feeds a chooser, which feeds the
    // texture's placement, which feeds the file texture.
    standin::addTextPlug(mesh, "uvSet[1].uvSetName", "light");
    MObject chooser = standin::createNode("uvChooser1", "uvChooser", MFn::kDependencyNode);
    standin::addTextPlug(chooser, "uvSets[0]", "");
    standin::addMessagePlug(chooser, "outUv");
    MObject place = standin::createNode("place2dTexture1", "place2dTexture", MFn::kDependencyNode);
    standin::addMessagePlug(place, "uvCoord");
    standin::addMessagePlug(place, "outUV");
    MObject file = standin::findNode("quadSGFile");
    standin::addMessagePlug(file, "uvCoord");
    standin::connect(mesh, "uvSet[1].uvSetName", chooser, "uvSets[0]");
    standin::connect(chooser, "outUv", place, "uvCoord");
    standin::connect(place, "outUV", file, "uvCoord");

    struct Row {
        const char* keys;
        unsigned int unit;
    } rows[] = {{"uv_sets=1;", 1}, {"uv_sets=1;materials=1;", 1}, {"", 0}};
    for (const Row& row : rows)
        for (const char* file : {"quad.osgb", "quad.osg"}) {
            SCOPED_TRACE(std::string(row.keys) + " " + file);
            const Export out = exportScene(file, withOptions(row.keys));
            ASSERT_EQ(out.geometryCount(), 1u);
            const osg::StateSet* state = out.geometry(0)->getStateSet();
            ASSERT_NE(state, nullptr);
            const auto* texture =
                dynamic_cast<const osg::Texture2D*>(state->getTextureAttribute(row.unit, osg::StateAttribute::TEXTURE));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->getImage()->getFileName(), image);
            EXPECT_NE(state->getTextureAttribute(row.unit, osg::StateAttribute::TEXENV), nullptr);
            EXPECT_EQ(state->getTextureMode(row.unit, GL_TEXTURE_2D), osg::StateAttribute::ON);
            // The texture must have moved, not been copied: a second one left on unit 0 would be
            // drawn with the coordinates of map1.
            if (row.unit != 0) {
                EXPECT_EQ(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
                EXPECT_TRUE(out.logHas("Texture on unit 1 (UV set \"light\")")) << out.log;
            }
        }
}

}  // namespace
