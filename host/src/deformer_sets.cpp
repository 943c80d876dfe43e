// The animation library's function sets for deformers and joints.
#include "scene_model.h"
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>
#include <standin/Faults.h>

using standin::Access;
using standin::DeformerNode;
using standin::setStatus;

namespace {

// Attaches the object when it is a deformer answering to `type`.
MStatus::MStatusCode attach(std::shared_ptr<standin::Entity>& target, const MObject& obj, MFn::Type type, const char* op) {
    const MStatus::MStatusCode code = standin::faultPoint(op);
    if (code != MS::kSuccess) return code;
    if (!Access::as<DeformerNode>(obj) || !obj.hasFn(type)) return MS::kInvalidParameter;
    target = Access::entity(obj);
    return MS::kSuccess;
}

const DeformerNode* deformer(const std::shared_ptr<standin::Entity>& e) { return Access::as<DeformerNode>(e); }

}  // namespace

// --- MFnGeometryFilter

MFnGeometryFilter::MFnGeometryFilter() = default;
MFnGeometryFilter::MFnGeometryFilter(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kGeometryFilt, "MFnGeometryFilter::MFnGeometryFilter"));
}
MFnGeometryFilter::MFnGeometryFilter(const MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kGeometryFilt, "MFnGeometryFilter::MFnGeometryFilter"));
}
MFnGeometryFilter::~MFnGeometryFilter() = default;
MFn::Type MFnGeometryFilter::type() const { return MFn::kGeometryFilt; }

MStatus MFnGeometryFilter::getInputGeometry(MObjectArray& objects) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnGeometryFilter::getInputGeometry");
    objects.clear();
    const DeformerNode* d = deformer(obj_);
    if (code != MS::kSuccess || !d) return code != MS::kSuccess ? code : MS::kFailure;
    objects.append(standin::objectFor(d->base.get()));
    return MS::kSuccess;
}

MStatus MFnGeometryFilter::getOutputGeometry(MObjectArray& objects) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnGeometryFilter::getOutputGeometry");
    objects.clear();
    const DeformerNode* d = deformer(obj_);
    if (code != MS::kSuccess || !d) return code != MS::kSuccess ? code : MS::kFailure;
    objects.append(standin::objectFor(d->output.get()));
    return MS::kSuccess;
}

unsigned int MFnGeometryFilter::indexForOutputShape(const MObject& shape, MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    const bool ok = d && Access::entity(shape).get() == d->output.get();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return 0;
}

MObject MFnGeometryFilter::inputShapeAtIndex(unsigned int index, MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    const bool ok = d && index == 0;
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? standin::objectFor(d->base.get()) : MObject();
}

MObject MFnGeometryFilter::outputShapeAtIndex(unsigned int index, MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    const bool ok = d && index == 0;
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? standin::objectFor(d->output.get()) : MObject();
}

float MFnGeometryFilter::envelope(MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    setStatus(ReturnStatus, d ? MS::kSuccess : MS::kFailure);
    return d ? static_cast<float>(d->envelope->number) : 0.0f;
}

// --- MFnSkinCluster

MFnSkinCluster::MFnSkinCluster() = default;
MFnSkinCluster::MFnSkinCluster(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kSkinClusterFilter, "MFnSkinCluster::MFnSkinCluster"));
}
MFnSkinCluster::MFnSkinCluster(const MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kSkinClusterFilter, "MFnSkinCluster::MFnSkinCluster"));
}
MFnSkinCluster::~MFnSkinCluster() = default;
MFn::Type MFnSkinCluster::type() const { return MFn::kSkinClusterFilter; }

unsigned int MFnSkinCluster::influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnSkinCluster::influenceObjects");
    paths.clear();
    const DeformerNode* d = deformer(obj_);
    setStatus(ReturnStatus, code != MS::kSuccess ? code : d ? MS::kSuccess : MS::kFailure);
    if (code != MS::kSuccess || !d) return 0;
    for (const auto& influence : d->influences) paths.append(standin::nthPath(*influence, 0));
    return paths.length();
}

unsigned int MFnSkinCluster::indexForInfluenceObject(const MDagPath& path, MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    const standin::DagNode* end = standin::endNode(path);
    if (d)
        for (std::size_t j = 0; j < d->influences.size(); ++j)
            if (d->influences[j].get() == end) {
                setStatus(ReturnStatus, MS::kSuccess);
                return static_cast<unsigned int>(j);
            }
    setStatus(ReturnStatus, MS::kInvalidParameter);
    return 0;
}

