// The importer's records placed in the host scene through the stand-in's scene API.
#include "model/build_scene.h"
#include "model/animation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <cmath>
#include <map>
#include <set>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

// Scene names are unique, and "world" is the root's; a taken name gets the first free
// number. The build only ever adds names, so the numbers found taken for a base stay
// taken and each search resumes where the last one for that base ended: many nodes
// of one name then cost one try each instead of one per earlier node.
class Names {
public:
    std::string unique(const std::string& wanted, const std::string& fallback) {
        const std::string& base = wanted.empty() ? fallback : wanted;
        if (isFree(base)) return base;
        int& n = next_.try_emplace(base, 1).first->second;
        for (;; ++n) {
            std::string name = base + std::to_string(n);
            if (isFree(name)) return name;
        }
    }

private:
    static bool isFree(const std::string& name) { return name != "world" && standin::findNode(name).isNull(); }

    std::unordered_map<std::string, int> next_;  // base1 .. base(n-1) are taken
};

// Points merge only when bit for bit equal: nothing within an epsilon, and -0.0 stays
// apart from 0.0, so every value stays as the file gave it. An open-addressing table
// of point numbers, hashed on the bits.
class PointMerger {
public:
    PointMerger(std::vector<std::array<double, 3>>& points, std::size_t expected) : points_(points) {
        grow(expected);
    }

    int numberOf(const std::array<double, 3>& point) {
        const std::uint64_t hash = hashOf(point);
        std::size_t i = hash & mask_;
        for (; slots_[i] >= 0; i = (i + 1) & mask_)
            if (std::memcmp(points_[static_cast<std::size_t>(slots_[i])].data(), point.data(), sizeof point) == 0)
                return slots_[i];
        if (2 * (points_.size() + 1) > slots_.size()) {
            grow(2 * points_.size() + 1);
            return numberOf(point);
        }
        slots_[i] = static_cast<int>(points_.size());
        points_.push_back(point);
        return slots_[i];
    }

private:
    static std::uint64_t hashOf(const std::array<double, 3>& point) {
        std::uint64_t bits[3];
        std::memcpy(bits, point.data(), sizeof bits);
        std::uint64_t h = 0;
        for (std::uint64_t b : bits) {
            h = (h ^ b) * 0x9e3779b97f4a7c15u;
            h ^= h >> 32;
        }
        return h;
    }

    // Room for twice `entries`, a power of two; the points are placed again.
    void grow(std::size_t entries) {
        std::size_t size = 16;
        while (size < 2 * entries) size *= 2;
        slots_.assign(size, -1);
        mask_ = size - 1;
        for (std::size_t n = 0; n < points_.size(); ++n) {
            std::size_t i = hashOf(points_[n]) & mask_;
            while (slots_[i] >= 0) i = (i + 1) & mask_;
            slots_[i] = static_cast<int>(n);
        }
    }

    std::vector<std::array<double, 3>>& points_;
    std::vector<int> slots_;  // -1: free
    std::size_t mask_ = 0;
};

// The merged points grow by doubling; what is left over would stay with the scene.
void trimPoints(std::vector<std::array<double, 3>>& points) {
    if (points.capacity() - points.size() > points.size() / 4) points.shrink_to_fit();
}

// The file's further UV sets and its colours under the names the host gives new ones.
void nameMoreSets(standin::MeshData& out, std::size_t moreUVSets, bool colors) {
    for (std::size_t k = 0; k < moreUVSets; ++k) out.moreUVSets.push_back({"map" + std::to_string(k + 2), {}, {}});
    if (colors) out.colorSets.push_back({"colorSet1", {}, {}});
}

// The meshes of one node as one shape; faceMaterial gives each face's material. For
// meshes with bones or morph targets, pointOf gives each vertex's merged point (per
// mesh of the list, -1 for a vertex no face uses).
struct ShapeData {
    standin::MeshData data;
    std::vector<int> faceMaterial;
    std::vector<std::vector<int>> pointOf;
};

