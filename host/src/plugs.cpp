#include "scene_model.h"
#include <algorithm>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <standin/Faults.h>

using standin::Access;
using standin::setStatus;
using standin::PlugData;

bool MPlug::isNull(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, MS::kSuccess);
    return plug_ == nullptr;
}

MObject MPlug::node(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? standin::faultPoint("MPlug::node") : MS::kFailure);
    return node_;
}

MString MPlug::name(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    if (!plug_) return MString();
    return MString((plug_->owner->name + "." + plug_->name).c_str());
}

MString MPlug::partialName(bool, bool, bool, bool, bool, bool, MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    return plug_ ? MString(plug_->name.c_str()) : MString();
}

bool MPlug::isCompound(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    return plug_ && plug_->kind == PlugData::Compound;
}

unsigned int MPlug::numChildren(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    return plug_ ? static_cast<unsigned int>(plug_->children.size()) : 0;
}

MPlug MPlug::child(unsigned int index, MStatus* ReturnStatus) const {
    MStatus::MStatusCode code = standin::faultPoint("MPlug::child");
    if (code == MS::kSuccess && (!plug_ || index >= plug_->children.size())) code = MS::kInvalidParameter;
    setStatus(ReturnStatus, code);
    return code == MS::kSuccess ? Access::plug(node_, plug_->children[index].get()) : MPlug();
}

MPlug MPlug::parent(MStatus* ReturnStatus) const {
    bool ok = plug_ && plug_->parent;
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? Access::plug(node_, plug_->parent) : MPlug();
}

bool MPlug::connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* ReturnStatus) const {
    array.clear();
    MStatus::MStatusCode code = standin::faultPoint("MPlug::connectedTo");
    setStatus(ReturnStatus, code);
    if (code != MS::kSuccess || !plug_) return false;
    // The owner's connections, in the order they were made.
    const auto& connections = standin::scene().connections;
    // Each list is in the order the connections were made; only both together need
    // sorting into one.
    const std::vector<std::size_t>& incoming = plug_->owner->incoming;
    const std::vector<std::size_t>& outgoing = plug_->owner->outgoing;
    std::vector<std::size_t> both;
    if (asDst && asSrc) {
        both = incoming;
        both.insert(both.end(), outgoing.begin(), outgoing.end());
        std::sort(both.begin(), both.end());
        both.erase(std::unique(both.begin(), both.end()), both.end());
    }
    const std::vector<std::size_t>& near = asDst && asSrc ? both : asDst ? incoming : asSrc ? outgoing : both;
    for (std::size_t i : near) {
        const auto& c = connections[i];
        if (asDst && c.dst == plug_) array.append(Access::plug(standin::objectFor(c.srcNode.get()), c.src));
        if (asSrc && c.src == plug_) array.append(Access::plug(standin::objectFor(c.dstNode.get()), c.dst));
    }
    return array.length() > 0;
}

bool MPlug::isArray(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    return plug_ && plug_->array;
}

bool MPlug::isElement(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, plug_ ? MS::kSuccess : MS::kFailure);
    return plug_ && plug_->parent && plug_->parent->array;
}

unsigned int MPlug::numElements(MStatus* ReturnStatus) const {
    const bool ok = plug_ && plug_->array;
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kFailure);
    return ok ? static_cast<unsigned int>(plug_->children.size()) : 0;
}

unsigned int MPlug::logicalIndex(MStatus* ReturnStatus) const {
    const bool ok = isElement();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kFailure);
    return ok ? plug_->logicalIndex : 0;
}

MPlug MPlug::elementByLogicalIndex(unsigned int logicalIndex, MStatus* ReturnStatus) const {
    MStatus::MStatusCode code = standin::faultPoint("MPlug::elementByLogicalIndex");
    if (code == MS::kSuccess && (!plug_ || !plug_->array)) code = MS::kFailure;
    if (code == MS::kSuccess)
        for (const auto& e : plug_->children)
            if (e->logicalIndex == logicalIndex) {
                setStatus(ReturnStatus, MS::kSuccess);
                return Access::plug(node_, e.get());
            }
    setStatus(ReturnStatus, code == MS::kSuccess ? MS::kInvalidParameter : code);
    return MPlug();
}

MPlug MPlug::elementByPhysicalIndex(unsigned int physicalIndex, MStatus* ReturnStatus) const {
    const bool ok = plug_ && plug_->array && physicalIndex < plug_->children.size();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? Access::plug(node_, plug_->children[physicalIndex].get()) : MPlug();
}

MObject MPlug::asMObject(MDGContext&, MStatus* ReturnStatus) const { return asMObject(ReturnStatus); }
double MPlug::asDouble(MDGContext&, MStatus* ReturnStatus) const { return asDouble(ReturnStatus); }

MObject MPlug::asMObject(MStatus* ReturnStatus) const {
    MStatus::MStatusCode code = standin::faultPoint("MPlug::asMObject");
    if (code == MS::kSuccess && (!plug_ || plug_->kind != PlugData::Matrix)) code = MS::kInvalidParameter;
    setStatus(ReturnStatus, code);
    return code == MS::kSuccess ? Access::object(std::make_shared<standin::MatrixData>(plug_->matrix)) : MObject();
}

double MPlug::asDouble(MStatus* ReturnStatus) const {
    double value = 0;
    const MStatus status = getValue(value);
    setStatus(ReturnStatus, status.statusCode());
    return value;
}

MStatus MPlug::getValue(double& value, MDGContext&) const { return getValue(value); }
MStatus MPlug::getValue(MString& value, MDGContext&) const { return getValue(value); }

MStatus MPlug::getValue(double& value) const {
    MStatus::MStatusCode code = standin::faultPoint("MPlug::getValue");
    if (code != MS::kSuccess) return code;
    if (!plug_ || plug_->kind != PlugData::Number) return MS::kInvalidParameter;
    value = plug_->number;
    return MS::kSuccess;
}

MStatus MPlug::getValue(MString& value) const {
    MStatus::MStatusCode code = standin::faultPoint("MPlug::getValue");
    if (code != MS::kSuccess) return code;
    if (!plug_ || plug_->kind != PlugData::Text) return MS::kInvalidParameter;
    value = MString(plug_->text.c_str(), static_cast<int>(plug_->text.size()));
    return MS::kSuccess;
}

MStatus MPlug::setValue(double value) {
    if (!plug_ || plug_->kind != PlugData::Number) return MS::kInvalidParameter;
    plug_->number = value;
    return MS::kSuccess;
}

MStatus MPlug::setValue(const MString& value) {
    if (!plug_ || plug_->kind != PlugData::Text) return MS::kInvalidParameter;
    plug_->text = value.asChar();
    return MS::kSuccess;
}

// --- MPlugArray

MPlugArray::MPlugArray() = default;
MPlugArray::MPlugArray(const MPlugArray&) = default;
MPlugArray& MPlugArray::operator=(const MPlugArray&) = default;
MPlugArray::~MPlugArray() = default;
unsigned int MPlugArray::length() const { return static_cast<unsigned int>(v_.size()); }
const MPlug& MPlugArray::operator[](unsigned int i) const { return v_[i]; }
MPlug& MPlugArray::operator[](unsigned int i) { return v_[i]; }
MStatus MPlugArray::append(const MPlug& p) {
    v_.push_back(p);
    return MS::kSuccess;
}
MStatus MPlugArray::setLength(unsigned int n) {
    v_.resize(n);
    return MS::kSuccess;
}
MStatus MPlugArray::clear() {
    v_.clear();
    return MS::kSuccess;
}
