#pragma once
#include <maya/MFnComponent.h>

class MIntArray;

// Elements told by one index each: a mesh's points (MFn::kMeshVertComponent).
class MFnSingleIndexedComponent : public MFnComponent {
public:
    MFnSingleIndexedComponent();
    MFnSingleIndexedComponent(MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnSingleIndexedComponent() override;
    MFn::Type type() const override;
    // A new, empty component of that type; the stand-in makes kMeshVertComponent only.
    MObject create(MFn::Type compType, MStatus* ReturnStatus = NULL);
    MStatus addElement(int element);
    MStatus addElements(MIntArray& elements);
    int element(int index, MStatus* ReturnStatus = NULL);
    MStatus getElements(MIntArray& elements) const;
    // Marks the component complete: every one of numElements elements.
    MStatus setCompleteData(int numElements);
    MStatus getCompleteData(int& numElements) const;
};
