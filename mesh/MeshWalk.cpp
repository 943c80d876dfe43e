// Splits one mesh instance by shading set and gathers each set's triangles.
#include <maya/MDagPath.h>
#include <maya/MFloatArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>
#include <maya/MVectorArray.h>

#include <osg/Matrixd>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>
#include <vector>

#include "export/Deformation.h"
#include "export/RunLog.h"
#include "mesh/SetBuild.h"
#include "plugin/OSGTranslator.h"

namespace {

// What a set's triangles held that a file cannot carry: the text formats write
// non-finite numbers that their reader skips, shifting every value after them.
struct NonFiniteCounts {
    std::size_t triangles = 0;  // left out: a corner's position is not finite
    std::size_t normals = 0;    // replaced by the face's normal
    std::size_t texCoords = 0;  // components replaced by 0

    bool any() const { return triangles + normals + texCoords > 0; }
};

bool isFinite(const float (&values)[3]) {
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

// The unit normal of the triangle's plane, turned by sign (1 or -1); zero for a
// triangle without area.
void faceNormal(const VertexAttributes* corners, double sign, float (&normal)[3]) {
    double e1[3], e2[3];
    for (int c = 0; c < 3; ++c) {
        e1[c] = double(corners[1].position[c]) - corners[0].position[c];
        e2[c] = double(corners[2].position[c]) - corners[0].position[c];
    }
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; ++c) normal[c] = length > 0.0 && std::isfinite(length) ? float(sign * n[c] / length) : 0.0f;
}

// False when the triangle must be left out; otherwise its normals and texture
// coordinates are made finite. A normal made here is the face's, turned by
// normalSign.
bool makeFinite(VertexAttributes* corners, double normalSign, NonFiniteCounts& counts) {
    for (int k = 0; k < 3; ++k) {
        if (!isFinite(corners[k].position)) {
            ++counts.triangles;
            return false;
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (!isFinite(corners[k].normal)) {
            faceNormal(corners, normalSign, corners[k].normal);
            ++counts.normals;
        }
        for (float& t : corners[k].texCoord) {
            if (!std::isfinite(t)) {
                t = 0.0f;
                ++counts.texCoords;
            }
        }
    }
    return true;
}

// Where the written scene's points and normals stand against the host's: turned from
// Y-up to Z-up, and in metres rather than the host's internal centimetres.
// Neither turned nor scaled, every value stays exactly the host's.
struct SceneSpace {
    bool zUp = false;
    double scale = 1.0;
    // (x, y, z) Y-up is (x, -z, y) Z-up: a quarter turn about x.
    void turn(double (&v)[3]) const {
        if (!zUp) return;
        const double y = v[1];
        v[1] = -v[2];
        v[2] = y;
    }
    void placePoint(double (&p)[3]) const {
        turn(p);
        for (double& c : p) c *= scale;
    }
};

// A set the walk leaves before its geometry is made takes no more of the workers'
// time or memory.
struct DropUnlessClosed {
    SetBuildWorkers& workers;
    SetBuild& build;
    ~DropUnlessClosed() { workers.drop(build); }
};

}  // namespace

bool OSGTranslator::createDrawables(osg::ref_ptr<osg::Geode>& root, MDagPath path) {
    std::cout << "createDrawables.." << std::endl;
    std::string meshName;
    try {
        const MDagPath meshPath(path);
        const unsigned int instance = meshPath.isInstanced() ? meshPath.instanceNumber() : 0;
        // Kept as a hierarchy, a shape's geometry is in its own space, and the turn to
        // Z-up is its top transforms'.
        const MSpace::Space space = keep_hierarchy ? MSpace::kObject : MSpace::kWorld;
        SceneSpace sceneSpace;
        sceneSpace.zUp = z_up && !keep_hierarchy;
        sceneSpace.scale = metres ? kMetresPerCentimetre : 1.0;
        // Under a mirroring transform the host's corners wind against their normals in
        // the world, whether the points are the world's or the written transforms
        // mirror them: each triangle is written the other way round. A face normal
        // made for the written corners in the shape's own space then points against
        // their winding there, so that it agrees once mirrored.
        // A deformed mesh is written over its bind shape, placed as the deformation says;
        // a skinned one's points are then the world's.
        MeshDeformation* const deformation = walkingDeformation;
        const bool worldPoints = !keep_hierarchy || (deformation && deformation->skin);
        const bool mirrored = deformation ? deformation->mirrored : meshPath.inclusiveMatrix().det3x3() < 0.0;
        const double faceNormalSign = mirrored && !worldPoints ? -1.0 : 1.0;
        const osg::Matrixd normalPlace =
            deformation ? osg::Matrixd::inverse(deformation->place) : osg::Matrixd();
        MFnMesh mesh(meshPath);
        meshName = mesh.name().asChar();
        SetBuildWorkers atOnce(0);
        SetBuildWorkers& workers = setWorkers ? *setWorkers : atOnce;
        const std::string shownName = logText(meshName);
        log_file << "*** Processing mesh node \"" << shownName << "\" ***" << std::endl;

        MObjectArray sets, components;
        MStatus status = mesh.getConnectedSetsAndMembers(instance, sets, components, true);
        if (status != MS::kSuccess)
            log_file << "ERROR: MFnMesh::getConnectedSetsAndMembers() " << instance << std::endl;

        for (unsigned int i = 0; i < sets.length(); ++i) {
            log_file << "\n\tset " << i << std::endl;
            MObject set = sets[i];
            // A set the host gave no component for is taken as the whole instance,
            // which is what a null component means.
            MObject component = i < components.length() ? components[i] : MObject::kNullObj;

            // Only the plain failure code ends the set; the host's other error codes let
            // the walk go on, and an iterator the host could not make is done at once.
            MFnSet fnSet(set, &status);
            if (status == MS::kFailure) {
                log_file << "ERROR: MFnSet::MFnSet\n";
                continue;
            }
            MItMeshPolygon piter(meshPath, component, &status);
            if (status == MS::kFailure) {
                log_file << "WARNING: This set is NOT polygonal!" << "/ piter: status == MS::kFailure)" << std::endl;
                if (component.isNull()) log_file << "piter: comp.isNull()" << std::endl;
                continue;
            }
            const int polygonCount = piter.count();
            log_file << "Num polygons in this set: = " << polygonCount << std::endl;

            Material material;
            if (!lookUpSetMaterial(set, status, material)) continue;
            if (textureTravel.any() && !material.textureFileName.empty())
                placeTexture(fnSet.name().asChar(), material.textureFileName);

            // Corners wait in small groups for the table, which fetches what a group
            // needs from memory before it looks.
            SetBuild& build = workers.start(3 * static_cast<std::size_t>(polygonCount), meshName);
            const DropUnlessClosed unfinished{workers, build};
            if (deformation) {
                build.cornerSources.reserve(3 * static_cast<std::size_t>(polygonCount));
                build.sources = new osg::UIntArray;
            }
            const std::size_t kPending = 96;
            VertexAttributes pending[kPending];
            std::size_t pendingCount = 0;
            auto insertPending = [&]() {
                workers.add(build, pending, pendingCount);
                pendingCount = 0;
            };
            NonFiniteCounts nonFinite;
            log_file << "0 1 2 3 ";

            for (; !piter.isDone(); piter.next()) {
                MPointArray points;
                std::uint32_t firstBindCorner = 0;
                int cornerCount;
                if (deformation) {
                    // The same face of the bind shape; the reading checked that it has
                    // the faces of the mesh.
                    const CornerTable& bind = deformation->bind;
                    const auto face = static_cast<std::size_t>(piter.index());
                    firstBindCorner = bind.faceStart[face];
                    cornerCount = static_cast<int>(bind.faceStart[face + 1] - firstBindCorner);
                } else {
                    piter.getPoints(points, space);
                    cornerCount = static_cast<int>(points.length());
                }
                if (cornerCount != 3) {
                    log_file << "WARNING: face points count = " << cornerCount << std::endl;
                    allTriangulated = false;
                    nonTriangulatedNodes.push_back("Node \"" + shownName + "\" has " +
                                                   int2string(polygonCount) + " polygons with points count " +
                                                   int2string(cornerCount) + ", mapped on texture \"" +
                                                   logText(material.textureFileName) + "\"");
                    break;
                }
                // Normals are per face-vertex, in the same corner order as the points.
                // A host that hands back fewer than three leaves the missing ones zero
                // rather than have us read past its array.
                MVectorArray normals;
                if (!deformation) piter.getNormals(normals, space);
                MFloatArray u, v;
                piter.getUVs(u, v);
                const bool mapped = u.length() == 3 && v.length() == 3;
                VertexAttributes* triangle = pending + pendingCount;
                std::uint32_t bindCorners[3];
                for (unsigned int k = 0; k < 3; ++k) {
                    const unsigned int slot = mirrored && k > 0 ? 3 - k : k;
                    VertexAttributes& corner = triangle[slot];
                    double p[3], n[3];
                    if (deformation) {
                        const CornerTable& bind = deformation->bind;
                        const std::uint32_t c = firstBindCorner + k;
                        const osg::Vec3d placed = bind.positions[c] * deformation->place;
                        osg::Vec3d turned = osg::Matrixd::transform3x3(normalPlace, bind.normals[c]);
                        if (worldPoints) turned.normalize();
                        for (int i = 0; i < 3; ++i) p[i] = placed[i], n[i] = turned[i];
                        // Two points that meet stay two vertices: their weights and
                        // targets may differ.
                        const std::uint32_t point = bind.points[c];
                        corner.texCoord2[0] = static_cast<float>(point >> 24);
                        corner.texCoord2[1] = static_cast<float>(point & 0xffffffu);
                        bindCorners[slot] = c;
                    } else {
                        const MVector normal = k < normals.length() ? normals[k] : MVector();
                        for (int i = 0; i < 3; ++i) p[i] = points[k][i], n[i] = normal[i];
                    }
                    sceneSpace.placePoint(p);
                    sceneSpace.turn(n);
                    for (unsigned int c = 0; c < 3; ++c) {
                        corner.position[c] = static_cast<float>(p[c]);
                        corner.normal[c] = static_cast<float>(n[c]);
                    }
                    corner.texCoord[0] = mapped ? u[k] : 0.0f;
                    corner.texCoord[1] = mapped ? v[k] : 0.0f;
                }
                if (!mapped) log_file << "WARNING: found unmapped polygon N" << piter.index() << std::endl;
                if (makeFinite(triangle, faceNormalSign, nonFinite)) {
                    pendingCount += 3;
                    if (deformation) build.cornerSources.insert(build.cornerSources.end(), bindCorners, bindCorners + 3);
                }
                if (pendingCount == kPending) insertPending();
            }
            insertPending();
            if (nonFinite.any())
                log_file << "WARNING: non-finite values in this set: " << nonFinite.triangles
                         << " triangles with a non-finite position left out, " << nonFinite.normals
                         << " normals replaced by the face normal, " << nonFinite.texCoords
                         << " texture coordinates replaced by 0" << std::endl;

            log_file << "before createosggeometry_dupl.. " << std::endl;
            osg::ref_ptr<osg::Geometry> geometry = createOSGGeometry_DuplicateCoords(mesh, build, material);
            if (deformation) deformation->sets.push_back({root, geometry, build.sources});
            workers.close(build);
            root->addDrawable(geometry.get());
            log_file << "after createosggeometry_dupl.. " << std::endl;
        }
        log_file << "\n*** Mesh node \"" << shownName << "\" processed ***\n\n";
    } catch (const std::bad_alloc&) {
        // The report says so, so that memory running out is not left an unknown error.
        memoryRanOut = true;
        dropMesh(meshName);
    } catch (...) {
        dropMesh(meshName);
    }
    return true;
}

void OSGTranslator::dropMesh(const std::string& meshName) noexcept {
    log_file << " ERROR: UNKNOWN ERROR!\n\n";
    // The export must not end as if this mesh were in it. Without memory for its
    // name, the room kept for it takes an empty one.
    try {
        droppedMeshes.push_back(meshName);
    } catch (...) {
        droppedMeshes.emplace_back();
    }
}
