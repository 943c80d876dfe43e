// Skins and blend shapes as osgAnimation plays them. Each skinned mesh's shading sets
// become RigGeometry over the bind shape below a Skeleton of Bones, one skeleton per
// group of joint chains that skins share; each blend-shaped one's, MorphGeometry (the
// rig's source where both act), whose weights an UpdateMorph on its geode takes from
// the animation.
//
// Placement. A skin gives, for row vectors and a bind point p,
//     world(p) = sum_j w_j p G B_j W_j(t) G^-1 M(t)
// (G the shape's world when bound, B_j the bind matrices, W_j(t) the joints' worlds,
// M(t) the mesh's world). The skeleton's space is the world: the rig's source is p G,
// each bone's inverse bind matrix is B_j, a root bone's matrix is W_root(t) G^-1 M(t)
// and every other bone's is W_j(t) W_parent(t)^-1, so that osgAnimation's sum over the
// bones, sum_j w_j (p G) B_j (W_j(t) G^-1 M(t)), is the host's to the last digit of
// its rounding. Metres scale every translation by the same factor, which leaves the
// sum alone; Z-up is the skeleton's own matrix. The mesh's move since binding (G^-1 M)
// rides on the root bones, so it must be the same for every skin of a skeleton.
#include <maya/MAnimUtil.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MObject.h>
#include <maya/MFnDagNode.h>
#include <maya/MMatrix.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osgAnimation/Bone>
#include <osgAnimation/MorphGeometry>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/Skeleton>
#include <osgAnimation/VertexInfluence>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/Deformation.h"
#include "export/HostMatrix.h"
#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

osg::Matrixd scaledTranslation(osg::Matrixd m, double scale) {
    for (int c = 0; c < 3; ++c) m(3, c) *= scale;
    return m;
}

std::string nodeKey(const MDagPath& path) { return path.fullPathName().asChar(); }

struct BoneInfo {
    MDagPath path;
    int parent = -1;
    int root = 0;  // the bone at the top of its chain
    osg::ref_ptr<osgAnimation::Bone> bone;
    bool bound = false;  // its inverse bind matrix is a skin's
    osg::Matrixd invBind;
};

// Union of the chains that one skin binds together.
int groupOf(std::vector<int>& group, int i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
}

}  // namespace

bool OSGTranslator::readDeformations(const std::vector<MDagPath>& meshes) {
    deformations.clear();
    deformationByNode.clear();
    walkingDeformation = nullptr;
    for (const MDagPath& path : meshes) {
        MObject node = path.node();
        const std::string key = MFnDagNode(node).fullPathName().asChar();
        if (deformationByNode.count(key)) continue;
        std::unique_ptr<MeshDeformation> deformation;
        if (!readDeformation(path, deformation)) return false;
        if (!deformation) continue;
        deformationByNode.emplace(key, deformations.size());
        deformations.push_back(std::move(deformation));
    }
    return true;
}

MeshDeformation* OSGTranslator::deformationOf(const MDagPath& path) {
    if (deformations.empty()) return nullptr;
    MObject node = path.node();
    const auto found = deformationByNode.find(MFnDagNode(node).fullPathName().asChar());
    return found == deformationByNode.end() ? nullptr : deformations[found->second].get();
}

