#pragma once
// The stand-in's in-memory scene. Private to the library.
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <standin/Scene.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <utility>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A selection list's entry, here so that the scene can read a list's paths.
struct MSelectionList::Item {
    MDagPath path;  // invalid for a dependency node
    MObject node;
    MObject component;
};

namespace standin {

// A hint to fetch what is at address into the cache. GCC counts __builtin_prefetch as
// free of side effects, so a function that does nothing else would count as pure and
// its call be dropped as dead code; the empty asm statement is a side effect, which
// keeps it.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address));
#else
    (void)address;
#endif
}

struct Entity : std::enable_shared_from_this<Entity> {
    explicit Entity(std::initializer_list<MFn::Type> types) : count(static_cast<std::uint8_t>(types.size())) {
        if (types.size() > answers.size()) throw std::length_error("an entity answers to at most 8 types");
        std::copy(types.begin(), types.end(), answers.begin());
    }
    virtual ~Entity() = default;
    MFn::Type type() const { return answers[0]; }
    bool hasFn(MFn::Type t) const {
        for (std::size_t i = 0; i < count; ++i)
            if (answers[i] == t) return true;
        return false;
    }
    // The most specific type first; held in place, so that a node costs no list of its own.
    std::array<MFn::Type, 8> answers{};
    std::uint8_t count = 0;
};

struct Node;

struct PlugData {
    enum Kind { Number, Text, Compound, Message, Matrix };
    std::string name;
    Kind kind = Number;
    double number = 0.0;
    std::string text;
    MMatrix matrix;
    // An array plug's children are its elements ("weight[3]"), each with its index.
    bool array = false;
    unsigned int logicalIndex = 0;
    // A number that follows time: its value at the current time is in number.
    std::function<double(double)> valueAt;
    std::vector<std::unique_ptr<PlugData>> children;
    PlugData* parent = nullptr;
    Node* owner = nullptr;
};

struct Node : Entity {
    Node(std::initializer_list<MFn::Type> types, std::string n, std::string tn)
        : Entity(types), name(std::move(n)), typeName(std::move(tn)) {}
    PlugData* findPlug(const std::string& plugName) const;
    std::string name;
    std::string typeName;
    std::vector<std::unique_ptr<PlugData>> plugs;
    std::size_t order = 0;  // place among the scene's nodes, in order of making
    // The scene's connections into and out of this node, by their place in its list,
    // so that a node's neighbours are found without a look at every connection.
    std::vector<std::size_t> incoming, outgoing;
    bool animatedPlug = false;  // one of its plugs follows time
};

struct DagNode : Node {
    using Node::Node;
    std::vector<DagNode*> parents;  // in the order they were added; the scene owns them
    std::vector<std::shared_ptr<DagNode>> children;
    MMatrix local;  // for an animated transform, the one at the current time
    bool intermediate = false;
    // 1 + the transform's place in the scene's list of animations; 0: still. Beside
    // intermediate, in room the node has anyway.
    std::uint32_t animation = 0;
    bool isTransform() const { return hasFn(MFn::kTransform); }
    bool isShape() const { return hasFn(MFn::kShape); }
    // The number of paths to this node, kept while the scene's generation stays.
    mutable std::uint64_t pathCount = 0;
    mutable std::uint64_t pathCountGeneration = 0;
    // For a node with many parents: where each parent stands among them, and the
    // number of paths through the parents before it; kept while the generation stays.
    mutable std::unordered_map<const DagNode*, std::size_t> parentPosition;
    mutable std::vector<std::uint64_t> pathsBefore;
    mutable std::uint64_t parentIndexGeneration = 0;
};

struct SetNode;
struct DeformerNode;

struct MeshNode : DagNode {
    using DagNode::DagNode;
    void setData(const MeshData& d);
    void setData(MeshData&& d);
    MeshData data;
    std::vector<int> faceOffsets;  // first corner of each face, plus the total at the end
    // The sets that hold each instance of this mesh, so that its sets are found without
    // a look at every set of the scene: the member's place in the set's list.
    struct Membership {
        SetNode* set;
        std::size_t member;
    };
    std::unordered_map<unsigned int, std::vector<Membership>> memberships;
    // A deformed mesh: its deformers, first to last, and the points and normals it was
    // given, which stand while the deformers put the points there.
    std::vector<std::shared_ptr<DeformerNode>> deformers;
    std::vector<std::array<double, 3>> givenPoints, givenNormals;
    // Per corner, the group of corners that share a normal in the bind mesh; worked out
    // once, when the points first move.
    mutable std::vector<std::size_t> normalGroup;
    mutable std::size_t normalGroups = 0;
};

