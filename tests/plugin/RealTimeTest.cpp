// optimize=1 and lod=N, read back with OpenSceneGraph: geometries of one state merged
// with the same triangles, a shuffled grid reordered for the vertex cache, levels of
// detail that fall and meet, and what they do under animated transforms.
#include "Harness.h"

#include <maya/MFnDagNode.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>

#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osgAnimation/UpdateMatrixTransform>

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using harness::Export;
using harness::PluginTest;

using harness::withOptions;

// A corner as the file holds it: world position, normal, UV, colour and image.
using Corner = std::tuple<std::array<float, 3>, std::array<float, 3>, std::array<float, 2>, std::array<float, 4>,
                          std::string>;
using Triangle = std::array<Corner, 3>;

// Each triangle of the full detail (the first level of an LOD), starting at its least
// corner so that the winding stays and the start does not count.
struct FullDetailTriangles : osg::NodeVisitor {
    FullDetailTriangles() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    std::vector<Triangle> triangles;
    void apply(osg::LOD& lod) override {
        if (lod.getNumChildren() > 0) lod.getChild(0)->accept(*this);
    }
    void apply(osg::Geode& geode) override {
        const osg::Matrixd world = osg::computeLocalToWorld(getNodePath());
        for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
            const osg::Geometry& g = *geode.getDrawable(i)->asGeometry();
            const auto points = harness::vertices(g);
            const auto normals = harness::normals(g);
            const auto uvs = harness::texCoords(g);
            const osg::Vec4f color = harness::overallColor(g);
            const std::string image = harness::imageName(g);
            const auto indices = harness::indices(g);
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                Triangle tri;
                for (int k = 0; k < 3; ++k) {
                    const unsigned int v = indices[t + k];
                    const osg::Vec3d p = osg::Vec3d(points[v]) * world;
                    tri[k] = Corner{{float(p.x()), float(p.y()), float(p.z())},
                                    {normals[v].x(), normals[v].y(), normals[v].z()},
                                    uvs.empty() ? std::array<float, 2>{} : std::array<float, 2>{uvs[v].x(), uvs[v].y()},
                                    {color.r(), color.g(), color.b(), color.a()},
                                    image};
                }
                std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
                triangles.push_back(tri);
            }
        }
    }
};

std::vector<Triangle> fullDetailTriangles(osg::Node& root) {
    FullDetailTriangles collect;
    root.accept(collect);
    std::sort(collect.triangles.begin(), collect.triangles.end());
    return collect.triangles;
}

template <class T>
std::vector<T*> nodesOf(osg::Node& root) {
    struct Find : osg::NodeVisitor {
        Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        std::set<T*> seen;
        std::vector<T*> found;
        void apply(osg::Node& node) override {
            if (T* t = dynamic_cast<T*>(&node))
                if (seen.insert(t).second) found.push_back(t);
            traverse(node);
        }
    } find;
    root.accept(find);
    return find.found;
}

std::size_t triangleCount(const osg::Geode& geode) {
    std::size_t count = 0;
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i)
        count += harness::indices(*geode.getDrawable(i)->asGeometry()).size() / 3;
    return count;
}

// The cache misses per triangle of a 16-entry FIFO, over all geometries of the geode.
double acmr(const osg::Geode& geode) {
    double misses = 0, triangles = 0;
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        const osg::Geometry& g = *geode.getDrawable(i)->asGeometry();
        const auto indices = harness::indices(g);
        misses += meshopt_analyzeVertexCache(indices.data(), indices.size(), g.getVertexArray()->getNumElements(), 16, 0,
                                             0).vertices_transformed;
        triangles += double(indices.size()) / 3;
    }
    return misses / triangles;
}

// n by n squares of side 1 in the XZ plane, two triangles each, in shuffled order
// where asked. The UVs have a seam down the middle: u jumps by 1 at x = n / 2.
standin::MeshData grid(int n, bool shuffled) {
    standin::MeshData data;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) data.points.push_back({double(x), 0.0, double(z)});
    std::vector<std::array<int, 3>> faces;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back({a, c, b});
            faces.push_back({b, c, d});
        }
    if (shuffled) std::shuffle(faces.begin(), faces.end(), std::mt19937(37));
    for (const auto& face : faces) {
        // The side of the seam is the face's: a corner on it takes the face's side.
        int lowest = n;
        for (int corner : face) lowest = std::min(lowest, corner % (n + 1));
        const float shift = lowest >= n / 2 ? 1.0f : 0.0f;
        data.faceCounts.push_back(3);
        for (int corner : face) {
            data.faceConnects.push_back(corner);
            data.uvs.push_back({float(corner % (n + 1)) / float(n) + shift, float(corner / (n + 1)) / float(n)});
        }
    }
    return data;
}