bool deformed(const ModelMesh& mesh) { return !mesh.bones.empty() || !mesh.targets.empty(); }

ShapeData combineMeshes(const Model& model, const std::vector<int>& meshes) {
    ShapeData shape;
    const bool track = std::any_of(meshes.begin(), meshes.end(),
                                   [&](int m) { return deformed(model.meshes.at(static_cast<std::size_t>(m))); });
    standin::MeshData& out = shape.data;
    bool anyUVs = false, allNormals = true, anyColors = false;
    std::size_t faces = 0, corners = 0, moreUVSets = 0;
    for (int m : meshes) {
        const ModelMesh& mesh = model.meshes.at(static_cast<std::size_t>(m));
        faces += mesh.data.faceCounts.size();
        corners += mesh.data.faceConnects.size();
        if (mesh.data.faceCounts.empty()) continue;
        anyUVs = anyUVs || mesh.hasUVs;
        allNormals = allNormals && !mesh.data.normals.empty();
        moreUVSets = std::max(moreUVSets, mesh.data.moreUVs.size());
        anyColors = anyColors || !mesh.data.colors.empty();
    }
    nameMoreSets(out, moreUVSets, anyColors);
    out.faceCounts.reserve(faces);
    shape.faceMaterial.reserve(faces);
    out.faceConnects.reserve(corners);
    if (allNormals) out.floatNormals.reserve(corners);
    if (anyUVs) {
        out.mapped.reserve(faces);
        out.uvs.reserve(corners);
    }
    // Smooth meshes have about one point per two triangles.
    PointMerger merger(out.points, corners / 6);
    for (int m : meshes) {
        const ModelMesh& mesh = model.meshes.at(static_cast<std::size_t>(m));
        std::size_t corner = 0;
        if (track) shape.pointOf.emplace_back(mesh.data.points.size(), -1);
        for (int count : mesh.data.faceCounts) {
            out.faceCounts.push_back(count);
            shape.faceMaterial.push_back(mesh.material);
            if (anyUVs) out.mapped.push_back(mesh.hasUVs ? 1 : 0);
            for (std::size_t s = 0; s < moreUVSets; ++s)
                out.moreUVSets[s].mapped.push_back(s < mesh.data.moreUVs.size() ? 1 : 0);
            for (int k = 0; k < count; ++k, ++corner) {
                const auto& p = mesh.data.points.at(static_cast<std::size_t>(mesh.data.faceConnects[corner]));
                out.faceConnects.push_back(merger.numberOf({p[0], p[1], p[2]}));
                if (track) shape.pointOf.back()[static_cast<std::size_t>(mesh.data.faceConnects[corner])] = out.faceConnects.back();
                if (allNormals) out.floatNormals.push_back(mesh.data.normals[corner]);
                if (anyUVs) out.uvs.push_back(mesh.hasUVs ? mesh.data.uvs[corner] : std::array<float, 2>{0.0f, 0.0f});
                for (std::size_t s = 0; s < moreUVSets; ++s)
                    out.moreUVSets[s].uvs.push_back(s < mesh.data.moreUVs.size() ? mesh.data.moreUVs[s][corner]
                                                                                 : std::array<float, 2>{0.0f, 0.0f});
                if (anyColors) {
                    const bool has = !mesh.data.colors.empty();
                    out.colorSets[0].colors.push_back(has ? mesh.data.colors[corner] : std::array<float, 4>{0, 0, 0, 0});
                    out.colorSets[0].assigned.push_back(has ? 1 : 0);
                }
            }
        }
    }
    trimPoints(out.points);
    return shape;
}

// Whether a mesh's lists are whole (a normal and a (u, v) per corner where it has them),
// as the reader's records are, so that a shape can take them over as they are.
bool takenWhole(const ModelMesh& mesh) {
    const ModelMeshData& data = mesh.data;
    std::size_t corners = 0;
    for (int count : data.faceCounts) corners += static_cast<std::size_t>(count);
    for (const auto& uvs : data.moreUVs)
        if (uvs.size() != corners) return false;
    return !data.faceCounts.empty() && corners == data.faceConnects.size() &&
           (data.normals.empty() || data.normals.size() == corners) && (!mesh.hasUVs || data.uvs.size() == corners) &&
           (data.colors.empty() || data.colors.size() == corners);
}

