// The mesh stage on mesh nodes the tests build as the tokenizer would hand them over.
#include "maya_ascii/mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

// A setting from its words as written, unquoted.
MaSetting words(int line, const std::string& text, long first = -1, long last = -1, const std::string& type = "") {
    // The numbers stay text here, so parsing them, and failing on a bad one, is left to the code
    // under test. Left at -1, first and last mark a setting without an index range.
    MaSetting s;
    s.first = first;
    s.last = last;
    s.type = type;
    s.line = line;
    std::istringstream in(text);
    // Any run of whitespace separates words, so the double spaces in the tests' strings only group
    // values for the reader. Empty text gives a setting with no values at all, and a NUL is no
    // whitespace, so it stays inside its word.
    for (std::string word; in >> word;) s.values.push_back({word, false});
    return s;
}

// The text stays one value however many spaces it holds, and the true flag marks it as quoted,
// where words() splits its text and marks each part false.
MaSetting quoted(int line, const std::string& text) {
    MaSetting s;
    s.type = "string";
    s.line = line;
    s.values.push_back({text, true});
    return s;
}

// Appends, so several chunks under one path keep the order they were put in.
void put(MaNode& node, const std::string& path, MaSetting s) { node.attributes[path].push_back(std::move(s)); }
// Drops every setting already under the path: replacing "vt" in quad() removes both of its chunks,
// not just one.
void replace(MaNode& node, const std::string& path, MaSetting s) { node.attributes[path] = {std::move(s)}; }

// The path is what the error messages start with, as in "scene.ma:14: ".
MaDocument document() {
    MaDocument doc;
    doc.path = "scene.ma";
    return doc;
}

// Takes the node as const, so a test can build from it, change it and build again. A scale of 1
// suits the tests that do not look at units.
MaMesh build(const MaNode& node, double lengthScale = 1) { return buildMayaMesh(document(), node, lengthScale); }

// A unit quad in z = 0: points in two chunks out of order, its third edge stored the
// other way round from how the face runs it.
MaNode quad() {
    // Each setting has its own line number, 11 to 14, which lets the error test tell which one a
    // message blames. A test that adds settings continues from 15.
    MaNode n;
    n.type = "mesh";
    n.name = "quadShape";
    n.line = 10;
    put(n, "vt", words(11, "1 1 0  0 1 0", 2, 3));
    put(n, "vt", words(12, "0 0 0  1 0 0", 0, 1));
    // Each edge is two points and a smooth flag, 0 for hard. Edge 2 is stored as 3 to 2, against
    // the way the face runs.
    put(n, "ed", words(13, "0 1 0  1 2 0  3 2 0  3 0 0", 0, 3));
    // A reversed edge e is written -e - 1, so -3 is edge 2 run from 2 to 3, and the loop reads 0,
    // 1, 2, 3. The offset is needed because edge 0 has no negative of its own.
    put(n, "fc", words(14, "f 4 0 1 -3 3", 0, 0, "polyFaces"));
    return n;
}

// A mesh from point loops, as a file stores it: each edge once, in the direction the
// first face to use it runs it, later faces naming it reversed where they run it back.
MaNode meshFromLoops(const std::vector<Vec3>& points, const std::vector<std::vector<int>>& loops, bool smooth) {
    // Neighbouring loops must run their shared edge in opposite directions. Two loops running it
    // the same way would write the edge twice while the map counts it once, and the range given
    // for "ed" would no longer match its values.
    std::ostringstream vt, ed, fc;
    for (const Vec3& p : points) vt << p[0] << ' ' << p[1] << ' ' << p[2] << ' ';
    std::map<std::pair<int, int>, int> edgeOf;
    for (const std::vector<int>& loop : loops) {
        fc << "f " << loop.size();
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const int a = loop[k], b = loop[(k + 1) % loop.size()];
            // Only the opposite direction is looked up. For the loops {0, 1, 2} and {1, 0, 3}, the
            // second starts by running 1 to 0, finds edge 0 stored as 0 to 1, and writes -1.
            const auto back = edgeOf.find({b, a});
            if (back != edgeOf.end()) {
                fc << ' ' << -back->second - 1;
                continue;
            }
            // The map's size is the next free edge number, and must be read before the insertion
            // below makes it grow.
            const int e = static_cast<int>(edgeOf.size());
            edgeOf[{a, b}] = e;
            // The one smooth argument sets the flag of every edge, including those that only one
            // face uses.
            ed << a << ' ' << b << ' ' << (smooth ? 1 : 0) << ' ';
            fc << ' ' << e;
        }
        fc << ' ';
    }
    MaNode n;
    n.type = "mesh";
    n.line = 1;
    // Ranges include their last index, hence the - 1. The stream prints six significant digits by
    // default, enough for the short coordinates the tests use to read back exactly.
    put(n, "vt", words(2, vt.str(), 0, static_cast<long>(points.size()) - 1));
    put(n, "ed", words(3, ed.str(), 0, static_cast<long>(edgeOf.size()) - 1));
    put(n, "fc", words(4, fc.str(), 0, static_cast<long>(loops.size()) - 1, "polyFaces"));
    return n;
}

