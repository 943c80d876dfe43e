// Deformers evaluated at the stored pose, from the node references (short names; the
// long ones are read too):
//   every deformer  en (envelope, default 1): the share of its effect applied
//   skinCluster     wl[i].w[j] (weightList[i].weights[j]): point i's weight for
//                   influence j, sparse; ".wl[a:b].w" lists "N j w ..." per point;
//                   pm[j] (bindPreMatrix), gm (geomMatrix), ma[j] (matrix, connected
//                   from the influence's world matrix), nw (normalizeWeights: 0 none,
//                   1 interactive, 2 post), sm (skinningMethod: 0 classic linear)
//   blendShape      w[t] (weight); it[g].itg[t].iti[k] (inputTarget, inputTargetGroup,
//                   inputTargetItem): the target's shape at weight (k - 5000) / 1000,
//                   as .ipt point deltas (pointArray "N x y z w ...") for the points
//                   .ict names (componentList), or a mesh connected to .igt
//                   (inputGeomTarget); it[g].itg[t].tw[i] (targetWeights) and
//                   it[g].bw[i] (baseWeights) scale a point's delta
//   tweak           vl[g].vt[i] (vlist, vertex) or pl[g].cp[i] (plist, controlPoints):
//                   offsets added to the points
// Skinning is linear blending with row vectors,
//   p' = sum_j w_j * p * gm * pm_j * ma_j * gm^-1,
// gm being the shape's world matrix when it was bound: the last factor takes the blend,
// made in world space, back to the shape's own space, so that at the bind pose, where
// pm_j * ma_j is the identity, the points stay where they are, as the application
// shows a freshly bound mesh however its transform lies. The blend is divided by the
// weights' sum only with post normalisation: interactive normalisation keeps the
// stored weights summing to one as they are edited, and evaluates them as they are. Matrices a file sets are in the working units, like every
// length a setAttr sets; points are centimetres (see mesh.cpp).
#include "maya_ascii/deformers.h"
#include "common/printable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

// Opens the notes and error texts below, for example skinCluster "skin1"; the name comes from the
// file, so it goes through printable first.
std::string named(const MaNode& node) { return node.type + " \"" + printable(node.name) + "\""; }
std::string str(long long n) { return std::to_string(n); }

// A deformer whose settings cannot be evaluated: it is left out with this reason.
struct LeftOut {
    // Reads on from "is left out: " in applyMayaDeformer, so it starts in lower case with "its" or
    // "it"; maDeformerHandoff drops it.
    std::string reason;
};

// --- attribute paths with indices inside them ("it[0].itg[2].iti[6000].ipt")

struct Part {
    // The text before the bracket, or the whole piece between two dots when there is no bracket.
    std::string name;
    // Both ends belong to the range: "wl[2:5]" gives 2 and 5, "iti[6000]" gives 6000 twice. An
    // index on the last attribute of a setting comes in MaSetting's own first and last, which is
    // why several matchers below ask for first < 0 here.
    long first = -1, last = -1;  // -1, -1: no index
};