// The shape of one mesh that no other shape uses: the mesh's lists are taken over
// instead of copied, its corners numbered again to the merged points; the shape is the
// one combineMeshes makes.
ShapeData takeSoleMesh(ModelMesh& mesh) {
    ShapeData shape;
    standin::MeshData& out = shape.data;
    ModelMeshData& data = mesh.data;
    const std::size_t faces = data.faceCounts.size(), corners = data.faceConnects.size();
    PointMerger merger(out.points, corners / 6);
    if (deformed(mesh)) shape.pointOf.emplace_back(data.points.size(), -1);
    for (int& corner : data.faceConnects) {
        const auto& p = data.points.at(static_cast<std::size_t>(corner));
        const int vertex = corner;
        corner = merger.numberOf({p[0], p[1], p[2]});
        if (!shape.pointOf.empty()) shape.pointOf.back()[static_cast<std::size_t>(vertex)] = corner;
    }
    trimPoints(out.points);
    out.faceCounts = std::move(data.faceCounts);
    out.faceConnects = std::move(data.faceConnects);
    out.floatNormals = std::move(data.normals);
    if (mesh.hasUVs) {
        out.mapped.assign(faces, 1);
        out.uvs = std::move(data.uvs);
    }
    nameMoreSets(out, data.moreUVs.size(), !data.colors.empty());
    for (std::size_t s = 0; s < data.moreUVs.size(); ++s) out.moreUVSets[s].uvs = std::move(data.moreUVs[s]);
    if (!data.colors.empty()) out.colorSets[0].colors = std::move(data.colors);
    shape.faceMaterial.assign(faces, mesh.material);
    return shape;
}

// Shaders and their shading sets, made when a material is first used.
class Shading {
public:
    Shading(const Model& model, Names& names) : model_(model), names_(names), sets_(model.materials.size()) {}

    MObject setFor(int material) {
        MObject& set = sets_.at(static_cast<std::size_t>(material));
        if (!set.isNull()) return set;
        const ModelMaterial& record = model_.materials[static_cast<std::size_t>(material)];
        const std::string name = names_.unique(record.name, "material");
        MObject shader = createSurfaceShader(name, record.shader);
        MObject made = standin::createShadingSet(names_.unique(name + "SG", "materialSG"));
        standin::connect(shader, "outColor", made, "surfaceShader");
        if (!record.texture.path.empty()) {
            const std::string file = names_.unique(name + "File", "file");
            MObject texture = standin::createFileTexture(file, record.texture.path);
            standin::connect(texture, "outColor", shader, "color");
            textures_.push_back({file, "material", name, record.texture});
        }
        return set = made;
    }

    std::vector<TextureUse> takeTextures() { return std::move(textures_); }

private:
    const Model& model_;
    Names& names_;
    std::vector<MObject> sets_;  // by material; null until made
    std::vector<TextureUse> textures_;
};

// A shape's faces by material, ascending, so that shaders are made in that order. A
// shape of one material, as most are, keeps no list: its faces are all of them.
struct FaceSets {
    std::vector<std::pair<int, std::vector<int>>> mixed;
    bool sole = false;
    int material = 0;       // of every face, when sole
    std::size_t faces = 0;  // when sole
};

