// Units, transform and joint matrices, and the polyCube and polyPlane generators, on
// records the tests build themselves (the tokenizer is another stage).
#include "maya_ascii/transform.h"
#include "maya_ascii/generators.h"
#include "maya_ascii_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string exact(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

Vec3 placed(const Vec3& p, const MMatrix& m) {
    Vec3 out{};
    for (unsigned c = 0; c < 3; ++c) out[c] = p[0] * m(0, c) + p[1] * m(1, c) + p[2] * m(2, c) + m(3, c);
    return out;
}

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " axis " << i;
}

// The message a failing call throws, or "" when it does not throw.
template <typename F>
std::string failure(F&& call) {
    try {
        call();
    } catch (const MayaAsciiError& e) {
        return e.what();
    }
    return "";
}

// --- transforms

struct TransformCase {
    const char* what;
    const char* type;
    std::vector<std::pair<std::string, std::string>> settings;
    Vec3 point, expected;  // worked out by hand from the node references
};

TEST(MayaAsciiTransform, PointsLandWhereTheDocumentedCompositionPutsThem) {
    const std::vector<TransformCase> cases = {
        {"no attributes", "transform", {}, {1, 2, 3}, {1, 2, 3}},
        {"translate", "transform", {{"t", "1 2 3"}}, {0, 0, 0}, {1, 2, 3}},
        {"rotate 90 about z", "transform", {{"r", "0 0 90"}}, {1, 0, 0}, {0, 1, 0}},
        // x first: y -> z, then y turns z into x.
        {"rotate order xyz", "transform", {{"r", "90 90 0"}}, {0, 1, 0}, {1, 0, 0}},
        // z (nothing), y leaves y alone, then x turns y into z.
        {"rotate order zyx", "transform", {{"r", "90 90 0"}, {"ro", "5"}}, {0, 1, 0}, {0, 0, 1}},
        // All six orders on quarter turns about every axis, (1 2 3) followed by hand
        // (x: y -> z, z -> -y; y: z -> x, x -> -z; z: x -> y, y -> -x).
        {"order 0 xyz", "transform", {{"r", "90 90 90"}, {"ro", "0"}}, {1, 2, 3}, {3, 2, -1}},
        {"order 1 yzx", "transform", {{"r", "90 90 90"}, {"ro", "1"}}, {1, 2, 3}, {-2, 1, 3}},
        {"order 2 zxy", "transform", {{"r", "90 90 90"}, {"ro", "2"}}, {1, 2, 3}, {1, -3, 2}},
        {"order 3 xzy", "transform", {{"r", "90 90 90"}, {"ro", "3"}}, {1, 2, 3}, {2, 1, -3}},
        {"order 4 yxz", "transform", {{"r", "90 90 90"}, {"ro", "4"}}, {1, 2, 3}, {-1, 3, 2}},
        {"order 5 zyx", "transform", {{"r", "90 90 90"}, {"ro", "5"}}, {1, 2, 3}, {3, -2, 1}},
        {"scale about the scale pivot", "transform", {{"s", "2 2 2"}, {"sp", "1 0 0"}}, {0, 0, 0}, {-1, 0, 0}},
        {"scale pivot translate",
         "transform",
         {{"s", "2 2 2"}, {"sp", "1 0 0"}, {"spt", "0 5 0"}},
         {0, 0, 0},
         {-1, 5, 0}},
        {"rotate about the rotate pivot", "transform", {{"r", "0 0 90"}, {"rp", "1 0 0"}}, {0, 0, 0}, {1, -1, 0}},
        {"rotate pivot translate",
         "transform",
         {{"r", "0 0 90"}, {"rp", "1 0 0"}, {"rpt", "0 0 3"}},
         {0, 0, 0},
         {1, -1, 3}},
        // The rotate axis comes before the rotation: x -> y, then y -> z.
        {"rotate axis", "transform", {{"ra", "0 0 90"}, {"r", "90 0 0"}}, {1, 0, 0}, {0, 0, 1}},
        {"shear xy", "transform", {{"sh", "1 0 0"}}, {0, 1, 0}, {1, 1, 0}},
        {"shear xz and yz", "transform", {{"sh", "0 2 3"}}, {0, 0, 1}, {2, 3, 1}},
        // Scale before shear: y is not scaled, so x gains 1, not 2.
        {"scale then shear", "transform", {{"s", "2 1 1"}, {"sh", "1 0 0"}}, {0, 1, 0}, {1, 1, 0}},
        {"scale, rotate, translate",
         "transform",
         {{"s", "2 2 2"}, {"r", "0 0 90"}, {"t", "10 0 0"}},
         {1, 0, 0},
         {10, 2, 0}},
        // The rotation turns y into z, the orient (about z) leaves z, then translate.
        {"joint orient after rotate",
         "joint",
         {{"jo", "0 0 90"}, {"r", "90 0 0"}, {"t", "0 0 5"}},
         {0, 1, 0},
         {0, 0, 6}},
        {"joint rotate axis first", "joint", {{"ra", "0 0 90"}, {"r", "90 0 0"}}, {1, 0, 0}, {0, 0, 1}},
        {"joint rotate order", "joint", {{"r", "90 90 0"}, {"ro", "5"}}, {0, 1, 0}, {0, 0, 1}},
        // Children win over the compound and the other way round, by file order,
        // under either name.
        {"component after compound",
         "transform",
         {{"t", "1 2 3"}, {"tx", "7"}, {"translateY", "9"}},
         {0, 0, 0},
         {7, 9, 3}},
        {"compound after component", "transform", {{"tx", "7"}, {"translate", "1 2 3"}}, {0, 0, 0}, {1, 2, 3}},
        {"per-component rotate", "transform", {{"rotateZ", "90"}}, {1, 0, 0}, {0, 1, 0}},
        // -k off or -l on without values only change flags.
        {"flags only", "transform", {{"t", "4 0 0"}, {"tx", ""}}, {0, 0, 0}, {4, 0, 0}},
    };
    const MaDocument doc = document();
    for (const TransformCase& c : cases) {
        const MaNode n = node(c.type, c.settings);
        expectNear(placed(c.point, maLocalMatrix(doc, n, maUnits(doc))), c.expected, c.what);
    }
}

