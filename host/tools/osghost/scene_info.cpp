#include "osghost/scene_info.h"

#include "common/printable.h"
#include "common/shader_nodes.h"

#include <maya/MFn.h>
#include <maya/MObject.h>
#include <standin/Scene.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

std::string instanceNote(const MObject& node, std::size_t instance) {
    const std::size_t count = standin::parents(node).size();
    if (count < 2) return "";
    return ", instance " + std::to_string(instance) + " of " + std::to_string(count);
}

// Every DAG path once, depth first; an instanced node appears under each parent.
void printDag(std::ostream& out) {
    struct Item {
        MObject node;
        int depth;
        std::string note;
    };
    std::vector<Item> pending;
    // Where each parent stands among a node's parents, worked out once per node: an
    // instanced shape is met once under each of its many parents.
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> parentPositions;
    auto instanceUnder = [&parentPositions](const MObject& node, const MObject& parent) {
        auto [entry, fresh] = parentPositions.try_emplace(standin::nodeName(node));
        if (fresh) {
            const std::vector<MObject> parents = standin::parents(node);
            for (std::size_t i = 0; i < parents.size(); ++i)
                entry->second.emplace(standin::nodeName(parents[i]), i);
        }
        const auto found = entry->second.find(standin::nodeName(parent));
        return found == entry->second.end() ? entry->second.size() : found->second;
    };
    auto pushChildren = [&](const MObject& parent, int depth) {
        const std::vector<MObject> children = standin::children(parent);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({*it, depth, instanceNote(*it, instanceUnder(*it, parent))});
    };
    out << "DAG:\n";
    pushChildren(standin::world(), 1);
    while (!pending.empty()) {
        const Item item = pending.back();
        pending.pop_back();
        out << std::string(2 * static_cast<std::size_t>(item.depth), ' ') << printable(standin::nodeName(item.node)) << " ("
            << standin::typeName(item.node) << item.note
            << (standin::isIntermediate(item.node) ? ", intermediate: not exported" : "") << ")\n";
        pushChildren(item.node, item.depth + 1);
    }
}

std::string faceCountsByCorners(const standin::MeshData& data) {
    std::map<int, std::size_t> byCorners;
    for (int corners : data.faceCounts) ++byCorners[corners];
    std::string text;
    for (const auto& [corners, faces] : byCorners)
        text += (text.empty() ? "" : ", ") + std::to_string(faces) + " with " + std::to_string(corners) + " corners";
    return text;
}

std::size_t unmappedFaces(const standin::MeshData& data) {
    if (data.uvs.empty()) return data.faceCounts.size();
    std::size_t unmapped = 0;
    for (std::uint8_t mapped : data.mapped) unmapped += mapped ? 0 : 1;
    return unmapped;
}

// Each mesh's set members, by mesh name, in the order of the sets and their members;
// gathered once, not once per mesh.
using MembersByMesh = std::unordered_map<std::string, std::vector<std::pair<MObject, standin::SetMember>>>;

MembersByMesh membersByMesh() {
    MembersByMesh byMesh;
    for (const MObject& set : standin::sets())
        for (const standin::SetMember& member : standin::members(set))
            byMesh[standin::nodeName(member.mesh)].emplace_back(set, member);
    return byMesh;
}

void printMesh(std::ostream& out, const MObject& mesh, const MembersByMesh& byMesh) {
    const standin::MeshData& data = standin::meshData(mesh);
    const std::size_t unmapped = unmappedFaces(data);
    const std::string name = standin::nodeName(mesh);
    out << "mesh " << printable(name) << ": " << data.faceCounts.size() << " faces (" << faceCountsByCorners(data) << "), "
        << data.points.size() << " points; "
        << (unmapped == 0 ? "every face has UVs" : std::to_string(unmapped) + " faces without UVs") << "\n";
    const auto found = byMesh.find(name);
    if (found == byMesh.end()) return;
    for (const auto& [set, member] : found->second) {
        const std::size_t faces = member.wholeObject ? data.faceCounts.size() : member.faces.size();
        out << "  set " << printable(standin::nodeName(set)) << ": " << faces << " faces" << instanceNote(mesh, member.instance)
            << "\n";
    }
}

