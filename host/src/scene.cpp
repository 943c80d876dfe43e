#include "scene_model.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <set>

namespace standin {

SceneData::SceneData()
    : world(std::make_shared<DagNode>(std::initializer_list<MFn::Type>{MFn::kWorld, MFn::kDagNode, MFn::kDependencyNode, MFn::kBase},
                                      "world", "world")) {}

SceneData& scene() {
    static SceneData s;
    return s;
}

// The slot of the node of that name, or the free slot where the probe ended.
std::size_t NameTable::probe(const std::string& name, std::uint64_t hash) const {
    std::size_t i = hash & mask_;
    for (; slots_[i].node; i = (i + 1) & mask_)
        if (slots_[i].hash == hash && slots_[i].node->name == name) break;
    return i;
}

Node* NameTable::find(const std::string& name) const {
    if (size_ == 0) return nullptr;
    return slots_[probe(name, std::hash<std::string>()(name))].node;
}

NameTable::Claim NameTable::slotFor(const std::string& name, Node*& found) {
    if (2 * (size_ + 1) > slots_.size()) grow(2 * size_ + 1);
    const std::uint64_t hash = std::hash<std::string>()(name);
    const std::size_t slot = probe(name, hash);
    found = slots_[slot].node;
    return {slot, hash};
}

void NameTable::place(const Claim& claim, Node* node) {
    slots_[claim.slot] = {claim.hash, node};
    ++size_;
}

void NameTable::reserve(std::size_t names) {
    if (2 * names > slots_.size()) grow(names);
}

void NameTable::clear() {
    slots_.clear();
    mask_ = 0;
    size_ = 0;
}

// Room for twice `names`, a power of two; the nodes are placed again.
void NameTable::grow(std::size_t names) {
    std::size_t size = 16;
    while (size < 2 * names) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& slot : old) {
        if (!slot.node) continue;
        std::size_t i = slot.hash & mask_;
        while (slots_[i].node) i = (i + 1) & mask_;
        slots_[i] = slot;
    }
}

namespace {

// A level's own plugs before any plug's children, level by level down.
PlugData* findIn(const std::vector<std::unique_ptr<PlugData>>& list, const char* name, std::size_t length) {
    for (const auto& p : list)
        if (p->name.size() == length && p->name.compare(0, length, name, length) == 0) return p.get();
    for (const auto& p : list)
        if (PlugData* found = findIn(p->children, name, length)) return found;
    return nullptr;
}

}  // namespace

PlugData* Node::findPlug(const std::string& plugName) const { return findIn(plugs, plugName.data(), plugName.size()); }

void MeshNode::setData(const MeshData& d) {
    MeshData copy = d;
    setData(std::move(copy));
}

void MeshNode::setData(MeshData&& d) {
    // Everything that can throw comes before d is taken over.
    std::vector<int> offsets(1, 0);
    offsets.reserve(d.faceCounts.size() + 1);
    for (int count : d.faceCounts) offsets.push_back(offsets.back() + count);
    data = std::move(d);
    faceOffsets = std::move(offsets);
}

namespace {

const DagNode* parentOnPath(const PathLink& link) {
    return link.up ? static_cast<const DagNode*>(link.up->node.get()) : scene().world.get();
}

}  // namespace

// Counted without recursion, so that a deep hierarchy cannot exhaust the stack: a node
// waits on the stack until its parents' counts are known.
std::uint64_t pathCount(const DagNode& node) {
    const std::uint64_t generation = scene().generation;
    auto known = [&](const DagNode* n) { return n->pathCountGeneration == generation; };
    if (known(&node)) return node.pathCount;
    // Most often the parents, or theirs, are counted already, and nothing need wait
    // on a stack.
    auto fromParents = [&](const DagNode& n) {
        std::uint64_t sum = 0;
        for (const DagNode* p : n.parents) {
            if (!known(p)) return false;
            sum += p->pathCount;
        }
        if (n.parents.empty()) return false;
        n.pathCount = sum;
        n.pathCountGeneration = generation;
        return true;
    };
    if (fromParents(node)) return node.pathCount;
    for (const DagNode* p : node.parents)
        if (!known(p)) fromParents(*p);
    if (fromParents(node)) return node.pathCount;
    std::vector<const DagNode*> stack{&node};
    while (!stack.empty()) {
        const DagNode* n = stack.back();
        if (known(n)) {
            stack.pop_back();
            continue;
        }
        if (n->parents.empty()) {  // the world, or a node outside the scene
            n->pathCount = n->hasFn(MFn::kWorld) ? 1 : 0;
            n->pathCountGeneration = generation;
            stack.pop_back();
            continue;
        }
        bool ready = true;
        for (const DagNode* p : n->parents)
            if (!known(p)) {
                stack.push_back(p);
                ready = false;
            }
        if (!ready) continue;
        std::uint64_t count = 0;
        for (const DagNode* p : n->parents) count += p->pathCount;
        n->pathCount = count;
        n->pathCountGeneration = generation;
        stack.pop_back();
    }
    return node.pathCount;
}

