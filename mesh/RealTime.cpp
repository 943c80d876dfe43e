// Merging, vertex-cache order and levels of detail on the built scene graph, with
// meshoptimizer.
#include <osg/Array>
#include <osg/BufferObject>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/LOD>
#include <osg/NodeVisitor>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/Texture>

#include <meshoptimizer.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <typeinfo>
#include <utility>

#include "mesh/RealTime.h"

namespace {

// Overdraw order may cost the vertex cache up to this factor, as meshoptimizer advises.
const float kOverdrawThreshold = 1.05f;
// A level's error bound, relative to the geometry's extent; the triangle target rules
// below it.
const float kLodError = 0.05f;
// Whose vertex numbers fit 16 bits.
const std::size_t kMostShortVertices = 65535;

// The per-vertex arrays of a plain geometry, in the slots they take.
struct Layout {
    osg::Array* vertices = nullptr;
    osg::Array* normals = nullptr;  // per vertex, or none
    osg::Array* colors = nullptr;   // per vertex; an overall colour stays with the state
    std::vector<osg::Array*> texCoords;  // by unit, null where a unit has none

    std::vector<osg::Array*> all() const {
        std::vector<osg::Array*> arrays{vertices};
        if (normals) arrays.push_back(normals);
        if (colors) arrays.push_back(colors);
        for (osg::Array* t : texCoords)
            if (t) arrays.push_back(t);
        return arrays;
    }
};

// The geometries this reshapes: of osg::Geometry itself (never a rig's or a morph's),
// one indexed triangle list, each array per vertex but an overall colour.
bool plainLayout(osg::Geometry& g, Layout& layout) {
    if (typeid(g) != typeid(osg::Geometry) || g.getNumPrimitiveSets() != 1) return false;
    const osg::DrawElements* elements = g.getPrimitiveSet(0)->getDrawElements();
    if (!elements || elements->getMode() != GL_TRIANGLES || elements->getNumIndices() % 3 != 0) return false;
    if (!g.getVertexArray() || g.getVertexArray()->getType() != osg::Array::Vec3ArrayType) return false;
    if (g.getSecondaryColorArray() || g.getFogCoordArray() || g.getNumVertexAttribArrays() > 0) return false;
    const unsigned int n = g.getVertexArray()->getNumElements();
    auto perVertex = [n](osg::Array* a) {
        return a->getBinding() == osg::Array::BIND_PER_VERTEX && a->getNumElements() == n;
    };
    layout = Layout();
    layout.vertices = g.getVertexArray();
    if (osg::Array* normals = g.getNormalArray()) {
        if (!perVertex(normals)) return false;
        layout.normals = normals;
    }
    if (osg::Array* colors = g.getColorArray()) {
        if (colors->getBinding() == osg::Array::BIND_PER_VERTEX && perVertex(colors))
            layout.colors = colors;
        else if (colors->getBinding() != osg::Array::BIND_OVERALL || colors->getNumElements() != 1)
            return false;
    }
    for (unsigned int unit = 0; unit < g.getNumTexCoordArrays(); ++unit) {
        osg::Array* t = g.getTexCoordArray(unit);
        if (t && t->getBinding() != osg::Array::BIND_PER_VERTEX && t->getBinding() != osg::Array::BIND_UNDEFINED)
            return false;
        if (t && t->getNumElements() != n) return false;
        layout.texCoords.push_back(t);
    }
    for (unsigned int i = 0; i < elements->getNumIndices(); ++i)
        if (elements->index(i) >= n) return false;
    return true;
}

std::vector<unsigned int> indicesOf(const osg::Geometry& g) {
    const osg::DrawElements& elements = *g.getPrimitiveSet(0)->getDrawElements();
    std::vector<unsigned int> indices(elements.getNumIndices());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = elements.index(static_cast<unsigned int>(i));
    return indices;
}

std::size_t vertexCount(const Layout& layout) { return layout.vertices->getNumElements(); }

const float* positions(const osg::Array& vertices) { return static_cast<const float*>(vertices.getDataPointer()); }

// An empty array of the same type and binding, with room for count elements.
osg::ref_ptr<osg::Array> sized(const osg::Array& like, std::size_t count) {
    osg::ref_ptr<osg::Array> array = static_cast<osg::Array*>(like.cloneType());
    array->setBinding(like.getBinding());
    array->setNormalize(like.getNormalize());
    array->resizeArray(static_cast<unsigned int>(count));
    return array;
}

// The arrays' storage is contiguous; a freshly sized one is this module's to fill.
void* storage(osg::Array& array) { return const_cast<GLvoid*>(array.getDataPointer()); }

osg::ref_ptr<osg::Array> remapped(const osg::Array& array, const std::vector<unsigned int>& remap, std::size_t count) {
    osg::ref_ptr<osg::Array> out = sized(array, count);
    if (count > 0)
        meshopt_remapVertexBuffer(storage(*out), array.getDataPointer(), array.getNumElements(), array.getElementSize(),
                                  remap.data());
    return out;
}

// A geometry's vertex arrays and index list on their way to a new geometry.
struct Mesh {
    osg::ref_ptr<osg::Array> vertices, normals, colors;
    std::vector<osg::ref_ptr<osg::Array>> texCoords;
    std::vector<unsigned int> indices;

