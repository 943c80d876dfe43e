#pragma once
#include <maya/MFnBase.h>

// Data a plug holds (a matrix among them), as an object of its own.
class MFnData : public MFnBase {
public:
    // The first of the kinds, which every level numbers alike.
    enum Type { kInvalid, kNumeric, kPlugin, kPluginGeometry, kString, kMatrix };
    MFnData();
    MFnData(MObject& object, MStatus* ReturnStatus = NULL);
    MFnData(const MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnData() override;
    MFn::Type type() const override;
};
