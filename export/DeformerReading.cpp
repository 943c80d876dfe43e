// The skin and blend shape on an exported mesh, found through the dependency graph and
// read through the host's deformer function sets, as plain records for the walk and
// the animation. A chain the export cannot play as the host evaluates it leaves the
// mesh still, as at the current frame, with a warning.
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MVector.h>
#include <maya/MVectorArray.h>

#include <osg/BoundingBox>

#include <algorithm>
#include <string>
#include <vector>

#include "export/Deformation.h"
#include "export/HostMatrix.h"
#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

// Expands the upper-left 3x3 along its first row, so translation plays no part. The sign is what
// matters here: a scale of (-1, 1, 1) gives -1 and mirrors the mesh, while two negative axes give
// +1 and do not.
double det3(const osg::Matrixd& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

std::string nameOf(const MObject& node) {
    MObject held(node);
    return MFnDependencyNode(held).name().asChar();
}

MObject currentNode(MItDependencyGraph& it) {
#if MAYA_API_VERSION >= 20190000
    return it.currentItem();
#else
    return it.thisNode();
#endif
}

// The nodes of that type upstream of node, through nodes of any type.
std::vector<MObject> upstream(const MObject& node, MFn::Type type) {
    std::vector<MObject> found;
    MObject root(node);
    MStatus status;
    MItDependencyGraph it(root, type, MItDependencyGraph::kUpstream, MItDependencyGraph::kDepthFirst,
                          MItDependencyGraph::kNodeLevel, &status);
    // An iterator that fails gives an empty list, so a caller sees the same as for a node with
    // nothing of that type above it.
    if (status != MS::kSuccess) return found;
    // Without this, a node of another type would end its branch of the walk, and a deformer behind
    // it would not be found.
    it.disablePruningOnFilter();
    for (; !it.isDone(); it.next()) {
        MObject item = currentNode(it);
        // The walk starts at the root, which would be listed too if it had the wanted type.
        if (!(item == node)) found.push_back(item);
    }
    return found;
}

// The mesh's face-vertices; false when the host cannot give them.
bool readCorners(const MObject& mesh, CornerTable& table) {
    MStatus status;
    MItMeshPolygon face(mesh, &status);
    if (status != MS::kSuccess) return false;
    MObject held(mesh);
    table.pointCount = static_cast<std::size_t>(MFnMesh(held).numVertices());
    MPointArray points;
    MVectorArray normals;
    for (; !face.isDone(); face.next()) {
        // A face is known by where its corners begin. A quad followed by a triangle gives 0, 4
        // and, with the closing entry added after the loop, 7, so face f runs from faceStart[f] up
        // to faceStart[f + 1].
        table.faceStart.push_back(static_cast<std::uint32_t>(table.positions.size()));
        face.getPoints(points, MSpace::kObject);
        face.getNormals(normals, MSpace::kObject);
        for (unsigned int k = 0; k < points.length(); ++k) {
            const int point = face.vertexIndex(static_cast<int>(k), &status);
            // pointPositions and missAtCurrentTime index their arrays by these numbers without a
            // check of their own, so one out of range must end the reading here. The table is then
            // half filled and must not be used.
            if (status != MS::kSuccess || point < 0 || static_cast<std::size_t>(point) >= table.pointCount) return false;
            table.points.push_back(static_cast<std::uint32_t>(point));
            table.positions.emplace_back(points[k][0], points[k][1], points[k][2]);
            // A corner the host gives no normal for gets a zero one, which keeps normals as long
            // as positions and points.
            const MVector n = k < normals.length() ? normals[k] : MVector();
            table.normals.emplace_back(n[0], n[1], n[2]);
        }
    }
    table.faceStart.push_back(static_cast<std::uint32_t>(table.positions.size()));
    return true;
}

// Compares the point count, the face boundaries and the points in corner order, but no positions.
// When it holds, corner c means the same corner in both tables, so shapes can be combined by
// index.
bool sameFaces(const CornerTable& a, const CornerTable& b) {
    return a.pointCount == b.pointCount && a.faceStart == b.faceStart && a.points == b.points;
}

// A negative element reads the plug itself; zero or more reads that element of an array plug. On
// failure the matrix is left as it was.
bool matrixPlug(const MFnDependencyNode& node, const char* name, int element, osg::Matrixd& matrix) {
    MStatus status;
    MPlug plug = node.findPlug(name, /* wantNetworkedPlug */ false, &status);
    if (status != MS::kSuccess) return false;
    if (element >= 0) {
        // Logical indices can have gaps: elements 0, 2 and 5 sit at physical places 0, 1 and 2, so
        // a physical lookup would fetch another element's matrix.
        plug = plug.elementByLogicalIndex(static_cast<unsigned int>(element), &status);
        if (status != MS::kSuccess) return false;
    }
    MObject data = plug.asMObject();
    MFnMatrixData matrixData(data, &status);
    if (status != MS::kSuccess) return false;
    const MMatrix& m = matrixData.matrix(&status);
    if (status != MS::kSuccess) return false;
    matrix = toOsg(m);
    return true;
}

// A point's place in each table: the first corner at it.
std::vector<osg::Vec3d> pointPositions(const CornerTable& table) {
    // A point that no face uses stays at the origin. That does no harm to the miss, which is
    // measured at face corners only.
    std::vector<osg::Vec3d> points(table.pointCount);
    std::vector<bool> seen(table.pointCount, false);
    for (std::size_t c = 0; c < table.points.size(); ++c)
        if (!seen[table.points[c]]) {
            seen[table.points[c]] = true;
            points[table.points[c]] = table.positions[c];
        }
    return points;
}

// How far the records, evaluated as the host evaluates its chain, miss the mesh's
// points at the current time, as a share of the mesh's size: more than rounding when
// the chain holds what the records leave out (a tweak's offsets, painted target
// weights, in-between shapes).
double missAtCurrentTime(const MeshDeformation& deformation, const CornerTable& visible) {
    std::vector<osg::Vec3d> points = pointPositions(deformation.bind);
    if (const BlendRecord* blend = deformation.blend.get()) {
        const double envelope = MFnGeometryFilter(blend->node).envelope();
        MFnBlendShapeDeformer fn(blend->node);
        // Offsets are taken from this unmoved copy so that targets add up. With a base at 0,
        // targets at 1 and 2 and weights of 0.5 each, the point lands at 0.5 + 1 = 1.5; measured
        // from the moving point it would land at 1.25.
        const std::vector<osg::Vec3d> base = points;
        for (std::size_t t = 0; t < blend->targets.size(); ++t) {
            const double weight = envelope * fn.weight(blend->weightIndices[t]);
            const std::vector<osg::Vec3d> target = pointPositions(blend->targets[t]);
            for (std::size_t p = 0; p < points.size(); ++p) points[p] += (target[p] - base[p]) * weight;
        }
    }
    // The skin takes the blended points, so this must follow the blend; readDeformation turns away
    // a chain in the other order.
    if (const SkinRecord* skin = deformation.skin.get()) {
        const osg::Matrixd unbind = osg::Matrixd::inverse(skin->geomMatrix);
        std::vector<osg::Matrixd> bones;
        // Points are row vectors, so the product reads left to right: into the space of the bind,
        // into the influence's own space, out to the world by its current matrix, then back to the
        // mesh's space. While an influence stands where it was bound, the middle two cancel and
        // the point does not move.
        for (std::size_t j = 0; j < skin->influences.size(); ++j)
            bones.push_back(skin->geomMatrix * skin->bindPre[j] * toOsg(skin->influences[j].inclusiveMatrix()) * unbind);
        for (std::size_t p = 0; p < points.size(); ++p) {
            const auto& weights = skin->weights[p];
            // A point without weights keeps its place; the empty sum below would otherwise pull it
            // to the origin.
            if (weights.empty()) continue;
            double sum = 0;
            for (const auto& [j, w] : weights) sum += w;
            // Only mode 2 divides by the sum: weights of 0.6 and 0.6 then count as 0.5 each. In
            // other modes the weights count as stored, and a sum of zero is not divided by.
            const double divide = skin->normalize == 2 && sum != 0.0 ? sum : 1.0;
            osg::Vec3d skinned;
            for (const auto& [j, w] : weights) skinned += (points[p] * bones[j]) * (w / divide);
            // The envelope slides between the unskinned point at 0 and the fully skinned one at 1.
            points[p] += (skinned - points[p]) * skin->envelope;
        }
    }
    osg::BoundingBoxd box;
    double miss = 0;
    for (std::size_t c = 0; c < visible.points.size(); ++c) {
        box.expandBy(visible.positions[c]);
        miss = std::max(miss, (points[visible.points[c]] - visible.positions[c]).length());
    }
    // The size is the diagonal of the visible mesh's box. With no corners, or all of them in one
    // spot, it is 0 and the miss is returned as a plain distance.
    const double size = box.valid() ? (box._max - box._min).length() : 0.0;
    return size > 0 ? miss / size : miss;
}

}  // namespace

