#include "export/AnimationKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Hamilton's product a b: b's rotation, then a's (osg::Quat's operator* takes them
// the other way round).
osg::Quat product(const osg::Quat& a, const osg::Quat& b) {
    const osg::Vec3d av(a.x(), a.y(), a.z()), bv(b.x(), b.y(), b.z());
    const osg::Vec3d v = bv * a.w() + av * b.w() + (av ^ bv);
    return osg::Quat(v.x(), v.y(), v.z(), a.w() * b.w() - av * bv);
}

// The rotation vector (axis times angle, the angle in [0, pi]) of a unit quaternion.
osg::Vec3d rotationVector(const osg::Quat& q) {
    const double sign = q.w() < 0 ? -1.0 : 1.0;
    const osg::Vec3d v(sign * q.x(), sign * q.y(), sign * q.z());
    const double sine = v.length();
    if (sine == 0.0) return osg::Vec3d();
    return v * (2.0 * std::atan2(sine, sign * q.w()) / sine);
}

// A unit vector at right angles to v (of length 1).
osg::Vec3d perpendicular(const osg::Vec3d& v) {
    const osg::Vec3d other = std::abs(v.x()) < 0.9 ? osg::Vec3d(1, 0, 0) : osg::Vec3d(0, 1, 0);
    osg::Vec3d p = v ^ other;
    p.normalize();
    return p;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Narrows [low, high] to the slopes from the key through offset's tolerance band at
// dt seconds after it.
void narrow(double (&low)[3], double (&high)[3], const osg::Vec3d& offset, double dt, double tolerance) {
    for (int c = 0; c < 3; ++c) {
        low[c] = std::max(low[c], (offset[c] - tolerance) / dt);
        high[c] = std::min(high[c], (offset[c] + tolerance) / dt);
    }
}

bool within(const double (&low)[3], const double (&high)[3], const osg::Vec3d& slope) {
    for (int c = 0; c < 3; ++c)
        if (!(slope[c] >= low[c] && slope[c] <= high[c])) return false;
    return true;
}

void reset(double (&low)[3], double (&high)[3]) {
    std::fill(std::begin(low), std::end(low), -kInfinity);
    std::fill(std::begin(high), std::end(high), kInfinity);
}

}  // namespace

Pose decomposePose(const osg::Matrixd& m) {
    Pose pose;
    pose.translate = m.getTrans();
    osg::Vec3d axis[3];
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
        axis[i] = osg::Vec3d(m(i, 0), m(i, 1), m(i, 2));
        largest = std::max(largest, axis[i].length());
    }
    const bool mirrored = (axis[0] * (axis[1] ^ axis[2])) < 0;
    if (mirrored) axis[0] = -axis[0];
    // Gram-Schmidt in row order; a row of no length (a scale of 0, which animations
    // grow from) takes its direction from the others.
    const double tiny = largest * 1e-12;
    bool valid[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < i; ++j)
            if (valid[j]) axis[i] -= axis[j] * (axis[i] * axis[j]);
        pose.scale[i] = axis[i].length();
        valid[i] = pose.scale[i] > tiny && largest > 0;
        if (valid[i]) axis[i] /= pose.scale[i];
        else pose.scale[i] = 0;
    }
    const int count = valid[0] + valid[1] + valid[2];
    if (count == 0) {
        axis[0] = osg::Vec3d(1, 0, 0);
        axis[1] = osg::Vec3d(0, 1, 0);
        valid[0] = valid[1] = true;
    } else if (count == 1) {
        const int i = valid[0] ? 0 : valid[1] ? 1 : 2;
        axis[(i + 1) % 3] = perpendicular(axis[i]);
        valid[(i + 1) % 3] = true;
    }
    for (int i = 0; i < 3; ++i)
        if (!valid[i]) axis[i] = axis[(i + 1) % 3] ^ axis[(i + 2) % 3];
    if (mirrored) pose.scale[0] = -pose.scale[0];
    const osg::Matrixd rotation(axis[0].x(), axis[0].y(), axis[0].z(), 0, axis[1].x(), axis[1].y(), axis[1].z(), 0,
                                axis[2].x(), axis[2].y(), axis[2].z(), 0, 0, 0, 0, 1);
    pose.rotate = rotation.getRotate();
    const double length = pose.rotate.length();
    if (length > 0) pose.rotate /= length;
    if (pose.rotate.w() > 0) pose.rotate = -pose.rotate;
    return pose;
}

