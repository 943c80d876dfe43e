#include <osg/FrameStamp>
#include <osg/NodeVisitor>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/MorphGeometry>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/UpdateMatrixTransform>
#include <osgUtil/UpdateVisitor>

#include <algorithm>
#include <limits>

#include "export/AnimationGraph.h"

namespace {

class DrivenTransforms : public osg::NodeVisitor {
public:
    DrivenTransforms() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::MatrixTransform& node) override {
        for (osg::Callback* callback = node.getUpdateCallback(); callback; callback = callback->getNestedCallback())
            if (auto* update = dynamic_cast<osgAnimation::UpdateMatrixTransform*>(callback))
                found.push_back({update->getName(), &node});
        traverse(node);
    }
    void apply(osg::Geometry& geometry) override {
        if (dynamic_cast<osgAnimation::RigGeometry*>(&geometry) || dynamic_cast<osgAnimation::MorphGeometry*>(&geometry)) {
            osg::NodePath path = getNodePath();
            path.pop_back();  // the geometry itself
            deformed.push_back({path.empty() ? std::string() : path.back()->getName(), &geometry, path});
        }
    }
    std::vector<AnimationPlayback::Driven> found;
    std::vector<AnimationPlayback::Deformed> deformed;
};

osgAnimation::Animation* named(osgAnimation::BasicAnimationManager* manager, const std::string& name) {
    if (!manager) return nullptr;
    for (const osg::ref_ptr<osgAnimation::Animation>& animation : manager->getAnimationList())
        if (animation->getName() == name) return animation.get();
    return nullptr;
}

void update(osg::Node& root, double seconds) {
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    stamp->setSimulationTime(seconds);
    osgUtil::UpdateVisitor visitor;
    visitor.setFrameStamp(stamp.get());
    root.accept(visitor);
}

}  // namespace

AnimationPlayback::AnimationPlayback(osg::Node& root) : root_(&root) {
    manager_ = dynamic_cast<osgAnimation::BasicAnimationManager*>(root.getUpdateCallback());
    DrivenTransforms visitor;
    root.accept(visitor);
    driven_ = std::move(visitor.found);
    deformed_ = std::move(visitor.deformed);
}

std::vector<osg::Vec3d> AnimationPlayback::worldVertices(const Deformed& deformed) {
    std::vector<osg::Vec3d> world;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(deformed.geometry->getVertexArray());
    if (!vertices) return world;
    const osg::Matrixd toWorld = osg::computeLocalToWorld(deformed.path);
    world.reserve(vertices->size());
    for (const osg::Vec3f& v : *vertices) world.push_back(osg::Vec3d(v) * toWorld);
    return world;
}

double deformationMiss(const std::vector<std::vector<osg::Vec3d>>& played,
                       const std::vector<std::vector<osg::Vec3d>>& host, double radius) {
    if (played.empty() || host.size() != played.size()) return std::numeric_limits<double>::infinity();
    // The host's points in order of their first x, to find those within radius.
    std::vector<std::size_t> order(host[0].size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return host[0][a].x() < host[0][b].x(); });
    std::vector<double> xs;
    for (const std::size_t i : order) xs.push_back(host[0][i].x());
    double worst = 0;
    for (std::size_t v = 0; v < played[0].size(); ++v) {
        const osg::Vec3d& at = played[0][v];
        double best = std::numeric_limits<double>::infinity();
        auto it = std::lower_bound(xs.begin(), xs.end(), at.x() - radius);
        for (; it != xs.end() && *it <= at.x() + radius; ++it) {
            const std::size_t p = order[static_cast<std::size_t>(it - xs.begin())];
            if ((host[0][p] - at).length() > radius) continue;
            double far = 0;
            for (std::size_t f = 0; f < played.size() && far < best; ++f)
                if (v < played[f].size() && p < host[f].size()) far = std::max(far, (played[f][v] - host[f][p]).length());
            best = std::min(best, far);
        }
        worst = std::max(worst, best);
    }
    return worst;
}

AnimationPlayback::~AnimationPlayback() = default;

std::vector<std::string> AnimationPlayback::animations() const {
    std::vector<std::string> names;
    if (manager_)
        for (const osg::ref_ptr<osgAnimation::Animation>& animation : manager_->getAnimationList())
            names.push_back(animation->getName());
    return names;
}

void AnimationPlayback::pose() {
    if (manager_) manager_->stopAll();
    update(*root_, 0.0);
}

bool AnimationPlayback::play(const std::string& animation, double seconds) {
    osgAnimation::Animation* found = named(manager_, animation);
    if (!found) return false;
    // A play starts at the manager's last update: one at 0 first (the first links the
    // channels to their targets). Held at the end, so that the last key shows there
    // rather than, after rounding to the library's float time, the first.
    manager_->stopAll();
    update(*root_, 0.0);
    found->setPlayMode(osgAnimation::Animation::STAY);
    manager_->playAnimation(found);
    update(*root_, seconds);
    return true;
}
