// Splits one mesh instance by shading set and gathers each set's triangles.
#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MDagPath.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>
#include <maya/MVectorArray.h>

#include <algorithm>
#include <osg/Matrixd>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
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

// What vertex_colors and uv_sets read of a whole mesh, once: the current colour set's
// colours and the further UV sets' coordinates, with the file textures linked to each.
struct MeshExtras {
    bool colors = false;
    MString colorSetName;  // empty before the kits of colour sets
    MColorArray faceVertexColors;
    struct UVSet {
        MString name;
        MFloatArray u, v;
        std::vector<std::string> linkedTextures;  // node names
    };
    std::vector<UVSet> uvSets;  // the sets after the current one's unit 0, in the mesh's order

    bool any() const { return colors || !uvSets.empty(); }
};

// The host reads colours through the calls of its level: before colour sets, the
// mesh's face-vertex colours as such; since, those of the current (or first) set.
bool readColors(MFnMesh& mesh, MeshExtras& extras) {
#if MAYA_API_VERSION >= 700
    MStatus status;
    if (mesh.numColorSets(&status) <= 0 || status != MS::kSuccess) return false;
    MString current;
    if (mesh.getCurrentColorSetName(current) != MS::kSuccess || current.length() == 0) {
        MStringArray names;
        if (mesh.getColorSetNames(names) != MS::kSuccess || names.length() == 0) return false;
        current = names[0];
    }
    extras.colorSetName = current;
    const MColor unset(1.0f, 1.0f, 1.0f, 1.0f);
    return mesh.getFaceVertexColors(extras.faceVertexColors, &current, &unset) == MS::kSuccess &&
           extras.faceVertexColors.length() > 0;
#else
    return mesh.getFaceVertexColors(extras.faceVertexColors) == MS::kSuccess && extras.faceVertexColors.length() > 0;
#endif
}

// Within 0 to 1; NaN gives 0.
float unitRange(float value) { return !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value; }

// A corner's colour, white where it has none, each component within 0 to 1.
void cornerColor(MFnMesh& mesh, const MeshExtras& extras, int face, int corner, float* rgba) {
    int index = -1;
#if MAYA_API_VERSION >= 700
    const MStatus status = mesh.getFaceVertexColorIndex(face, corner, index, &extras.colorSetName);
#else
    const MStatus status = mesh.getFaceVertexColorIndex(face, corner, index);
#endif
    MColor color(1.0f, 1.0f, 1.0f, 1.0f);
    if (status == MS::kSuccess && index >= 0 && static_cast<unsigned int>(index) < extras.faceVertexColors.length())
        color = extras.faceVertexColors[static_cast<unsigned int>(index)];
    // Before colour sets, the host marks a corner without colour so.
    if (color == MColor(-1.0f, -1.0f, -1.0f, -1.0f)) color = MColor(1.0f, 1.0f, 1.0f, 1.0f);
    const float given[4] = {color.r, color.g, color.b, color.a};
    for (int c = 0; c < 4; ++c) rgba[c] = unitRange(given[c]);
}

void readUVSets(MFnMesh& mesh, MeshExtras& extras) {
    MStringArray names;
    if (mesh.getUVSetNames(names) != MS::kSuccess || names.length() < 2) return;
    // Unit 0 holds the current set, as the polygons' own UVs give it; without one, the first.
    MString current;
    if (mesh.getCurrentUVSetName(current) != MS::kSuccess || current.length() == 0) current = names[0];
    for (unsigned int i = 0; i < names.length(); ++i) {
        if (names[i] == current) continue;
        MeshExtras::UVSet set;
        set.name = names[i];
        if (mesh.getUVs(set.u, set.v, &set.name) != MS::kSuccess) set.u.clear();
        if (set.v.length() != set.u.length()) set.u.clear();
        MObjectArray textures;
        if (mesh.getAssociatedUVSetTextures(set.name, textures) == MS::kSuccess) {
            for (unsigned int t = 0; t < textures.length(); ++t) {
                MFnDependencyNode texture(textures[t]);
                set.linkedTextures.push_back(texture.name().asChar());
            }
        }
        extras.uvSets.push_back(set);
    }
}