// Centred on the origin, so the direction from the origin to a point is also the mean of the
// normals of the three faces that meet there.
const std::vector<Vec3> kCubePoints{{-.5, -.5, .5}, {.5, -.5, .5}, {-.5, .5, .5}, {.5, .5, .5},
                                    {-.5, .5, -.5}, {.5, .5, -.5}, {-.5, -.5, -.5}, {.5, -.5, -.5}};
// Each loop runs counter-clockwise seen from outside, so neighbours run their shared edge in
// opposite directions, as meshFromLoops needs: face 0 runs 3 to 2 and face 1 runs 2 to 3.
const std::vector<std::vector<int>> kCubeFaces{{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6},
                                               {6, 7, 1, 0}, {1, 7, 5, 3}, {6, 0, 2, 4}};
// In the order of kCubeFaces. As every face has four corners, corner c belongs to entry c / 4.
const std::vector<Vec3> kCubeFaceNormals{{0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};

// A mismatch does not stop the test, so one run reports every component that is off.
void expectNear(const Vec3& actual, const Vec3& expected, const std::string& where) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << where << ", component " << i;
}

// Divides by the length, so the three components must not all be zero.
Vec3 unit(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

}  // namespace

TEST(MayaAsciiMesh, StoresGeometryOnlyWithPointsAndFaces) {
    EXPECT_TRUE(storesGeometry(quad()));
    // This node has no edges, though its face names edges 0 to 2: the answer rests on points and
    // faces being stored, not on the face being buildable.
    MaNode longNames;
    put(longNames, "vrts", words(1, "0 0 0"));
    put(longNames, "face", words(2, "f 3 0 1 2", -1, -1, "polyFaces"));
    EXPECT_TRUE(storesGeometry(longNames));
    MaNode noFaces = quad();
    noFaces.attributes.erase("fc");
    EXPECT_FALSE(storesGeometry(noFaces));
    // The attribute is still there but holds no values, so finding its name is not enough.
    MaNode emptyFaces = quad();
    replace(emptyFaces, "fc", words(14, "", -1, -1, "polyFaces"));
    EXPECT_FALSE(storesGeometry(emptyFaces));
}

// Corners start where the first edge, as the face runs it, starts.
TEST(MayaAsciiMesh, FaceCornersFollowItsEdgesEitherWay) {
    // In the second case -3 runs edge 2 from 2 to 3, so the corners begin at 2. In the third, -4
    // runs edge 3 from 0 to 3, then edge 2 goes as stored from 3 to 2, which gives 0, 3, 2, 1 and
    // a normal along -z.
    const struct {
        const char* face;
        std::vector<int> corners;
        double side;
    } cases[] = {
        {"f 4 0 1 -3 3", {0, 1, 2, 3}, 1},
        {"f 4 -3 3 0 1", {2, 3, 0, 1}, 1},
        {"f 4 -4 2 -2 -1", {0, 3, 2, 1}, -1},  // the whole loop run backwards
    };
    for (const auto& c : cases) {
        MaNode n = quad();
        replace(n, "fc", words(14, c.face, 0, 0, "polyFaces"));
        const MaMesh mesh = build(n);
        EXPECT_EQ(mesh.data.faceCounts, std::vector<int>{4}) << c.face;
        EXPECT_EQ(mesh.data.faceConnects, c.corners) << c.face;
        ASSERT_EQ(mesh.data.points.size(), 4u);
        // Point 2 comes from the chunk put first, so this holds only if chunks are placed by their
        // range and not in the order they arrive.
        expectNear(mesh.data.points[2], {1, 1, 0}, "point 2");
        ASSERT_EQ(mesh.data.normals.size(), 4u) << c.face;
        // With hard edges and no stored normals, the direction follows from the winding alone.
        for (const Vec3& normal : mesh.data.normals) expectNear(normal, {0, 0, c.side}, c.face);
        EXPECT_TRUE(mesh.data.uvs.empty());
        EXPECT_TRUE(mesh.notes.empty());
    }
}

TEST(MayaAsciiMeshNormals, HardEdgesGiveEachCornerItsFacesNormal) {
    const MaMesh mesh = build(meshFromLoops(kCubePoints, kCubeFaces, false));
    ASSERT_EQ(mesh.data.normals.size(), 24u);
    // Points are shared by three faces but normals are held per corner, so the 8 points give 6
    // times 4 normals.
    for (std::size_t c = 0; c < 24; ++c) expectNear(mesh.data.normals[c], kCubeFaceNormals[c / 4], "corner " + std::to_string(c));
}

