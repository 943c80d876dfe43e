// A mesh node's saved geometry turned into the host's polygon data.
//
// What a saved mesh node sets (short names; the long ones are read too):
//   vt[i]   vrts: point i, three floats
//   pt[i]   pnts: a tweak added to point i, for some points only
//   ed[i]   edge: start point, end point, smooth flag (0 hard, 1 smooth)
//   fc[i]   face, -type polyFaces: "f N e..." the outer loop as edge ids, where -k-1
//           stands for edge k run from its end point to its start; "h N e..." a hole
//           of that face; "mu S N uv..." the UV ids of one loop's corners in UV set S,
//           one per loop mapped; "mc S N c..." the colour ids of the face's corners in
//           colour set S, "fc N c..." those of files older than colour sets (set 0),
//           -1 for a corner without colour; "mf"/"mh" the UV ids of files older than UV
//           sets (read over)
//   uvst[s].uvsn, uvst[s].uvsp[i]  UV set s's name and its UVs; cuvs the current set
//   clst[s].clsn, clst[s].clsp[i]  colour set s's name and its RGBA colours; ccls the
//           current set
//   n[i]    normals: a user normal per face-vertex, 1e20 where none is set
//   io      intermediateObject; vnm vertexNormalMethod
//
// Points and tweaks are plain float triples, not distances: the application keeps and
// shows them in centimetres whatever the working unit (its component editor lists a
// vertex of a one-yard cube at 45.72 in a scene set to yards; its API hands points out
// in cm), so the file holds them in centimetres and lengthScale does not apply. Nothing
// else read here is a length.
#include "maya_ascii/mesh.h"
#include "common/printable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
void addTo(Vec3& sum, const Vec3& a) {
    for (int i = 0; i < 3; ++i) sum[i] += a[i];
}
// Zero stays zero: a degenerate face has no direction to give.
Vec3 normalized(const Vec3& a) {
    const double l = length(a);
    return l > 0 && std::isfinite(l) ? scaled(a, 1 / l) : Vec3{0, 0, 0};
}

std::string str(long long n) { return std::to_string(n); }

// --- settings by attribute name

std::vector<const MaSetting*> settingsOf(const MaNode& node, std::initializer_list<const char*> names) {
    std::vector<const MaSetting*> out;
    for (const char* name : names) {
        const auto found = node.attributes.find(name);
        if (found == node.attributes.end()) continue;
        for (const MaSetting& s : found->second) out.push_back(&s);
    }
    return out;
}


// --- array attributes set in chunks

// One setAttr of an array: elements first .. first + count - 1.
struct Chunk {
    long first = 0;
    std::size_t count = 0;
    const MaSetting* setting = nullptr;
    std::size_t parsed = 0;  // where its values begin in what numbersOf or integersOf read
};

std::string rangeText(const MaSetting& s) {
    return s.first < 0 ? std::string() : "[" + str(s.first) + ":" + str(s.last) + "]";
}

// A chunk of `width` values an element. Without an index range the values start at 0.
Chunk chunkOf(const MaDocument& doc, const MaSetting& s, std::size_t width, const std::string& attribute) {
    const std::size_t given = s.values.size();
    if (s.first < 0) {
        if (given % width != 0)
            maFail(doc, s.line, attribute + " takes " + str(width) + " values an element, not " + str(given) + " values");
        return {0, given / width, &s};
    }
    if (s.last < s.first) maFail(doc, s.line, "the index range " + rangeText(s) + " of " + attribute + " runs backwards");
    // Compared without multiplying, so no claimed count can overflow.
    const unsigned long long claimed = static_cast<unsigned long long>(s.last - s.first) + 1;
    if (claimed != given / width || given % width != 0)
        maFail(doc, s.line, attribute + rangeText(s) + " needs " + str(width) + " values for each of its " +
                                std::to_string(claimed) + " elements, but " + str(given) + " values are given");
    return {s.first, static_cast<std::size_t>(claimed), &s};
}

std::vector<Chunk> chunksOf(const MaDocument& doc, const std::vector<const MaSetting*>& settings, std::size_t width,
                            const std::string& attribute) {
    std::vector<Chunk> chunks;
    for (const MaSetting* s : settings) chunks.push_back(chunkOf(doc, *s, width, attribute));
    return chunks;
}

// The element count of an array that must be set from 0 on without a gap. The count
// is at most the values given, so it is safe to allocate.
std::size_t denseCount(const MaDocument& doc, std::vector<Chunk> chunks, const std::string& element) {
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.first < b.first; });
    unsigned long long next = 0;
    for (const Chunk& c : chunks) {
        const auto first = static_cast<unsigned long long>(c.first);
        if (first > next)
            maFail(doc, c.setting->line, element + " " + std::to_string(next) + " is never set (the values here start at " +
                                             element + " " + str(c.first) + ")");
        next = std::max(next, first + c.count);
    }
    return static_cast<std::size_t>(next);
}

// Finds elements of an array that may leave gaps (UVs), without copying it. Where
// chunks overlap, the one the file sets later holds the element, as a later setAttr
// overwrites an earlier one. The chunks are cut into pieces that do not overlap, so
// that a lookup is one binary search however the chunks lie.
class SparseArray {
public:
    explicit SparseArray(std::vector<Chunk> chunks) : chunks_(std::move(chunks)) {
        std::vector<std::size_t> inFileOrder(chunks_.size());
        std::iota(inFileOrder.begin(), inFileOrder.end(), std::size_t{0});
        std::stable_sort(inFileOrder.begin(), inFileOrder.end(), [this](std::size_t a, std::size_t b) {
            return chunks_[a].setting->line < chunks_[b].setting->line;
        });
        // From the latest chunk back, each takes what no later one holds: the gaps
        // between the stretches covered so far, which merge as they are passed.
        std::map<std::uint64_t, std::uint64_t> covered;  // start to end, disjoint
        for (auto k = inFileOrder.rbegin(); k != inFileOrder.rend(); ++k) {
            const Chunk& c = chunks_[*k];
            const auto begin = static_cast<std::uint64_t>(c.first), end = begin + c.count;
            if (begin == end) continue;
            auto it = covered.upper_bound(begin);
            if (it != covered.begin() && std::prev(it)->second > begin) --it;
            std::uint64_t at = begin, mergedBegin = begin, mergedEnd = end;
            while (it != covered.end() && it->first < end) {
                if (it->first > at) pieces_.push_back({at, it->first, *k});
                at = std::max(at, it->second);
                mergedBegin = std::min(mergedBegin, it->first);
                mergedEnd = std::max(mergedEnd, it->second);
                it = covered.erase(it);
            }
            if (at < end) pieces_.push_back({at, end, *k});
            covered.emplace(mergedBegin, mergedEnd);
        }
        std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
    }