    std::vector<osg::Array*> all() const {
        std::vector<osg::Array*> arrays{vertices.get()};
        if (normals) arrays.push_back(normals.get());
        if (colors) arrays.push_back(colors.get());
        for (const auto& t : texCoords)
            if (t) arrays.push_back(t.get());
        return arrays;
    }
};

Mesh meshOf(const Layout& layout, std::vector<unsigned int> indices) {
    Mesh mesh;
    mesh.vertices = layout.vertices;
    mesh.normals = layout.normals;
    mesh.colors = layout.colors;
    for (osg::Array* t : layout.texCoords) mesh.texCoords.push_back(t);
    mesh.indices = std::move(indices);
    return mesh;
}

// Every array through remap (~0u: a vertex dropped), count vertices kept.
void remapMesh(Mesh& mesh, const std::vector<unsigned int>& remap, std::size_t count) {
    mesh.vertices = remapped(*mesh.vertices, remap, count);
    if (mesh.normals) mesh.normals = remapped(*mesh.normals, remap, count);
    if (mesh.colors) mesh.colors = remapped(*mesh.colors, remap, count);
    for (auto& t : mesh.texCoords)
        if (t) t = remapped(*t, remap, count);
    meshopt_remapIndexBuffer(mesh.indices.data(), mesh.indices.data(), mesh.indices.size(), remap.data());
}

// Only the vertices the triangles use, in the order they first use them.
void compactForFetch(Mesh& mesh) {
    const std::size_t n = mesh.vertices->getNumElements();
    std::vector<unsigned int> remap(n);
    const std::size_t kept = meshopt_optimizeVertexFetchRemap(remap.data(), mesh.indices.data(), mesh.indices.size(), n);
    remapMesh(mesh, remap, kept);
}

double fifoMisses(const std::vector<unsigned int>& indices, std::size_t vertexCount) {
    return double(
        meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, kFifoVertices, 0, 0).vertices_transformed);
}

// Triangles for the vertex cache, then for overdraw, then vertices in fetch order. The
// optimiser models a cache of its own, and the overdraw order gives up some of its
// gain: a mesh already in good order (a generated patch) keeps its triangle order
// where the new one would miss the FIFO more.
void reorder(Mesh& mesh) {
    if (mesh.indices.empty()) return;
    const std::size_t n = mesh.vertices->getNumElements();
    std::vector<unsigned int> cached(mesh.indices.size()), ordered(mesh.indices.size());
    meshopt_optimizeVertexCache(cached.data(), mesh.indices.data(), mesh.indices.size(), n);
    meshopt_optimizeOverdraw(ordered.data(), cached.data(), cached.size(), positions(*mesh.vertices), n,
                             sizeof(float) * 3, kOverdrawThreshold);
    if (fifoMisses(ordered, n) <= fifoMisses(mesh.indices, n)) mesh.indices.swap(ordered);
    compactForFetch(mesh);
}

