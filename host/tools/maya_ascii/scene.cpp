// A Maya ASCII file's nodes placed in the host scene: the DAG with its instances,
// meshes stored or made by history, shaders, shading sets with their members per
// instance, and the file textures upstream of a shader's colour.
#include "maya_ascii/scene.h"

#include "maya_ascii/records.h"
#include "maya_ascii/animation.h"
#include "maya_ascii/deformers.h"
#include "maya_ascii/generators.h"
#include "maya_ascii/light.h"
#include "maya_ascii/modifiers.h"
#include "maya_ascii/mesh.h"
#include "maya_ascii/shader.h"
#include "maya_ascii/transform.h"
#include "common/printable.h"

#include <standin/Scene.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kDeepestMeshHistory = 64;

// The short and long names of the plugs connected here; what a node's setAttr sets is
// read by its own type's names (maLastSetting, maReadColour), not through this table.
const std::map<std::string, std::string> kLongNames = {
    {"oc", "outColor"},   {"ocr", "outColorR"}, {"ocg", "outColorG"}, {"ocb", "outColorB"},
    {"c", "color"},       {"cr", "colorR"},     {"cg", "colorG"},     {"cb", "colorB"},
    {"ss", "surfaceShader"}, {"i", "inMesh"}, {"o", "outMesh"},
    {"out", "output"},    {"dsm", "dagSetMembers"}, {"iog", "instObjGroups"}, {"og", "objectGroups"},
    {"gcl", "objectGrpCompList"}, {"gid", "objectGroupId"}, {"id", "groupId"}, {"ic", "inputComponents"},
    {"ig", "inputGeometry"}, {"gi", "groupId"}, {"ip", "inputPolymesh"},
};