TEST(MayaAsciiMeshNormals, SmoothEdgesShareOneAverageAtEachPoint) {
    // Every corner of a cube is a right angle on a face of the same area, so every
    // weighting gives the diagonal.
    for (const char* method : {"", "0", "1", "2", "3"}) {
        MaNode n = meshFromLoops(kCubePoints, kCubeFaces, true);
        // The attribute is put only when the case names a method, so one pass runs on the default.
        if (*method) put(n, "vnm", words(5, method));
        const MaMesh mesh = build(n);
        ASSERT_EQ(mesh.data.normals.size(), 24u);
        for (std::size_t c = 0; c < 24; ++c) {
            // For point 1 at (.5, -.5, .5) the expected normal is about (.577, -.577, .577), the
            // same at each of the three corners that use the point.
            const Vec3& p = kCubePoints[mesh.data.faceConnects[c]];
            expectNear(mesh.data.normals[c], unit(p[0], p[1], p[2]), std::string("vnm ") + method + ", corner " + std::to_string(c));
        }
    }
}

// Two faces folded at a smooth edge from O: a triangle with 45 degrees and area 1/2 at
// O (normal +z) and one with 90 degrees and area 2 (normal +y).
TEST(MayaAsciiMeshNormals, WeightingFollowsTheVertexNormalMethod) {
    // The faces share the edge from point 0 to point 1. The first lies in the plane z = 0 and the
    // second in y = 0, so the y and z parts of a summed normal show the weight each face was
    // given.
    const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 4}};
    // The second face outweighs the first by 2 in angle, by 4 in area and by 8 in their product.
    // The four methods therefore expect four different directions, and one cannot pass for
    // another.
    const struct {
        const char* method;
        Vec3 atO;
    } cases[] = {
        {"0", unit(0, 1, 1)},  // unweighted
        {"1", unit(0, 2, 1)},  // angle: pi/2 against pi/4
        {"2", unit(0, 4, 1)},  // area: 2 against 1/2
        {"3", unit(0, 8, 1)},  // angle and area: pi against pi/8
        {"", unit(0, 8, 1)},   // the default
    };
    for (const auto& c : cases) {
        MaNode n = meshFromLoops(points, {{0, 1, 2}, {1, 0, 3}}, true);
        if (*c.method) put(n, "vertexNormalMethod", words(5, c.method));
        const MaMesh mesh = build(n);
        // The checks below pick corners by position: 0 and 4 are point 0 in the first and the
        // second face, and 2 is point 2, which only the first face uses. They mean nothing if the
        // order differs.
        ASSERT_EQ(mesh.data.faceConnects, (std::vector<int>{0, 1, 2, 1, 0, 3}));
        expectNear(mesh.data.normals[0], c.atO, std::string("vnm ") + c.method + ", first face");
        expectNear(mesh.data.normals[4], c.atO, std::string("vnm ") + c.method + ", second face");
        expectNear(mesh.data.normals[2], {0, 0, 1}, "a corner on no smooth edge");
    }
}

TEST(MayaAsciiMeshNormals, StoredNormalsReplaceComputedOnesExceptPlaceholders) {
    MaNode n = quad();
    // Normals are indexed by face-vertex, not by point. The values 1e+20 mark a corner without a
    // stored normal, which falls back to the computed one, and (0, 2, 0) has to come out at length
    // 1.
    put(n, "n", words(15, "1e+20 1e+20 1e+20  0 2 0", 0, 1, "float3"));
    // Leaves index 2 in a gap between the chunks, where the computed normal has to remain.
    put(n, "n", words(16, "1 0 0", 3, 3, "float3"));
    const MaMesh mesh = build(n);
    ASSERT_EQ(mesh.data.normals.size(), 4u);
    expectNear(mesh.data.normals[0], {0, 0, 1}, "placeholder");
    expectNear(mesh.data.normals[1], {0, 1, 0}, "stored, normalised");
    expectNear(mesh.data.normals[2], {0, 0, 1}, "never stored");
    expectNear(mesh.data.normals[3], {1, 0, 0}, "stored");
}

// Tweaks are in centimetres like the points, so the working unit's scale leaves both.
TEST(MayaAsciiMesh, TweaksAddToPointsInCentimetres) {
    MaNode n = quad();
    // Both the short and the long name are used on one node, so neither may hide the tweaks stored
    // under the other.
    put(n, "pt", words(15, "0 0 1  0 0 2", 2, 3, "float3"));
    put(n, "pnts", words(16, "0.5 0 0", 1, 1, "float3"));
    // At a scale of 100 a scaled point 1 would land at 150 where 1.5 is expected, so scaling
    // either the point or its tweak shows at once.
    const MaMesh mesh = build(n, 100);
    ASSERT_EQ(mesh.data.points.size(), 4u);
    expectNear(mesh.data.points[0], {0, 0, 0}, "untweaked");
    expectNear(mesh.data.points[1], {1.5, 0, 0}, "tweaked by the long name");
    expectNear(mesh.data.points[2], {1, 1, 1}, "tweaked");
    expectNear(mesh.data.points[3], {0, 1, 2}, "tweaked");
}

