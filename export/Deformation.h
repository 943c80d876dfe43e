#pragma once
// A mesh that a skin or a blend shape deforms, as the animation export writes it: its
// deformers as read from the host (export/DeformerReading.cpp), the corners of its bind
// shape that the mesh walk takes instead of the deformed ones, and the geometries the
// walk made of them, which become osgAnimation's rigs and morphs
// (export/DeformerGraph.cpp).
#include <maya/MDagPath.h>
#include <maya/MObject.h>

#include <osg/Array>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A mesh's face-vertices, face after face, in its own space.
struct CornerTable {
    std::vector<std::uint32_t> faceStart;  // each face's first corner, and the count last
    std::vector<std::uint32_t> points;     // the point of each corner
    std::vector<osg::Vec3d> positions, normals;
    std::size_t pointCount = 0;

    std::size_t faces() const { return faceStart.empty() ? 0 : faceStart.size() - 1; }
};

struct SkinRecord {
    MObject node;
    std::string name;
    std::vector<MDagPath> influences;   // in the skin's order
    std::vector<osg::Matrixd> bindPre;  // one an influence: its world's inverse at bind
    osg::Matrixd geomMatrix;            // the shape's world when bound
    int normalize = 1;                  // 0 none, 1 interactive, 2 post
    double envelope = 1.0;
    // Per point of the bind shape, (influence, weight) as the skin stores them.
    std::vector<std::vector<std::pair<unsigned int, double>>> weights;
};

struct BlendRecord {
    MObject node;
    std::string name;
    std::vector<unsigned int> weightIndices;  // the host's, one a target
    std::vector<CornerTable> targets;          // the shape each target takes at weight 1
    std::vector<std::string> targetNames;
    std::string target;        // its UpdateMorph's target name, which its channels name
    std::vector<double> held;  // each weight at the first frame
    std::vector<unsigned int> mirrored;  // the targets whose weights go below 0, in order
};

struct MeshDeformation {
    MDagPath mesh;
    std::string meshName;
    CornerTable bind;  // the shape the deformers start from
    std::unique_ptr<BlendRecord> blend;  // acts first
    std::unique_ptr<SkinRecord> skin;
    // Where the walk puts a bind corner: a skinned mesh's bind shape in the world as it
    // was bound, a blend shape's in the mesh's own space (before metres).
    osg::Matrixd place;
    bool mirrored = false;  // place, with the mesh, turns the corners' winding
    // Filled by the walk: each shading set's geometry over the bind shape, with the
    // corner (in bind) of each vertex, and the geode it went into.
    struct Set {
        osg::ref_ptr<osg::Geode> geode;
        osg::ref_ptr<osg::Geometry> geometry;
        osg::ref_ptr<osg::UIntArray> sources;
    };
    std::vector<Set> sets;
    osg::ref_ptr<osg::Geode> rigGeode;  // a skinned mesh's own, below its skeleton
    std::vector<std::string> boneNames;  // the bone of each influence
    // The skin's two helper bones, where it needs them (empty where not): one that
    // leaves a point where it is, for the share of the envelope below 1 and for points
    // without weights; one that takes a point to the mesh's origin, for the share that
    // weights left unnormalised fall short of 1 (or go beyond it, past the origin).
    std::string restBone, noneBone;
};

namespace osgAnimation {
class Bone;
}

// What the deformed meshes add to the sampling of the animation: the bones, whose
// matrices the host's joints give, and the blend weights.
struct BoneTrack {
    MDagPath joint;    // a skin's helper bone's: its mesh's
    std::string name;  // a helper bone's; a joint's is the joint's
    osgAnimation::Bone* bone;
    bool animated;  // sampled at every frame; else once, at the first
    // Its matrix now, in its parent bone's space (a root bone's, in its skeleton's).
    std::function<osg::Matrixd()> now;
};

struct WeightTrack {
    std::string what;    // the target and blend shape, as the log names them
    std::string target;  // the UpdateMorph's target name
    unsigned int index;  // of the morph target
    bool animated;
    std::function<double()> now;
    std::function<void(double)> hold;  // gives the morph target the weight of the first frame
    // For a weight that goes below 0, which osgAnimation does not apply: the index of a
    // morph target made for it, the target mirrored about the base, which takes the
    // weight's part below 0.
    std::function<unsigned int()> mirror;
};

struct DeformerTracks {
    std::vector<BoneTrack> bones;
    std::vector<WeightTrack> weights;
    std::size_t skeletons = 0;
};