    // The chunk holding element `index`, or null.
    const Chunk* find(long index) const {
        if (index < 0) return nullptr;
        const auto i = static_cast<std::uint64_t>(index);
        const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), i,
                                            [](std::uint64_t at, const Piece& p) { return at < p.begin; });
        if (after == pieces_.begin() || i >= (after - 1)->end) return nullptr;
        return &chunks_[(after - 1)->chunk];
    }

private:
    struct Piece {
        std::uint64_t begin, end;  // the elements [begin, end)
        std::size_t chunk;
    };
    std::vector<Chunk> chunks_;
    std::vector<Piece> pieces_;
};

// The chunks' values read up front, on the cores; a value the quick read leaves out is
// read again where it is used, by maNumber or maInteger, which name what is wrong.
std::vector<const MaSetting*> settingsOf(std::vector<Chunk>& chunks) {
    std::vector<const MaSetting*> settings;
    std::size_t at = 0;
    for (Chunk& c : chunks) {
        c.parsed = at;
        at += c.setting->values.size();
        settings.push_back(c.setting);
    }
    return settings;
}
std::vector<double> numbersOf(std::vector<Chunk>& chunks) { return maNumbers(settingsOf(chunks)); }
std::vector<int> integersOf(std::vector<Chunk>& chunks) { return maIntegers(settingsOf(chunks)); }

double numberAt(const MaDocument& doc, const std::vector<double>& numbers, const Chunk& c, std::size_t at) {
    const double number = numbers[c.parsed + at];
    return std::isnan(number) ? maNumber(doc, *c.setting, at) : number;
}

long integerAt(const MaDocument& doc, const std::vector<int>& integers, std::size_t parsed, const MaSetting& s,
               std::size_t at) {
    const int integer = at < s.values.size() ? integers[parsed + at] : INT_MIN;
    return integer == INT_MIN ? maInteger(doc, s, at) : integer;
}

Vec3 numbers3(const MaDocument& doc, const std::vector<double>& numbers, const Chunk& c, std::size_t at) {
    return {numberAt(doc, numbers, c, at), numberAt(doc, numbers, c, at + 1), numberAt(doc, numbers, c, at + 2)};
}

// --- points, tweaks and edges
// Refuses an array whose indices would not fit the 32 bits they are held in.
void checkIndexable(const MaDocument& doc, const std::vector<Chunk>& chunks, std::size_t count, const char* what) {
    if (count > static_cast<std::size_t>(INT32_MAX))
        maFail(doc, chunks.front().setting->line,
               "the mesh has " + std::to_string(count) + " " + what + "; at most " + str(INT32_MAX) + " are read");
}


// Adds the node's .pt tweaks to the points; answers, per point, whether it moved.
std::vector<bool> addTweaks(const MaDocument& doc, const MaNode& node, std::vector<Vec3>& points,
                            std::vector<std::string>& notes) {
    std::vector<bool> moved(points.size(), false);
    std::size_t strays = 0;
    std::vector<Chunk> chunks = chunksOf(doc, settingsOf(node, {"pt", "pnts"}), 3, "pt");
    const std::vector<double> numbers = numbersOf(chunks);
    for (const Chunk& c : chunks)
        for (std::size_t i = 0; i < c.count; ++i) {
            const Vec3 tweak = numbers3(doc, numbers, c, 3 * i);
            if (c.first + i < points.size()) {
                addTo(points[c.first + i], tweak);
                moved[c.first + i] = true;
            } else {
                ++strays;
            }
        }
    if (strays > 0) notes.push_back(str(strays) + " tweaks of points the mesh does not have left out");
    return moved;
}

std::vector<Vec3> readPoints(const MaDocument& doc, const MaNode& node, std::vector<std::string>& notes) {
    std::vector<Chunk> chunks = chunksOf(doc, settingsOf(node, {"vt", "vrts"}), 3, "vt");
    const std::size_t count = denseCount(doc, chunks, "point");
    if (count > 0) checkIndexable(doc, chunks, count, "points");
    std::vector<Vec3> points(count);
    const std::vector<double> numbers = numbersOf(chunks);
    for (const Chunk& c : chunks)
        for (std::size_t i = 0; i < c.count; ++i) points[c.first + i] = numbers3(doc, numbers, c, 3 * i);
    addTweaks(doc, node, points, notes);
    return points;
}

// Point and edge indices are held in 32 bits, as the host's face connects are ints:
// a mesh has millions of each, and these records stay alive until its normals are made.
struct Edge {
    std::int32_t from = 0, to = 0;
    bool smooth = true;
};


bool smoothFlag(const MaDocument& doc, const std::vector<int>& integers, const Chunk& c, std::size_t at) {
    if (integers[c.parsed + at] != INT_MIN) return integers[c.parsed + at] != 0;
    const std::string_view word = c.setting->values.text(at);
    if (word == "smooth") return true;
    if (word == "hard") return false;
    return maInteger(doc, *c.setting, at) != 0;
}

long pointOf(const MaDocument& doc, const std::vector<int>& integers, const Chunk& c, std::size_t at, std::size_t edge,
             std::size_t pointCount) {
    const MaSetting& s = *c.setting;
    const long p = integerAt(doc, integers, c.parsed, s, at);
    if (p < 0 || static_cast<std::size_t>(p) >= pointCount)
        maFail(doc, s.line, "edge " + str(edge) + " names point " + str(p) + ", but the mesh has " + str(pointCount) +
                                " points");
    return p;
}

std::vector<Edge> readEdges(const MaDocument& doc, const MaNode& node, std::size_t pointCount) {
    std::vector<Chunk> chunks = chunksOf(doc, settingsOf(node, {"ed", "edge"}), 3, "ed");
    const std::size_t count = denseCount(doc, chunks, "edge");
    if (count > 0) checkIndexable(doc, chunks, count, "edges");
    std::vector<Edge> edges(count);
    const std::vector<int> integers = integersOf(chunks);
    for (const Chunk& c : chunks)
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::size_t e = c.first + i;
            edges[e] = {static_cast<std::int32_t>(pointOf(doc, integers, c, 3 * i, e, pointCount)),
                        static_cast<std::int32_t>(pointOf(doc, integers, c, 3 * i + 1, e, pointCount)),
                        smoothFlag(doc, integers, c, 3 * i + 2)};
        }
    return edges;
}

// --- faces as the file records them

