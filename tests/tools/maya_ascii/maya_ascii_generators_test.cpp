// The round primitives' generators and the history modifiers, on nodes the tests build
// themselves: shape, counts, closure, winding and UVs; sizes in the working unit;
// values refused.
#include "maya_ascii/generators.h"
#include "maya_ascii/modifiers.h"
#include "maya_ascii/transform.h"
#include "maya_ascii_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// The centre a point's outward normal points away from: the origin for the convex
// shapes, the nearest point of the tube's core circle (radius r about Y) for a torus.
using CentreOf = std::function<Vec3(const Vec3&)>;
Vec3 origin(const Vec3&) { return {0, 0, 0}; }
CentreOf tubeCore(double r) {
    return [r](const Vec3& p) {
        const double d = std::hypot(p[0], p[2]);
        return Vec3{p[0] * r / d, 0, p[2] * r / d};
    };
}

// Every corner's normal unit, on the side its face winds to (Newell's normal) and away
// from the centre; every point used; every edge once each way, so the shape is closed
// and its faces agree; UVs on every corner, in the unit square.
void expectClosedAndOutward(const MaMesh& mesh, const CentreOf& centreOf, const std::string& what) {
    const standin::MeshData& data = mesh.data;
    ASSERT_EQ(data.normals.size(), data.faceConnects.size()) << what;
    std::map<std::pair<int, int>, int> edges;
    std::vector<bool> used(data.points.size());
    std::size_t corner = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        const std::size_t count = static_cast<std::size_t>(data.faceCounts[f]);
        ASSERT_TRUE(count == 3 || count >= 4) << what;
        Vec3 newell{0, 0, 0};
        for (std::size_t k = 0; k < count; ++k) {
            const int a = data.faceConnects[corner + k], b = data.faceConnects[corner + (k + 1) % count];
            ASSERT_GE(a, 0);
            ASSERT_LT(static_cast<std::size_t>(a), data.points.size()) << what;
            used[static_cast<std::size_t>(a)] = true;
            ++edges[{a, b}];
            const Vec3 &p = data.points[static_cast<std::size_t>(a)], &q = data.points[static_cast<std::size_t>(b)];
            newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
            newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
            newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Vec3& n = data.normals[corner + k];
            const Vec3& p = data.points[static_cast<std::size_t>(data.faceConnects[corner + k])];
            EXPECT_NEAR(length(n), 1, 1e-12) << what << " face " << f;
            EXPECT_GT(dot(n, newell), 0) << what << " face " << f << " winds against its normals";
            const Vec3 out = sub(p, centreOf(p));
            if (length(out) > 1e-9) {
                EXPECT_GT(dot(n, out), 0) << what << " face " << f << " faces inwards";
            }
        }
        corner += count;
    }
    ASSERT_EQ(corner, data.faceConnects.size()) << what;
    for (std::size_t i = 0; i < used.size(); ++i) EXPECT_TRUE(used[i]) << what << ": point " << i << " in no face";
    for (const auto& [edge, times] : edges) {
        EXPECT_EQ(times, 1) << what << ": edge " << edge.first << "-" << edge.second << " runs the same way twice";
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
            << what << ": edge " << edge.first << "-" << edge.second << " is open";
    }
    ASSERT_EQ(data.uvs.size(), data.faceConnects.size()) << what;
    for (const auto& uv : data.uvs)
        for (const float c : uv) {
            EXPECT_GE(c, 0) << what;
            EXPECT_LE(c, 1) << what;
        }
    EXPECT_EQ(data.mapped, std::vector<std::uint8_t>(data.faceCounts.size(), 1)) << what;
}

struct ShapeCase {
    const char* type;
    Settings settings;
    std::size_t points, faces, triangles;  // triangles: faces with three corners
    CentreOf centreOf;
};

