#pragma once
// The animation as osgAnimation plays it, made from plain records: a manager on the
// root with an animation per clip, and on each transform that moves an update callback
// of stacked elements that its channels drive, linked by name.
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/Node>

#include <string>
#include <vector>

#include "export/AnimationKeys.h"

namespace osgAnimation {
class BasicAnimationManager;
}

// One clip's keys of a transform; an empty list: no channel for that element.
struct ElementKeys {
    std::vector<Vec3Key> translate, scale;
    std::vector<QuatKey> rotate;
};

struct AnimatedTransform {
    std::string target;  // the callback's name, which its channels name: unique in the file
    std::vector<osg::MatrixTransform*> nodes;  // written for it, sharing one callback
    Pose rest;           // what elements without a channel hold
    osg::Matrixd first;  // the pose of the first frame, each node's matrix
    std::vector<ElementKeys> clips;  // as the clip names
    bool bone = false;   // the node is an osgAnimation::Bone, which an UpdateBone drives
};

// A blend weight's keys (each the x of its value) in each clip; no keys: no channel.
// The channel is named by the morph target's index, as UpdateMorph links them.
struct AnimatedWeight {
    std::string target;  // an UpdateMorph's target name
    unsigned int index;  // of the morph target in its MorphGeometry
    std::vector<std::vector<Vec3Key>> clips;
};

// Gives each transform's nodes its first pose and one UpdateMatrixTransform callback
// (an UpdateBone for a bone) of stacked elements translate, quaternion and scale: every
// element is kept, even one without a channel, as osgAnimation leaves a matrix as it
// was when every element is the identity. Where there is a channel at all, adds to root
// a BasicAnimationManager with one animation per clip name, each holding the channels
// of that clip.
void addAnimation(osg::Group& root, const std::vector<std::string>& clipNames,
                  const std::vector<AnimatedTransform>& transforms,
                  const std::vector<AnimatedWeight>& weights = std::vector<AnimatedWeight>());

// Why a graph that holds animation cannot be written in the format of that lower-case
// extension (.ive drops it; the others need OpenSceneGraph's osgAnimation plug-ins);
// empty when it can.
std::string animationWriteProblem(const osg::Node& root, const std::string& extension);

// Channels and keys of the animations of the graph's manager(s), for the run log.
struct AnimationCount {
    std::size_t animations = 0, channels = 0, keys = 0;
};
AnimationCount countAnimation(const osg::Node& root);

// Plays a graph's animations with osgAnimation, as an application would: the update
// traversal of a frame at the given simulation time. For checks that see motion.
class AnimationPlayback {
public:
    explicit AnimationPlayback(osg::Node& root);
    ~AnimationPlayback();
    AnimationPlayback(const AnimationPlayback&) = delete;
    AnimationPlayback& operator=(const AnimationPlayback&) = delete;

    // The manager's animations by name, in its order; empty without a manager.
    std::vector<std::string> animations() const;
    // Plays that animation alone, from its start, to seconds after it (held at its end
    // past it) and updates the graph; false when there is no such animation.
    bool play(const std::string& animation, double seconds);
    // Updates the graph once with no animation playing: the bones, rigs and morphs
    // take the pose the file holds.
    void pose();
    // The matrix transforms an update callback of osgAnimation drives, with the
    // callback's name, in traversal order.
    struct Driven {
        std::string target;
        osg::MatrixTransform* node;
    };
    const std::vector<Driven>& driven() const { return driven_; }
    // The geometries osgAnimation deforms (rigs, and morphs that are no rig's source),
    // with their geode's name and its path from the root, in traversal order.
    struct Deformed {
        std::string name;
        osg::Geometry* geometry;
        osg::NodePath path;
    };
    const std::vector<Deformed>& deformed() const { return deformed_; }
    // Its vertices in the world of the root, as last played.
    static std::vector<osg::Vec3d> worldVertices(const Deformed& deformed);

private:
    osg::ref_ptr<osg::Node> root_;
    osgAnimation::BasicAnimationManager* manager_ = nullptr;  // the root's, held by root_
    std::vector<Driven> driven_;
    std::vector<Deformed> deformed_;
};

// How far played vertices stand from where the host puts them, over several times:
// played[f] and host[f] are the vertices and the host's points at the f-th time. Each
// vertex is matched with the host point nearest to it over all the times among those
// within radius of it at the first; the answer is the largest distance of a vertex from
// its match at any time, infinity for a vertex with no point within radius.
double deformationMiss(const std::vector<std::vector<osg::Vec3d>>& played,
                       const std::vector<std::vector<osg::Vec3d>>& host, double radius);
