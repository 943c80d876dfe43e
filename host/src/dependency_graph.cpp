#include "scene_model.h"
#include <maya/MItDependencyGraph.h>
#include <standin/Faults.h>
#include <deque>
#include <set>

using standin::Access;
using standin::setStatus;
using standin::Node;
using standin::PlugData;

namespace {

bool within(const PlugData* plug, const PlugData* root) {
    for (; plug; plug = plug->parent)
        if (plug == root) return true;
    return false;
}

}  // namespace

struct MItDependencyGraph::Impl {
    std::shared_ptr<Node> root;
    PlugData* rootPlug = nullptr;  // null: the search starts at the whole node
    MFn::Type filter = MFn::kInvalid;
    Direction direction = kDownstream;
    Traversal traversal = kDepthFirst;
    bool pruning = true;
    bool computed = false;
    std::vector<std::shared_ptr<Node>> found;
    size_t position = 0;

    bool matches(const Node& n) const { return filter == MFn::kInvalid || n.hasFn(filter); }

    // The nodes one step away from n (from the root plug alone at the start).
    std::vector<std::shared_ptr<Node>> neighbours(const Node& n, const PlugData* fromPlug) const {
        std::vector<std::shared_ptr<Node>> out;
        const auto& connections = standin::scene().connections;
        for (std::size_t i : direction == kUpstream ? n.incoming : n.outgoing) {
            const auto& c = connections[i];
            if (direction == kUpstream && (!fromPlug || within(c.dst, fromPlug))) out.push_back(c.srcNode);
            if (direction == kDownstream && (!fromPlug || within(c.src, fromPlug))) out.push_back(c.dstNode);
        }
        return out;
    }

    void compute() {
        found.clear();
        position = 0;
        computed = true;
        if (!root) return;
        if (matches(*root)) found.push_back(root);
        std::vector<std::shared_ptr<Node>> first = neighbours(*root, rootPlug);
        if (first.empty()) return;  // the usual colour without a texture: nothing to search
        std::set<const Node*> seen{root.get()};
        std::deque<std::shared_ptr<Node>> pending;
        for (auto& n : first)
            if (seen.insert(n.get()).second) pending.push_back(n);
        while (!pending.empty()) {
            std::shared_ptr<Node> n = pending.front();
            pending.pop_front();
            bool hit = matches(*n);
            if (hit) found.push_back(n);
            if (!hit && pruning) continue;
            auto next = neighbours(*n, nullptr);
            if (traversal == kBreadthFirst) {
                for (auto& m : next)
                    if (seen.insert(m.get()).second) pending.push_back(m);
            } else {
                for (auto it = next.rbegin(); it != next.rend(); ++it)
                    if (seen.insert(it->get()).second) pending.push_front(*it);
            }
        }
    }

    void ensure() {
        if (!computed) compute();
    }
};

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level, MStatus* ReturnStatus)
    : d_(new Impl) {
    MStatus::MStatusCode code = standin::faultPoint("MItDependencyGraph::MItDependencyGraph");
    if (code == MS::kSuccess && rootPlug.isNull()) code = MS::kFailure;
    if (code == MS::kSuccess) {
        d_->root = std::static_pointer_cast<Node>(Access::entity(Access::plugNode(rootPlug)));
        d_->rootPlug = Access::plugData(rootPlug);
        d_->filter = filter;
        d_->direction = direction;
        d_->traversal = traversal;
    }
    setStatus(ReturnStatus, code);
}

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level, MStatus* ReturnStatus)
    : d_(new Impl) {
    MStatus::MStatusCode code = standin::faultPoint("MItDependencyGraph::MItDependencyGraph");
    if (code == MS::kSuccess && !Access::as<Node>(rootNode)) code = MS::kFailure;
    if (code == MS::kSuccess) {
        d_->root = std::static_pointer_cast<Node>(Access::entity(rootNode));
        d_->filter = filter;
        d_->direction = direction;
        d_->traversal = traversal;
    }
    setStatus(ReturnStatus, code);
}

MItDependencyGraph::~MItDependencyGraph() = default;

bool MItDependencyGraph::isDone(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, standin::faultPoint("MItDependencyGraph::isDone"));
    d_->ensure();
    return d_->position >= d_->found.size();
}

MStatus MItDependencyGraph::next() {
    d_->ensure();
    if (d_->position >= d_->found.size()) return MS::kFailure;
    ++d_->position;
    return MS::kSuccess;
}

MStatus MItDependencyGraph::reset() {
    d_->computed = false;
    return MS::kSuccess;
}

MObject MItDependencyGraph::thisNode(MStatus* ReturnStatus) { return currentItem(ReturnStatus); }

MObject MItDependencyGraph::currentItem(MStatus* ReturnStatus) {
    d_->ensure();
    bool ok = d_->position < d_->found.size();
    setStatus(ReturnStatus, ok ? standin::faultPoint("MItDependencyGraph::thisNode") : MS::kFailure);
    return ok ? standin::objectFor(d_->found[d_->position].get()) : MObject();
}

MObject MItDependencyGraph::rootNode(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, d_->root ? MS::kSuccess : MS::kFailure);
    return standin::objectFor(d_->root.get());
}

// Changing the pruning starts the search again from the root.
MStatus MItDependencyGraph::enablePruningOnFilter() {
    d_->pruning = true;
    d_->computed = false;
    return MS::kSuccess;
}

MStatus MItDependencyGraph::disablePruningOnFilter() {
    MStatus::MStatusCode code = standin::faultPoint("MItDependencyGraph::disablePruningOnFilter");
    if (code != MS::kSuccess) return code;
    d_->pruning = false;
    d_->computed = false;
    return MS::kSuccess;
}

bool MItDependencyGraph::isPruningOnFilter(MStatus* ReturnStatus) {
    setStatus(ReturnStatus, MS::kSuccess);
    return d_->pruning;
}