TEST(MayaAsciiMesh, IntermediateObject) {
    for (const auto& [path, value, expected] :
         std::vector<std::tuple<std::string, std::string, bool>>{{"", "", false}, {"io", "yes", true}, {"io", "0", false},
                                                                 {"intermediateObject", "1", true}}) {
        // The case without a path stores nothing and checks the default, false. Both "yes" and "1"
        // have to read as true.
        MaNode n = quad();
        if (!path.empty()) put(n, path, words(15, value));
        EXPECT_EQ(isIntermediateObject(MaDocument(), n), expected) << path << " " << value;
    }
}

// Two quads side by side; UV set 1 maps only the first.
TEST(MayaAsciiMesh, UVsOfTheCurrentSetPerCorner) {
    const struct {
        const char* current;
        std::string expectedSet;
        std::vector<std::array<float, 2>> uvs;
        std::vector<std::uint8_t> mapped;
    } cases[] = {
        {"second", "second", {{.9f, .9f}, {.8f, .8f}, {.7f, .7f}, {.6f, .6f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 0}},
        {"", "map1", {{0, 0}, {.5f, 0}, {.5f, 1}, {0, 1}, {.5f, 0}, {1, 0}, {1, 1}, {.5f, 1}}, {1, 1}},
    };
    for (const auto& c : cases) {
        MaNode n = meshFromLoops({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}},
                                 false);
        // The edges are those meshFromLoops numbered; the face list is rewritten to add the "mu"
        // lists: a set, a count, then one UV index per corner. The second face has no list for set
        // 1, so there its corners get (0, 0) and its mapped entry is 0.
        replace(n, "fc", words(4, "f 4 0 1 2 3 mu 0 4 0 1 4 3 mu 1 4 3 2 1 0  f 4 4 5 6 -2 mu 0 4 1 2 5 4", 0, 1, "polyFaces"));
        put(n, "uvst[0].uvsn", quoted(5, "map1"));
        put(n, "uvst[0].uvsp", words(6, "0 0  .5 0  1 0", 0, 2, "float2"));
        put(n, "uvst[0].uvsp", words(7, "0 1  .5 1  1 1", 3, 5, "float2"));
        // Set 1 has its name under the long path and its UVs under the short one, and both must
        // reach the same set.
        put(n, "uvSet[1].uvSetName", quoted(8, "second"));
        put(n, "uvst[1].uvsp", words(9, ".6 .6  .7 .7  .8 .8  .9 .9", 0, 3, "float2"));
        // Without a "cuvs" setting the first set, map1, is the current one.
        if (*c.current) put(n, "cuvs", quoted(10, c.current));
        const MaMesh mesh = build(n);
        // The names keep the file's order whichever set is current.
        EXPECT_EQ(mesh.uvSetNames, (std::vector<std::string>{"map1", "second"}));
        EXPECT_EQ(mesh.currentUVSet, c.expectedSet);
        EXPECT_EQ(mesh.data.uvSetName, c.expectedSet);
        // The other set, in its place in the mesh's order.
        ASSERT_EQ(mesh.data.moreUVSets.size(), 1u);
        const standin::MeshData::UVSet& other = mesh.data.moreUVSets[0];
        EXPECT_EQ(other.name, *c.current ? "map1" : "second");
        // The current set's values are held in the mesh data itself and the rest in moreUVSets, so
        // this place is what allows the order to be put back: 1 when "second" is current, 0 when
        // map1 is.
        EXPECT_EQ(mesh.data.currentUVSetPlace, *c.current ? 1u : 0u);
        EXPECT_EQ(other.mapped, (*c.current ? std::vector<std::uint8_t>{1, 1} : std::vector<std::uint8_t>{1, 0}));
        ASSERT_EQ(other.uvs.size(), 8u);
        // Face 0 lists set 1 as 3 2 1 0, so its first corner takes UV 3, which is .9, and its
        // third takes UV 1, which is .7. Values copied in stored order would give .6 and .8.
        EXPECT_FLOAT_EQ(other.uvs[0][0], *c.current ? 0.0f : .9f);
        EXPECT_FLOAT_EQ(other.uvs[2][0], *c.current ? .5f : .7f);
        EXPECT_EQ(mesh.data.mapped, c.mapped) << c.expectedSet;
        ASSERT_EQ(mesh.data.uvs.size(), c.uvs.size()) << c.expectedSet;
        for (std::size_t k = 0; k < c.uvs.size(); ++k) {
            EXPECT_FLOAT_EQ(mesh.data.uvs[k][0], c.uvs[k][0]) << c.expectedSet << ", corner " << k;
            EXPECT_FLOAT_EQ(mesh.data.uvs[k][1], c.uvs[k][1]) << c.expectedSet << ", corner " << k;
        }
    }
}

