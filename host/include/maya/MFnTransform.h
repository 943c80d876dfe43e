#pragma once
#include <maya/MFnDagNode.h>

class MDagPath;

// A transform node. The stand-in reads a transform's matrix through MFnDagNode.
class MFnTransform : public MFnDagNode {
public:
    MFnTransform();
    MFnTransform(MObject& object, MStatus* ReturnStatus = NULL);
    MFnTransform(const MDagPath& object, MStatus* ReturnStatus = NULL);
    ~MFnTransform() override;
    MFn::Type type() const override;
};