// A corner's coordinates in a further set; (0, 0) where the set does not map it.
void cornerUV(MFnMesh& mesh, const MeshExtras::UVSet& set, int face, int corner, float* uv,
              std::size_t& nonFinite) {
    int id = -1;
    uv[0] = uv[1] = 0.0f;
    if (mesh.getPolygonUVid(face, corner, id, &set.name) != MS::kSuccess || id < 0 ||
        static_cast<unsigned int>(id) >= set.u.length())
        return;
    const float given[2] = {set.u[static_cast<unsigned int>(id)], set.v[static_cast<unsigned int>(id)]};
    for (int c = 0; c < 2; ++c) {
        if (std::isfinite(given[c]))
            uv[c] = given[c];
        else
            ++nonFinite;
    }
}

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
        const MSpace::Space space = sceneSpace.world ? MSpace::kWorld : MSpace::kObject;
        // Under a mirroring transform the host's corners wind against their normals in
        // the world, whether the points are the world's or the written transforms
        // mirror them: each triangle is written the other way round. A face normal
        // made for the written corners in the shape's own space then points against
        // their winding there, so that it agrees once mirrored.
        // A deformed mesh is written over its bind shape, placed as the deformation says;
        // a skinned one's points are then the world's.
        MeshDeformation* const deformation = walkingDeformation;
        const bool worldPoints = sceneSpace.world || (deformation && deformation->skin);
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

        MeshExtras extras;
        // A deformed mesh's corners already carry the bind shape's point number where the
        // extras' number would go.
        if (deformation && (vertex_colors || uv_sets))
            log_file << "WARNING: mesh \"" << shownName
                     << "\" is deformed: its vertex colours and further UV sets are left out of its rig" << std::endl;
        else if (vertex_colors) {
            extras.colors = readColors(mesh, extras);
            if (!extras.colors)
                log_file << "Vertex colours: none" << std::endl;
            else if (extras.colorSetName.length() == 0)
                log_file << "Vertex colours: the current colour set" << std::endl;
            else
                log_file << "Vertex colours: colour set \"" << logText(extras.colorSetName.asChar()) << "\"" << std::endl;
        }
        if (uv_sets && !deformation) {
            readUVSets(mesh, extras);
            for (std::size_t j = 0; j < extras.uvSets.size(); ++j)
                log_file << "UV set \"" << logText(extras.uvSets[j].name.asChar()) << "\" on texture unit " << j + 1
                         << std::endl;
        }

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
            for (std::size_t j = 0; j < extras.uvSets.size() && !material.textureNodeName.empty(); ++j) {
                const std::vector<std::string>& linked = extras.uvSets[j].linkedTextures;
                if (std::find(linked.begin(), linked.end(), material.textureNodeName) == linked.end()) continue;
                material.textureUnit = static_cast<unsigned int>(j + 1);
                log_file << "Texture on unit " << material.textureUnit << " (UV set \""
                         << logText(extras.uvSets[j].name.asChar()) << "\")" << std::endl;
                break;
            }

            // Corners wait in small groups for the table, which fetches what a group
            // needs from memory before it looks.
            SetBuild& build = workers.start(3 * static_cast<std::size_t>(polygonCount), meshName);
            const DropUnlessClosed unfinished{workers, build};
            build.extras.reset(extras.colors, static_cast<unsigned int>(extras.uvSets.size()));
            std::vector<float> cornerExtras(build.extras.width());
            // Without lit materials the shader's colour tints the vertices' own.
            const float tint[3] = {materials ? 1.0f : material.color[0], materials ? 1.0f : material.color[1],
                                   materials ? 1.0f : material.color[2]};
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
                const int face = extras.any() ? piter.index() : 0;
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
                    if (!extras.any()) continue;
                    float* values = cornerExtras.data();
                    if (extras.colors) {
                        cornerColor(mesh, extras, face, static_cast<int>(k), values);
                        for (int c = 0; c < 3; ++c) values[c] = unitRange(values[c] * tint[c]);
                        values += 4;
                    }
                    for (const MeshExtras::UVSet& set : extras.uvSets) {
                        cornerUV(mesh, set, face, static_cast<int>(k), values, nonFinite.texCoords);
                        values += 2;
                    }
                    CornerExtras::encode(build.extras.number(cornerExtras.data()), corner.texCoord2);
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