TEST(MayaAsciiGenerator, RoundPrimitivesAreClosedAndFaceOutwards) {
    const std::vector<ShapeCase> cases = {
        // The application's default sphere: 382 points, 360 quads and two fans of 20.
        {"polySphere", {}, 382, 400, 40, origin},
        {"polySphere", {{"sa", "3"}, {"sh", "2"}, {"r", "2"}}, 5, 6, 6, origin},
        {"polySphere", {{"subdivisionsAxis", "7"}, {"sh", "5"}, {"cuv", "1"}, {"ax", "1 1 0"}}, 30, 35, 14, origin},
        // Caps as one face each by default; fans, then rings of quads, with .sc.
        {"polyCylinder", {}, 40, 22, 0, origin},
        {"polyCylinder", {{"sc", "1"}}, 42, 60, 40, origin},
        {"polyCylinder", {{"sa", "5"}, {"sh", "3"}, {"sc", "2"}, {"ax", "0 0 -1"}}, 32, 35, 10, origin},
        {"polyCylinder", {{"cuv", "3"}, {"h", "10"}, {"r", "0.25"}}, 40, 22, 0, origin},
        {"polyCone", {}, 21, 21, 20, origin},
        {"polyCone", {{"sa", "4"}, {"sh", "3"}, {"subdivisionsCap", "2"}, {"h", "0.5"}}, 18, 20, 8, origin},
        {"polyTorus", {}, 400, 400, 0, tubeCore(1)},
        {"polyTorus", {{"sa", "5"}, {"sh", "3"}, {"tw", "45"}, {"r", "3"}, {"sr", "1"}}, 15, 15, 0, tubeCore(3)},
        // Outer and inner walls, rings across the caps: faces point away from the wall's core.
        {"polyPipe", {}, 80, 80, 0, tubeCore(0.75)},
        {"polyPipe", {{"sa", "6"}, {"sh", "2"}, {"sc", "3"}, {"t", "0.2"}, {"ax", "0 -1 0"}}, 60, 60, 0, tubeCore(0.9)},
        {"polyPrism", {}, 6, 5, 2, origin},
        {"polyPrism", {{"ns", "5"}, {"sh", "2"}, {"sc", "1"}, {"l", "4"}}, 17, 20, 10, origin},
        // The icosahedron by default; tetrahedron, cube, octahedron, dodecahedron by .primitive.
        {"polyPlatonic", {}, 12, 20, 20, origin},
        {"polyPlatonic", {{"primitive", "0"}}, 4, 4, 4, origin},
        {"polyPlatonic", {{"primitive", "1"}, {"radius", "2"}}, 8, 6, 0, origin},
        {"polyPlatonic", {{"primitive", "2"}, {"ax", "1 0 0"}}, 6, 8, 8, origin},
        {"polyPlatonic", {{"primitive", "3"}}, 20, 12, 0, origin},
    };
    const MaDocument doc = document();
    for (const ShapeCase& c : cases) {
        std::string what = c.type;
        for (const auto& [attr, value] : c.settings) what += " " + attr + " " + value;
        const MaMesh mesh = generate(doc, node(c.type, c.settings));
        EXPECT_EQ(mesh.data.points.size(), c.points) << what;
        EXPECT_EQ(mesh.data.faceCounts.size(), c.faces) << what;
        EXPECT_EQ(std::count(mesh.data.faceCounts.begin(), mesh.data.faceCounts.end(), 3), static_cast<long>(c.triangles))
            << what;
        expectClosedAndOutward(mesh, c.centreOf, what);
        EXPECT_EQ(mesh.currentUVSet, "map1") << what;
    }
}

TEST(MayaAsciiGenerator, RoundPrimitivesTakeTheirSizesInTheWorkingUnit) {
    const MaDocument metres = document("m");
    for (const Vec3& p : generate(metres, node("polySphere", {{"r", "0.5"}})).data.points)
        EXPECT_NEAR(length(p), 50, 1e-9);
    for (const Vec3& p : generate(metres, node("polyCylinder", {{"radius", "2"}})).data.points) {
        EXPECT_NEAR(std::hypot(p[0], p[2]), 200, 1e-9);
        EXPECT_NEAR(std::fabs(p[1]), 100, 1e-9);  // the default height 2
    }
    const MaMesh cone = generate(metres, node("polyCone", {{"h", "3"}}));
    EXPECT_NEAR(cone.data.points[20][1], 150, 1e-9);  // the tip after the base ring
    for (std::size_t i = 0; i < 20; ++i) EXPECT_NEAR(std::hypot(cone.data.points[i][0], cone.data.points[i][2]), 100, 1e-9);
    // Section radius 0.5 by default, about a core of radius 1.
    const CentreOf core = tubeCore(100);
    for (const Vec3& p : generate(metres, node("polyTorus", {})).data.points) EXPECT_NEAR(length(sub(p, core(p))), 50, 1e-9);
    // A prism's sides are w long and flat, its edges hard.
    const MaMesh prism = generate(metres, node("polyPrism", {{"w", "2"}, {"ns", "4"}}));
    EXPECT_NEAR(length(sub(prism.data.points[0], prism.data.points[1])), 200, 1e-9);
    for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(prism.data.normals[c], prism.data.normals[c / 4 * 4]) << c;
    // Turned onto X, the cylinder's caps face along it.
    const MaMesh turned = generate(document(), node("polyCylinder", {{"ax", "1 0 0"}}));
    const std::size_t capCorner = 20 * 4;
    EXPECT_NEAR(std::fabs(turned.data.normals[capCorner][0]), 1, 1e-12);
}