// Digits only, so a sign is refused and -1 stays free to mean "no index". Nine digits at most keep
// the value under 1,000,000,000, which fits even a 32-bit long, so strtol cannot overflow. On
// failure out keeps what it had.
bool parseNumber(const std::string& text, long& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// False for a bracket that holds neither an index nor a range.
bool splitPath(const std::string& path, std::vector<Part>& parts) {
    // settingsWhere passes the same vector for path after path, so the parts of the last one have
    // to go. After a false return it holds the parts read before the bad bracket.
    parts.clear();
    std::size_t at = 0;
    // The step past the last piece sets at to size + 1, which ends the loop. For "it[0].ipt", nine
    // characters long, the pieces start at 0 and 6 and at ends at 10. An empty path still gives
    // one part with an empty name.
    while (at <= path.size()) {
        std::size_t end = path.find('.', at);
        if (end == std::string::npos) end = path.size();
        const std::string text = path.substr(at, end - at);
        Part part;
        const std::size_t open = text.find('[');
        part.name = text.substr(0, open);
        if (open != std::string::npos) {
            // The piece holds at least the "[", so back() has a character to read, and a closing
            // "]" guarantees that the length taken next is not negative.
            if (text.back() != ']') return false;
            // For "wl[2:5]" the size is 7 and open is 2, so 3 characters are taken from position
            // 3: "2:5".
            const std::string inside = text.substr(open + 1, text.size() - open - 2);
            const std::size_t colon = inside.find(':');
            if (!parseNumber(inside.substr(0, colon), part.first)) return false;
            part.last = part.first;
            // A range that runs backwards, such as [5:2], is refused, so loops from first to last
            // can count on first <= last.
            if (colon != std::string::npos && (!parseNumber(inside.substr(colon + 1), part.last) || part.last < part.first))
                return false;
        }
        parts.push_back(part);
        at = end + 1;
    }
    return true;
}

// The file may use either name of an attribute, so each comparison goes against both.
bool is(const Part& part, const char* shortName, const char* longName) {
    return part.name == shortName || part.name == longName;
}
// A range fails even if it contains the index: [0:1] is not one element 0. A part without an index
// does not count as element 0 either.
bool isOne(const Part& part, long index) { return part.first == index && part.last == index; }

// Every setting with values of the attributes whose path `match` accepts, in file order.
template <typename Match>
std::vector<std::pair<std::vector<Part>, const MaSetting*>> settingsWhere(const MaNode& node, Match match) {
    // The pointers lead into node.attributes, so the result holds only as long as the node lives
    // and its settings stay where they are.
    std::vector<std::pair<std::vector<Part>, const MaSetting*>> found;
    std::vector<Part> parts;
    for (const auto& [path, settings] : node.attributes) {
        // A path that cannot be split is passed over without a note, like one that the matcher
        // does not want.
        if (!splitPath(path, parts) || !match(parts)) continue;
        for (const MaSetting& s : settings)
            if (!s.values.empty()) found.emplace_back(parts, &s);
    }
    // The loop above goes attribute by attribute, so settings of different paths have to be put
    // back in the order of their lines. Callers write them into maps one after another and rely on
    // this for the later setting to win; being stable, the sort keeps the order of settings on one
    // line.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second->line < b.second->line; });
    return found;
}

// The elements a setting with a trailing index range sets, `width` values each; the
// values start at element 0 without a range.
std::pair<long, std::size_t> elementsOf(const MaDocument& doc, const MaNode& node, const MaSetting& s, std::size_t width,
                                        const std::string& what) {
    // A negative first means that the setting names no range.
    const long first = s.first < 0 ? 0 : s.first;
    const std::size_t given = s.values.size();
    // With a width of 16, a setting of [2:4] needs 48 values: 48 / 16 = 3 elements, and 4 - 2 + 1
    // = 3. Without a range, whole elements are enough, and their number follows from the values.
    if (given % width != 0 ||
        (s.first >= 0 && static_cast<unsigned long long>(s.last - s.first) + 1 != given / width))
        maFail(doc, s.line, named(node) + " " + what + " needs " + str(static_cast<long long>(width)) +
                                " values an element for the elements it names, but " +
                                str(static_cast<long long>(given)) + " values are given");
    return {first, given / width};
}

// The number is used as it stands, without clamping: 0.5 applies half the effect, 2 twice the
// effect.
double envelopeOf(const MaDocument& doc, const MaNode& node) {
    const MaSetting* s = maLastSetting(node, {"en", "envelope"});
    return s ? maNumber(doc, *s, 0) : 1.0;
}

// --- components: "vtx[3:7]", "vtx[5]", "vtx[*]"

// The points a componentList ("N item...") names, in order.
std::vector<long> pointsListed(const MaDocument& doc, const MaSetting& s, std::size_t pointCount) {
    // The first value counts the items, not the points: "2 vtx[0:3] vtx[7]" has two items and
    // names five points.
    const long n = maInteger(doc, s, 0);
    // Trouble in a component list raises LeftOut and not maFail: the deformer alone is given up,
    // and the mesh goes on with the points that came in.
    if (n < 0 || static_cast<unsigned long>(n) != s.values.size() - 1)
        throw LeftOut{"its component list at line " + str(s.line) + " claims " + str(n) + " items, but " +
                      str(static_cast<long long>(s.values.size() - 1)) + " follow"};
    std::vector<long> points;
    for (std::size_t v = 1; v < s.values.size(); ++v) {
        const std::string& item = s.values[v].text;
        const std::size_t open = item.find('[');
        // The name before the bracket must be exactly "vtx"; lists of edges, faces or other
        // components cannot be turned into points here.
        if (open == std::string::npos || item.back() != ']' || item.compare(0, open, "vtx") != 0)
            throw LeftOut{"it names \"" + printable(item) + "\" at line " + str(s.line) + ", not points (vtx[...])"};
        const std::string inside = item.substr(open + 1, item.size() - open - 2);
        // These are the bounds for "vtx[*]". For a mesh without points last is -1, and the loop
        // below names nothing.
        long first = 0, last = static_cast<long>(pointCount) - 1;
        if (inside != "*") {
            const std::size_t colon = inside.find(':');
            if (!parseNumber(inside.substr(0, colon), first)) throw LeftOut{"malformed component \"" + printable(item) + "\""};
            last = first;
            if (colon != std::string::npos && (!parseNumber(inside.substr(colon + 1), last) || last < first))
                throw LeftOut{"malformed component \"" + printable(item) + "\""};
            // Checking last is enough, since first <= last holds by now. Callers index per-point
            // arrays with the result and do not check again.
            if (static_cast<std::size_t>(last) >= pointCount)
                throw LeftOut{"component \"" + printable(item) + "\" names points the mesh does not have (it has " +
                              str(static_cast<long long>(pointCount)) + ")"};
        }
        // Order and repeats are kept, because shapeOf pairs the k-th point listed with the k-th
        // stored delta.
        for (long p = first; p <= last; ++p) points.push_back(p);
    }
    return points;
}

// Per point, whether the deformer moves it.
std::vector<bool> pointsDeformed(const MaDocument& doc, const MaSetting* components, std::size_t pointCount) {
    // No component list means that the deformer acts on the whole mesh.
    if (!components) return std::vector<bool>(pointCount, true);
    std::vector<bool> on(pointCount, false);
    for (const long p : pointsListed(doc, *components, pointCount)) on[static_cast<std::size_t>(p)] = true;
    return on;
}

// --- matrices

MMatrix matrixAt(const MaDocument& doc, const MaSetting& s, std::size_t at, const MaUnits& units) {
    // Sixteen values row by row, starting at value `at`. With row vectors the translation is the
    // first three numbers of the last row, and only these are lengths: with units.length at 100, a
    // stored 1.5 there becomes 150, while rotation and scale stay as they are.
    MMatrix m;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) m(r, c) = maNumber(doc, s, at + r * 4 + c) * (r == 3 && c < 3 ? units.length : 1);
    return m;
}

// An array of matrices (.pm[j], .ma[j]) by index, the later setting winning.
std::map<long, MMatrix> matrices(const MaDocument& doc, const MaNode& node, const char* shortName, const char* longName,
                                 const MaUnits& units) {
    std::map<long, MMatrix> out;
    // The index of the matrix has to come from the setting's own range, so the path must be the
    // bare attribute name.
    const auto found = settingsWhere(node, [&](const std::vector<Part>& p) {
        return p.size() == 1 && is(p[0], shortName, longName) && p[0].first < 0;
    });
    for (const auto& [parts, s] : found) {
        // A setting of [0:1] with 32 values fills matrices 0 and 1, the second from value 16 on.
        // Indices may have gaps, hence a map.
        const auto [first, count] = elementsOf(doc, node, *s, 16, std::string(".") + shortName);
        for (std::size_t k = 0; k < count; ++k) out[first + static_cast<long>(k)] = matrixAt(doc, *s, 16 * k, units);
    }
    return out;
}

// The point counts as a row (x, y, z, 1): the last row adds the translation. The fourth column is
// not read, which fits matrices without perspective.
Vec3 times(const Vec3& p, const MMatrix& m) {
    Vec3 out;
    for (unsigned c = 0; c < 3; ++c) out[c] = p[0] * m(0, c) + p[1] * m(1, c) + p[2] * m(2, c) + m(3, c);
    return out;
}

// --- skinCluster

using Weights = std::map<long, std::map<long, double>>;  // point to influence to weight