MDagPath nthPath(const DagNode& node, std::uint64_t instance) {
    std::vector<std::shared_ptr<Entity>> upward;
    const DagNode* n = &node;
    while (!n->hasFn(MFn::kWorld)) {
        const DagNode* next = nullptr;
        for (const DagNode* p : n->parents) {
            const std::uint64_t count = pathCount(*p);
            if (instance < count) {
                next = p;
                break;
            }
            instance -= count;
        }
        if (!next) return MDagPath();
        upward.push_back(std::const_pointer_cast<Entity>(n->shared_from_this()));
        n = next;
    }
    return pathFrom({upward.rbegin(), upward.rend()});
}

namespace {

// The number of paths through the parents of node before parent.
std::uint64_t pathsBefore(const DagNode& node, const DagNode* parent) {
    const std::uint64_t generation = scene().generation;
    if (node.parentIndexGeneration != generation) {
        node.parentPosition.clear();
        node.pathsBefore.clear();
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < node.parents.size(); ++i) {
            node.parentPosition.emplace(node.parents[i], i);
            node.pathsBefore.push_back(before);
            before += pathCount(*node.parents[i]);
        }
        node.parentIndexGeneration = generation;
    }
    const auto found = node.parentPosition.find(parent);
    return found == node.parentPosition.end() ? 0 : node.pathsBefore[found->second];
}

}  // namespace

// The paths through the parents before this path's parent come first, at every step.
unsigned int instanceOf(const MDagPath& path) {
    std::uint64_t instance = 0;
    for (const PathLink* link = Access::last(path).get(); link; link = link->up.get()) {
        const auto& node = static_cast<const DagNode&>(*link->node);
        if (node.parents.size() > 1) instance += pathsBefore(node, parentOnPath(*link));
    }
    return static_cast<unsigned int>(instance);
}

const DagNode* endNode(const MDagPath& path) {
    if (!Access::valid(path)) return nullptr;
    const auto& last = Access::last(path);
    return last ? static_cast<const DagNode*>(last->node.get()) : scene().world.get();
}

std::vector<std::shared_ptr<Entity>> pathNodes(const MDagPath& path) {
    std::vector<std::shared_ptr<Entity>> nodes;
    for (const PathLink* link = Access::last(path).get(); link; link = link->up.get()) nodes.push_back(link->node);
    return {nodes.rbegin(), nodes.rend()};
}

DagNode* soleShape(const DagNode& transform) {
    DagNode* found = nullptr;
    for (const auto& child : transform.children) {
        if (!child->isShape() || child->intermediate) continue;
        if (found) return nullptr;
        found = child.get();
    }
    return found;
}

DagNode* extendedShape(const DagNode& node) { return node.isTransform() ? soleShape(node) : nullptr; }

MDagPath shapePath(const MDagPath& path) {
    const DagNode* n = endNode(path);
    DagNode* shape = n ? extendedShape(*n) : nullptr;
    return shape ? extended(path, shape->shared_from_this()) : path;
}

// Each link keeps the product down to it, so that the paths below share the work. The
// links not yet computed are gathered first: no recursion down a deep path.
MMatrix inclusiveMatrix(const std::shared_ptr<const PathLink>& last) {
    const std::uint64_t generation = scene().generation;
    if (!last) return MMatrix();
    if (last->inclusiveGeneration == generation) return last->inclusive;
    auto computeOne = [generation](const PathLink& link) {
        const MMatrix& local = static_cast<const DagNode&>(*link.node).local;
        link.inclusive = link.up ? local * link.up->inclusive : local;
        link.inclusiveGeneration = generation;
    };
    // Most often only the last link or two are new: the paths above were asked before.
    const PathLink* up = last->up.get();
    if (up && up->inclusiveGeneration != generation && (!up->up || up->up->inclusiveGeneration == generation))
        computeOne(*up);
    if (!up || up->inclusiveGeneration == generation) {
        computeOne(*last);
        return last->inclusive;
    }
    std::vector<const PathLink*> pending;
    for (const PathLink* link = last.get(); link && link->inclusiveGeneration != generation; link = link->up.get())
        pending.push_back(link);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) computeOne(**it);
    return last->inclusive;
}

MObject objectFor(Node* node) { return node ? Access::object(node->shared_from_this()) : MObject(); }

MDagPath pathFrom(const std::vector<std::shared_ptr<Entity>>& nodes) {
    MDagPath p;
    Access::setValid(p, true);
    for (const auto& node : nodes) Access::last(p) = std::make_shared<const PathLink>(node, Access::last(p));
    return p;
}

MDagPath extended(const MDagPath& path, std::shared_ptr<Entity> child) {
    MDagPath p = path;
    Access::last(p) = std::make_shared<const PathLink>(std::move(child), Access::last(path));
    return p;
}

namespace {

// Room for one more, grown by doubling: reserving just one more each time would copy
// the whole list every time.
template <class T>
void roomForOne(std::vector<T>& list) {
    if (list.size() == list.capacity()) list.reserve(2 * list.size() + 1);
}

[[noreturn]] void fail(const std::string& message) { throw SceneError(message); }

}  // namespace