MObject gridUnder(const std::string& transform, int n, bool shuffled, const MObject& set) {
    MObject t = standin::createTransform(transform);
    MObject mesh = standin::createMesh(transform + "Shape", t, grid(n, shuffled));
    standin::assignObject(set, mesh);
    return t;
}

class RealTime : public PluginTest {};

// 2,000 quads over four states (two of one colour, one of them textured) become four
// geometries of 16-bit indices holding the very triangles; a kept hierarchy keeps
// each shape's geometry under its own transform.
TEST_F(RealTime, GeometriesOfOneStateBecomeOneWithTheSameTriangles) {
    const std::string image = "wood.png";
    const MObject sets[4] = {harness::shadedSet("red", 1, 0, 0), harness::shadedSet("green", 0, 1, 0),
                             harness::shadedSet("redWood", 1, 0, 0, &image), harness::shadedSet("blue", 0, 0, 1)};
    standin::reserveNodes(4000);
    for (int i = 0; i < 2000; ++i) {
        const double x = i % 50, z = i / 50;
        MObject t = standin::createTransform("quad" + std::to_string(i));
        standin::MeshData quad = harness::withUVs(
            harness::triangles({{x, 0, z}, {x, 0, z + 0.5}, {x + 0.5, 0, z}, {x + 0.5, 0, z}, {x, 0, z + 0.5}, {x + 0.5, 0, z + 0.5}}),
            {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}});
        standin::assignObject(sets[i % 4], standin::createMesh("quad" + std::to_string(i) + "Shape", t, quad));
    }
    const Export designed = exportScene("designed.osgb");
    ASSERT_EQ(designed.status, MS::kSuccess) << designed.log;
    ASSERT_EQ(designed.geometryCount(), 2000u);
    const Export merged = exportScene("merged.osgb", withOptions("optimize=1;"));
    ASSERT_EQ(merged.status, MS::kSuccess) << merged.log;
    ASSERT_EQ(merged.geometryCount(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_NE(dynamic_cast<const osg::DrawElementsUShort*>(merged.geometry(i)->getPrimitiveSet(0)), nullptr) << i;
        EXPECT_EQ(merged.geometry(i)->getVertexArray()->getNumElements(), 500u * 4) << "corners de-duplicated per quad";
    }
    EXPECT_EQ(fullDetailTriangles(*merged.root), fullDetailTriangles(*designed.root));
    EXPECT_TRUE(merged.logHas("optimize: 2000 draw calls -> 4, ACMR 2.00 -> 2.00 (16-vertex FIFO)")) << merged.log;

    const Export kept = exportScene("kept.osgb", withOptions("optimize=1;keep_hierarchy=1;"));
    ASSERT_EQ(kept.status, MS::kSuccess) << kept.log;
    EXPECT_EQ(nodesOf<osg::Geode>(*kept.root).size(), 2000u);
    EXPECT_EQ(fullDetailTriangles(*kept.root), fullDetailTriangles(*designed.root));
    EXPECT_TRUE(kept.logHas("optimize: 2000 draw calls -> 2000, ACMR 2.00 -> 2.00 (16-vertex FIFO)")) << kept.log;
}