// Each way out returns true, so out alone tells the result: it stays null for a mesh without
// deformers and for a chain that is refused with a warning, and is filled only at the very end,
// once all records are complete.
bool OSGTranslator::readDeformation(const MDagPath& meshPath, std::unique_ptr<MeshDeformation>& out) {
    out.reset();
    const MObject meshNode = meshPath.node();
    const std::string meshName = MFnDagNode(meshPath).name().asChar();
    const std::string shown = "\"" + logText(meshName) + "\"";
    // The deformers whose results reach this mesh.
    std::vector<MObject> chain;
    for (const MObject& node : upstream(meshNode, MFn::kGeometryFilt)) {
        MStatus status;
        MFnGeometryFilter filter(node, &status);
        if (status != MS::kSuccess) continue;
        // The upstream search also meets deformers that shape other meshes feeding this one, such
        // as a blend target's own. They have no output index for this mesh and are passed over.
        filter.indexForOutputShape(meshNode, &status);
        if (status == MS::kSuccess) chain.push_back(node);
    }
    if (chain.empty()) return true;

    MObject skinNode, blendNode;
    for (const MObject& node : chain) {
        MObject* slot = node.hasFn(MFn::kSkinClusterFilter) ? &skinNode
                        : node.hasFn(MFn::kBlendShape)     ? &blendNode
                                                            : nullptr;
        // No slot means a deformer of a kind the records cannot hold; a filled slot means a second
        // skin or blend shape. Either one refuses the whole chain, even if the rest could be
        // played.
        if (!slot || !slot->isNull()) {
            MObject held(node);
            log_file << "WARNING: animation: " << shown << " is deformed by \"" << logText(nameOf(node)) << "\" ("
                     << logText(MFnDependencyNode(held).typeName().asChar())
                     << (slot ? ", a second of its kind" : "")
                     << "), which the export cannot play; it is written still, as at the current frame" << std::endl;
            return true;
        }
        *slot = node;
    }
    if (!skinNode.isNull() && !blendNode.isNull()) {
        bool blendFirst = false;
        // A blend shape found upstream of the skin feeds it, and so acts first.
        for (const MObject& node : upstream(skinNode, MFn::kBlendShape)) blendFirst = blendFirst || node == blendNode;
        if (!blendFirst) {
            log_file << "WARNING: animation: the blend shape \"" << logText(nameOf(blendNode)) << "\" on " << shown
                     << " acts after its skin, which osgAnimation cannot play; it is written still, as at the current "
                        "frame"
                     << std::endl;
            return true;
        }
    }

    auto deformation = std::make_unique<MeshDeformation>();
    CornerTable visible;  // the mesh as the host shows it now
    deformation->mesh = meshPath;
    deformation->meshName = meshName;
    // Returns true so that "return cannot(...)" logs the reason and leaves in one step, with out
    // still null.
    const auto cannot = [&](const std::string& why) {
        log_file << "WARNING: animation: " << shown << ": " << why << "; it is written still, as at the current frame"
                 << std::endl;
        return true;
    };

    // The bind shape: what the first deformer of the chain takes in.
    {
        // When both are present the blend shape is known by now to come first, so its input is the
        // shape before either acts.
        const MObject& first = blendNode.isNull() ? skinNode : blendNode;
        MStatus status;
        MFnGeometryFilter filter(first, &status);
        const unsigned int index = filter.indexForOutputShape(meshNode, &status);
        const MObject input = status == MS::kSuccess ? filter.inputShapeAtIndex(index, &status) : MObject();
        if (status != MS::kSuccess || input.isNull() || !input.hasFn(MFn::kMesh))
            return cannot("the host gives no input mesh of \"" + logText(nameOf(first)) + "\"");
        if (!readCorners(input, deformation->bind) || !readCorners(meshNode, visible))
            return cannot("the host cannot give the faces of its bind shape");
        // The records go by the bind shape's corner and point numbers, and missAtCurrentTime looks
        // up bind points by the visible mesh's numbers, so the two must agree.
        if (!sameFaces(deformation->bind, visible))
            return cannot("its bind shape \"" + logText(nameOf(input)) + "\" has other faces than the mesh");
    }

    if (!blendNode.isNull()) {
        auto blend = std::make_unique<BlendRecord>();
        blend->node = blendNode;
        blend->name = nameOf(blendNode);
        MStatus status;
        MFnBlendShapeDeformer fn(blendNode, &status);
        MIntArray indices;
        if (status != MS::kSuccess || fn.weightIndexList(indices) != MS::kSuccess)
            return cannot("the host cannot list the targets of \"" + logText(blend->name) + "\"");
        // The list holds logical weight indices, which may skip numbers. For 0, 1 and 3, the third
        // target is stored at place 2 with weight index 3, and its weight must be read by that 3.
        for (unsigned int i = 0; i < indices.length(); ++i) {
            MObjectArray targets;
            if (fn.getTargets(meshNode, indices[i], targets) != MS::kSuccess || targets.length() == 0)
                return cannot("the target " + std::to_string(indices[i]) + " of \"" + logText(blend->name) +
                              "\" has no mesh the host gives");
            if (targets.length() > 1)
                log_file << "WARNING: animation: the target " << indices[i] << " of \"" << logText(blend->name)
                         << "\" has " << targets.length() - 1
                         << " in-between shapes, which are left out: its weight blends to the full target alone"
                         << std::endl;
            // The last object is taken as the full target and those before it as in-betweens: of
            // three, the third is read and two are reported as left out.
            const MObject target = targets[targets.length() - 1];
            CornerTable table;
            if (!readCorners(target, table) || !sameFaces(table, deformation->bind))
                return cannot("the target \"" + logText(nameOf(target)) + "\" has other faces than its bind shape");
            blend->weightIndices.push_back(static_cast<unsigned int>(indices[i]));
            blend->targets.push_back(std::move(table));
            blend->targetNames.push_back(nameOf(target));
        }
        deformation->blend = std::move(blend);
    }

    if (!skinNode.isNull()) {
        auto skin = std::make_unique<SkinRecord>();
        skin->node = skinNode;
        skin->name = nameOf(skinNode);
        const std::string skinShown = "\"" + logText(skin->name) + "\"";
        MStatus status;
        MFnSkinCluster fn(skinNode, &status);
        MDagPathArray influences;
        const unsigned int count = status == MS::kSuccess ? fn.influenceObjects(influences, &status) : 0;
        if (status != MS::kSuccess || count == 0) return cannot("the host gives no influence of the skin " + skinShown);
        for (unsigned int j = 0; j < influences.length(); ++j) {
            const MDagPath& influence = influences[j];
            if (!influence.hasFn(MFn::kTransform))
                return cannot("the influence \"" + logText(influence.fullPathName().asChar()) + "\" of " + skinShown +
                              " is not a transform");
            // The logical index addresses bindPreMatrix and can differ from j, the place in the
            // influence list. Influences, bindPre and the weight pairs all go by j, so they must
            // be filled in step.
            const unsigned int logical = fn.indexForInfluenceObject(influence, &status);
            osg::Matrixd bindPre;
            if (status != MS::kSuccess || !matrixPlug(fn, "bindPreMatrix", static_cast<int>(logical), bindPre))
                return cannot("the host gives no bind matrix of \"" + logText(influence.fullPathName().asChar()) +
                              "\" in " + skinShown);
            skin->influences.push_back(influence);
            skin->bindPre.push_back(bindPre);
        }
        if (!matrixPlug(fn, "geomMatrix", -1, skin->geomMatrix))
            return cannot("the host gives no geometry matrix of " + skinShown);
        // Stays 1 when the attribute cannot be found, and the weights are then not divided by
        // their sum.
        double normalize = 1;
        MPlug normalizePlug = fn.findPlug("normalizeWeights", /* wantNetworkedPlug */ false, &status);
        if (status == MS::kSuccess) normalizePlug.getValue(normalize);
        skin->normalize = static_cast<int>(normalize);
        skin->envelope = fn.envelope();

        const std::size_t points = deformation->bind.pointCount;
        MFnSingleIndexedComponent component;
        MObject all = component.create(MFn::kMeshVertComponent, &status);
        // Marks the component as complete, covering all points without listing them one by one.
        if (status == MS::kSuccess) status = component.setCompleteData(static_cast<int>(points));
        MDoubleArray weights;
        unsigned int perPoint = 0;
        if (status == MS::kSuccess) status = fn.getWeights(meshPath, all, weights, perPoint);
        // The loop below steps through the array by count, so a different row width or length
        // would give points the wrong weights or read past the end.
        if (status != MS::kSuccess || perPoint != count || weights.length() != points * count)
            return cannot("the host gives no weights of " + skinShown + " for its " + std::to_string(points) + " points");
        skin->weights.resize(points);
        for (std::size_t p = 0; p < points; ++p)
            for (unsigned int j = 0; j < count; ++j) {
                // The weights lie in one row per point: with 3 influences, those of point 2 are at
                // 6, 7 and 8. Zeros are dropped, so a point's list may be short or empty.
                const double w = weights[static_cast<unsigned int>(p * count + j)];
                if (w != 0.0) skin->weights[p].emplace_back(j, w);
            }
        // With a skin, the place and the mirroring come from the matrix the bind points pass
        // through first; without one, the mirroring comes from the mesh's current world matrix.
        deformation->place = skin->geomMatrix;
        deformation->mirrored = det3(skin->geomMatrix) < 0.0;
        deformation->skin = std::move(skin);
    } else {
        deformation->mirrored = meshPath.inclusiveMatrix().det3x3() < 0.0;
    }
    const double miss = missAtCurrentTime(*deformation, visible);
    // The limit is relative: on a mesh 10 units across, a miss above 0.001 is told. The negated
    // test also holds for NaN, which "miss > 1e-4" would let pass. This only warns; the
    // deformation is still handed over.
    if (!(miss <= 1e-4))
        log_file << "WARNING: animation: " << shown << ": its deformers as written miss the host's points by " << miss
                 << " of its size at the current frame (the chain holds what the export does not write: a tweak's "
                    "offsets, painted target weights or in-between shapes)"
                 << std::endl;
    out = std::move(deformation);
    return true;
}