// Regular solids: every point `radius` (in the working unit) from the centre, every
// edge of one length, every face flat; subdivisions are not applied, and said so.
TEST(MayaAsciiGenerator, PlatonicSolidsAreRegularAndTheirRadiusInTheWorkingUnit) {
    const MaDocument metres = document("m");
    for (const char* primitive : {"0", "1", "2", "3", "4"}) {
        const MaMesh mesh = generate(metres, node("polyPlatonic", {{"primitive", primitive}, {"radius", "0.5"}}));
        const standin::MeshData& data = mesh.data;
        for (const Vec3& p : data.points) EXPECT_NEAR(length(p), 50, 1e-9) << primitive;
        std::optional<double> edge;
        std::size_t corner = 0;
        for (const int count : data.faceCounts) {
            for (int k = 0; k < count; ++k) {
                const Vec3& p = data.points[static_cast<std::size_t>(data.faceConnects[corner + k])];
                const Vec3& q = data.points[static_cast<std::size_t>(data.faceConnects[corner + (k + 1) % count])];
                if (!edge) edge = length(sub(p, q));
                EXPECT_NEAR(length(sub(p, q)), *edge, 1e-9) << primitive;
                EXPECT_EQ(data.normals[corner + k], data.normals[corner]) << primitive;
                EXPECT_NEAR(dot(sub(p, data.points[static_cast<std::size_t>(data.faceConnects[corner])]),
                                data.normals[corner]),
                            0, 1e-9)
                    << primitive;
            }
            corner += static_cast<std::size_t>(count);
        }
        EXPECT_TRUE(mesh.notes.empty()) << primitive;
    }
    const MaMesh divided = generate(document(), node("polyPlatonic", {{"subdivisionMode", "1"}, {"subdivisions", "2"}}));
    EXPECT_EQ(divided.data.points.size(), 12u);
    ASSERT_EQ(divided.notes.size(), 1u);
    EXPECT_EQ(divided.notes[0], "polyPlatonic \"n\": subdivisions 2 are not applied; the solid is built undivided");
}

TEST(MayaAsciiGenerator, RoundPrimitiveUVModes) {
    const MaDocument doc = document();
    EXPECT_TRUE(generate(doc, node("polySphere", {{"cuv", "0"}})).data.uvs.empty());
    EXPECT_TRUE(generate(doc, node("polyTorus", {{"createUVs", "0"}})).data.uvs.empty());
    // Unnormalised, the cylinder's side strip is its circumference long.
    float widest = 0;
    for (const auto& uv : generate(doc, node("polyCylinder", {{"cuv", "1"}})).data.uvs) widest = std::max(widest, uv[0]);
    EXPECT_NEAR(widest, 2 * 3.14159265358979, 1e-5);
    // Evenly scaled, a tall thin cylinder's layout fills v and is centred in u.
    float least = 1, most = 0;
    for (const auto& uv : generate(doc, node("polyCylinder", {{"cuv", "3"}, {"h", "20"}})).data.uvs) {
        least = std::min(least, uv[0]);
        most = std::max(most, uv[0]);
    }
    EXPECT_NEAR(least + most, 1, 1e-6);
    EXPECT_LT(most - least, 0.5);
}

// The UV box {u0, v0, u1, v1} each side of a cube covers, its faces found by their
// normals: front (+z), top, back, bottom, right (+x), left.
using UVBox = std::array<double, 4>;
std::array<UVBox, 6> cubeSideBoxes(const standin::MeshData& data) {
    const std::array<Vec3, 6> sides = {{{0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}}};
    std::array<UVBox, 6> boxes;
    const double inf = std::numeric_limits<double>::infinity();
    boxes.fill({inf, inf, -inf, -inf});
    for (std::size_t c = 0; c < data.uvs.size(); ++c) {
        const std::size_t side = static_cast<std::size_t>(
            std::find_if(sides.begin(), sides.end(), [&](const Vec3& n) { return dot(n, data.normals[c]) > 0.5; }) -
            sides.begin());
        if (side == sides.size()) {
            ADD_FAILURE() << "corner " << c << " faces along no axis";
            continue;
        }
        UVBox& box = boxes[side];
        box = {std::min<double>(box[0], data.uvs[c][0]), std::min<double>(box[1], data.uvs[c][1]),
               std::max<double>(box[2], data.uvs[c][0]), std::max<double>(box[3], data.uvs[c][1])};
    }
    return boxes;
}