DeformerTracks OSGTranslator::prepareDeformations(osg::Group& root) {
    DeformerTracks tracks;
    addWeightTracks(tracks);
    const double scale = sceneSpace.scale;
    std::vector<BoneInfo> bones;
    std::unordered_map<std::string, int> byKey;
    // The bone of a transform, made with those of the joints above it.
    std::function<int(const MDagPath&)> boneOf = [&](const MDagPath& path) -> int {
        const std::string key = nodeKey(path);
        const auto found = byKey.find(key);
        if (found != byKey.end()) return found->second;
        MDagPath parent(path);
        int parentBone = -1;
        if (parent.pop() == MS::kSuccess && parent.length() > 0 && parent.hasFn(MFn::kJoint)) parentBone = boneOf(parent);
        const int index = static_cast<int>(bones.size());
        bones.emplace_back();
        bones.back().path = path;
        bones.back().parent = parentBone;
        bones.back().root = parentBone < 0 ? index : bones[parentBone].root;
        byKey.emplace(key, index);
        return index;
    };

    std::vector<MeshDeformation*> skins;
    std::vector<std::vector<int>> influenceBones;  // per skin
    for (const std::unique_ptr<MeshDeformation>& deformation : deformations) {
        if (!deformation->skin || !deformation->rigGeode.valid()) continue;
        skins.push_back(deformation.get());
        std::vector<int> used;
        const SkinRecord& skin = *deformation->skin;
        for (std::size_t j = 0; j < skin.influences.size(); ++j) {
            const int b = boneOf(skin.influences[j]);
            used.push_back(b);
            const osg::Matrixd invBind = scaledTranslation(skin.bindPre[j], scale);
            BoneInfo& bone = bones[b];
            if (!bone.bound) {
                bone.bound = true;
                bone.invBind = invBind;
            } else if (bone.invBind.compare(invBind) != 0) {
                log_file << "WARNING: animation: \"" << logText(nodeKey(bone.path)) << "\" is bound otherwise by the skin \""
                         << logText(skin.name) << "\"; its bone keeps the bind matrix of the first skin" << std::endl;
            }
        }
        influenceBones.push_back(std::move(used));
    }
    if (bones.empty()) return tracks;
    bonesMade = true;

    // The skeletons: root chains that a skin binds together share one.
    std::vector<int> group(bones.size());
    std::iota(group.begin(), group.end(), 0);
    for (const std::vector<int>& used : influenceBones)
        for (const int b : used) group[groupOf(group, bones[b].root)] = groupOf(group, bones[used.front()].root);
    std::map<int, osg::ref_ptr<osgAnimation::Skeleton>> skeletons;  // by group
    std::map<int, const MeshDeformation*> firstSkin;
    for (std::size_t s = 0; s < skins.size(); ++s) {
        const int g = groupOf(group, bones[influenceBones[s].front()].root);
        if (!firstSkin.count(g)) firstSkin[g] = skins[s];
    }

    // Bone names are the joints' own, or their full paths where two share one.
    std::map<std::string, int> uses;
    for (const BoneInfo& bone : bones) ++uses[MFnDagNode(bone.path).name().asChar()];
    for (std::size_t b = 0; b < bones.size(); ++b) {
        BoneInfo& info = bones[b];
        const std::string name = MFnDagNode(info.path).name().asChar();
        info.bone = new osgAnimation::Bone(uses[name] > 1 ? nodeKey(info.path) : name);
        osg::Group* parent;
        if (info.parent >= 0) {
            parent = bones[info.parent].bone.get();
        } else {
            const int g = groupOf(group, static_cast<int>(b));
            osg::ref_ptr<osgAnimation::Skeleton>& skeleton = skeletons[g];
            if (!skeleton.valid()) {
                skeleton = new osgAnimation::Skeleton;
                skeleton->setDefaultUpdateCallback();
                if (sceneSpace.zUp) skeleton->setMatrix(sceneSpace.topTurn());
                root.addChild(skeleton.get());
            }
            parent = skeleton.get();
        }
        parent->addChild(info.bone.get());
    }

    // Each bone's matrix as the host moves its joint. The mesh's move since binding,
    // G^-1 M(t), is the first skin's of the skeleton.
    for (BoneInfo& info : bones) {
        const MDagPath joint = info.path;
        MStatus status;
        const bool animated = MAnimUtil::isAnimated(joint, /* checkParent */ true, &status) || status != MS::kSuccess;
        std::function<osg::Matrixd()> now;
        if (info.parent >= 0) {
            const MDagPath parent = bones[info.parent].path;
            now = [joint, parent, scale] {
                return scaledTranslation(toOsg(joint.inclusiveMatrix()) * osg::Matrixd::inverse(toOsg(parent.inclusiveMatrix())),
                                         scale);
            };
            tracks.bones.push_back({joint, "", info.bone.get(), animated, now});
        } else {
            const MeshDeformation* skin = firstSkin[groupOf(group, info.root)];
            const MDagPath mesh = skin->mesh;
            const osg::Matrixd unbind = osg::Matrixd::inverse(skin->skin->geomMatrix);
            now = [joint, mesh, unbind, scale] {
                return scaledTranslation(toOsg(joint.inclusiveMatrix()) * unbind * toOsg(mesh.inclusiveMatrix()), scale);
            };
            const bool meshMoves = MAnimUtil::isAnimated(mesh, /* checkParent */ true, &status) || status != MS::kSuccess;
            tracks.bones.push_back({joint, "", info.bone.get(), animated || meshMoves, now});
        }
        if (!info.bound) {
            // A joint on the way to an influence: its inverse bind matrix is its pose now.
            osg::Matrixd inSkeleton = now();
            for (int p = info.parent; p >= 0; p = bones[p].parent) inSkeleton = inSkeleton * tracks.bones[p].now();
            info.invBind = osg::Matrixd::inverse(inSkeleton);
        }
        info.bone->setInvBindMatrixInSkeletonSpace(info.invBind);
    }
    tracks.skeletons = skeletons.size();

    // Each skin's helper bones, after the joints' (osgAnimation updates a bone's
    // children in order, bones first); then the rigs' geodes below their skeletons.
    for (std::size_t s = 0; s < skins.size(); ++s) {
        MeshDeformation& deformation = *skins[s];
        const SkinRecord& skin = *deformation.skin;
        const int g = groupOf(group, bones[influenceBones[s].front()].root);
        bool rest = skin.envelope != 1.0, none = false;
        for (const auto& weights : skin.weights) {
            rest = rest || weights.empty();
            double sum = 0;
            for (const auto& [j, w] : weights) sum += w;
            none = none || (skin.normalize != 2 && std::abs(sum - 1.0) > 1e-9 && !weights.empty());
        }
        // In the skeleton's space each stands where the mesh's move since binding,
        // G^-1 M(t), puts it, as the host leaves a point in the mesh's own space.
        const MDagPath mesh = deformation.mesh;
        const osg::Matrixd unbind = osg::Matrixd::inverse(skin.geomMatrix);
        MStatus status;
        const bool meshMoves = MAnimUtil::isAnimated(mesh, /* checkParent */ true, &status) || status != MS::kSuccess;
        const auto helper = [&](const std::string& what, const osg::Matrixd& invBind) {
            osg::ref_ptr<osgAnimation::Bone> bone = new osgAnimation::Bone(skin.name + " (" + what + ")");
            bone->setInvBindMatrixInSkeletonSpace(scaledTranslation(invBind, scale));
            skeletons[g]->addChild(bone.get());
            tracks.bones.push_back({mesh, bone->getName(), bone.get(), meshMoves, [mesh, unbind, scale] {
                                        return scaledTranslation(unbind * toOsg(mesh.inclusiveMatrix()), scale);
                                    }});
            return bone->getName();
        };
        // The mesh's origin where it was bound: no share of the point's own place.
        osg::Matrixd origin(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        origin.setTrans(skin.geomMatrix.getTrans());
        deformation.restBone = rest ? helper("rest", osg::Matrixd()) : "";
        deformation.noneBone = none ? helper("none", origin) : "";
        deformation.boneNames.clear();
        for (const int b : influenceBones[s]) deformation.boneNames.push_back(bones[b].bone->getName());
    }
    for (std::size_t s = 0; s < skins.size(); ++s) {
        MeshDeformation& deformation = *skins[s];
        const int g = groupOf(group, bones[influenceBones[s].front()].root);
        skeletons[g]->addChild(deformation.rigGeode.get());
        const MeshDeformation* first = firstSkin[g];
        if (first != &deformation) {
            // The root bones follow the first skin's mesh; another that moved otherwise
            // since binding stands off by the difference.
            const osg::Matrixd a = osg::Matrixd::inverse(first->skin->geomMatrix) * toOsg(first->mesh.inclusiveMatrix());
            const osg::Matrixd b =
                osg::Matrixd::inverse(deformation.skin->geomMatrix) * toOsg(deformation.mesh.inclusiveMatrix());
            double off = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) off = std::max(off, std::abs(a(i, j) - b(i, j)));
            if (off > 1e-9)
                log_file << "WARNING: animation: \"" << logText(deformation.meshName) << "\" has moved otherwise than \""
                         << logText(first->meshName)
                         << "\" since they were bound to one skeleton; its rig follows the place of the latter"
                         << std::endl;
        }
    }
    return tracks;
}

