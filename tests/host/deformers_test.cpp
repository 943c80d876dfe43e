#include "scene_fixture.h"
#include <maya/MAnimControl.h>
#include <maya/MAnimUtil.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <cmath>
#include <functional>

namespace {

using Vec3 = std::array<double, 3>;
using standin::MeshData;

MMatrix rotationZ(double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    MMatrix m;
    m.matrix[0][0] = c;
    m.matrix[0][1] = s;
    m.matrix[1][0] = -s;
    m.matrix[1][1] = c;
    return m;
}

void expectPoints(const MObject& mesh, const std::vector<Vec3>& expected) {
    const std::vector<Vec3>& points = standin::meshData(mesh).points;
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(points[i][c], expected[i][c], 1e-12) << "point " << i << " axis " << c;
}

void at(double frame) { ASSERT_EQ(MAnimControl::setCurrentTime(MTime(frame, MTime::kFilm)), MS::kSuccess); }

// A strip two wide and three high (y = 0, 1, 2) in two quads.
MeshData stripData() {
    MeshData d;
    d.points = {{-0.5, 0, 0}, {0.5, 0, 0}, {-0.5, 1, 0}, {0.5, 1, 0}, {-0.5, 2, 0}, {0.5, 2, 0}};
    d.faceCounts = {4, 4};
    d.faceConnects = {0, 1, 3, 2, 2, 3, 5, 4};
    return d;
}

MeshData quadData() {
    MeshData d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.faceCounts = {4};
    d.faceConnects = {0, 1, 2, 3};
    return d;
}

// A deformed mesh and its bind-pose mesh under one transform.
struct Deformed {
    MObject transform, mesh, orig;
};

Deformed deformedMesh(const MeshData& data, const std::string& name = "body") {
    Deformed d;
    d.transform = standin::createTransform(name);
    d.mesh = standin::createMesh(name + "Shape", d.transform, data);
    d.orig = standin::createMesh(name + "ShapeOrig", d.transform, data);
    return d;
}

class Deformers : public SceneTest {};

// The tip joint turns 90 degrees about z over the first second (frame 0 to 24).
struct Strip {
    Deformed body;
    MObject root, tip, skin;
};

Strip bendingStrip() {
    Strip s;
    s.body = deformedMesh(stripData());
    s.root = standin::createJoint("root");
    s.tip = standin::createJoint("tip", s.root, translation(0, 1, 0));
    standin::animateTransform(s.tip, [](double seconds) { return rotationZ(90 * seconds) * translation(0, 1, 0); });
    standin::SkinBinding b;
    b.influences = {s.root, s.tip};
    b.bindPreMatrices = {MMatrix(), translation(0, -1, 0)};
    b.weights = {{{0, 1.0}}, {{0, 1.0}}, {{0, 0.5}, {1, 0.5}}, {{0, 0.5}, {1, 0.5}}, {{1, 1.0}}, {{1, 1.0}}};
    s.skin = standin::createSkinCluster("skin", s.body.mesh, s.body.orig, b);
    return s;
}

TEST_F(Deformers, ATwoJointStripBendsByItsWeights) {
    Strip s = bendingStrip();
    at(0);
    expectPoints(s.body.mesh, stripData().points);
    // Half way the tip has turned 45 degrees: the top row turns about (0, 1).
    at(12);
    const double h = std::sqrt(0.5);
    expectPoints(s.body.mesh, {{-0.5, 0, 0},
                               {0.5, 0, 0},
                               {(-0.5 + -0.5 * h) / 2, (1 + 1 - 0.5 * h) / 2, 0},
                               {(0.5 + 0.5 * h) / 2, (1 + 1 + 0.5 * h) / 2, 0},
                               {-0.5 * h - h, 1 - 0.5 * h + h, 0},
                               {0.5 * h - h, 1 + 0.5 * h + h, 0}});
    at(24);
    expectPoints(s.body.mesh, {{-0.5, 0, 0}, {0.5, 0, 0}, {-0.25, 0.75, 0}, {0.25, 1.25, 0}, {-1, 0.5, 0}, {-1, 1.5, 0}});
    EXPECT_TRUE(standin::isIntermediate(s.body.orig));
    expectPoints(s.body.orig, stripData().points);
}

TEST_F(Deformers, ASkinReadsAsPublished) {
    Strip s = bendingStrip();
    MObject mesh = s.body.mesh;
    MItDependencyGraph it(mesh, MFn::kGeometryFilt, MItDependencyGraph::kUpstream);
    ASSERT_FALSE(it.isDone());
    MObject found = it.thisNode();
    EXPECT_EQ(found, s.skin);
    EXPECT_TRUE(found.hasFn(MFn::kSkinClusterFilter));
    EXPECT_FALSE(found.hasFn(MFn::kBlendShape));
    it.next();
    EXPECT_TRUE(it.isDone());

    MStatus status;
    MFnSkinCluster fn(found, &status);
    ASSERT_EQ(status, MS::kSuccess);
    MObjectArray geometry;
    ASSERT_EQ(fn.getInputGeometry(geometry), MS::kSuccess);
    ASSERT_EQ(geometry.length(), 1u);
    EXPECT_EQ(geometry[0], s.body.orig);
    EXPECT_EQ(fn.outputShapeAtIndex(fn.indexForOutputShape(mesh)), mesh);
    EXPECT_EQ(fn.envelope(), 1.0f);

    MDagPathArray influences;
    ASSERT_EQ(fn.influenceObjects(influences), 2u);
    EXPECT_EQ(influences[1].fullPathName(), MString("|root|tip"));
    EXPECT_TRUE(influences[1].hasFn(MFn::kJoint));
    MObject tip = influences[1].node();
    MFnIkJoint joint(tip, &status);
    EXPECT_EQ(status, MS::kSuccess);
    MObject bodyTransform = s.body.transform;
    MFnIkJoint notAJoint(bodyTransform, &status);
    EXPECT_NE(status, MS::kSuccess);
    const unsigned int logical = fn.indexForInfluenceObject(influences[1], &status);
    ASSERT_EQ(status, MS::kSuccess);
    const MPlug bindPre = fn.findPlug("bindPreMatrix", true).elementByLogicalIndex(logical, &status);
    ASSERT_EQ(status, MS::kSuccess);
    EXPECT_EQ(MFnMatrixData(bindPre.asMObject()).matrix(), translation(0, -1, 0));
    EXPECT_EQ(MFnMatrixData(fn.findPlug("geomMatrix", true).asMObject()).matrix(), MMatrix());
    EXPECT_EQ(fn.findPlug("normalizeWeights", true).asDouble(), 1.0);

    MDagPath shape;
    MFnDagNode(mesh).getPath(shape);
    MFnSingleIndexedComponent vertices;
    MObject all = vertices.create(MFn::kMeshVertComponent);
    vertices.setCompleteData(6);
    MDoubleArray weights;
    unsigned int count = 0;
    ASSERT_EQ(fn.getWeights(shape, all, weights, count), MS::kSuccess);
    EXPECT_EQ(count, 2u);
    const double expected[] = {1, 0, 1, 0, 0.5, 0.5, 0.5, 0.5, 0, 1, 0, 1};
    ASSERT_EQ(weights.length(), 12u);
    for (unsigned int k = 0; k < 12; ++k) EXPECT_EQ(weights[k], expected[k]) << k;

    // Weights are per point: the corners tell their points.
    MItMeshPolygon faces(mesh);
    faces.next();
    std::vector<int> corners;
    for (int k = 0; k < faces.polygonVertexCount(); ++k) corners.push_back(faces.vertexIndex(k));
    EXPECT_EQ(corners, (std::vector<int>{2, 3, 5, 4}));
    faces.vertexIndex(4, &status);
    EXPECT_EQ(status, MS::kInvalidParameter);
}

// A point's weights are summed as stored unless the skin normalises after the blend.
TEST_F(Deformers, PostNormalisationDividesByTheWeightsSum) {
    for (const int normalize : {1, 2}) {
        standin::resetScene();
        Deformed body = deformedMesh(quadData());
        MObject joint = standin::createJoint("joint", MObject(), translation(2, 0, 0));
        standin::SkinBinding b;
        b.influences = {joint};
        b.bindPreMatrices = {MMatrix()};
        b.weights = {{{0, 0.5}}, {}, {}, {}};
        b.normalize = normalize;
        standin::createSkinCluster("skin", body.mesh, body.orig, b);
        // 0.5 * (0 + 2) as stored; divided by 0.5 it is the full move.
        EXPECT_EQ(standin::meshData(body.mesh).points[0], (Vec3{normalize == 2 ? 2.0 : 1.0, 0, 0})) << normalize;
        EXPECT_EQ(standin::meshData(body.mesh).points[1], (Vec3{1, 0, 0}));
    }
}

TEST_F(Deformers, AOneTargetQuadMorphsByItsAnimatedWeight) {
    Deformed body = deformedMesh(quadData());
    MeshData raised = quadData();
    raised.points[2][2] = raised.points[3][2] = 1;
    MObject target = standin::createMesh("raised", body.transform, raised);
    MObject blend = standin::createBlendShape("blend", body.mesh, body.orig, {target}, {0.0});
    EXPECT_TRUE(standin::isIntermediate(target));
    EXPECT_FALSE(MAnimUtil::isAnimated(blend));
    standin::animateNumber(blend, "weight[0]", [](double seconds) { return seconds; });
    EXPECT_TRUE(MAnimUtil::isAnimated(blend));
    MFnBlendShapeDeformer fn(blend);
    for (const double frame : {0.0, 6.0, 24.0}) {
        at(frame);
        const double w = frame / 24;
        expectPoints(body.mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, w}, {0, 1, w}});
        EXPECT_FLOAT_EQ(fn.weight(0), static_cast<float>(w));
    }
    EXPECT_EQ(fn.numWeights(), 1u);
    MIntArray indices;
    ASSERT_EQ(fn.weightIndexList(indices), MS::kSuccess);
    ASSERT_EQ(indices.length(), 1u);
    EXPECT_EQ(indices[0], 0);
    MObjectArray bases, targets;
    ASSERT_EQ(fn.getBaseObjects(bases), MS::kSuccess);
    ASSERT_EQ(bases.length(), 1u);
    EXPECT_EQ(bases[0], body.mesh);
    ASSERT_EQ(fn.getTargets(bases[0], 0, targets), MS::kSuccess);
    ASSERT_EQ(targets.length(), 1u);
    EXPECT_EQ(targets[0], target);
    MFnGeometryFilter filter(blend);
    EXPECT_EQ(filter.inputShapeAtIndex(0), body.orig);
}

