// One chunk of lines at a time, then the chunks joined in file order: what depends on
// the lines before (relative indices, the current object, group and material) is
// settled when joining, so the result does not depend on where the text was split.
#include "obj/parse_obj.h"

#include <assimp/fast_atof.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <functional>

namespace {

// Below this a second thread costs more than it saves.
constexpr std::size_t kMinChunk = std::size_t{1} << 20;
// Assimp copies a number into a buffer of 4,096 bytes and a name into an aiString of
// 1,024; longer ones are not worth following it into.
constexpr std::size_t kMaxNumber = 256;
constexpr std::size_t kMaxName = 1000;
// A backslash at the end of one of Assimp's blocks is read against the byte after it.
constexpr std::size_t kAssimpBlock = kAssimpObjBlock;

enum class EventKind : std::uint8_t { Face, Object, Group, UseMaterial, MaterialLibrary };

struct Event {
    EventKind kind;
    std::uint32_t index;  // a face, or a name, of the chunk
};

// The fields of one corner by place (vertex/texture/normal as written); 0: none.
struct RawCorner {
    std::int32_t field[3] = {0, 0, 0};
};

struct RawFace {
    std::uint32_t first = 0, count = 0;
    std::uint32_t line = 0;  // in the chunk, from 1
    // How many of each the chunk held when the face came: relative indices count back
    // from there.
    std::uint32_t positions = 0, uvs = 0, normals = 0;
};

struct Chunk {
    std::vector<ObjVector> positions, normals, uvs;
    unsigned int uvComponents = 0;
    std::vector<RawFace> faces;
    std::vector<RawCorner> corners;
    std::vector<Event> events;
    std::vector<std::string> names;  // object, group and material names, library lines
    std::vector<std::uint32_t> eventLines;
    std::size_t lines = 0;  // line ends in the chunk
    ObjDecline decline;     // its line counted in the chunk
};

// What Assimp's number parser throws, which takes the parts of its message; never
// thrown here, since only numbers it reads are handed to it.
struct NotANumber : std::invalid_argument {
    template <typename... Parts>
    explicit NotANumber(Parts&&...) : std::invalid_argument("not a number") {}
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a number Assimp reads as this reader does, or nullptr: digits first (or
// a sign), no "nan", "inf", comma or hexadecimal, and a blank or the line's end after.
const char* numberEnd(const char* p) {
    const char* start = p;
    const bool sign = *p == '-' || *p == '+';
    if (sign) ++p;
    std::size_t digits = 0;
    while (isDigit(*p)) ++p, ++digits;
    if (!sign && digits == 0) return nullptr;
    if (*p == '.') {
        ++p;
        if (digits == 0 && !isDigit(*p)) return nullptr;
        while (isDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return nullptr;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '-' || *p == '+') ++p;
        if (!isDigit(*p)) return nullptr;
        while (isDigit(*p)) ++p;
    }
    if (static_cast<std::size_t>(p - start) > kMaxNumber || !(isBlank(*p) || isLineEnd(*p))) return nullptr;
    return p;
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

const char* wordEnd(const char* p) {
    while (!isBlank(*p) && !isLineEnd(*p)) ++p;
    return p;
}

// The characters that end a line or may join it to the next.
struct SpecialCharacters {
    bool table[256] = {};
    SpecialCharacters() {
        for (unsigned char c : {'\n', '\r', '\0', '\f', '\\'}) table[c] = true;
    }
    bool operator[](unsigned char c) const { return table[c]; }
};
const SpecialCharacters kSpecial;

class ChunkParser {
public:
    ChunkParser(Chunk& chunk) : c_(chunk) {}

    void parse(const char* begin, const char* end) {
        const char* p = begin;
        while (p < end && !c_.decline.declined()) {
            const char* lineEnd = p;
            // Assimp ends a line at any of \n \r \0 \f and joins a line ending in a
            // backslash to the next.
            for (;; ++lineEnd) {
                if (!kSpecial[static_cast<unsigned char>(*lineEnd)]) continue;
                const char ch = *lineEnd;
                if (ch == '\n' || ch == '\r') break;
                if (ch == '\0' || ch == '\f') return declineAt("a NUL or form feed character");
                if (isLineEnd(lineEnd[1]) || isBlockEnd(lineEnd)) return declineAt("a line continued with a backslash");
            }
            line(p);
            if (*lineEnd == '\n') ++line_;
            p = lineEnd + 1;
        }
    }

    std::size_t lines() const { return line_; }
    const char* fileStart = nullptr;

private:
    bool isBlockEnd(const char* at) const {
        return static_cast<std::size_t>(at - fileStart) % kAssimpBlock == kAssimpBlock - 1;
    }

    void declineAt(const std::string& reason) {
        if (c_.decline.declined()) return;
        c_.decline.line = line_ + 1;
        c_.decline.reason = reason;
    }

    void event(EventKind kind, std::uint32_t index) {
        c_.events.push_back({kind, index});
        c_.eventLines.push_back(static_cast<std::uint32_t>(line_ + 1));
    }

    void named(EventKind kind, const char* from, const char* to) {
        if (static_cast<std::size_t>(to - from) > kMaxName) return declineAt("a name longer than 1000 bytes");
        c_.names.emplace_back(from, to);
        event(kind, static_cast<std::uint32_t>(c_.names.size() - 1));
    }

    void line(const char* p) {
        const char* word = wordEnd(p);
        const std::size_t length = static_cast<std::size_t>(word - p);
        switch (*p) {
        case 'v':
            if (length == 1) return vertex(word, c_.positions, 3, 3);
            if (p[1] == 't') return length == 2 ? texture(word) : declineAt("an unknown 'vt' statement");
            if (p[1] == 'n') return length == 2 ? vertex(word, c_.normals, 3, 3) : declineAt("an unknown 'vn' statement");
            return;  // Assimp reads "vp" and the like over
        case 'f':
            return length == 1 ? face(word) : declineAt("an unknown 'f' statement");
        case 'l':
        case 'p':
            return declineAt("a line or point statement");
        case 'c':
            return declineAt("a free-form statement");
        case 'o':
            if (length != 1) return declineAt("an unknown 'o' statement");
            return objectName(skipBlanks(word));
        case 'g':
            if (length != 1) return declineAt("an unknown 'g' statement");
            return groupName(skipBlanks(word));
        case 'u':
            if (length == 6 && std::memcmp(p, "usemtl", 6) == 0) return useMaterial(skipBlanks(word));
            return;
        case 'm':
            if (length == 6 && std::memcmp(p, "mtllib", 6) == 0) return library(p);
            return;
        default:
            return;  // comments, smoothing groups, blank lines, and what Assimp reads over
        }
    }

    // x y z, or for "vt" u v [w]; every value a plain number.
    bool numbers(const char* p, float* out, unsigned int& count, unsigned int most) {
        count = 0;
        for (p = skipBlanks(p); !isLineEnd(*p); p = skipBlanks(p)) {
            const char* end = numberEnd(p);
            if (!end || count == most) return false;
            out[count++] = Assimp::fast_atof<NotANumber>(p);
            p = end;
        }
        return true;
    }

    void vertex(const char* p, std::vector<ObjVector>& into, unsigned int least, unsigned int most) {
        float v[3];
        unsigned int count = 0;
        if (!numbers(p, v, count, most) || count < least)
            return declineAt("a vertex that is not three plain numbers");
        into.push_back({v[0], v[1], v[2]});
    }

    void texture(const char* p) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        unsigned int count = 0;
        if (!numbers(p, v, count, 3) || count < 2)
            return declineAt("a texture coordinate that is not two or three plain numbers");
        for (float& x : v)
            if (!std::isfinite(x)) x = 0.0f;  // as Assimp does
        c_.uvs.push_back({v[0], v[1], v[2]});
        c_.uvComponents = std::max(c_.uvComponents, count);
    }

    // Indices as Assimp's reader steps over them: a sign and digits, no leading zero.
    const char* index(const char* p, std::int32_t& value) {
        const bool negative = *p == '-';
        if (negative) ++p;
        if (!isDigit(*p) || *p == '0') return nullptr;
        std::int32_t v = 0;
        int digits = 0;
        while (isDigit(*p)) {
            if (++digits > 9) return nullptr;
            v = v * 10 + (*p++ - '0');
        }
        value = negative ? -v : v;
        return p;
    }

    void face(const char* p) {
        RawFace f;
        f.first = static_cast<std::uint32_t>(c_.corners.size());
        f.line = static_cast<std::uint32_t>(line_ + 1);
        f.positions = static_cast<std::uint32_t>(c_.positions.size());
        f.uvs = static_cast<std::uint32_t>(c_.uvs.size());
        f.normals = static_cast<std::uint32_t>(c_.normals.size());
        for (p = skipBlanks(p); !isLineEnd(*p); p = skipBlanks(p)) {
            RawCorner corner;
            for (int place = 0;; ++place) {
                if (place > 2) return declineAt("a face corner of more than three indices");
                if (*p != '/' && !isBlank(*p) && !isLineEnd(*p)) {
                    p = index(p, corner.field[place]);
                    if (!p) return declineAt("a face index that is not a plain non-zero number");
                }
                if (*p != '/') break;
                ++p;
            }
            if (!isBlank(*p) && !isLineEnd(*p)) return declineAt("a face index that is not a plain non-zero number");
            if (corner.field[0] == 0) return declineAt("a face corner without a vertex");
            c_.corners.push_back(corner);
        }
        f.count = static_cast<std::uint32_t>(c_.corners.size()) - f.first;
        if (f.count < 3) return declineAt("a face of fewer than three corners");
        c_.faces.push_back(f);
        event(EventKind::Face, static_cast<std::uint32_t>(c_.faces.size() - 1));
    }

    void objectName(const char* p) {
        const char* end = wordEnd(p);
        if (end != p) named(EventKind::Object, p, end);
    }

    // The rest of the line, blanks at its end kept, as Assimp keeps them.
    void groupName(const char* p) {
        const char* end = p;
        while (!isLineEnd(*end)) ++end;
        named(EventKind::Group, p, end);
    }

    void useMaterial(const char* p) {
        const char* end = p;
        while (!isLineEnd(*end)) ++end;
        while (end > p && isBlank(end[-1])) --end;
        if (end != p) named(EventKind::UseMaterial, p, end);
    }

    void library(const char* p) {
        const char* end = p;
        while (!isLineEnd(*end)) ++end;
        named(EventKind::MaterialLibrary, p, end);
    }

    Chunk& c_;
    std::size_t line_ = 0;
};

// Where the chunks begin: after a line end, so that no line is split.
std::vector<std::size_t> chunkStarts(const char* text, std::size_t size, unsigned int threads) {
    std::vector<std::size_t> starts{0};
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, size / kMinChunk));
    for (std::size_t i = 1; i < count; ++i) {
        std::size_t at = size * i / count;
        while (at < size && text[at - 1] != '\n') ++at;
        if (at < size && at > starts.back()) starts.push_back(at);
    }
    starts.push_back(size);
    return starts;
}

// The first object of each name: an open-addressing table of object numbers, hashed
// on the names, which stay in the objects themselves.
class FirstObjects {
public:
    explicit FirstObjects(const std::vector<ObjObject>& objects) : objects_(objects) {}

