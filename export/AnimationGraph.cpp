#include "export/AnimationGraph.h"

#include <osg/Callback>
#include <osg/NodeVisitor>
#include <osgAnimation/Animation>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/Channel>
#include <osgAnimation/MorphGeometry>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/StackedQuaternionElement>
#include <osgAnimation/StackedScaleElement>
#include <osgAnimation/StackedTranslateElement>
#include <osgAnimation/UpdateBone>
#include <osgAnimation/UpdateMatrixTransform>
#include <osgDB/ObjectWrapper>
#include <osgDB/Registry>

#include <set>

namespace {

// The names osgAnimation's linking looks a channel's element up by, within the
// callback its target names.
const char* const kTranslateElement = "translate";
const char* const kQuaternionElement = "quaternion";
const char* const kScaleElement = "scale";

osgAnimation::Channel* vectorChannel(const char* element, const std::string& target, const std::vector<Vec3Key>& keys) {
    osg::ref_ptr<osgAnimation::Vec3LinearChannel> channel = new osgAnimation::Vec3LinearChannel;
    channel->setName(element);
    channel->setTargetName(target);
    osgAnimation::Vec3KeyframeContainer* frames = channel->getOrCreateSampler()->getOrCreateKeyframeContainer();
    frames->reserve(keys.size());
    for (const Vec3Key& key : keys) frames->push_back(osgAnimation::Vec3Keyframe(key.time, osg::Vec3(key.value)));
    return channel.release();
}

osgAnimation::Channel* rotationChannel(const std::string& target, const std::vector<QuatKey>& keys) {
    osg::ref_ptr<osgAnimation::QuatSphericalLinearChannel> channel = new osgAnimation::QuatSphericalLinearChannel;
    channel->setName(kQuaternionElement);
    channel->setTargetName(target);
    osgAnimation::QuatKeyframeContainer* frames = channel->getOrCreateSampler()->getOrCreateKeyframeContainer();
    frames->reserve(keys.size());
    for (const QuatKey& key : keys) frames->push_back(osgAnimation::QuatKeyframe(key.time, key.value));
    return channel.release();
}

osgAnimation::Channel* weightChannel(const std::string& target, unsigned int index, const std::vector<Vec3Key>& keys) {
    osg::ref_ptr<osgAnimation::FloatLinearChannel> channel = new osgAnimation::FloatLinearChannel;
    channel->setName(std::to_string(index));
    channel->setTargetName(target);
    osgAnimation::FloatKeyframeContainer* frames = channel->getOrCreateSampler()->getOrCreateKeyframeContainer();
    frames->reserve(keys.size());
    for (const Vec3Key& key : keys) frames->push_back(osgAnimation::FloatKeyframe(key.time, static_cast<float>(key.value.x())));
    return channel.release();
}

// Every animation manager on the nodes' update callbacks, and the classes of
// osgAnimation's other objects that a writer meets.
class Managers : public osg::NodeVisitor {
public:
    Managers() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& node) override {
        note(node);
        for (osg::Callback* callback = node.getUpdateCallback(); callback; callback = callback->getNestedCallback()) {
            if (auto* manager = dynamic_cast<osgAnimation::AnimationManagerBase*>(callback)) found.push_back(manager);
            note(*callback);
            if (auto* update = dynamic_cast<osgAnimation::UpdateMatrixTransform*>(callback))
                for (const osg::ref_ptr<osgAnimation::StackedTransformElement>& element : update->getStackedTransforms())
                    if (element) note(*element);
        }
        traverse(node);
    }
    void apply(osg::Drawable& drawable) override {
        note(drawable);
        if (drawable.getUpdateCallback()) note(*drawable.getUpdateCallback());
        if (drawable.getComputeBoundingBoxCallback()) note(*drawable.getComputeBoundingBoxCallback());
        if (auto* rig = dynamic_cast<osgAnimation::RigGeometry*>(&drawable))
            if (rig->getSourceGeometry()) apply(*rig->getSourceGeometry());
        if (dynamic_cast<osgAnimation::MorphGeometry*>(&drawable)) morphs = true;
    }
    std::vector<const osgAnimation::AnimationManagerBase*> found;
    std::set<std::string> classes;  // "library::class" of the other animation objects
    bool morphs = false;

private:
    void note(const osg::Object& object) {
        if (std::string(object.libraryName()) == "osgAnimation")
            classes.insert(object.libraryName() + std::string("::") + object.className());
    }
};

}  // namespace