// The measure: a 150 x 150 grid whose faces came in random order.
TEST_F(RealTime, AShuffledGridIsReorderedForTheVertexCache) {
    gridUnder("grid", 150, /* shuffled */ true, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    const Export designed = exportScene("designed.osgb");
    ASSERT_EQ(designed.status, MS::kSuccess) << designed.log;
    const Export optimized = exportScene("optimized.osgt", withOptions("optimize=1;"));
    ASSERT_EQ(optimized.status, MS::kSuccess) << optimized.log;
    ASSERT_EQ(optimized.geometryCount(), 1u);
    EXPECT_GT(acmr(*designed.geode()), 2.5);
    EXPECT_LE(acmr(*optimized.geode()), 0.8);
    EXPECT_EQ(fullDetailTriangles(*optimized.root), fullDetailTriangles(*designed.root));
    // 151 x 151 points, the 151 on the seam twice: more than 16 bits hold.
    EXPECT_NE(dynamic_cast<const osg::DrawElementsUShort*>(optimized.geometry(0)->getPrimitiveSet(0)), nullptr);
    const auto line = optimized.lineEndingWith("(16-vertex FIFO)", optimized.logLines.begin());
    ASSERT_NE(line, optimized.logLines.end()) << optimized.log;
    EXPECT_EQ(line->rfind("optimize: 1 draw call -> 1, ACMR 3.", 0), 0u) << *line;
}

// lod=3 (and lod_ratio) on a grid beside a small mesh: the grid gets its levels under
// an LOD, full detail first, each falling by the ratio, the ranges meeting from 0 to
// any distance; every level keeps the grid's border and its UV seam; the small mesh
// stays as it was.
TEST_F(RealTime, LevelsOfDetailFallByTheRatioAndMeet) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    gridUnder("grid", 150, /* shuffled */ false, set);
    harness::meshUnder("small", {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}, set);
    const Export designed = exportScene("designed.osgb");
    ASSERT_EQ(designed.status, MS::kSuccess) << designed.log;
    const auto designedTriangles = fullDetailTriangles(*designed.root);

    struct Row {
        const char* keys;
        double ratio;
    } rows[] = {{"lod=3;", 0.5}, {"lod=3;optimize=1;", 0.5}, {"lod=4;lod_ratio=0.3;", 0.3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const Export out = exportScene("lod.osgb", withOptions(row.keys));
        ASSERT_EQ(out.status, MS::kSuccess) << out.log;
        EXPECT_EQ(fullDetailTriangles(*out.root), designedTriangles);
        const std::vector<osg::LOD*> lods = nodesOf<osg::LOD>(*out.root);
        ASSERT_EQ(lods.size(), 1u);
        const osg::LOD& lod = *lods[0];
        const unsigned int levels = row.keys[4] - '0';
        ASSERT_EQ(lod.getNumChildren(), levels);
        EXPECT_EQ(lod.getRangeMode(), osg::LOD::DISTANCE_FROM_EYE_POINT);
        EXPECT_EQ(lod.getMinRange(0), 0.0f);
        EXPECT_EQ(lod.getMaxRange(levels - 1), FLT_MAX);
        // The grid's bounding radius: full detail up to four of them.
        EXPECT_NEAR(lod.getMaxRange(0), 4 * std::sqrt(2 * 75.0 * 75.0), 1e-2);
        std::size_t previous = 0;
        for (unsigned int k = 0; k < levels; ++k) {
            SCOPED_TRACE(k);
            if (k > 0) {
                EXPECT_EQ(lod.getMinRange(k), lod.getMaxRange(k - 1)) << "the ranges meet";
            }
            const osg::Geode& level = *lod.getChild(k)->asGeode();
            ASSERT_EQ(level.getNumDrawables(), 1u);
            const std::size_t triangles = triangleCount(level);
            if (k == 0) EXPECT_EQ(triangles, 45000u);
            else {
                EXPECT_LE(double(triangles), 0.6 * double(previous));
                EXPECT_NEAR(double(triangles), row.ratio * double(previous), 0.1 * double(previous));
            }
            previous = triangles;
            const osg::Geometry& g = *level.getDrawable(0)->asGeometry();
            std::set<std::pair<float, float>> border;
            const auto points = harness::vertices(g);
            const auto uvs = harness::texCoords(g);
            for (std::size_t v = 0; v < points.size(); ++v) {
                const float x = points[v].x(), z = points[v].z();
                if (x == 0 || x == 150 || z == 0 || z == 150) border.insert({x, z});
                // On its side of the seam a vertex keeps its UV (the seam line takes either).
                const float u = uvs[v].x() - x / 150;
                if (x != 75) {
                    EXPECT_NEAR(u, x < 75 ? 0.0f : 1.0f, 1e-5f) << x << " " << z;
                }
                EXPECT_NEAR(uvs[v].y(), z / 150, 1e-5f);
            }
            EXPECT_EQ(border.size(), 4u * 150) << "every point of the border kept";
        }
        // The small mesh's geometry stays in the geode beside the LOD, as it was.
        const std::vector<osg::Geode*> geodes = nodesOf<osg::Geode>(*out.root);
        ASSERT_EQ(geodes.size(), levels + 1);
        EXPECT_EQ(triangleCount(*geodes[0]), 1u);
        EXPECT_EQ(out.root->getName(), "Exported From Maya");
    }
    const Export out = exportScene("lod.osgb", withOptions("lod=3;"));
    EXPECT_TRUE(out.logHas("lod: 3 levels (45000, 22500, 11250 triangles) for 1 geometry of 300 triangles or more; "
                           "1 smaller kept as they are"))
        << out.log;
}

// Merged and given levels under moving transforms: each shape's geometries stay
// below its own transform, which keeps its callback.
TEST_F(RealTime, AnimatedTransformsKeepTheirShapesAndLevels) {
    const MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
    const MObject mover = gridUnder("mover", 30, /* shuffled */ true, set);
    const MObject small = standin::createTransform("small");
    standin::assignObject(set, standin::createMesh("smallShape", small, harness::triangles({{0, 1, 0}, {1, 1, 0}, {0, 2, 0}})));
    standin::animateTransform(mover, [](double s) {
        MMatrix m;
        m(3, 0) = 10 * s;
        return m;
    });
    standin::animateTransform(small, [](double s) {
        MMatrix m;
        m(3, 1) = 10 * s;
        return m;
    });
    const Export designed = exportScene("designed.osgb", withOptions("animation=1;"));
    ASSERT_EQ(designed.status, MS::kSuccess) << designed.log;
    const Export out = exportScene("animated.osgb", withOptions("animation=1;optimize=1;lod=3;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(fullDetailTriangles(*out.root), fullDetailTriangles(*designed.root));
    std::map<std::string, osg::MatrixTransform*> transforms;
    for (osg::MatrixTransform* t : nodesOf<osg::MatrixTransform>(*out.root)) transforms[t->getName()] = t;
    ASSERT_EQ(transforms.size(), 2u);
    for (const auto& [name, t] : transforms) {
        SCOPED_TRACE(name);
        EXPECT_NE(dynamic_cast<osgAnimation::UpdateMatrixTransform*>(t->getUpdateCallback()), nullptr);
        ASSERT_EQ(t->getNumChildren(), 1u);
        EXPECT_EQ(t->getChild(0)->getName(), name + "Shape");
    }
    EXPECT_EQ(nodesOf<osg::LOD>(*transforms["mover"]).size(), 1u);
    EXPECT_EQ(nodesOf<osg::LOD>(*transforms["small"]).size(), 0u);
}

// Values the keys cannot take fail the export before anything is collected; off, the
// keys write the designed bytes.
TEST_F(RealTime, KeysOutOfRangeFailAndOffKeysChangeNothing) {
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, harness::shadedSet("red", 1, 0, 0));
    const struct {
        const char* keys;
        const char* error;
    } rows[] = {
        {"lod=9;", "ERROR: lod: \"9\" is not a number of levels from 0 to 8"},
        {"lod=two;", "ERROR: lod: \"two\" is not a number of levels from 0 to 8"},
        {"lod=3;lod_ratio=1;", "ERROR: lod_ratio: \"1\" is not a ratio from 0.05 to 0.95"},
        {"lod_ratio=0;", "ERROR: lod_ratio: \"0\" is not a ratio from 0.05 to 0.95"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        const Export out = exportScene("bad.osg", withOptions(row.keys));
        EXPECT_EQ(out.status, MS::kFailure);
        EXPECT_TRUE(out.logHas(row.error)) << out.log;
        EXPECT_FALSE(harness::fileExists(dir() + "/bad.osg"));
    }
    const Export designed = exportScene("designed.osg");
    const Export off = exportScene("off.osg", withOptions("optimize=0;lod=0;lod_ratio=0.5;"));
    const Export one = exportScene("one.osg", withOptions("lod=1;"));
    EXPECT_EQ(harness::readFile(dir() + "/off.osg"), harness::readFile(dir() + "/designed.osg"));
    EXPECT_EQ(harness::readFile(dir() + "/one.osg"), harness::readFile(dir() + "/designed.osg"));
    EXPECT_TRUE(off.logHas("WARNING: lod_ratio is read only with lod=2 or more")) << off.log;
    EXPECT_FALSE(one.logHas("WARNING: lod_ratio is read only with lod=2 or more")) << one.log;
}

}  // namespace