bool shears(const osg::Matrixd& m) {
    osg::Vec3d axis[3];
    for (int i = 0; i < 3; ++i) axis[i] = osg::Vec3d(m(i, 0), m(i, 1), m(i, 2));
    for (int i = 0; i < 3; ++i) {
        const osg::Vec3d& a = axis[i];
        const osg::Vec3d& b = axis[(i + 1) % 3];
        if (std::abs(a * b) > 1e-6 * a.length() * b.length()) return true;
    }
    return false;
}

osg::Matrixd recomposed(const Pose& pose) {
    return osg::Matrixd::scale(pose.scale) * osg::Matrixd::rotate(pose.rotate) * osg::Matrixd::translate(pose.translate);
}

double rotationAngle(const osg::Quat& a, const osg::Quat& b) {
    return rotationVector(product(a.conj(), b)).length();
}

void Vec3Reducer::add(double time, const osg::Vec3d& value) {
    if (keys_.empty()) {
        keys_.push_back({time, value});
        reset(low_, high_);
        return;
    }
    if (!(time > keys_.back().time)) return;
    if (pending_ && !within(low_, high_, (value - keys_.back().value) / (time - keys_.back().time))) {
        keys_.push_back(last_);
        reset(low_, high_);
    }
    const Vec3Key& key = keys_.back();
    narrow(low_, high_, value - key.value, time - key.time, tolerance_);
    last_ = {time, value};
    pending_ = true;
}

std::vector<Vec3Key> Vec3Reducer::finish() {
    if (pending_) keys_.push_back(last_);
    pending_ = false;
    return std::move(keys_);
}

void QuatReducer::add(double time, const osg::Quat& value) {
    // A box of half-width tolerance / sqrt(3) about the rotation vector lies within the
    // ball of radius tolerance, and rotations whose vectors lie that close differ by no
    // more than that angle.
    const double tolerance = tolerance_ / std::sqrt(3.0);
    if (keys_.empty()) {
        keys_.push_back({time, value});
        keyInverse_ = value.conj();
        reset(low_, high_);
        return;
    }
    if (!(time > keys_.back().time)) return;
    osg::Vec3d offset = rotationVector(product(keyInverse_, value));
    if (pending_ && !within(low_, high_, offset / (time - keys_.back().time))) {
        keys_.push_back(last_);
        keyInverse_ = last_.value.conj();
        reset(low_, high_);
        offset = rotationVector(product(keyInverse_, value));
    }
    narrow(low_, high_, offset, time - keys_.back().time, tolerance);
    last_ = {time, value};
    pending_ = true;
}

std::vector<QuatKey> QuatReducer::finish() {
    if (pending_) keys_.push_back(last_);
    pending_ = false;
    return std::move(keys_);
}

std::vector<Vec3Key> reduceKeys(const std::vector<Vec3Key>& samples, double tolerance) {
    Vec3Reducer reducer(tolerance);
    for (const Vec3Key& sample : samples) reducer.add(sample.time, sample.value);
    return reducer.finish();
}

std::vector<QuatKey> reduceKeys(const std::vector<QuatKey>& samples, double tolerance) {
    QuatReducer reducer(tolerance);
    for (const QuatKey& sample : samples) reducer.add(sample.time, sample.value);
    return reducer.finish();
}

void splitAtZero(const std::vector<Vec3Key>& keys, std::vector<Vec3Key>& above, std::vector<Vec3Key>& below) {
    above.clear();
    below.clear();
    const auto add = [&](double time, double value) {
        above.push_back({time, osg::Vec3d(std::max(0.0, value), 0, 0)});
        below.push_back({time, osg::Vec3d(std::max(0.0, -value), 0, 0)});
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double v = keys[i].value.x();
        if (i > 0) {
            const double u = keys[i - 1].value.x();
            if ((u < 0 && v > 0) || (u > 0 && v < 0)) {
                const double share = u / (u - v);
                add(keys[i - 1].time + share * (keys[i].time - keys[i - 1].time), 0.0);
            }
        }
        add(keys[i].time, v);
    }
}
