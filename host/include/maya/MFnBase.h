#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>

// Function sets cannot be copied or assigned.
class MFnBase {
public:
    MFnBase() = default;
    MFnBase(const MFnBase&) = delete;
    MFnBase& operator=(const MFnBase&) = delete;
    virtual ~MFnBase();
    virtual MFn::Type type() const;
    bool hasObj(MFn::Type type) const;
    MObject object(MStatus* ReturnStatus = NULL) const;
    virtual MStatus setObject(MObject& object);

protected:
    MObject obj_;
};