TEST(MayaAsciiTransform, JointCompensatesTheScaleOfTheJointAbove) {
    MaDocument doc = document();
    doc.nodes = {node("joint", {{"s", "2 2 2"}}, "hip"), node("joint", {{"t", "1 0 0"}}, "knee", "hip"),
                 node("joint", {{"s", "4 4 4"}}, "hip", "other")};  // same name, another chain
    doc.connections = {MaConnection{"hip", "s", "knee", "is", false, 9}};
    const MaUnits units = maUnits(doc);
    // [IS] halves the child's space before [T].
    expectNear(placed({1, 0, 0}, maLocalMatrix(doc, doc.nodes[1], units)), {1.5, 0, 0}, "compensated");
    doc.nodes[1].attributes["ssc"].push_back(setting("no", 20));
    expectNear(placed({1, 0, 0}, maLocalMatrix(doc, doc.nodes[1], units)), {2, 0, 0}, "segmentScaleCompensate off");
    // A path picks one of two same-named parents.
    doc.nodes[1].attributes.erase("ssc");
    doc.connections = {MaConnection{"|other|hip", "s", "knee", "is", false, 9}};
    expectNear(placed({1, 0, 0}, maLocalMatrix(doc, doc.nodes[1], units)), {1.25, 0, 0}, "by path");
    // Unconnected, the joint's own inverseScale is used.
    doc.connections.clear();
    doc.nodes[1].attributes["is"].push_back(setting("0.5 1 1", 21));
    expectNear(placed({1, 0, 0}, maLocalMatrix(doc, doc.nodes[1], units)), {3, 0, 0}, "own inverseScale");
}