FaceSets faceSets(const std::vector<int>& faceMaterial) {
    FaceSets sets;
    sets.sole = std::all_of(faceMaterial.begin(), faceMaterial.end(), [&](int m) { return m == faceMaterial[0]; });
    if (sets.sole) {
        sets.material = faceMaterial.empty() ? 0 : faceMaterial[0];
        sets.faces = faceMaterial.size();
        return sets;
    }
    std::map<int, std::size_t> counts;
    for (int material : faceMaterial) ++counts[material];
    std::map<int, std::vector<int>> byMaterial;
    for (const auto& [material, count] : counts) byMaterial[material].reserve(count);
    for (std::size_t f = 0; f < faceMaterial.size(); ++f) byMaterial[faceMaterial[f]].push_back(static_cast<int>(f));
    sets.mixed.assign(std::make_move_iterator(byMaterial.begin()), std::make_move_iterator(byMaterial.end()));
    return sets;
}

// Each instance of a shape is a member of the sets on its own; all the faces of a sole
// material are listed in `all`, kept from shape to shape.
void assignFaces(Shading& shading, const FaceSets& sets, const MObject& mesh, unsigned int instance,
                 std::vector<int>& all) {
    if (sets.sole) {
        if (all.size() != sets.faces) {
            all.resize(sets.faces);
            std::iota(all.begin(), all.end(), 0);
        }
        standin::assignFaces(shading.setFor(sets.material), mesh, all, instance);
        return;
    }
    for (const auto& [material, faces] : sets.mixed) standin::assignFaces(shading.setFor(material), mesh, faces, instance);
}

// Nodes that name the same list of meshes share one shape. The shapes are numbered in
// the order their lists first come; an open-addressing table of the nodes that brought
// each list, hashed on the list, finds a list seen before.
struct ShapeNumbers {
    std::vector<int> ofNode;     // by node; -1 for a node without meshes
    std::vector<int> firstNode;  // by shape: the node its list first came with
};

std::uint64_t hashOf(const std::vector<int>& list) {
    std::uint64_t h = list.size();
    for (int m : list) {
        h = (h ^ static_cast<std::uint32_t>(m)) * 0x9e3779b97f4a7c15u;
        h ^= h >> 32;
    }
    return h;
}

ShapeNumbers numberShapes(const std::vector<ModelNode>& nodes) {
    ShapeNumbers numbers;
    numbers.ofNode.assign(nodes.size(), -1);
    std::size_t size = 16;
    while (size < 2 * nodes.size()) size *= 2;
    std::vector<int> slots(size, -1);  // a shape's number; -1: free
    const std::size_t mask = size - 1;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const std::vector<int>& list = nodes[n].meshes;
        if (list.empty()) continue;
        std::size_t i = hashOf(list) & mask;
        while (slots[i] >= 0 && nodes[static_cast<std::size_t>(numbers.firstNode[static_cast<std::size_t>(slots[i])])].meshes != list)
            i = (i + 1) & mask;
        if (slots[i] < 0) {
            slots[i] = static_cast<int>(numbers.firstNode.size());
            numbers.firstNode.push_back(static_cast<int>(n));
        }
        numbers.ofNode[n] = slots[i];
    }
    return numbers;
}

// One per distinct list of meshes; the mesh stays null when they hold no polygon.
struct Shape {
    MObject mesh;
    FaceSets sets;
    unsigned int instances = 0;  // counted here: asking the scene for the parents costs one per instance
};

class Builder {
public:
    // With meshes given (the model's own), each mesh's records are freed once the last
    // shape made from them is built.
    Builder(const Model& model, std::vector<ModelMesh>* meshes)
        : model_(model), shading_(model, names_), release_(meshes), numbers_(numberShapes(model.nodes)),
          shapes_(numbers_.firstNode.size()) {
        transforms_.reserve(model.nodes.size());
        // A transform per node, a mesh per shape, and for each material a shader, a set
        // and perhaps a texture.
        const std::size_t nodes = model.nodes.size() + shapes_.size() + 3 * model.materials.size();
        standin::reserveNodes(nodes);
        if (release_) countUses();
        findJoints();
    }

