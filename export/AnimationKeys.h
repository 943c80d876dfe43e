#pragma once
// Poses and their keys, between the sampling of the host's transforms and the
// animation graph: plain values, no host call.
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3d>

#include <cstddef>
#include <vector>

// A local matrix as osgAnimation's stacked elements apply it: scale, then rotate,
// then translate (p' = p S R T).
struct Pose {
    osg::Vec3d translate;
    osg::Quat rotate;  // unit length, w <= 0 (see decomposePose)
    osg::Vec3d scale{1, 1, 1};
};

// The pose of a matrix (row vectors, translation in the last row). A mirroring
// matrix gets a negative x scale. Any shear is left out: recomposed() then differs
// from the matrix. The quaternion is the one of its two signs whose w is not positive,
// so that no pose is osgAnimation's exact identity rotation: its stacked transform
// keeps the last matrix, not the identity, when every element is the identity.
Pose decomposePose(const osg::Matrixd& matrix);
osg::Matrixd recomposed(const Pose& pose);
// Whether the matrix shears: its rows are not at right angles, which no pose holds.
bool shears(const osg::Matrixd& matrix);

// The angle in radians of the rotation from a to b, whatever their signs.
double rotationAngle(const osg::Quat& a, const osg::Quat& b);

struct Vec3Key {
    double time;  // seconds
    osg::Vec3d value;
};
struct QuatKey {
    double time;
    osg::Quat value;
};

// Key reduction over samples that arrive in time order. The first and last samples
// are always keys; of the others only those that linear interpolation between the
// kept keys either side would miss by more than the tolerance: a vector by more than
// `tolerance` in any coordinate, a rotation (spherical interpolation) by more than
// `tolerance` radians. The check covers every dropped sample, not only each key's
// neighbours, so errors never add up along a run of dropped keys. Constant time and
// memory per sample besides the keys kept.
class Vec3Reducer {
public:
    explicit Vec3Reducer(double tolerance) : tolerance_(tolerance) {}
    void add(double time, const osg::Vec3d& value);
    // The keys, the last sample among them; the reducer is then empty.
    std::vector<Vec3Key> finish();

private:
    double tolerance_;
    std::vector<Vec3Key> keys_;
    bool pending_ = false;  // a sample after the last key, not yet a key
    Vec3Key last_{};
    double low_[3], high_[3];  // the slopes from the last key that miss no sample since
};

class QuatReducer {
public:
    explicit QuatReducer(double tolerance) : tolerance_(tolerance) {}
    void add(double time, const osg::Quat& value);
    std::vector<QuatKey> finish();

private:
    double tolerance_;
    std::vector<QuatKey> keys_;
    bool pending_ = false;
    QuatKey last_{};
    osg::Quat keyInverse_;  // the last key's inverse
    double low_[3], high_[3];  // of the rotation vectors from the last key, per second
};

// The same over samples already held.
std::vector<Vec3Key> reduceKeys(const std::vector<Vec3Key>& samples, double tolerance);
std::vector<QuatKey> reduceKeys(const std::vector<QuatKey>& samples, double tolerance);

// The keys of a number (each key's x) split at 0 into its part above 0 and its part
// below 0 (as positive values), each with a key wherever the linear interpolation of
// the keys crosses 0, so that interpolating each part gives max(0, v) and max(0, -v)
// of the interpolated value at every time.
void splitAtZero(const std::vector<Vec3Key>& keys, std::vector<Vec3Key>& above, std::vector<Vec3Key>& below);