// A skin cluster or a blend shape between a deformed mesh and its bind-pose mesh.
struct DeformerNode : Node {
    using Node::Node;
    std::shared_ptr<MeshNode> output;  // the mesh it deforms
    std::shared_ptr<MeshNode> base;    // the intermediate mesh the chain starts from
    PlugData* envelope = nullptr;
    // skin cluster
    std::vector<std::shared_ptr<DagNode>> influences;
    std::vector<MMatrix> bindPre;
    MMatrix geom, geomInverse;
    std::vector<std::vector<std::pair<unsigned int, double>>> weights;
    PlugData* normalize = nullptr;
    // blend shape
    struct Target {
        std::shared_ptr<MeshNode> mesh;
        bool fromMesh = false;  // its deltas are the mesh's points less the points coming in
        struct Shape {
            double weight = 0;
            std::map<unsigned int, std::array<double, 3>> deltas;
        };
        std::vector<Shape> shapes;  // the shape at weight 0 first, by weight
        std::vector<double> pointWeights;
        PlugData* weight = nullptr;
    };
    std::vector<Target> targets;
    std::vector<double> baseWeights;
};

struct LightNode : DagNode {
    using DagNode::DagNode;
    LightData data;
};

struct SetNode : Node {
    SetNode(std::initializer_list<MFn::Type> types, std::string n, std::string tn, bool r)
        : Node(types, std::move(n), std::move(tn)), renderable(r) {}
    struct Member {
        std::shared_ptr<MeshNode> mesh;
        unsigned int instance = 0;
        bool whole = false;
        std::vector<int> faces;  // ascending, unique
    };
    bool renderable;
    std::vector<Member> members;
};

struct Component : Entity {
    Component(std::shared_ptr<MeshNode> m, std::vector<int> f)
        : Entity({MFn::kMeshPolygonComponent, MFn::kComponent, MFn::kBase}), mesh(std::move(m)), faces(std::move(f)) {}
    std::shared_ptr<MeshNode> mesh;
    std::vector<int> faces;
};

// A vertex component: every point of its shape when complete, else the ones it lists.
struct VertexComponent : Entity {
    VertexComponent() : Entity({MFn::kMeshVertComponent, MFn::kSingleIndexedComponent, MFn::kComponent, MFn::kBase}) {}
    std::vector<int> elements;
    bool complete = false;
    int completeCount = 0;
};

// The matrix a plug holds, as an object of its own.
struct MatrixData : Entity {
    explicit MatrixData(const MMatrix& m) : Entity({MFn::kMatrixData, MFn::kData, MFn::kBase}), matrix(m) {}
    MMatrix matrix;
};

struct PluginObject : Entity {
    PluginObject() : Entity({MFn::kPluginObject, MFn::kBase}) {}
    std::string path, vendor = "Unknown", version = "Unknown", requiredApiVersion = "Any";
};

struct Connection {
    std::shared_ptr<Node> srcNode;
    PlugData* src;
    std::shared_ptr<Node> dstNode;
    PlugData* dst;
};

// One step of a DAG path: the node and the path above it. Paths that go on from one
// another share their links, so a path costs one link, not its depth.
struct PathLink {
    PathLink(std::shared_ptr<Entity> n, std::shared_ptr<const PathLink> u)
        : node(std::move(n)), up(std::move(u)), depth(up ? up->depth + 1 : 1) {}
    std::shared_ptr<Entity> node;
    std::shared_ptr<const PathLink> up;  // null for a node directly below the world
    unsigned int depth;
    mutable MMatrix inclusive;  // kept while the scene's generation stays
    mutable std::uint64_t inclusiveGeneration = 0;
};

