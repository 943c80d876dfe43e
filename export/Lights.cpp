// The scene's point, spot, directional and ambient lights as OpenSceneGraph light
// sources, on the eight light numbers that fixed-function OpenGL has.
#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnAmbientLight.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnLight.h>
#include <maya/MFnNonAmbientLight.h>
#include <maya/MFnSpotLight.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>

#include <osg/Light>
#include <osg/LightSource>
#include <osg/StateSet>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "export/DagKeys.h"
#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

constexpr int kMostLights = 8;  // GL_LIGHT0 to GL_LIGHT7
constexpr double kPi = 3.14159265358979323846;

bool isWrittenLight(const MDagPath& path) {
    return path.hasFn(MFn::kPointLight) || path.hasFn(MFn::kSpotLight) || path.hasFn(MFn::kDirectionalLight) ||
           path.hasFn(MFn::kAmbientLight);
}

const char* kindName(const MDagPath& path) {
    if (path.hasFn(MFn::kSpotLight)) return "spot";
    if (path.hasFn(MFn::kDirectionalLight)) return "directional";
    if (path.hasFn(MFn::kAmbientLight)) return "ambient";
    return "point";
}

// The spot's GL exponent: the host's drop-off (the same power of the cosine off the
// axis) plus, for a penumbra, the power that halves the light at the middle of the
// penumbra, where the host's own fade is at half; OpenGL has no penumbra of its own.
double spotExponent(double coneAngle, double penumbraAngle, double dropOff) {
    double exponent = std::max(dropOff, 0.0);
    const double middle = coneAngle / 2.0 + penumbraAngle / 2.0;
    if (penumbraAngle != 0.0 && middle > 0.0 && middle < kPi / 2.0)
        exponent += std::log(0.5) / std::log(std::cos(middle));
    return std::min(exponent, 128.0);  // the most OpenGL takes
}

// The GL cut-off in degrees: the cone's half angle, out to the penumbra's outer edge
// when it lies beyond the cone; at most 90, the most OpenGL takes below 180.
double spotCutoff(double coneAngle, double penumbraAngle) {
    const double edge = coneAngle / 2.0 + std::max(penumbraAngle, 0.0);
    return std::clamp(edge * 180.0 / kPi, 0.0, 90.0);
}

}  // namespace

std::vector<MDagPath> OSGTranslator::chosenLightPaths(FileAccessMode mode) {
    const bool selection = mode == kExportActiveAccessMode;
    MSelectionList selected;
    if (selection) MGlobal::getActiveSelectionList(selected);
    const std::unordered_set<std::string> withSelectedParent = childrenOf(selected);
    std::vector<MDagPath> paths;
    for (MItDag dagIt(MItDag::kBreadthFirst, MFn::kLight); !dagIt.isDone(); dagIt.next()) {
        MDagPath path;
        if (dagIt.getPath(path) != MS::kSuccess) continue;
        // A transform's path answers to its light's type too: only the light's own.
        if (path.hasFn(MFn::kTransform) || !path.hasFn(MFn::kLight)) continue;
        if (MFnDagNode(path).isIntermediateObject()) continue;
        if (selection && !withSelectedParent.count(nodeKey(path.node()))) continue;
        paths.push_back(path);
    }
    return paths;
}

int OSGTranslator::addLights(osg::Group& root, const std::vector<MDagPath>& lightPaths,
                              const std::function<osg::Group*(const MDagPath&)>& parentFor) {
    int number = 0;
    std::vector<std::string> left;
    for (const MDagPath& path : lightPaths) {
        if (number == kMostLights) {
            left.push_back(MFnDagNode(path).fullPathName().asChar());
            continue;
        }
        osg::ref_ptr<osg::LightSource> source = createLightSource(path, number);
        if (!source.valid()) continue;
        parentFor(path)->addChild(source);
        source->setStateSetModes(*root.getOrCreateStateSet(), osg::StateAttribute::ON);
        log_file << "light " << number << ": \"" << logText(source->getName()) << "\" (" << kindName(path) << ")"
                 << std::endl;
        ++number;
    }
    if (left.empty()) return number;
    log_file << "WARNING: lights=1: OpenGL has 8 lights; the first 8 are written, and these " << left.size()
             << " are not:";
    for (const std::string& name : left) log_file << " \"" << logText(name) << "\"";
    log_file << std::endl;
    return number;
}

