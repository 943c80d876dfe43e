// Position and scaling keys interpolate linearly, rotation keys spherically; outside a
// channel's keys its end values hold, as glTF has it (Assimp's own default, the node's
// transformation, would make a node jump back at the ends). The matrix is composed as
// Assimp's nodes are, scaling, then rotation, then translation.
#include "model/animation.h"

#include <maya/MAnimControl.h>
#include <maya/MMatrix.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using Vec3 = std::array<double, 3>;
using Quat = std::array<double, 4>;

// The key at or before t and the share of the way to the next one.
template <class Key>
std::pair<std::size_t, double> locate(const std::vector<Key>& keys, double t) {
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), t, [](double time, const Key& key) { return time < key.time; });
    if (next == keys.begin()) return {0, 0};
    const std::size_t at = static_cast<std::size_t>(next - keys.begin()) - 1;
    if (next == keys.end() || keys[at].time == t) return {at, 0};
    return {at, (t - keys[at].time) / (next->time - keys[at].time)};
}

Vec3 sample(const std::vector<ModelChannel::Vec3Key>& keys, const ModelChannel::Vec3Key& still, double t) {
    if (keys.empty()) return still.value;
    const auto [at, share] = locate(keys, t);
    if (share == 0) return keys[at].value;
    const Vec3 &a = keys[at].value, &b = keys[at + 1].value;
    return {a[0] + (b[0] - a[0]) * share, a[1] + (b[1] - a[1]) * share, a[2] + (b[2] - a[2]) * share};
}

Quat normalized(Quat q) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0)
        for (double& c : q) c /= length;
    return q;
}

// Along the shorter arc; nearly equal quaternions are blended linearly.
Quat slerp(const Quat& a, Quat b, double share) {
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (cosine < 0) {
        cosine = -cosine;
        for (double& c : b) c = -c;
    }
    double wa = 1 - share, wb = share;
    if (cosine < 0.9999) {
        const double angle = std::acos(cosine), sine = std::sin(angle);
        wa = std::sin((1 - share) * angle) / sine;
        wb = std::sin(share * angle) / sine;
    }
    return normalized({wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2], wa * a[3] + wb * b[3]});
}

Quat sample(const std::vector<ModelChannel::QuatKey>& keys, const ModelChannel::QuatKey& still, double t) {
    if (keys.empty()) return normalized(still.value);
    const auto [at, share] = locate(keys, t);
    if (share == 0) return normalized(keys[at].value);
    return slerp(normalized(keys[at].value), normalized(keys[at + 1].value), share);
}

// Scaling, rotation, translation, for row vectors (p' = p * M).
MMatrix compose(const Vec3& s, const Quat& q, const Vec3& t) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The rotation's rows: its matrix for column vectors, transposed.
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    MMatrix m;
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 3; ++col) m(row, col) = s[row] * r[row][col];
    for (unsigned col = 0; col < 3; ++col) m(3, col) = t[col];
    return m;
}

// One clip's channel of a node, at its place on the time line. The channel is the
// transform's own: the model it came from is freed before the export samples it.
struct Placed {
    double offset, start, end;  // seconds on the time line
    std::shared_ptr<const ModelChannel> channel;
};

// A clip's morph channel of a node, at its place on the time line.
struct PlacedMorph {
    double offset, start, end;
    std::shared_ptr<const ModelMorphChannel> channel;
};

double weightAt(const ModelMorphChannel::Key& key, unsigned int target) {
    for (const auto& [index, weight] : key.weights)
        if (index == target) return weight;
    return 0;
}

double sample(const std::vector<ModelMorphChannel::Key>& keys, unsigned int target, double t) {
    const auto [at, share] = locate(keys, t);
    const double a = weightAt(keys[at], target);
    return share == 0 ? a : a + (weightAt(keys[at + 1], target) - a) * share;
}

// The last clip begun by then, else the first.
template <class P>
const P& clipAt(const std::vector<P>& clips, double seconds) {
    auto now = std::upper_bound(clips.begin(), clips.end(), seconds, [](double t, const P& p) { return t < p.start; });
    return now == clips.begin() ? clips.front() : *(now - 1);
}

