// Skin clusters and blend shapes: how they are made and how they move the points of
// the meshes they deform.
#include "scene_model.h"
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <algorithm>
#include <cmath>
#include <utility>

namespace standin {

namespace {

using Vec3 = std::array<double, 3>;

[[noreturn]] void fail(const std::string& message) { throw SceneError(message); }
std::string str(std::size_t n) { return std::to_string(n); }

Vec3 times(const Vec3& p, const MMatrix& m) {
    Vec3 out;
    for (unsigned c = 0; c < 3; ++c) out[c] = p[0] * m(0, c) + p[1] * m(1, c) + p[2] * m(2, c) + m(3, c);
    return out;
}

// Through the first parents up to the world, the node's own matrix first.
MMatrix worldOf(const DagNode& node) {
    MMatrix world;
    for (const DagNode* n = &node; n && !n->hasFn(MFn::kWorld); n = n->parents.empty() ? nullptr : n->parents[0])
        world = world * n->local;
    return world;
}

// --- normals of moved points

Vec3 newell(const MeshData& data, const std::vector<Vec3>& points, std::size_t first, int count) {
    Vec3 n{0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const Vec3& a = points[static_cast<std::size_t>(data.faceConnects[first + k])];
        const Vec3& b = points[static_cast<std::size_t>(data.faceConnects[first + (k + 1) % count])];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

Vec3 unit(const Vec3& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 && std::isfinite(l) ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 0, 0};
}

double cornerAngle(const MeshData& data, const std::vector<Vec3>& points, std::size_t first, int count, int k) {
    const auto at = [&](int j) { return points[static_cast<std::size_t>(data.faceConnects[first + (j + count) % count])]; };
    const Vec3 here = at(k), prev = at(k - 1), next = at(k + 1);
    const Vec3 u{prev[0] - here[0], prev[1] - here[1], prev[2] - here[2]};
    const Vec3 v{next[0] - here[0], next[1] - here[1], next[2] - here[2]};
    const Vec3 x{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::atan2(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

// The corners of a point that had one normal in the bind mesh share one again, the
// angle- and area-weighted sum of their faces' normals; a corner alone takes its face's
// normal.
void renewNormals(const MeshNode& mesh, const MeshData& faces, const std::vector<Vec3>& points,
                  std::vector<Vec3>& normals) {
    if (mesh.normalGroup.size() != normals.size()) {
        std::map<std::pair<int, Vec3>, std::size_t> groupOf;
        mesh.normalGroup.resize(normals.size());
        for (std::size_t c = 0; c < normals.size(); ++c)
            mesh.normalGroup[c] =
                groupOf.emplace(std::make_pair(faces.faceConnects[c], normals[c]), groupOf.size()).first->second;
        mesh.normalGroups = groupOf.size();
    }
    const std::vector<std::size_t>& group = mesh.normalGroup;
    std::vector<Vec3> sums(mesh.normalGroups, Vec3{0, 0, 0}), faceNormal(normals.size());
    std::size_t first = 0;
    for (const int count : faces.faceCounts) {
        const Vec3 n = newell(faces, points, first, count);
        const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        const Vec3 u = unit(n);
        for (int k = 0; k < count; ++k) {
            const double w = area * cornerAngle(faces, points, first, count, k);
            faceNormal[first + k] = u;
            for (int i = 0; i < 3; ++i) sums[group[first + k]][i] += w * u[i];
        }
        first += static_cast<std::size_t>(count);
    }
    for (std::size_t c = 0; c < normals.size(); ++c) {
        const Vec3 n = unit(sums[group[c]]);
        normals[c] = n == Vec3{0, 0, 0} ? faceNormal[c] : n;
    }
}

// --- the deformers' effect

void skin(const DeformerNode& d, std::vector<Vec3>& points) {
    std::vector<MMatrix> blend;
    // An influence where it was bound moves nothing: a point that only such influences
    // move keeps its bits, so that a model at its bind pose shows as its file holds it.
    std::vector<bool> atBind;
    blend.reserve(d.influences.size());
    for (std::size_t j = 0; j < d.influences.size(); ++j) {
        blend.push_back(d.geom * d.bindPre[j] * worldOf(*d.influences[j]) * d.geomInverse);
        atBind.push_back(blend.back().isEquivalent(MMatrix(), 1e-9));
    }
    const double envelope = d.envelope->number;
    const bool post = d.normalize->number == 2;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& own = d.weights[i];
        if (own.empty()) continue;
        bool still = true;
        double weights = 0;
        for (const auto& [j, w] : own) {
            still = still && atBind[j];
            weights += w;
        }
        if (still && (post || std::abs(weights - 1.0) <= 1e-12)) continue;
        Vec3 sum{0, 0, 0};
        double total = 0;
        for (const auto& [j, w] : own) {
            const Vec3 q = times(points[i], blend[j]);
            for (int c = 0; c < 3; ++c) sum[c] += w * q[c];
            total += w;
        }
        if (post && total != 0)
            for (double& v : sum) v /= total;
        for (int c = 0; c < 3; ++c) points[i][c] += envelope * (sum[c] - points[i][c]);
    }
}

using Shape = DeformerNode::Target::Shape;

Vec3 deltaAt(const std::vector<Shape>& shapes, double w, unsigned int point) {
    std::size_t b = 1;
    while (b + 1 < shapes.size() && shapes[b].weight < w) ++b;
    const Shape& lo = shapes[b - 1];
    const Shape& hi = shapes[b];
    const double f = (w - lo.weight) / (hi.weight - lo.weight);
    const auto a = lo.deltas.find(point), c = hi.deltas.find(point);
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        const double da = a == lo.deltas.end() ? 0 : a->second[i], dc = c == hi.deltas.end() ? 0 : c->second[i];
        out[i] = da + (dc - da) * f;
    }
    return out;
}

double paintedAt(const std::vector<double>& weights, unsigned int point) {
    return weights.empty() ? 1.0 : weights[point];
}

void blend(const DeformerNode& d, std::vector<Vec3>& points) {
    const std::vector<Vec3> incoming = points;
    const double envelope = d.envelope->number;
    for (const DeformerNode::Target& target : d.targets) {
        const double w = target.weight->number;
        if (w == 0) continue;
        std::vector<Shape> fromMesh;
        if (target.fromMesh) {
            fromMesh.resize(2);
            fromMesh[1].weight = 1;
            const std::vector<Vec3>& t = target.mesh->data.points;
            for (std::size_t i = 0; i < incoming.size(); ++i) {
                const Vec3 delta{t[i][0] - incoming[i][0], t[i][1] - incoming[i][1], t[i][2] - incoming[i][2]};
                if (delta != Vec3{0, 0, 0}) fromMesh[1].deltas[static_cast<unsigned int>(i)] = delta;
            }
        }
        const std::vector<Shape>& shapes = target.fromMesh ? fromMesh : target.shapes;
        if (shapes.size() < 2) continue;
        std::vector<unsigned int> moved;
        for (const Shape& shape : shapes)
            for (const auto& [point, delta] : shape.deltas) moved.push_back(point);
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        for (const unsigned int point : moved) {
            const Vec3 delta = deltaAt(shapes, w, point);
            const double scale = envelope * paintedAt(d.baseWeights, point) * paintedAt(target.pointWeights, point);
            for (int c = 0; c < 3; ++c) points[point][c] += scale * delta[c];
        }
    }
}

// The chain's result up to (not including) deformer `upTo`; the whole chain for the end.
std::vector<Vec3> evaluate(const MeshNode& mesh, std::size_t upTo, std::vector<Vec3>* normals) {
    const MeshNode& base = *mesh.deformers.front()->base;
    std::vector<Vec3> points = base.data.points;
    for (std::size_t k = 0; k < upTo && k < mesh.deformers.size(); ++k) {
        const DeformerNode& d = *mesh.deformers[k];
        if (d.hasFn(MFn::kSkinClusterFilter)) skin(d, points);
        else blend(d, points);
    }
    if (normals && !base.data.normals.empty()) {
        *normals = base.data.normals;
        if (points != base.data.points) renewNormals(mesh, base.data, points, *normals);
    }
    return points;
}

void evaluate(MeshNode& mesh) {
    std::vector<Vec3> normals;
    std::vector<Vec3> points = evaluate(mesh, mesh.deformers.size(), &normals);
    if (points == mesh.givenPoints) {
        mesh.data.points = mesh.givenPoints;
        if (!mesh.givenNormals.empty()) mesh.data.normals = mesh.givenNormals;
        return;
    }
    mesh.data.points = std::move(points);
    if (!normals.empty() && mesh.data.normals.size() == normals.size()) mesh.data.normals = std::move(normals);
}

// --- making them

void checkFinite(double v, const std::string& what) {
    if (!std::isfinite(v)) fail(what + " is not a finite number");
}

void checkFinite(const MMatrix& m, const std::string& what) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) checkFinite(m(r, c), what);
}

struct Placement {
    MeshNode* mesh = nullptr;
    MeshNode* base = nullptr;        // the chain's start
    DeformerNode* previous = nullptr;  // the deformer it goes on, or null
};

Placement placementOf(const MObject& meshObject, const MObject& input, const char* what) {
    Placement p;
    p.mesh = meshOf(meshObject, what);
    Node* in = nodeOf(input, what);
    if (auto* d = dynamic_cast<DeformerNode*>(in)) {
        if (p.mesh->deformers.empty() || std::find_if(p.mesh->deformers.begin(), p.mesh->deformers.end(), [&](const auto& x) {
                                             return x.get() == d;
                                         }) == p.mesh->deformers.end())
            fail(std::string(what) + ": \"" + d->name + "\" is not a deformer of \"" + p.mesh->name + "\"");
        if (p.mesh->deformers.back().get() != d)
            fail(std::string(what) + ": \"" + d->name + "\" is not the last deformer of \"" + p.mesh->name +
                 "\"; a deformer goes on top of the chain");
        p.previous = d;
        p.base = d->base.get();
        return p;
    }
    auto* base = dynamic_cast<MeshNode*>(in);
    if (!base) fail(std::string(what) + ": the input \"" + in->name + "\" is neither a mesh nor a deformer");
    if (!p.mesh->deformers.empty())
        fail(std::string(what) + ": \"" + p.mesh->name + "\" has deformers already; the input is its last one, \"" +
             p.mesh->deformers.back()->name + "\"");
    if (base == p.mesh) fail(std::string(what) + ": \"" + p.mesh->name + "\" cannot be its own input");
    if (!base->hasFn(MFn::kMesh) || base->hasFn(MFn::kPluginShape))
        fail(std::string(what) + ": the input \"" + base->name + "\" is not a mesh");
    if (base->data.points.size() != p.mesh->data.points.size() || base->data.faceCounts != p.mesh->data.faceCounts ||
        base->data.faceConnects != p.mesh->data.faceConnects)
        fail(std::string(what) + ": the input \"" + base->name + "\" (" + str(base->data.points.size()) +
             " points) and \"" + p.mesh->name + "\" (" + str(p.mesh->data.points.size()) +
             " points) do not have the same points and faces");
    p.base = base;
    return p;
}

std::unique_ptr<PlugData> element(const std::string& array, unsigned int index, PlugData::Kind kind, Node* owner,
                                  PlugData* parent) {
    auto e = makePlug(array + "[" + std::to_string(index) + "]", kind, owner);
    e->logicalIndex = index;
    e->parent = parent;
    return e;
}

std::unique_ptr<PlugData> arrayPlug(const std::string& name, Node* owner) {
    auto p = makePlug(name, PlugData::Compound, owner);
    p->array = true;
    return p;
}

// The plugs every deformer has, and its place in the mesh's chain.
void addGeometryPlugs(DeformerNode& d) {
    auto input = arrayPlug("input", &d);
    auto first = element("input", 0, PlugData::Compound, &d, input.get());
    auto geometry = makePlug("inputGeometry", PlugData::Message, &d);
    geometry->parent = first.get();
    first->children.push_back(std::move(geometry));
    input->children.push_back(std::move(first));
    addPlug(&d, std::move(input));
    auto output = arrayPlug("outputGeometry", &d);
    output->children.push_back(element("outputGeometry", 0, PlugData::Message, &d, output.get()));
    addPlug(&d, std::move(output));
}

void ensureMessagePlug(MeshNode& mesh, const char* name) {
    if (!mesh.findPlug(name)) addPlug(&mesh, makePlug(name, PlugData::Message, &mesh));
}

// The connection into the mesh's inMesh moved from the deformer below to the new one.
void retarget(MeshNode& mesh, DeformerNode& from, DeformerNode& to) {
    auto& connections = scene().connections;
    PlugData* inMesh = mesh.findPlug("inMesh");
    for (std::size_t i : mesh.incoming) {
        Connection& c = connections[i];
        if (c.dst != inMesh || c.srcNode.get() != &from) continue;
        from.outgoing.erase(std::find(from.outgoing.begin(), from.outgoing.end(), i));
        to.outgoing.insert(std::upper_bound(to.outgoing.begin(), to.outgoing.end(), i), i);
        c.srcNode = std::static_pointer_cast<Node>(to.shared_from_this());
        c.src = to.findPlug("outputGeometry[0]");
        return;
    }
}

// Makes the node the last of the mesh's chain and evaluates the mesh.
MObject install(const std::shared_ptr<DeformerNode>& d, const Placement& p) {
    const MObject node = placeNode(d);
    ensureMessagePlug(*p.mesh, "inMesh");
    ensureMessagePlug(*p.base, "outMesh");
    ensureMessagePlug(*p.base, "inMesh");
    ensureMessagePlug(*p.mesh, "outMesh");
    d->output = std::static_pointer_cast<MeshNode>(p.mesh->shared_from_this());
    d->base = std::static_pointer_cast<MeshNode>(p.base->shared_from_this());
    p.base->intermediate = true;
    if (p.previous) {
        connect(objectFor(p.previous), "outputGeometry[0]", node, "inputGeometry");
        retarget(*p.mesh, *p.previous, *d);
    } else {
        connect(objectFor(p.base), "outMesh", node, "inputGeometry");
        connect(node, "outputGeometry[0]", objectFor(p.mesh), "inMesh");
        p.mesh->givenPoints = p.mesh->data.points;
        p.mesh->givenNormals = p.mesh->data.normals;
        scene().deformedMeshes.push_back(p.mesh);
    }
    p.mesh->deformers.push_back(d);
    evaluate(*p.mesh);
    return node;
}

std::shared_ptr<DeformerNode> deformerNode(const std::string& name, MFn::Type type, const char* typeName,
                                           double envelope) {
    auto d = std::make_shared<DeformerNode>(std::initializer_list<MFn::Type>{type, MFn::kGeometryFilt, MFn::kDependencyNode,
                                                                            MFn::kBase},
                                            name, typeName);
    addGeometryPlugs(*d);
    auto en = makePlug("envelope", PlugData::Number, d.get());
    en->number = envelope;
    d->envelope = en.get();
    addPlug(d.get(), std::move(en));
    return d;
}

// A free name of the scene, from `wanted` on.
std::string freeName(const std::string& wanted) {
    std::string name = wanted;
    for (unsigned long n = 1; !findNode(name).isNull(); ++n) name = wanted + "_" + std::to_string(n);
    return name;
}

}  // namespace

void evaluateDeformers() {
    for (MeshNode* mesh : scene().deformedMeshes) evaluate(*mesh);
}

MObject createSkinCluster(const std::string& name, const MObject& mesh, const MObject& input, const SkinBinding& b) {
    const char* what = "createSkinCluster";
    const Placement p = placementOf(mesh, input, what);
    const std::size_t points = p.base->data.points.size();
    std::vector<std::shared_ptr<DagNode>> influences;
    for (std::size_t j = 0; j < b.influences.size(); ++j) {
        DagNode* t = dagOf(b.influences[j], what);
        if (!t->isTransform()) fail(std::string(what) + ": influence " + str(j) + ", \"" + t->name + "\", is not a transform");
        influences.push_back(std::static_pointer_cast<DagNode>(t->shared_from_this()));
    }
    if (b.bindPreMatrices.size() != b.influences.size())
        fail(std::string(what) + ": " + str(b.bindPreMatrices.size()) + " bind matrices for " + str(b.influences.size()) +
             " influences");
    for (std::size_t j = 0; j < b.bindPreMatrices.size(); ++j)
        checkFinite(b.bindPreMatrices[j], std::string(what) + ": a value of bind matrix " + str(j));
    checkFinite(b.geomMatrix, std::string(what) + ": a value of the geometry matrix");
    const double det = b.geomMatrix.det3x3();
    if (!std::isfinite(det) || det == 0) fail(std::string(what) + ": the geometry matrix is singular");
    if (b.weights.size() != points)
        fail(std::string(what) + ": weights for " + str(b.weights.size()) + " points, but the input has " + str(points));
    for (std::size_t i = 0; i < b.weights.size(); ++i)
        for (const auto& [j, w] : b.weights[i]) {
            if (j >= b.influences.size())
                fail(std::string(what) + ": point " + str(i) + " has a weight for influence " + str(j) + ", but there are " +
                     str(b.influences.size()) + " influences");
            checkFinite(w, std::string(what) + ": the weight of point " + str(i) + " for influence " + str(j));
        }
    if (b.normalize < 0 || b.normalize > 2)
        fail(std::string(what) + ": normalisation " + std::to_string(b.normalize) + " is none of 0, 1 and 2");
    checkFinite(b.envelope, std::string(what) + ": the envelope");

    auto d = deformerNode(name, MFn::kSkinClusterFilter, "skinCluster", b.envelope);
    d->influences = std::move(influences);
    d->bindPre = b.bindPreMatrices;
    d->geom = b.geomMatrix;
    d->geomInverse = b.geomMatrix.inverse();
    d->weights = b.weights;
    auto nw = makePlug("normalizeWeights", PlugData::Number, d.get());
    nw->number = b.normalize;
    d->normalize = nw.get();
    addPlug(d.get(), std::move(nw));
    auto gm = makePlug("geomMatrix", PlugData::Matrix, d.get());
    gm->matrix = b.geomMatrix;
    addPlug(d.get(), std::move(gm));
    auto pm = arrayPlug("bindPreMatrix", d.get());
    for (std::size_t j = 0; j < b.bindPreMatrices.size(); ++j) {
        pm->children.push_back(element("bindPreMatrix", static_cast<unsigned int>(j), PlugData::Matrix, d.get(), pm.get()));
        pm->children.back()->matrix = b.bindPreMatrices[j];
    }
    addPlug(d.get(), std::move(pm));
    return install(d, p);
}

MObject createBlendShape(const std::string& name, const MObject& mesh, const MObject& input, const BlendShapeBinding& b) {
    const char* what = "createBlendShape";
    const Placement p = placementOf(mesh, input, what);
    const std::size_t points = p.base->data.points.size();
    if (b.weights.size() != b.targets.size())
        fail(std::string(what) + ": " + str(b.weights.size()) + " weights for " + str(b.targets.size()) + " targets");
    for (std::size_t t = 0; t < b.weights.size(); ++t) checkFinite(b.weights[t], std::string(what) + ": weight " + str(t));
    checkFinite(b.envelope, std::string(what) + ": the envelope");
    auto checkPainted = [&](const std::vector<double>& weights, const std::string& of) {
        if (!weights.empty() && weights.size() != points)
            fail(std::string(what) + ": " + of + " has " + str(weights.size()) + " weights for " + str(points) + " points");
        for (std::size_t i = 0; i < weights.size(); ++i) checkFinite(weights[i], std::string(what) + ": " + of + " weight " + str(i));
    };
    checkPainted(b.baseWeights, "the base");
    std::vector<DeformerNode::Target> targets(b.targets.size());
    for (std::size_t t = 0; t < b.targets.size(); ++t) {
        const BlendTarget& given = b.targets[t];
        const std::string of = "target " + str(t);
        checkPainted(given.pointWeights, of);
        if (!given.mesh.isNull()) {
            MeshNode* m = meshOf(given.mesh, what);
            if (m == p.mesh || m == p.base) fail(std::string(what) + ": " + of + " is the mesh it deforms");
            if (m->data.points.size() != points)
                fail(std::string(what) + ": " + of + ", \"" + m->name + "\", has " + str(m->data.points.size()) +
                     " points, the input " + str(points));
            targets[t].mesh = std::static_pointer_cast<MeshNode>(m->shared_from_this());
        }
        targets[t].fromMesh = given.shapes.empty();
        if (targets[t].fromMesh && given.mesh.isNull()) fail(std::string(what) + ": " + of + " has neither a mesh nor shapes");
        targets[t].pointWeights = given.pointWeights;
        targets[t].shapes.emplace_back();  // the unmoved shape at weight 0
        for (const BlendTarget::Shape& shape : given.shapes) {
            checkFinite(shape.weight, std::string(what) + ": the weight of a shape of " + of);
            if (shape.weight == 0) continue;
            DeformerNode::Target::Shape own;
            own.weight = shape.weight;
            for (const auto& [point, delta] : shape.deltas) {
                if (point >= points)
                    fail(std::string(what) + ": " + of + " moves point " + str(point) + ", but the input has " + str(points));
                for (double v : delta) checkFinite(v, std::string(what) + ": a delta of " + of);
                own.deltas[point] = delta;
            }
            targets[t].shapes.push_back(std::move(own));
        }
        std::stable_sort(targets[t].shapes.begin(), targets[t].shapes.end(),
                         [](const auto& x, const auto& y) { return x.weight < y.weight; });
    }

    auto d = deformerNode(name, MFn::kBlendShape, "blendShape", b.envelope);
    d->baseWeights = b.baseWeights;
    auto weight = arrayPlug("weight", d.get());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        weight->children.push_back(element("weight", static_cast<unsigned int>(t), PlugData::Number, d.get(), weight.get()));
        weight->children.back()->number = b.weights[t];
        targets[t].weight = weight->children.back().get();
    }
    addPlug(d.get(), std::move(weight));
    // A target given as shapes alone gets a mesh of its full weight, beside the mesh.
    const std::vector<Vec3> incoming = p.previous ? evaluate(*p.mesh, p.mesh->deformers.size(), nullptr) : p.base->data.points;
    const MObject parent = p.mesh->parents.empty() ? MObject() : objectFor(p.mesh->parents[0]);
    d->targets = std::move(targets);
    const MObject node = install(d, p);
    for (std::size_t t = 0; t < d->targets.size(); ++t) {
        DeformerNode::Target& target = d->targets[t];
        if (target.mesh) {
            target.mesh->intermediate = true;
            continue;
        }
        MeshData data = p.base->data;
        data.points = incoming;
        for (std::size_t i = 0; i < data.points.size(); ++i) {
            const Vec3 delta = deltaAt(target.shapes, 1.0, static_cast<unsigned int>(i));
            for (int c = 0; c < 3; ++c) data.points[i][c] += delta[c];
        }
        const MObject made = createMesh(freeName(name + "Target" + std::to_string(t)), parent, std::move(data));
        setIntermediate(made, true);
        target.mesh = std::static_pointer_cast<MeshNode>(Access::entity(made));
    }
    return node;
}

