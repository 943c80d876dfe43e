// The exported part of the DAG kept as a hierarchy: a matrix transform per transform,
// named and with its local matrix, and a geode per shape, shared by its instances.
// A shape's triangles are wound for the mirroring of the transforms above it, so a
// shape or transform reached both mirrored and not is written once for each.
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/StateSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/HierarchyDepth.h"
#include "export/HostMatrix.h"
#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

// What a transform does to the length of the normals below it, in rising order of
// what it takes to make them unit length again.
enum class Scaling { None, Uniform, Other };

// Uniform: a rotation (mirrored or not) times one scale. Matrices read from files of
// single-precision numbers are rigid to about 1e-7.
Scaling scalingOf(const osg::Matrixd& m) {
    double dot[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dot[i][j] = m(i, 0) * m(j, 0) + m(i, 1) * m(j, 1) + m(i, 2) * m(j, 2);
    const double square = (dot[0][0] + dot[1][1] + dot[2][2]) / 3.0;
    if (!(square > 0.0) || !std::isfinite(square)) return Scaling::Other;
    const double tolerance = 1e-6;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(dot[i][j] - (i == j ? square : 0.0)) > tolerance * square) return Scaling::Other;
    return std::abs(square - 1.0) > tolerance ? Scaling::Uniform : Scaling::None;
}

// Whether the path reaches its end mirrored, as the mesh walk tells it.
bool mirrors(const MDagPath& path) { return path.inclusiveMatrix().det3x3() < 0.0; }

// DAG nodes told apart by a number each, found by name and then by the host's own
// comparison of objects: a node's full path name, its other unique name, grows with
// its depth, and a chain thousands deep would be quadratic in time and memory.
class DagNodeNumbers {
public:
    std::size_t numberOf(const MObject& node, const std::string& name) {
        const auto range = byName_.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.node == node) return it->second.number;
        byName_.emplace(name, Entry{node, count_});
        return count_++;
    }

private:
    struct Entry {
        MObject node;
        std::size_t number;
    };
    std::unordered_multimap<std::string, Entry> byName_;
    std::size_t count_ = 0;
};

class Hierarchy {
public:
    // keep: the transforms made are listed in kept(), for the animation.
    Hierarchy(osg::Group& root, const SceneSpace& space, bool selection, bool keep)
        : root_(root), space_(space), selection_(selection), keep_(keep) {}

    // The geode the mesh path is converted into, linked below its transforms; null when
    // an instance with the same shading has been converted into it already.
    osg::Geode* geodeFor(const MDagPath& meshPath) {
        const bool mirrored = mirrors(meshPath);
        osg::Group* parent = transformsAbove(meshPath, mirrored);
        const std::string key = shapeKey(meshPath) + (mirrored ? "\nmirrored" : "");
        auto found = geodes_.find(key);
        const bool fresh = found == geodes_.end();
        if (fresh) {
            osg::ref_ptr<osg::Geode> geode = new osg::Geode();
            geode->setName(MFnDagNode(meshPath).name().asChar());
            found = geodes_.emplace(key, geode).first;
        }
        link(*parent, *found->second);
        return fresh ? found->second.get() : nullptr;
    }

    // The transform a light source of the shape path goes below.
    osg::Group* parentFor(const MDagPath& shapePath) { return transformsAbove(shapePath, mirrors(shapePath)); }

    // The most that any written transform scales by.
    Scaling scaling() const { return scaling_; }

    const std::vector<KeptTransform>& kept() const { return kept_; }

