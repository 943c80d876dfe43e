// Shapes under transforms that mirror or scale, read back with OpenSceneGraph and
// looked at as it renders them: every written transform applied, each triangle's
// counter-clockwise front face must agree with its normals, and a normal scaled by
// a transform must be made unit length again by the root's state.
#include "Harness.h"

#include <maya/MMatrix.h>

#include <osg/NodeVisitor>
#include <osg/StateSet>
#include <osg/Transform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using harness::Export;
using harness::PluginTest;

using harness::withOptions;

MMatrix scaled(double x, double y, double z, double tx = 0) {
    MMatrix m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    m(3, 0) = tx;
    return m;
}

// A tetrahedron wound counter-clockwise seen from outside, each corner with its face's
// outward normal, but one corner whose normal is not a number (the walk makes it).
MObject tetrahedron(const std::string& name, const MObject& parent, const MObject& set) {
    standin::MeshData data;
    data.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    data.faceCounts = {3, 3, 3, 3};
    data.faceConnects = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    const double d = 1 / std::sqrt(3.0), nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> outward[4] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {d, d, d}};
    for (int f = 0; f < 4; ++f) data.normals.insert(data.normals.end(), 3, outward[f]);
    data.normals[10] = {nan, nan, nan};
    MObject mesh = standin::createMesh(name, parent, data);
    standin::assignObject(set, mesh);
    return mesh;
}

// Every triangle of the file in world space, corners rotated to start at the least so
// that the same triangle wound the same way compares equal; and how many of them face
// against a normal of theirs once every written transform is applied.
struct WorldTriangles {
    using Corner = std::array<float, 3>;
    std::vector<std::array<Corner, 3>> triangles;
    std::size_t insideOut = 0;
};

WorldTriangles worldTriangles(osg::Node& root) {
    struct Collect : osg::NodeVisitor {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        WorldTriangles out;
        void apply(osg::Geode& geode) override {
            const osg::Matrixd world = osg::computeLocalToWorld(getNodePath());
            const osg::Matrixd inverse = osg::Matrixd::inverse(world);
            for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
                const osg::Geometry& g = *geode.getDrawable(i)->asGeometry();
                const std::vector<osg::Vec3f> points = harness::vertices(g), normals = harness::normals(g);
                const std::vector<unsigned int> indices = harness::indices(g);
                ASSERT_EQ(points.size(), normals.size());
                for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                    osg::Vec3d w[3];
                    for (int k = 0; k < 3; ++k) w[k] = osg::Vec3d(points[indices[t + k]]) * world;
                    osg::Vec3d face = (w[1] - w[0]) ^ (w[2] - w[0]);
                    face.normalize();
                    bool facesOut = true;
                    for (int k = 0; k < 3; ++k) {
                        // Normals go through the inverse transpose, as the renderer's do.
                        osg::Vec3d n = osg::Matrixd::transform3x3(inverse, osg::Vec3d(normals[indices[t + k]]));
                        n.normalize();
                        facesOut = facesOut && face * n > 0.9;
                    }
                    if (!facesOut) ++out.insideOut;
                    std::array<WorldTriangles::Corner, 3> corners;
                    for (int k = 0; k < 3; ++k)
                        for (int c = 0; c < 3; ++c) corners[k][c] = std::round(float(w[k][c]) * 1e4f) / 1e4f;
                    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
                    out.triangles.push_back(corners);
                }
            }
        }
    } collect;
    root.accept(collect);
    std::sort(collect.out.triangles.begin(), collect.out.triangles.end());
    return collect.out;
}

class TransformedShape : public PluginTest {};

