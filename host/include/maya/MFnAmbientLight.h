#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnLight.h>

class MFnAmbientLight : public MFnLight {
public:
    MFnAmbientLight();
    MFnAmbientLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnAmbientLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnAmbientLight() override;
    MFn::Type type() const override;

    // 0: the light reaches every side alike; 1: only the sides that face it.
    float ambientShade(MStatus* ReturnStatus = NULL) const;
};