// An in-between at weight 0.5 lifts the point by 1; the full target by 0.5 more.
TEST_F(Deformers, InBetweenShapesAndPaintedWeightsShapeTheBlend) {
    struct Case {
        double weight, envelope;
        std::vector<double> painted;
        double z;
    };
    const Case cases[] = {
        {0.25, 1, {}, 0.5}, {0.5, 1, {}, 1.0},  {0.75, 1, {}, 1.25},         {1, 1, {}, 1.5},
        {1.5, 1, {}, 2.0},  {1, 0.5, {}, 0.75}, {1, 1, {1, 1, 0.5, 1}, 0.75},
    };
    for (const Case& c : cases) {
        standin::resetScene();
        Deformed body = deformedMesh(quadData());
        standin::BlendShapeBinding b;
        b.targets.resize(1);
        b.targets[0].shapes = {{1.0, {{2u, Vec3{0, 0, 1.5}}}}, {0.5, {{2u, Vec3{0, 0, 1}}}}};
        b.targets[0].pointWeights = c.painted;
        b.weights = {c.weight};
        b.envelope = c.envelope;
        MObject blend = standin::createBlendShape("blend", body.mesh, body.orig, b);
        EXPECT_DOUBLE_EQ(standin::meshData(body.mesh).points[2][2], c.z) << c.weight << " " << c.envelope;
        // The target the stand-in made holds the full-weight shape.
        MObjectArray targets;
        MFnBlendShapeDeformer(blend).getTargets(body.mesh, 0, targets);
        ASSERT_EQ(targets.length(), 1u);
        EXPECT_TRUE(standin::isIntermediate(targets[0]));
        EXPECT_EQ(standin::meshData(targets[0]).points[2], (Vec3{1, 1, 1.5}));
    }
}

