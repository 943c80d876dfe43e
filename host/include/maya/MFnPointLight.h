#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnNonExtendedLight.h>

class MFnPointLight : public MFnNonExtendedLight {
public:
    MFnPointLight();
    MFnPointLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnPointLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnPointLight() override;
    MFn::Type type() const override;
};
