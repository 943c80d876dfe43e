// lights=1: the scene's lights as OpenSceneGraph light sources, read back with
// OpenSceneGraph. The expected values are worked out by hand from the host's
// attributes: colour times intensity, decay as attenuation, the spot's cone and
// penumbra as cut-off and exponent, the place and direction from the transforms.
#include "Harness.h"

#include <osg/Light>
#include <osg/LightSource>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/io_utils>
#include <osgAnimation/UpdateMatrixTransform>

#include <cmath>
#include <string>
#include <vector>

namespace {

using harness::Export;
using harness::PluginTest;
using standin::LightData;

using harness::withOptions;

struct FoundLight {
    osg::LightSource* source;
    osg::Matrixd world;  // of the path down to the light source
};

std::vector<FoundLight> lightSources(osg::Node& root) {
    struct Collect : osg::NodeVisitor {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        std::vector<FoundLight> found;
        void apply(osg::Group& group) override {
            if (auto* source = dynamic_cast<osg::LightSource*>(&group))
                found.push_back({source, osg::computeLocalToWorld(getNodePath())});
            traverse(group);
        }
    } collect;
    root.accept(collect);
    return collect.found;
}

// A quarter turn about x by degrees, as the host's rotateX: -90 points -Z down (-Y).
MMatrix rotatedX(double degrees, double tx = 0, double ty = 0, double tz = 0) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    MMatrix m;
    m(1, 1) = std::cos(a);
    m(1, 2) = std::sin(a);
    m(2, 1) = -std::sin(a);
    m(2, 2) = std::cos(a);
    m(3, 0) = tx;
    m(3, 1) = ty;
    m(3, 2) = tz;
    return m;
}

MObject lightUnder(const std::string& transform, const LightData& data, const MMatrix& local,
                   const MObject& parent = MObject()) {
    return standin::createLight(transform + "Shape", standin::createTransform(transform, parent, local), data);
}

LightData light(LightData::Kind kind, std::array<float, 3> color, float intensity) {
    LightData d;
    d.kind = kind;
    d.color = color;
    d.intensity = intensity;
    return d;
}

void expectNear(const osg::Vec4& got, const osg::Vec4& want, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << "[" << i << "]: " << got;
}

class Lights : public PluginTest {};