// Each scene in each mode of export, whole and selected: every triangle faces out,
// and the kept hierarchy puts the very triangles, wound alike, where the flat export
// does.
TEST_F(TransformedShape, MirroredShapesFaceOutInEveryMode) {
    struct Scene {
        const char* name;
        std::function<void(const MObject& set)> build;  // a tetrahedron per shape, 4 triangles
        std::size_t shapes;
    } scenes[] = {
        {"plain",
         [](const MObject& set) {
             tetrahedron("plainShape", standin::createTransform("t", MObject(), scaled(1, 1, 1, 2)), set);
         },
         1},
        {"mirrored",
         [](const MObject& set) {
             tetrahedron("mirroredShape", standin::createTransform("t", MObject(), scaled(-1, 1, 1, 2)), set);
         },
         1},
        {"mirrored above its parent",
         [](const MObject& set) {
             MObject group = standin::createTransform("group", MObject(), scaled(-1, 1, 1, 2));
             tetrahedron("innerShape", standin::createTransform("t", group, scaled(1, 2, 1)), set);
         },
         1},
        {"mirrored twice",
         [](const MObject& set) {
             MObject group = standin::createTransform("group", MObject(), scaled(-1, 1, 1, 2));
             tetrahedron("twiceShape", standin::createTransform("t", group, scaled(1, -1, 1)), set);
         },
         1},
        {"one shape, one instance mirrored",
         [](const MObject& set) {
             MObject shape =
                 tetrahedron("halfShape", standin::createTransform("left", MObject(), scaled(1, 1, 1, 2)), set);
             standin::addParent(shape, standin::createTransform("right", MObject(), scaled(-1, 1, 1, -2)));
             standin::assignObject(set, shape, 1);
         },
         2},
        {"one transform below a mirrored and a plain one",
         [](const MObject& set) {
             MObject arm = standin::createTransform(
                 "arm", standin::createTransform("left", MObject(), scaled(1, 1, 1, 2)), scaled(1, 1, 1, 1));
             MObject shape = tetrahedron("armShape", arm, set);
             standin::addParent(arm, standin::createTransform("right", MObject(), scaled(-1, 1, 1, -2)));
             standin::assignObject(set, shape, 1);
         },
         2},
    };
    const struct Mode {
        const char* keys;
        const char* flatKeys;  // the flat export it must stand as
    } modes[] = {
        {"", ""},
        {"z_up=1;", "z_up=1;"},
        {"metres=1;", "metres=1;"},
        {"keep_hierarchy=1;", ""},
        {"keep_hierarchy=1;z_up=1;metres=1;", "z_up=1;metres=1;"},
    };
    for (const Scene& scene : scenes) {
        standin::resetScene();
        scene.build(harness::shadedSet("grey", 0.5, 0.5, 0.5));
        for (const bool selection : {false, true}) {
            standin::clearSelection();
            // The selection is every shape's parent, each of its instances.
            for (const MObject& node : standin::allNodes())
                if (standin::typeName(node) == "mesh")
                    for (const MObject& parent : standin::parents(node))
                        for (std::uint64_t i = 0; i < standin::instanceCount(parent); ++i)
                            standin::select(parent, static_cast<unsigned int>(i));
            const auto access =
                selection ? MPxFileTranslator::kExportActiveAccessMode : MPxFileTranslator::kExportAccessMode;
            for (const Mode& mode : modes) {
                SCOPED_TRACE(std::string(scene.name) + (selection ? ", selected, " : ", whole scene, ") + mode.keys);
                const Export out = exportScene("scene.osgb", withOptions(mode.keys), access);
                const Export flat = exportScene("flat.osgb", withOptions(mode.flatKeys), access);
                ASSERT_TRUE(out.root.valid() && flat.root.valid()) << out.log;
                const WorldTriangles written = worldTriangles(*out.root);
                EXPECT_EQ(written.triangles.size(), 4 * scene.shapes);
                EXPECT_EQ(written.insideOut, 0u);
                EXPECT_EQ(written.triangles, worldTriangles(*flat.root).triangles);
            }
        }
    }
}

// The root's state makes scaled normals unit length again, GL_RESCALE_NORMAL where
// every written transform scales uniformly and GL_NORMALIZE where one does not, in
// every format; rigid and mirroring transforms, and the flat export, leave the root
// without state.
TEST_F(TransformedShape, ScalingTransformsHaveTheRootRenormaliseNormals) {
    const double c = std::cos(0.5), s = std::sin(0.5);
    MMatrix turned;  // about y, and moved
    turned(0, 0) = c;
    turned(0, 2) = -s;
    turned(2, 0) = s;
    turned(2, 2) = c;
    turned(3, 1) = 5;
    MMatrix inches = turned;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) inches(r, k) *= 0.0254;
    MMatrix sheared;
    sheared(1, 0) = 0.5;
    enum Expected { kNone, kRescale, kNormalize };
    const struct Row {
        const char* name;
        MMatrix top, inner;
        const char* keys;
        Expected expected;
    } rows[] = {
        {"rigid", turned, MMatrix(), "keep_hierarchy=1;", kNone},
        {"rigid, Z-up, metres", turned, scaled(1, 1, 1, 30), "keep_hierarchy=1;z_up=1;metres=1;", kNone},
        {"mirrored", scaled(-1, 1, 1), turned, "keep_hierarchy=1;", kNone},
        {"uniform", inches, MMatrix(), "keep_hierarchy=1;", kRescale},
        {"uniform, mirrored, Z-up", scaled(-2, 2, 2), turned, "keep_hierarchy=1;z_up=1;", kRescale},
        {"non-uniform", scaled(1, 2, 1), MMatrix(), "keep_hierarchy=1;", kNormalize},
        {"uniform above non-uniform", inches, scaled(1, 1, 3), "keep_hierarchy=1;", kNormalize},
        {"sheared", MMatrix(), sheared, "keep_hierarchy=1;", kNormalize},
        {"uniform, flat", inches, MMatrix(), "", kNone},
        {"non-uniform, flat, Z-up", scaled(1, 2, 1), MMatrix(), "z_up=1;", kNone},
    };
    for (const Row& row : rows) {
        standin::resetScene();
        MObject top = standin::createTransform("top", MObject(), row.top);
        tetrahedron("shape", standin::createTransform("inner", top, row.inner),
                    harness::shadedSet("grey", 0.5, 0.5, 0.5));
        for (const char* extension : {"osg", "osgt", "osgb", "osgx", "ive"}) {
            SCOPED_TRACE(std::string(row.name) + ", ." + extension);
            const Export out = exportScene(std::string("scene.") + extension, withOptions(row.keys));
            ASSERT_TRUE(out.root.valid()) << out.log;
            const osg::StateSet* state = out.root->getStateSet();
            if (row.expected == kNone) {
                EXPECT_EQ(state, nullptr);
                continue;
            }
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->getModeList().size(), 1u);
            EXPECT_EQ(state->getMode(row.expected == kRescale ? GL_RESCALE_NORMAL : GL_NORMALIZE),
                      osg::StateAttribute::ON);
        }
    }
}

}  // namespace