// Colour sets per corner: "mc" lists per set, -1 a corner without colour, the legacy
// "fc" list for set 0, .ccls the current set; a set no face uses has no colours.
TEST(MayaAsciiMesh, ColourSetsPerCornerWithTheCurrentOne) {
    MaNode n = meshFromLoops({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}},
                             false);
    // The first face gives set 0 no list, so its four corners stay unassigned in "dirt". The
    // second colours set 0 through "fc" and set 1 through "mc" within one record.
    replace(n, "fc", words(4, "f 4 0 1 2 3 mc 1 4 1 0 -1 1  f 4 4 5 6 -2 fc 4 0 0 0 0 mc 1 4 0 0 0 0", 0, 1, "polyFaces"));
    put(n, "clst[0].clsn", quoted(5, "dirt"));
    put(n, "clst[0].clsp", words(6, ".5 .5 .5 1", 0, 0));
    put(n, "colorSet[1].colorName", quoted(7, "paint"));
    put(n, "clst[1].clsp", words(8, "1 0 0 1  0 0 1 .5", 0, 1));
    put(n, "clst[2].clsn", quoted(9, "unused"));
    put(n, "ccls", quoted(10, "paint"));
    const MaMesh mesh = build(n);
    ASSERT_EQ(mesh.data.colorSets.size(), 3u);
    EXPECT_EQ(mesh.data.currentColorSet, 1u);
    const standin::MeshData::ColorSet& dirt = mesh.data.colorSets[0];
    const standin::MeshData::ColorSet& paint = mesh.data.colorSets[1];
    EXPECT_EQ(dirt.name, "dirt");
    // Assignment is kept per corner, unlike a UV set's mapped flags, which are per face: a colour
    // list may leave out single corners with -1.
    EXPECT_EQ(dirt.assigned, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(dirt.colors[4], (std::array<float, 4>{.5f, .5f, .5f, 1}));
    EXPECT_EQ(paint.name, "paint");
    EXPECT_EQ(paint.assigned, (std::vector<std::uint8_t>{1, 1, 0, 1, 1, 1, 1, 1}));
    // Corner 0 names colour 1 and corner 1 names colour 0, so the stored colours come out swapped.
    EXPECT_EQ(paint.colors[0], (std::array<float, 4>{0, 0, 1, .5f}));
    EXPECT_EQ(paint.colors[1], (std::array<float, 4>{1, 0, 0, 1}));
    // No entries at all, not eight blank ones.
    EXPECT_TRUE(mesh.data.colorSets[2].colors.empty());
    EXPECT_TRUE(mesh.notes.empty());

    // Put beside the earlier "paint", so the later setting has to win. A name that matches no set
    // falls back to the first set with a note, not an error.
    put(n, "ccls", quoted(11, "gone"));
    const MaMesh missing = build(n);
    EXPECT_EQ(missing.data.currentColorSet, 0u);
    EXPECT_EQ(missing.notes, (std::vector<std::string>{"the current colour set \"gone\" does not exist; using \"dirt\""}));
}

// However many sets a file names, only the first eight of each kind get values per
// corner, so that a short file cannot make a mesh's corners many times over; a name
// given twice keeps its first set.
TEST(MayaAsciiMesh, SetsPastTheFirstEightAndRepeatedNamesKeepNoValues) {
    MaNode n = quad();
    std::string faces = "f 4 0 1 -3 3";
    for (int i = 0; i < 10; ++i) {
        const std::string k = std::to_string(i);
        // The tenth set takes the name of the first, which leaves nine distinct sets of each kind,
        // one more than get values.
        put(n, "uvst[" + k + "].uvsn", quoted(20 + i, i == 9 ? "uv0" : "uv" + k));
        put(n, "uvst[" + k + "].uvsp", words(40 + i, "0 0  1 0  1 1  0 1", 0, 3));
        put(n, "clst[" + k + "].clsn", quoted(60 + i, i == 9 ? "c0" : "c" + k));
        put(n, "clst[" + k + "].clsp", words(80 + i, "1 0 0 1", 0, 0));
        // The face refers to all ten sets, including the repeated one, and those references must
        // not fail the build although some sets are dropped or left without values.
        faces += " mu " + k + " 4 0 1 2 3 mc " + k + " 4 0 0 0 0";
    }
    replace(n, "fc", words(14, faces, 0, 0, "polyFaces"));
    // Makes the ninth colour set current, while no "cuvs" is stored and the first UV set stays
    // current. The two kinds thus cover a current set past the limit and one within it.
    put(n, "ccls", quoted(15, "c8"));
    const MaMesh mesh = build(n);
    // uv1 .. uv8 beside the current uv0; the last two past the eight.
    ASSERT_EQ(mesh.data.moreUVSets.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(mesh.data.moreUVSets[k].name, "uv" + std::to_string(k + 1));
        // uv0 to uv7 fill the eight places, so uv8, at index 7 here, keeps its name but has no
        // values.
        EXPECT_EQ(mesh.data.moreUVSets[k].uvs.empty(), k >= 7) << k;
    }
    // The current set c8 has its colours though it comes ninth; c7 is past the eight.
    ASSERT_EQ(mesh.data.colorSets.size(), 9u);
    // The current set takes one of the eight places: c8 and c0 to c6 have colours, which leaves c7
    // as the one without.
    EXPECT_EQ(mesh.data.currentColorSet, 8u);
    EXPECT_FALSE(mesh.data.colorSets[8].colors.empty());
    EXPECT_TRUE(mesh.data.colorSets[7].colors.empty());
    EXPECT_FALSE(mesh.data.colorSets[6].colors.empty());
    // The notes on UV sets come before those on colour sets, and for each kind the repeated name
    // comes before the limit.
    EXPECT_EQ(mesh.notes, (std::vector<std::string>{"a second UV set named \"uv0\" left out",
                                                    "1 UV sets past the first 8 read without their UVs",
                                                    "a second colour set named \"c0\" left out",
                                                    "1 colour sets past the first 8 read without their colours"}));
}