// Two ways of writing weights meet here. With an influence range the values are added to what the
// point already has; without one, the list states all of a point's weights and replaces the
// earlier ones. Points and influences that the file does not name have no entry.
Weights skinWeights(const MaDocument& doc, const MaNode& node) {
    Weights weights;
    const auto found = settingsWhere(node, [](const std::vector<Part>& p) {
        return p.size() == 2 && is(p[0], "wl", "weightList") && p[0].first >= 0 && is(p[1], "w", "weights");
    });
    for (const auto& [parts, s] : found) {
        if (s->first >= 0) {
            if (parts[0].first != parts[0].last)
                throw LeftOut{"its weights at line " + str(s->line) + " name a range of points and of influences at once"};
            const auto [first, count] = elementsOf(doc, node, *s, 1, ".wl.w");
            // Here the influences follow from the range: [2:3] with values 0.4 0.6 on point 7 sets
            // influences 2 and 3 of that point and leaves its others alone.
            for (std::size_t k = 0; k < count; ++k) weights[parts[0].first][first + static_cast<long>(k)] = maNumber(doc, *s, k);
            continue;
        }
        // Each point of the range in turn: its count of weights, then influence and weight.
        std::size_t at = 0;
        // For points 0 to 1, the values "1 0 1 2 0 0.25 3 0.75" read as: point 0 has one weight,
        // influence 0 at 1; point 1 has two, influence 0 at 0.25 and influence 3 at 0.75. That
        // uses 3 + 5 = 8 values, so nothing is left over.
        for (long point = parts[0].first; point <= parts[0].last; ++point) {
            const long n = maInteger(doc, *s, at++);
            // Compares pairs with pairs: halving what is left, instead of doubling n, keeps a huge
            // claimed count from overflowing.
            if (n < 0 || static_cast<unsigned long>(n) > (s->values.size() - at) / 2)
                maFail(doc, s->line, named(node) + " point " + str(point) + " claims " + str(n) +
                                         " weights, but fewer values follow");
            std::map<long, double>& own = weights[point];
            // A count of 0 thus leaves the point with an empty entry, which skinCluster treats
            // like a point without weights.
            own.clear();
            for (long k = 0; k < n; ++k, at += 2) own[maInteger(doc, *s, at)] = maNumber(doc, *s, at + 1);
        }
        // Values left over mean that counts and pairs were read out of step, so the weights
        // already taken cannot be relied on.
        if (at != s->values.size())
            maFail(doc, s->line, named(node) + " weights of points " + str(parts[0].first) + " to " + str(parts[0].last) +
                                     " leave " + str(static_cast<long long>(s->values.size() - at)) + " values over");
    }
    return weights;
}

// An attribute that the file does not set gives the identity, which is what a default MMatrix is.
MMatrix oneMatrix(const MaDocument& doc, const MaNode& node, std::initializer_list<const char*> names, const MaUnits& units) {
    const MaSetting* s = maLastSetting(node, names);
    if (!s) return MMatrix();
    if (s->values.size() != 16)
        maFail(doc, s->line, named(node) + " matrix has " + str(static_cast<long long>(s->values.size())) +
                                 " values, not 16");
    return matrixAt(doc, *s, 0, units);
}

// Works out one matrix per influence first, then blends every deformed point through them, so the
// matrix products are made once and not per point. It changes the points in place; the
// singular-matrix check comes before the first change.
void skinCluster(const MaDocument& doc, const MaNode& node, const MaDeformerInputs& inputs, const MaUnits& units,
                 const std::vector<bool>& deformed, MaMesh& mesh) {
    if (const MaSetting* method = maLastSetting(node, {"sm", "skinningMethod"}); method && maInteger(doc, *method, 0) != 0)
        mesh.notes.push_back(named(node) + " skinning method " + str(maInteger(doc, *method, 0)) +
                             " is evaluated as classic linear skinning");
    const MaSetting* normalize = maLastSetting(node, {"nw", "normalizeWeights"});
    const bool post = normalize && maInteger(doc, *normalize, 0) == 2;
    const Weights weights = skinWeights(doc, node);
    const std::map<long, MMatrix> bindPre = matrices(doc, node, "pm", "bindPreMatrix", units);
    const std::map<long, MMatrix> stored = matrices(doc, node, "ma", "matrix", units);
    const MMatrix geom = oneMatrix(doc, node, {"gm", "geomMatrix"}, units);
    // The determinant of the upper left 3x3 part, expanded along the first row. The translation
    // has no part in it. It is tested before inverse() is called, since the blend needs gm^-1.
    const double det = geom(0, 0) * (geom(1, 1) * geom(2, 2) - geom(1, 2) * geom(2, 1)) -
                       geom(0, 1) * (geom(1, 0) * geom(2, 2) - geom(1, 2) * geom(2, 0)) +
                       geom(0, 2) * (geom(1, 0) * geom(2, 1) - geom(1, 1) * geom(2, 0));
    if (!std::isfinite(det) || det == 0) throw LeftOut{"its geometry matrix (gm) is singular"};
    const MMatrix back = geom.inverse();
    std::map<long, MMatrix> blend;  // per influence, gm * pm_j * ma_j * gm^-1
    std::vector<long> unplaced;
    for (const auto& [point, own] : weights)
        for (const auto& [j, w] : own) {
            // Many points share an influence. Its matrix is built the first time it is met, so it
            // also gets into unplaced no more than once and causes a single note.
            if (blend.count(j)) continue;
            const auto pm = bindPre.find(j);
            MMatrix world;
            // The world matrix of a connected influence goes before the matrix stored in the file;
            // the identity is the last resort.
            if (const auto c = inputs.influences.find(j); c != inputs.influences.end()) world = c->second;
            else if (const auto s = stored.find(j); s != stored.end()) world = s->second;
            else unplaced.push_back(j);
            // Row vectors apply the factors from left to right: out to world space as bound, into
            // the influence's space, out to where the influence stands now, and back to the
            // shape's space. A missing pm counts as the identity.
            blend[j] = geom * (pm == bindPre.end() ? MMatrix() : pm->second) * world * back;
        }
    for (const long j : unplaced)
        mesh.notes.push_back(named(node) + " influence " + str(j) + " has no matrix; it is taken as the identity");
    const double envelope = envelopeOf(doc, node);
    std::vector<Vec3>& points = mesh.data.points;
    std::size_t unweighted = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!deformed[i]) continue;
        const auto own = weights.find(static_cast<long>(i));
        // Blending nothing would give the sum 0 and pull the point to the origin, so a point
        // without weights is skipped and counted for the note.
        if (own == weights.end() || own->second.empty()) {
            ++unweighted;
            continue;
        }
        Vec3 sum{0, 0, 0};
        double total = 0;
        for (const auto& [j, w] : own->second) {
            // points[i] is not written until all influences are summed, so each of them sees the
            // incoming point. at() finds its matrix because the loop above went through the same
            // weights.
            const Vec3 q = times(points[i], blend.at(j));
            for (int c = 0; c < 3; ++c) sum[c] += w * q[c];
            total += w;
        }
        // Without post normalisation the sum stands as it is: a point at x = 10 whose influences
        // all leave it in place, with weights adding up to 0.8, ends at 8. With it, 8 / 0.8 gives
        // 10 again. A total of 0 is left undivided.
        if (post && total != 0)
            for (double& v : sum) v /= total;
        // Moves from the incoming point towards the blend: for x = 10, a blend of 12 and an
        // envelope of 0.5 the result is 11; an envelope of 0 leaves the point alone.
        for (int c = 0; c < 3; ++c) points[i][c] += envelope * (sum[c] - points[i][c]);
    }
    if (unweighted > 0)
        mesh.notes.push_back(named(node) + " has no weights for " + str(static_cast<long long>(unweighted)) +
                             " points; they keep their place");
}

