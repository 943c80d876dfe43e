#pragma once
#include <maya/MFnBase.h>

// The points, faces... of a shape that a call is about.
class MFnComponent : public MFnBase {
public:
    MFnComponent();
    MFnComponent(MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnComponent() override;
    MFn::Type type() const override;
    // A complete component holds every element of its shape, however many were added.
    int elementCount(MStatus* ReturnStatus = NULL);
    MFn::Type componentType(MStatus* ReturnStatus = NULL);
    bool isEmpty(MStatus* ReturnStatus = NULL) const;
    bool isComplete(MStatus* ReturnStatus = NULL) const;
};