std::string longName(const std::string& attribute) {
    const auto found = kLongNames.find(attribute);
    return found == kLongNames.end() ? attribute : found->second;
}

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits alone as a number; false when they are none or too many for a long.
bool parseIndex(const std::string& text, long& out) {
    if (!isDigits(text)) return false;
    long value = 0;
    for (const char c : text) {
        const int digit = c - '0';
        if (value > (LONG_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// "iog[2].og[0]" → {"iog", 2}, {"og", 0}; an element without an index gets 0. A
// bracket that holds no index fails at `line`.
std::vector<std::pair<std::string, long>> attributeParts(const MaDocument& doc, const std::string& path, int line) {
    std::vector<std::pair<std::string, long>> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('.', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        long index = 0;
        const std::size_t bracket = part.find('[');
        if (bracket != std::string::npos) {
            if (part.back() != ']' || !parseIndex(part.substr(bracket + 1, part.size() - bracket - 2), index))
                maFail(doc, line, "attribute \"" + printable(path) + "\": \"" + printable(part.substr(bracket)) +
                                      "\" is no index (a whole number that fits)");
            part.erase(bracket);
        }
        parts.emplace_back(longName(part), index);
        at = end + 1;
    }
    return parts;
}

bool isTransformType(const std::string& type) { return type == "transform" || type == "joint"; }
bool isDagNode(const MaNode& n) {
    return !n.parent.empty() || isTransformType(n.type) || n.type == "mesh" || n.type == "camera" ||
           maIsLightType(n.type);
}
bool isLambertType(const std::string& type) {
    return type == "lambert" || type == "blinn" || type == "phong" || type == "phongE" || type == "anisotropic";
}

// A name without the root namespace's ':' (":lambert1" is "lambert1").
std::string withoutRoot(const std::string& name) { return !name.empty() && name[0] == ':' ? name.substr(1) : name; }
std::string nameOf(const MaNode& n) { return withoutRoot(n.name); }

// The application's own shader and set, which files name without making them.
bool isDefaultNode(const std::string& name) { return name == "lambert1" || name == "initialShadingGroup"; }

std::size_t indexOf(long index) { return index < 0 ? kNone : static_cast<std::size_t>(index); }

class Reader {
public:
    Reader(MaDocument& doc, const MayaAsciiOptions& options)
        : doc_(doc), options_(options), units_(maUnits(doc)), textureFiles_(doc.path, options.allowOutsidePaths),
          made_(doc.nodes.size()), animation_(doc, units_), readElsewhere_(doc.nodes.size(), false) {
        // The connections indexed by node.
        for (const MaConnection& c : doc.connections) {
            const Link link{indexOf(c.srcIndex), indexOf(c.dstIndex), &c};
            if (link.dst != kNone) into_[link.dst].push_back(links_.size());
            if (link.src != kNone && !isMembership(c.srcAttr)) readElsewhere_[link.src] = true;
            links_.push_back(link);
        }
    }

    int line() const { return line_; }

    MayaAsciiImport run() {
        // First, so that animated transforms are made at the time the scene opens at.
        animation_.setSceneTime();
        for (const std::string& text : animation_.notes()) note(text);
        for (const std::size_t i : dagOrder()) makeDagNode(i);
        addInstances();
        makeDeformers();
        makeShadingNetwork();
        assignMembers();
        return {std::move(notes_), std::move(textures_), triangulatedPolygons_, {}};
    }

private:
    struct Link {
        std::size_t src, dst;  // node indices; kNone for a node the file never makes
        const MaConnection* connection;
    };
    using LinkIndex = std::unordered_map<std::size_t, std::vector<std::size_t>>;
    static const std::vector<std::size_t>& linksOf(const LinkIndex& index, std::size_t node) {
        static const std::vector<std::size_t> kNoLinks;
        const auto found = index.find(node);
        return found == index.end() ? kNoLinks : found->second;
    }

    const MaNode& node(std::size_t i) const { return doc_.nodes[i]; }

    // A shape's instObjGroups feed the sets it is a member of, which read none of its
    // geometry; any other output may feed a mesh's history or a deformer's target.
    static bool isMembership(const std::string& attribute) {
        for (const char* name : {"iog", "instObjGroups"}) {
            const std::size_t length = std::strlen(name);
            if (attribute.compare(0, length, name) == 0 &&
                (attribute.size() == length || attribute[length] == '[' || attribute[length] == '.'))
                return true;
        }
        return false;
    }

    void note(const std::string& text) {
        if (noted_.insert(text).second) notes_.push_back(text);
    }

    bool isFree(const std::string& name) const {
        return name != "world" && !taken_.count(name) && standin::findNode(name).isNull();
    }

    // The host demands names unique across the scene; the file's are unique per parent.
    // Each name's last number given is kept, so that many nodes of one name do not
    // search again through the numbers already taken.
    std::string uniqueName(const std::string& wanted) {
        const std::string base = wanted.empty() ? "unnamed" : wanted;
        std::string name = base;
        if (!isFree(name)) {
            long& last = lastNumber_[base];
            do name = base + "_" + std::to_string(++last);
            while (!isFree(name));
        }
        taken_.insert(name);
        return name;
    }

    static int parentLine(const MaNode& n) { return n.parentLine > 0 ? n.parentLine : n.line; }

    // The nodes in file order, except that a parent named later in the file comes
    // before its children. A chain of parents that leads back to where it began is
    // refused at the line that closes it.
    std::vector<std::size_t> dagOrder() const {
        enum : unsigned char { kUnseen, kOnChain, kPlaced };
        std::vector<unsigned char> state(doc_.nodes.size(), kUnseen);
        std::vector<std::size_t> order, chain;
        order.reserve(doc_.nodes.size());
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            chain.clear();
            std::size_t at = i;
            while (at != kNone && state[at] == kUnseen) {
                state[at] = kOnChain;
                chain.push_back(at);
                at = node(at).parent.empty() ? kNone : indexOf(node(at).parentIndex);
            }
            if (at != kNone && state[at] == kOnChain) {
                const MaNode& closing = node(chain.back());
                maFail(doc_, parentLine(closing), "\"" + printable(closing.name) + "\" is placed under " +
                                                      (at == chain.back() ? "itself" : "\"" + printable(closing.parent) +
                                                                                           "\", which is below it"));
            }
            for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
                state[*c] = kPlaced;
                order.push_back(*c);
            }
        }
        return order;
    }

    // The parent as made, the world for none; nullopt when the parent was left out.
    std::optional<MObject> parentOf(const MaNode& n) {
        if (n.parent.empty()) return MObject();
        const std::size_t p = indexOf(n.parentIndex);
        if (p == kNone)
            maFail(doc_, parentLine(n), "\"" + printable(n.name) + "\" has a parent that the file never makes: \"" +
                                            printable(n.parent) + "\"");
        if (made_[p].isNull()) return std::nullopt;
        if (!made_[p].hasFn(MFn::kTransform))
            maFail(doc_, parentLine(n), "\"" + printable(n.name) + "\" is placed under \"" + printable(n.parent) +
                                            "\", a " + printable(node(p).type) + ", not a transform");
        return made_[p];
    }

    void makeDagNode(std::size_t i) {
        const MaNode& n = node(i);
        line_ = n.line;
        const bool shape = n.type == "mesh" || n.type == "camera" || maIsLightType(n.type);
        if (!isTransformType(n.type) && !shape) {
            if (!n.parent.empty()) note("left out DAG nodes of type " + printable(n.type) + ", which are not read");
            return;
        }
        const std::optional<MObject> parent = parentOf(n);
        if (!parent) {
            note("left out \"" + printable(n.name) + "\": its parent is left out");
            return;
        }
        if (shape && parent->isNull())
            maFail(doc_, n.line, printable(n.type) + " \"" + printable(n.name) +
                                     "\" has no parent; a shape is made under a transform (createNode -p)");
        if (isTransformType(n.type)) {
            made_[i] = n.type == "joint"
                           ? standin::createJoint(uniqueName(nameOf(n)), *parent, maLocalMatrix(doc_, n, units_))
                           : standin::createTransform(uniqueName(nameOf(n)), *parent, maLocalMatrix(doc_, n, units_));
            animation_.animate(i, made_[i]);
        } else if (n.type == "mesh") {
            makeMesh(i, *parent);
        } else if (n.type == "camera") {
            made_[i] = standin::createShape(uniqueName(nameOf(n)), *parent, MFn::kCamera);
        } else {
            const MaLight light = maLight(doc_, n, units_);
            if (!light.note.empty()) note(light.note);
            made_[i] = light.written ? standin::createLight(uniqueName(nameOf(n)), *parent, light.data)
                                     : standin::createShape(uniqueName(nameOf(n)), *parent, MFn::kLight);
        }
    }

    // The link into the node's attribute (long name), or null.
    const Link* linkInto(std::size_t i, const std::string& attribute) const {
        for (std::size_t k : linksOf(into_, i))
            if (longName(links_[k].connection->dstAttr) == attribute) return &links_[k];
        return nullptr;
    }

    // The link into a deformer's input geometry of that index, or null.
    const Link* deformerInputOf(std::size_t i, long geometry) const {
        for (std::size_t k : linksOf(into_, i))
            if (maDeformerInput(links_[k].connection->dstAttr) == geometry) return &links_[k];
        return nullptr;
    }

    // A node between a shape and the source of its geometry.
    struct Step {
        std::size_t node;
        long geometry;       // a deformer's input and output index; -1 for a modifier
        const Link* input;   // what feeds it; null when nothing does
    };

    static bool isTargetGeometry(const std::vector<std::pair<std::string, long>>& parts, long geometry) {
        const auto named = [&](std::size_t k, const char* shortName, const char* longName) {
            return parts[k].first == shortName || parts[k].first == longName;
        };
        return parts.size() == 4 && parts[0].second == geometry && named(0, "it", "inputTarget") &&
               named(1, "itg", "inputTargetGroup") && named(2, "iti", "inputTargetItem") &&
               named(3, "igt", "inputGeomTarget");
    }

    // What the deformer's connections give it: its influences' world matrices, its
    // target meshes' points, the points its group names.
    MaDeformerInputs deformerInputs(const Step& step) {
        MaDeformerInputs inputs;
        inputs.geometry = step.geometry;
        for (std::size_t k : linksOf(into_, step.node)) {
            const Link& link = links_[k];
            if (link.src == kNone) continue;
            const auto parts = attributeParts(doc_, link.connection->dstAttr, link.connection->line);
            if (parts.size() == 1 && (parts[0].first == "ma" || parts[0].first == "matrix")) {
                inputs.influences[parts[0].second] = maWorldMatrix(doc_, link.src, units_);
                inputs.influenceNodes[parts[0].second] = link.src;
            } else if (isTargetGeometry(parts, step.geometry) && node(link.src).type == "mesh") {
                std::optional<MaMesh> target = meshOf(link.src);
                if (target) inputs.targetMeshes[{parts[1].second, parts[2].second}] = std::move(target->data.points);
            }
        }
        if (step.input && step.input->src != kNone && node(step.input->src).type == "groupParts")
            inputs.components = maLastSetting(node(step.input->src), {"ic", "inputComponents"});
        return inputs;
    }

    // A visible shape's skinClusters and blendShapes, handed to the host's scene once
    // every node is made: the points that come into the first of them make the bind
    // mesh (a tweak before them stays in it), and the host moves the shape's points from
    // there. Not ok where the chain cannot be handed over whole (another deformer or a
    // modifier after them, tweaks of the shape's own, settings read only in part): the
    // shape then keeps the points as evaluated here.
    struct DeformerPlan {
        bool ok = true;
        std::size_t shape = kNone;
        std::size_t source = kNone;  // the mesh the history starts from
        standin::MeshData bind;
        struct Step {
            std::size_t node;
            MaDeformerHandoff handoff;
        };
        std::vector<Step> steps;
    };

    // The shape's geometry from its history: the creator's, or the points of the mesh
    // the history starts from (a deformed shape's "...Orig" shape), through the
    // modifiers and deformers between, applied from the source on. A plan, where given,
    // gathers the deformers to hand over.
    std::optional<MaMesh> meshFromHistory(std::size_t i, DeformerPlan* plan) {
        const Link* link = linkInto(i, "inMesh");
        std::vector<Step> steps;  // from the shape back towards the source
        while (link && link->src != kNone && steps.size() < doc_.nodes.size()) {
            const std::size_t at = link->src;
            if (const char* input = mayaModifierInput(node(at).type)) {
                link = linkInto(at, input);
                steps.push_back({at, -1, link});
                continue;
            }
            const long geometry = maDeformerOutput(link->connection->srcAttr);
            const Link* input = geometry < 0 ? nullptr : deformerInputOf(at, geometry);
            if (!input) break;
            steps.push_back({at, geometry, input});
            link = input;
        }
        const MaNode& shape = node(i);
        const std::size_t source = link ? link->src : kNone;
        if (source == kNone) {
            note("left out mesh \"" + printable(shape.name) + "\": it stores no geometry and has no history");
            return std::nullopt;
        }
        std::optional<MaMesh> mesh;
        if (node(source).type == "mesh") {
            mesh = meshOf(source);
            if (!mesh)
                note("left out mesh \"" + printable(shape.name) + "\": the mesh its history starts from, \"" +
                     printable(node(source).name) + "\", is left out");
        } else {
            mesh = generateMayaMesh(doc_, node(source), units_);
            if (!mesh)
                note("left out mesh \"" + printable(shape.name) + "\": its geometry comes from \"" +
                     printable(node(source).name) + "\" (" + printable(node(source).type) +
                     "), which this reader does not build");
        }
        if (plan && node(source).type == "mesh") plan->source = source;
        for (auto s = steps.rbegin(); mesh && s != steps.rend(); ++s) {
            const MaNode& step = node(s->node);
            line_ = step.line;
            if (s->geometry < 0) {
                if (plan && !plan->steps.empty() && step.type != "groupParts") plan->ok = false;
                applyMayaModifier(doc_, step, units_, *mesh);
                continue;
            }
            const MaDeformerInputs inputs = deformerInputs(*s);
            if (plan && (step.type == "skinCluster" || step.type == "blendShape")) {
                if (plan->steps.empty()) plan->bind = mesh->data;
                plan->steps.push_back({s->node, {}});
                if (!maDeformerHandoff(doc_, step, inputs, units_, mesh->data.points, plan->steps.back().handoff))
                    plan->ok = false;
            } else if (plan && !plan->steps.empty()) {
                plan->ok = false;
            }
            applyMayaDeformer(doc_, step, inputs, units_, *mesh);
        }
        return mesh;
    }

    // A mesh node's geometry: stored, or from its history with its own tweaks added.
    std::optional<MaMesh> meshOf(std::size_t i, DeformerPlan* plan = nullptr) {
        const MaNode& n = node(i);
        // A mesh that nothing else reads lets go of its values as they are read.
        if (storesGeometry(n))
            return readElsewhere_[i] ? buildMayaMesh(doc_, n, units_.length) : takeMayaMesh(doc_, doc_.nodes[i], units_.length);
        if (building_.count(i)) {
            note("left out mesh \"" + printable(n.name) + "\": its history leads back to it");
            return std::nullopt;
        }
        // Real scenes start a deformed shape from one or two meshes; the limit keeps a
        // long chain of them from running the stack out.
        if (building_.size() >= kDeepestMeshHistory) {
            note("left out mesh \"" + printable(n.name) + "\": its history runs through more than " +
                 std::to_string(kDeepestMeshHistory) + " meshes");
            return std::nullopt;
        }
        building_.insert(i);
        std::optional<MaMesh> mesh = meshFromHistory(i, plan);
        building_.erase(i);
        if (!mesh) return mesh;
        const std::vector<std::array<double, 3>> before = plan && !plan->steps.empty() ? mesh->data.points
                                                                                         : std::vector<std::array<double, 3>>();
        addShapeTweaks(doc_, n, *mesh);
        if (plan && !plan->steps.empty() && mesh->data.points != before) plan->ok = false;
        return mesh;
    }

    void makeMesh(std::size_t i, const MObject& parent) {
        const MaNode& n = node(i);
        const bool intermediate = isIntermediateObject(doc_, n);
        DeformerPlan plan;
        plan.shape = i;
        std::optional<MaMesh> mesh = meshOf(i, intermediate ? nullptr : &plan);
        line_ = n.line;
        if (!mesh) return;
        for (const std::string& text : mesh->notes) note("mesh \"" + printable(n.name) + "\": " + text);
        if (options_.triangulate) {
            for (const int corners : mesh->data.faceCounts) triangulatedPolygons_ += corners > 3 ? 1 : 0;
            faceMaps_[i] = triangulate(mesh->data);
            if (!plan.steps.empty()) triangulate(plan.bind);
        }
        made_[i] = standin::createMesh(uniqueName(nameOf(n)), parent, std::move(mesh->data));
        // Generated meshes have no flag of their own; the shape node's counts for both.
        if (intermediate) standin::setIntermediate(made_[i], true);
        if (plan.ok && !plan.steps.empty()) plans_.push_back(std::move(plan));
    }

    static bool sameGeometry(const standin::MeshData& a, const standin::MeshData& b) {
        return a.points == b.points && a.faceCounts == b.faceCounts && a.faceConnects == b.faceConnects &&
               a.normals == b.normals && a.floatNormals == b.floatNormals;
    }

    // Each plan's deformers made in the host's scene, over the mesh the history starts
    // from where it holds their bind pose, else over a bind mesh of their own.
    void makeDeformers() {
        for (DeformerPlan& plan : plans_) {
            const MaNode& shape = node(plan.shape);
            line_ = shape.line;
            const MObject mesh = made_[plan.shape];
            bool ready = true;
            for (const DeformerPlan::Step& step : plan.steps)
                for (const std::size_t influence : step.handoff.influenceNodes)
                    ready = ready && !made_[influence].isNull() && made_[influence].hasFn(MFn::kTransform);
            if (!ready) {
                note("mesh \"" + printable(shape.name) +
                     "\": its skin stays in its points, an influence of it being left out or no transform");
                continue;
            }
            MObject input;
            if (plan.source != kNone && !made_[plan.source].isNull() && made_[plan.source].hasFn(MFn::kMesh) &&
                standin::isIntermediate(made_[plan.source]) && sameGeometry(standin::meshData(made_[plan.source]), plan.bind))
                input = made_[plan.source];
            else
                input = standin::createMesh(uniqueName(nameOf(shape) + "Bind"), standin::parents(mesh).front(),
                                            std::move(plan.bind));
            for (DeformerPlan::Step& step : plan.steps) {
                line_ = node(step.node).line;
                const std::string name = uniqueName(nameOf(node(step.node)));
                MaDeformerHandoff& h = step.handoff;
                if (h.skin) {
                    for (const std::size_t influence : h.influenceNodes) h.skinBinding.influences.push_back(made_[influence]);
                    input = standin::createSkinCluster(name, mesh, input, h.skinBinding);
                    continue;
                }
                input = standin::createBlendShape(name, mesh, input, h.blendBinding);
                for (std::size_t t = 0; t < h.weightIndices.size(); ++t)
                    if (auto weight = animation_.blendWeight(step.node, h.weightIndices[t]))
                        standin::animateNumber(input, "weight[" + std::to_string(t) + "]", std::move(weight));
            }
        }
    }

    // Fans from each face's first corner (exact for convex faces); answers, per old
    // face, its first new face, with the new face count last.
    static std::vector<int> triangulate(standin::MeshData& data) {
        std::vector<int> firstFace{0};
        std::size_t triangles = 0;
        for (const int count : data.faceCounts) triangles += count > 3 ? static_cast<std::size_t>(count - 2) : 1;
        // Faces of three corners or fewer stay as they are, and so does a mesh of them.
        if (triangles == data.faceCounts.size()) {
            firstFace.resize(data.faceCounts.size() + 1);
            std::iota(firstFace.begin(), firstFace.end(), 0);
            return firstFace;
        }
        standin::MeshData out;
        out.points = std::move(data.points);
        out.uvSetName = std::move(data.uvSetName);
        out.currentUVSetPlace = data.currentUVSetPlace;
        out.currentColorSet = data.currentColorSet;
        for (const standin::MeshData::UVSet& set : data.moreUVSets) out.moreUVSets.push_back({set.name, {}, {}});
        for (const standin::MeshData::ColorSet& set : data.colorSets) out.colorSets.push_back({set.name, {}, {}});
        // Each corner's values in every per-corner array, and each face's per-face ones.
        const auto takeCorner = [&](std::size_t c) {
            out.faceConnects.push_back(data.faceConnects[c]);
            if (!data.normals.empty()) out.normals.push_back(data.normals[c]);
            if (!data.uvs.empty()) out.uvs.push_back(data.uvs[c]);
            for (std::size_t s = 0; s < data.moreUVSets.size(); ++s)
                if (!data.moreUVSets[s].uvs.empty()) out.moreUVSets[s].uvs.push_back(data.moreUVSets[s].uvs[c]);
            for (std::size_t s = 0; s < data.colorSets.size(); ++s) {
                if (!data.colorSets[s].colors.empty()) out.colorSets[s].colors.push_back(data.colorSets[s].colors[c]);
                if (!data.colorSets[s].assigned.empty()) out.colorSets[s].assigned.push_back(data.colorSets[s].assigned[c]);
            }
        };
        const auto takeFace = [&](std::size_t f) {
            if (!data.mapped.empty()) out.mapped.push_back(data.mapped[f]);
            for (std::size_t s = 0; s < data.moreUVSets.size(); ++s)
                if (!data.moreUVSets[s].mapped.empty()) out.moreUVSets[s].mapped.push_back(data.moreUVSets[s].mapped[f]);
        };
        out.faceCounts.reserve(triangles);
        out.faceConnects.reserve(3 * triangles);
        if (!data.normals.empty()) out.normals.reserve(3 * triangles);
        if (!data.uvs.empty()) out.uvs.reserve(3 * triangles);
        if (!data.mapped.empty()) out.mapped.reserve(triangles);
        firstFace.reserve(data.faceCounts.size() + 1);
        std::size_t corner = 0;
        for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
            const int count = data.faceCounts[f];
            for (int k = 1; k + 1 < count; ++k) {
                out.faceCounts.push_back(3);
                for (const std::size_t c : {corner, corner + k, corner + k + 1}) takeCorner(c);
                takeFace(f);
            }
            if (count < 3) {  // kept as it is, for the export to report
                out.faceCounts.push_back(count);
                for (int k = 0; k < count; ++k) takeCorner(corner + k);
                takeFace(f);
            }
            corner += static_cast<std::size_t>(count);
            firstFace.push_back(static_cast<int>(out.faceCounts.size()));
        }
        data = std::move(out);
        return firstFace;
    }

    void addInstances() {
        std::unordered_set<std::uint64_t> added;  // (child, parent) as made already
        auto edge = [](std::size_t child, std::size_t parent) {
            return static_cast<std::uint64_t>(child) << 32 ^ static_cast<std::uint64_t>(parent);
        };
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            const MaNode& n = node(i);
            if (made_[i].isNull()) continue;
            if (n.parentIndex >= 0) added.insert(edge(i, indexOf(n.parentIndex)));
            for (std::size_t k = 0; k < n.extraParents.size(); ++k) {
                const int line = n.extraParentLines.at(k);
                line_ = line;
                const std::size_t p = indexOf(n.extraParentIndices.at(k));
                const std::string instance = "\"" + printable(n.name) + "\" is instanced under \"" +
                                             printable(n.extraParents[k]) + "\"";
                if (p == kNone) maFail(doc_, line, instance + ", which the file never makes");
                if (made_[p].isNull()) {
                    note("left out an instance of \"" + printable(n.name) + "\" under a node that is left out");
                    continue;
                }
                if (!made_[p].hasFn(MFn::kTransform))
                    maFail(doc_, line, instance + ", a " + printable(node(p).type) + ", not a transform");
                if (!added.insert(edge(i, p)).second) {
                    note("read over: an instance of \"" + printable(n.name) + "\" under a parent it has already");
                    continue;
                }
                try {
                    standin::addParent(made_[i], made_[p]);
                } catch (const standin::SceneError&) {
                    // The one refusal left once the checks above have passed.
                    maFail(doc_, line, instance + (p == i ? ", itself" : ", which is below it"));
                }
            }
        }
    }

    // --- shading

    ShaderColour colourOf(const MaNode& n, const MaColourNames& names, ShaderColour colour) const {
        maReadColour(doc_, n, names, colour);
        return colour;
    }

    // Whether the file gives the default set a shader of its own.
    bool feedsDefaultSetShader() const {
        for (const Link& link : links_) {
            const MaConnection& c = *link.connection;
            if (withoutRoot(c.dstNode) == "initialShadingGroup" && longName(c.dstAttr) == "surfaceShader") return true;
        }
        return false;
    }

    // The application's default shader and set, made when the file relies on them,
    // with what the file sets on them.
    MObject madeDefault(const std::string& name) {
        const MObject found = standin::findNode(name);
        if (!found.isNull()) return found;
        std::size_t i = kNone;
        for (std::size_t n = 0; n < doc_.nodes.size() && i == kNone; ++n)
            if (nameOf(node(n)) == name) i = n;
        MObject made;
        if (name == "lambert1") {
            SurfaceShader shader = i == kNone ? SurfaceShader() : maSurfaceShader(doc_, node(i));
            shader.type = "lambert";  // a file that only selects it gives no type
            made = createSurfaceShader(name, shader);
        } else {
            made = standin::createShadingSet(name);
            if (!feedsDefaultSetShader())
                standin::connect(madeDefault("lambert1"), "outColor", made, "surfaceShader");
        }
        taken_.insert(name);
        if (i != kNone) made_[i] = made;
        return made;
    }

    // The stand-in object of a connection's end (node i, named so), making the default
    // ones.
    MObject objectOf(std::size_t i, const std::string& reference) {
        if (i != kNone && !made_[i].isNull()) return made_[i];
        const std::string name = withoutRoot(reference);
        return isDefaultNode(name) ? madeDefault(name) : MObject();
    }

    MObject makeShader(const MaNode& n) {
        const std::string name = uniqueName(nameOf(n));
        if (isLambertType(n.type)) return createSurfaceShader(name, maSurfaceShader(doc_, n));
        if (n.type == "surfaceShader") {
            // It has no "color": its colour is its outColor.
            const MObject shader = standin::createNode(name, n.type, MFn::kDependencyNode);
            const ShaderColour c = colourOf(n, kMaOutColor, {0, 0, 0});
            standin::addCompoundPlug(shader, "outColor", {"outColorR", "outColorG", "outColorB"}, {c[0], c[1], c[2]});
            return shader;
        }
        // Another node with a colour, which the host knows nothing more of.
        const MObject shader = standin::createNode(name, n.type, MFn::kDependencyNode);
        const ShaderColour c = colourOf(n, kMaColor, {0.5, 0.5, 0.5});
        standin::addCompoundPlug(shader, "color", {"colorR", "colorG", "colorB"}, {c[0], c[1], c[2]});
        standin::addCompoundPlug(shader, "outColor", {"outColorR", "outColorG", "outColorB"}, {c[0], c[1], c[2]});
        return shader;
    }

    // Shading sets, their shaders and every node upstream of a shader, with the
    // connections between them.
    void makeShadingNetwork() {
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i)
            if (node(i).type == "shadingEngine") {
                line_ = node(i).line;
                made_[i] = isDefaultNode(nameOf(node(i))) ? madeDefault(nameOf(node(i)))
                                                                  : standin::createShadingSet(uniqueName(nameOf(node(i))));
                pending.push_back(i);
            }
        // Upstream of the sets and of the default shader, which a file may feed without
        // making it: shaders, textures and whatever feeds them.
        std::unordered_set<std::size_t> seen(pending.begin(), pending.end());
        std::vector<std::size_t> order;
        auto reach = [&](std::size_t src) {
            if (src == kNone || !made_[src].isNull() || isDagNode(node(src)) || !seen.insert(src).second) return;
            order.push_back(src);
            pending.push_back(src);
        };
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i)
            if (isDefaultNode(nameOf(node(i))) && seen.insert(i).second) pending.push_back(i);
        for (const Link& link : links_)
            if (link.dst == kNone && isDefaultNode(withoutRoot(link.connection->dstNode))) reach(link.src);
        while (!pending.empty()) {
            const std::size_t i = pending.back();
            pending.pop_back();
            for (std::size_t k : linksOf(into_, i)) reach(links_[k].src);
        }
        for (std::size_t i : order) {
            line_ = node(i).line;
            made_[i] = makeDependencyNode(i);
        }
        for (const Link& link : links_) {
            line_ = link.connection->line;
            connectMade(link);
        }
    }

    MObject makeDependencyNode(std::size_t i) {
        const MaNode& n = node(i);
        if (isDefaultNode(nameOf(n))) return madeDefault(nameOf(n));
        if (isLambertType(n.type) || n.type == "surfaceShader") return makeShader(n);
        if (const std::vector<PbrAttribute>* attributes = pbrAttributes(n.type))
            return createPbrShader(uniqueName(nameOf(n)), n.type, maPbrValues(doc_, n, *attributes));
        // Before the colour test: a file node's ".cg" is its colour gain.
        if (n.type == "file") return makeFileTexture(n);
        if (maSetsColour(n, kMaColor)) return makeShader(n);
        return standin::createNode(uniqueName(nameOf(n)), n.type.empty() ? "unknown" : n.type, MFn::kDependencyNode);
    }

    MObject makeFileTexture(const MaNode& n) {
        const std::string name = uniqueName(nameOf(n));
        const MaSetting* ftn = maLastSetting(n, {"ftn", "fileTextureName"});
        const std::string written = ftn ? ftn->values.back().text : std::string();
        if (written.empty()) return standin::createFileTexture(name, written);
        TextureUse use{name, "file node", name, textureFiles_.find(written)};
        MObject made = standin::createFileTexture(name, use.texture.path);
        textures_.push_back(std::move(use));
        return made;
    }

    // A plug of a made node, added as a message plug when the node lacks it.
    static std::string plugFor(const MObject& object, const std::string& attribute) {
        const std::string name = longName(attribute);
        try {
            standin::addMessagePlug(object, name);
        } catch (const standin::SceneError&) {
            // it has it already
        }
        return name;
    }

    // UV linking: a mesh's UV set name ("uvst[N].uvsn") feeding a uvChooser, which the
    // host reads as the mesh's text plug "uvSet[N].uvSetName" holding the set's name.
    void linkUVSet(const Link& link, const MObject& mesh, const MObject& chooser) {
        const MaConnection& c = *link.connection;
        const std::string attribute = c.srcAttr;
        const std::size_t open = attribute.find('['), close = attribute.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open) return;
        const std::string set = attribute.substr(0, open), child = attribute.substr(close + 1);
        long index = 0;
        if (!(set == "uvst" || set == "uvSet") || !(child == ".uvsn" || child == ".uvSetName") ||
            !parseIndex(attribute.substr(open + 1, close - open - 1), index))
            return;
        const std::string number = std::to_string(index);
        const std::string shortName = "uvst[" + number + "].uvsn", longName = "uvSet[" + number + "].uvSetName";
        const MaSetting* named = maLastSetting(node(link.src), {shortName.c_str(), longName.c_str()});
        const std::string name =
            named && !named->values.empty() ? named->values.front().text : "map" + std::to_string(index + 1);
        try {
            standin::addTextPlug(mesh, longName, name);
        } catch (const standin::SceneError&) {
            // linked to another chooser already
        }
        try {
            standin::connect(mesh, longName, chooser, plugFor(chooser, c.dstAttr));
        } catch (const standin::SceneError&) {
            // a connection the file makes twice
        }
    }

    void connectMade(const Link& link) {
        const MaConnection& c = *link.connection;
        const MObject src = objectOf(link.src, c.srcNode), dst = objectOf(link.dst, c.dstNode);
        if (src.isNull() || dst.isNull() || !src.hasFn(MFn::kDependencyNode) || !dst.hasFn(MFn::kDependencyNode)) return;
        if (src.hasFn(MFn::kMesh) && link.src != kNone && link.dst != kNone && node(link.dst).type == "uvChooser") {
            linkUVSet(link, src, dst);
            return;
        }
        if (src.hasFn(MFn::kDagNode) || dst.hasFn(MFn::kDagNode)) return;  // memberships, made from the shapes
        // A physically based shader's short names are its type's own (".bc" is baseColor).
        const std::string dstAttr = pbrPlugName(standin::typeName(dst), c.dstAttr);
        try {
            standin::connect(src, plugFor(src, c.srcAttr), dst, plugFor(dst, dstAttr));
        } catch (const standin::SceneError&) {
            // a connection the file makes twice
        }
    }

    // --- set members

    struct FaceRange {
        long first, last;  // inclusive
    };

    // The face ranges of a componentList ("f[0:3]", "f[5]", "f[*]"), each checked against
    // the mesh's faces before it is kept; other components are read over.
    void addFaceRanges(const MaSetting& setting, long faceCount, std::vector<FaceRange>& ranges) {
        for (std::size_t v = 1; v < setting.values.size(); ++v) {
            const std::string& item = setting.values[v].text;
            if (item.size() < 3 || item.compare(0, 2, "f[") != 0 || item.back() != ']') {
                note("read over components other than faces in set members (" + printable(item) + ")");
                continue;
            }
            const std::string inside = item.substr(2, item.size() - 3);
            FaceRange range{0, faceCount - 1};
            if (inside != "*") {
                const std::size_t colon = inside.find(':');
                const std::string first = inside.substr(0, colon);
                const std::string last = colon == std::string::npos ? first : inside.substr(colon + 1);
                if (!isDigits(first) || !isDigits(last))
                    maFail(doc_, setting.line, "malformed component \"" + printable(item) + "\"");
                // Digits too many for a long name faces no mesh has.
                const bool fits = parseIndex(first, range.first) && parseIndex(last, range.last);
                if (fits && range.first > range.last)
                    maFail(doc_, setting.line, "malformed component \"" + printable(item) + "\"");
                if (!fits || range.last >= faceCount)
                    maFail(doc_, setting.line, "component \"" + printable(item) +
                                                   "\" names faces the mesh does not have (it has " +
                                                   std::to_string(faceCount) + ")");
            }
            if (range.first <= range.last) ranges.push_back(range);
        }
    }

    // Per groupId node, the component list of the first groupParts it feeds that has one.
    void indexGroupParts() {
        for (const Link& link : links_) {
            if (link.src == kNone || link.dst == kNone || node(link.dst).type != "groupParts" ||
                longName(link.connection->dstAttr) != "groupId")
                continue;
            if (const MaSetting* ic = maLastSetting(node(link.dst), {"ic", "inputComponents"}))
                groupPartsLists_.try_emplace(link.src, ic);
        }
    }

    // A mesh's component lists by instance and group, read once per mesh: those set on
    // it, else those of the groupParts that the group's id also feeds.
    using ComponentLists = std::map<std::pair<long, long>, const MaSetting*>;
    const ComponentLists& componentListsOf(std::size_t mesh) {
        auto [entry, fresh] = componentLists_.try_emplace(mesh);
        if (!fresh) return entry->second;
        for (const auto& [path, settings] : node(mesh).attributes) {
            if (settings.empty()) continue;
            const auto parts = attributeParts(doc_, path, settings.back().line);
            if (parts.size() == 3 && parts[0].first == "instObjGroups" && parts[1].first == "objectGroups" &&
                parts[2].first == "objectGrpCompList")
                entry->second[{parts[0].second, parts[1].second}] = &settings.back();
        }
        for (std::size_t k : linksOf(into_, mesh)) {
            const Link& link = links_[k];
            const auto parts = attributeParts(doc_, link.connection->dstAttr, link.connection->line);
            if (parts.size() != 3 || parts[2].first != "objectGroupId" || link.src == kNone) continue;
            const auto list = groupPartsLists_.find(link.src);
            if (list != groupPartsLists_.end()) entry->second.try_emplace({parts[0].second, parts[1].second}, list->second);
        }
        return entry->second;
    }

    // One set's members in one instance of a mesh, gathered over the file's connections
    // and handed to the host once.
    struct Membership {
        MObject set;
        std::size_t mesh = 0;
        unsigned int instance = 0;
        bool whole = false;
        std::vector<FaceRange> ranges;
    };

    Membership& membership(const MObject& set, std::size_t mesh, unsigned int instance) {
        const std::string key = std::to_string(mesh) + ":" + std::to_string(instance) + ":" + standin::nodeName(set);
        const auto [found, fresh] = membershipIndex_.try_emplace(key, memberships_.size());
        if (fresh) memberships_.push_back(Membership{set, mesh, instance, false, {}});
        return memberships_[found->second];
    }

    // The host's number for the instance a DAG path of the file names: at each step the
    // paths through the parents before the one taken come first. The first component's
    // own paths are not counted: a path that starts below the root means its first.
    std::uint64_t instanceOfPath(const std::vector<long>& path) const {
        std::uint64_t instance = 0;
        for (std::size_t k = 1; k < path.size(); ++k) {
            const MObject& parent = made_[indexOf(path[k - 1])];
            for (const MObject& p : standin::parents(made_[indexOf(path[k])])) {
                if (p == parent) break;
                instance += standin::instanceCount(p);
            }
        }
        return instance;
    }

    // The instance a set link names: the index given (".iog[1]"), else the one of the
    // DAG path the link is written with, else the first.
    std::uint64_t linkedInstance(const MaConnection& c, long index) const {
        if (c.srcAttr.find('[') < c.srcAttr.find('.') || c.srcPath.empty()) return static_cast<std::uint64_t>(index);
        return instanceOfPath(c.srcPath);
    }

    void assignMembers() {
        indexGroupParts();
        for (const Link& link : links_) {
            const MaConnection& c = *link.connection;
            line_ = c.line;
            if (attributeParts(doc_, c.dstAttr, c.line).front().first != "dagSetMembers") continue;
            const std::size_t mesh = link.src;
            const MObject set = objectOf(link.dst, c.dstNode);
            if (mesh == kNone || made_[mesh].isNull() || !made_[mesh].hasFn(MFn::kMesh) || set.isNull() ||
                !set.hasFn(MFn::kSet))
                continue;
            const auto parts = attributeParts(doc_, c.srcAttr, c.line);
            if (parts.front().first != "instObjGroups") continue;
            const std::uint64_t instances = standin::instanceCount(made_[mesh]);
            const std::uint64_t instance = linkedInstance(c, parts.front().second);
            if (instance >= instances || instance > UINT_MAX)
                maFail(doc_, c.line, "\"" + printable(node(mesh).name) + "\" has no instance " +
                                         std::to_string(instance) + " (it has " + std::to_string(instances) + ")");
            Membership& member = membership(set, mesh, static_cast<unsigned int>(instance));
            if (parts.size() == 1) {
                member.whole = true;
                continue;
            }
            const ComponentLists& lists = componentListsOf(mesh);
            const auto components = lists.find({parts[0].second, parts[1].second});
            if (components == lists.end()) {
                note("left out a member of \"" + printable(node(mesh).name) + "\" in \"" + printable(c.dstNode) +
                     "\": no component list is set for it");
                continue;
            }
            addFaceRanges(*components->second, static_cast<long>(faceCountBefore(mesh)), member.ranges);
        }
        for (Membership& member : memberships_) {
            if (member.whole)
                standin::assignObject(member.set, made_[member.mesh], member.instance);
            else if (!member.ranges.empty())
                standin::assignFaces(member.set, made_[member.mesh], facesOf(member), member.instance);
        }
    }

    // The faces of the ranges, each once and in order, as the host's mesh numbers them.
    std::vector<int> facesOf(Membership& member) const {
        std::vector<FaceRange>& ranges = member.ranges;
        std::sort(ranges.begin(), ranges.end(), [](const FaceRange& a, const FaceRange& b) { return a.first < b.first; });
        const auto map = faceMaps_.find(member.mesh);
        std::vector<int> faces;
        long next = 0;  // the faces below it are listed already
        for (const FaceRange& range : ranges) {
            for (long f = std::max(range.first, next); f <= range.last; ++f) {
                if (map == faceMaps_.end()) {
                    faces.push_back(static_cast<int>(f));
                    continue;
                }
                for (int g = map->second[static_cast<std::size_t>(f)]; g < map->second[static_cast<std::size_t>(f) + 1]; ++g)
                    faces.push_back(g);
            }
            next = std::max(next, range.last + 1);
        }
        return faces;
    }

    std::size_t faceCountBefore(std::size_t mesh) const {
        const auto found = faceMaps_.find(mesh);
        if (found != faceMaps_.end()) return found->second.size() - 1;
        return standin::meshData(made_[mesh]).faceCounts.size();
    }

    MaDocument& doc_;
    MayaAsciiOptions options_;
    MaUnits units_;
    TextureFiles textureFiles_;
    std::vector<TextureUse> textures_;
    std::vector<MObject> made_;  // per node of the file; null: not made (yet)
    MaAnimation animation_;
    std::vector<Link> links_;   // per connection of the file
    LinkIndex into_;            // node → its links as destination
    std::vector<bool> readElsewhere_;  // per node: an output of it is connected, other than to a set
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, long> lastNumber_;  // per name, the last number uniqueName gave it
    std::unordered_map<std::size_t, std::vector<int>> faceMaps_;  // triangulated meshes: per face, its first new face
    std::unordered_map<std::size_t, ComponentLists> componentLists_;
    std::unordered_map<std::size_t, const MaSetting*> groupPartsLists_;
    std::unordered_set<std::size_t> building_;  // meshes whose history is being followed
    std::vector<DeformerPlan> plans_;          // in the order the shapes are made
    std::vector<Membership> memberships_;  // in the order the file first names them
    std::unordered_map<std::string, std::size_t> membershipIndex_;
    std::vector<std::string> notes_;
    std::unordered_set<std::string> noted_;  // notes_, to say each once
    int line_ = 0;  // of the node or connection being made
    std::size_t triangulatedPolygons_ = 0;
};

}  // namespace

MayaAsciiImport readMayaAscii(const std::string& path, const MayaAsciiOptions& options) {
    MaReadOptions read;
    read.allowOutsidePaths = options.allowOutsidePaths;
    MaDocument doc = readMayaAsciiDocument(path, read);
    Reader reader(doc, options);
    try {
        MayaAsciiImport read = reader.run();
        read.notes.insert(read.notes.begin(), doc.notes.begin(), doc.notes.end());
        read.filesRead.push_back(path);
        for (const MaSource& source : doc.sources)
            if (std::find(read.filesRead.begin(), read.filesRead.end(), source.path) == read.filesRead.end())
                read.filesRead.push_back(source.path);
        return read;
    } catch (const standin::SceneError& e) {
        // What the checks here do not foresee, the host's own refusal says.
        if (reader.line() > 0) maFail(doc, reader.line(), e.what());
        maFailFile(doc, e.what());
    }
}
