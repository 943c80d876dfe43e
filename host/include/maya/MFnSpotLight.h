#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnNonExtendedLight.h>

// Shines along its -Z axis within a cone.
class MFnSpotLight : public MFnNonExtendedLight {
public:
    MFnSpotLight();
    MFnSpotLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnSpotLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnSpotLight() override;
    MFn::Type type() const override;

    // Radians: the cone's full angle, and the penumbra's width beyond its edge
    // (negative: inside it).
    double coneAngle(MStatus* ReturnStatus = NULL) const;
    double penumbraAngle(MStatus* ReturnStatus = NULL) const;
    // The exponent of the cosine of the angle off the axis.
    double dropOff(MStatus* ReturnStatus = NULL) const;
};