// --- blendShape

struct Item {
    // A count N, then four values per point; shapeOf reads the first three of each four.
    const MaSetting* points = nullptr;      // .ipt
    // Null when the file names no points; the deltas then belong to points 0 to N - 1.
    const MaSetting* components = nullptr;  // .ict
    // Not owned: it points into MaDeformerInputs::targetMeshes. When set, it goes before stored
    // deltas.
    const std::vector<Vec3>* mesh = nullptr;  // the points of the mesh connected to .igt
};

// As made by default, with weight 0 and no deltas, it is the undeformed shape, and shapesOf uses
// it as such.
struct Shape {
    double weight = 0;               // at which the target takes this shape
    // Sparse: a point that is missing here does not move in this shape.
    std::map<long, Vec3> deltas;     // per point
};

// A connected target mesh gives the shape itself: its deltas are its points less the
// points that come into the deformer, point by point.
Shape shapeOf(const MaDocument& doc, const MaNode& node, long index, const Item& item, const std::vector<Vec3>& base) {
    const std::size_t pointCount = base.size();
    Shape shape;
    // The item index carries the weight: 6000 is 1, 5500 is 0.5.
    shape.weight = (static_cast<double>(index) - 5000) / 1000;
    if (item.mesh) {
        // Deltas are taken point by point, so a target with another number of points has no
        // meaning here, and the whole deformer is left out.
        if (item.mesh->size() != pointCount)
            throw LeftOut{"the target mesh of its item " + str(index) + " has " +
                          str(static_cast<long long>(item.mesh->size())) + " points, the mesh it deforms " +
                          str(static_cast<long long>(pointCount))};
        for (std::size_t i = 0; i < pointCount; ++i) {
            const Vec3& t = (*item.mesh)[i];
            const Vec3 d{t[0] - base[i][0], t[1] - base[i][1], t[2] - base[i][2]};
            // Points that do not differ get no entry, which keeps them out of the list of points
            // to move.
            if (d != Vec3{0, 0, 0}) shape.deltas[static_cast<long>(i)] = d;
        }
        return shape;
    }
    // An item with a component list but no deltas still counts as a shape at its weight, one in
    // which no point moves.
    if (!item.points) return shape;
    const MaSetting& s = *item.points;
    const long n = maInteger(doc, s, 0);
    // "2" followed by eight values is right: 9 - 1 = 8 and 8 / 4 = 2. The remainder is tested as
    // well, since the division would hide a few extra values.
    if (n < 0 || static_cast<unsigned long>(n) != (s.values.size() - 1) / 4 || (s.values.size() - 1) % 4 != 0)
        maFail(doc, s.line, named(node) + " point deltas claim " + str(n) + " points (4 values each), but " +
                                str(static_cast<long long>(s.values.size() - 1)) + " values follow");
    std::vector<long> ids;
    // pointsListed has checked these against the mesh. In the other branch the loop stops at the
    // mesh's last point, so a count larger than the mesh shows up as a mismatch in the next check.
    if (item.components) ids = pointsListed(doc, *item.components, pointCount);
    else
        for (long k = 0; k < n && static_cast<std::size_t>(k) < pointCount; ++k) ids.push_back(k);
    if (ids.size() != static_cast<std::size_t>(n))
        throw LeftOut{"its target at line " + str(s.line) + " gives " + str(n) + " point deltas for " +
                      str(static_cast<long long>(ids.size())) + " points"};
    // Value 0 is the count, so delta k starts at 1 + 4k: the second one at value 5. If a point is
    // listed twice, its later delta stays.
    for (std::size_t k = 0; k < ids.size(); ++k)
        shape.deltas[ids[k]] = {maNumber(doc, s, 1 + 4 * k), maNumber(doc, s, 2 + 4 * k), maNumber(doc, s, 3 + 4 * k)};
    return shape;
}

// Per point, a weight painted on the points (baseWeights, targetWeights); 1 where none is.
std::map<long, double> paintedWeights(const MaDocument& doc, const MaNode& node,
                                      const std::vector<std::pair<std::vector<Part>, const MaSetting*>>& found) {
    // Settings come in file order, so the later value for a point replaces the earlier one.
    std::map<long, double> out;
    for (const auto& [parts, s] : found) {
        const auto [first, count] = elementsOf(doc, node, *s, 1, "painted weights");
        for (std::size_t k = 0; k < count; ++k) out[first + static_cast<long>(k)] = maNumber(doc, *s, k);
    }
    return out;
}

// Only painted points have an entry; 1 leaves the delta of the others unscaled.
double paintedAt(const std::map<long, double>& weights, long point) {
    const auto found = weights.find(point);
    return found == weights.end() ? 1.0 : found->second;
}

