#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnNonAmbientLight.h>

// Point, directional and spot lights: the lights that shine from one point or one
// direction.
class MFnNonExtendedLight : public MFnNonAmbientLight {
public:
    MFnNonExtendedLight();
    MFnNonExtendedLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnNonExtendedLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnNonExtendedLight() override;
    MFn::Type type() const override;
};
