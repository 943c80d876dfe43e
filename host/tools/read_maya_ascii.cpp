// A Maya ASCII file's nodes placed in the host scene: the DAG with its instances,
// meshes stored or made by history, shaders, shading sets with their members per
// instance, and the file textures upstream of a shader's colour.
#include "read_maya_ascii.h"

#include "maya_ascii.h"
#include "maya_ascii_generators.h"
#include "maya_ascii_mesh.h"
#include "maya_ascii_shader.h"
#include "maya_ascii_transform.h"
#include "printable.h"

#include <standin/Scene.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The file's short and long spellings of the attributes read here.
const std::map<std::string, std::string> kLongNames = {
    {"oc", "outColor"},   {"ocr", "outColorR"}, {"ocg", "outColorG"}, {"ocb", "outColorB"},
    {"c", "color"},       {"cr", "colorR"},     {"cg", "colorG"},     {"cb", "colorB"},
    {"ss", "surfaceShader"}, {"ftn", "fileTextureName"}, {"i", "inMesh"}, {"o", "outMesh"},
    {"out", "output"},    {"dsm", "dagSetMembers"}, {"iog", "instObjGroups"}, {"og", "objectGroups"},
    {"gcl", "objectGrpCompList"}, {"gid", "objectGroupId"}, {"id", "groupId"}, {"ic", "inputComponents"},
    {"ig", "inputGeometry"}, {"gi", "groupId"},
};

std::string longName(const std::string& attribute) {
    const auto found = kLongNames.find(attribute);
    return found == kLongNames.end() ? attribute : found->second;
}

// "iog[2].og[0]" → {"iog", 2}, {"og", 0}; an element without an index gets 0.
std::vector<std::pair<std::string, long>> attributeParts(const std::string& path) {
    std::vector<std::pair<std::string, long>> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('.', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        long index = 0;
        const std::size_t bracket = part.find('[');
        if (bracket != std::string::npos) {
            index = std::strtol(part.c_str() + bracket + 1, nullptr, 10);
            part.erase(bracket);
        }
        parts.emplace_back(longName(part), index);
        at = end + 1;
    }
    return parts;
}