    void reserve(std::size_t names) {
        if (2 * names > slots_.size()) grow(names);
    }

    int find(const std::string& name) const {
        if (slots_.empty()) return -1;
        return slots_[probe(name, std::hash<std::string>()(name))].object;
    }

    // The object counts only when it is the first of its name.
    void add(int object) {
        if (2 * (size_ + 1) > slots_.size()) grow(2 * size_ + 1);
        const std::string& name = objects_[static_cast<std::size_t>(object)].name;
        const std::uint64_t hash = std::hash<std::string>()(name);
        Slot& slot = slots_[probe(name, hash)];
        if (slot.object >= 0) return;
        slot = {hash, object};
        ++size_;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        int object = -1;  // -1: free
    };

    // The slot of the object of that name, or the free slot where the probe ended.
    std::size_t probe(const std::string& name, std::uint64_t hash) const {
        std::size_t i = hash & mask_;
        for (; slots_[i].object >= 0; i = (i + 1) & mask_)
            if (slots_[i].hash == hash && objects_[static_cast<std::size_t>(slots_[i].object)].name == name) break;
        return i;
    }

    // Room for twice `names`, a power of two; the objects are placed again.
    void grow(std::size_t names) {
        std::size_t size = 16;
        while (size < 2 * names) size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        mask_ = size - 1;
        for (const Slot& slot : old) {
            if (slot.object < 0) continue;
            std::size_t i = slot.hash & mask_;
            while (slots_[i].object >= 0) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    const std::vector<ObjObject>& objects_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// What Assimp's reader keeps while it reads, for the joining.
class Joiner {
public:
    Joiner(ObjText& out, const ObjMaterialTable& materials, ObjDecline& decline, const std::vector<Chunk>& chunks)
        : out_(out), materials_(materials), decline_(decline), firstObject_(out.objects) {
        reserve(chunks);
    }

    void join(const Chunk& chunk, std::size_t firstLine) {
        base_ = {static_cast<std::uint32_t>(out_.positions.size()), static_cast<std::uint32_t>(out_.uvs.size()),
                 static_cast<std::uint32_t>(out_.normals.size())};
        append(out_.positions, chunk.positions);
        append(out_.uvs, chunk.uvs);
        append(out_.normals, chunk.normals);
        out_.uvComponents = std::max(out_.uvComponents, chunk.uvComponents);
        for (std::size_t e = 0; e < chunk.events.size() && !decline_.declined(); ++e) {
            const Event& event = chunk.events[e];
            line_ = firstLine + chunk.eventLines[e];
            if (event.kind == EventKind::Face) {
                if (e == 0 || chunk.events[e - 1].kind != EventKind::Face) run_ = runFrom(chunk, e);
                face(chunk, chunk.faces[event.index]);
                continue;
            }
            const std::string& name = chunk.names[event.index];
            if (event.kind == EventKind::Object) objectName(name);
            else if (event.kind == EventKind::Group) groupName(name);
            else if (event.kind == EventKind::UseMaterial) useMaterial(name);
            else library();
        }
    }

    // Room for what the chunks hold, so that the lists are not moved again as they grow,
    // and the whole file's counts, which a face's indices are checked against.
    void reserve(const std::vector<Chunk>& chunks) {
        std::size_t positions = 0, uvs = 0, normals = 0, objects = 0;
        for (const Chunk& chunk : chunks) {
            positions += chunk.positions.size();
            uvs += chunk.uvs.size();
            normals += chunk.normals.size();
            for (const Event& event : chunk.events)
                objects += event.kind == EventKind::Object || event.kind == EventKind::Group ? 1 : 0;
        }
        out_.positions.reserve(positions);
        out_.uvs.reserve(uvs);
        out_.normals.reserve(normals);
        totals_ = {static_cast<std::uint32_t>(positions), static_cast<std::uint32_t>(uvs),
                   static_cast<std::uint32_t>(normals)};
        out_.objects.reserve(objects + 1);
        out_.meshes.reserve(objects + 1);
        firstObject_.reserve(objects + 1);
    }

    // Indices are checked against the whole file, since a face may name a vertex given
    // later; the first face out of range, in file order, is told only once the meshes
    // are known not to be mixed.
    void finish() {
        for (const ObjObject& object : out_.objects)
            for (std::uint32_t m : object.meshes)
                if (out_.meshes[m].mixed) {
                    decline_.reason = "mesh \"" + out_.meshes[m].name +
                                      "\" has faces with and faces without texture coordinates or normals";
                    return;
                }
        if (outOfRangeLine_ != 0) {
            decline_.line = outOfRangeLine_;
            decline_.reason = "a face index out of range";
        }
    }

private:
    struct Counts {
        std::uint32_t positions = 0, uvs = 0, normals = 0;
    };

    // The faces that follow one another from an event on, which go to one mesh.
    struct Run {
        std::size_t faces = 0, corners = 0;
    };

    static Run runFrom(const Chunk& chunk, std::size_t e) {
        Run run;
        for (; e < chunk.events.size() && chunk.events[e].kind == EventKind::Face; ++e) {
            ++run.faces;
            run.corners += chunk.faces[chunk.events[e].index].count;
        }
        return run;
    }

    // Grown to hold `more`, by doubling at least, so that many short runs into one
    // mesh still cost a move only now and then.
    template <typename T>
    static void roomFor(std::vector<T>& list, std::size_t more) {
        if (list.capacity() < list.size() + more) list.reserve(std::max(list.size() + more, 2 * list.capacity()));
    }

    static void append(std::vector<ObjVector>& to, const std::vector<ObjVector>& from) {
        to.insert(to.end(), from.begin(), from.end());
    }

    void declineAt(const std::string& reason) {
        decline_.line = line_;
        decline_.reason = reason;
    }

    // Assimp's relative index counts back from what was read before the face.
    static std::uint32_t resolve(std::int32_t value, std::uint32_t before) {
        return value > 0 ? static_cast<std::uint32_t>(value - 1)
                         : static_cast<std::uint32_t>(static_cast<std::int64_t>(before) + value);
    }

    void face(const Chunk& chunk, const RawFace& raw) {
        const std::uint32_t positions = base_.positions + raw.positions;
        const std::uint32_t uvs = base_.uvs + raw.uvs;
        const std::uint32_t normals = base_.normals + raw.normals;
        // Assimp takes a middle index ("1/2") for a normal while the file has given
        // normals and no texture coordinates yet; "1//2" is a normal anyway.
        const bool middleIsNormal = uvs == 0 && normals > 0;
        if (current_.object < 0) createObject("defaultobject");
        if (current_.mesh < 0) createMesh("defaultobject");
        ObjMesh& mesh = out_.meshes[static_cast<std::size_t>(current_.mesh)];
        if (run_.faces > 0) {
            roomFor(mesh.faces, run_.faces);
            roomFor(mesh.corners, run_.corners);
            run_ = Run();
        }
        ObjFace face;
        face.first = static_cast<std::uint32_t>(mesh.corners.size());
        face.count = raw.count;
        std::uint32_t withUV = 0, withNormal = 0;
        for (std::uint32_t k = raw.first; k < raw.first + raw.count; ++k) {
            const RawCorner& r = chunk.corners[k];
            ObjCorner c;
            c.vertex = resolve(r.field[0], positions);
            const std::int32_t uv = middleIsNormal ? 0 : r.field[1];
            const std::int32_t normal = middleIsNormal && r.field[1] != 0 ? r.field[1] : r.field[2];
            if (middleIsNormal && r.field[1] != 0 && r.field[2] != 0) return declineAt("a face corner of two normals");
            if (uv != 0) c.uv = resolve(uv, uvs), ++withUV;
            if (normal != 0) c.normal = resolve(normal, normals), ++withNormal;
            mesh.corners.push_back(c);
        }
        if ((withUV != 0 && withUV != raw.count) || (withNormal != 0 && withNormal != raw.count))
            return declineAt("a face with texture coordinates or normals at some corners only");
        face.hasUVs = withUV != 0;
        face.hasNormals = withNormal != 0;
        if (!mesh.faces.empty() && (mesh.hasUVs != face.hasUVs || mesh.hasNormals != face.hasNormals)) mesh.mixed = true;
        mesh.hasUVs = mesh.hasUVs || face.hasUVs;
        mesh.hasNormals = mesh.hasNormals || face.hasNormals;
        if (outOfRangeLine_ == 0 && outOfRange(mesh, face)) outOfRangeLine_ = line_;
        mesh.faces.push_back(face);
        ++out_.faces;
    }

    bool outOfRange(const ObjMesh& mesh, const ObjFace& face) const {
        for (std::uint32_t k = face.first; k < face.first + face.count; ++k) {
            const ObjCorner& c = mesh.corners[k];
            if (c.vertex >= totals_.positions || (face.hasUVs && c.uv >= totals_.uvs) ||
                (face.hasNormals && c.normal >= totals_.normals))
                return true;
        }
        return false;
    }

    void createMesh(const std::string& name) {
        out_.meshes.push_back(ObjMesh{name, -1, {}, {}, false, false, false});
        current_.mesh = static_cast<int>(out_.meshes.size() - 1);
        // A mesh made before any object belongs to none, and is never part of the scene.
        if (current_.object >= 0)
            out_.objects[static_cast<std::size_t>(current_.object)].meshes.push_back(
                static_cast<std::uint32_t>(current_.mesh));
    }

    void createObject(const std::string& name) {
        out_.objects.push_back(ObjObject{name, {}});
        current_.object = static_cast<int>(out_.objects.size() - 1);
        firstObject_.add(current_.object);
        createMesh(name);
        if (current_.material >= 0) out_.meshes[static_cast<std::size_t>(current_.mesh)].material = current_.material;
    }

    // An object of an earlier name is taken up again, keeping the current mesh.
    void objectName(const std::string& name) {
        const int found = firstObject_.find(name);
        if (found >= 0) current_.object = found;
        else createObject(name);
    }

    // A group makes a new object whenever its name changes, even to an earlier name.
    void groupName(const std::string& name) {
        if (name == activeGroup_) return;
        createObject(name);
        activeGroup_ = name;
    }

    void useMaterial(const std::string& name) {
        const auto found = materials_.index.find(name);
        if (found == materials_.index.end()) return declineAt("a material the libraries did not make");
        const int index = found->second;
        if (index == current_.material) return;
        current_.material = index;
        bool newMesh = current_.mesh < 0;
        if (!newMesh) {
            const ObjMesh& mesh = out_.meshes[static_cast<std::size_t>(current_.mesh)];
            newMesh = mesh.material >= 0 && mesh.material != index && !mesh.faces.empty();
        }
        if (newMesh) createMesh(name);
        out_.meshes[static_cast<std::size_t>(current_.mesh)].material = index;
    }

    // A library's last new material goes to the current mesh; its last material of
    // any kind becomes current.
    void library() {
        if (libraries_ >= materials_.libraries.size()) return declineAt("a material library not read");
        const ObjLibraryEffect& effect = materials_.libraries[libraries_++];
        if (effect.created >= 0 && current_.mesh >= 0)
            out_.meshes[static_cast<std::size_t>(current_.mesh)].material = effect.created;
        if (effect.current >= 0) current_.material = effect.current;
    }

    ObjText& out_;
    const ObjMaterialTable& materials_;
    std::size_t libraries_ = 0;
    ObjDecline& decline_;
    Counts base_;
    Run run_;  // the room still to make for the run that begins with the next face
    std::size_t line_ = 0;
    struct {
        int object = -1, mesh = -1, material = -1;
    } current_;
    std::string activeGroup_;
    FirstObjects firstObject_;
    Counts totals_;                  // of the whole file
    std::size_t outOfRangeLine_ = 0;  // of the first face with an index out of range; 0: none
};

}  // namespace

unsigned int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned int>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

struct ObjParse::Chunks {
    std::vector<Chunk> chunks;
    ObjDecline decline;
};

ObjParse::~ObjParse() = default;

ObjParse::ObjParse(const char* text, std::size_t size, unsigned int threads) : chunks_(new Chunks) {
    ObjDecline& decline = chunks_->decline;
    // Assimp reads a file of fewer than 16 bytes as an error, and a last line without
    // its end differently by the file's size.
    if (size < 16) {
        decline.reason = "a file of fewer than 16 bytes";
        return;
    }
    if (text[size - 1] != '\n') {
        decline.reason = "its last line has no end";
        return;
    }
    const std::vector<std::size_t> starts = chunkStarts(text, size, threads);
    std::vector<Chunk>& chunks = chunks_->chunks;
    chunks.resize(starts.size() - 1);
    std::vector<std::exception_ptr> errors(chunks.size());
    auto run = [&](std::size_t i) {
        try {
            ChunkParser parser(chunks[i]);
            parser.fileStart = text;
            parser.parse(text + starts[i], text + starts[i + 1]);
            chunks[i].lines = parser.lines();
        } catch (...) {
            errors[i] = std::current_exception();  // out of memory, as a rule
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < chunks.size(); ++i) workers.emplace_back(run, i);
    run(0);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    std::size_t firstLine = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.decline.declined()) {
            decline = chunk.decline;
            decline.line += firstLine;
            return;
        }
        firstLine += chunk.lines;
    }
}

const ObjDecline& ObjParse::decline() const { return chunks_->decline; }

std::vector<std::string> ObjParse::materialLines() const {
    std::vector<std::string> lines;
    const std::string* used = nullptr;  // a repeated "usemtl" changes nothing
    for (const Chunk& chunk : chunks_->chunks)
        for (const Event& event : chunk.events) {
            if (event.kind != EventKind::MaterialLibrary && event.kind != EventKind::UseMaterial) continue;
            const std::string& name = chunk.names[event.index];
            if (event.kind == EventKind::MaterialLibrary) {
                lines.push_back(name);
                used = nullptr;
            } else if (event.kind == EventKind::UseMaterial && !(used && *used == name)) {
                lines.push_back("usemtl " + name);
                used = &name;
            }
        }
    return lines;
}

ObjText ObjParse::join(const ObjMaterialTable& materials, ObjDecline& decline) {
    ObjText out;
    decline = chunks_->decline;
    if (decline.declined()) return out;
    Joiner joiner(out, materials, decline, chunks_->chunks);
    std::size_t firstLine = 0;
    for (Chunk& chunk : chunks_->chunks) {
        joiner.join(chunk, firstLine);
        if (decline.declined()) return out;
        firstLine += chunk.lines;
        chunk = Chunk();  // its share of memory back before the next is joined
    }
    joiner.finish();
    if (!decline.declined() && out.faces == 0) decline.reason = "no face";
    return out;
}