// The delta of a point at weight w: linear between the neighbouring shapes, the
// undeformed shape at weight 0 among them; past the first or last, along the nearest
// pair.
Vec3 deltaAt(const std::vector<Shape>& shapes, double w, long point) {
    // Needs at least two shapes in ascending weight. With shapes at 0, 0.5 and 1 and w = 0.75, b
    // stops at 2 and the pair is 0.5 and 1; a w past 1 stays with that pair too, and a w below 0
    // with the first.
    std::size_t b = 1;
    while (b + 1 < shapes.size() && shapes[b].weight < w) ++b;
    const Shape& lo = shapes[b - 1];
    const Shape& hi = shapes[b];
    // For w = 0.75 between 0.5 and 1 this is 0.5; for w = 1.5 it is 2, which carries the line on
    // beyond the last shape. The divisor is not 0 because shapesOf lets no two shapes share a
    // weight.
    const double f = (w - lo.weight) / (hi.weight - lo.weight);
    const auto a = lo.deltas.find(point), c = hi.deltas.find(point);
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        // A point that one of the two shapes does not list has a delta of 0 there, so it moves
        // between rest and the other shape.
        const double da = a == lo.deltas.end() ? 0 : a->second[i], dc = c == hi.deltas.end() ? 0 : c->second[i];
        out[i] = da + (dc - da) * f;
    }
    return out;
}

// What a blendShape sets for one of its geometries.
struct BlendSettings {
    // By the target's index in the file, which may have gaps.
    std::map<long, double> weight;                  // by target
    // The items hold pointers into the node and into the deformer's inputs, so this struct must
    // not outlive either.
    std::map<long, std::map<long, Item>> items;     // target to item index to its settings
    std::map<long, double> base;                    // painted base weights
    // Kept as settings and turned into numbers by paintedWeights once a target is really
    // evaluated.
    std::map<long, std::vector<std::pair<std::vector<Part>, const MaSetting*>>> paintedByTarget;
};

// Gathers the settings for both blendShape and blendHandoff, so the two agree on what belongs to a
// target. Weights apply to the whole node, while shapes and painted weights are taken for one
// geometry, the element inputs.geometry of inputTarget.
BlendSettings blendSettings(const MaDocument& doc, const MaNode& node, const MaDeformerInputs& inputs) {
    const long geometry = inputs.geometry;
    BlendSettings b;
    std::map<long, double>& weight = b.weight;
    for (const auto& [parts, s] : settingsWhere(node, [](const std::vector<Part>& p) {
             return p.size() == 1 && is(p[0], "w", "weight") && p[0].first < 0;
         })) {
        const auto [first, count] = elementsOf(doc, node, *s, 1, ".w");
        for (std::size_t k = 0; k < count; ++k) weight[first + static_cast<long>(k)] = maNumber(doc, *s, k);
    }
    std::map<long, std::map<long, Item>>& items = b.items;
    // Target and item must each be a single index: the values are one shape's data and cannot be
    // dealt out over a range.
    for (const auto& [parts, s] : settingsWhere(node, [geometry](const std::vector<Part>& p) {
             return p.size() == 4 && is(p[0], "it", "inputTarget") && isOne(p[0], geometry) &&
                    is(p[1], "itg", "inputTargetGroup") && p[1].first == p[1].last && p[1].first >= 0 &&
                    is(p[2], "iti", "inputTargetItem") && p[2].first == p[2].last && p[2].first >= 0;
         })) {
        // This creates the item even when the attribute under it is neither of the two read here,
        // so an entry alone does not prove that there is a shape; hasStoredShape looks at its
        // contents.
        Item& item = items[parts[1].first][parts[2].first];
        if (is(parts[3], "ipt", "inputPointsTarget")) item.points = s;
        else if (is(parts[3], "ict", "inputComponentsTarget")) item.components = s;
    }
    // Keyed by target and item index. This joins the items read from the file, or makes new ones
    // for targets that exist by connection alone.
    for (const auto& [at, points] : inputs.targetMeshes) items[at.first][at.second].mesh = &points;
    b.base = paintedWeights(doc, node, settingsWhere(node, [geometry](const std::vector<Part>& p) {
        return p.size() == 2 && is(p[0], "it", "inputTarget") && isOne(p[0], geometry) && is(p[1], "bw", "baseWeights");
    }));
    for (auto& found : settingsWhere(node, [geometry](const std::vector<Part>& p) {
             return p.size() == 3 && is(p[0], "it", "inputTarget") && isOne(p[0], geometry) &&
                    is(p[1], "itg", "inputTargetGroup") && p[1].first == p[1].last && p[1].first >= 0 &&
                    is(p[2], "tw", "targetWeights");
         }))
        b.paintedByTarget[found.first[1].first].push_back(std::move(found));
    return b;
}

// Has to be asked before shapesOf, which looks the target up with at() and expects it to be there.
// An item with nothing but a component list does not count.
bool hasStoredShape(const BlendSettings& b, long target) {
    const auto found = b.items.find(target);
    bool stored = false;
    if (found != b.items.end())
        for (const auto& [index, item] : found->second) stored = stored || item.points || item.mesh;
    return stored;
}

// The target's shapes by weight, the unmoved one at weight 0 first.
std::vector<Shape> shapesOf(const MaDocument& doc, const MaNode& node, const BlendSettings& b, long target,
                            const std::vector<Vec3>& incoming) {
    std::vector<Shape> shapes{Shape{}};
    // Index 5000 means weight 0, a place the undeformed shape already holds; a second shape there
    // would make deltaAt divide by 0.
    for (const auto& [index, item] : b.items.at(target))
        if (index != 5000) shapes.push_back(shapeOf(doc, node, index, item, incoming));
    // deltaAt searches for its pair from the front and needs the weights ascending.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.weight < b.weight; });
    return shapes;
}