// A geometry of like's kind and state (its state set and overall colour, shared)
// holding mesh: its per-vertex arrays share one buffer object, as the export's own.
osg::ref_ptr<osg::Geometry> assemble(const osg::Geometry& like, Mesh& mesh, bool shortIndices) {
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    g->setUseDisplayList(like.getUseDisplayList());
    g->setUseVertexBufferObjects(like.getUseVertexBufferObjects());
    g->setDataVariance(like.getDataVariance());
    g->setName(like.getName());
    osg::ref_ptr<osg::VertexBufferObject> buffer = new osg::VertexBufferObject();
    for (osg::Array* a : mesh.all()) a->setVertexBufferObject(buffer.get());
    g->setVertexArray(mesh.vertices.get());
    if (mesh.normals) g->setNormalArray(mesh.normals.get(), osg::Array::BIND_PER_VERTEX);
    for (unsigned int unit = 0; unit < mesh.texCoords.size(); ++unit)
        if (mesh.texCoords[unit]) g->setTexCoordArray(unit, mesh.texCoords[unit].get());
    osg::ref_ptr<osg::DrawElements> elements;
    if (shortIndices && mesh.vertices->getNumElements() <= kMostShortVertices)
        elements = new osg::DrawElementsUShort(GL_TRIANGLES, mesh.indices.begin(), mesh.indices.end());
    else
        elements = new osg::DrawElementsUInt(GL_TRIANGLES, mesh.indices.begin(), mesh.indices.end());
    elements->setElementBufferObject(new osg::ElementBufferObject());
    g->addPrimitiveSet(elements.get());
    if (mesh.colors)
        g->setColorArray(mesh.colors.get(), osg::Array::BIND_PER_VERTEX);
    else if (like.getColorArray())
        g->setColorArray(const_cast<osg::Array*>(like.getColorArray()), osg::Array::BIND_OVERALL);
    if (like.getStateSet()) g->setStateSet(const_cast<osg::StateSet*>(like.getStateSet()));
    return g;
}

// Geometries that may become one: the same state, overall colour and array layout.
bool sameState(const osg::Geometry& a, const Layout& la, const osg::Geometry& b, const Layout& lb) {
    auto sameType = [](const osg::Array* x, const osg::Array* y) {
        return (x == nullptr) == (y == nullptr) && (!x || x->getType() == y->getType());
    };
    if (!sameType(la.normals, lb.normals) || !sameType(la.colors, lb.colors)) return false;
    if (la.texCoords.size() != lb.texCoords.size()) return false;
    for (std::size_t u = 0; u < la.texCoords.size(); ++u)
        if (!sameType(la.texCoords[u], lb.texCoords[u])) return false;
    const osg::Array* ca = la.colors ? nullptr : a.getColorArray();
    const osg::Array* cb = lb.colors ? nullptr : b.getColorArray();
    if (!sameType(ca, cb)) return false;
    if (ca && (ca->getTotalDataSize() != cb->getTotalDataSize() ||
               std::memcmp(ca->getDataPointer(), cb->getDataPointer(), ca->getTotalDataSize()) != 0))
        return false;
    const osg::StateSet* sa = a.getStateSet();
    const osg::StateSet* sb = b.getStateSet();
    if (sa == sb) return true;
    if (!sa || !sb) return false;
    return sa->compare(*sb, /* compareAttributeContents */ true) == 0;
}

