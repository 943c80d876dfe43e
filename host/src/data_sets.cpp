// Function sets of the main library for transforms, plug data and components.
#include "scene_model.h"
#include <maya/MDagPath.h>
#include <maya/MFnComponent.h>
#include <maya/MFnData.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnTransform.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <standin/Faults.h>

using standin::Access;
using standin::setStatus;

namespace {

template <class T>
MStatus::MStatusCode attach(std::shared_ptr<standin::Entity>& target, const MObject& obj, const char* op) {
    const MStatus::MStatusCode code = standin::faultPoint(op);
    if (code != MS::kSuccess) return code;
    if (!Access::as<T>(obj)) return MS::kInvalidParameter;
    target = Access::entity(obj);
    return MS::kSuccess;
}

}  // namespace

// --- MFnTransform

MFnTransform::MFnTransform() = default;

MFnTransform::MFnTransform(MObject& object, MStatus* ReturnStatus) {
    const bool ok = object.hasFn(MFn::kTransform);
    setStatus(ReturnStatus, ok ? MStatus::MStatusCode(setObject(object).statusCode()) : MS::kInvalidParameter);
}

MFnTransform::MFnTransform(const MDagPath& object, MStatus* ReturnStatus) {
    const bool ok = object.isValid() && object.node().hasFn(MFn::kTransform);
    setStatus(ReturnStatus, ok ? MStatus::MStatusCode(setObject(object).statusCode()) : MS::kInvalidParameter);
}

MFnTransform::~MFnTransform() = default;
MFn::Type MFnTransform::type() const { return MFn::kTransform; }

// --- MFnData, MFnMatrixData

MFnData::MFnData() = default;
MFnData::MFnData(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, object.hasFn(MFn::kData) ? MS::kSuccess : MS::kInvalidParameter);
    if (object.hasFn(MFn::kData)) obj_ = Access::entity(object);
}
MFnData::MFnData(const MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, object.hasFn(MFn::kData) ? MS::kSuccess : MS::kInvalidParameter);
    if (object.hasFn(MFn::kData)) obj_ = Access::entity(object);
}
MFnData::~MFnData() = default;
MFn::Type MFnData::type() const { return MFn::kData; }

MFnMatrixData::MFnMatrixData() = default;
MFnMatrixData::MFnMatrixData(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach<standin::MatrixData>(obj_, object, "MFnMatrixData::MFnMatrixData"));
}
MFnMatrixData::MFnMatrixData(const MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach<standin::MatrixData>(obj_, object, "MFnMatrixData::MFnMatrixData"));
}
MFnMatrixData::~MFnMatrixData() = default;
MFn::Type MFnMatrixData::type() const { return MFn::kMatrixData; }

const MMatrix& MFnMatrixData::matrix(MStatus* ReturnStatus) const {
    static const MMatrix identity;
    const auto* data = Access::as<standin::MatrixData>(obj_);
    setStatus(ReturnStatus, data ? MS::kSuccess : MS::kFailure);
    return data ? data->matrix : identity;
}

// --- MFnComponent, MFnSingleIndexedComponent

MFnComponent::MFnComponent() = default;
MFnComponent::MFnComponent(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, object.hasFn(MFn::kComponent) ? MS::kSuccess : MS::kInvalidParameter);
    if (object.hasFn(MFn::kComponent)) obj_ = Access::entity(object);
}
MFnComponent::~MFnComponent() = default;
MFn::Type MFnComponent::type() const { return MFn::kComponent; }

int MFnComponent::elementCount(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, obj_ ? MS::kSuccess : MS::kFailure);
    if (const auto* v = Access::as<standin::VertexComponent>(obj_))
        return v->complete ? v->completeCount : static_cast<int>(v->elements.size());
    if (const auto* f = Access::as<standin::Component>(obj_)) return static_cast<int>(f->faces.size());
    return 0;
}

MFn::Type MFnComponent::componentType(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, obj_ ? MS::kSuccess : MS::kFailure);
    return obj_ ? obj_->type() : MFn::kInvalid;
}

bool MFnComponent::isEmpty(MStatus* ReturnStatus) const {
    return const_cast<MFnComponent*>(this)->elementCount(ReturnStatus) == 0;
}

bool MFnComponent::isComplete(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, obj_ ? MS::kSuccess : MS::kFailure);
    const auto* v = Access::as<standin::VertexComponent>(obj_);
    return v && v->complete;
}

MFnSingleIndexedComponent::MFnSingleIndexedComponent() = default;
MFnSingleIndexedComponent::MFnSingleIndexedComponent(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach<standin::VertexComponent>(obj_, object, "MFnSingleIndexedComponent::MFnSingleIndexedComponent"));
}
MFnSingleIndexedComponent::~MFnSingleIndexedComponent() = default;
MFn::Type MFnSingleIndexedComponent::type() const { return MFn::kSingleIndexedComponent; }

MObject MFnSingleIndexedComponent::create(MFn::Type compType, MStatus* ReturnStatus) {
    MStatus::MStatusCode code = standin::faultPoint("MFnSingleIndexedComponent::create");
    if (code == MS::kSuccess && compType != MFn::kMeshVertComponent) code = MS::kInvalidParameter;
    setStatus(ReturnStatus, code);
    if (code != MS::kSuccess) return MObject();
    obj_ = std::make_shared<standin::VertexComponent>();
    return Access::object(obj_);
}

MStatus MFnSingleIndexedComponent::addElement(int element) {
    auto* v = Access::as<standin::VertexComponent>(obj_);
    if (!v || element < 0) return MS::kInvalidParameter;
    v->elements.push_back(element);
    return MS::kSuccess;
}

MStatus MFnSingleIndexedComponent::addElements(MIntArray& elements) {
    auto* v = Access::as<standin::VertexComponent>(obj_);
    if (!v) return MS::kInvalidParameter;
    for (unsigned int i = 0; i < elements.length(); ++i)
        if (elements[i] < 0) return MS::kInvalidParameter;
    for (unsigned int i = 0; i < elements.length(); ++i) v->elements.push_back(elements[i]);
    return MS::kSuccess;
}

int MFnSingleIndexedComponent::element(int index, MStatus* ReturnStatus) {
    const auto* v = Access::as<standin::VertexComponent>(obj_);
    if (v && v->complete && index >= 0 && index < v->completeCount) {
        setStatus(ReturnStatus, MS::kSuccess);
        return index;
    }
    const bool ok = v && !v->complete && index >= 0 && static_cast<std::size_t>(index) < v->elements.size();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? v->elements[static_cast<std::size_t>(index)] : -1;
}

MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const {
    const auto* v = Access::as<standin::VertexComponent>(obj_);
    if (!v) return MS::kFailure;
    elements.clear();
    if (v->complete)
        for (int i = 0; i < v->completeCount; ++i) elements.append(i);
    else
        for (int e : v->elements) elements.append(e);
    return MS::kSuccess;
}

MStatus MFnSingleIndexedComponent::setCompleteData(int numElements) {
    auto* v = Access::as<standin::VertexComponent>(obj_);
    if (!v || numElements < 0) return MS::kInvalidParameter;
    v->complete = true;
    v->completeCount = numElements;
    return MS::kSuccess;
}

MStatus MFnSingleIndexedComponent::getCompleteData(int& numElements) const {
    const auto* v = Access::as<standin::VertexComponent>(obj_);
    if (!v) return MS::kFailure;
    numElements = v->complete ? v->completeCount : 0;
    return MS::kSuccess;
}