// The faces of one setAttr, in flat arrays: a mesh has millions of faces, and vectors
// per face and loop made as many small allocations.
struct FaceTable {
    struct Face {
        std::size_t firstLoop = 0;     // the outer loop, then the holes
        std::size_t firstMapping = 0;  // the face's UV lists, in file order
        std::size_t firstColors = 0;   // its colour lists, in file order (loop unused)
    };
    struct Mapping {
        long set = 0;             // the UV set's index (the colour set's, for colours)
        std::size_t loop = 0;     // of the face: 0 the outer loop, k the k-th hole
        std::size_t firstId = 0;  // in ids
        std::size_t count = 0;
    };
    std::vector<Face> faces;
    std::vector<std::size_t> loopStarts;  // per loop, its first entry in edges
    std::vector<long> edges;              // as written: -k-1 is edge k reversed
    std::vector<Mapping> mappings;
    std::vector<long> ids;                // UV ids per corner
    std::vector<Mapping> colorMappings;
    std::vector<long> colorIds;           // colour ids per corner
    int line = 0;

    std::size_t loopEnd(std::size_t loop) const { return loop + 1 < loopStarts.size() ? loopStarts[loop + 1] : edges.size(); }
};

// One face as the later stages see it.
class FaceRecord {
public:
    FaceRecord(const FaceTable& table, std::size_t face) : table_(&table), face_(face) {}
    int line() const { return table_->line; }
    std::size_t loops() const { return lastLoop() - firstLoop(); }
    // The corners' edges of loop k (0: the outer loop).
    const long* edges(std::size_t k) const { return table_->edges.data() + table_->loopStarts[firstLoop() + k]; }
    std::size_t corners(std::size_t k) const {
        return table_->loopEnd(firstLoop() + k) - table_->loopStarts[firstLoop() + k];
    }
    const FaceTable::Mapping* mappingsBegin() const { return table_->mappings.data() + table_->faces[face_].firstMapping; }
    const FaceTable::Mapping* mappingsEnd() const {
        return table_->mappings.data() +
               (face_ + 1 < table_->faces.size() ? table_->faces[face_ + 1].firstMapping : table_->mappings.size());
    }
    // Loop k's UV ids in that set, or null.
    const FaceTable::Mapping* mapping(std::size_t k, long set) const {
        for (const FaceTable::Mapping* m = mappingsBegin(); m != mappingsEnd(); ++m)
            if (m->loop == k && m->set == set) return m;
        return nullptr;
    }
    long id(const FaceTable::Mapping& m, std::size_t corner) const { return table_->ids[m.firstId + corner]; }
    // The face's colour lists, in file order.
    const FaceTable::Mapping* colorsBegin() const {
        return table_->colorMappings.data() + table_->faces[face_].firstColors;
    }
    const FaceTable::Mapping* colorsEnd() const {
        return table_->colorMappings.data() +
               (face_ + 1 < table_->faces.size() ? table_->faces[face_ + 1].firstColors : table_->colorMappings.size());
    }
    // The face's colour ids in that colour set, or null; the last list given counts.
    const FaceTable::Mapping* colors(long set) const {
        const FaceTable::Mapping* found = nullptr;
        for (const FaceTable::Mapping* m = colorsBegin(); m != colorsEnd(); ++m)
            if (m->set == set) found = m;
        return found;
    }
    long colorId(const FaceTable::Mapping& m, std::size_t corner) const { return table_->colorIds[m.firstId + corner]; }

private:
    std::size_t firstLoop() const { return table_->faces[face_].firstLoop; }
    std::size_t lastLoop() const {
        return face_ + 1 < table_->faces.size() ? table_->faces[face_ + 1].firstLoop : table_->loopStarts.size();
    }
    const FaceTable* table_;
    std::size_t face_;
};

// A setAttr of faces with its values read up front as integers.
struct FaceValues {
    const MaDocument& doc;
    const MaSetting& s;
    std::vector<int> integers;
    long integer(std::size_t at) const { return integerAt(doc, integers, 0, s, at); }
};

// Checks "N id..." at `at` against the values left; N.
std::size_t listLength(const FaceValues& v, std::size_t& at, const std::string& what) {
    const MaDocument& doc = v.doc;
    const MaSetting& s = v.s;
    const long n = v.integer(at++);
    const std::size_t left = s.values.size() - at;
    if (n < 0 || static_cast<unsigned long>(n) > left)
        maFail(doc, s.line, what + " claims " + str(n) + " entries, but only " + str(left) + " values follow");
    return static_cast<std::size_t>(n);
}

// Reads "N id..." at `at` onto the end of list.
void readList(const FaceValues& v, std::size_t& at, const char* what, std::vector<long>& list) {
    const std::size_t n = listLength(v, at, what);
    for (std::size_t k = 0; k < n; ++k) list.push_back(v.integer(at++));
}

void skipList(const FaceValues& v, std::size_t& at, const std::string& what) { at += listLength(v, at, what); }

void addLoop(const FaceValues& v, std::size_t& at, const char* what, FaceTable& table) {
    table.loopStarts.push_back(table.edges.size());
    readList(v, at, what, table.edges);
}

// The k-th "mu" of a set within a face maps the face's k-th loop, which holds whether
// the file writes each loop's UVs after it or all of them after the last hole.
void readMapping(const FaceValues& v, std::size_t& at, FaceTable& table) {
    const long set = v.integer(at++);
    FaceTable::Mapping mapping{set, 0, table.ids.size(), 0};
    readList(v, at, "a face's UV list", table.ids);
    mapping.count = table.ids.size() - mapping.firstId;
    const std::size_t loops = table.loopStarts.size() - table.faces.back().firstLoop;
    for (; mapping.loop < loops; ++mapping.loop) {
        bool taken = false;
        for (std::size_t m = table.faces.back().firstMapping; m < table.mappings.size(); ++m)
            taken = taken || (table.mappings[m].loop == mapping.loop && table.mappings[m].set == set);
        if (taken) continue;
        table.mappings.push_back(mapping);
        return;
    }
    maFail(v.doc, v.s.line, "a face maps UV set " + str(set) + " more often than it has loops");
}

void readColors(const FaceValues& v, std::size_t& at, long set, FaceTable& table) {
    FaceTable::Mapping mapping{set, 0, table.colorIds.size(), 0};
    readList(v, at, "a face's colour list", table.colorIds);
    mapping.count = table.colorIds.size() - mapping.firstId;
    table.colorMappings.push_back(mapping);
}

bool isBareWord(const MaSetting& s, std::size_t at, const char* word) {
    return !s.values.quoted(at) && s.values.text(at) == word;
}