MStatus MFnSkinCluster::getWeights(const MDagPath& path, const MObject& components, MDoubleArray& weights,
                                   unsigned int& influenceCount) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnSkinCluster::getWeights");
    if (code != MS::kSuccess) return code;
    const DeformerNode* d = deformer(obj_);
    if (!d) return MS::kFailure;
    const standin::DagNode* shape = standin::endNode(standin::shapePath(path));
    if (shape != d->output.get()) return MS::kInvalidParameter;
    const std::size_t points = d->weights.size();
    std::vector<int> listed;
    if (const auto* v = Access::as<standin::VertexComponent>(components)) {
        if (v->complete) {
            if (static_cast<std::size_t>(v->completeCount) != points) return MS::kInvalidParameter;
        } else {
            for (int e : v->elements)
                if (e < 0 || static_cast<std::size_t>(e) >= points) return MS::kInvalidParameter;
            listed = v->elements;
        }
        if (!v->complete && listed.empty()) return MS::kInvalidParameter;
    } else if (!components.isNull()) {
        return MS::kInvalidParameter;
    }
    if (listed.empty())
        for (std::size_t i = 0; i < points; ++i) listed.push_back(static_cast<int>(i));
    const std::size_t n = d->influences.size();
    influenceCount = static_cast<unsigned int>(n);
    weights.setLength(static_cast<unsigned int>(listed.size() * n));
    for (std::size_t k = 0; k < listed.size(); ++k) {
        for (std::size_t j = 0; j < n; ++j) weights[static_cast<unsigned int>(k * n + j)] = 0;
        // The last weight given for an influence counts, as a stored array keeps it.
        for (const auto& [j, w] : d->weights[static_cast<std::size_t>(listed[k])])
            weights[static_cast<unsigned int>(k * n + j)] = w;
    }
    return MS::kSuccess;
}

// --- MFnBlendShapeDeformer

MFnBlendShapeDeformer::MFnBlendShapeDeformer() = default;
MFnBlendShapeDeformer::MFnBlendShapeDeformer(MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kBlendShape, "MFnBlendShapeDeformer::MFnBlendShapeDeformer"));
}
MFnBlendShapeDeformer::MFnBlendShapeDeformer(const MObject& object, MStatus* ReturnStatus) {
    setStatus(ReturnStatus, attach(obj_, object, MFn::kBlendShape, "MFnBlendShapeDeformer::MFnBlendShapeDeformer"));
}
MFnBlendShapeDeformer::~MFnBlendShapeDeformer() = default;
MFn::Type MFnBlendShapeDeformer::type() const { return MFn::kBlendShape; }

MStatus MFnBlendShapeDeformer::getBaseObjects(MObjectArray& objects) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnBlendShapeDeformer::getBaseObjects");
    objects.clear();
    const DeformerNode* d = deformer(obj_);
    if (code != MS::kSuccess || !d) return code != MS::kSuccess ? code : MS::kFailure;
    objects.append(standin::objectFor(d->output.get()));
    return MS::kSuccess;
}

unsigned int MFnBlendShapeDeformer::numWeights(MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    setStatus(ReturnStatus, d ? MS::kSuccess : MS::kFailure);
    return d ? static_cast<unsigned int>(d->targets.size()) : 0;
}

MStatus MFnBlendShapeDeformer::weightIndexList(MIntArray& indexList) const {
    indexList.clear();
    const DeformerNode* d = deformer(obj_);
    if (!d) return MS::kFailure;
    for (const auto& t : d->targets) indexList.append(static_cast<int>(t.weight->logicalIndex));
    return MS::kSuccess;
}

float MFnBlendShapeDeformer::weight(unsigned int index, MStatus* ReturnStatus) const {
    const DeformerNode* d = deformer(obj_);
    const bool ok = d && index < d->targets.size();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? static_cast<float>(d->targets[index].weight->number) : 0.0f;
}

MStatus MFnBlendShapeDeformer::getTargets(MObject baseObject, int weightIndex, MObjectArray& targetObjects) const {
    const MStatus::MStatusCode code = standin::faultPoint("MFnBlendShapeDeformer::getTargets");
    targetObjects.clear();
    if (code != MS::kSuccess) return code;
    const DeformerNode* d = deformer(obj_);
    if (!d) return MS::kFailure;
    if (Access::entity(baseObject).get() != d->output.get() || weightIndex < 0 ||
        static_cast<std::size_t>(weightIndex) >= d->targets.size())
        return MS::kInvalidParameter;
    targetObjects.append(standin::objectFor(d->targets[static_cast<std::size_t>(weightIndex)].mesh.get()));
    return MS::kSuccess;
}

// --- MFnIkJoint

MFnIkJoint::MFnIkJoint() = default;

MFnIkJoint::MFnIkJoint(MObject& object, MStatus* ReturnStatus) {
    MStatus::MStatusCode code = standin::faultPoint("MFnIkJoint::MFnIkJoint");
    if (code == MS::kSuccess && !object.hasFn(MFn::kJoint)) code = MS::kInvalidParameter;
    if (code == MS::kSuccess) code = setObject(object).statusCode();
    setStatus(ReturnStatus, code);
}

MFnIkJoint::MFnIkJoint(const MDagPath& object, MStatus* ReturnStatus) {
    MStatus::MStatusCode code = standin::faultPoint("MFnIkJoint::MFnIkJoint");
    if (code == MS::kSuccess && (!object.isValid() || !object.node().hasFn(MFn::kJoint))) code = MS::kInvalidParameter;
    if (code == MS::kSuccess) code = setObject(object).statusCode();
    setStatus(ReturnStatus, code);
}

MFnIkJoint::~MFnIkJoint() = default;
MFn::Type MFnIkJoint::type() const { return MFn::kJoint; }
