#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MFnLight.h>

class MFnNonAmbientLight : public MFnLight {
public:
    MFnNonAmbientLight();
    MFnNonAmbientLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnNonAmbientLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnNonAmbientLight() override;
    MFn::Type type() const override;

    // 0 no decay, 1 linear, 2 quadratic, 3 cubic.
    short decayRate(MStatus* ReturnStatus = NULL) const;
};