// What parseFaces will fill, counted first so that its arrays are allocated once and
// no larger than needed. The count stops at a record it cannot size; parseFaces then
// names what is wrong there.
void reserveFaces(const FaceValues& v, FaceTable& table) {
    const MaSetting& s = v.s;
    const std::size_t size = s.values.size();
    std::size_t faces = 0, loops = 0, edges = 0, mappings = 0, ids = 0, colorLists = 0, colorIds = 0, skipped = 0,
                at = 0;
    auto list = [&](std::size_t& total) {
        if (at >= size || v.integers[at] < 0 || static_cast<std::size_t>(v.integers[at]) > size - at - 1) return false;
        total += static_cast<std::size_t>(v.integers[at]);
        at += 1 + static_cast<std::size_t>(v.integers[at]);
        return true;
    };
    while (at < size && !s.values.quoted(at)) {
        const std::string_view word = s.values.text(at++);
        bool sized = false;
        if (word == "f" || word == "h") {
            faces += word == "f";
            ++loops;
            sized = list(edges);
        } else if (word == "mu") {
            ++mappings;
            sized = ++at <= size && list(ids);
        } else if (word == "mc") {
            ++colorLists;
            sized = ++at <= size && list(colorIds);
        } else if (word == "fc") {
            ++colorLists;
            sized = list(colorIds);
        } else if (word == "mf" || word == "mh") {
            sized = list(skipped);
        }
        if (!sized) break;
    }
    table.faces.reserve(faces);
    table.loopStarts.reserve(loops);
    table.edges.reserve(edges);
    table.mappings.reserve(mappings);
    table.ids.reserve(ids);
    table.colorMappings.reserve(colorLists);
    table.colorIds.reserve(colorIds);
}

FaceTable parseFaces(const MaDocument& doc, const MaSetting& s) {
    const FaceValues v{doc, s, maIntegers({&s})};
    FaceTable table;
    table.line = s.line;
    reserveFaces(v, table);
    std::size_t at = 0;
    while (at < s.values.size()) {
        const std::size_t word = at++;
        if (isBareWord(s, word, "f")) {
            table.faces.push_back({table.loopStarts.size(), table.mappings.size(), table.colorMappings.size()});
            addLoop(v, at, "a face", table);
            continue;
        }
        const std::string text(s.values.text(word));
        if (table.faces.empty() || s.values.quoted(word))
            maFail(doc, s.line, "face data must be records starting with \"f\", not \"" + printable(text) + "\"");
        if (text == "h") addLoop(v, at, "a hole", table);
        else if (text == "mu") readMapping(v, at, table);
        else if (text == "mc") {
            const long set = v.integer(at++);
            readColors(v, at, set, table);
        } else if (text == "fc")
            readColors(v, at, 0, table);
        else if (text == "mf" || text == "mh")
            skipList(v, at, "a face's \"" + text + "\" list");
        else
            maFail(doc, s.line, "unknown face record \"" + printable(text) + "\"");
    }
    return table;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The mesh's faces in index order; where chunks overlap, the later one holds the face.
struct Faces {
    std::vector<FaceTable> tables;  // per setAttr
    std::vector<FaceRecord> records;
    std::size_t corners = 0;        // of every loop
};

Faces readFaces(const MaDocument& doc, const MaNode& node) {
    Faces out;
    std::vector<Chunk> chunks;
    const std::vector<const MaSetting*> settings = settingsOf(node, {"fc", "face"});
    out.tables.reserve(settings.size());
    for (const MaSetting* s : settings) {
        if (!s->type.empty() && !equalsNoCase(s->type, "polyFaces"))
            maFail(doc, s->line, "faces are set with -type \"polyFaces\", not \"" + printable(s->type) + "\"");
        out.tables.push_back(parseFaces(doc, *s));
        const std::size_t count = out.tables.back().faces.size();
        if (s->first >= 0 && (s->last < s->first || static_cast<unsigned long long>(s->last - s->first) + 1 != count))
            maFail(doc, s->line, "fc" + rangeText(*s) + " names " + str(s->last - s->first + 1) + " faces, but " +
                                     str(count) + " are given");
        chunks.push_back({std::max(s->first, 0L), count, s});
    }
    const std::size_t count = denseCount(doc, chunks, "face");
    if (count == 0) return out;
    out.records.assign(count, FaceRecord(out.tables.front(), 0));
    for (std::size_t k = 0; k < chunks.size(); ++k)
        for (std::size_t i = 0; i < chunks[k].count; ++i) out.records[chunks[k].first + i] = FaceRecord(out.tables[k], i);
    for (const FaceRecord& face : out.records)
        for (std::size_t l = 0; l < face.loops(); ++l) out.corners += face.corners(l);
    return out;
}

// --- loops to corners

struct Corner {
    std::int32_t point = 0;
    std::int32_t edge = 0;  // the edge leaving this corner for the next
    bool forward = true;    // whether that edge runs from its start point here
};

// The corners of loop k onto the end of `corners`.
void cornersOf(const MaDocument& doc, const FaceRecord& face, std::size_t faceIndex, std::size_t k,
               const std::vector<Edge>& edges, std::vector<Corner>& corners) {
    const std::string name = (k == 0 ? "face " : "a hole of face ") + str(faceIndex);
    const std::size_t first = corners.size();
    long end = -1;
    const long* written = face.edges(k);
    for (std::size_t c = 0; c < face.corners(k); ++c) {
        const bool forward = written[c] >= 0;
        const long e = forward ? written[c] : -(written[c] + 1);
        if (static_cast<unsigned long>(e) >= edges.size())
            maFail(doc, face.line(), name + " names edge " + str(e) + ", but the mesh has " + str(edges.size()) + " edges");
        const Edge& edge = edges[e];
        const long start = forward ? edge.from : edge.to;
        if (end >= 0 && start != end)
            maFail(doc, face.line(), "the edges of " + name + " do not join into a closed loop: one ends at point " +
                                         str(end) + ", the next, edge " + str(e) + ", starts at point " + str(start));
        corners.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(e), forward});
        end = forward ? edge.to : edge.from;
    }
    const std::size_t count = corners.size() - first;
    if (count < 3) maFail(doc, face.line(), name + " has " + str(count) + " corners; a face needs at least 3");
    if (end != corners[first].point)
        maFail(doc, face.line(), "the edges of " + name + " do not join into a closed loop: the last ends at point " +
                                     str(end) + ", the first starts at point " + str(corners[first].point));
}

// --- UV sets

struct UVSet {
    std::string name;
    std::vector<const MaSetting*> points;
};