// Adds up the targets one after another. Every delta is measured from the points that came in, so
// the order of the targets does not change what each contributes.
void blendShape(const MaDocument& doc, const MaNode& node, const MaDeformerInputs& inputs,
                const std::vector<bool>& deformed, MaMesh& mesh) {
    BlendSettings settings = blendSettings(doc, node, inputs);
    const std::map<long, double>& weight = settings.weight;
    const std::map<long, double>& base = settings.base;
    const double envelope = envelopeOf(doc, node);
    std::vector<Vec3>& points = mesh.data.points;
    // A copy, because the loop changes points: a target mesh compared with points already moved by
    // an earlier target would give deltas that are too large or too small.
    const std::vector<Vec3> incoming = points;
    for (const auto& [target, w] : weight) {
        // At weight 0 a target is in its undeformed shape, so it is skipped before the check for
        // stored shapes and causes no note.
        if (w == 0) continue;
        if (!hasStoredShape(settings, target)) {
            mesh.notes.push_back(named(node) + " target " + str(target) +
                                 " has neither stored point deltas nor a target mesh; it is left out");
            continue;
        }
        const std::vector<Shape> shapes = shapesOf(doc, node, settings, target, incoming);
        if (shapes.size() < 2) continue;  // only a shape at weight 0, which moves nothing
        const std::map<long, double> painted = paintedWeights(doc, node, settings.paintedByTarget[target]);
        std::vector<long> moved;
        for (const Shape& shape : shapes)
            for (const auto& [point, delta] : shape.deltas) moved.push_back(point);
        // A point may occur in several in-between shapes, but deltaAt already takes both
        // neighbours into account. Without removing repeats the same delta would be added more
        // than once.
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        for (const long point : moved) {
            if (!deformed[static_cast<std::size_t>(point)]) continue;
            const Vec3 d = deltaAt(shapes, w, point);
            // The factors multiply: an envelope of 0.5, a base weight of 1 and a target weight of
            // 0.5 give 0.25, so a delta of 4 moves the point by 1.
            const double scale = envelope * paintedAt(base, point) * paintedAt(painted, point);
            for (int c = 0; c < 3; ++c) points[static_cast<std::size_t>(point)][c] += scale * d[c];
        }
    }
}

// --- tweak

void tweak(const MaDocument& doc, const MaNode& node, long geometry, const std::vector<bool>& deformed, MaMesh& mesh) {
    // Collected by point before anything moves, so when both attributes, or two settings, name a
    // point, the later offset replaces the earlier one and is not added to it.
    std::map<long, Vec3> offsets;
    for (const auto& [parts, s] : settingsWhere(node, [geometry](const std::vector<Part>& p) {
             return p.size() == 2 && isOne(p[0], geometry) &&
                    ((is(p[0], "vl", "vlist") && is(p[1], "vt", "vertex")) ||
                     (is(p[0], "pl", "plist") && is(p[1], "cp", "controlPoints")));
         })) {
        // Three values a point: [5:6] needs six values, the offset of point 6 starting at the
        // fourth.
        const auto [first, count] = elementsOf(doc, node, *s, 3, "offsets");
        for (std::size_t k = 0; k < count; ++k)
            offsets[first + static_cast<long>(k)] = {maNumber(doc, *s, 3 * k), maNumber(doc, *s, 3 * k + 1),
                                                     maNumber(doc, *s, 3 * k + 2)};
    }
    const double envelope = envelopeOf(doc, node);
    std::vector<Vec3>& points = mesh.data.points;
    std::size_t strays = 0;
    for (const auto& [point, offset] : offsets) {
        // An offset for a point beyond the mesh is counted and reported, and the other offsets
        // still apply.
        if (static_cast<std::size_t>(point) >= points.size()) {
            ++strays;
            continue;
        }
        if (!deformed[static_cast<std::size_t>(point)]) continue;
        for (int c = 0; c < 3; ++c) points[static_cast<std::size_t>(point)][c] += envelope * offset[c];
    }
    if (strays > 0)
        mesh.notes.push_back(named(node) + " offsets of " + str(static_cast<long long>(strays)) +
                             " points the mesh does not have left out");
}

// --- normals of the moved points