    // The matrix written for the transform at the end of path, at the current time;
    // the scaling counts it.
    osg::Matrixd matrixOf(const MDagPath& path, bool top) {
        MMatrix local = selection_ ? path.inclusiveMatrix() : MFnDagNode(path).transformationMatrix();
        for (unsigned int c = 0; c < 3; ++c) local(3, c) *= space_.scale;
        osg::Matrixd matrix = toOsg(local);
        if (space_.zUp && top) matrix = matrix * space_.topTurn();
        scaling_ = std::max(scaling_, scalingOf(matrix));
        return matrix;
    }

private:
    // The transforms on the path from the top, each made once and linked below the one
    // before; a selection keeps only the selected transform, at its world place. Each
    // step costs the same at any depth: the mirroring of the path to each transform is
    // the mesh path's, turned back by each mirroring transform on the way up.
    osg::Group* transformsAbove(const MDagPath& meshPath, bool meshMirrored) {
        struct Step {
            MDagPath path;
            std::string key;
        };
        std::vector<Step> chain;
        MDagPath p(meshPath);
        bool mirrored = meshMirrored;  // a shape's own transformation is the identity
        while (p.pop() == MS::kSuccess && p.length() > 0) {
            MFnDagNode node(p);
            // A selected transform is kept once per path, so the mirroring on the way
            // to it is the path's own.
            chain.push_back({p, selection_ ? std::string(p.fullPathName().asChar())
                                           : nodeKey(p) + (mirrored ? "\nmirrored" : "")});
            if (selection_) break;
            if (node.transformationMatrix().det3x3() < 0.0) mirrored = !mirrored;
        }
        osg::Group* parent = &root_;
        for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
            const MDagPath& path = step->path;
            const std::string& key = step->key;
            auto found = transforms_.find(key);
            if (found == transforms_.end()) {
                const bool top = parent == &root_;
                osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(matrixOf(path, top));
                transform->setName(MFnDagNode(path).name().asChar());
                found = transforms_.emplace(key, transform).first;
                if (keep_) kept_.push_back({path, selection_ ? key : nodeKey(path), transform.get(), top, selection_});
            }
            link(*parent, *found->second);
            parent = found->second.get();
        }
        return parent;
    }

    // A DAG node's own key, whichever path reached it.
    std::string nodeKey(const MDagPath& path) {
        return "#" + std::to_string(numbers_.numberOf(path.node(), MFnDagNode(path).name().asChar()));
    }

    // The shape and the shading of this instance: the sets and the faces in each, so
    // that instances shaded alike share one geode.
    std::string shapeKey(const MDagPath& meshPath) {
        MFnMesh mesh(meshPath);
        std::string key = nodeKey(meshPath);
        if (!meshPath.isInstanced()) return key;
        MObjectArray sets, components;
        mesh.getConnectedSetsAndMembers(meshPath.instanceNumber(), sets, components, true);
        for (unsigned int i = 0; i < sets.length(); ++i) {
            key += '\n' + std::string(MFnDependencyNode(sets[i]).name().asChar()) + ':';
            MObject component = i < components.length() ? components[i] : MObject::kNullObj;
            if (component.isNull()) continue;  // the whole instance
            for (MItMeshPolygon face(meshPath, component); !face.isDone(); face.next())
                key += std::to_string(face.index()) + ',';
        }
        return key;
    }

    void link(osg::Group& parent, osg::Node& child) {
        if (links_.insert({&parent, &child}).second) parent.addChild(&child);
    }

    osg::Group& root_;
    SceneSpace space_;
    bool selection_;
    bool keep_;
    std::vector<KeptTransform> kept_;
    Scaling scaling_ = Scaling::None;
    DagNodeNumbers numbers_;
    std::unordered_map<std::string, osg::ref_ptr<osg::MatrixTransform>> transforms_;
    std::unordered_map<std::string, osg::ref_ptr<osg::Geode>> geodes_;
    std::set<std::pair<const osg::Group*, const osg::Node*>> links_;
};

}  // namespace

namespace {

// The deepest chain of nodes below root, each shared node measured once.
std::size_t depthBelow(const osg::Node& root) {
    std::unordered_map<const osg::Node*, std::size_t> depths;  // of the nodes done
    std::vector<std::pair<const osg::Node*, bool>> stack{{&root, false}};  // childrenDone
    while (!stack.empty()) {
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (depths.count(node)) continue;
        const osg::Group* group = node->asGroup();
        if (!childrenDone && group && group->getNumChildren() > 0) {
            stack.push_back({node, true});
            for (unsigned int i = 0; i < group->getNumChildren(); ++i) stack.push_back({group->getChild(i), false});
            continue;
        }
        std::size_t deepest = 0;
        if (group)
            for (unsigned int i = 0; i < group->getNumChildren(); ++i)
                deepest = std::max(deepest, depths[group->getChild(i)] + 1);
        depths[node] = deepest;
    }
    return depths[&root];
}

}  // namespace

