// The light function sets: each reads the attributes of the light it is attached to.
#include "scene_model.h"
#include <maya/MColor.h>
#include <maya/MFnAmbientLight.h>
#include <maya/MFnDirectionalLight.h>
#include <maya/MFnLight.h>
#include <maya/MFnNonAmbientLight.h>
#include <maya/MFnNonExtendedLight.h>
#include <maya/MFnPointLight.h>
#include <maya/MFnSpotLight.h>
#include <standin/Faults.h>

using standin::Access;
using standin::LightData;
using standin::LightNode;
using standin::setStatus;

namespace {
// The attached light's values, or null (and a failure) when the set is unattached.
const LightData* dataOf(const std::shared_ptr<standin::Entity>& obj, MStatus* ReturnStatus) {
    // A null cast result becomes both the failure status and the null return, so each getter needs
    // a single test before it falls back to its own default value.
    const LightNode* light = Access::as<LightNode>(obj);
    setStatus(ReturnStatus, light ? MS::kSuccess : MS::kFailure);
    return light ? &light->data : nullptr;
}
}  // namespace

MFnLight::MFnLight() = default;
MFnLight::MFnLight(MObject& object, MStatus* ReturnStatus) { setStatus(ReturnStatus, setObject(object).statusCode()); }
// A constructor has no return value, so the outcome of setObject leaves through the pointer. A
// failed attach still yields a constructed set.
MFnLight::MFnLight(const MDagPath& object, MStatus* ret) { setStatus(ret, setObject(object).statusCode()); }
MFnLight::~MFnLight() = default;
MFn::Type MFnLight::type() const { return MFn::kLight; }

// type() is the most derived set's once its constructor body runs, which is where
// every constructor attaches.
MStatus MFnLight::setObject(const MDagPath& path) {
    // The base class call that attaches comes last, so a return here or at the type check leaves
    // the set holding whatever it held before.
    const MStatus::MStatusCode code = standin::faultPoint("MFnLight::setObject");
    if (code != MS::kSuccess) return code;
    // Validity is tested first, so node() is asked only of a valid path. For an MFnSpotLight
    // type() is kSpotLight, so a node that is merely some other light is refused.
    if (!path.isValid() || !path.node().hasFn(type())) return MS::kInvalidParameter;
    return MFnDagNode::setObject(path);
}

MStatus MFnLight::setObject(MObject& object) {
    const MStatus::MStatusCode code = standin::faultPoint("MFnLight::setObject");
    if (code != MS::kSuccess) return code;
    if (!object.hasFn(type())) return MS::kInvalidParameter;
    return MFnDagNode::setObject(object);
}

MColor MFnLight::color(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    return data ? MColor(data->color[0], data->color[1], data->color[2]) : MColor();
}

float MFnLight::intensity(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    // Zero is also a legitimate intensity, so only the status tells a dark light from an
    // unattached set.
    return data ? data->intensity : 0.0f;
}

// Each constructor attaches in its own body after default-constructing its base. Passing the
// object up to a base constructor would run the type check with that base's kind instead of this
// one's.
#define STANDIN_LIGHT_SET(Set, kind) \
    Set::Set() = default; \
    Set::Set(MObject& object, MStatus* ReturnStatus) { setStatus(ReturnStatus, setObject(object).statusCode()); } \
    Set::Set(const MDagPath& object, MStatus* ret) { setStatus(ret, setObject(object).statusCode()); } \
    Set::~Set() = default; \
    MFn::Type Set::type() const { return kind; }

STANDIN_LIGHT_SET(MFnNonAmbientLight, MFn::kNonAmbientLight)
STANDIN_LIGHT_SET(MFnNonExtendedLight, MFn::kNonExtendedLight)
STANDIN_LIGHT_SET(MFnPointLight, MFn::kPointLight)
STANDIN_LIGHT_SET(MFnDirectionalLight, MFn::kDirectionalLight)
STANDIN_LIGHT_SET(MFnSpotLight, MFn::kSpotLight)
STANDIN_LIGHT_SET(MFnAmbientLight, MFn::kAmbientLight)
#undef STANDIN_LIGHT_SET

short MFnNonAmbientLight::decayRate(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    // In Maya 0 also means no decay, so the fallback can be told from a real value only by the
    // status.
    return data ? data->decayRate : 0;
}

double MFnSpotLight::coneAngle(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    // The stored angle is returned without unit conversion, so LightData must hold it in the unit
    // callers expect.
    return data ? data->coneAngle : 0.0;
}

double MFnSpotLight::penumbraAngle(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    return data ? data->penumbraAngle : 0.0;
}

double MFnSpotLight::dropOff(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    return data ? data->dropOff : 0.0;
}

float MFnAmbientLight::ambientShade(MStatus* ReturnStatus) const {
    const LightData* data = dataOf(obj_, ReturnStatus);
    // LightData is one structure for every kind of light, so the kind check in setObject is what
    // ties this field to ambient lights.
    return data ? data->ambientShade : 0.0f;
}