Node* nodeOf(const MObject& o, const char* what) {
    Node* n = Access::as<Node>(o);
    if (!n) fail(std::string(what) + ": not a node of the scene");
    // Nodes leave the scene only all at once, so a node is still in it when it stands at
    // its own place in the list: no look-up of its name.
    const auto& s = scene();
    if (n != s.world.get() && (n->order >= s.nodes.size() || s.nodes[n->order].get() != n))
        fail(std::string(what) + ": node \"" + n->name + "\" is no longer in the scene");
    return n;
}

DagNode* dagOf(const MObject& o, const char* what) {
    auto* d = dynamic_cast<DagNode*>(nodeOf(o, what));
    if (!d) fail(std::string(what) + ": \"" + Access::as<Node>(o)->name + "\" is not a DAG node");
    return d;
}

MeshNode* meshOf(const MObject& o, const char* what) {
    auto* m = dynamic_cast<MeshNode*>(nodeOf(o, what));
    if (!m) fail(std::string(what) + ": \"" + Access::as<Node>(o)->name + "\" is not a mesh");
    return m;
}

namespace {

SetNode* setOf(const MObject& o, const char* what) {
    auto* s = dynamic_cast<SetNode*>(nodeOf(o, what));
    if (!s) fail(std::string(what) + ": \"" + Access::as<Node>(o)->name + "\" is not a set");
    return s;
}

// A new node's name, checked and its slot among the scene's names found in one probe;
// nothing is placed there unless a node takes it, so that a making that throws leaves
// the names as they were.
class NameClaim {
public:
    explicit NameClaim(const std::string& name) {
        if (name.empty()) fail("a node needs a name");
        Node* found = nullptr;
        if (name != "world") claim_ = scene().byName.slotFor(name, found);
        if (name == "world" || found) fail("a node named \"" + name + "\" exists already");
    }
    void give(Node* node) { scene().byName.place(claim_, node); }

private:
    NameTable::Claim claim_;
};

template <class T>
MObject add(std::shared_ptr<T> node, NameClaim& name) {
    node->order = scene().nodes.size();
    scene().nodes.push_back(node);
    name.give(node.get());
    return objectFor(node.get());
}

DagNode* parentOf(const MObject& parent, const char* what, bool allowWorld) {
    if (parent.isNull()) {
        if (!allowWorld) fail(std::string(what) + ": a shape needs a transform as parent");
        return scene().world.get();
    }
    DagNode* p = dagOf(parent, what);
    if (p == scene().world.get() && allowWorld) return p;
    if (!p->isTransform()) fail(std::string(what) + ": parent \"" + p->name + "\" is not a transform");
    return p;
}

// A new parent of a node without children changes only that node's paths, so what is
// kept of the others stays; anything else starts the scene's next generation.
void attach(DagNode* parent, const std::shared_ptr<DagNode>& child) {
    const std::uint64_t through = child->children.empty() ? pathCount(*parent) : 0;
    roomForOne(child->parents);  // nothing can throw once the parent holds it
    parent->children.push_back(child);
    child->parents.push_back(parent);
    if (!child->children.empty()) {
        ++scene().generation;
        return;
    }
    if (child->pathCountGeneration == scene().generation) child->pathCount += through;
    child->parentIndexGeneration = 0;
}

void validate(const MeshData& d) {
    size_t corners = 0;
    for (size_t f = 0; f < d.faceCounts.size(); ++f) {
        if (d.faceCounts[f] < 1) fail("mesh data: face " + std::to_string(f) + " has no corners");
        corners += static_cast<size_t>(d.faceCounts[f]);
    }
    if (corners != d.faceConnects.size())
        fail("mesh data: the faces have " + std::to_string(corners) + " corners but " +
             std::to_string(d.faceConnects.size()) + " point indices are given");
    for (size_t c = 0; c < d.faceConnects.size(); ++c)
        if (d.faceConnects[c] < 0 || static_cast<size_t>(d.faceConnects[c]) >= d.points.size())
            fail("mesh data: corner " + std::to_string(c) + " refers to point " + std::to_string(d.faceConnects[c]) +
                 ", out of range (" + std::to_string(d.points.size()) + " points)");
    if (!d.normals.empty() && !d.floatNormals.empty()) fail("mesh data: normals given both as doubles and as floats");
    const std::size_t normals = d.normals.empty() ? d.floatNormals.size() : d.normals.size();
    if (normals != 0 && normals != corners)
        fail("mesh data: " + std::to_string(normals) + " normals for " + std::to_string(corners) + " corners");
    if (!d.uvs.empty() && d.uvs.size() != corners)
        fail("mesh data: " + std::to_string(d.uvs.size()) + " UVs for " + std::to_string(corners) + " corners");
    if (!d.mapped.empty() && d.mapped.size() != d.faceCounts.size())
        fail("mesh data: mapped flags for " + std::to_string(d.mapped.size()) + " faces, but there are " +
             std::to_string(d.faceCounts.size()));
    if (!d.mapped.empty() && d.uvs.empty()) fail("mesh data: faces marked mapped but no UVs given");
    std::set<std::string> uvSetNames{d.uvSetName};
    if (d.uvSetName.empty()) fail("mesh data: the current UV set has no name");
    if (d.currentUVSetPlace > d.moreUVSets.size())
        fail("mesh data: the current UV set's place " + std::to_string(d.currentUVSetPlace) + " is past the " +
             std::to_string(d.moreUVSets.size()) + " other sets");
    for (const MeshData::UVSet& set : d.moreUVSets) {
        if (set.name.empty() || !uvSetNames.insert(set.name).second)
            fail("mesh data: UV set name \"" + set.name + "\" is empty or given twice");
        if (!set.uvs.empty() && set.uvs.size() != corners)
            fail("mesh data: UV set \"" + set.name + "\" has " + std::to_string(set.uvs.size()) + " UVs for " +
                 std::to_string(corners) + " corners");
        if (!set.mapped.empty() && (set.mapped.size() != d.faceCounts.size() || set.uvs.empty()))
            fail("mesh data: UV set \"" + set.name + "\" has mapped flags for " + std::to_string(set.mapped.size()) +
                 " faces, but there are " + std::to_string(d.faceCounts.size()) + " faces with " +
                 std::to_string(set.uvs.size()) + " UVs");
    }
    std::set<std::string> colorSetNames;
    for (const MeshData::ColorSet& set : d.colorSets) {
        if (set.name.empty() || !colorSetNames.insert(set.name).second)
            fail("mesh data: colour set name \"" + set.name + "\" is empty or given twice");
        if (!set.colors.empty() && set.colors.size() != corners)
            fail("mesh data: colour set \"" + set.name + "\" has " + std::to_string(set.colors.size()) +
                 " colours for " + std::to_string(corners) + " corners");
        if (!set.assigned.empty() && (set.assigned.size() != corners || set.colors.empty()))
            fail("mesh data: colour set \"" + set.name + "\" has assigned flags for " +
                 std::to_string(set.assigned.size()) + " corners, but there are " + std::to_string(corners) +
                 " corners with " + std::to_string(set.colors.size()) + " colours");
    }
    if (!d.colorSets.empty() && d.currentColorSet >= d.colorSets.size())
        fail("mesh data: current colour set " + std::to_string(d.currentColorSet) + " of " +
             std::to_string(d.colorSets.size()));
}

}  // namespace