// Taken, a mesh is the one built, and its node keeps of its geometry only the settings
// (for the lines that messages name), not their values; its other attributes stay.
TEST(MayaAsciiMesh, TakingAMeshLetsGoOfItsGeometryValues) {
    MaNode n = meshFromLoops(kCubePoints, kCubeFaces, true);
    put(n, "uvst[0].uvsn", quoted(5, "map1"));
    put(n, "uvst[0].uvsp", words(6, "0 0  1 0  1 1  0 1  0 0  1 0  1 1  0 1", 0, 7, "float2"));
    put(n, "n", words(7, "0 0 1  0 0 1  0 0 1  0 0 1", 0, 3, "float3"));
    put(n, "io", words(8, "no"));
    // Must come before the take below, which empties the node's geometry values.
    const MaMesh built = build(n);
    MaMesh taken = takeMayaMesh(document(), n, 1);
    EXPECT_EQ(taken.data.points, built.data.points);
    EXPECT_EQ(taken.data.faceConnects, built.data.faceConnects);
    EXPECT_EQ(taken.data.normals, built.data.normals);
    EXPECT_EQ(taken.data.uvs, built.data.uvs);
    EXPECT_EQ(taken.notes, built.notes);
    for (const char* path : {"vt", "ed", "fc", "uvst[0].uvsp", "n"}) {
        // The setting itself has to survive: operator[] would quietly make an empty entry for an
        // erased path, and the size check catches that before index 0 is read.
        ASSERT_EQ(n.attributes[path].size(), 1u) << path;
        EXPECT_TRUE(n.attributes[path][0].values.empty()) << path;
        EXPECT_GT(n.attributes[path][0].line, 0) << path;
    }
    // Here at(0) throws if the path has no setting, where plain indexing would read past the end
    // of an empty list.
    for (const char* path : {"uvst[0].uvsn", "io"}) EXPECT_FALSE(n.attributes[path].at(0).values.empty()) << path;
}

// Where chunks overlap, the one set later in the file holds the UV, whether it comes
// under the short or the long name and whatever its place among the others.
TEST(MayaAsciiMesh, OverlappingUVChunksTakeTheLaterSetting) {
    MaNode n = quad();
    replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 0 4 0 1 2 3", 0, 0, "polyFaces"));
    // The short and long names are separate keys in the node's attributes, so across them only the
    // line numbers, 19 to 22, tell which setting came later.
    put(n, "uvSet[0].uvSetPoints", words(19, ".3 .3", 3, 3));
    put(n, "uvst[0].uvsp", words(20, ".1 .1", 1, 1));
    put(n, "uvst[0].uvsp", words(21, "0 0  1 0  1 1  0 1", 0, 3));
    put(n, "uvSet[0].uvSetPoints", words(22, ".7 .7", 2, 2));
    const MaMesh mesh = build(n);
    const std::vector<std::array<float, 2>> expected{{0, 0}, {1, 0}, {.7f, .7f}, {0, 1}};
    ASSERT_EQ(mesh.data.uvs.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_FLOAT_EQ(mesh.data.uvs[k][0], expected[k][0]) << "corner " << k;
        EXPECT_FLOAT_EQ(mesh.data.uvs[k][1], expected[k][1]) << "corner " << k;
    }
}

