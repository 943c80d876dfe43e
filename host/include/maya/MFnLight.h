#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MColor;

// The attributes every light has. A function set of a light type attaches only to a
// light of that type (or of a type below it): another object leaves it unattached,
// with kInvalidParameter.
class MFnLight : public MFnDagNode {
public:
    MFnLight();
    MFnLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnLight(const MDagPath& object, MStatus* ret = NULL);
    ~MFnLight() override;
    MFn::Type type() const override;
    // Attach only to what answers to type(), the set's own type.
    MStatus setObject(const MDagPath& path);
    MStatus setObject(MObject& object) override;

    MColor color(MStatus* ReturnStatus = NULL) const;
    float intensity(MStatus* ReturnStatus = NULL) const;
};