TEST(MayaAsciiTransform, WorkingUnitsScaleDistancesAndAngles) {
    struct UnitCase {
        const char* linear;
        const char* angular;
        double cmPerUnit, radPerUnit;
    };
    const double pi = std::acos(-1.0);
    const std::vector<UnitCase> cases = {
        {"cm", "deg", 1, pi / 180},
        {"centimeter", "degree", 1, pi / 180},
        {"m", "rad", 100, 1},
        {"meter", "radian", 100, 1},
        {"mm", "deg", 0.1, pi / 180},
        {"millimeter", "deg", 0.1, pi / 180},
        {"km", "deg", 1e5, pi / 180},
        {"kilometer", "deg", 1e5, pi / 180},
        {"in", "deg", 2.54, pi / 180},
        {"inch", "deg", 2.54, pi / 180},
        {"ft", "deg", 30.48, pi / 180},
        {"foot", "deg", 30.48, pi / 180},
        {"yd", "deg", 91.44, pi / 180},
        {"yard", "deg", 91.44, pi / 180},
        {"mi", "deg", 160934.4, pi / 180},
        {"mile", "deg", 160934.4, pi / 180},
    };
    for (const UnitCase& c : cases) {
        const MaUnits units = maUnits(document(c.linear, c.angular));
        EXPECT_DOUBLE_EQ(units.length, c.cmPerUnit) << c.linear;
        EXPECT_DOUBLE_EQ(units.angle, c.radPerUnit) << c.angular;
    }
    // Distances follow the linear unit; scale and shear stay plain numbers.
    const MaDocument metres = document("m", "rad");
    // (1 1 0) scaled (3 1 0), sheared (4 1 0), turned about the pivot at 100 cm
    // (99 -96 0), moved 100 cm.
    const MaNode moved = node(
        "transform", {{"t", "1 0 0"}, {"s", "3 1 1"}, {"sh", "1 0 0"}, {"rp", "1 0 0"}, {"r", "0 0 " + exact(pi / 2)}});
    expectNear(placed({1, 1, 0}, maLocalMatrix(metres, moved, maUnits(metres))), {199, -96, 0}, "metres");
    const MaDocument inches = document("in");
    expectNear(placed({0, 0, 0}, maLocalMatrix(inches, node("transform", {{"t", "1 0 0"}}), maUnits(inches))),
               {2.54, 0, 0}, "inches");
    // A quarter turn, in radians and in degrees.
    const MaNode turned = node("transform", {{"r", "0 0 " + exact(pi / 2)}});
    expectNear(placed({1, 0, 0}, maLocalMatrix(metres, turned, maUnits(metres))), {0, 1, 0}, "radians");
    const MaDocument degrees = document();
    expectNear(placed({1, 0, 0}, maLocalMatrix(degrees, node("transform", {{"r", "0 0 90"}}), maUnits(degrees))),
               {0, 1, 0}, "degrees");
}

TEST(MayaAsciiTransform, RefusesUnitsAndRotateOrdersTheApplicationHasNot) {
    EXPECT_EQ(failure([] { maUnits(document("furlong")); }),
              "scene.ma:4: currentUnit sets an unknown linear unit \"furlong\"");
    EXPECT_NE(failure([] { maUnits(document("cm", "min")); }).find("unknown angular unit \"min\""), std::string::npos);
    EXPECT_NE(failure([] { maUnits(document("CM")); }), "");
    const MaDocument doc = document();
    const std::string bad = failure([&] {
        maLocalMatrix(doc, node("transform", {{"t", "1 0 0"}, {"ro", "6"}}), MaUnits());
    });
    EXPECT_EQ(bad.rfind("scene.ma:3: rotate order 6", 0), 0u) << bad;
    EXPECT_NE(failure([&] {
                  maLocalMatrix(doc, node("transform", {{"t", "1 2"}}), MaUnits());
              }).find("scene.ma:2:"),
              std::string::npos);
}

