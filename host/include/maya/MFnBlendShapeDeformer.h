#pragma once
#include <maya/MFnDependencyNode.h>

class MIntArray;
class MObjectArray;

// A blend shape: base shapes moved towards their targets by weights. As in the
// application, a function set of its own beside MFnGeometryFilter, which serves the
// node too.
class MFnBlendShapeDeformer : public MFnDependencyNode {
public:
    MFnBlendShapeDeformer();
    MFnBlendShapeDeformer(MObject& object, MStatus* ReturnStatus = NULL);
    MFnBlendShapeDeformer(const MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnBlendShapeDeformer() override;
    MFn::Type type() const override;
    // The shapes it deforms.
    MStatus getBaseObjects(MObjectArray& objects) const;
    unsigned int numWeights(MStatus* ReturnStatus = NULL) const;
    MStatus weightIndexList(MIntArray& indexList) const;
    // At the current time.
    float weight(unsigned int index, MStatus* ReturnStatus = NULL) const;
    // The target meshes of a weight: full points of the target shape at full weight.
    MStatus getTargets(MObject baseObject, int weightIndex, MObjectArray& targetObjects) const;
};
