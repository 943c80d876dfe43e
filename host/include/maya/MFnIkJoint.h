#pragma once
#include <maya/MFnTransform.h>

class MDagPath;

// A joint: a transform of the animation library. Its orient, rotation order and
// segment-scale compensation are in its transformation matrix, as the host shows it.
class MFnIkJoint : public MFnTransform {
public:
    MFnIkJoint();
    MFnIkJoint(MObject& object, MStatus* ReturnStatus = NULL);
    MFnIkJoint(const MDagPath& object, MStatus* ReturnStatus = NULL);
    ~MFnIkJoint() override;
    MFn::Type type() const override;
};