bool isTransformType(const std::string& type) { return type == "transform" || type == "joint"; }
bool isLightType(const std::string& type) {
    return type == "pointLight" || type == "directionalLight" || type == "spotLight" || type == "ambientLight" ||
           type == "areaLight" || type == "volumeLight";
}
bool isDagNode(const MaNode& n) {
    return !n.parent.empty() || isTransformType(n.type) || n.type == "mesh" || n.type == "camera" || isLightType(n.type);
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
    Reader(const MaDocument& doc, const MayaAsciiOptions& options)
        : doc_(doc), options_(options), units_(maUnits(doc)), textureFiles_(doc.path, options.allowOutsidePaths),
          made_(doc.nodes.size()) {
        // The connections indexed by node.
        for (const MaConnection& c : doc.connections) {
            const Link link{indexOf(c.srcIndex), indexOf(c.dstIndex), &c};
            if (link.src != kNone) outOf_[link.src].push_back(links_.size());
            if (link.dst != kNone) into_[link.dst].push_back(links_.size());
            links_.push_back(link);
        }
    }

    MayaAsciiImport run() {
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) makeDagNode(i);
        addInstances();
        makeShadingNetwork();
        assignMembers();
        return {std::move(notes_), std::move(textures_)};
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

    void note(const std::string& text) {
        if (noted_.insert(text).second) notes_.push_back(text);
    }

    // The host demands names unique across the scene; the file's are unique per parent.
    std::string uniqueName(const std::string& wanted) {
        const std::string base = wanted.empty() ? "unnamed" : wanted;
        std::string name = base;
        for (int n = 1; !standin::findNode(name).isNull() || taken_.count(name); ++n) name = base + "_" + std::to_string(n);
        taken_.insert(name);
        return name;
    }

    // The parent as made, the world for none; nullopt when the parent was left out.
    std::optional<MObject> parentOf(const MaNode& n) {
        if (n.parent.empty()) return MObject();
        const std::size_t p = indexOf(n.parentIndex);
        if (p == kNone) maFail(doc_, n.line, "\"" + printable(n.name) + "\" has a parent that the file never makes: \"" +
                                                  printable(n.parent) + "\"");
        if (made_[p].isNull()) return std::nullopt;
        return made_[p];
    }

    void makeDagNode(std::size_t i) {
        const MaNode& n = node(i);
        const bool shape = n.type == "mesh" || n.type == "camera" || isLightType(n.type);
        if (!isTransformType(n.type) && !shape) {
            if (!n.parent.empty()) note("left out DAG nodes of type " + printable(n.type) + ", which are not read");
            return;
        }
        const std::optional<MObject> parent = parentOf(n);
        if (!parent) {
            note("left out \"" + printable(n.name) + "\": its parent is left out");
            return;
        }
        if (isTransformType(n.type)) {
            made_[i] = standin::createTransform(uniqueName(nameOf(n)), *parent, maLocalMatrix(doc_, n, units_));
        } else if (n.type == "mesh") {
            makeMesh(i, *parent);
        } else {
            made_[i] = standin::createShape(uniqueName(nameOf(n)), *parent,
                                            n.type == "camera" ? MFn::kCamera : MFn::kLight);
        }
    }

    // The node whose output feeds the attribute, or kNone.
    std::size_t sourceOf(std::size_t i, const std::string& attribute) const {
        for (std::size_t k : linksOf(into_, i))
            if (longName(links_[k].connection->dstAttr) == attribute) return links_[k].src;
        return kNone;
    }

    std::optional<MaMesh> meshFromHistory(std::size_t i) {
        std::size_t creator = sourceOf(i, "inMesh");
        // groupParts only passes the geometry on, with a component list for a set.
        for (std::size_t steps = 0; creator != kNone && node(creator).type == "groupParts" && steps < doc_.nodes.size(); ++steps)
            creator = sourceOf(creator, "inputGeometry");
        const MaNode& shape = node(i);
        if (creator == kNone) {
            note("left out mesh \"" + printable(shape.name) + "\": it stores no geometry and has no history");
            return std::nullopt;
        }
        std::optional<MaMesh> mesh = generateMayaMesh(doc_, node(creator), units_);
        if (!mesh)
            note("left out mesh \"" + printable(shape.name) + "\": its geometry comes from \"" +
                 printable(node(creator).name) + "\" (" + printable(node(creator).type) +
                 "), which this reader does not build");
        return mesh;
    }

    void makeMesh(std::size_t i, const MObject& parent) {
        const MaNode& n = node(i);
        std::optional<MaMesh> mesh;
        if (storesGeometry(n)) mesh = buildMayaMesh(doc_, n, units_.length);
        else mesh = meshFromHistory(i);
        if (!mesh) return;
        for (const std::string& text : mesh->notes) note("mesh \"" + printable(n.name) + "\": " + text);
        if (options_.triangulate) faceMaps_[i] = triangulate(mesh->data);
        made_[i] = standin::createMesh(uniqueName(nameOf(n)), parent, std::move(mesh->data));
        // Generated meshes have no flag of their own; the shape node's counts for both.
        if (isIntermediateObject(doc_, n)) standin::setIntermediate(made_[i], true);
    }

    // Fans from each face's first corner (exact for convex faces); answers, per old
    // face, its first new face, with the new face count last.
    static std::vector<int> triangulate(standin::MeshData& data) {
        standin::MeshData out;
        out.points = std::move(data.points);
        std::vector<int> firstFace{0};
        std::size_t corner = 0;
        for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
            const int count = data.faceCounts[f];
            for (int k = 1; k + 1 < count; ++k) {
                out.faceCounts.push_back(3);
                for (const std::size_t c : {corner, corner + k, corner + k + 1}) {
                    out.faceConnects.push_back(data.faceConnects[c]);
                    if (!data.normals.empty()) out.normals.push_back(data.normals[c]);
                    if (!data.uvs.empty()) out.uvs.push_back(data.uvs[c]);
                }
                if (!data.mapped.empty()) out.mapped.push_back(data.mapped[f]);
            }
            if (count < 3) {  // kept as it is, for the export to report
                out.faceCounts.push_back(count);
                for (int k = 0; k < count; ++k) {
                    out.faceConnects.push_back(data.faceConnects[corner + k]);
                    if (!data.normals.empty()) out.normals.push_back(data.normals[corner + k]);
                    if (!data.uvs.empty()) out.uvs.push_back(data.uvs[corner + k]);
                }
                if (!data.mapped.empty()) out.mapped.push_back(data.mapped[f]);
            }
            corner += static_cast<std::size_t>(count);
            firstFace.push_back(static_cast<int>(out.faceCounts.size()));
        }
        data = std::move(out);
        return firstFace;
    }

    void addInstances() {
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            const MaNode& n = node(i);
            if (made_[i].isNull()) continue;
            for (std::size_t k = 0; k < n.extraParents.size(); ++k) {
                const std::size_t p = indexOf(n.extraParentIndices.at(k));
                if (p == kNone) maFail(doc_, n.line, "\"" + printable(n.name) + "\" is instanced under \"" +
                                                         printable(n.extraParents[k]) + "\", which the file never makes");
                if (made_[p].isNull()) {
                    note("left out an instance of \"" + printable(n.name) + "\" under a node that is left out");
                    continue;
                }
                standin::addParent(made_[i], made_[p]);
            }
        }
    }

    // --- shading

    // A colour setting: "c" as three values, or its channels "cr", "cg", "cb".
    std::array<double, 3> colorOf(const MaNode& n, const std::string& attribute, std::array<double, 3> color) const {
        for (const auto& [path, settings] : n.attributes) {
            if (settings.empty()) continue;
            const std::string name = longName(path);
            if (name == attribute) {
                for (std::size_t c = 0; c < 3; ++c) color[c] = maNumber(doc_, settings.back(), c);
            } else if (name.size() == attribute.size() + 1 && name.compare(0, attribute.size(), attribute) == 0) {
                const std::size_t c = std::string("RGB").find(name.back());
                if (c != std::string::npos) color[c] = maNumber(doc_, settings.back(), 0);
            }
        }
        return color;
    }

    std::string textOf(const MaNode& n, const std::string& attribute) const {
        for (const auto& [path, settings] : n.attributes)
            if (longName(path) == attribute && !settings.empty() && !settings.back().values.empty())
                return settings.back().values.back().text;
        return std::string();
    }

    bool hasAttribute(const MaNode& n, const std::string& attribute) const {
        for (const auto& [path, settings] : n.attributes)
            if (longName(path).compare(0, attribute.size(), attribute) == 0) return true;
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
            const std::array<double, 3> c = colorOf(n, "outColor", {0, 0, 0});
            standin::addCompoundPlug(shader, "outColor", {"outColorR", "outColorG", "outColorB"}, {c[0], c[1], c[2]});
            return shader;
        }
        // Another node with a colour, which the host knows nothing more of.
        const MObject shader = standin::createNode(name, n.type, MFn::kDependencyNode);
        const std::array<double, 3> c = colorOf(n, "color", {0.5, 0.5, 0.5});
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
                made_[i] = isDefaultNode(nameOf(node(i))) ? madeDefault(nameOf(node(i)))
                                                                  : standin::createShadingSet(uniqueName(nameOf(node(i))));
                pending.push_back(i);
            }
        // Upstream of the sets: shaders, textures and whatever feeds them.
        std::unordered_set<std::size_t> seen(pending.begin(), pending.end());
        std::vector<std::size_t> order;
        while (!pending.empty()) {
            const std::size_t i = pending.back();
            pending.pop_back();
            for (std::size_t k : linksOf(into_, i)) {
                const std::size_t src = links_[k].src;
                if (src == kNone || !made_[src].isNull() || isDagNode(node(src)) || !seen.insert(src).second) continue;
                order.push_back(src);
                pending.push_back(src);
            }
        }
        for (std::size_t i : order) made_[i] = makeDependencyNode(i);
        for (const Link& link : links_) connectMade(link);
    }

    MObject makeDependencyNode(std::size_t i) {
        const MaNode& n = node(i);
        if (isDefaultNode(nameOf(n))) return madeDefault(nameOf(n));
        if (isLambertType(n.type) || n.type == "surfaceShader" || hasAttribute(n, "color")) return makeShader(n);
        if (n.type == "file") return makeFileTexture(n);
        return standin::createNode(uniqueName(nameOf(n)), n.type.empty() ? "unknown" : n.type, MFn::kDependencyNode);
    }

    MObject makeFileTexture(const MaNode& n) {
        const std::string name = uniqueName(nameOf(n));
        const std::string written = textOf(n, "fileTextureName");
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

    void connectMade(const Link& link) {
        const MaConnection& c = *link.connection;
        const MObject src = objectOf(link.src, c.srcNode), dst = objectOf(link.dst, c.dstNode);
        if (src.isNull() || dst.isNull() || !src.hasFn(MFn::kDependencyNode) || !dst.hasFn(MFn::kDependencyNode)) return;
        if (src.hasFn(MFn::kDagNode) || dst.hasFn(MFn::kDagNode)) return;  // memberships, made from the shapes
        try {
            standin::connect(src, plugFor(src, c.srcAttr), dst, plugFor(dst, c.dstAttr));
        } catch (const standin::SceneError&) {
            // a connection the file makes twice
        }
    }

    // --- set members

    // Faces of a componentList ("f[0:3]", "f[5]", "f[*]"), checked against the mesh.
    std::vector<int> faceList(const MaSetting& setting, std::size_t faceCount) {
        std::vector<int> faces;
        for (std::size_t v = 1; v < setting.values.size(); ++v) {
            const std::string& item = setting.values[v].text;
            if (item.compare(0, 2, "f[") != 0 || item.back() != ']') {
                note("read over components other than faces in set members (" + printable(item) + ")");
                continue;
            }
            const std::string range = item.substr(2, item.size() - 3);
            long first = 0, last = static_cast<long>(faceCount) - 1;
            if (range != "*") {
                char* end = nullptr;
                first = std::strtol(range.c_str(), &end, 10);
                last = *end == ':' ? std::strtol(end + 1, &end, 10) : first;
                if (*end != '\0' || end == range.c_str() || first > last)
                    maFail(doc_, setting.line, "malformed component \"" + printable(item) + "\"");
            }
            if (first < 0 || last >= static_cast<long>(faceCount))
                maFail(doc_, setting.line, "component \"" + printable(item) + "\" names faces the mesh does not have (it has " +
                                               std::to_string(faceCount) + ")");
            for (long f = first; f <= last; ++f) faces.push_back(static_cast<int>(f));
        }
        return faces;
    }

    // A mesh's component lists by instance and group, read once per mesh.
    using ComponentLists = std::map<std::pair<long, long>, const MaSetting*>;
    const ComponentLists& componentListsOf(std::size_t mesh) {
        auto [entry, fresh] = componentLists_.try_emplace(mesh);
        if (fresh)
            for (const auto& [path, settings] : node(mesh).attributes) {
                const auto parts = attributeParts(path);
                if (parts.size() == 3 && parts[0].first == "instObjGroups" && parts[1].first == "objectGroups" &&
                    parts[2].first == "objectGrpCompList" && !settings.empty())
                    entry->second[{parts[0].second, parts[1].second}] = &settings.back();
            }
        return entry->second;
    }

    const MaSetting* componentsOf(std::size_t mesh, long instance, long group) {
        const ComponentLists& lists = componentListsOf(mesh);
        const auto found = lists.find({instance, group});
        if (found != lists.end()) return found->second;
        // Else the groupParts that the group's id also feeds.
        for (std::size_t k : linksOf(into_, mesh)) {
            const auto parts = attributeParts(links_[k].connection->dstAttr);
            if (parts.size() != 3 || parts[0].second != instance || parts[1].second != group ||
                parts[2].first != "objectGroupId" || links_[k].src == kNone)
                continue;
            for (std::size_t j : linksOf(outOf_, links_[k].src)) {
                const std::size_t groupParts = links_[j].dst;
                if (groupParts == kNone || longName(links_[j].connection->dstAttr) != "groupId" ||
                    node(groupParts).type != "groupParts")
                    continue;
                const auto ic = node(groupParts).attributes.find("ic");
                if (ic != node(groupParts).attributes.end() && !ic->second.empty()) return &ic->second.back();
            }
        }
        return nullptr;
    }

    void assignMembers() {
        for (const Link& link : links_) {
            const MaConnection& c = *link.connection;
            if (attributeParts(c.dstAttr).front().first != "dagSetMembers") continue;
            const std::size_t mesh = link.src;
            const MObject set = objectOf(link.dst, c.dstNode);
            if (mesh == kNone || made_[mesh].isNull() || !made_[mesh].hasFn(MFn::kMesh) || set.isNull() ||
                !set.hasFn(MFn::kSet))
                continue;
            const auto parts = attributeParts(c.srcAttr);
            if (parts.front().first != "instObjGroups") continue;
            const auto instance = static_cast<unsigned int>(parts.front().second);
            if (instance >= instanceCount(mesh))
                maFail(doc_, c.line, "\"" + printable(node(mesh).name) + "\" has no instance " + std::to_string(instance));
            if (parts.size() == 1) {
                standin::assignObject(set, made_[mesh], instance);
                continue;
            }
            const MaSetting* components = componentsOf(mesh, parts[0].second, parts[1].second);
            if (!components) {
                note("left out a member of \"" + printable(node(mesh).name) + "\" in \"" + printable(c.dstNode) +
                     "\": no component list is set for it");
                continue;
            }
            std::vector<int> faces = faceList(*components, faceCountBefore(mesh));
            standin::assignFaces(set, made_[mesh], remapped(mesh, faces), instance);
        }
    }

    std::size_t instanceCount(std::size_t mesh) {
        auto [entry, fresh] = instanceCounts_.try_emplace(mesh, 0);
        if (fresh) entry->second = standin::parents(made_[mesh]).size();
        return entry->second;
    }

    std::size_t faceCountBefore(std::size_t mesh) const {
        const auto found = faceMaps_.find(mesh);
        if (found != faceMaps_.end()) return found->second.size() - 1;
        return standin::meshData(made_[mesh]).faceCounts.size();
    }

    std::vector<int> remapped(std::size_t mesh, const std::vector<int>& faces) const {
        const auto found = faceMaps_.find(mesh);
        if (found == faceMaps_.end()) return faces;
        std::vector<int> result;
        for (int f : faces)
            for (int g = found->second[static_cast<std::size_t>(f)]; g < found->second[static_cast<std::size_t>(f) + 1]; ++g)
                result.push_back(g);
        return result;
    }

    const MaDocument& doc_;
    MayaAsciiOptions options_;
    MaUnits units_;
    TextureFiles textureFiles_;
    std::vector<TextureUse> textures_;
    std::vector<MObject> made_;  // per node of the file; null: not made (yet)
    std::vector<Link> links_;   // per connection of the file
    LinkIndex into_, outOf_;    // node → its links as destination, as source
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::size_t, std::vector<int>> faceMaps_;
    std::unordered_map<std::size_t, ComponentLists> componentLists_;
    std::unordered_map<std::size_t, std::size_t> instanceCounts_;  // triangulated meshes: per face, its first new face
    std::vector<std::string> notes_;
    std::unordered_set<std::string> noted_;  // notes_, to say each once
};

}  // namespace

MayaAsciiImport readMayaAscii(const std::string& path, const MayaAsciiOptions& options) {
    const MaDocument doc = readMayaAsciiDocument(path);
    try {
        MayaAsciiImport read = Reader(doc, options).run();
        read.notes.insert(read.notes.begin(), doc.notes.begin(), doc.notes.end());
        return read;
    } catch (const standin::SceneError& e) {
        throw MayaAsciiError(printable(path) + ": " + e.what());
    }
}