// Measured with a chain of matrix transforms and the 8 MB stack of a program's main
// thread: the serializers of .osgb, .osgt and .osgx overflow it when writing about
// 6,400 levels; .ive writes and reads 14,000; the .osg writer indents each level, so
// its file grows with the square of the depth (10,000 levels: 1.3 GB) and its reader
// overflows between 14,000 and 20,000. The limits leave room for a host whose stack
// is already partly used when it calls the export.
std::string hierarchyDepthProblem(const osg::Node& root, const std::string& extension) {
    const std::size_t limit = extension == "ive" ? 10000 : 4000;
    const std::size_t depth = depthBelow(root);
    if (depth <= limit) return "";
    return "the scene is " + std::to_string(depth) + " levels deep, and OpenSceneGraph cannot write a ." + extension +
           " file of more than " + std::to_string(limit) + " levels and read it back (its writer and reader go one " +
           "call deeper for each level)";
}

bool OSGTranslator::convertHierarchy(osg::ref_ptr<osg::Node>& root, const std::vector<MDagPath>& meshes,
                                     const std::vector<MDagPath>& lightPaths, FileAccessMode mode) {
    osg::ref_ptr<osg::Group> group = new osg::Group();
    group->setName("Exported From Maya");
    root = group;
    Hierarchy hierarchy(*group, sceneSpace, mode == kExportActiveAccessMode, animation.enabled);
    deformations.clear();
    deformationByNode.clear();
    bonesMade = false;
    bool complete = !animation.enabled || readDeformations(meshes);
    // A skinned mesh goes into a geode of its own, which its skeleton takes; its other
    // instances are written still.
    const auto geodeFor = [this, &hierarchy](const MDagPath& path) -> osg::Geode* {
        walkingDeformation = deformationOf(path);
        if (walkingDeformation && walkingDeformation->skin) {
            if (!walkingDeformation->rigGeode.valid()) {
                walkingDeformation->rigGeode = new osg::Geode();
                walkingDeformation->rigGeode->setName(MFnDagNode(path).name().asChar());
                return walkingDeformation->rigGeode.get();
            }
            log_file << "WARNING: animation: \"" << logText(walkingDeformation->meshName) << "\" is instanced: "
                     << logText(path.fullPathName().asChar())
                     << " is written still, as at the current frame; its rig is the first instance's" << std::endl;
            walkingDeformation = nullptr;
        }
        osg::Geode* geode = hierarchy.geodeFor(path);
        if (!geode) walkingDeformation = nullptr;
        return geode;
    };
    complete = complete && convertMeshes(meshes, geodeFor);
    walkingDeformation = nullptr;
    // Before the animation, so that the transforms of the lights move too.
    if (complete && !lightPaths.empty())
        addLights(*group, lightPaths, [&hierarchy](const MDagPath& path) { return hierarchy.parentFor(path); });
    if (complete && animation.enabled) {
        const DeformerTracks tracks = prepareDeformations(*group);
        complete = animateHierarchy(
            *group, hierarchy.kept(),
            [&hierarchy](const KeptTransform& transform) { return hierarchy.matrixOf(transform.path, transform.top); },
            tracks);
        if (complete) finishDeformations();
    }
    deformations.clear();
    deformationByNode.clear();
    // The normals are unit length in the shapes' own space; under a scaling transform
    // they light as if too long or too short unless the renderer mends them.
    if (hierarchy.scaling() == Scaling::Uniform)
        group->getOrCreateStateSet()->setMode(GL_RESCALE_NORMAL, osg::StateAttribute::ON);
    else if (hierarchy.scaling() == Scaling::Other)
        group->getOrCreateStateSet()->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
    return complete;
}