using TexturesByNode = std::unordered_map<std::string, const FoundTexture*>;

// The path the node holds, with the one the model wrote where they differ, and why
// the file is missing.
std::string textureText(const MObject& texture, const TexturesByNode& textures) {
    const std::string path = standin::textValue(texture, "fileTextureName");
    std::string text = "texture \"" + printable(path) + "\"";
    const auto found = textures.find(standin::nodeName(texture));
    if (found == textures.end()) return text;
    const FoundTexture& use = *found->second;
    if (use.written != path) text += " (written \"" + printable(use.written) + "\")";
    if (!use.missing.empty()) text += ", missing: " + printable(use.missing);
    return text;
}

// Whether the node has a number plug (a colour's channel) of that name.
bool hasPlug(const MObject& node, const std::string& numberPlug) {
    try {
        standin::numberValue(node, numberPlug);
        return true;
    } catch (const standin::SceneError&) {
        return false;
    }
}

void printShader(std::ostream& out, const MObject& set, const TexturesByNode& textures) {
    const MObject shader = standin::sourceNode(set, "surfaceShader");
    out << "set " << printable(standin::nodeName(set)) << ": ";
    if (shader.isNull()) {
        out << "no shader\n";
        return;
    }
    out << "shader " << printable(standin::nodeName(shader)) << " (" << printable(standin::typeName(shader)) << ")";
    // A shader without a colour (standardSurface, GLSLShader, ...) is listed, and its
    // set is not exported, as the plug-in reads nothing else.
    double rgb[3];
    try {
        rgb[0] = standin::numberValue(shader, "colorR");
        rgb[1] = standin::numberValue(shader, "colorG");
        rgb[2] = standin::numberValue(shader, "colorB");
    } catch (const standin::SceneError&) {
        const std::vector<PbrAttribute>* pbr = pbrAttributes(standin::typeName(shader));
        out << ", no color: the set is "
            << (pbr && hasPlug(shader, std::string(pbr->front().name) + "R")
                    ? "exported only with --pbr-shaders, from its " + std::string(pbr->front().name) + "\n"
                    : std::string("not exported\n"));
        return;
    }
    out << ", color " << rgb[0] << " " << rgb[1] << " " << rgb[2];
    const MObject texture = standin::sourceNode(shader, "color");
    if (!texture.isNull() && texture.hasFn(MFn::kFileTexture))
        out << ", " << textureText(texture, textures) << "\n";
    else
        out << ", no texture\n";
}

std::size_t nonTriangles(const standin::MeshData& data, const standin::SetMember& member) {
    std::size_t faces = 0;
    if (member.wholeObject)
        for (int corners : data.faceCounts) faces += corners == 3 ? 0 : 1;
    else
        for (int face : member.faces) faces += data.faceCounts.at(static_cast<std::size_t>(face)) == 3 ? 0 : 1;
    return faces;
}

std::size_t nonTriangles() {
    std::size_t faces = 0;
    for (const MObject& node : standin::allNodes())
        if (node.hasFn(MFn::kMesh))
            for (int corners : standin::meshData(node).faceCounts) faces += corners == 3 ? 0 : 1;
    return faces;
}

}  // namespace

void printSceneInfo(std::ostream& out, const std::vector<TextureUse>& textures) {
    printDag(out);
    const MembersByMesh byMesh = membersByMesh();
    for (const MObject& node : standin::allNodes())
        if (node.hasFn(MFn::kMesh)) printMesh(out, node, byMesh);
    TexturesByNode texturesByNode;
    for (const TextureUse& use : textures) texturesByNode.emplace(use.node, &use.texture);
    for (const MObject& set : standin::sets())
        if (set.hasFn(MFn::kShadingEngine)) printShader(out, set, texturesByNode);
    const std::size_t faces = nonTriangles();
    if (faces == 0)
        out << "exportable as it is: yes, every face is a triangle\n";
    else
        out << "exportable as it is: no, " << faces
            << " faces have other than three corners (import with --triangulate)\n";
}