void OSGTranslator::addWeightTracks(DeformerTracks& tracks) {
    std::map<std::string, int> uses;
    for (const std::unique_ptr<MeshDeformation>& deformation : deformations)
        if (deformation->blend && !deformation->sets.empty()) ++uses[deformation->blend->name];
    for (const std::unique_ptr<MeshDeformation>& deformation : deformations) {
        if (!deformation->blend || deformation->sets.empty()) continue;
        BlendRecord& blend = *deformation->blend;
        // One blend shape on several meshes drives each through a target of its own.
        blend.target = uses[blend.name] > 1 ? blend.name + ":" + deformation->meshName : blend.name;
        blend.held.assign(blend.weightIndices.size(), 0.0);
        blend.mirrored.clear();
        MStatus status;
        const bool animated = MAnimUtil::isAnimated(blend.node, /* checkParent */ false, &status) || status != MS::kSuccess;
        for (unsigned int t = 0; t < blend.weightIndices.size(); ++t) {
            const MObject node = blend.node;
            const unsigned int index = blend.weightIndices[t];
            BlendRecord* held = &blend;
            // The envelope scales every target's share alike, so it goes into the weights.
            tracks.weights.push_back({"the target \"" + logText(blend.targetNames[t]) + "\" of \"" + logText(blend.name) + "\"",
                                      blend.target, t, animated,
                                      [node, index] {
                                          return static_cast<double>(MFnBlendShapeDeformer(node).weight(index)) *
                                                 MFnGeometryFilter(node).envelope();
                                      },
                                      [held, t](double weight) { held->held[t] = weight; },
                                      [held, t] {
                                          held->mirrored.push_back(t);
                                          return static_cast<unsigned int>(held->targets.size() +
                                                                           held->mirrored.size() - 1);
                                      }});
        }
    }
}