std::unique_ptr<PlugData> makePlug(const std::string& name, PlugData::Kind kind, Node* owner) {
    auto p = std::make_unique<PlugData>();
    p->name = name;
    p->kind = kind;
    p->owner = owner;
    return p;
}

void addPlug(Node* n, std::unique_ptr<PlugData> plug) {
    if (n->findPlug(plug->name)) fail("node \"" + n->name + "\" has a plug \"" + plug->name + "\" already");
    for (const auto& c : plug->children)
        if (n->findPlug(c->name)) fail("node \"" + n->name + "\" has a plug \"" + c->name + "\" already");
    n->plugs.push_back(std::move(plug));
}

void addCompound(Node* n, const std::string& name, const std::vector<std::string>& children,
                 const std::vector<double>& values) {
    if (children.size() != values.size()) fail("compound plug \"" + name + "\": one value per child is needed");
    auto plug = makePlug(name, PlugData::Compound, n);
    for (size_t i = 0; i < children.size(); ++i) {
        auto child = makePlug(children[i], PlugData::Number, n);
        child->number = values[i];
        child->parent = plug.get();
        plug->children.push_back(std::move(child));
    }
    addPlug(n, std::move(plug));
}

PlugData* plugOf(Node* n, const std::string& plug) {
    PlugData* p = n->findPlug(plug);
    if (!p) fail("node \"" + n->name + "\" has no plug \"" + plug + "\"");
    return p;
}