// "uvst[2].uvsp" gives 2 and "uvsp" (for the names uvst and uvSet, say); false for any
// other attribute.
bool splitSetPath(const std::string& path, const std::string& shortName, const std::string& longName, long& index,
                  std::string& child) {
    std::size_t open = 0;
    if (path.compare(0, shortName.size() + 1, shortName + "[") == 0) open = shortName.size();
    else if (path.compare(0, longName.size() + 1, longName + "[") == 0) open = longName.size();
    else return false;
    const std::size_t close = path.find(']', open);
    if (close == std::string::npos || close == open + 1 || close + 1 >= path.size() || path[close + 1] != '.') return false;
    const std::string digits = path.substr(open + 1, close - open - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
    index = std::strtol(digits.c_str(), nullptr, 10);
    child = path.substr(close + 2);
    return true;
}

std::map<long, UVSet> readUVSets(const MaDocument& doc, const MaNode& node) {
    std::map<long, UVSet> sets;
    for (const auto& [path, settings] : node.attributes) {
        long index = 0;
        std::string child;
        if (!splitSetPath(path, "uvst", "uvSet", index, child) || settings.empty()) continue;
        if (child == "uvsn" || child == "uvSetName") {
            const MaSetting& s = settings.back();
            if (s.values.empty()) maFail(doc, s.line, "a UV set name needs a value");
            sets[index].name = s.values.front().text;
        } else if (child == "uvsp" || child == "uvSetPoints") {
            for (const MaSetting& s : settings) sets[index].points.push_back(&s);
        }
    }
    for (auto& [index, set] : sets)
        if (set.name.empty()) set.name = "map" + str(index + 1);
    return sets;
}

// The current set's index: the one .cuvs names, else the first.
long currentSetIndex(const MaNode& node, const std::map<long, UVSet>& sets, std::vector<std::string>& notes) {
    const MaSetting* current = maLastSetting(node, {"cuvs", "currentUVSet"});
    if (current && !current->values.empty()) {
        const std::string& name = current->values.front().text;
        for (const auto& [index, set] : sets)
            if (set.name == name) return index;
        notes.push_back("the current UV set \"" + printable(name) + "\" does not exist; using \"" +
                        printable(sets.begin()->second.name) + "\"");
    }
    return sets.begin()->first;
}

using UVPoint = std::array<float, 2>;

class UVLookup {
public:
    UVLookup(const MaDocument& doc, const std::map<long, UVSet>& sets) : doc_(doc) {
        for (const auto& [index, set] : sets) {
            std::vector<Chunk> chunks = chunksOf(doc, set.points, 2, "uvsp");
            std::vector<double> numbers = numbersOf(chunks);
            arrays_.emplace(index, UVArray{SparseArray(std::move(chunks)), std::move(numbers)});
        }
    }
    bool has(long set) const { return arrays_.count(set) != 0; }
    // Fails at the face's line for a UV the set does not have.
    UVPoint at(long set, long id, const FaceRecord& face, std::size_t faceIndex, const std::string& setName) const {
        const UVArray& array = arrays_.at(set);
        const Chunk* c = array.chunks.find(id);
        if (!c)
            maFail(doc_, face.line(), "face " + str(faceIndex) + " uses UV " + str(id) + " of UV set \"" +
                                        printable(setName) + "\", which has no UV of that index");
        const std::size_t at = 2 * static_cast<std::size_t>(id - c->first);
        return {static_cast<float>(numberAt(doc_, array.numbers, *c, at)),
                static_cast<float>(numberAt(doc_, array.numbers, *c, at + 1))};
    }

private:
    struct UVArray {
        SparseArray chunks;
        std::vector<double> numbers;
    };
    const MaDocument& doc_;
    std::map<long, UVArray> arrays_;
};

// Every UV id of every loop is checked, in the current set or not, so that a file that
// names UVs it lacks is refused whichever set it makes current; each loop's sets in
// the order of their index.
void checkMappings(const MaDocument& doc, const std::vector<FaceRecord>& faces, const std::map<long, UVSet>& sets,
                   const UVLookup& lookup) {
    std::vector<const FaceTable::Mapping*> ofLoop;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t l = 0; l < faces[f].loops(); ++l) {
            ofLoop.clear();
            for (const FaceTable::Mapping* m = faces[f].mappingsBegin(); m != faces[f].mappingsEnd(); ++m)
                if (m->loop == l) ofLoop.push_back(m);
            std::sort(ofLoop.begin(), ofLoop.end(),
                      [](const FaceTable::Mapping* a, const FaceTable::Mapping* b) { return a->set < b->set; });
            for (const FaceTable::Mapping* m : ofLoop) {
                if (!lookup.has(m->set))
                    maFail(doc, faces[f].line(),
                           "face " + str(f) + " maps UV set " + str(m->set) + ", which the mesh does not have");
                if (m->count != faces[f].corners(l))
                    maFail(doc, faces[f].line(), "face " + str(f) + " gives " + str(m->count) + " UVs in UV set \"" +
                                                     printable(sets.at(m->set).name) + "\" for a loop of " +
                                                     str(faces[f].corners(l)) + " corners");
                for (std::size_t k = 0; k < m->count; ++k)
                    lookup.at(m->set, faces[f].id(*m, k), faces[f], f, sets.at(m->set).name);
            }
        }
}

// --- computed normals

enum class Weighting { none = 0, angle = 1, area = 2, angleAndArea = 3 };

Weighting weightingOf(const MaDocument& doc, const MaNode& node) {
    const MaSetting* s = maLastSetting(node, {"vnm", "vertexNormalMethod"});
    if (!s) return Weighting::angleAndArea;
    const long method = maInteger(doc, *s, 0);
    if (method < 0 || method > 3)
        maFail(doc, s->line, "the vertex normal method is " + str(method) +
                                 "; it is 0 (unweighted), 1 (angle), 2 (area) or 3 (angle and area weighted)");
    return static_cast<Weighting>(method);
}