TEST(MayaAsciiTransform, VisibilityDefaultsToShown) {
    const MaDocument doc = document();
    EXPECT_TRUE(maVisible(doc, node("transform", {})));
    EXPECT_TRUE(maVisible(doc, node("transform", {{"v", ""}})));  // setAttr -k off ".v"
    EXPECT_FALSE(maVisible(doc, node("transform", {{"v", "no"}})));
    EXPECT_FALSE(maVisible(doc, node("transform", {{"visibility", "0"}})));
    EXPECT_TRUE(maVisible(doc, node("transform", {{"v", "no"}, {"visibility", "yes"}})));
}

// --- generators

// Every face a quad whose corners share one unit normal that its winding agrees
// with; every point used; every edge shared by two faces in opposite directions
// when the mesh is closed (the cube), by at most two when it is not (the plane).
void expectWellFormed(const standin::MeshData& data, bool closed) {
    const std::size_t corners = data.faceConnects.size();
    ASSERT_EQ(corners, data.faceCounts.size() * 4);
    ASSERT_EQ(data.normals.size(), corners);
    std::set<std::pair<int, int>> edges;
    std::vector<bool> used(data.points.size());
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        ASSERT_EQ(data.faceCounts[f], 4);
        std::array<Vec3, 4> p{};
        for (std::size_t k = 0; k < 4; ++k) {
            const int index = data.faceConnects[f * 4 + k], next = data.faceConnects[f * 4 + (k + 1) % 4];
            ASSERT_GE(index, 0);
            ASSERT_LT(static_cast<std::size_t>(index), data.points.size());
            used[static_cast<std::size_t>(index)] = true;
            p[k] = data.points[static_cast<std::size_t>(index)];
            EXPECT_TRUE(edges.insert({index, next}).second) << "edge used twice the same way, face " << f;
            expectNear(data.normals[f * 4 + k], data.normals[f * 4], "corner normal");
        }
        const Vec3 a = sub(p[2], p[0]), b = sub(p[3], p[1]);
        const Vec3 winding{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        EXPECT_GT(dot(winding, data.normals[f * 4]), 0) << "face " << f << " winds against its normal";
        EXPECT_NEAR(dot(data.normals[f * 4], data.normals[f * 4]), 1, 1e-12);
    }
    for (std::size_t i = 0; i < used.size(); ++i) EXPECT_TRUE(used[i]) << "point " << i << " in no face";
    if (!closed) return;
    for (const auto& [from, to] : edges) EXPECT_TRUE(edges.count({to, from})) << "open edge " << from << "-" << to;
}

std::set<std::pair<float, float>> distinctUVs(const standin::MeshData& data) {
    std::set<std::pair<float, float>> out;
    for (const auto& uv : data.uvs) out.insert({uv[0], uv[1]});
    return out;
}