// What geometries of one state share, so that each is compared with few others: the
// array layout, the overall colour, the state's attribute types and its images' names.
std::size_t stateHash(const osg::Geometry& g, const Layout& layout) {
    std::size_t h = 0;
    auto mix = [&h](std::size_t value) { h = (h ^ value) * 0x100000001b3u; };
    auto type = [](const osg::Array* a) { return a ? std::size_t(a->getType()) + 1 : 0; };
    mix(type(layout.normals));
    mix(type(layout.colors));
    for (const osg::Array* t : layout.texCoords) mix(type(t));
    const osg::Array* color = layout.colors ? nullptr : g.getColorArray();
    if (color)
        mix(std::hash<std::string>()(
            std::string(static_cast<const char*>(color->getDataPointer()), color->getTotalDataSize())));
    if (const osg::StateSet* state = g.getStateSet()) {
        for (const auto& entry : state->getAttributeList()) mix(std::size_t(entry.first.first) + 7);
        const osg::StateSet::TextureAttributeList& units = state->getTextureAttributeList();
        for (const auto& unit : units)
            for (const auto& entry : unit) {
                mix(std::size_t(entry.first.first) + 13);
                const osg::Texture* texture = entry.second.first->asTexture();
                if (texture && texture->getImage(0)) mix(std::hash<std::string>()(texture->getImage(0)->getFileName()));
            }
    }
    return h;
}

// The members' arrays one after another, their indices moved along.
Mesh merged(const std::vector<std::pair<osg::Geometry*, Layout>>& members) {
    std::size_t total = 0;
    for (const auto& m : members) total += vertexCount(m.second);
    const Layout& first = members.front().second;
    std::vector<osg::Array*> firstArrays = first.all();
    std::vector<osg::ref_ptr<osg::Array>> out;
    for (osg::Array* a : firstArrays) out.push_back(sized(*a, total));
    Mesh mesh;
    std::size_t offset = 0;
    for (const auto& m : members) {
        const std::vector<osg::Array*> arrays = m.second.all();
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            const std::size_t size = arrays[i]->getElementSize();
            if (arrays[i]->getNumElements() == 0) continue;
            std::memcpy(static_cast<char*>(storage(*out[i])) + offset * size, arrays[i]->getDataPointer(),
                        size * arrays[i]->getNumElements());
        }
        for (unsigned int index : indicesOf(*m.first)) mesh.indices.push_back(static_cast<unsigned int>(index + offset));
        offset += vertexCount(m.second);
    }
    std::size_t slot = 0;
    mesh.vertices = out[slot++];
    if (first.normals) mesh.normals = out[slot++];
    if (first.colors) mesh.colors = out[slot++];
    for (osg::Array* t : first.texCoords) mesh.texCoords.push_back(t ? out[slot++] : nullptr);
    return mesh;
}

// Cache misses (16-entry FIFO) and triangles of the drawables.
struct CacheCount {
    double misses = 0;
    std::size_t triangles = 0;
    std::size_t drawCalls = 0;

    void add(osg::Geometry& g) {
        drawCalls += g.getNumPrimitiveSets();
        Layout layout;
        if (!plainLayout(g, layout)) return;
        const std::vector<unsigned int> indices = indicesOf(g);
        if (indices.empty()) return;
        misses += fifoMisses(indices, vertexCount(layout));
        triangles += indices.size() / 3;
    }
    void add(osg::Geode& geode) {
        for (unsigned int i = 0; i < geode.getNumDrawables(); ++i)
            if (osg::Geometry* g = geode.getDrawable(i)->asGeometry()) add(*g);
            else ++drawCalls;
    }
    double acmr() const { return triangles ? misses / double(triangles) : 0.0; }
};

// Each geode once, in the order a traversal meets them.
class Geodes : public osg::NodeVisitor {
public:
    Geodes() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override {
        if (seen_.insert(&geode).second) found.push_back(&geode);
    }
    std::vector<osg::ref_ptr<osg::Geode>> found;

private:
    std::set<osg::Geode*> seen_;
};