osg::ref_ptr<osg::LightSource> OSGTranslator::createLightSource(const MDagPath& path, int number) {
    MStatus status;
    MFnLight fnLight(path, &status);
    const std::string name = MFnDagNode(path).name().asChar();
    if (!isWrittenLight(path)) {
        log_file << "WARNING: light \"" << logText(name)
                 << "\" is not written: only point, spot, directional and ambient lights are" << std::endl;
        return nullptr;
    }
    const MColor color = status == MS::kSuccess ? fnLight.color(&status) : MColor();
    const float intensity = status == MS::kSuccess ? fnLight.intensity(&status) : 0.0f;
    if (status != MS::kSuccess) {
        log_file << "WARNING: light \"" << logText(name) << "\" is not written: its colour and intensity cannot be read"
                 << std::endl;
        return nullptr;
    }
    const osg::Vec4 lit(color.r * intensity, color.g * intensity, color.b * intensity, 1.0f);
    const osg::Vec4 black(0.0f, 0.0f, 0.0f, 1.0f);

    osg::ref_ptr<osg::Light> light = new osg::Light(number);
    light->setAmbient(black);
    light->setDiffuse(lit);
    light->setSpecular(lit);

    // The host's lights shine along their own -Z axis.
    osg::Vec3d position(0.0, 0.0, 0.0), direction(0.0, 0.0, -1.0);
    if (sceneSpace.world) {
        // Turned and scaled as the scene's points are.
        const MMatrix m = path.inclusiveMatrix();
        double place[3] = {m(3, 0), m(3, 1), m(3, 2)};
        double way[3] = {0.0 - m(2, 0), 0.0 - m(2, 1), 0.0 - m(2, 2)};  // no -0 where the axis has 0
        sceneSpace.placePoint(place);
        sceneSpace.turn(way);
        position.set(place[0], place[1], place[2]);
        direction.set(way[0], way[1], way[2]);
        direction.normalize();
    }
    light->setDirection(direction);
    // A w of 0 makes a directional light: its position is the way towards it.
    if (path.hasFn(MFn::kDirectionalLight))
        light->setPosition(osg::Vec4(osg::Vec3d() - direction, 0.0f));  // no -0 where the axis has 0
    else light->setPosition(osg::Vec4(position, 1.0f));

    if (path.hasFn(MFn::kAmbientLight)) {
        // Its shade is the part that comes from its place, lighting the sides that
        // face it; the rest reaches every side alike.
        const float shade = std::clamp(MFnAmbientLight(path).ambientShade(), 0.0f, 1.0f);
        light->setAmbient(osg::Vec4(osg::Vec3(lit.r(), lit.g(), lit.b()) * (1.0f - shade), 1.0f));
        light->setDiffuse(osg::Vec4(osg::Vec3(lit.r(), lit.g(), lit.b()) * shade, 1.0f));
        light->setSpecular(black);
    } else {
        // The host's decay divides by the distance in centimetres to the power of the
        // rate; OpenGL divides by a polynomial of the distance in the file's unit, and
        // goes no higher than the square.
        const short decay = MFnNonAmbientLight(path).decayRate();
        const double perUnit = 1.0 / sceneSpace.scale;  // centimetres per unit of the file
        if (decay == 1) {
            light->setConstantAttenuation(0.0f);
            light->setLinearAttenuation(static_cast<float>(perUnit));
        } else if (decay >= 2) {
            light->setConstantAttenuation(0.0f);
            light->setQuadraticAttenuation(static_cast<float>(perUnit * perUnit));
            if (decay > 2)
                log_file << "WARNING: light \"" << logText(name)
                         << "\": its cubic decay is written as quadratic, the steepest OpenGL has" << std::endl;
        }
    }
    if (path.hasFn(MFn::kSpotLight)) {
        MFnSpotLight spot(path);
        light->setSpotCutoff(static_cast<float>(spotCutoff(spot.coneAngle(), spot.penumbraAngle())));
        light->setSpotExponent(
            static_cast<float>(spotExponent(spot.coneAngle(), spot.penumbraAngle(), spot.dropOff())));
    }

    osg::ref_ptr<osg::LightSource> source = new osg::LightSource();
    source->setName(name);
    source->setLight(light);
    return source;
}
