#include "scene_model.h"
#include <maya/MDagPath.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <standin/Faults.h>
#include <algorithm>
#include <cmath>

using standin::Access;
using standin::setStatus;
using standin::MeshNode;
using standin::prefetch;

struct MItMeshPolygon::Impl {
    std::shared_ptr<standin::Entity> keep;  // keeps the mesh alive
    const MeshNode* mesh = nullptr;
    std::shared_ptr<standin::Component> component;  // null: every face
    MMatrix world;
    MMatrix normalMatrix;  // inverse transpose of world
    unsigned int position = 0;

    unsigned int size() const {
        if (!mesh) return 0;
        return component ? static_cast<unsigned int>(component->faces.size())
                         : static_cast<unsigned int>(mesh->data.faceCounts.size());
    }
    bool done() const { return position >= size(); }
    int face() const { return component ? component->faces[position] : static_cast<int>(position); }
    int firstCorner() const { return mesh->faceOffsets[face()]; }
    int cornerCount() const { return mesh->data.faceCounts[face()]; }

    // Asks the cache for the points of a face some way ahead: faces in no spatial
    // order scatter their reads over the point array.
    void readAhead() const {
        const unsigned int ahead = position + 16;
        if (ahead >= size()) return;
        const int f = component ? component->faces[ahead] : static_cast<int>(ahead);
        const auto& data = mesh->data;
        const int first = mesh->faceOffsets[f], n = std::min(data.faceCounts[f], 4);
        for (int c = 0; c < n; ++c) {
            const auto& p = data.points[data.faceConnects[first + c]];
            prefetch(&p[0]);
            prefetch(&p[2]);
        }
    }
};

MItMeshPolygon::MItMeshPolygon(const MDagPath& polyObject, MObject& component, MStatus* ReturnStatus)
    : d_(new Impl) {
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::MItMeshPolygon");
    const MDagPath path = standin::shapePath(polyObject);
    const auto* mesh = Access::as<MeshNode>(path.node());
    auto comp = std::dynamic_pointer_cast<standin::Component>(Access::entity(component));
    if (code == MS::kSuccess && (!mesh || (!component.isNull() && (!comp || comp->mesh.get() != mesh))))
        code = MS::kFailure;
    if (code == MS::kSuccess) {
        d_->keep = Access::entity(path.node());
        d_->mesh = mesh;
        d_->component = comp;
        d_->world = path.inclusiveMatrix();
        d_->normalMatrix = d_->world.inverse().transpose();
    }
    setStatus(ReturnStatus, code);
}

MItMeshPolygon::MItMeshPolygon(const MObject& polyObject, MStatus* ReturnStatus) : d_(new Impl) {
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::MItMeshPolygon");
    const auto* mesh = Access::as<MeshNode>(polyObject);
    if (code == MS::kSuccess && !mesh) code = MS::kFailure;
    if (code == MS::kSuccess) {
        d_->keep = Access::entity(polyObject);
        d_->mesh = mesh;
    }
    setStatus(ReturnStatus, code);
}

MItMeshPolygon::~MItMeshPolygon() = default;

int MItMeshPolygon::count(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, standin::faultPoint("MItMeshPolygon::count"));
    return static_cast<int>(d_->size());
}

bool MItMeshPolygon::isDone(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, standin::faultPoint("MItMeshPolygon::isDone"));
    return d_->done();
}

MStatus MItMeshPolygon::next() {
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::next");
    if (code != MS::kSuccess) return code;
    if (d_->done()) return MS::kFailure;
    ++d_->position;
    d_->readAhead();
    return MS::kSuccess;
}

MStatus MItMeshPolygon::reset() {
    d_->position = 0;
    return MS::kSuccess;
}

int MItMeshPolygon::index(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, standin::faultPoint("MItMeshPolygon::index"));
    return d_->done() ? 0 : static_cast<int>(d_->face());
}

int MItMeshPolygon::polygonVertexCount(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, d_->done() ? MS::kFailure : MS::kSuccess);
    return d_->done() ? 0 : d_->cornerCount();
}