void addAnimation(osg::Group& root, const std::vector<std::string>& clipNames,
                  const std::vector<AnimatedTransform>& transforms, const std::vector<AnimatedWeight>& weights) {
    osg::ref_ptr<osgAnimation::BasicAnimationManager> manager = new osgAnimation::BasicAnimationManager;
    bool anyChannel = false;
    for (std::size_t c = 0; c < clipNames.size(); ++c) {
        osg::ref_ptr<osgAnimation::Animation> animation = new osgAnimation::Animation;
        animation->setName(clipNames[c]);
        for (const AnimatedTransform& transform : transforms) {
            if (transform.clips.empty()) continue;
            const ElementKeys& keys = transform.clips[c];
            if (!keys.translate.empty())
                animation->addChannel(vectorChannel(kTranslateElement, transform.target, keys.translate));
            if (!keys.rotate.empty()) animation->addChannel(rotationChannel(transform.target, keys.rotate));
            if (!keys.scale.empty()) animation->addChannel(vectorChannel(kScaleElement, transform.target, keys.scale));
        }
        for (const AnimatedWeight& weight : weights)
            if (!weight.clips.empty() && !weight.clips[c].empty())
                animation->addChannel(weightChannel(weight.target, weight.index, weight.clips[c]));
        anyChannel = anyChannel || !animation->getChannels().empty();
        manager->registerAnimation(animation);
    }
    for (const AnimatedTransform& transform : transforms) {
        osg::ref_ptr<osgAnimation::UpdateMatrixTransform> update =
            transform.bone ? new osgAnimation::UpdateBone(transform.target)
                           : new osgAnimation::UpdateMatrixTransform(transform.target);
        osgAnimation::StackedTransform& stack = update->getStackedTransforms();
        stack.push_back(new osgAnimation::StackedTranslateElement(kTranslateElement, osg::Vec3(transform.rest.translate)));
        stack.push_back(new osgAnimation::StackedQuaternionElement(kQuaternionElement, transform.rest.rotate));
        stack.push_back(new osgAnimation::StackedScaleElement(kScaleElement, osg::Vec3(transform.rest.scale)));
        for (osg::MatrixTransform* node : transform.nodes) {
            node->setMatrix(transform.first);
            node->setUpdateCallback(update);
        }
    }
    if (anyChannel) root.setUpdateCallback(manager);
}

std::string animationWriteProblem(const osg::Node& root, const std::string& extension) {
    Managers managers;
    const_cast<osg::Node&>(root).accept(managers);
    if (managers.found.empty() && managers.classes.empty()) return "";
    if (extension == "ive")
        return "the .ive format cannot hold animation (its writer drops osgAnimation's callbacks); "
               "write .osgb, .osgt, .osgx or .osg";
    osgDB::Registry* registry = osgDB::Registry::instance();
    if (extension == "osg") {
        // The .osg writer loads the classes' writers as it meets them and, failing,
        // leaves the object out: loaded here, a failure keeps the earlier file.
        const std::string library = registry->createLibraryNameForExtension("deprecated_osganimation");
        if (registry->loadLibrary(library) == osgDB::Registry::NOT_LOADED)
            return "OpenSceneGraph cannot load " + library + ", which writes osgAnimation's objects in .osg";
        // Its UpdateMorph keeps no target names, so no channel reaches a weight, and its
        // RigGeometry reads back no MorphGeometry as its source.
        if (managers.morphs)
            return "the .osg format cannot hold blend shapes (OpenSceneGraph's .osg writer leaves out what links "
                   "their weights to the animation); write .osgb, .osgt or .osgx";
        return "";
    }
    std::set<std::string> classes = managers.classes;
    for (const osgAnimation::AnimationManagerBase* manager : managers.found) {
        classes.insert(manager->libraryName() + std::string("::") + manager->className());
        for (const osg::ref_ptr<osgAnimation::Animation>& animation : manager->getAnimationList())
            classes.insert(animation->libraryName() + std::string("::") + animation->className());
    }
    for (const std::string& name : classes)
        if (!registry->getObjectWrapperManager()->findWrapper(name))
            return "OpenSceneGraph cannot load what its writer needs for " + name +
                   " (its osgAnimation serializers missing, or no file descriptor left)";
    return "";
}

AnimationCount countAnimation(const osg::Node& root) {
    Managers managers;
    const_cast<osg::Node&>(root).accept(managers);
    AnimationCount count;
    for (const osgAnimation::AnimationManagerBase* manager : managers.found) {
        for (const osg::ref_ptr<osgAnimation::Animation>& animation : manager->getAnimationList()) {
            ++count.animations;
            for (const osg::ref_ptr<osgAnimation::Channel>& channel : animation->getChannels()) {
                ++count.channels;
                count.keys += channel->getSampler()->getKeyframeContainer()->size();
            }
        }
    }
    return count;
}