Vec3 newell(const standin::MeshData& data, std::size_t first, int count) {
    // Sums over the polygon's edges, which also works for faces that are concave or not quite
    // flat. The length is twice the area: the unit square (0,0), (1,0), (1,1), (0,1) in the xy
    // plane gives (0, 0, 2).
    Vec3 n{0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const Vec3& a = data.points[static_cast<std::size_t>(data.faceConnects[first + k])];
        // The remainder closes the loop: after the last corner comes the first.
        const Vec3& b = data.points[static_cast<std::size_t>(data.faceConnects[first + (k + 1) % count])];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// A length that is zero or not finite gives the zero vector, which renewNormals takes as "no
// direction" and replaces.
Vec3 unit(const Vec3& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 && std::isfinite(l) ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 0, 0};
}

double cornerAngle(const standin::MeshData& data, std::size_t first, int count, int k) {
    // Adding count before the remainder keeps the index positive: the corner before corner 0 is
    // count - 1.
    const auto at = [&](int j) { return data.points[static_cast<std::size_t>(data.faceConnects[first + (j + count) % count])]; };
    const Vec3 here = at(k), prev = at(k - 1), next = at(k + 1);
    const Vec3 u{prev[0] - here[0], prev[1] - here[1], prev[2] - here[2]};
    const Vec3 v{next[0] - here[0], next[1] - here[1], next[2] - here[2]};
    const Vec3 x{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The angle from the lengths of cross and dot product, between 0 and pi: pi / 2 at a square's
    // corner. Unlike an arc cosine it needs no unit vectors and no clamping, and an edge of length
    // 0 gives 0.
    return std::atan2(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

// The corners of a point that had one normal (across a smooth edge) share one again,
// the angle- and area-weighted sum of their faces' normals, as the application
// weights by default; a corner alone takes its face's normal. The edges' smooth flags
// are gone by now; the normals before the move still tell which corners met.
void renewNormals(standin::MeshData& data) {
    // Works with one normal per face corner; a mesh that holds any other number of them is left as
    // it is.
    if (data.normals.size() != data.faceConnects.size()) return;
    // The key is the point and its exact old normal. A cube's corner with three different normals
    // makes three groups and stays hard; with one common normal its three faces fall into one
    // group.
    std::map<std::pair<int, Vec3>, std::size_t> groupOf;
    std::vector<std::size_t> group(data.normals.size());
    // The size passed in is the number of groups so far, which becomes the number of a new group.
    // If the pair is already known, emplace changes nothing and returns the group it has.
    for (std::size_t c = 0; c < data.normals.size(); ++c)
        group[c] = groupOf.emplace(std::make_pair(data.faceConnects[c], data.normals[c]), groupOf.size()).first->second;
    std::vector<Vec3> sums(groupOf.size(), Vec3{0, 0, 0}), faceNormal(data.normals.size());
    std::size_t first = 0;
    for (const int count : data.faceCounts) {
        // The new normals come from the points after the move, while the groups came from the old
        // normals; the groups therefore have to be complete before any normal is overwritten.
        const Vec3 n = newell(data, first, count);
        const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        const Vec3 u = unit(n);
        for (int k = 0; k < count; ++k) {
            const double w = area * cornerAngle(data, first, count, k);
            faceNormal[first + k] = u;
            for (int i = 0; i < 3; ++i) sums[group[first + k]][i] += w * u[i];
        }
        // faceConnects lists the corners of all faces one after another, so the next face starts
        // where this one ends.
        first += static_cast<std::size_t>(count);
    }
    for (std::size_t c = 0; c < data.normals.size(); ++c) {
        const Vec3 n = unit(sums[group[c]]);
        // The sum has no direction when the faces cancel out or have no area; the corner then
        // takes the normal of its own face.
        data.normals[c] = n == Vec3{0, 0, 0} ? faceNormal[c] : n;
    }
}

}  // namespace

// "og[2]" gives 2 and a bare "og" gives 0, the first geometry. Anything else, a range or a longer
// path included, gives -1.
long maDeformerOutput(const std::string& attribute) {
    std::vector<Part> parts;
    if (!splitPath(attribute, parts) || parts.size() != 1 || !is(parts[0], "og", "outputGeometry") ||
        parts[0].first != parts[0].last)
        return -1;
    return parts[0].first < 0 ? 0 : parts[0].first;
}

// The geometry is the index on the first part: "ip[1].ig" gives 1, "ip.ig" gives 0. Any other
// path, or a range, gives -1.
long maDeformerInput(const std::string& attribute) {
    std::vector<Part> parts;
    if (!splitPath(attribute, parts) || parts.size() != 2 || !is(parts[0], "ip", "input") ||
        !is(parts[1], "ig", "inputGeometry") || parts[0].first != parts[0].last)
        return -1;
    return parts[0].first < 0 ? 0 : parts[0].first;
}

// Has to agree with the branches of applyMayaDeformer, whose last one takes whatever is left as a
// tweak: a type added here needs its own branch there.
bool isEvaluatedMayaDeformer(const std::string& type) {
    return type == "skinCluster" || type == "blendShape" || type == "tweak";
}

// Changes the mesh's points in place and reports through its notes. Only LeftOut is handled here,
// so that the deformers after this one still run; any other exception goes on to the caller.
void applyMayaDeformer(const MaDocument& doc, const MaNode& deformer, const MaDeformerInputs& inputs,
                       const MaUnits& units, MaMesh& mesh) {
    if (!isEvaluatedMayaDeformer(deformer.type)) {
        mesh.notes.push_back(named(deformer) + " is not evaluated: the points that come into it are exported");
        return;
    }
    // Serves twice: to undo a deformer that gives up, and to tell afterwards whether anything
    // moved.
    const std::vector<Vec3> before = mesh.data.points;
    try {
        const std::vector<bool> deformed = pointsDeformed(doc, inputs.components, before.size());
        if (deformer.type == "skinCluster") skinCluster(doc, deformer, inputs, units, deformed, mesh);
        else if (deformer.type == "blendShape") blendShape(doc, deformer, inputs, deformed, mesh);
        else tweak(doc, deformer, inputs.geometry, deformed, mesh);
    } catch (const LeftOut& left) {
        // A deformer can give up half way, for instance at the second target of a blendShape when
        // the first is already applied. Normals need no undoing, since they are renewed only after
        // success.
        mesh.data.points = before;
        mesh.notes.push_back(named(deformer) + " is left out: " + left.reason);
        return;
    }
    // If no point changed, the normals stay exactly as they came in.
    if (mesh.data.points != before) renewNormals(mesh.data);
}

namespace {

// Turns the sparse weights into a binding in which influences are numbered from 0 without gaps. It
// appends to `out` and uses its sizes as the next numbers, so `out` must come in empty.
void skinHandoff(const MaDocument& doc, const MaNode& node, const MaDeformerInputs& inputs, const MaUnits& units,
                 const std::vector<bool>& deformed, MaDeformerHandoff& out) {
    const MaSetting* normalize = maLastSetting(node, {"nw", "normalizeWeights"});
    // Without a setting the mode is 1, interactive.
    const long mode = normalize ? maInteger(doc, *normalize, 0) : 1;
    const Weights weights = skinWeights(doc, node);
    const std::map<long, MMatrix> bindPre = matrices(doc, node, "pm", "bindPreMatrix", units);
    const MMatrix geom = oneMatrix(doc, node, {"gm", "geomMatrix"}, units);
    // The same condition as in skinCluster, so a skin that cannot be evaluated here is not handed
    // over either.
    if (!std::isfinite(geom.det3x3()) || geom.det3x3() == 0) throw LeftOut{"its geometry matrix (gm) is singular"};
    // The influences the weights of the deformed points name, each with the node that
    // places it.
    std::map<long, unsigned int> place;
    // Weights of points outside the mesh or the component list are passed over, so an influence
    // that only they use needs no node.
    for (const auto& [point, own] : weights) {
        if (point < 0 || static_cast<std::size_t>(point) >= deformed.size() || !deformed[static_cast<std::size_t>(point)])
            continue;
        for (const auto& [j, w] : own) place.emplace(j, 0);
    }
    standin::SkinBinding& b = out.skinBinding;
    // The map runs in ascending index, so influences 2 and 7 get places 0 and 1. The zeros put in
    // above are replaced here, before any weight uses them.
    for (auto& [j, at] : place) {
        const auto found = inputs.influenceNodes.find(j);
        // Unlike skinCluster, this has no use for a matrix stored in the file: the binding needs a
        // node for each influence, and without one the handoff is given up.
        if (found == inputs.influenceNodes.end()) throw LeftOut{"influence " + str(j) + " is connected to no node"};
        // influenceNodes and bindPreMatrices grow together, so one place serves as the index into
        // both.
        at = static_cast<unsigned int>(out.influenceNodes.size());
        out.influenceNodes.push_back(found->second);
        const auto pm = bindPre.find(j);
        b.bindPreMatrices.push_back(pm == bindPre.end() ? MMatrix() : pm->second);
    }
    // One list for every point of the mesh; those that the deformer does not touch keep an empty
    // one.
    b.weights.assign(deformed.size(), {});
    for (const auto& [point, own] : weights) {
        if (point < 0 || static_cast<std::size_t>(point) >= deformed.size() || !deformed[static_cast<std::size_t>(point)])
            continue;
        for (const auto& [j, w] : own) b.weights[static_cast<std::size_t>(point)].emplace_back(place.at(j), w);
    }
    b.geomMatrix = geom;
    // Any mode other than 0 and 2 is passed on as 1.
    b.normalize = mode == 2 ? 2 : mode == 0 ? 0 : 1;
    b.envelope = envelopeOf(doc, node);
    out.skin = true;
}

// Hands over the shapes themselves instead of moved points. A target at weight 0 is included,
// unlike in blendShape, because its weight is a value of the binding beside its shapes.
void blendHandoff(const MaDocument& doc, const MaNode& node, const MaDeformerInputs& inputs,
                  const std::vector<Vec3>& incoming, const std::vector<bool>& deformed, MaDeformerHandoff& out) {
    BlendSettings settings = blendSettings(doc, node, inputs);
    const std::size_t points = incoming.size();
    const auto perPoint = [points](const std::map<long, double>& painted) {
        std::vector<double> out;
        // Nothing painted gives an empty list and not a list of ones.
        if (painted.empty()) return out;
        // Starts from 1, the same value that paintedAt gives an unpainted point; painted points
        // beyond the mesh are ignored.
        out.assign(points, 1.0);
        for (const auto& [point, w] : painted)
            if (point >= 0 && static_cast<std::size_t>(point) < points) out[static_cast<std::size_t>(point)] = w;
        return out;
    };
    standin::BlendShapeBinding& b = out.blendBinding;
    for (const auto& [target, w] : settings.weight) {
        if (!hasStoredShape(settings, target)) continue;
        const std::vector<Shape> shapes = shapesOf(doc, node, settings, target, incoming);
        if (shapes.size() < 2) continue;
        standin::BlendTarget t;
        for (std::size_t k = 1; k < shapes.size(); ++k) {
            standin::BlendTarget::Shape shape;
            shape.weight = shapes[k].weight;
            // The component list is applied here by leaving deltas out, since the binding gets no
            // list of its own.
            for (const auto& [point, delta] : shapes[k].deltas)
                if (deformed[static_cast<std::size_t>(point)]) shape.deltas.emplace_back(static_cast<unsigned int>(point), delta);
            t.shapes.push_back(std::move(shape));
        }
        t.pointWeights = perPoint(paintedWeights(doc, node, settings.paintedByTarget[target]));
        b.targets.push_back(std::move(t));
        b.weights.push_back(w);
        // Grows in step with targets and weights and keeps the file's index: targets 0 and 3
        // become entries 0 and 1, with 0 and 3 stored here.
        out.weightIndices.push_back(target);
    }
    b.baseWeights = perPoint(settings.base);
    b.envelope = envelopeOf(doc, node);
}

// One NaN or infinity among the sixteen numbers is enough for false.
bool finite(const MMatrix& m) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (!std::isfinite(m(r, c))) return false;
    return true;
}

bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// What the host refuses, a value that is no finite number, stays with the reader.
bool finite(const MaDeformerHandoff& h) {
    // Both bindings are looked through, whichever of the two was filled.
    const standin::SkinBinding& s = h.skinBinding;
    if (!finite(s.geomMatrix) || !std::isfinite(s.envelope)) return false;
    for (const MMatrix& m : s.bindPreMatrices)
        if (!finite(m)) return false;
    for (const auto& own : s.weights)
        for (const auto& [j, w] : own)
            if (!std::isfinite(w)) return false;
    const standin::BlendShapeBinding& b = h.blendBinding;
    if (!std::isfinite(b.envelope) || !allFinite(b.weights) || !allFinite(b.baseWeights)) return false;
    for (const standin::BlendTarget& t : b.targets) {
        if (!allFinite(t.pointWeights)) return false;
        for (const standin::BlendTarget::Shape& shape : t.shapes) {
            if (!std::isfinite(shape.weight)) return false;
            for (const auto& [point, delta] : shape.deltas)
                for (double v : delta)
                    if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

}  // namespace

// True means that `out` holds a complete binding; false means that `out` is empty and the deformer
// has to be evaluated by other means. The reason is not reported.
bool maDeformerHandoff(const MaDocument& doc, const MaNode& deformer, const MaDeformerInputs& inputs,
                       const MaUnits& units, const std::vector<Vec3>& incoming, MaDeformerHandoff& out) {
    // The two functions below append, so anything left from an earlier call would shift their
    // numbering.
    out = MaDeformerHandoff();
    try {
        const std::vector<bool> deformed = pointsDeformed(doc, inputs.components, incoming.size());
        if (deformer.type == "skinCluster") skinHandoff(doc, deformer, inputs, units, deformed, out);
        else if (deformer.type == "blendShape") blendHandoff(doc, deformer, inputs, incoming, deformed, out);
        else return false;
    } catch (const LeftOut&) {
        // The exception may come when some influences are already listed; clearing keeps a
        // half-made binding from reaching the caller.
        out = MaDeformerHandoff();
        return false;
    }
    if (finite(out)) return true;
    out = MaDeformerHandoff();
    return false;
}

// Walks from the node up to the root and multiplies the local matrices. A node index outside the
// document, or a node that is neither transform nor joint, gives the identity.
MMatrix maWorldMatrix(const MaDocument& doc, std::size_t node, const MaUnits& units) {
    MMatrix world;
    // A chain of parents that loops is refused before any mesh is built; the count
    // only keeps this walk finite.
    for (std::size_t steps = 0; node < doc.nodes.size() && steps < doc.nodes.size(); ++steps) {
        const MaNode& n = doc.nodes[node];
        if (n.type != "transform" && n.type != "joint") break;
        // With row vectors the parent's matrix goes on the right: a child moved by 2 under a
        // parent scaled by 3 takes the origin to 2 and then to 6.
        world = world * maLocalMatrix(doc, n, units);
        // The walk ends at a node without a parent, or with one that has no index in the document.
        if (n.parent.empty() || n.parentIndex < 0) break;
        node = static_cast<std::size_t>(n.parentIndex);
    }
    return world;
}