// The polygon's normal by Newell's method; its length is twice the polygon's area.
Vec3 newell(const std::vector<Vec3>& points, const std::vector<int>& connects, std::size_t first, int count) {
    Vec3 n{0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const Vec3& a = points[connects[first + k]];
        const Vec3& b = points[connects[first + (k + 1) % count]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// The interior angle at corner k, between the edges to its neighbours.
double cornerAngle(const std::vector<Vec3>& points, const std::vector<int>& connects, std::size_t first, int count, int k) {
    const Vec3& here = points[connects[first + k]];
    const Vec3 toPrev = sub(points[connects[first + (k + count - 1) % count]], here);
    const Vec3 toNext = sub(points[connects[first + (k + 1) % count]], here);
    return std::atan2(length(cross(toPrev, toNext)), dot(toPrev, toNext));
}

// Corner indices in 32 bits (buildTopology refuses more than INT32_MAX corners), so
// that group numbers above them still fit.
struct Corners {
    std::uint32_t find(std::uint32_t c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    }
    void join(std::uint32_t a, std::uint32_t b) { parent[find(a)] = find(b); }
    // Replaces each corner's parent by its group's number, 0 up, and answers how many
    // groups there are; find and join are done with. The numbers are given above the
    // corner indices first, so that roots and corners stay apart while they are.
    std::size_t number() {
        const auto total = static_cast<std::uint32_t>(parent.size());
        for (std::uint32_t c = 0; c < total; ++c) parent[c] = find(c);
        std::uint32_t groups = 0;
        for (std::uint32_t c = 0; c < total; ++c)
            if (parent[c] == c) parent[c] = total + groups++;
        for (std::uint32_t c = 0; c < total; ++c) {
            if (parent[c] < total) parent[c] = parent[parent[c]];
        }
        for (std::uint32_t& p : parent) p -= total;
        return groups;
    }
    std::vector<std::uint32_t> parent;
};

// The application's vertex normals: the corners of one point that meet across smooth
// edges share one normal, the normalised sum of their faces' normals n_f weighted per
// corner by w = 1 (unweighted), the corner's interior angle (angle), the face's area
// (area) or their product (angle and area); across a hard edge or a border each side
// keeps its own. A corner alone so keeps its face's normal.
std::vector<Vec3> computeNormals(const standin::MeshData& data, const std::vector<Corner>& corners,
                                 const std::vector<Edge>& edges, Weighting weighting) {
    const std::size_t total = corners.size();
    Corners groups{std::vector<std::uint32_t>(total)};
    std::iota(groups.parent.begin(), groups.parent.end(), std::uint32_t{0});
    // Per face its unit normal and per corner its weight, rather than both per corner:
    // these arrays are the largest the reader makes for a mesh.
    std::vector<Vec3> faceUnit(data.faceCounts.size());
    std::vector<double> weight(total);
    // Per edge, the corners at its start and end point in the first face that runs it.
    const auto none = static_cast<std::uint32_t>(total);
    std::vector<std::uint32_t> atStart(edges.size(), none), atEnd(edges.size(), none);
    std::size_t first = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        const int count = data.faceCounts[f];
        const Vec3 n = newell(data.points, data.faceConnects, first, count);
        const Vec3 unit = normalized(n);
        faceUnit[f] = unit;
        for (int k = 0; k < count; ++k) {
            const std::size_t c = first + k, next = first + (k + 1) % count;
            double w = 1;
            if (weighting == Weighting::angle || weighting == Weighting::angleAndArea)
                w *= cornerAngle(data.points, data.faceConnects, first, count, k);
            if (weighting == Weighting::area || weighting == Weighting::angleAndArea) w *= length(n) / 2;
            weight[c] = w;
            const long e = corners[c].edge;
            if (!edges[e].smooth) continue;
            const auto s = static_cast<std::uint32_t>(corners[c].forward ? c : next);
            const auto t = static_cast<std::uint32_t>(corners[c].forward ? next : c);
            if (atStart[e] == none) {
                atStart[e] = s;
                atEnd[e] = t;
            } else {
                groups.join(atStart[e], s);
                groups.join(atEnd[e], t);
            }
        }
        first += count;
    }
    atStart = {};
    atEnd = {};
    // A sum per group rather than per corner: a smooth mesh has about one group a point.
    std::vector<Vec3> sums(groups.number(), Vec3{0, 0, 0});
    const std::vector<std::uint32_t>& group = groups.parent;
    first = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        const auto count = static_cast<std::size_t>(data.faceCounts[f]);
        for (std::size_t c = first; c < first + count; ++c) addTo(sums[group[c]], scaled(faceUnit[f], weight[c]));
        first += count;
    }
    weight = {};
    std::vector<Vec3> normals(total);
    first = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        const auto count = static_cast<std::size_t>(data.faceCounts[f]);
        for (std::size_t c = first; c < first + count; ++c) {
            const Vec3 n = normalized(sums[group[c]]);
            normals[c] = length(n) > 0 ? n : faceUnit[f];
        }
        first += count;
    }
    return normals;
}

// Stored normals are per face-vertex: each face's corners, then its holes' corners.
// Per face-vertex, the corner it is; -1 for a hole's.
std::vector<long> faceVertexCorners(const Faces& faces) {
    std::vector<long> out;
    out.reserve(faces.corners);
    long corner = 0;
    for (const FaceRecord& face : faces.records) {
        for (std::size_t k = 0; k < face.corners(0); ++k) out.push_back(corner++);
        for (std::size_t l = 1; l < face.loops(); ++l) out.insert(out.end(), face.corners(l), -1);
    }
    return out;
}

// Fails as applyStoredNormals would on stored normals it cannot read, before the UVs
// are read, whose faults come after theirs.
void checkStoredNormals(const MaDocument& doc, const MaNode& node) {
    std::vector<Chunk> chunks = chunksOf(doc, settingsOf(node, {"n", "normals"}), 3, "n");
    const std::vector<double> numbers = numbersOf(chunks);
    for (const Chunk& c : chunks)
        for (std::size_t k = 0; k < 3 * c.count; ++k) numberAt(doc, numbers, c, k);
}

void applyStoredNormals(const MaDocument& doc, const MaNode& node, const std::vector<long>& faceVertexToCorner,
                        std::vector<Vec3>& normals, std::vector<std::string>& notes) {
    std::size_t strays = 0;
    std::vector<Chunk> chunks = chunksOf(doc, settingsOf(node, {"n", "normals"}), 3, "n");
    const std::vector<double> numbers = numbersOf(chunks);
    for (const Chunk& c : chunks)
        for (std::size_t i = 0; i < c.count; ++i) {
            const Vec3 n = numbers3(doc, numbers, c, 3 * i);
            // 1e20 marks a face-vertex whose normal the application computes.
            if (std::fabs(n[0]) >= 1e19 || std::fabs(n[1]) >= 1e19 || std::fabs(n[2]) >= 1e19) continue;
            const std::size_t fv = c.first + i;
            if (fv >= faceVertexToCorner.size()) {
                ++strays;
                continue;
            }
            const Vec3 unit = normalized(n);
            if (faceVertexToCorner[fv] >= 0 && length(unit) > 0) normals[faceVertexToCorner[fv]] = unit;
        }
    if (strays > 0) notes.push_back(str(strays) + " normals of face-vertices the mesh does not have left out");
}

// --- putting it together

struct Topology {
    std::vector<Corner> corners;  // outer loops' corners, face after face
    std::size_t holes = 0;
};