    void add(std::size_t index) {
        const ModelNode& node = model_.nodes[index];
        const MObject parent = node.parent < 0 ? MObject() : transforms_.at(static_cast<std::size_t>(node.parent));
        const std::string name = names_.unique(node.name, "transform");
        transforms_.push_back(joints_.count(static_cast<int>(index)) ? standin::createJoint(name, parent, node.local)
                                                                      : standin::createTransform(name, parent, node.local));
        if (!node.meshes.empty()) addShape(index, name);
    }

    // Each light below the transform of the first node of its name; through a
    // transform of its own where it stands apart from that node.
    void addLights() {
        std::unordered_map<std::string, std::size_t> byName;
        for (std::size_t i = 0; i < model_.nodes.size() && i < transforms_.size(); ++i)
            byName.emplace(model_.nodes[i].name, i);
        for (const ModelLight& light : model_.lights) {
            const auto node = byName.find(light.node);
            if (node == byName.end()) continue;
            MObject parent = transforms_[node->second];
            const std::string name = standin::nodeName(parent);
            if (!(light.local == MMatrix()))
                parent = standin::createTransform(names_.unique(name + "Light", "transform"), parent, light.local);
            standin::createLight(names_.unique(name + "Shape", "light"), parent, light.data);
        }
    }

    // Each deformed shape's morph targets and skin, once every node is made.
    void addDeformers() {
        for (Deformed& d : deformed_) addDeformers(d);
    }

    // Per node, the blend shape its meshes' morph targets went into and, per target
    // index of a mesh, the blend shape's targets made of it.
    struct Morph {
        MObject blend;
        std::unordered_map<unsigned int, std::vector<unsigned int>> targets;
    };
    const std::unordered_map<int, Morph>& morphs() const { return morphs_; }

    std::vector<TextureUse> takeTextures() { return shading_.takeTextures(); }
    const std::vector<MObject>& transforms() const { return transforms_; }

private:
    // The first node of each bone's name, which the bone follows.
    void findJoints() {
        std::unordered_map<std::string, int> byName;
        for (std::size_t n = 0; n < model_.nodes.size(); ++n) byName.emplace(model_.nodes[n].name, static_cast<int>(n));
        for (const ModelMesh& mesh : model_.meshes)
            for (const ModelBone& bone : mesh.bones) {
                const auto found = byName.find(bone.name);
                if (found == byName.end()) continue;
                joints_.insert(found->second);
                jointOf_.emplace(bone.name, found->second);
            }
    }

    // A shape whose meshes have bones or targets, as it waits for the nodes to be made.
    struct Deformed {
        std::size_t node;
        MObject mesh;
        std::vector<std::vector<int>> pointOf;  // per mesh of the list
        std::vector<std::vector<ModelBone>> bones;
        std::vector<std::vector<ModelMorphTarget>> targets;
    };

    MMatrix worldOf(std::size_t node) const {
        MMatrix world;
        for (int n = static_cast<int>(node); n >= 0; n = model_.nodes[static_cast<std::size_t>(n)].parent)
            world = world * model_.nodes[static_cast<std::size_t>(n)].local;
        return world;
    }