// The levels below full detail, each simplified from the full mesh to about ratio
// times the triangles of the one before; fewer where the simplifier stops short of
// halfway to its target.
std::vector<Mesh> simplifiedLevels(const Layout& layout, const std::vector<unsigned int>& indices,
                                   const RealTimeOptions& options) {
    std::vector<Mesh> levels;
    const std::size_t n = vertexCount(layout);
    std::size_t previous = indices.size() / 3;
    for (unsigned int level = 1; level < options.lodLevels; ++level) {
        const std::size_t target = std::max<std::size_t>(1, std::size_t(std::llround(double(previous) * options.lodRatio)));
        std::vector<unsigned int> simplified(indices.size());
        // Corners that share a position but not their normal or UV are a seam, which
        // the simplifier keeps in place; the borders of open meshes are locked.
        const std::size_t count =
            meshopt_simplify(simplified.data(), indices.data(), indices.size(), positions(*layout.vertices), n,
                             sizeof(float) * 3, target * 3, kLodError, meshopt_SimplifyLockBorder, nullptr);
        const std::size_t triangles = count / 3;
        if (triangles == 0 || double(triangles) > double(previous) * (1.0 + options.lodRatio) / 2.0) break;
        simplified.resize(count);
        levels.push_back(meshOf(layout, std::move(simplified)));
        compactForFetch(levels.back());
        previous = triangles;
    }
    return levels;
}

// Level k (from 1) shows from 2^(k+1) bounding radii on; full detail up to 4, the
// last level to any distance.
double levelStart(unsigned int level, double radius) { return radius * std::ldexp(1.0, int(level) + 1); }

}  // namespace

bool parseLodLevels(const std::string& text, unsigned int& levels, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > long(kMostLodLevels)) {
        why = "\"" + text + "\" is not a number of levels from 0 to " + std::to_string(kMostLodLevels);
        return false;
    }
    levels = static_cast<unsigned int>(value);
    return true;
}

bool parseLodRatio(const std::string& text, double& ratio, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !(value >= 0.05 && value <= 0.95)) {
        why = "\"" + text + "\" is not a ratio from 0.05 to 0.95";
        return false;
    }
    ratio = value;
    return true;
}