// The scene's nodes by name: an open-addressing table of the nodes with their names'
// hashes, so that a look-up costs one probe as a rule and a name no allocation.
class NameTable {
public:
    Node* find(const std::string& name) const;
    // Where a new node of a name goes, and the name's hash.
    struct Claim {
        std::size_t slot = 0;
        std::uint64_t hash = 0;
    };
    // The claim for a new node of that name, with room made first so that its slot stays
    // free until the node is placed there; found is the node that has the name.
    Claim slotFor(const std::string& name, Node*& found);
    void place(const Claim& claim, Node* node);  // node->name is the name slotFor was given
    void reserve(std::size_t names);
    void clear();

private:
    struct Slot {
        std::uint64_t hash = 0;
        Node* node = nullptr;  // null: free
    };
    std::size_t probe(const std::string& name, std::uint64_t hash) const;
    void grow(std::size_t names);
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// An animated transform and the function of time its local matrix follows.
struct Animation {
    DagNode* transform;  // owned by the scene
    std::function<MMatrix(double)> localAt;
};

// The scene's time, as resetScene() leaves it: film, frames 1 to 24, at frame 1.
struct SceneTime {
    MTime::Unit unit = MTime::kFilm;
    MTime playbackStart{1.0, MTime::kFilm}, playbackEnd{24.0, MTime::kFilm};
    MTime animationStart{1.0, MTime::kFilm}, animationEnd{24.0, MTime::kFilm};
    MTime current{1.0, MTime::kFilm};
};

struct SceneData {
    SceneData();
    ~SceneData();
    // Goes up with every change to the DAG or a matrix, which outdates what is kept.
    std::uint64_t generation = 1;
    std::shared_ptr<DagNode> world;
    std::vector<std::shared_ptr<Node>> nodes;  // in order of making, without the world
    NameTable byName;
    std::vector<Connection> connections;
    MSelectionList active;
    // The (node, instance) pairs of the DAG paths in active, for select() to find a
    // path again without a look through the list; rebuilt when not valid.
    std::set<std::pair<const DagNode*, unsigned int>> activePaths;
    bool activePathsValid = false;
    SceneTime time;
    std::vector<Animation> animations;  // in the order they were made
    std::vector<Clip> clips;
    std::vector<PlugData*> animatedPlugs;  // in the order they were animated
    std::vector<MeshNode*> deformedMeshes;  // in the order their first deformer was made
};
SceneData& scene();
// Takes the animation off a transform, if it has one.
void removeAnimation(DagNode& transform);
DagNode* dagOf(const MObject& o, const char* what);
MeshNode* meshOf(const MObject& o, const char* what);
std::unique_ptr<PlugData> makePlug(const std::string& name, PlugData::Kind kind, Node* owner);
// SceneError when the node has a plug of that name (or of one of its children's) already.
void addPlug(Node* n, std::unique_ptr<PlugData> plug);
PlugData* plugOf(Node* n, const std::string& plug);
// Gives the node its name among the scene's and a place in its list of nodes.
MObject placeNode(const std::shared_ptr<Node>& node);
// Puts every deformed mesh's points (and normals) where its deformers put them now.
void evaluateDeformers();
// A node's place in the scene checked: SceneError naming the caller when it is none.
Node* nodeOf(const MObject& o, const char* what);
// False for kInvalid, kUserDef, kLast and any number that is no unit.
bool isUnit(MTime::Unit unit);

// The paths to a node are numbered in parent order: the paths through the first
// parent first, each parent's in its own order. The number is the instance number.
std::uint64_t pathCount(const DagNode& node);
MDagPath nthPath(const DagNode& node, std::uint64_t instance);
unsigned int instanceOf(const MDagPath& path);
// The node a path ends at; the world for the empty path.
const DagNode* endNode(const MDagPath& path);
// The nodes of a path from the top down, without the world.
std::vector<std::shared_ptr<Entity>> pathNodes(const MDagPath& path);
// The single shape below a transform that is not an intermediate object, or null.
DagNode* soleShape(const DagNode& transform);
// The shape a path to the node goes on to where a shape is wanted: a transform's sole
// shape; null for any other node and for a transform without one.
DagNode* extendedShape(const DagNode& node);
// The path as the application reads it where a shape is wanted: a transform's path
// goes on to the transform's sole shape, where it has one; any other path stays.
MDagPath shapePath(const MDagPath& path);
MMatrix inclusiveMatrix(const std::shared_ptr<const PathLink>& last);

// Reaches the private parts of the interface classes.
struct Access {
    template <class T>
    static T* as(const std::shared_ptr<Entity>& e) { return dynamic_cast<T*>(e.get()); }
    static const std::shared_ptr<Entity>& entity(const MObject& o) { return o.p_; }
    static MObject object(std::shared_ptr<Entity> e) {
        MObject o;
        o.p_ = std::move(e);
        return o;
    }
    template <class T>
    static T* as(const MObject& o) { return dynamic_cast<T*>(o.p_.get()); }
    // The DAG paths a list holds, read without the host calls' fault points.
    static std::vector<MDagPath> paths(const MSelectionList& list) {
        std::vector<MDagPath> out;
        for (const auto& item : list.items_)
            if (item.path.isValid()) out.push_back(item.path);
        return out;
    }
    static std::shared_ptr<const PathLink>& last(MDagPath& p) { return p.last_; }
    static const std::shared_ptr<const PathLink>& last(const MDagPath& p) { return p.last_; }
    static void setValid(MDagPath& p, bool v) { p.valid_ = v; }
    static bool valid(const MDagPath& p) { return p.valid_; }
    static MPlug plug(const MObject& node, PlugData* data) {
        MPlug p;
        p.node_ = node;
        p.plug_ = data;
        return p;
    }
    static PlugData* plugData(const MPlug& p) { return p.plug_; }
    static const MObject& plugNode(const MPlug& p) { return p.node_; }
};

// Writes a host call's status to the caller's out-argument, where there is one.
inline void setStatus(MStatus* s, MStatus::MStatusCode code) {
    if (s) *s = code;
}

// An MObject for a node owned by the scene.
MObject objectFor(Node* node);
MDagPath pathFrom(const std::vector<std::shared_ptr<Entity>>& nodes);
// The path one step below path, to child.
MDagPath extended(const MDagPath& path, std::shared_ptr<Entity> child);

}  // namespace standin
