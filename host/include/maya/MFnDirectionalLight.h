#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnNonExtendedLight.h>

// Shines along its -Z axis from infinitely far away.
class MFnDirectionalLight : public MFnNonExtendedLight {
public:
    MFnDirectionalLight();
    MFnDirectionalLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnDirectionalLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnDirectionalLight() override;
    MFn::Type type() const override;
};
