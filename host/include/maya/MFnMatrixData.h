#pragma once
#include <maya/MFnData.h>

class MMatrix;

// The matrix a matrix plug holds (MPlug::asMObject of "bindPreMatrix[i]", "geomMatrix").
class MFnMatrixData : public MFnData {
public:
    MFnMatrixData();
    MFnMatrixData(MObject& object, MStatus* ReturnStatus = NULL);
    MFnMatrixData(const MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnMatrixData() override;
    MFn::Type type() const override;
    // The identity where the set holds no matrix data.
    const MMatrix& matrix(MStatus* ReturnStatus = NULL) const;
};
