#pragma once
#include <maya/MFnDependencyNode.h>

class MObjectArray;

// The base of the deformers (skin clusters, blend shapes): a node that takes geometry
// in on input[i].inputGeometry and gives it out on outputGeometry[i]. In the animation
// library (OpenMayaAnim).
class MFnGeometryFilter : public MFnDependencyNode {
public:
    MFnGeometryFilter();
    MFnGeometryFilter(MObject& object, MStatus* ReturnStatus = NULL);
    MFnGeometryFilter(const MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnGeometryFilter() override;
    MFn::Type type() const override;
    // The shapes the deformer's chain starts from (an intermediate "...Orig" mesh), and
    // the shapes it deforms, one per index.
    MStatus getInputGeometry(MObjectArray& objects) const;
    MStatus getOutputGeometry(MObjectArray& objects) const;
    unsigned int indexForOutputShape(const MObject& shape, MStatus* ReturnStatus = NULL) const;
    MObject inputShapeAtIndex(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MObject outputShapeAtIndex(unsigned int index, MStatus* ReturnStatus = NULL) const;
    float envelope(MStatus* ReturnStatus = NULL) const;
};