namespace {

// Walked with a stack of its own, so that a deep hierarchy cannot exhaust the thread's.
bool isAncestorOrSelf(const DagNode* candidate, const DagNode* node) {
    std::vector<const DagNode*> pending{node};
    std::set<const DagNode*> seen;
    while (!pending.empty()) {
        const DagNode* n = pending.back();
        pending.pop_back();
        if (n == candidate) return true;
        if (!seen.insert(n).second) continue;
        pending.insert(pending.end(), n->parents.begin(), n->parents.end());
    }
    return false;
}

void checkInstance(const MeshNode* mesh, unsigned int instance, const char* what) {
    const std::uint64_t n = pathCount(*mesh);
    if (instance >= n)
        fail(std::string(what) + ": mesh \"" + mesh->name + "\" has no instance " + std::to_string(instance) + " (" +
             std::to_string(n) + " paths)");
}

SetNode::Member& memberFor(SetNode* set, MeshNode* mesh, unsigned int instance) {
    std::vector<MeshNode::Membership>& held = mesh->memberships[instance];
    for (const MeshNode::Membership& m : held)
        if (m.set == set) return set->members[m.member];
    SetNode::Member m;
    m.mesh = std::static_pointer_cast<MeshNode>(mesh->shared_from_this());
    m.instance = instance;
    roomForOne(held);  // nothing can throw after the set holds it
    set->members.push_back(std::move(m));
    held.push_back({set, set->members.size() - 1});
    return set->members.back();
}

// Members stay a flat list, ascending and unique. Faces given in that order after the
// ones held, as an importer gives them, are appended; anything else is merged.
void addFaces(std::vector<int>& held, const std::vector<int>& faces) {
    bool ascending = true;
    for (std::size_t i = 1; i < faces.size() && ascending; ++i) ascending = faces[i - 1] < faces[i];
    if (ascending && (held.empty() || faces.empty() || held.back() < faces.front())) {
        held.insert(held.end(), faces.begin(), faces.end());
        return;
    }
    std::vector<int> sorted = faces;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> merged;
    merged.reserve(held.size() + sorted.size());
    std::set_union(held.begin(), held.end(), sorted.begin(), sorted.end(), std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    held = std::move(merged);
}

const std::initializer_list<MFn::Type> kTransformTypes{MFn::kTransform, MFn::kDagNode, MFn::kDependencyNode,
                                                       MFn::kNamedObject, MFn::kBase};

}  // namespace

namespace {
// Broken first, so that handles still held elsewhere see lone nodes and a deep
// hierarchy is not freed by a recursion through its children.
void breakDagLinks(SceneData& s) {
    for (auto& n : s.nodes)
        if (auto* d = dynamic_cast<DagNode*>(n.get())) {
            d->parents.clear();
            d->children.clear();
        }
}
}  // namespace

namespace {

// A deformed mesh and its deformers hold each other, as parents and children do.
void breakDeformerLinks(SceneData& s) {
    for (MeshNode* mesh : s.deformedMeshes) mesh->deformers.clear();
    s.deformedMeshes.clear();
}

}  // namespace

SceneData::~SceneData() {
    breakDeformerLinks(*this);
    breakDagLinks(*this);
}

void resetScene() {
    SceneData& s = scene();
    breakDeformerLinks(s);
    breakDagLinks(s);
    for (auto& n : s.nodes) {
        if (auto* set = dynamic_cast<SetNode*>(n.get())) set->members.clear();
        if (auto* mesh = dynamic_cast<MeshNode*>(n.get())) mesh->memberships.clear();
        n->incoming.clear();
        n->outgoing.clear();
    }
    ++s.generation;
    s.world->children.clear();
    s.connections.clear();
    s.nodes.clear();
    s.byName.clear();
    s.active.clear();
    s.activePathsValid = false;
    s.animations.clear();
    s.clips.clear();
    s.animatedPlugs.clear();
    s.time = SceneTime();
}

MObject world() { return objectFor(scene().world.get()); }

MObject findNode(const std::string& name) {
    return objectFor(scene().byName.find(name));
}

void reserveNodes(std::size_t count) {
    SceneData& s = scene();
    s.nodes.reserve(s.nodes.size() + count);
    s.byName.reserve(s.nodes.size() + count);
}

std::vector<MObject> allNodes() {
    std::vector<MObject> out;
    for (auto& n : scene().nodes) out.push_back(objectFor(n.get()));
    return out;
}

MObject createTransform(const std::string& name, const MObject& parent, const MMatrix& local) {
    DagNode* p = parentOf(parent, "createTransform", true);
    NameClaim claim(name);
    auto t = std::make_shared<DagNode>(kTransformTypes, name, "transform");
    t->local = local;
    attach(p, t);
    return add(t, claim);
}

MObject createJoint(const std::string& name, const MObject& parent, const MMatrix& local) {
    DagNode* p = parentOf(parent, "createJoint", true);
    NameClaim claim(name);
    auto t = std::make_shared<DagNode>(std::initializer_list<MFn::Type>{MFn::kJoint, MFn::kTransform, MFn::kDagNode,
                                                                      MFn::kDependencyNode, MFn::kNamedObject, MFn::kBase},
                                       name, "joint");
    t->local = local;
    attach(p, t);
    return add(t, claim);
}

MObject placeNode(const std::shared_ptr<Node>& node) {
    NameClaim claim(node->name);
    return add(node, claim);
}

MObject createMesh(const std::string& name, const MObject& parent, const MeshData& data) {
    return createShape(name, parent, MFn::kMesh, data);
}

namespace {
// A light node answers to its own type and to those of the function sets above it.
std::shared_ptr<LightNode> makeLight(const std::string& name, const LightData& data) {
    const double values[] = {data.color[0],  data.color[1],     data.color[2],        data.intensity,
                             data.coneAngle, data.penumbraAngle, data.dropOff,        data.ambientShade};
    for (double v : values)
        if (!std::isfinite(v)) fail("createLight: \"" + name + "\" has a value that is not a number");
    std::shared_ptr<LightNode> light;
    const auto nonExtended = [&](MFn::Type type, const char* typeName) {
        return std::make_shared<LightNode>(std::initializer_list<MFn::Type>{type, MFn::kNonExtendedLight,
                                                                           MFn::kNonAmbientLight, MFn::kLight, MFn::kShape,
                                                                           MFn::kDagNode, MFn::kDependencyNode, MFn::kBase},
                                           name, typeName);
    };
    switch (data.kind) {
    case LightData::Point: light = nonExtended(MFn::kPointLight, "pointLight"); break;
    case LightData::Spot: light = nonExtended(MFn::kSpotLight, "spotLight"); break;
    case LightData::Directional: light = nonExtended(MFn::kDirectionalLight, "directionalLight"); break;
    case LightData::Ambient:
        light = std::make_shared<LightNode>(std::initializer_list<MFn::Type>{MFn::kAmbientLight, MFn::kLight, MFn::kShape,
                                                                            MFn::kDagNode, MFn::kDependencyNode, MFn::kBase},
                                            name, "ambientLight");
        break;
    default: fail("createLight: light kind " + std::to_string(static_cast<int>(data.kind)) + " is none the stand-in makes");
    }
    light->data = data;
    return light;
}

// With owned (the same object as data), the data is moved into the shape instead of
// copied, once every check has passed.
MObject makeShape(const std::string& name, const MObject& parent, MFn::Type type, const MeshData& data,
                  MeshData* owned) {
    DagNode* p = parentOf(parent, "createShape", false);
    NameClaim claim(name);
    std::shared_ptr<DagNode> shape;
    switch (type) {
    case MFn::kMesh:
    case MFn::kPluginShape: {
        validate(data);
        std::shared_ptr<MeshNode> mesh;
        if (type == MFn::kMesh)
            mesh = std::make_shared<MeshNode>(std::initializer_list<MFn::Type>{MFn::kMesh, MFn::kShape, MFn::kDagNode,
                                                                              MFn::kDependencyNode, MFn::kBase},
                                              name, "mesh");
        else
            mesh = std::make_shared<MeshNode>(std::initializer_list<MFn::Type>{MFn::kPluginShape, MFn::kMesh, MFn::kShape,
                                                                              MFn::kDagNode, MFn::kDependencyNode, MFn::kBase},
                                              name, "pluginShape");
        if (owned)
            mesh->setData(std::move(*owned));
        else
            mesh->setData(data);
        shape = mesh;
        break;
    }
    case MFn::kCamera:
        shape = std::make_shared<DagNode>(std::initializer_list<MFn::Type>{MFn::kCamera, MFn::kShape, MFn::kDagNode,
                                                                          MFn::kDependencyNode, MFn::kBase},
                                          name, "camera");
        break;
    case MFn::kLight:
        // A light of another kind than the export's four, such as a volume light.
        shape = std::make_shared<LightNode>(std::initializer_list<MFn::Type>{MFn::kLight, MFn::kShape, MFn::kDagNode,
                                                                            MFn::kDependencyNode, MFn::kBase},
                                            name, "light");
        break;
    default: fail("createShape: shape type " + std::to_string(type) + " is not one the stand-in makes");
    }
    attach(p, shape);
    return add(shape, claim);
}
}  // namespace

MObject createMesh(const std::string& name, const MObject& parent, MeshData&& data) {
    return makeShape(name, parent, MFn::kMesh, data, &data);
}

MObject createShape(const std::string& name, const MObject& parent, MFn::Type type, const MeshData& data) {
    return makeShape(name, parent, type, data, nullptr);
}

MObject createLight(const std::string& name, const MObject& parent, const LightData& data) {
    DagNode* p = parentOf(parent, "createLight", false);
    NameClaim claim(name);
    std::shared_ptr<LightNode> light = makeLight(name, data);
    attach(p, light);
    return add(light, claim);
}

void addParent(const MObject& node, const MObject& parent) {
    DagNode* n = dagOf(node, "addParent");
    DagNode* p = parentOf(parent, "addParent", false);
    if (n == scene().world.get()) fail("addParent: the world has no parent");
    // Asked of whichever list is shorter: an instanced shape has many parents, a new
    // transform few children.
    const bool already = n->parents.size() < p->children.size()
                             ? std::find(n->parents.begin(), n->parents.end(), p) != n->parents.end()
                             : std::any_of(p->children.begin(), p->children.end(), [&](const auto& c) { return c.get() == n; });
    if (already) fail("addParent: \"" + p->name + "\" is a parent of \"" + n->name + "\" already");
    // A node without children is no one's ancestor: an instanced shape costs no walk
    // up through its new parent's ancestors.
    if (n == p || (!n->children.empty() && isAncestorOrSelf(n, p)))
        fail("addParent: making \"" + p->name + "\" a parent of \"" + n->name + "\" would make a cycle");
    attach(p, std::static_pointer_cast<DagNode>(n->shared_from_this()));
}

void setLocalMatrix(const MObject& transform, const MMatrix& local) {
    DagNode* t = dagOf(transform, "setLocalMatrix");
    if (!t->isTransform()) fail("setLocalMatrix: \"" + t->name + "\" is not a transform");
    if (t->animation) removeAnimation(*t);
    t->local = local;
    ++scene().generation;
    evaluateDeformers();
}

void setIntermediate(const MObject& shape, bool intermediate) {
    DagNode* d = dagOf(shape, "setIntermediate");
    if (!d->isShape()) fail("setIntermediate: \"" + d->name + "\" is not a shape");
    d->intermediate = intermediate;
}

void setMeshData(const MObject& meshObject, const MeshData& data) {
    MeshNode* mesh = meshOf(meshObject, "setMeshData");
    validate(data);
    for (auto& n : scene().nodes)
        if (auto* set = dynamic_cast<SetNode*>(n.get()))
            for (auto& m : set->members)
                if (m.mesh.get() == mesh && !m.faces.empty() && static_cast<size_t>(m.faces.back()) >= data.faceCounts.size())
                    fail("setMeshData: set \"" + set->name + "\" holds face " + std::to_string(m.faces.back()) +
                         ", which the new data lacks");
    mesh->setData(data);
}

MObject createShader(const std::string& name, double r, double g, double b) {
    NameClaim claim(name);
    auto n = std::make_shared<Node>(std::initializer_list<MFn::Type>{MFn::kLambert, MFn::kDependencyNode, MFn::kBase}, name,
                                    "lambert");
    addCompound(n.get(), "color", {"colorR", "colorG", "colorB"}, {r, g, b});
    addCompound(n.get(), "outColor", {"outColorR", "outColorG", "outColorB"}, {r, g, b});
    return add(n, claim);
}

MObject createFileTexture(const std::string& name, const std::string& fileName) {
    NameClaim claim(name);
    auto n = std::make_shared<Node>(std::initializer_list<MFn::Type>{MFn::kFileTexture, MFn::kDependencyNode, MFn::kBase},
                                    name, "file");
    auto text = makePlug("fileTextureName", PlugData::Text, n.get());
    text->text = fileName;
    addPlug(n.get(), std::move(text));
    addCompound(n.get(), "outColor", {"outColorR", "outColorG", "outColorB"}, {0.5, 0.5, 0.5});
    return add(n, claim);
}

MObject createShadingSet(const std::string& name) {
    NameClaim claim(name);
    auto n = std::make_shared<SetNode>(
        std::initializer_list<MFn::Type>{MFn::kShadingEngine, MFn::kSet, MFn::kDependencyNode, MFn::kBase}, name,
        "shadingEngine", true);
    addPlug(n.get(), makePlug("surfaceShader", PlugData::Message, n.get()));
    return add(n, claim);
}

MObject createSet(const std::string& name) {
    NameClaim claim(name);
    auto n = std::make_shared<SetNode>(std::initializer_list<MFn::Type>{MFn::kSet, MFn::kDependencyNode, MFn::kBase}, name,
                                       "objectSet", false);
    return add(n, claim);
}

MObject createNode(const std::string& name, const std::string& type, MFn::Type fnType) {
    NameClaim claim(name);
    if (fnType == MFn::kDependencyNode || fnType == MFn::kInvalid)
        return add(std::make_shared<Node>(std::initializer_list<MFn::Type>{MFn::kDependencyNode, MFn::kBase}, name, type), claim);
    if (fnType == MFn::kSet || fnType == MFn::kShadingEngine || fnType == MFn::kMesh || fnType == MFn::kTransform ||
        fnType == MFn::kPluginShape)
        fail("createNode: use the dedicated call for type " + std::to_string(fnType));
    return add(
        std::make_shared<Node>(std::initializer_list<MFn::Type>{fnType, MFn::kDependencyNode, MFn::kBase}, name, type), claim);
}

void addNumberPlug(const MObject& node, const std::string& plug, double value) {
    Node* n = nodeOf(node, "addNumberPlug");
    auto p = makePlug(plug, PlugData::Number, n);
    p->number = value;
    addPlug(n, std::move(p));
}

void addTextPlug(const MObject& node, const std::string& plug, const std::string& value) {
    Node* n = nodeOf(node, "addTextPlug");
    auto p = makePlug(plug, PlugData::Text, n);
    p->text = value;
    addPlug(n, std::move(p));
}

void addCompoundPlug(const MObject& node, const std::string& plug, const std::vector<std::string>& children,
                     const std::vector<double>& values) {
    addCompound(nodeOf(node, "addCompoundPlug"), plug, children, values);
}

void addMessagePlug(const MObject& node, const std::string& plug) {
    Node* n = nodeOf(node, "addMessagePlug");
    addPlug(n, makePlug(plug, PlugData::Message, n));
}

void connect(const MObject& src, const std::string& srcPlug, const MObject& dst, const std::string& dstPlug) {
    Node* s = nodeOf(src, "connect");
    Node* d = nodeOf(dst, "connect");
    PlugData* sp = plugOf(s, srcPlug);
    PlugData* dp = plugOf(d, dstPlug);
    auto& connections = scene().connections;
    for (std::size_t i : s->outgoing)
        if (connections[i].src == sp && connections[i].dst == dp)
            fail("connect: " + s->name + "." + srcPlug + " -> " + d->name + "." + dstPlug + " exists already");
    const std::size_t index = connections.size();
    roomForOne(s->outgoing);  // nothing can throw once the connection is made
    roomForOne(d->incoming);
    connections.push_back({std::static_pointer_cast<Node>(s->shared_from_this()), sp,
                           std::static_pointer_cast<Node>(d->shared_from_this()), dp});
    s->outgoing.push_back(index);
    d->incoming.push_back(index);
}

void assignObject(const MObject& setObject, const MObject& meshObject, unsigned int instance) {
    SetNode* set = setOf(setObject, "assignObject");
    MeshNode* mesh = meshOf(meshObject, "assignObject");
    checkInstance(mesh, instance, "assignObject");
    SetNode::Member& m = memberFor(set, mesh, instance);
    m.whole = true;
    m.faces.clear();
}

void assignFaces(const MObject& setObject, const MObject& meshObject, const std::vector<int>& faces, unsigned int instance) {
    SetNode* set = setOf(setObject, "assignFaces");
    MeshNode* mesh = meshOf(meshObject, "assignFaces");
    checkInstance(mesh, instance, "assignFaces");
    const int numFaces = static_cast<int>(mesh->data.faceCounts.size());
    for (int f : faces)
        if (f < 0 || f >= numFaces)
            fail("assignFaces: face " + std::to_string(f) + " is out of range for mesh \"" + mesh->name + "\" (" +
                 std::to_string(numFaces) + " faces)");
    SetNode::Member& m = memberFor(set, mesh, instance);
    if (m.whole) return;  // the whole object holds these faces already
    addFaces(m.faces, faces);
}

void select(const MObject& dagNode, unsigned int instance) {
    DagNode* d = dagOf(dagNode, "select");
    if (instance >= pathCount(*d)) fail("select: \"" + d->name + "\" has no instance " + std::to_string(instance));
    // Selecting what is selected already changes nothing.
    SceneData& s = scene();
    if (!s.activePathsValid) {
        s.activePaths.clear();
        for (const MDagPath& path : Access::paths(s.active)) s.activePaths.insert({endNode(path), instanceOf(path)});
        s.activePathsValid = true;
    }
    if (!s.activePaths.insert({d, static_cast<unsigned int>(instance)}).second) return;
    try {
        s.active.add(nthPath(*d, instance));
    } catch (...) {
        s.activePathsValid = false;
        throw;
    }
}

void clearSelection() {
    scene().active.clear();
    scene().activePathsValid = false;
}

std::string nodeName(const MObject& node) { return nodeOf(node, "nodeName")->name; }
std::string typeName(const MObject& node) { return nodeOf(node, "typeName")->typeName; }

std::vector<MObject> parents(const MObject& dagNode) {
    std::vector<MObject> out;
    for (DagNode* p : dagOf(dagNode, "parents")->parents) out.push_back(objectFor(p));
    return out;
}

std::uint64_t instanceCount(const MObject& dagNode) { return pathCount(*dagOf(dagNode, "instanceCount")); }

std::vector<MObject> children(const MObject& dagNode) {
    std::vector<MObject> out;
    for (auto& c : dagOf(dagNode, "children")->children) out.push_back(objectFor(c.get()));
    return out;
}

MMatrix localMatrix(const MObject& transform) { return dagOf(transform, "localMatrix")->local; }
bool isIntermediate(const MObject& dagNode) { return dagOf(dagNode, "isIntermediate")->intermediate; }
const MeshData& meshData(const MObject& mesh) { return meshOf(mesh, "meshData")->data; }

std::vector<MObject> sets() {
    std::vector<MObject> out;
    for (auto& n : scene().nodes)
        if (dynamic_cast<SetNode*>(n.get())) out.push_back(objectFor(n.get()));
    return out;
}

std::vector<SetMember> members(const MObject& setObject) {
    std::vector<SetMember> out;
    for (const auto& m : setOf(setObject, "members")->members)
        out.push_back({objectFor(m.mesh.get()), m.instance, m.whole, m.faces});
    return out;
}

MObject sourceNode(const MObject& node, const std::string& dstPlug) {
    Node* n = nodeOf(node, "sourceNode");
    PlugData* p = plugOf(n, dstPlug);
    for (std::size_t i : n->incoming)
        if (scene().connections[i].dst == p) return objectFor(scene().connections[i].srcNode.get());
    return MObject();
}

double numberValue(const MObject& node, const std::string& plug) {
    Node* n = nodeOf(node, "numberValue");
    PlugData* p = plugOf(n, plug);
    if (p->kind != PlugData::Number) fail("plug \"" + n->name + "." + plug + "\" holds no number");
    return p->number;
}

std::string textValue(const MObject& node, const std::string& plug) {
    Node* n = nodeOf(node, "textValue");
    PlugData* p = plugOf(n, plug);
    if (p->kind != PlugData::Text) fail("plug \"" + n->name + "." + plug + "\" holds no text");
    return p->text;
}

}  // namespace standin
