// Skins and morph targets of model files handed to the host's scene: Assimp's own glTF
// test models (from Debian's assimp-testmodels), evaluated at times against the values
// their buffers give, worked out by the glTF rules.
#include "model/build_scene.h"
#include "model/read_model.h"

#include <gtest/gtest.h>
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;

const std::string kModels = "/usr/share/assimp/models/glTF2/";

class ModelDeformers : public ::testing::Test {
protected:
    void SetUp() override { standin::resetScene(); }
    void TearDown() override { standin::resetScene(); }
    // The model read into the scene, or false when Debian's test models are missing.
    bool import(const std::string& file) {
        if (!std::filesystem::exists(kModels + file)) return false;
        buildScene(readModel(kModels + file, ImportOptions()));
        return true;
    }
    // The one mesh of the scene that has deformers.
    static MObject deformedMesh() {
        MObject found;
        for (const MObject& n : standin::allNodes())
            if (n.hasFn(MFn::kMesh) && !standin::deformers(n).empty()) {
                EXPECT_TRUE(found.isNull()) << "a second deformed mesh " << standin::nodeName(n);
                found = n;
            }
        return found;
    }
    static void at(double seconds) { ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(seconds, MTime::kSeconds))); }
    // The scene's point where the file's vertex was.
    static const Point& pointAt(const MObject& mesh, const MObject& bind, const Point& vertex) {
        const auto& rest = standin::meshData(bind).points;
        for (std::size_t i = 0; i < rest.size(); ++i)
            if (rest[i] == vertex) return standin::meshData(mesh).points[i];
        ADD_FAILURE() << "no point at " << vertex[0] << " " << vertex[1] << " " << vertex[2];
        static const Point none{};
        return none;
    }
};

// Two joints one above the other, weights going over from the lower to the upper one
// up the strip; the upper one turns 90 degrees about z at 1 s. Both inverse bind
// matrices move by (-0.5, -1, 0), so that the strip stands half a unit to the left
// even at rest, as glTF has it.
TEST_F(ModelDeformers, SimpleSkinBendsAsItsJointsAndWeightsSay) {
    if (!import("simple_skin/simple_skin.gltf")) GTEST_SKIP() << "assimp-testmodels is not installed";
    const MObject mesh = deformedMesh();
    ASSERT_FALSE(mesh.isNull());
    const std::vector<MObject> chain = standin::deformers(mesh);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_TRUE(chain[0].hasFn(MFn::kSkinClusterFilter));
    const MObject bind = standin::sourceNode(chain[0], "inputGeometry");
    EXPECT_TRUE(standin::isIntermediate(bind));
    struct Case {
        double seconds;
        Point vertex, expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}, {-0.5, 0, 0}},      {0, {1, 2, 0}, {0.5, 2, 0}},     {1, {0, 0, 0}, {-0.5, 0, 0}},
        {1, {0, 2, 0}, {-1, 0.5, 0}},      {1, {1, 1, 0}, {0.25, 1.25, 0}}, {1, {0, 1.5, 0}, {-0.5, 0.75, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s, vertex " + std::to_string(c.vertex[0]) + " " + std::to_string(c.vertex[1]));
        at(c.seconds);
        const Point& p = pointAt(mesh, bind, c.vertex);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-6);
    }
}

// Two targets raise the cube's lower points; the file keys both weights.
TEST_F(ModelDeformers, AnimatedMorphCubeMorphsByItsKeyedWeights) {
    if (!import("glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const MObject mesh = deformedMesh();
    ASSERT_FALSE(mesh.isNull());
    const std::vector<MObject> chain = standin::deformers(mesh);
    ASSERT_EQ(chain.size(), 1u);
    ASSERT_TRUE(chain[0].hasFn(MFn::kBlendShape));
    EXPECT_TRUE(MAnimUtil::isAnimated(chain[0]));
    const MObject bind = standin::sourceNode(chain[0], "inputGeometry");
    MFnBlendShapeDeformer fn(chain[0]);
    ASSERT_EQ(fn.numWeights(), 2u);
    // Keys 30, 63 and 90 of the file, with the weights it keys there.
    struct Case {
        double seconds, w0, w1;
    };
    const Case cases[] = {{1.0000003576278687, 0.6835939884185791, 0.0},
                          {2.09999942779541, 0.7233077883720398, 0.2766921818256378},
                          {2.9999985694885254, 0.12266750633716583, 0.8773324489593506}};
    const Point corner{-0.00999999325722456, -0.01000000536441803, -0.009999999776482582};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        at(c.seconds);
        EXPECT_NEAR(fn.weight(0), c.w0, 1e-4);
        EXPECT_NEAR(fn.weight(1), c.w1, 1e-4);
        const Point& p = pointAt(mesh, bind, corner);
        const double y = corner[1] + fn.weight(0) * 0.018932528793811798 + fn.weight(1) * 0.019890835508704185;
        EXPECT_NEAR(p[0], corner[0], 1e-9);
        EXPECT_NEAR(p[1], y, 1e-7);
        EXPECT_NEAR(p[2], corner[2], 1e-9);
    }
}

}  // namespace