TEST_F(Deformers, ASkinOverABlendShapeMovesTheMorphedPoints) {
    Deformed body = deformedMesh(quadData());
    MeshData raised = quadData();
    raised.points[2][2] = 1;
    MObject target = standin::createMesh("raised", body.transform, raised);
    MObject blend = standin::createBlendShape("blend", body.mesh, body.orig, {target}, {1.0});
    MObject joint = standin::createJoint("joint");
    standin::animateTransform(joint, [](double seconds) { return translation(2 * seconds, 0, 0); });
    standin::SkinBinding b;
    b.influences = {joint};
    b.bindPreMatrices = {MMatrix()};
    b.weights = {{{0, 1.0}}, {{0, 1.0}}, {{0, 1.0}}, {{0, 1.0}}};
    MObject skin = standin::createSkinCluster("skin", body.mesh, blend, b);
    standin::animateNumber(blend, "weight[0]", [](double seconds) { return 1 - seconds; });
    at(12);
    expectPoints(body.mesh, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {1, 1, 0}});
    at(24);
    expectPoints(body.mesh, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}});

    EXPECT_EQ(standin::deformers(body.mesh), (std::vector<MObject>{blend, skin}));
    MObject mesh = body.mesh;
    MItDependencyGraph it(mesh, MFn::kGeometryFilt, MItDependencyGraph::kUpstream);
    std::vector<MObject> found;
    for (; !it.isDone(); it.next()) found.push_back(it.thisNode());
    EXPECT_EQ(found, (std::vector<MObject>{skin, blend}));
    MObjectArray input;
    MFnGeometryFilter(skin).getInputGeometry(input);
    ASSERT_EQ(input.length(), 1u);
    EXPECT_EQ(input[0], body.orig);
}