Topology buildTopology(const MaDocument& doc, const Faces& faces, const std::vector<Edge>& edges,
                       standin::MeshData& data) {
    Topology t;
    if (faces.corners > static_cast<std::size_t>(INT32_MAX))
        maFail(doc, faces.records.front().line(),
               "the mesh has " + std::to_string(faces.corners) + " corners; at most " + str(INT32_MAX) + " are read");
    t.corners.reserve(faces.corners);
    data.faceConnects.reserve(faces.corners);
    data.faceCounts.reserve(faces.records.size());
    std::vector<Corner> holeCorners;
    for (std::size_t f = 0; f < faces.records.size(); ++f) {
        const FaceRecord& face = faces.records[f];
        const std::size_t first = t.corners.size();
        cornersOf(doc, face, f, 0, edges, t.corners);
        for (std::size_t c = first; c < t.corners.size(); ++c) data.faceConnects.push_back(t.corners[c].point);
        data.faceCounts.push_back(static_cast<int>(t.corners.size() - first));
        for (std::size_t l = 1; l < face.loops(); ++l) {
            holeCorners.clear();
            cornersOf(doc, face, f, l, edges, holeCorners);
        }
        t.holes += face.loops() - 1;
    }
    return t;
}

// How many UV sets, and how many colour sets, get their values: as many texture units
// as any viewer has.
constexpr std::size_t kMostSetsFilled = 8;

void fillUVs(const MaDocument& doc, const MaNode& node, const std::vector<FaceRecord>& faces, MaMesh& mesh) {
    const std::map<long, UVSet> sets = readUVSets(doc, node);
    const UVLookup lookup(doc, sets);
    checkMappings(doc, faces, sets, lookup);
    if (sets.empty()) return;
    for (const auto& [index, set] : sets) mesh.uvSetNames.push_back(set.name);
    const long current = currentSetIndex(node, sets, mesh.notes);
    mesh.currentUVSet = sets.at(current).name;
    mesh.data.uvSetName = mesh.currentUVSet;
    std::vector<UVPoint> uvs;
    uvs.reserve(mesh.data.faceConnects.size());
    std::vector<std::uint8_t> mapped;
    mapped.reserve(faces.size());
    bool any = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const FaceTable::Mapping* ids = faces[f].mapping(0, current);
        mapped.push_back(ids != nullptr);
        any = any || ids;
        for (std::size_t k = 0; k < faces[f].corners(0); ++k)
            uvs.push_back(ids ? lookup.at(current, faces[f].id(*ids, k), faces[f], f, mesh.currentUVSet) : UVPoint{0, 0});
    }
    if (any) {
        mesh.data.uvs = std::move(uvs);
        mesh.data.mapped = std::move(mapped);
    }
    // The other sets in their order, around the current one's place; past the first few
    // only their names, so that the file's count of sets cannot multiply its corners.
    std::size_t leftEmpty = 0;
    std::set<std::string> taken{mesh.currentUVSet};
    for (const auto& [index, set] : sets) {
        if (index == current) {
            mesh.data.currentUVSetPlace = mesh.data.moreUVSets.size();
            continue;
        }
        // The host's set names are unique: a later set of a name already taken is left out.
        if (!taken.insert(set.name).second) {
            mesh.notes.push_back("a second UV set named \"" + printable(set.name) + "\" left out");
            continue;
        }
        standin::MeshData::UVSet more;
        more.name = set.name;
        if (mesh.data.moreUVSets.size() + 1 >= kMostSetsFilled) {
            ++leftEmpty;
            mesh.data.moreUVSets.push_back(std::move(more));
            continue;
        }
        bool mapsAny = false;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const FaceTable::Mapping* ids = faces[f].mapping(0, index);
            more.mapped.push_back(ids != nullptr);
            mapsAny = mapsAny || ids;
            for (std::size_t k = 0; k < faces[f].corners(0); ++k)
                more.uvs.push_back(ids ? lookup.at(index, faces[f].id(*ids, k), faces[f], f, set.name) : UVPoint{0, 0});
        }
        if (!mapsAny) {
            more.uvs.clear();
            more.mapped.clear();
        }
        mesh.data.moreUVSets.push_back(std::move(more));
    }
    if (leftEmpty > 0)
        mesh.notes.push_back(str(static_cast<long long>(leftEmpty)) + " UV sets past the first " + str(kMostSetsFilled) +
                             " read without their UVs");
}

// --- colour sets

struct ColorSet {
    std::string name;
    std::vector<const MaSetting*> colors;
};

std::map<long, ColorSet> readColorSets(const MaDocument& doc, const MaNode& node) {
    std::map<long, ColorSet> sets;
    for (const auto& [path, settings] : node.attributes) {
        long index = 0;
        std::string child;
        if (!splitSetPath(path, "clst", "colorSet", index, child) || settings.empty()) continue;
        if (child == "clsn" || child == "colorName") {
            const MaSetting& s = settings.back();
            if (s.values.empty()) maFail(doc, s.line, "a colour set name needs a value");
            sets[index].name = s.values.front().text;
        } else if (child == "clsp" || child == "colorSetPoints") {
            for (const MaSetting& s : settings) sets[index].colors.push_back(&s);
        }
    }
    for (auto& [index, set] : sets)
        if (set.name.empty()) set.name = "colorSet" + str(index + 1);
    return sets;
}

