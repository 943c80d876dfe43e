// The opt-in scene options, read back with OpenSceneGraph: Z-up, metres, the kept
// hierarchy with its instances, and lit materials. Without them the export is the
// flat one (the golden files hold it).
#include "Harness.h"

#include <osg/BlendFunc>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/TexEnv>
#include <osgDB/WriteFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using harness::Export;
using harness::PluginTest;

using harness::withOptions;

// Every geometry's vertices in world space, sorted, wherever it hangs.
std::vector<std::array<float, 3>> worldVertices(osg::Node& root) {
    struct Collect : osg::NodeVisitor {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        std::vector<std::array<float, 3>> points;
        void apply(osg::Geode& geode) override {
            const osg::Matrixd world = osg::computeLocalToWorld(getNodePath());
            for (unsigned int i = 0; i < geode.getNumDrawables(); ++i)
                for (const osg::Vec3f& v : harness::vertices(*geode.getDrawable(i)->asGeometry())) {
                    const osg::Vec3d w = osg::Vec3d(v) * world;
                    // Rounded, so that the two ways of getting there compare equal.
                    points.push_back({std::round(float(w.x()) * 1e4f) / 1e4f, std::round(float(w.y()) * 1e4f) / 1e4f,
                                      std::round(float(w.z()) * 1e4f) / 1e4f});
                }
        }
    } collect;
    root.accept(collect);
    std::sort(collect.points.begin(), collect.points.end());
    return collect.points;
}

// A triangle in the XY plane, 2 tall along the host's up (Y).
void uprightTriangle() {
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, harness::shadedSet("red", 1, 0, 0));
}

class SceneOptions : public PluginTest {};