// The normals given with the points stand at the given pose; moved points renew them.
TEST_F(Deformers, NormalsFollowThePoints) {
    MeshData tilted = quadData();
    tilted.normals.assign(4, Vec3{0, 0, 1});
    Deformed body = deformedMesh(tilted);
    MObject joint = standin::createJoint("joint");
    standin::animateTransform(joint, [](double seconds) {
        MMatrix m;  // a quarter turn about x over a second
        const double a = seconds * M_PI / 2;
        m.matrix[1][1] = std::cos(a);
        m.matrix[1][2] = std::sin(a);
        m.matrix[2][1] = -std::sin(a);
        m.matrix[2][2] = std::cos(a);
        return m;
    });
    standin::SkinBinding b;
    b.influences = {joint};
    b.bindPreMatrices = {MMatrix()};
    b.weights.assign(4, {{0, 1.0}});
    standin::createSkinCluster("skin", body.mesh, body.orig, b);
    at(0);
    EXPECT_EQ(standin::meshData(body.mesh).normals, tilted.normals);
    at(24);
    for (const Vec3& n : standin::meshData(body.mesh).normals) {
        EXPECT_NEAR(n[0], 0, 1e-12);
        EXPECT_NEAR(n[1], -1, 1e-12);
        EXPECT_NEAR(n[2], 0, 1e-12);
    }
}

