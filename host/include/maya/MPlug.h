#pragma once
#include <maya/MDGContext.h>
#include <maya/MObject.h>
#include <maya/MTypes.h>

class MPlugArray;
class MStatus;
class MString;
namespace standin { struct PlugData; }

// One attribute of one node. A compound plug (a colour) has child plugs.
class MPlug {
public:
    MPlug() = default;
    MPlug(const MPlug&) = default;
    MPlug& operator=(const MPlug&) = default;
    ~MPlug() = default;

    bool isNull(MStatus* ReturnStatus = NULL) const;
    MObject node(MStatus* ReturnStatus = NULL) const;
    MString name(MStatus* ReturnStatus = NULL) const;         // "node.attribute"
    // "attribute"; the flags ask for more of the name, which the stand-in ignores.
    MString partialName(bool includeNodeName = false, bool includeNonMandatoryIndices = false,
                        bool includeInstancedIndices = false, bool useAlias = false,
                        bool useFullAttributePath = false, bool useLongNames = false,
                        MStatus* ReturnStatus = NULL) const;
    bool isCompound(MStatus* ReturnStatus = NULL) const;
    unsigned int numChildren(MStatus* ReturnStatus = NULL) const;
    MPlug child(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MPlug parent(MStatus* ReturnStatus = NULL) const;
    // An array plug ("bindPreMatrix", "weight") holds elements, each with its logical
    // index ("weight[3]"); the stand-in makes no element on asking for a missing one.
    bool isArray(MStatus* ReturnStatus = NULL) const;
    bool isElement(MStatus* ReturnStatus = NULL) const;
    unsigned int numElements(MStatus* ReturnStatus = NULL) const;
    unsigned int logicalIndex(MStatus* ReturnStatus = NULL) const;
    MPlug elementByLogicalIndex(unsigned int logicalIndex, MStatus* ReturnStatus = NULL) const;
    MPlug elementByPhysicalIndex(unsigned int physicalIndex, MStatus* ReturnStatus = NULL) const;

    // The plugs connected to this one: its sources when asDst, its destinations when
    // asSrc. Answers whether any was found.
    bool connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* ReturnStatus = NULL) const;

    // A text plug read as a number, or a number read as text, fails with kInvalidParameter.
    // The kits since 2019 have context-free forms and deprecate those with a context.
#if STANDIN_BEFORE(20190000) && !defined(STANDIN_ALL_FORMS)
    MStatus getValue(double& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MString& value, MDGContext& ctx = MDGContext::fsNormal) const;
#else
    MStatus getValue(double& value) const;
    MStatus getValue(MString& value) const;
    STANDIN_DEPRECATED_2019 MStatus getValue(double& value, MDGContext& ctx) const;
    STANDIN_DEPRECATED_2019 MStatus getValue(MString& value, MDGContext& ctx) const;
#endif
    // A matrix plug's value as data for MFnMatrixData; a number plug's as a double.
#if STANDIN_BEFORE(20190000) && !defined(STANDIN_ALL_FORMS)
    MObject asMObject(MDGContext& ctx = MDGContext::fsNormal, MStatus* ReturnStatus = NULL) const;
    double asDouble(MDGContext& ctx = MDGContext::fsNormal, MStatus* ReturnStatus = NULL) const;
#else
    MObject asMObject(MStatus* ReturnStatus = NULL) const;
    double asDouble(MStatus* ReturnStatus = NULL) const;
    STANDIN_DEPRECATED_2019 MObject asMObject(MDGContext& ctx, MStatus* ReturnStatus = NULL) const;
    STANDIN_DEPRECATED_2019 double asDouble(MDGContext& ctx, MStatus* ReturnStatus = NULL) const;
#endif
    MStatus setValue(double value);
    MStatus setValue(const MString& value);

    bool operator==(const MPlug& other) const { return plug_ == other.plug_; }
    bool operator!=(const MPlug& other) const { return plug_ != other.plug_; }

private:
    friend struct standin::Access;
    MObject node_;
    standin::PlugData* plug_ = nullptr;  // owned by node_
};