    void addDeformers(Deformed& d) {
        const std::string name = standin::nodeName(d.mesh);
        const std::vector<std::array<double, 3>>& points = standin::meshData(d.mesh).points;
        // Each point takes the bones and targets of the first vertex merged into it.
        std::vector<std::pair<int, int>> owner(points.size(), {-1, -1});  // mesh, vertex
        for (std::size_t m = 0; m < d.pointOf.size(); ++m)
            for (std::size_t v = 0; v < d.pointOf[m].size(); ++v) {
                const int p = d.pointOf[m][v];
                if (p >= 0 && owner[static_cast<std::size_t>(p)].first < 0)
                    owner[static_cast<std::size_t>(p)] = {static_cast<int>(m), static_cast<int>(v)};
            }
        const auto owns = [&](std::size_t m, unsigned int v, int& point) {
            if (v >= d.pointOf[m].size()) return false;
            point = d.pointOf[m][v];
            return point >= 0 && owner[static_cast<std::size_t>(point)] == std::make_pair(static_cast<int>(m), static_cast<int>(v));
        };
        MObject input = standin::createMesh(names_.unique(name + "Orig", "mesh"), transforms_.at(d.node),
                                            standin::meshData(d.mesh));
        standin::BlendShapeBinding blend;
        Morph morph;
        for (std::size_t m = 0; m < d.targets.size(); ++m)
            for (std::size_t k = 0; k < d.targets[m].size(); ++k) {
                const ModelMorphTarget& target = d.targets[m][k];
                if (target.points.empty()) continue;
                standin::BlendTarget made;
                made.shapes.emplace_back();
                for (unsigned int v = 0; v < target.points.size(); ++v) {
                    int p = -1;
                    if (!owns(m, v, p)) continue;
                    const auto& at = points[static_cast<std::size_t>(p)];
                    const std::array<double, 3> delta{target.points[v][0] - at[0], target.points[v][1] - at[1],
                                                      target.points[v][2] - at[2]};
                    if (delta != std::array<double, 3>{0, 0, 0})
                        made.shapes.back().deltas.emplace_back(static_cast<unsigned int>(p), delta);
                }
                morph.targets[static_cast<unsigned int>(k)].push_back(static_cast<unsigned int>(blend.targets.size()));
                blend.targets.push_back(std::move(made));
                blend.weights.push_back(target.weight);
            }
        if (!blend.targets.empty()) {
            input = morph.blend = standin::createBlendShape(names_.unique(name + "Morph", "blendShape"), d.mesh, input, blend);
            morphs_.emplace(static_cast<int>(d.node), std::move(morph));
        }
        standin::SkinBinding skin;
        std::unordered_map<std::string, unsigned int> influence;
        for (const auto& bones : d.bones)
            for (const ModelBone& bone : bones) {
                const auto joint = jointOf_.find(bone.name);
                if (joint == jointOf_.end() || influence.count(bone.name)) continue;
                influence.emplace(bone.name, static_cast<unsigned int>(skin.influences.size()));
                skin.influences.push_back(transforms_.at(static_cast<std::size_t>(joint->second)));
            }
        if (skin.influences.empty()) return;
        // The bones' offsets go from the shape's space: the skin's own space is the world.
        const MMatrix geom = worldOf(d.node);
        if (!std::isfinite(geom.det3x3()) || geom.det3x3() == 0) return;
        skin.geomMatrix = geom;
        skin.bindPreMatrices.assign(skin.influences.size(), MMatrix());
        skin.weights.resize(points.size());
        const MMatrix back = geom.inverse();
        for (std::size_t m = 0; m < d.bones.size(); ++m)
            for (const ModelBone& bone : d.bones[m]) {
                const auto j = influence.find(bone.name);
                if (j == influence.end()) continue;
                skin.bindPreMatrices[j->second] = back * bone.offset;
                for (const auto& [v, w] : bone.weights) {
                    int p = -1;
                    if (owns(m, v, p)) skin.weights[static_cast<std::size_t>(p)].emplace_back(j->second, w);
                }
            }
        for (auto& own : skin.weights)
            std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        standin::createSkinCluster(names_.unique(name + "Skin", "skinCluster"), d.mesh, input, skin);
    }

    // How often each mesh goes into a shape: once per place in each distinct list.
    void countUses() {
        uses_.assign(model_.meshes.size(), 0);
        for (int first : numbers_.firstNode)
            for (int m : model_.nodes[static_cast<std::size_t>(first)].meshes)
                if (m >= 0 && static_cast<std::size_t>(m) < uses_.size()) ++uses_[static_cast<std::size_t>(m)];
    }

    // A list of one mesh that goes into this shape alone, which may then take it over.
    bool soleUse(const std::vector<int>& meshes) const {
        if (!release_ || meshes.size() != 1 || meshes[0] < 0 || static_cast<std::size_t>(meshes[0]) >= uses_.size())
            return false;
        const auto m = static_cast<std::size_t>(meshes[0]);
        return uses_[m] == 1 && takenWhole((*release_)[m]);
    }