TEST_F(SceneOptions, ZUpAndMetresTurnAndScaleEveryPointAndNormal) {
    uprightTriangle();
    struct Row {
        const char* keys;
        std::vector<osg::Vec3f> points;
        osg::Vec3f normal;
    } rows[] = {
        {"", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 0, 1}},
        {"z_up=1;", {{0, 0, 0}, {1, 0, 0}, {0, 0, 2}}, {0, -1, 0}},
        {"metres=1;", {{0, 0, 0}, {0.01f, 0, 0}, {0, 0.02f, 0}}, {0, 0, 1}},
        {"z_up=1;metres=1;", {{0, 0, 0}, {0.01f, 0, 0}, {0, 0, 0.02f}}, {0, -1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const Export out = exportScene("scene.osgb", withOptions(row.keys));
        ASSERT_EQ(out.geometryCount(), 1u);
        std::vector<osg::Vec3f> points = harness::vertices(*out.geometry(0));
        std::sort(points.begin(), points.end());
        std::vector<osg::Vec3f> expected = row.points;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(points.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(points[i][c], expected[i][c]);
        for (const osg::Vec3f& n : harness::normals(*out.geometry(0))) EXPECT_EQ(n, row.normal);
    }
}

// Two wheels instance one shape: shaded alike they share one geode, shaded apart each
// shading gets its own; names and matrices are the host's, and every point lands where
// the flat export puts it.
TEST_F(SceneOptions, KeepHierarchyNamesTransformsAndWritesAnInstanceOnce) {
    for (const bool sameShading : {true, false}) {
        SCOPED_TRACE(sameShading ? "shaded alike" : "shaded apart");
        standin::resetScene();
        MObject rubber = harness::shadedSet("rubber", 0.1, 0.1, 0.1), paint = harness::shadedSet("paint", 0.8, 0, 0);
        MMatrix front, back;
        front(3, 0) = 0.5;
        back(3, 0) = 1.5;
        back(1, 1) = 2;
        MObject car = standin::createTransform("car");
        MObject wheel = standin::createMesh("wheelShape", standin::createTransform("frontWheel", car, front),
                                            harness::triangles({{0, -0.25, 0.1}, {0.25, 0, 0.1}, {0, 0.25, 0.1}}));
        standin::addParent(wheel, standin::createTransform("backWheel", car, back));
        standin::assignObject(rubber, wheel, 0);
        standin::assignObject(sameShading ? rubber : paint, wheel, 1);

        const Export flat = exportScene("flat.osgt");
        const Export kept = exportScene("kept.osgt", withOptions("keep_hierarchy=1;"));
        ASSERT_EQ(kept.status, MS::kSuccess) << kept.log;
        ASSERT_TRUE(kept.root.valid());
        EXPECT_EQ(kept.root->getName(), "Exported From Maya");
        osg::Group* root = kept.root->asGroup();
        ASSERT_TRUE(root && root->getNumChildren() == 1);
        auto* carNode = dynamic_cast<osg::MatrixTransform*>(root->getChild(0));
        ASSERT_NE(carNode, nullptr);
        EXPECT_EQ(carNode->getName(), "car");
        ASSERT_EQ(carNode->getNumChildren(), 2u);
        auto* frontNode = dynamic_cast<osg::MatrixTransform*>(carNode->getChild(0));
        auto* backNode = dynamic_cast<osg::MatrixTransform*>(carNode->getChild(1));
        ASSERT_TRUE(frontNode && backNode);
        EXPECT_EQ(frontNode->getName(), "frontWheel");
        EXPECT_EQ(backNode->getName(), "backWheel");
        EXPECT_EQ(frontNode->getMatrix(), osg::Matrixd::translate(0.5, 0, 0));
        EXPECT_EQ(backNode->getMatrix(), osg::Matrixd::scale(1, 2, 1) * osg::Matrixd::translate(1.5, 0, 0));
        ASSERT_EQ(frontNode->getNumChildren(), 1u);
        ASSERT_EQ(backNode->getNumChildren(), 1u);
        EXPECT_EQ(frontNode->getChild(0)->getName(), "wheelShape");
        EXPECT_EQ(frontNode->getChild(0) == backNode->getChild(0), sameShading);
        EXPECT_EQ(frontNode->getChild(0)->getNumParents(), sameShading ? 2u : 1u);
        EXPECT_EQ(worldVertices(*kept.root), worldVertices(*flat.root));
    }
}

// A chain of transforms deeper than the format's writer and reader take is refused
// with the reason, before the file already there is touched; one within it is
// written whole. The chain is built and measured without a call per level.
TEST_F(SceneOptions, KeepHierarchyRefusesAChainTooDeepForItsFormat) {
    struct Case {
        unsigned int depth;
        const char* file;
        bool written;
    };
    for (const Case c : {Case{3000, "deep.osgb", true}, Case{4500, "deep.osgt", false}, Case{4500, "deep.ive", true}}) {
        SCOPED_TRACE(std::to_string(c.depth) + " levels to " + c.file);
        standin::resetScene();
        MObject parent;
        for (unsigned int i = 0; i < c.depth; ++i) parent = standin::createTransform("t" + std::to_string(i), parent);
        harness::meshUnder("leaf", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("red", 1, 0, 0), parent);
        // A file the reader takes, so that only the export can tell it apart.
        const std::string target = dir() + "/" + c.file;
        osg::ref_ptr<osg::Group> earlierScene = new osg::Group();
        earlierScene->setName("earlier");
        ASSERT_TRUE(osgDB::writeNodeFile(*earlierScene, target));
        const std::string earlier = harness::readFile(target);
        const Export out = exportScene(c.file, withOptions("keep_hierarchy=1;"));
        if (!c.written) {
            EXPECT_NE(out.status, MS::kSuccess);
            EXPECT_EQ(harness::readFile(target), earlier);
            EXPECT_TRUE(out.logHas("ERROR: cannot write file: " + target + ": the scene is 4503 levels deep, and "
                                   "OpenSceneGraph cannot write a .osgt file of more than 4000 levels and read it back "
                                   "(its writer and reader go one call deeper for each level)"))
                << out.log;
            continue;
        }
        ASSERT_EQ(out.status, MS::kSuccess) << out.log;
        ASSERT_TRUE(out.root.valid());
        unsigned int transforms = 0;
        const osg::Node* node = out.root.get();
        while (!node->asGeode() && node->asGroup() && node->asGroup()->getNumChildren() == 1) {
            node = node->asGroup()->getChild(0);
            if (dynamic_cast<const osg::MatrixTransform*>(node)) ++transforms;
        }
        EXPECT_EQ(transforms, c.depth + 1);  // and the mesh's own transform
        EXPECT_NE(node->asGeode(), nullptr);
    }
}

// Exported with Z-up and metres, the kept hierarchy stands as the flat export does.
TEST_F(SceneOptions, KeepHierarchyWithZUpAndMetresStandsAsTheFlatExport) {
    MMatrix raised;
    raised(3, 1) = 30;
    MObject top = standin::createTransform("top", MObject(), raised);
    harness::meshUnder("tri", {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}}, harness::shadedSet("red", 1, 0, 0), top);
    const Export flat = exportScene("flat.osgb", withOptions("z_up=1;metres=1;"));
    const Export kept = exportScene("kept.osgb", withOptions("z_up=1;metres=1;keep_hierarchy=1;"));
    ASSERT_TRUE(flat.root.valid() && kept.root.valid());
    EXPECT_EQ(worldVertices(*kept.root), worldVertices(*flat.root));
    const std::vector<std::array<float, 3>> points = worldVertices(*flat.root);
    EXPECT_EQ(points.front(), (std::array<float, 3>{0, 0, 0.3f}));
}

// A selection export keeps the selected transform, at its place in the world.
TEST_F(SceneOptions, KeepHierarchyOfASelectionKeepsTheSelectedSubtree) {
    MMatrix raised;
    raised(3, 1) = 3;
    MObject group = standin::createTransform("group", MObject(), raised);
    harness::meshUnder("chosen", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("red", 1, 0, 0), group);
    harness::meshUnder("other", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("blue", 0, 0, 1));
    standin::select(standin::findNode("chosen"));
    const Export kept = exportScene("kept.osgt", withOptions("keep_hierarchy=1;"), MPxFileTranslator::kExportActiveAccessMode);
    ASSERT_TRUE(kept.root.valid());
    osg::Group* root = kept.root->asGroup();
    ASSERT_TRUE(root && root->getNumChildren() == 1);
    auto* chosen = dynamic_cast<osg::MatrixTransform*>(root->getChild(0));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->getName(), "chosen");
    EXPECT_EQ(chosen->getMatrix(), osg::Matrixd::translate(0, 3, 0));
}