std::vector<std::string> nonTriangleSets(const std::vector<std::string>& shownMeshNames) {
    const std::unordered_set<std::string> wanted(shownMeshNames.begin(), shownMeshNames.end());
    std::vector<std::string> lines;
    for (const MObject& set : standin::sets()) {
        for (const standin::SetMember& member : standin::members(set)) {
            const std::string mesh = printable(standin::nodeName(member.mesh));
            if (!wanted.count(mesh)) continue;
            const standin::MeshData& data = standin::meshData(member.mesh);
            const std::size_t faces = member.wholeObject ? data.faceCounts.size() : member.faces.size();
            const std::size_t other = nonTriangles(data, member);
            if (other == 0) continue;
            lines.push_back(mesh + ", set " + printable(standin::nodeName(set)) + instanceNote(member.mesh, member.instance) +
                            ": " + std::to_string(other) + " of " + std::to_string(faces) + " faces " +
                            (other == 1 ? "is not a triangle" : "are not triangles"));
        }
    }
    return lines;
}

long long exportedMeshPaths() {
    long long paths = 0;
    for (const MObject& node : standin::allNodes())
        if (node.hasFn(MFn::kMesh) && !node.hasFn(MFn::kTransform) && !standin::isIntermediate(node))
            paths += static_cast<long long>(standin::instanceCount(node));
    return paths;
}

namespace {

bool converted(const standin::SetMember& member, const std::vector<MObject>& selected) {
    if (standin::isIntermediate(member.mesh)) return false;
    if (selected.empty()) return true;
    for (const MObject& parent : standin::parents(member.mesh))
        if (std::find(selected.begin(), selected.end(), parent) != selected.end()) return true;
    return false;
}

}  // namespace

ColourlessSets colourlessSets(const std::vector<MObject>& selected, bool pbrShaders) {
    ColourlessSets found;
    for (const MObject& set : standin::sets()) {
        if (!set.hasFn(MFn::kShadingEngine)) continue;
        const MObject shader = standin::sourceNode(set, "surfaceShader");
        if (shader.isNull() || hasPlug(shader, "colorR")) continue;
        const std::vector<standin::SetMember> members = standin::members(set);
        if (std::none_of(members.begin(), members.end(),
                         [&](const standin::SetMember& m) { return converted(m, selected); }))
            continue;
        const std::string type = standin::typeName(shader);
        const std::vector<PbrAttribute>* pbr = pbrAttributes(type);
        // The first of a physically based shader's attributes is its base colour.
        const bool pbrColoured = pbr && hasPlug(shader, std::string(pbr->front().name) + "R");
        if (pbrColoured && pbrShaders) continue;
        ++found.count;
        ++found.byType[type];
        if (pbrColoured) ++found.pbrExportable;
    }
    return found;
}

std::string colourlessSetsText(const ColourlessSets& sets) {
    if (sets.count == 0) return "";
    std::string types;
    for (const auto& [type, count] : sets.byType)
        types += (types.empty() ? "" : ", ") + printable(type) + ": " + std::to_string(count);
    std::string text = std::to_string(sets.count) +
                       (sets.count == 1 ? " shading set whose shader has" : " shading sets whose shaders have") +
                       " no color (" + types + ")";
    if (sets.pbrExportable == 0) return text;
    text += "; --pbr-shaders would export ";
    if (sets.pbrExportable < sets.count) return text + std::to_string(sets.pbrExportable) + " of them";
    return text + (sets.count == 1 ? "it" : "them");
}