// A cube that stores no createUVs takes the node's default, 3: the application's cross,
// the ring down the column u 0.375 to 0.625 a quarter per side, right and left beside
// the front face, whatever the cube's sizes and subdivisions. The other modes keep their
// meaning: 4 keeps the sides' proportions, 1 the sizes, 2 a whole square per side.
TEST(MayaAsciiGenerator, CubeUVsAreTheCrossUnlessCreateUVsSaysOtherwise) {
    const std::array<UVBox, 6> cross = {{{0.375, 0, 0.625, 0.25},
                                         {0.375, 0.25, 0.625, 0.5},
                                         {0.375, 0.5, 0.625, 0.75},
                                         {0.375, 0.75, 0.625, 1},
                                         {0.625, 0, 0.875, 0.25},
                                         {0.125, 0, 0.375, 0.25}}};
    // A 2 x 3 x 0.5 box laid out 3 by 7 at 1/7 a unit, centred in u.
    const double s = 1.0 / 7;
    const std::array<UVBox, 6> box = {{{2.5 * s, 0, 4.5 * s, 3 * s},
                                       {2.5 * s, 3 * s, 4.5 * s, 3.5 * s},
                                       {2.5 * s, 3.5 * s, 4.5 * s, 6.5 * s},
                                       {2.5 * s, 6.5 * s, 4.5 * s, 1},
                                       {4.5 * s, 0, 5 * s, 3 * s},
                                       {2 * s, 0, 2.5 * s, 3 * s}}};
    const Settings boxSizes = {{"w", "2"}, {"h", "3"}, {"d", "0.5"}};
    const auto with = [](Settings settings, const Settings& more) {
        settings.insert(settings.end(), more.begin(), more.end());
        return settings;
    };
    const std::vector<std::tuple<const char*, Settings, std::array<UVBox, 6>>> cases = {
        {"default", {}, cross},
        {"cuv 3", {{"cuv", "3"}}, cross},
        {"box", boxSizes, cross},
        {"subdivided box", with(boxSizes, {{"sw", "2"}, {"sh", "3"}, {"sd", "2"}}), cross},
        {"cuv 4, unit cube", {{"cuv", "4"}}, cross},
        {"cuv 4, box", with(boxSizes, {{"cuv", "4"}}), box},
        {"cuv 1, wide", {{"w", "2"}, {"cuv", "1"}},
         {{{1, 0, 3, 1}, {1, 1, 3, 2}, {1, 2, 3, 3}, {1, 3, 3, 4}, {3, 0, 4, 1}, {0, 0, 1, 1}}}},
        {"cuv 2, box", with(boxSizes, {{"createUVs", "2"}}),
         {{{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}}},
    };
    for (const auto& [what, settings, expected] : cases) {
        const std::array<UVBox, 6> boxes = cubeSideBoxes(generate(document(), node("polyCube", settings)).data);
        for (std::size_t side = 0; side < 6; ++side)
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(boxes[side][k], expected[side][k], 1e-6) << what << ", side " << side << ", bound " << k;
    }
    // The default cube's corners as the application has them (14 UVs shared by the
    // corners): upright on the front face and on round the ring, the right and left
    // faces continuing the front face's row.
    const std::vector<std::array<float, 2>> expected = {
        {0.375f, 0},     {0.625f, 0},     {0.625f, 0.25f}, {0.375f, 0.25f},  // front 0 1 3 2
        {0.375f, 0.25f}, {0.625f, 0.25f}, {0.625f, 0.5f},  {0.375f, 0.5f},   // top 2 3 5 4
        {0.375f, 0.5f},  {0.625f, 0.5f},  {0.625f, 0.75f}, {0.375f, 0.75f},  // back 4 5 7 6
        {0.375f, 0.75f}, {0.625f, 0.75f}, {0.625f, 1},     {0.375f, 1},      // bottom 6 7 1 0
        {0.625f, 0},     {0.875f, 0},     {0.875f, 0.25f}, {0.625f, 0.25f},  // right 1 7 5 3
        {0.125f, 0},     {0.375f, 0},     {0.375f, 0.25f}, {0.125f, 0.25f},  // left 6 0 2 4
    };
    EXPECT_EQ(generate(document(), node("polyCube", {})).data.uvs, expected);
}

TEST(MayaAsciiGenerator, RoundPrimitivesRefuseValuesOutOfRange) {
    const std::vector<std::tuple<const char*, Settings, const char*>> cases = {
        {"polySphere", {{"sh", "1"}}, "scene.ma:2: polySphere sh 1 is below 2"},
        {"polySphere", {{"sa", "2"}}, "scene.ma:2: polySphere sa 2 is below 3"},
        {"polySphere", {{"r", "-1"}}, "scene.ma:2: polySphere r -1 is negative"},
        {"polyCylinder", {{"sc", "-1"}}, "scene.ma:2: polyCylinder sc -1 is below 0"},
        {"polyCylinder", {{"cuv", "4"}}, "scene.ma:2: polyCylinder createUVs 4 is not one of 0 to 3"},
        {"polyCone", {{"sa", "5000"}, {"sh", "5000"}}, "scene.ma:1: polyCone \"n\" would make 25005000 faces"},
        {"polyTorus", {{"sh", "2"}}, "scene.ma:2: polyTorus sh 2 is below 3"},
        {"polyTorus", {{"sr", "-0.5"}}, "scene.ma:2: polyTorus sr -0.5 is negative"},
        {"polyPipe", {{"t", "2"}}, "scene.ma:1: polyPipe \"n\" is thicker than its radius"},
        {"polyPrism", {{"ns", "2"}}, "scene.ma:2: polyPrism ns 2 is below 3"},
        {"polyPlatonic", {{"primitive", "5"}}, "scene.ma:2: polyPlatonic primitive 5 is not one of 0 to 4"},
        {"polyPlatonic", {{"radius", "-1"}}, "scene.ma:2: polyPlatonic radius -1 is negative"},
        {"polyPlatonic", {{"subdivisions", "-1"}}, "scene.ma:2: polyPlatonic subdivisions -1 is below 0"},
    };
    const MaDocument doc = document();
    for (const auto& [type, settings, expected] : cases) {
        std::string message;
        try {
            generateMayaMesh(doc, node(type, settings), MaUnits());
        } catch (const MayaAsciiError& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    }
}

// --- modifiers

MaMesh modified(const MaDocument& doc, MaMesh mesh, const std::string& type, const Settings& settings) {
    applyMayaModifier(doc, node(type, settings), maUnits(doc), mesh);
    return mesh;
}

const char* const kIdentityRows = "1 0 0 0 0 1 0 0 0 0 1 0 ";

TEST(MayaAsciiModifier, TransformGeometryMovesPointsAndKeepsFacesOutward) {
    struct Case {
        const char* what;
        std::string matrix;
        Settings more;
        const char* unit;
        Vec3 first, centre;  // where the cube's point 0 (-0.5 -0.5 0.5) and its centre land
    };
    const std::vector<Case> cases = {
        {"translate", std::string(kIdentityRows) + "1 2 3 1", {}, "cm", {0.5, 1.5, 3.5}, {1, 2, 3}},
        {"translate in metres", std::string(kIdentityRows) + "1 2 3 1", {}, "m", {50, 150, 350}, {100, 200, 300}},
        {"inverted", std::string(kIdentityRows) + "1 2 3 1", {{"itf", "1"}}, "cm", {-1.5, -2.5, -2.5}, {-1, -2, -3}},
        {"quarter turn about z", "0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1", {}, "cm", {0.5, -0.5, 0.5}, {0, 0, 0}},
        {"mirrored in x", "-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", {}, "cm", {0.5, -0.5, 0.5}, {0, 0, 0}},
        {"scaled unevenly", "2 0 0 0 0 1 0 0 0 0 3 0 0 0 0 1", {}, "cm", {-1, -0.5, 1.5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MaDocument doc = document(c.unit);
        Settings settings{{"txf", c.matrix}};
        settings.insert(settings.end(), c.more.begin(), c.more.end());
        const MaMesh mesh = modified(doc, generate(doc, node("polyCube", {})), "transformGeometry", settings);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(mesh.data.points[0][i], c.first[i], 1e-9) << c.what;
        expectClosedAndOutward(mesh, [&](const Vec3&) { return c.centre; }, c.what);
    }
}

TEST(MayaAsciiModifier, PolyNormalReversesTheFacesItNames) {
    const MaDocument doc = document();
    const MaMesh cube = generate(doc, node("polyCube", {}));
    const MaMesh reversed = modified(doc, cube, "polyNormal", {{"nm", "0"}});
    // Face 0 (0 1 3 2) runs back from its first corner; its normals and UVs go with it.
    const std::vector<int> first(reversed.data.faceConnects.begin(), reversed.data.faceConnects.begin() + 4);
    EXPECT_EQ(first, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(reversed.data.uvs[1], cube.data.uvs[3]);
    for (std::size_t c = 0; c < cube.data.normals.size(); ++c)
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(-reversed.data.normals[c][i], cube.data.normals[c][i]);
    // Reversed back, every face faces out again.
    expectClosedAndOutward(modified(doc, reversed, "polyNormal", {{"ics", "1 f[*]"}}), origin, "reversed twice");
    // Only the faces named.
    const MaMesh two = modified(doc, cube, "polyNormal", {{"ics", "1 f[4:5]"}});
    EXPECT_EQ(std::vector<int>(two.data.faceConnects.begin(), two.data.faceConnects.begin() + 16),
              std::vector<int>(cube.data.faceConnects.begin(), cube.data.faceConnects.begin() + 16));
    EXPECT_EQ(std::vector<int>(two.data.faceConnects.begin() + 16, two.data.faceConnects.end()),
              (std::vector<int>{1, 3, 5, 7, 6, 4, 2, 0}));
    // Conforming is not done, and said so.
    const MaMesh conformed = modified(doc, cube, "polyNormal", {{"nm", "2"}});
    EXPECT_EQ(conformed.data.faceConnects, cube.data.faceConnects);
    ASSERT_EQ(conformed.notes.size(), 1u);
    EXPECT_EQ(conformed.notes[0], "polyNormal \"n\" normal mode 2 is not applied: only reversal (0, 1) is read");
}

TEST(MayaAsciiModifier, PolySoftEdgeSmoothsEdgesWithinItsAngle) {
    const MaDocument doc = document();
    const MaMesh cube = generate(doc, node("polyCube", {}));
    // At 180 every edge is soft: each corner takes the mean of its point's three faces.
    const MaMesh soft = modified(doc, cube, "polySoftEdge", {{"a", "180"}});
    for (std::size_t c = 0; c < soft.data.normals.size(); ++c) {
        const Vec3& p = soft.data.points[static_cast<std::size_t>(soft.data.faceConnects[c])];
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(soft.data.normals[c][i], p[i] * 2 / std::sqrt(3.0), 1e-12);
    }
    // The default 30 degrees keeps the cube's right angles hard...
    EXPECT_EQ(modified(doc, cube, "polySoftEdge", {}).data.normals, cube.data.normals);
    // ...and softens a sphere's 18 degree steps: corners lie near the surface's normal.
    const MaMesh sphere = modified(doc, generate(doc, node("polySphere", {})), "polySoftEdge", {});
    for (std::size_t c = 0; c < sphere.data.normals.size(); ++c) {
        const Vec3& p = sphere.data.points[static_cast<std::size_t>(sphere.data.faceConnects[c])];
        EXPECT_GT(dot(sphere.data.normals[c], p), 0.99);
    }
    // Vertex colours pass the geometry on untouched, with a note.
    const MaMesh coloured = modified(doc, cube, "polyColorPerVertex", {});
    EXPECT_EQ(coloured.data.points, cube.data.points);
    EXPECT_EQ(coloured.data.normals, cube.data.normals);
    EXPECT_EQ(coloured.notes.size(), 1u);
}

TEST(MayaAsciiModifier, RefusesMalformedValues) {
    const std::vector<std::tuple<const char*, Settings, const char*>> cases = {
        {"transformGeometry", {{"txf", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0"}},
         "scene.ma:2: transformGeometry \"n\" transform has 15 values, not the 16 of a matrix"},
        {"transformGeometry", {{"txf", "1 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1"}},
         "scene.ma:2: transformGeometry \"n\" transform is singular"},
        {"polyNormal", {{"ics", "1 f[5:6]"}}, "scene.ma:2: polyNormal component f[5:6] names faces beyond the 6 the mesh has"},
        {"polyNormal", {{"ics", "1 f[x]"}}, "scene.ma:2: polyNormal component f[x] is not a face range"},
    };
    const MaDocument doc = document();
    for (const auto& [type, settings, expected] : cases) {
        std::string message;
        try {
            modified(doc, generate(doc, node("polyCube", {})), type, settings);
        } catch (const MayaAsciiError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, expected);
    }
}

}  // namespace