    void usedOnce(const std::vector<int>& meshes) {
        if (!release_) return;
        for (int m : meshes)
            if (--uses_.at(static_cast<std::size_t>(m)) == 0) (*release_)[static_cast<std::size_t>(m)] = ModelMesh();
    }

    // A list of meshes seen before makes one more instance of its shape.
    void addShape(std::size_t index, const std::string& name) {
        const auto number = static_cast<std::size_t>(numbers_.ofNode[index]);
        Shape& shape = shapes_[number];
        if (static_cast<std::size_t>(numbers_.firstNode[number]) == index) {
            const std::vector<int>& meshes = model_.nodes[index].meshes;
            ShapeData geometry = soleUse(meshes) ? takeSoleMesh((*release_)[static_cast<std::size_t>(meshes[0])])
                                                 : combineMeshes(model_, meshes);
            Deformed waiting{index, MObject(), std::move(geometry.pointOf), {}, {}};
            if (!waiting.pointOf.empty())
                for (int m : meshes) {
                    const ModelMesh& mesh = release_ ? (*release_)[static_cast<std::size_t>(m)]
                                                     : model_.meshes[static_cast<std::size_t>(m)];
                    waiting.bones.push_back(mesh.bones);
                    waiting.targets.push_back(mesh.targets);
                }
            usedOnce(meshes);
            if (geometry.faceMaterial.empty()) return;  // lines or points only
#ifdef OSGEXPORT_PLANT_CRASH
            *static_cast<volatile int*>(nullptr) = 0;  // proves that scripts/fuzz.sh fails on a crash here
#endif
            shape.sets = faceSets(geometry.faceMaterial);
            geometry.faceMaterial = std::vector<int>();
            // Instances need only the face sets, so the scene takes the data over.
            shape.mesh = standin::createMesh(names_.unique(name + "Shape", "mesh"), transforms_.back(),
                                             std::move(geometry.data));
            if (!waiting.pointOf.empty()) {
                waiting.mesh = shape.mesh;
                deformed_.push_back(std::move(waiting));
            }
        } else {
            if (shape.mesh.isNull()) return;
            standin::addParent(shape.mesh, transforms_.back());
        }
        assignFaces(shading_, shape.sets, shape.mesh, shape.instances++, allFaces_);
    }

    const Model& model_;
    Names names_;
    Shading shading_;
    std::vector<ModelMesh>* release_;  // null: the model stays whole
    std::vector<int> uses_;            // by mesh: shapes still to be made of it
    std::vector<MObject> transforms_;  // one per node so far
    ShapeNumbers numbers_;
    std::vector<Shape> shapes_;  // by number
    std::vector<int> allFaces_;  // 0, 1, ...: the faces of a shape of one material
    std::set<int> joints_;       // nodes that bones follow
    std::unordered_map<std::string, int> jointOf_;  // by bone name
    std::vector<Deformed> deformed_;
    std::unordered_map<int, Morph> morphs_;  // by node
};

std::vector<TextureUse> build(const Model& model, std::vector<ModelMesh>* release) {
    standin::resetScene();
    try {
        Builder builder(model, release);
        for (std::size_t n = 0; n < model.nodes.size(); ++n) builder.add(n);
        builder.addLights();
        builder.addDeformers();
        std::unordered_map<int, MorphWeights> morphs;
        for (const auto& [node, morph] : builder.morphs()) morphs[node] = {morph.blend, morph.targets};
        animateModel(model, builder.transforms(), morphs);
        return builder.takeTextures();
    } catch (const standin::SceneError& e) {
        throw ImportError(std::string("the host scene refused the model: ") + e.what());
    } catch (const std::out_of_range&) {
        throw ImportError("the model refers to a mesh or material it does not hold");
    }
}

}  // namespace

std::vector<TextureUse> buildScene(const Model& model) { return build(model, nullptr); }

std::vector<TextureUse> buildScene(Model&& model) { return build(model, &model.meshes); }