std::string clipName(const std::string& wanted, std::size_t index, std::set<std::string>& taken) {
    const std::string base = wanted.empty() ? "animation" + std::to_string(index + 1) : wanted;
    std::string name = base;
    for (int n = 2; !taken.insert(name).second; ++n) name = base + "_" + std::to_string(n);
    return name;
}

}  // namespace

void animateModel(const Model& model, const std::vector<MObject>& transforms,
                  const std::unordered_map<int, MorphWeights>& morphs) {
    if (model.animations.empty()) return;
    const double frame = MTime(1.0, MTime::uiUnit()).as(MTime::kSeconds);
    std::unordered_map<int, std::vector<Placed>> byNode;
    std::unordered_map<int, std::vector<PlacedMorph>> morphsByNode;
    double first = INFINITY, last = -INFINITY;
    std::set<std::string> names;
    for (std::size_t a = 0; a < model.animations.size(); ++a) {
        const ModelAnimation& animation = model.animations[a];
        double offset = 0;
        const auto overlaps = [&](const auto& placed, int node) {
            const auto found = placed.find(node);
            return found != placed.end() && std::any_of(found->second.begin(), found->second.end(), [&](const auto& p) {
                       return animation.start <= p.end && animation.end >= p.start;
                   });
        };
        const bool clashes =
            std::any_of(animation.channels.begin(), animation.channels.end(),
                        [&](const ModelChannel& c) { return overlaps(byNode, c.node); }) ||
            std::any_of(animation.morphs.begin(), animation.morphs.end(),
                        [&](const ModelMorphChannel& c) { return overlaps(morphsByNode, c.node); });
        if (clashes) offset = last + frame - animation.start;
        for (const ModelChannel& c : animation.channels)
            byNode[c.node].push_back(
                {offset, animation.start + offset, animation.end + offset, std::make_shared<const ModelChannel>(c)});
        for (const ModelMorphChannel& c : animation.morphs)
            morphsByNode[c.node].push_back(
                {offset, animation.start + offset, animation.end + offset, std::make_shared<const ModelMorphChannel>(c)});
        first = std::min(first, animation.start + offset);
        last = std::max(last, animation.end + offset);
        if (model.animations.size() > 1)
            standin::addClip(clipName(animation.name, a, names), MTime(animation.start + offset, MTime::kSeconds),
                             MTime(animation.end + offset, MTime::kSeconds));
    }
    for (auto& [node, placed] : byNode) {
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
        auto clips = std::make_shared<const std::vector<Placed>>(std::move(placed));
        standin::animateTransform(transforms.at(static_cast<std::size_t>(node)), [clips](double seconds) {
            const Placed& p = clipAt(*clips, seconds);
            const double t = seconds - p.offset;
            const ModelChannel& c = *p.channel;
            return compose(sample(c.scalings, c.stillScaling, t), sample(c.rotations, c.stillRotation, t),
                           sample(c.positions, c.stillPosition, t));
        });
    }
    for (auto& [node, placed] : morphsByNode) {
        const auto morph = morphs.find(node);
        if (morph == morphs.end()) continue;
        std::sort(placed.begin(), placed.end(), [](const PlacedMorph& a, const PlacedMorph& b) { return a.start < b.start; });
        auto clips = std::make_shared<const std::vector<PlacedMorph>>(std::move(placed));
        for (const auto& [target, made] : morph->second.targets)
            for (const unsigned int t : made)
                standin::animateNumber(morph->second.blend, "weight[" + std::to_string(t) + "]",
                                       [clips, target = target](double seconds) {
                                           const PlacedMorph& p = clipAt(*clips, seconds);
                                           return sample(p.channel->keys, target, seconds - p.offset);
                                       });
    }
    MAnimControl::setMinMaxTime(MTime(first, MTime::kSeconds), MTime(last, MTime::kSeconds));
    MAnimControl::setAnimationStartEndTime(MTime(first, MTime::kSeconds), MTime(last, MTime::kSeconds));
    MAnimControl::setCurrentTime(MTime(first, MTime::kSeconds));
}