// A square with a square hole, then a triangle: the hole goes, its face-vertices still
// count in the numbering of stored normals. A loop's UVs may follow it or come after
// the last hole.
TEST(MayaAsciiMesh, HolesAreLeftOutWithANote) {
    // Both strings give the same loops and UVs and expect the same mesh. The outer loop's last two
    // corners use different UVs, 0 and 1, while the hole uses only UV 1, so taking the hole's list
    // for the outer loop would show at corner 2.
    for (const char* square : {"f 4 0 1 2 3 mu 0 4 0 0 0 1 h 4 4 5 6 7 mu 0 4 1 1 1 1",
                               "f 4 0 1 2 3 h 4 4 5 6 7 mu 0 4 0 0 0 1 mu 0 4 1 1 1 1"}) {
        MaNode n;
        put(n, "vt", words(2, "0 0 0  4 0 0  4 4 0  0 4 0  1 1 0  1 3 0  3 3 0  3 1 0  5 0 0", 0, 8));
        put(n, "ed", words(3, "0 1 0  1 2 0  2 3 0  3 0 0  4 5 0  5 6 0  6 7 0  7 4 0  1 8 0  8 2 0", 0, 9));
        put(n, "fc", words(4, std::string(square) + "  f 3 8 9 -2 mu 0 3 0 0 0", 0, 1, "polyFaces"));
        // Face-vertices 0 to 3 are the square, 4 to 7 the hole and 8 to 10 the triangle. Index 8
        // is thus the triangle's first corner, which becomes corner 4 once the hole's four are
        // gone.
        put(n, "n", words(5, "0 1 0", 8, 8));
        put(n, "uvst[0].uvsp", words(6, "0.25 0.75  0.5 0.5", 0, 1));
        const MaMesh mesh = build(n);
        EXPECT_EQ(mesh.data.faceCounts, (std::vector<int>{4, 3})) << square;
        EXPECT_EQ(mesh.data.faceConnects, (std::vector<int>{0, 1, 2, 3, 1, 8, 2})) << square;
        EXPECT_EQ(mesh.notes, std::vector<std::string>{"1 hole left out"}) << square;
        ASSERT_EQ(mesh.data.normals.size(), 7u);
        expectNear(mesh.data.normals[4], {0, 1, 0}, "the stored normal after the hole's face-vertices");
        expectNear(mesh.data.normals[3], {0, 0, 1}, "computed");
        ASSERT_EQ(mesh.data.uvs.size(), 7u);
        EXPECT_FLOAT_EQ(mesh.data.uvs[2][0], 0.25f) << square;
        EXPECT_FLOAT_EQ(mesh.data.uvs[3][0], 0.5f) << square;
        EXPECT_EQ(mesh.data.mapped, (std::vector<std::uint8_t>{1, 1}));
    }
}

// Each stage's notes in the order of the stages: points, normals, UVs, holes.
TEST(MayaAsciiMesh, NotesFollowTheStagesInOrder) {
    MaNode n = quad();
    replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 0 4 0 1 2 3", 0, 0, "polyFaces"));
    // The quad has points 0 to 3 and as many face-vertices, so index 9 here and index 6 on the
    // next line match nothing. Such leftovers are dropped with a note, while a face that names a
    // missing UV or edge is an error.
    put(n, "pt", words(15, "0 0 1", 9, 9));
    put(n, "n", words(16, "0 1 0", 6, 6));
    // This set is given no name, and the note below calls it "map1".
    put(n, "uvst[0].uvsp", words(17, "0 0  1 0  1 1  0 1", 0, 3));
    put(n, "cuvs", quoted(18, "gone"));
    EXPECT_EQ(build(n).notes, (std::vector<std::string>{
                                  "1 tweaks of points the mesh does not have left out",
                                  "1 normals of face-vertices the mesh does not have left out",
                                  "the current UV set \"gone\" does not exist; using \"map1\"",
                              }));
}