RealTimeFigures shapeForRealTime(osg::ref_ptr<osg::Node>& root, const RealTimeOptions& options,
                                 bool shortIndicesAnyway) {
    RealTimeFigures figures;
    Geodes geodes;
    root->accept(geodes);
    CacheCount before;
    for (const auto& geode : geodes.found) before.add(*geode);
    figures.drawCallsBefore = before.drawCalls;
    figures.acmrBefore = before.acmr();
    const bool shortIndices = options.optimize || shortIndicesAnyway;

    // Each LOD's levels, full detail first: one geode each.
    std::vector<osg::ref_ptr<osg::LOD>> lods;
    if (options.lod()) {
        figures.levelTriangles.assign(options.lodLevels, 0);
        for (const auto& geode : geodes.found) {
            std::vector<osg::ref_ptr<osg::Node>> made;
            for (unsigned int i = 0; i < geode->getNumDrawables();) {
                osg::Geometry* g = geode->getDrawable(i)->asGeometry();
                Layout layout;
                if (!g || !plainLayout(*g, layout)) {
                    ++i;
                    continue;
                }
                const std::vector<unsigned int> indices = indicesOf(*g);
                const double radius = g->getBoundingBox().radius();
                if (indices.size() / 3 < kLodMinTriangles || !(radius > 0.0) || !std::isfinite(radius)) {
                    ++figures.smallGeometries;
                    ++i;
                    continue;
                }
                std::vector<Mesh> levels = simplifiedLevels(layout, indices, options);
                if (levels.size() + 1 < options.lodLevels) ++figures.stoppedEarly;
                if (levels.empty()) {
                    ++i;
                    continue;
                }
                ++figures.lodGeometries;
                osg::ref_ptr<osg::LOD> lod = new osg::LOD();
                lod->setRangeMode(osg::LOD::DISTANCE_FROM_EYE_POINT);
                osg::ref_ptr<osg::Geode> full = new osg::Geode();
                full->addDrawable(g);
                figures.levelTriangles[0] += indices.size() / 3;
                lod->addChild(full.get(), 0.0f, float(levelStart(1, radius)));
                for (std::size_t k = 0; k < levels.size(); ++k) {
                    const unsigned int level = static_cast<unsigned int>(k + 1);
                    osg::ref_ptr<osg::Geode> coarse = new osg::Geode();
                    coarse->addDrawable(assemble(*g, levels[k], shortIndices).get());
                    figures.levelTriangles[level] += levels[k].indices.size() / 3;
                    const bool last = k + 1 == levels.size();
                    lod->addChild(coarse.get(), float(levelStart(level, radius)),
                                  last ? FLT_MAX : float(levelStart(level + 1, radius)));
                }
                made.push_back(lod.get());
                lods.push_back(lod);
                geode->removeDrawables(i, 1);
            }
            if (made.empty()) continue;
            // A geode holds drawables only: a group of its name takes its place, with
            // what is left of it beside the LOD nodes.
            osg::ref_ptr<osg::Group> group = new osg::Group();
            group->setName(geode->getName());
            group->setStateSet(geode->getStateSet());
            geode->setStateSet(nullptr);
            if (geode->getNumDrawables() > 0) group->addChild(geode.get());
            for (const auto& node : made) group->addChild(node.get());
            const osg::Node::ParentList parents = geode->getParents();
            for (osg::Group* parent : parents)
                if (parent != group.get()) parent->replaceChild(geode.get(), group.get());
            if (root.get() == geode.get()) root = group;
        }
    }

    // Full detail: the geodes the walk made and the LODs' first levels.
    std::vector<osg::Geode*> fullDetail;
    for (const auto& geode : geodes.found) fullDetail.push_back(geode.get());
    for (const auto& lod : lods) fullDetail.push_back(lod->getChild(0)->asGeode());

    if (options.optimize) {
        std::vector<osg::Geode*> all = fullDetail;
        for (const auto& lod : lods)
            for (unsigned int k = 1; k < lod->getNumChildren(); ++k) all.push_back(lod->getChild(k)->asGeode());
        for (osg::Geode* geode : all) {
            // Each state's geometries in the order they came, at the place of the first.
            struct Bucket {
                std::vector<std::pair<osg::Geometry*, Layout>> members;
                osg::ref_ptr<osg::Drawable> other;  // left as it is
            };
            std::vector<Bucket> buckets;
            std::unordered_map<std::size_t, std::vector<std::size_t>> byHash;  // of the buckets of geometries
            std::vector<osg::ref_ptr<osg::Drawable>> keep;  // the drawables, held while the geode is emptied
            for (unsigned int i = 0; i < geode->getNumDrawables(); ++i) {
                osg::Drawable* d = geode->getDrawable(i);
                keep.push_back(d);
                osg::Geometry* g = d->asGeometry();
                Layout layout;
                if (!g || !plainLayout(*g, layout)) {
                    buckets.push_back({{}, d});
                    continue;
                }
                std::vector<std::size_t>& candidates = byHash[stateHash(*g, layout)];
                Bucket* into = nullptr;
                for (std::size_t c : candidates) {
                    const auto& first = buckets[c].members.front();
                    if (sameState(*first.first, first.second, *g, layout)) {
                        into = &buckets[c];
                        break;
                    }
                }
                if (!into) {
                    candidates.push_back(buckets.size());
                    buckets.push_back({});
                    into = &buckets.back();
                }
                into->members.push_back({g, layout});
            }
            std::vector<osg::ref_ptr<osg::Drawable>> result;
            for (Bucket& b : buckets) {
                if (b.other) {
                    result.push_back(b.other);
                    continue;
                }
                Mesh mesh = b.members.size() == 1 ? meshOf(b.members[0].second, indicesOf(*b.members[0].first))
                                                  : merged(b.members);
                reorder(mesh);
                result.push_back(assemble(*b.members.front().first, mesh, shortIndices));
            }
            geode->removeDrawables(0, geode->getNumDrawables());
            for (const auto& d : result) geode->addDrawable(d.get());
        }
    }

    CacheCount after;
    for (osg::Geode* geode : fullDetail) after.add(*geode);
    figures.drawCallsAfter = after.drawCalls;
    figures.acmrAfter = after.acmr();
    return figures;
}