TEST_F(Deformers, MistakesAreRefusedAndLeaveTheSceneAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const Deformed&, const MObject& joint)> make;
    };
    const auto skinOf = [](const MObject& joint) {
        standin::SkinBinding b;
        b.influences = {joint};
        b.bindPreMatrices = {MMatrix()};
        b.weights.assign(4, {{0, 1.0}});
        return b;
    };
    const Case cases[] = {
        {"other faces", [&](const Deformed& d, const MObject& joint) {
             MeshData tri = triangleData();
             tri.uvs.clear();
             MObject other = standin::createMesh("other", d.transform, tri);
             standin::createSkinCluster("bad", d.mesh, other, skinOf(joint));
         }},
        {"influence no transform", [&](const Deformed& d, const MObject&) {
             standin::createSkinCluster("bad", d.mesh, d.orig, skinOf(d.orig));
         }},
        {"weight index out of range", [&](const Deformed& d, const MObject& joint) {
             standin::SkinBinding b = skinOf(joint);
             b.weights[3] = {{1, 1.0}};
             standin::createSkinCluster("bad", d.mesh, d.orig, b);
         }},
        {"too few weights", [&](const Deformed& d, const MObject& joint) {
             standin::SkinBinding b = skinOf(joint);
             b.weights.pop_back();
             standin::createSkinCluster("bad", d.mesh, d.orig, b);
         }},
        {"bind matrices", [&](const Deformed& d, const MObject& joint) {
             standin::SkinBinding b = skinOf(joint);
             b.bindPreMatrices.push_back(MMatrix());
             standin::createSkinCluster("bad", d.mesh, d.orig, b);
         }},
        {"singular geometry matrix", [&](const Deformed& d, const MObject& joint) {
             standin::SkinBinding b = skinOf(joint);
             b.geomMatrix.matrix[2][2] = 0;
             standin::createSkinCluster("bad", d.mesh, d.orig, b);
         }},
        {"not a number", [&](const Deformed& d, const MObject& joint) {
             standin::SkinBinding b = skinOf(joint);
             b.weights[0][0].second = std::nan("");
             standin::createSkinCluster("bad", d.mesh, d.orig, b);
         }},
        {"input deformer of another mesh", [&](const Deformed& d, const MObject& joint) {
             Deformed other = deformedMesh(quadData(), "other");
             MObject skin = standin::createSkinCluster("otherSkin", other.mesh, other.orig, skinOf(joint));
             standin::createSkinCluster("bad", d.mesh, skin, skinOf(joint));
         }},
        {"target point count", [&](const Deformed& d, const MObject&) {
             MeshData tri = triangleData();
             tri.uvs.clear();
             MObject target = standin::createMesh("target", d.transform, tri);
             standin::createBlendShape("bad", d.mesh, d.orig, {target}, {1.0});
         }},
        {"weights for targets", [&](const Deformed& d, const MObject&) {
             standin::createBlendShape("bad", d.mesh, d.orig, {d.orig}, {1.0, 1.0});
         }},
        {"delta out of range", [&](const Deformed& d, const MObject&) {
             standin::BlendShapeBinding b;
             b.targets.resize(1);
             b.targets[0].shapes = {{1.0, {{4u, Vec3{0, 0, 1}}}}};
             b.weights = {1.0};
             standin::createBlendShape("bad", d.mesh, d.orig, b);
         }},
        {"name taken", [&](const Deformed& d, const MObject& joint) {
             standin::createSkinCluster("joint", d.mesh, d.orig, skinOf(joint));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::resetScene();
        Deformed body = deformedMesh(quadData());
        MObject joint = standin::createJoint("joint", MObject(), translation(1, 0, 0));
        EXPECT_THROW(c.make(body, joint), standin::SceneError);
        EXPECT_TRUE(standin::findNode("bad").isNull());
        EXPECT_TRUE(standin::deformers(body.mesh).empty());
        EXPECT_FALSE(standin::isIntermediate(body.orig));
        expectPoints(body.mesh, quadData().points);
    }
}

}  // namespace