// Each shader kind's attributes, by the host's names, become the material; a
// transparent shader blends in the transparent bin, and a texture modulates.
TEST_F(SceneOptions, MaterialsComeFromEachShaderKind) {
    auto shaderSet = [](const std::string& name, const std::string& type) {
        MObject set = standin::createShadingSet(name + "SG");
        MObject shader = standin::createNode(name, type, MFn::kLambert);
        standin::addCompoundPlug(shader, "color", {"colorR", "colorG", "colorB"}, {1, 0.5, 0.25});
        standin::addCompoundPlug(shader, "outColor", {"outColorR", "outColorG", "outColorB"}, {1, 0.5, 0.25});
        standin::connect(shader, "outColor", set, "surfaceShader");
        return std::make_pair(set, shader);
    };
    auto [lambertSet, lambert] = shaderSet("matte", "lambert");
    standin::addNumberPlug(lambert, "diffuse", 0.5);
    standin::addCompoundPlug(lambert, "transparency", {"transparencyR", "transparencyG", "transparencyB"}, {0.25, 0.25, 0.25});
    standin::addCompoundPlug(lambert, "incandescence", {"incandescenceR", "incandescenceG", "incandescenceB"}, {0.1, 0.2, 0.3});
    auto [blinnSet, blinn] = shaderSet("shiny", "blinn");
    standin::addNumberPlug(blinn, "eccentricity", 0.5);
    auto [phongSet, phong] = shaderSet("glossy", "phong");
    standin::addNumberPlug(phong, "cosinePower", 40);
    standin::addCompoundPlug(phong, "specularColor", {"specularColorR", "specularColorG", "specularColorB"}, {1, 1, 1});
    const std::string texture = "/maps/wood.png";
    MObject woodSet = harness::shadedSet("wood", 1, 1, 1, &texture);
    harness::meshUnder("a", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, lambertSet);
    harness::meshUnder("b", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, blinnSet);
    harness::meshUnder("c", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, phongSet);
    harness::meshUnder("d", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, woodSet);

    const Export out = exportScene("scene.osgt", withOptions("materials=1;"));
    ASSERT_EQ(out.geometryCount(), 4u) << out.log;
    auto materialOf = [&out](unsigned int i) {
        const osg::StateSet* state = out.geometry(i)->getStateSet();
        return state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
    };
    const osg::Material::Face face = osg::Material::FRONT;
    const osg::Material* matte = materialOf(0);
    ASSERT_NE(matte, nullptr);
    EXPECT_EQ(matte->getDiffuse(face), osg::Vec4(0.5f, 0.25f, 0.125f, 0.75f));
    EXPECT_EQ(matte->getEmission(face), osg::Vec4(0.1f, 0.2f, 0.3f, 0.75f));
    EXPECT_EQ(matte->getSpecular(face), osg::Vec4(0, 0, 0, 0.75f));
    EXPECT_EQ(out.geometry(0)->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    EXPECT_NE(out.geometry(0)->getStateSet()->getAttribute(osg::StateAttribute::BLENDFUNC), nullptr);

    const osg::Material* shiny = materialOf(1);
    ASSERT_NE(shiny, nullptr);
    EXPECT_EQ(shiny->getDiffuse(face), osg::Vec4(0.8f, 0.4f, 0.2f, 1));  // the host's default diffuse, 0.8
    EXPECT_EQ(shiny->getSpecular(face), osg::Vec4(0.5f, 0.5f, 0.5f, 1));  // and specular colour
    EXPECT_FLOAT_EQ(shiny->getShininess(face), 6.0f);
    EXPECT_NE(out.geometry(1)->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);

    const osg::Material* glossy = materialOf(2);
    ASSERT_NE(glossy, nullptr);
    EXPECT_EQ(glossy->getSpecular(face), osg::Vec4(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(glossy->getShininess(face), 40.0f);

    const osg::StateSet* wood = out.geometry(3)->getStateSet();
    ASSERT_NE(wood, nullptr);
    const auto* env = dynamic_cast<const osg::TexEnv*>(wood->getTextureAttribute(0, osg::StateAttribute::TEXENV));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getMode(), osg::TexEnv::MODULATE);
    EXPECT_NE(materialOf(3), nullptr);
}

}  // namespace