TEST(MayaAsciiGenerator, DefaultCubeIsTheApplicationsUnitCube) {
    const MaDocument doc = document();
    const MaMesh cube = generate(doc, node("polyCube", {}));
    const standin::MeshData& data = cube.data;
    const std::vector<std::array<double, 3>> points = {{-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {-0.5, 0.5, 0.5},
                                                       {0.5, 0.5, 0.5},    {-0.5, 0.5, -0.5}, {0.5, 0.5, -0.5},
                                                       {-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}};
    EXPECT_EQ(data.points, points);
    const std::vector<int> faces = {0, 1, 3, 2, 2, 3, 5, 4, 4, 5, 7, 6, 6, 7, 1, 0, 1, 7, 5, 3, 6, 0, 2, 4};
    EXPECT_EQ(data.faceConnects, faces);
    expectWellFormed(data, true);
    for (std::size_t c = 0; c < data.faceConnects.size(); ++c)  // outward: each face on its side's plane
        EXPECT_NEAR(dot(data.points[static_cast<std::size_t>(data.faceConnects[c])], data.normals[c]), 0.5, 1e-12);
    ASSERT_EQ(data.uvs.size(), 24u);
    for (const auto& uv : data.uvs) {
        EXPECT_GE(uv[0], 0);
        EXPECT_LE(uv[0], 1);
        EXPECT_GE(uv[1], 0);
        EXPECT_LE(uv[1], 1);
    }
    EXPECT_EQ(distinctUVs(data).size(), 14u);  // the cross: 10 down the ring, 2 on each side
    EXPECT_EQ(data.mapped, std::vector<std::uint8_t>(6, 1));
    EXPECT_EQ(cube.uvSetNames, std::vector<std::string>{"map1"});
    EXPECT_EQ(cube.currentUVSet, "map1");
}

TEST(MayaAsciiGenerator, CubeUVModes) {
    const MaDocument doc = document();
    // 4 keeps the cross's proportions (3 by 4 faces) and centres it: the front face's
    // corners sit at u 0.375 and 0.625, each face a quarter tall.
    const MaMesh even = generate(doc, node("polyCube", {{"cuv", "4"}}));
    const std::vector<std::array<float, 2>> front = {{0.375f, 0}, {0.625f, 0}, {0.625f, 0.25f}, {0.375f, 0.25f}};
    const std::vector<std::array<float, 2>> first(even.data.uvs.begin(), even.data.uvs.begin() + 4);
    EXPECT_EQ(first, front);
    // 2 gives every side the whole square.
    for (const auto& uv : generate(doc, node("polyCube", {{"cuv", "2"}})).data.uvs) {
        EXPECT_TRUE(uv[0] == 0 || uv[0] == 1);
        EXPECT_TRUE(uv[1] == 0 || uv[1] == 1);
    }
    const MaMesh none = generate(doc, node("polyCube", {{"createUVs", "0"}}));
    EXPECT_TRUE(none.data.uvs.empty());
    EXPECT_TRUE(none.data.mapped.empty());
}

TEST(MayaAsciiGenerator, SubdividedCubeIsClosedAndSized) {
    const MaDocument doc = document();
    const MaMesh wide = generate(doc, node("polyCube", {{"w", "2"}, {"sw", "2"}}));
    EXPECT_EQ(wide.data.faceCounts.size(), 10u);  // 2 * (2*1 + 1*1 + 1*2)
    EXPECT_EQ(wide.data.points.size(), 12u);
    expectWellFormed(wide.data, true);
    for (const Vec3& p : wide.data.points) {
        EXPECT_TRUE(p[0] == -1 || p[0] == 0 || p[0] == 1) << p[0];
        EXPECT_EQ(std::fabs(p[1]), 0.5);
        EXPECT_EQ(std::fabs(p[2]), 0.5);
    }
    // Inner points on both sides, every edge matched.
    const MaMesh fine = generate(doc, node("polyCube", {{"subdivisionsWidth", "2"}, {"sh", "3"}, {"sd", "4"}}));
    EXPECT_EQ(fine.data.faceCounts.size(), 52u);  // 2 * (6 + 12 + 8)
    EXPECT_EQ(fine.data.points.size(), 54u);
    expectWellFormed(fine.data, true);
    EXPECT_EQ(distinctUVs(fine.data).size(), 15u * 3 + 2 * 4 * 4);  // 15 ring rows (the seam twice) and the sides
    // Lengths are in the working unit.
    const MaDocument metres = document("m");
    for (const Vec3& p : generate(metres, node("polyCube", {{"h", "0.5"}})).data.points) {
        EXPECT_DOUBLE_EQ(std::fabs(p[0]), 50);
        EXPECT_DOUBLE_EQ(std::fabs(p[1]), 25);
    }
}

TEST(MayaAsciiGenerator, DefaultPlaneLiesInXZFacingUp) {
    const MaDocument doc = document();
    const MaMesh plane = generate(doc, node("polyPlane", {}));
    const standin::MeshData& data = plane.data;
    EXPECT_EQ(data.points.size(), 121u);
    EXPECT_EQ(data.faceCounts.size(), 100u);
    expectWellFormed(data, false);
    for (const Vec3& n : data.normals) expectNear(n, {0, 1, 0}, "plane normal");
    for (const Vec3& p : data.points) {
        EXPECT_EQ(p[1], 0);
        EXPECT_LE(std::fabs(p[0]), 0.5);
        EXPECT_LE(std::fabs(p[2]), 0.5);
    }
    expectNear(data.points.front(), {-0.5, 0, 0.5}, "first point");
    expectNear(data.points.back(), {0.5, 0, -0.5}, "last point");
    EXPECT_EQ(distinctUVs(data).size(), 121u);
    EXPECT_EQ(*distinctUVs(data).begin(), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(*distinctUVs(data).rbegin(), std::make_pair(1.0f, 1.0f));
    // About another axis the plane turns with its normal.
    const MaMesh side = generate(doc, node("polyPlane", {{"w", "2"}, {"sw", "1"}, {"sh", "1"}, {"ax", "1 0 0"}}));
    expectWellFormed(side.data, false);
    for (const Vec3& n : side.data.normals) expectNear(n, {1, 0, 0}, "turned normal");
    for (const Vec3& p : side.data.points) EXPECT_NEAR(p[0], 0, 1e-12);
    // Proportions kept: a 2 by 1 plane fills u, half of v, centred.
    const MaMesh wide = generate(doc, node("polyPlane", {{"w", "2"}, {"sw", "1"}, {"sh", "1"}, {"cuv", "2"}}));
    EXPECT_EQ(*distinctUVs(wide.data).begin(), std::make_pair(0.0f, 0.25f));
    EXPECT_EQ(*distinctUVs(wide.data).rbegin(), std::make_pair(1.0f, 0.75f));
}

TEST(MayaAsciiGenerator, RefusesValuesOutOfRange) {
    struct BadCase {
        const char* type;
        std::vector<std::pair<std::string, std::string>> settings;
        const char* message;  // from the line of the setting at fault
    };
    const std::vector<BadCase> cases = {
        {"polyCube", {{"w", "2"}, {"sw", "0"}}, "scene.ma:3: polyCube sw 0 is below 1"},
        {"polyCube", {{"sd", "-3"}}, "scene.ma:2: polyCube sd -3 is below 1"},
        {"polyCube", {{"d", "-1"}}, "scene.ma:2: polyCube d -1 is negative"},
        {"polyPlane", {{"height", "-0.5"}}, "scene.ma:2: polyPlane h -0.5 is negative"},
        {"polyCube", {{"width", "1e300"}}, "scene.ma:2: polyCube w 1e300 is too large"},
        {"polyCube", {{"sw", "5000"}, {"sh", "5000"}}, "scene.ma:1: polyCube \"n\" would make 50020000 faces"},
        {"polyPlane", {{"sw", "4000"}, {"sh", "4000"}}, "scene.ma:1: polyPlane \"n\" would make 16000000 faces"},
        {"polyPlane", {{"sw", "99999999999"}}, "scene.ma:2: polyPlane sw 99999999999 is more than"},
        {"polyCube", {{"cuv", "5"}}, "scene.ma:2: polyCube createUVs 5 is not one of 0 to 4"},
        {"polyPlane", {{"cuv", "3"}}, "scene.ma:2: polyPlane createUVs 3 is not one of 0 to 2"},
        {"polyPlane", {{"ax", "0 0 0"}}, "scene.ma:2: polyPlane axis has no direction"},
    };
    const MaDocument doc = document();
    for (const BadCase& c : cases) {
        const std::string message = failure([&] { generateMayaMesh(doc, node(c.type, c.settings), MaUnits()); });
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
    EXPECT_FALSE(generateMayaMesh(doc, node("polyHelix", {}), MaUnits()));
}

}  // namespace