// Each set's colours per corner; a face's list gives its outer loop's corners first,
// as many as the loop has.
void fillColors(const MaDocument& doc, const MaNode& node, const std::vector<FaceRecord>& faces, MaMesh& mesh) {
    const std::map<long, ColorSet> sets = readColorSets(doc, node);
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (const FaceTable::Mapping* ids = faces[f].colorsBegin(); ids != faces[f].colorsEnd(); ++ids) {
            const auto set = sets.find(ids->set);
            if (set != sets.end() && ids->count < faces[f].corners(0))
                maFail(doc, faces[f].line(), "face " + str(f) + " gives " + str(ids->count) + " colours in colour set \"" +
                                                 printable(set->second.name) + "\" for a face of " +
                                                 str(faces[f].corners(0)) + " corners");
        }
    if (sets.empty()) return;
    const MaSetting* current = maLastSetting(node, {"ccls", "currentColorSet"});
    const std::string currentName = current && !current->values.empty() ? current->values.front().text : "";
    bool currentFound = currentName.empty();
    // The current set and the first others get their colours; the rest their names only.
    std::size_t filled = 0, leftEmpty = 0;
    std::set<std::string> taken;
    for (const auto& [index, set] : sets) {
        if (!taken.insert(set.name).second) {
            mesh.notes.push_back("a second colour set named \"" + printable(set.name) + "\" left out");
            continue;
        }
        if (set.name == currentName) {
            mesh.data.currentColorSet = mesh.data.colorSets.size();
            currentFound = true;
        }
        const bool fill = set.name == currentName || filled + (currentFound ? 0 : 1) < kMostSetsFilled;
        if (!fill) {
            ++leftEmpty;
            mesh.data.colorSets.push_back({set.name, {}, {}});
            continue;
        }
        ++filled;
        std::vector<Chunk> chunks = chunksOf(doc, set.colors, 4, "clsp");
        const std::vector<double> numbers = numbersOf(chunks);
        const SparseArray array(chunks);
        standin::MeshData::ColorSet made;
        made.name = set.name;
        bool any = false;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const FaceTable::Mapping* ids = faces[f].colors(index);
            for (std::size_t k = 0; k < faces[f].corners(0); ++k) {
                const long id = ids ? faces[f].colorId(*ids, k) : -1;
                std::array<float, 4> rgba{0, 0, 0, 0};
                if (id >= 0) {
                    const Chunk* c = array.find(id);
                    if (!c)
                        maFail(doc, faces[f].line(), "face " + str(f) + " uses colour " + str(id) + " of colour set \"" +
                                                         printable(set.name) + "\", which has no colour of that index");
                    const std::size_t at = 4 * static_cast<std::size_t>(id - c->first);
                    for (std::size_t i = 0; i < 4; ++i) rgba[i] = static_cast<float>(numberAt(doc, numbers, *c, at + i));
                    any = true;
                }
                made.colors.push_back(rgba);
                made.assigned.push_back(id >= 0);
            }
        }
        if (!any) {
            made.colors.clear();
            made.assigned.clear();
        }
        mesh.data.colorSets.push_back(std::move(made));
    }
    if (leftEmpty > 0)
        mesh.notes.push_back(str(static_cast<long long>(leftEmpty)) + " colour sets past the first " +
                             str(kMostSetsFilled) + " read without their colours");
    if (!currentFound)
        mesh.notes.push_back("the current colour set \"" + printable(currentName) + "\" does not exist; using \"" +
                             printable(sets.begin()->second.name) + "\"");
}

}  // namespace

bool storesGeometry(const MaNode& mesh) {
    return maLastSetting(mesh, {"vt", "vrts"}) && maLastSetting(mesh, {"fc", "face"});
}

bool isIntermediateObject(const MaDocument& doc, const MaNode& mesh) {
    const MaSetting* io = maLastSetting(mesh, {"io", "intermediateObject"});
    return io && maInteger(doc, *io, 0) != 0;
}

namespace {

// The values of the node's attributes that pass (their settings stay, with their
// lines, for what a later message names).
template <class Pass>
void letGo(MaNode* node, Pass pass) {
    if (!node) return;
    for (auto& [path, settings] : node->attributes)
        if (pass(path))
            for (MaSetting& s : settings) s.values.clear();
}

void letGo(MaNode* node, std::initializer_list<const char*> names) {
    letGo(node, [&](const std::string& path) {
        for (const char* name : names)
            if (path == name) return true;
        return false;
    });
}

// consumed: the node itself, when each value may go once read; else null.
MaMesh meshOfNode(const MaDocument& doc, const MaNode& node, MaNode* consumed) {
    MaMesh mesh;
    mesh.data.points = readPoints(doc, node, mesh.notes);
    letGo(consumed, {"vt", "vrts"});
    const std::vector<Edge> edges = readEdges(doc, node, mesh.data.points.size());
    letGo(consumed, {"ed", "edge"});
    Faces faces = readFaces(doc, node);
    Topology topology = buildTopology(doc, faces, edges, mesh.data);
    const Weighting weighting = weightingOf(doc, node);
    checkStoredNormals(doc, node);
    // The UVs are read before the normals are made, so that the faces as the file
    // records them are freed first; their notes keep their place after the normals'.
    std::vector<std::string> uvNotes;
    std::swap(uvNotes, mesh.notes);
    fillUVs(doc, node, faces.records, mesh);
    fillColors(doc, node, faces.records, mesh);
    std::swap(uvNotes, mesh.notes);
    letGo(consumed, [](const std::string& path) {
        long index = 0;
        std::string child;
        return (splitSetPath(path, "uvst", "uvSet", index, child) && (child == "uvsp" || child == "uvSetPoints")) ||
               (splitSetPath(path, "clst", "colorSet", index, child) && (child == "clsp" || child == "colorSetPoints"));
    });
    const std::vector<long> faceVertexToCorner =
        maLastSetting(node, {"n", "normals"}) ? faceVertexCorners(faces) : std::vector<long>();
    faces = {};
    letGo(consumed, {"fc", "face"});
    mesh.data.normals = computeNormals(mesh.data, topology.corners, edges, weighting);
    topology.corners = {};
    applyStoredNormals(doc, node, faceVertexToCorner, mesh.data.normals, mesh.notes);
    letGo(consumed, {"n", "normals"});
    mesh.notes.insert(mesh.notes.end(), uvNotes.begin(), uvNotes.end());
    if (topology.holes > 0)
        mesh.notes.push_back(str(static_cast<long long>(topology.holes)) +
                             (topology.holes == 1 ? " hole left out" : " holes left out"));
    return mesh;
}

}  // namespace

// lengthScale is unused: of what is read here only points and tweaks are positions, and
// the file holds those in centimetres (see the top of this file).
MaMesh buildMayaMesh(const MaDocument& doc, const MaNode& node, double /*lengthScale*/) {
    return meshOfNode(doc, node, nullptr);
}

MaMesh takeMayaMesh(const MaDocument& doc, MaNode& node, double /*lengthScale*/) { return meshOfNode(doc, node, &node); }

void addShapeTweaks(const MaDocument& doc, const MaNode& shape, MaMesh& mesh) {
    standin::MeshData& data = mesh.data;
    const std::vector<bool> moved = addTweaks(doc, shape, data.points, mesh.notes);
    if (data.normals.size() != data.faceConnects.size()) return;
    // A flat face that a tweak bends takes its new normal; a smoothed one keeps its own,
    // as the generated mesh has no edges to smooth by again.
    std::size_t first = 0;
    for (const int count : data.faceCounts) {
        bool touched = false, flat = true;
        for (int k = 0; k < count; ++k) {
            touched = touched || moved[static_cast<std::size_t>(data.faceConnects[first + k])];
            flat = flat && data.normals[first + k] == data.normals[first];
        }
        if (touched && flat) {
            const Vec3 n = normalized(newell(data.points, data.faceConnects, first, count));
            for (int k = 0; k < count; ++k) data.normals[first + k] = n;
        }
        first += static_cast<std::size_t>(count);
    }
}