MObject createBlendShape(const std::string& name, const MObject& mesh, const MObject& input,
                         const std::vector<MObject>& targets, const std::vector<double>& weights) {
    BlendShapeBinding b;
    for (const MObject& t : targets) {
        b.targets.emplace_back();
        b.targets.back().mesh = t;
    }
    b.weights = weights;
    return createBlendShape(name, mesh, input, b);
}

void animateNumber(const MObject& node, const std::string& plug, std::function<double(double seconds)> valueAt) {
    Node* n = nodeOf(node, "animateNumber");
    PlugData* p = plugOf(n, plug);
    if (p->kind != PlugData::Number) fail("animateNumber: plug \"" + n->name + "." + plug + "\" holds no number");
    if (!valueAt) fail("animateNumber: no function of time for \"" + n->name + "." + plug + "\"");
    const double now = valueAt(scene().time.current.as(MTime::kSeconds));
    if (!p->valueAt) scene().animatedPlugs.push_back(p);
    p->valueAt = std::move(valueAt);
    p->number = now;
    n->animatedPlug = true;
    evaluateDeformers();
}

std::vector<MObject> deformers(const MObject& mesh) {
    std::vector<MObject> out;
    for (const auto& d : meshOf(mesh, "deformers")->deformers) out.push_back(objectFor(d.get()));
    return out;
}

}  // namespace standin