int MItMeshPolygon::vertexIndex(int index, MStatus* ReturnStatus) {
    const bool ok = !d_->done() && index >= 0 && index < d_->cornerCount();
    setStatus(ReturnStatus, ok ? MS::kSuccess : MS::kInvalidParameter);
    return ok ? d_->mesh->data.faceConnects[static_cast<std::size_t>(d_->firstCorner() + index)] : -1;
}

void MItMeshPolygon::getPoints(MPointArray& pointArray, MSpace::Space space, MStatus* ReturnStatus) {
    pointArray.clear();
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::getPoints");
    if (code == MS::kSuccess && d_->done()) code = MS::kFailure;
    setStatus(ReturnStatus, code);
    if (code != MS::kSuccess) return;
    const int first = d_->firstCorner(), n = d_->cornerCount();
    const auto& data = d_->mesh->data;
    const MMatrix& m = d_->world;
    pointArray.setLength(static_cast<unsigned int>(n));
    for (int c = 0; c < n; ++c) {
        const auto& p = data.points[data.faceConnects[first + c]];
        const MPoint local(p[0], p[1], p[2]);
        pointArray[c] = space == MSpace::kWorld ? local * m : local;
    }
}

namespace {
// Newell's method: a sound normal for any planar or slightly bent polygon.
MVector flatNormal(const standin::MeshData& data, int first, int n) {
    MVector sum;
    for (int c = 0; c < n; ++c) {
        const auto& a = data.points[data.faceConnects[first + c]];
        const auto& b = data.points[data.faceConnects[first + (c + 1) % n]];
        sum.x += (a[1] - b[1]) * (a[2] + b[2]);
        sum.y += (a[2] - b[2]) * (a[0] + b[0]);
        sum.z += (a[0] - b[0]) * (a[1] + b[1]);
    }
    double len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    return len > 0.0 ? MVector(sum.x / len, sum.y / len, sum.z / len) : MVector();
}

}  // namespace

MStatus MItMeshPolygon::getNormals(MVectorArray& vectorArray, MSpace::Space space) {
    vectorArray.clear();
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::getNormals");
    if (code != MS::kSuccess) return code;
    if (d_->done()) return MS::kFailure;
    const int first = d_->firstCorner(), n = d_->cornerCount();
    const auto& data = d_->mesh->data;
    const MMatrix& m = d_->normalMatrix;
    const bool given = !data.normals.empty() || !data.floatNormals.empty();
    const MVector flat = given ? MVector() : flatNormal(data, first, n);
    vectorArray.setLength(static_cast<unsigned int>(n));
    for (int c = 0; c < n; ++c) {
        MVector v = flat;
        if (!data.normals.empty()) {
            const auto& g = data.normals[first + c];
            v = MVector(g[0], g[1], g[2]);
        } else if (!data.floatNormals.empty()) {
            const auto& g = data.floatNormals[first + c];
            v = MVector(g[0], g[1], g[2]);
        }
        if (space == MSpace::kWorld) {
            const MVector w = v * m;
            double len = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
            // A zero normal stays zero rather than turning into NaN.
            v = len > 0.0 ? MVector(w.x / len, w.y / len, w.z / len) : w;
        }
        vectorArray[c] = v;
    }
    return MS::kSuccess;
}

MStatus MItMeshPolygon::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const {
    uArray.clear();
    vArray.clear();
    MStatus::MStatusCode code = standin::faultPoint("MItMeshPolygon::getUVs");
    if (code != MS::kSuccess) return code;
    if (uvSet && (!d_->mesh || *uvSet != d_->mesh->data.uvSetName.c_str())) return MS::kInvalidParameter;
    if (d_->done() || !hasUVs()) return MS::kFailure;
    const int first = d_->firstCorner(), n = d_->cornerCount();
    const auto& uvs = d_->mesh->data.uvs;
    uArray.setLength(static_cast<unsigned int>(n));
    vArray.setLength(static_cast<unsigned int>(n));
    for (int c = 0; c < n; ++c) {
        uArray[c] = uvs[first + c][0];
        vArray[c] = uvs[first + c][1];
    }
    return MS::kSuccess;
}

bool MItMeshPolygon::hasUVs(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, d_->done() ? MS::kFailure : MS::kSuccess);
    if (d_->done()) return false;
    const auto& data = d_->mesh->data;
    return !data.uvs.empty() && (data.mapped.empty() || data.mapped[d_->face()]);
}