TEST(MayaAsciiMesh, ErrorsNameTheLineAtFault) {
    const struct {
        const char* what;
        // Applied to a fresh quad(), so a case states only what it breaks.
        std::function<void(MaNode&)> change;
        int line;
        // A part of the message, not the whole of it, so the wording around it may change.
        const char* says;
    } cases[] = {
        {"a missing edge", [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 9", 0, 0, "polyFaces")); }, 14, "edge 9"},
        {"a point out of range", [](MaNode& n) { replace(n, "ed", words(13, "0 1 0  1 2 0  3 2 0  3 7 0", 0, 3)); }, 13,
         "point 7"},
        {"an open loop", [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 3 -3", 0, 0, "polyFaces")); }, 14,
         "closed loop"},
        {"a loop that ends elsewhere", [](MaNode& n) { replace(n, "fc", words(14, "f 3 0 1 -3", 0, 0, "polyFaces")); }, 14,
         "closed loop"},
        {"two corners", [](MaNode& n) { replace(n, "fc", words(14, "f 2 0 -1", 0, 0, "polyFaces")); }, 14, "at least 3"},
        {"a UV out of range",
         [](MaNode& n) {
             // Only UVs 0 to 3 exist. The expected line is 14, where the index is used, not 20,
             // where the UVs are stored.
             replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 0 4 0 1 2 9", 0, 0, "polyFaces"));
             put(n, "uvst[0].uvsp", words(20, "0 0  1 0  1 1  0 1", 0, 3));
         },
         14, "UV 9"},
        {"a UV set not there",
         [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 2 4 0 1 2 3", 0, 0, "polyFaces")); }, 14, "UV set 2"},
        {"a huge edge count", [](MaNode& n) { replace(n, "fc", words(14, "f 2000000000 0 1 2", 0, 0, "polyFaces")); }, 14,
         "2000000000"},
        {"a huge UV count",
         [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 0 2000000000 1", 0, 0, "polyFaces")); }, 14,
         "2000000000"},
        {"a point never set",
         [](MaNode& n) {
             replace(n, "vt", words(11, "0 0 0  1 0 0", 0, 1));
             put(n, "vt", words(12, "0 1 0", 3, 3));
         },
         12, "point 2"},
        {"fewer values than the range", [](MaNode& n) { replace(n, "vt", words(11, "0 0 0  1 0 0  1 1", 0, 3)); }, 11,
         "values"},
        {"a huge range", [](MaNode& n) { put(n, "pt", words(15, "1 2 3", 0, 2000000000)); }, 15, "2000000001"},
        {"fewer faces than the range", [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 3", 0, 1, "polyFaces")); },
         14, "2 faces"},
        {"an edge never set", [](MaNode& n) { replace(n, "ed", words(13, "0 1 0  1 2 0", 2, 3)); }, 13, "edge 0"},
        {"a stray face record", [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 3 zz 1", 0, 0, "polyFaces")); },
         14, "zz"},
        {"a hole before any face", [](MaNode& n) { replace(n, "fc", words(14, "h 4 0 1 -3 3", 0, 0, "polyFaces")); }, 14,
         "starting with"},
        {"an unknown normal method", [](MaNode& n) { put(n, "vnm", words(15, "7")); }, 15, "normal method"},
        // Stored normals are read before the UVs, and their faults come first.
        {"a bad normal and a UV out of range",
         [](MaNode& n) {
             replace(n, "fc", words(14, "f 4 0 1 -3 3 mu 0 4 0 1 2 9", 0, 0, "polyFaces"));
             put(n, "uvst[0].uvsp", words(20, "0 0  1 0  1 1  0 1", 0, 3));
             put(n, "n", words(21, "0 up 0", 0, 0));
         },
         21, "\"up\""},
        // A NUL inside a word ends no number: the whole word is read.
        {"a NUL inside an integer",
         [](MaNode& n) { replace(n, "ed", words(13, std::string("0 1 0  1 2 0  3 2 0  3\0x 0 0", 28), 0, 3)); }, 13,
         "\"3\\x00x\""},
        {"a NUL inside a float", [](MaNode& n) { put(n, "pt", words(15, std::string("1\0x 0 0", 7), 0, 0)); }, 15,
         "\"1\\x00x\""},
        {"a colour out of range",
         [](MaNode& n) {
             // The -1 before it is valid and means a corner without colour; only 7 lies beyond the
             // two colours stored.
             replace(n, "fc", words(14, "f 4 0 1 -3 3 mc 0 4 0 1 -1 7", 0, 0, "polyFaces"));
             put(n, "clst[0].clsp", words(20, "1 0 0 1  0 1 0 1", 0, 1));
         },
         14, "colour 7"},
        {"a colour list shorter than the face",
         [](MaNode& n) {
             // Both indices are valid colours. The list is refused because it covers two of the
             // face's four corners.
             replace(n, "fc", words(14, "f 4 0 1 -3 3 mc 0 2 0 1", 0, 0, "polyFaces"));
             put(n, "clst[0].clsp", words(20, "1 0 0 1  0 1 0 1", 0, 1));
         },
         14, "2 colours"},
        {"a huge colour count",
         [](MaNode& n) { replace(n, "fc", words(14, "f 4 0 1 -3 3 mc 0 2000000000 1", 0, 0, "polyFaces")); }, 14,
         "2000000000"},
        {"colours of three values",
         [](MaNode& n) {
             replace(n, "fc", words(14, "f 4 0 1 -3 3 mc 0 4 0 0 0 0", 0, 0, "polyFaces"));
             put(n, "clst[0].clsp", words(20, "1 0 0", 0, 0));
         },
         20, "4 values"},
    };
    for (const auto& c : cases) {
        MaNode n = quad();
        c.change(n);
        try {
            build(n);
            // Reached only when build() returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const MayaAsciiError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("scene.ma:" + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
        }
    }
}