TEST_F(Lights, EachKindBecomesTheGlLightWorkedOutByHand) {
    const double degree = 3.14159265358979323846 / 180.0;
    LightData spot = light(LightData::Spot, {1, 1, 1}, 1);
    spot.coneAngle = 40 * degree;
    spot.dropOff = 2;
    struct Row {
        const char* name;
        LightData data;
        MMatrix local;
        const char* keys;
        osg::Vec4 ambient, diffuse, position;
        osg::Vec3 direction;
        osg::Vec3 attenuation;  // constant, linear, quadratic
        float cutoff, exponent;
        const char* logLine;  // a warning the export writes, or null
    };
    auto with = [](LightData d, auto change) {
        change(d);
        return d;
    };
    const osg::Vec4 black(0, 0, 0, 1);
    const Row rows[] = {
        // Colour x intensity in diffuse and specular; a point light has no direction.
        {"point", light(LightData::Point, {1, 0.5f, 0.25f}, 2), rotatedX(0, 1, 2, 3), "", black, {2, 1, 0.5f, 1},
         {1, 2, 3, 1}, {0, 0, -1}, {1, 0, 0}, 180, 0, nullptr},
        // Linear decay divides by the distance in centimetres: in metres by 100 x it.
        {"linear", with(light(LightData::Point, {1, 1, 1}, 1), [](LightData& d) { d.decayRate = 1; }),
         rotatedX(0, 1, 2, 3), "", black, {1, 1, 1, 1}, {1, 2, 3, 1}, {0, 0, -1}, {0, 1, 0}, 180, 0, nullptr},
        {"linearMetres", with(light(LightData::Point, {1, 1, 1}, 1), [](LightData& d) { d.decayRate = 1; }),
         rotatedX(0, 100, 200, 300), "metres=1;", black, {1, 1, 1, 1}, {1, 2, 3, 1}, {0, 0, -1}, {0, 100, 0}, 180, 0,
         nullptr},
        {"quadraticMetres", with(light(LightData::Point, {1, 1, 1}, 1), [](LightData& d) { d.decayRate = 2; }),
         rotatedX(0), "metres=1;", black, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, -1}, {0, 0, 10000}, 180, 0, nullptr},
        // Cubic: the square, the steepest OpenGL has, and the log says so.
        {"cubic", with(light(LightData::Point, {1, 1, 1}, 1), [](LightData& d) { d.decayRate = 3; }), rotatedX(0), "",
         black, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, -1}, {0, 0, 1}, 180, 0,
         "WARNING: light \"cubicShape\": its cubic decay is written as quadratic, the steepest OpenGL has"},
        // A spot turned -90 about x shines down; cut-off half the 40-degree cone, the
        // drop-off the cosine's exponent.
        {"spot", spot, rotatedX(-90, 0, 5, 0), "", black, {1, 1, 1, 1}, {0, 5, 0, 1}, {0, -1, 0}, {1, 0, 0}, 20, 2,
         nullptr},
        // Z-up: (x, y, z) is (x, -z, y).
        {"spotZUp", spot, rotatedX(-90, 0, 5, 0), "z_up=1;", black, {1, 1, 1, 1}, {0, 0, 5, 1}, {0, 0, -1}, {1, 0, 0},
         20, 2, nullptr},
        // A penumbra of 10 degrees: cut off at its outer edge (30), and half strength at
        // its middle (25): 2 + ln 0.5 / ln cos 25 degrees.
        {"penumbra", with(spot, [&](LightData& d) { d.penumbraAngle = 10 * degree; }), rotatedX(-90), "", black,
         {1, 1, 1, 1}, {0, 0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 30, 9.045875f, nullptr},
        // Inside the cone: cut off at the cone (20), half at 15: 2 + ln 0.5 / ln cos 15.
        {"innerPenumbra", with(spot, [&](LightData& d) { d.penumbraAngle = -10 * degree; }), rotatedX(-90), "", black,
         {1, 1, 1, 1}, {0, 0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 20, 21.993727f, nullptr},
        // A directional light's position is the way towards it, w 0, wherever it stands.
        {"sun", light(LightData::Directional, {1, 0.9f, 0.8f}, 1.5f), rotatedX(-90, 7, 8, 9), "", black,
         {1.5f, 1.35f, 1.2f, 1}, {0, 1, 0, 0}, {0, -1, 0}, {1, 0, 0}, 180, 0, nullptr},
        {"sunZUp", light(LightData::Directional, {1, 1, 1}, 1), rotatedX(-90), "z_up=1;", black, {1, 1, 1, 1},
         {0, 0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 180, 0, nullptr},
        // Ambient: the shade's part lights from its place, the rest every side alike.
        {"fill", with(light(LightData::Ambient, {1, 0.5f, 1}, 0.5f), [](LightData& d) { d.ambientShade = 0.2f; }),
         rotatedX(0, 1, 1, 1), "", {0.4f, 0.2f, 0.4f, 1}, {0.1f, 0.05f, 0.1f, 1}, {1, 1, 1, 1}, {0, 0, -1}, {1, 0, 0},
         180, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::resetScene();
        harness::meshUnder("ground", {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
        lightUnder(row.name, row.data, row.local);
        const Export out = exportScene("lights.osgt", withOptions(std::string("lights=1;") + row.keys));
        ASSERT_EQ(out.status, MS::kSuccess) << out.log;
        ASSERT_TRUE(out.root.valid());
        osg::Group* root = out.root->asGroup();
        ASSERT_TRUE(root && !out.root->asGeode());
        EXPECT_EQ(root->getName(), "Exported From Maya");
        // The designed geode stays as it was, the light source beside it.
        ASSERT_EQ(root->getNumChildren(), 2u);
        ASSERT_NE(root->getChild(0)->asGeode(), nullptr);
        EXPECT_EQ(root->getChild(0)->getName(), "Exported From Maya");
        const std::vector<FoundLight> found = lightSources(*out.root);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].source->getParent(0), root);
        EXPECT_EQ(found[0].source->getName(), std::string(row.name) + "Shape");
        const osg::Light* l = found[0].source->getLight();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getLightNum(), 0);
        expectNear(l->getAmbient(), row.ambient, "ambient");
        expectNear(l->getDiffuse(), row.diffuse, "diffuse");
        expectNear(l->getSpecular(), row.data.kind == LightData::Ambient ? black : row.diffuse, "specular");
        expectNear(l->getPosition(), row.position, "position");
        if (row.data.kind == LightData::Spot)
            expectNear(osg::Vec4(l->getDirection(), 0), osg::Vec4(row.direction, 0), "direction");
        EXPECT_FLOAT_EQ(l->getConstantAttenuation(), row.attenuation[0]);
        EXPECT_FLOAT_EQ(l->getLinearAttenuation(), row.attenuation[1]);
        EXPECT_FLOAT_EQ(l->getQuadraticAttenuation(), row.attenuation[2]);
        EXPECT_NEAR(l->getSpotCutoff(), row.cutoff, 1e-4);
        EXPECT_NEAR(l->getSpotExponent(), row.exponent, 1e-4);
        EXPECT_EQ(root->getStateSet()->getMode(GL_LIGHT0), osg::StateAttribute::ON);
        EXPECT_TRUE(out.logHas("light 0: \"" + std::string(row.name) + "Shape\" (" +
                               (row.data.kind == LightData::Spot          ? "spot"
                                : row.data.kind == LightData::Directional ? "directional"
                                : row.data.kind == LightData::Ambient     ? "ambient"
                                                                          : "point") +
                               ")"))
            << out.log;
        if (row.logLine) {
            EXPECT_TRUE(out.logHas(row.logLine)) << out.log;
        }
    }
}

// Kept, a light source hangs below its transform at the shape's origin, shining down
// its -Z; what the transforms above make of it is where the flat export puts it, with
// every axis option.
TEST_F(Lights, KeptBelowTheirTransformsTheyLandWhereTheFlatExportPutsThem) {
    LightData spot = light(LightData::Spot, {1, 1, 1}, 1);
    MObject rig = standin::createTransform("rig", MObject(), rotatedX(30, 10, 20, 30));
    lightUnder("key", spot, rotatedX(-60, 0, 5, 0), rig);
    lightUnder("bulb", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0, 1, 2, 3), rig);
    harness::meshUnder("ground", {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    for (const char* keys : {"", "z_up=1;", "metres=1;", "z_up=1;metres=1;"}) {
        SCOPED_TRACE(keys);
        const Export flat = exportScene("flat.osgb", withOptions(std::string("lights=1;") + keys));
        const Export kept = exportScene("kept.osgb", withOptions(std::string("lights=1;keep_hierarchy=1;") + keys));
        ASSERT_EQ(kept.status, MS::kSuccess) << kept.log;
        const std::vector<FoundLight> flatLights = lightSources(*flat.root), keptLights = lightSources(*kept.root);
        ASSERT_EQ(flatLights.size(), 2u);
        ASSERT_EQ(keptLights.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const osg::Light* f = flatLights[i].source->getLight();
            const osg::Light* k = keptLights[i].source->getLight();
            EXPECT_EQ(keptLights[i].source->getName(), flatLights[i].source->getName());
            EXPECT_EQ(k->getLightNum(), static_cast<int>(i));
            EXPECT_EQ(k->getPosition(), osg::Vec4(0, 0, 0, 1));
            EXPECT_EQ(k->getDirection(), osg::Vec3(0, 0, -1));
            auto* parent = dynamic_cast<osg::MatrixTransform*>(keptLights[i].source->getParent(0));
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->getName(), i == 0 ? "key" : "bulb");
            expectNear(k->getPosition() * keptLights[i].world, f->getPosition(), "world position");
            osg::Vec3 direction = osg::Matrixd::transform3x3(k->getDirection(), keptLights[i].world);
            direction.normalize();
            expectNear(osg::Vec4(direction, 0), osg::Vec4(f->getDirection(), 0), "world direction");
            EXPECT_EQ(k->getLinearAttenuation(), f->getLinearAttenuation());
        }
    }
}

// With animation, a light's transform that moves is driven like any other, so the light
// moves with it.
TEST_F(Lights, AMovingLightsTransformIsAnimated) {
    harness::meshUnder("ground", {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    lightUnder("lamp", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0));
    standin::animateTransform(standin::findNode("lamp"), [](double seconds) { return rotatedX(0, seconds, 0, 0); });
    const Export out = exportScene("moving.osgt", withOptions("lights=1;animation=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const std::vector<FoundLight> found = lightSources(*out.root);
    ASSERT_EQ(found.size(), 1u);
    osg::Node* lamp = found[0].source->getParent(0);
    EXPECT_EQ(lamp->getName(), "lamp");
    EXPECT_NE(dynamic_cast<osgAnimation::UpdateMatrixTransform*>(lamp->getUpdateCallback()), nullptr);
}

// OpenGL has eight lights: the first eight in the scene's order get them, the rest are
// named in the log.
TEST_F(Lights, BeyondEightTheRestAreNamedInTheLog) {
    for (int i = 0; i < 10; ++i)
        lightUnder("lamp" + std::to_string(i), light(LightData::Point, {1, 1, 1}, 1), rotatedX(0, i, 0, 0));
    const Export out = exportScene("lamps.osgt", withOptions("lights=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    const std::vector<FoundLight> found = lightSources(*out.root);
    ASSERT_EQ(found.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(found[i].source->getName(), "lamp" + std::to_string(i) + "Shape");
        EXPECT_EQ(found[i].source->getLight()->getLightNum(), i);
        EXPECT_EQ(found[i].source->getLight()->getPosition(), osg::Vec4(i, 0, 0, 1));
        EXPECT_EQ(out.root->getStateSet()->getMode(GL_LIGHT0 + i), osg::StateAttribute::ON);
    }
    EXPECT_TRUE(out.logHas("WARNING: lights=1: OpenGL has 8 lights; the first 8 are written, and these 2 are not: "
                           "\"|lamp8|lamp8Shape\" \"|lamp9|lamp9Shape\""))
        << out.log;
}

// A light the host cannot serve, or of a kind without an OpenGL light (a volume light),
// is named in the log and left out; the others take the light numbers in turn. A host
// call that throws fails the export, as in the mesh walk's collection.
TEST_F(Lights, ALightThatCannotBeReadOrWrittenIsNamedAndLeftOut) {
    lightUnder("first", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0));
    standin::createShape("fogShape", standin::createTransform("fog"), MFn::kLight);
    lightUnder("second", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0, 1, 0, 0));
    standin::injectFault("MFnLight::setObject", harness::fault(standin::Fault::Fail));
    const Export out = exportScene("lights.osgt", withOptions("lights=1;"));
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(out.logHasSequence(
        {"WARNING: light \"firstShape\" is not written: its colour and intensity cannot be read",
         "WARNING: light \"fogShape\" is not written: only point, spot, directional and ambient lights are",
         "light 0: \"secondShape\" (point)"}))
        << out.log;
    const std::vector<FoundLight> found = lightSources(*out.root);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].source->getLight()->getPosition(), osg::Vec4(1, 0, 0, 1));

    standin::clearFaults();
    standin::injectFault("MFnLight::setObject", harness::fault(standin::Fault::Throw));
    const Export thrown = exportScene("thrown.osgt", withOptions("lights=1;"));
    EXPECT_EQ(thrown.status, MS::kFailure);
    EXPECT_TRUE(thrown.logHasSequence({"ERROR: UNKNOWN ERROR!", "export aborted!"})) << thrown.log;
    EXPECT_FALSE(thrown.root.valid());
}

// Without the key, or with it and no light in the scene, the file is the designed one.
TEST_F(Lights, WithoutTheKeyOrWithoutLightsTheFileIsTheDesignedOne) {
    harness::meshUnder("ground", {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    const Export designed = exportScene("designed.osgt");
    const Export noLights = exportScene("noLights.osgt", withOptions("lights=1;"));
    EXPECT_EQ(harness::readFile(noLights.target), harness::readFile(designed.target));
    // Nor does a light of no kind the export writes make a difference.
    standin::createShape("fogShape", standin::createTransform("fog"), MFn::kLight);
    const Export fog = exportScene("fog.osgt", withOptions("lights=1;"));
    EXPECT_EQ(harness::readFile(fog.target), harness::readFile(designed.target));
    lightUnder("bulb", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0));
    const Export off = exportScene("off.osgt");
    EXPECT_EQ(harness::readFile(off.target), harness::readFile(designed.target));
    EXPECT_TRUE(lightSources(*off.root).empty());
}

// A selection export writes the lights whose transform is selected, at their place,
// flat or kept.
TEST_F(Lights, ASelectionWritesTheLightsOfTheSelectedTransforms) {
    MObject chosen = standin::createTransform("chosen", MObject(), rotatedX(0, 4, 0, 0));
    standin::createLight("chosenShape", chosen, light(LightData::Point, {1, 1, 1}, 1));
    lightUnder("other", light(LightData::Point, {1, 1, 1}, 1), rotatedX(0));
    standin::select(chosen);
    for (const char* keys : {"lights=1;", "lights=1;keep_hierarchy=1;"}) {
        SCOPED_TRACE(keys);
        const Export out = exportScene("chosen.osgt", withOptions(keys), MPxFileTranslator::kExportActiveAccessMode);
        ASSERT_EQ(out.status, MS::kSuccess) << out.log;
        const std::vector<FoundLight> found = lightSources(*out.root);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].source->getName(), "chosenShape");
        EXPECT_EQ(found[0].source->getLight()->getPosition() * found[0].world, osg::Vec4(4, 0, 0, 1));
    }
}

}  // namespace