namespace {

// The arrays, primitives and state of from, shared with to.
void share(osg::Geometry& to, osg::Geometry& from) {
    to.setName(from.getName());
    to.setStateSet(from.getStateSet());
    to.setVertexArray(from.getVertexArray());
    to.setNormalArray(from.getNormalArray(), osg::Array::BIND_PER_VERTEX);
    to.setColorArray(from.getColorArray(), osg::Array::BIND_OVERALL);
    for (unsigned int unit = 0; unit < from.getNumTexCoordArrays(); ++unit)
        to.setTexCoordArray(unit, from.getTexCoordArray(unit));
    to.getPrimitiveSetList() = from.getPrimitiveSetList();
}

// A target's positions and normals at the set's vertices, placed as the bind shape.
osg::ref_ptr<osg::Geometry> targetGeometry(const CornerTable& target, const std::string& name,
                                           const osg::UIntArray& sources, const osg::Matrixd& place, double scale,
                                           bool unitNormals) {
    const osg::Matrixd normalPlace = osg::Matrixd::inverse(place);
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array(sources.size());
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array(sources.size());
    for (std::size_t v = 0; v < sources.size(); ++v) {
        const std::uint32_t corner = sources[v];
        (*positions)[v] = target.positions[corner] * place * scale;
        osg::Vec3d n = osg::Matrixd::transform3x3(normalPlace, target.normals[corner]);
        if (unitNormals) n.normalize();
        (*normals)[v] = n;
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setName(name);
    geometry->setVertexArray(positions.get());
    geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    return geometry;
}

}  // namespace

void OSGTranslator::finishDeformations() {
    const double scale = sceneSpace.scale;
    for (const std::unique_ptr<MeshDeformation>& deformation : deformations) {
        if (deformation->sets.empty()) continue;
        const bool skinned = deformation->skin && bonesMade;
        const std::string shown = "\"" + logText(deformation->meshName) + "\"";
        for (const MeshDeformation::Set& set : deformation->sets) {
            const osg::UIntArray& sources = *set.sources;
            osg::ref_ptr<osg::Geometry> source = set.geometry;
            if (const BlendRecord* blend = deformation->blend.get()) {
                osg::ref_ptr<osgAnimation::MorphGeometry> morph = new osgAnimation::MorphGeometry;
                share(*morph, *set.geometry);
                morph->setMethod(osgAnimation::MorphGeometry::NORMALIZED);
                for (std::size_t t = 0; t < blend->targets.size(); ++t)
                    morph->addMorphTarget(targetGeometry(blend->targets[t], blend->targetNames[t], sources,
                                                         deformation->place, scale, skinned)
                                              .get(),
                                          static_cast<float>(std::max(0.0, blend->held[t])));
                // A weight below 0 pushes the base away from the target: its mirror about
                // the base, 2 b - t, taken by the weight's part below 0.
                for (const unsigned int t : blend->mirrored) {
                    CornerTable mirror = blend->targets[t];
                    for (std::size_t c = 0; c < mirror.positions.size(); ++c) {
                        mirror.positions[c] = deformation->bind.positions[c] * 2.0 - mirror.positions[c];
                        mirror.normals[c] = deformation->bind.normals[c] * 2.0 - mirror.normals[c];
                    }
                    morph->addMorphTarget(targetGeometry(mirror, blend->targetNames[t] + " (below 0)", sources,
                                                         deformation->place, scale, skinned)
                                              .get(),
                                          static_cast<float>(std::max(0.0, -blend->held[t])));
                }
                source = morph;
            }
            osg::ref_ptr<osg::Geometry> written = source;
            if (skinned) {
                const SkinRecord& skin = *deformation->skin;
                osg::ref_ptr<osgAnimation::RigGeometry> rig = new osgAnimation::RigGeometry;
                share(*rig, *source);
                rig->setSourceGeometry(source.get());
                osg::ref_ptr<osgAnimation::VertexInfluenceMap> influences = new osgAnimation::VertexInfluenceMap;
                for (const std::string& name : deformation->boneNames) (*influences)[name].setName(name);
                const auto add = [&](const std::string& bone, std::size_t v, double w) {
                    (*influences)[bone].push_back(
                        osgAnimation::VertexIndexWeight(static_cast<unsigned int>(v), static_cast<float>(w)));
                };
                // osgAnimation divides every vertex's weights by their sum; the host, as
                // the skin says: p' = (1 - e) p + e sum_j (w_j / d) M_j p, d the sum for
                // post normalisation and 1 otherwise. The helper bones take up the rest.
                const double e = skin.envelope;
                for (std::size_t v = 0; v < sources.size(); ++v) {
                    const auto& weights = skin.weights[deformation->bind.points[sources[v]]];
                    if (weights.empty()) {
                        add(deformation->restBone, v, 1.0);
                        continue;
                    }
                    double sum = 0;
                    for (const auto& [j, w] : weights) sum += w;
                    const double divide = skin.normalize == 2 && sum != 0.0 ? sum : 1.0;
                    for (const auto& [j, w] : weights) add(deformation->boneNames[j], v, e * w / divide);
                    if (e != 1.0) add(deformation->restBone, v, 1.0 - e);
                    const double none = e * (1.0 - sum / divide);
                    if (!deformation->noneBone.empty() && std::abs(none) > 1e-9) add(deformation->noneBone, v, none);
                }
                rig->setInfluenceMap(influences.get());
                written = rig;
            }
            if (written != set.geometry) set.geode->replaceDrawable(set.geometry.get(), written.get());
        }
        if (const BlendRecord* blend = deformation->blend.get()) {
            std::set<osg::Geode*> geodes;
            for (const MeshDeformation::Set& set : deformation->sets) geodes.insert(set.geode.get());
            for (osg::Geode* geode : geodes) {
                osg::ref_ptr<osgAnimation::UpdateMorph> update = new osgAnimation::UpdateMorph(blend->target);
                update->addTarget(blend->target);
                geode->addUpdateCallback(update.get());
            }
        }
        const std::size_t sets = deformation->sets.size();
        const auto counted = [](std::size_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        log_file << "animation: " << shown << ": " << counted(sets, "shading set") << " as "
                 << (skinned ? "rigs of " + counted(deformation->boneNames.size(), "influence") : "")
                 << (skinned && deformation->blend ? " over " : "")
                 << (deformation->blend ? "morphs of " + counted(deformation->blend->targets.size(), "target") : "")
                 << std::endl;
        if (skinned && !(deformation->restBone.empty() && deformation->noneBone.empty()))
            log_file << "animation: \"" << logText(deformation->skin->name) << "\" takes up the weights' rest with the bones"
                     << (deformation->restBone.empty() ? "" : " \"" + logText(deformation->restBone) + "\" (a point's own place)")
                     << (deformation->noneBone.empty() ? "" : " \"" + logText(deformation->noneBone) + "\" (the mesh's origin)")
                     << std::endl;
    }
}
