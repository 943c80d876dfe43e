// What Assimp 5.2's OBJ reader does with a model's material lines, without its reader:
// that one fills a 16 MiB buffer for any file, several milliseconds for a small model.
#include "obj/mtl_library.h"

#include <assimp/IOStream.hpp>
#include <assimp/ObjMaterial.h>
#include <assimp/fast_atof.h>
#include <assimp/material.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <strings.h>

namespace {

// What Assimp's number parser throws, where Assimp's own reader would fail.
struct Refused : std::invalid_argument {
    template <typename... Parts>
    explicit Refused(Parts&&...) : std::invalid_argument("refused") {}
};

// A library Assimp's reader would read otherwise than this one.
struct Declined {
    std::string reason;
};

// A library on which Assimp's reader fails, with its message.
struct Fails {
    std::string reason;
};

// Assimp's strings hold at most 1,023 bytes and its word buffers 1,024; what comes
// near is left to it.
constexpr std::size_t kMaxText = 1000;
// Larger libraries, and longer lines, are not what a model brings; Assimp reads them.
constexpr std::size_t kMaxLibrary = std::size_t{64} << 20;
constexpr std::size_t kMaxLine = std::size_t{64} << 10;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }

// Assimp's material record, with its defaults.
struct Material {
    std::string name;
    aiColor3D ambient{0, 0, 0}, diffuse{0.6f, 0.6f, 0.6f}, specular{0, 0, 0}, emissive{0, 0, 0};
    aiColor3D transparent{1, 1, 1};
    float alpha = 1.0f, shininess = 0.0f, ior = 1.0f, bumpMultiplier = 1.0f;
    int illumination = 1;
    // By the order their properties are added in.
    enum Map { Diffuse, Ambient, Emissive, Specular, Bump, Normal, Displacement, Opacity, Specularity, MapCount };
    std::string maps[MapCount];
    bool clamp[MapCount] = {};
};

// A texture statement's keyword, as Assimp's reader tells them apart.
struct MapKeyword {
    const char* keyword;
    Material::Map map;
};
const MapKeyword kMapKeywords[] = {
    {"map_kd", Material::Diffuse},       {"map_ka", Material::Ambient},        {"map_ks", Material::Specular},
    {"map_disp", Material::Displacement}, {"disp", Material::Displacement},     {"map_d", Material::Opacity},
    {"map_emissive", Material::Emissive}, {"map_ke", Material::Emissive},       {"map_bump", Material::Bump},
    {"bump", Material::Bump},            {"map_kn", Material::Normal},         {"map_ns", Material::Specularity},
};

// The words of a line, and where each begins in it.
struct Words {
    std::vector<std::string> words;
    std::vector<std::size_t> starts;
    std::size_t size() const { return words.size(); }
    const std::string& operator[](std::size_t i) const {
        static const std::string none;
        return i < words.size() ? words[i] : none;
    }
};

Words splitWords(const std::string& line) {
    Words out;
    for (std::size_t i = 0; i < line.size();) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !isBlank(line[end])) ++end;
        if (end - i >= kMaxText) throw Declined{"a word too long"};
        out.starts.push_back(i);
        out.words.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

// A number as Assimp reads the word (an empty one where the line ends first).
float number(const std::string& word) { return Assimp::fast_atof<Refused>(word.c_str()); }
// A statement of one value reads no word as 0.
float value(const std::string& word) { return word.empty() ? 0.0f : number(word); }

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

class Libraries {
public:
    Libraries(const std::string& path, Assimp::IOSystem& files) : path_(path), files_(files) {
        add(AI_DEFAULT_MATERIAL_NAME);
    }

    void use(const std::string& name) {
        if (name.empty() || name.size() >= kMaxText) throw Declined{"a material name Assimp's reader reads its own way"};
        if (current_ >= 0 && materials_[static_cast<std::size_t>(current_)].name == name) return;
        const auto found = index_.find(name);
        current_ = found != index_.end() ? found->second : add(name);
    }

    // The library's material last made anew, or -1.
    int read(const std::string& line) {
        // The name is the rest of the line after "mtllib" and its blanks.
        std::size_t at = 0;
        while (at < line.size() && !isBlank(line[at])) ++at;
        while (at < line.size() && isBlank(line[at])) ++at;
        const std::string name = line.substr(at);
        if (name.empty()) return -1;
        std::string file = name;
        if (files_.StackSize() > 0) {
            std::string folder = files_.CurrentDirectory();
            if (folder.empty() || folder.back() != '/') folder += '/';
            file = folder + name;
        }
        // Assimp's reader would be served its own stand-in for the model there.
        if (file == path_) throw Declined{"a material library named as the model"};
        // Where the first name fails, Assimp's reader tries others of its own.
        Assimp::IOStream* stream = files_.Open(file.c_str(), "rb");
        if (!stream) throw Declined{"a material library not found as named"};
        std::string text;
        try {
            const std::size_t size = stream->FileSize();
            if (size > kMaxLibrary) throw Declined{"a large material library"};
            // Assimp's reader refuses these as too small to be text (and loses the stream).
            if (size > 0 && size < 8) throw Fails{"its materials: File is too small"};
            text.resize(size);
            if (size > 0 && stream->Read(&text[0], 1, size) != size) throw Declined{"a material library not read whole"};
        } catch (...) {
            files_.Close(stream);
            throw;
        }
        files_.Close(stream);
        return parse(text);
    }

    int current() const { return current_; }
    const std::vector<Material>& materials() const { return materials_; }

private:
    int add(const std::string& name) {
        materials_.emplace_back();
        materials_.back().name = name;
        const int at = static_cast<int>(materials_.size()) - 1;
        index_.emplace(name, at);
        return at;
    }

    Material& currentMaterial() {
        if (current_ < 0) throw Declined{"a material statement before any material"};
        return materials_[static_cast<std::size_t>(current_)];
    }

    int parse(const std::string& text) {
        // Assimp's reader makes the text UTF-8 first (UTF-16 and UTF-32 hold NUL bytes);
        // its line ends include NUL and form feed, and trimming names takes in vertical
        // tabs.
        if (text.compare(0, 3, "\xef\xbb\xbf") == 0) throw Declined{"a material library with a byte order mark"};
        for (char c : text)
            if (c == '\0' || c == '\f' || c == '\v') throw Declined{"a NUL, form feed or vertical tab in a material library"};
        int created = -1;
        for (std::size_t at = 0, first = 1; at < text.size(); first = 0) {
            std::size_t end = at;
            while (end < text.size() && !isLineEnd(text[end])) ++end;
            // Each line is read from its first word, but the file's very first line from
            // its first byte: a blank there makes it a line read over.
            std::size_t begin = at;
            if (!first)
                while (begin < end && isBlank(text[begin])) ++begin;
            if (end - begin > kMaxLine) throw Declined{"a line too long in a material library"};
            if (begin < end && !(first && isBlank(text[begin]))) statement(text.substr(begin, end - begin), created);
            at = end + 1;
        }
        return created;
    }

    void statement(const std::string& line, int& created) {
        if (line[0] == '#') return;
        const Words words = splitWords(line);
        const std::string& keyword = words[0];
        if (keyword == "newmtl") return newMaterial(line, created);
        if (keyword.size() == 2 && (keyword[0] == 'K' || keyword[0] == 'k')) {
            Material& m = currentMaterial();
            aiColor3D* colour = keyword[1] == 'a'   ? &m.ambient
                                : keyword[1] == 'd' ? &m.diffuse
                                : keyword[1] == 's' ? &m.specular
                                : keyword[1] == 'e' ? &m.emissive
                                                    : nullptr;
            if (!colour) throw Declined{"an unknown statement in a material library"};
            return readColour(line, words, *colour);
        }
        if (keyword == "Tf") return readColour(line, words, currentMaterial().transparent);
        if (keyword == "Tr") {
            const float d = value(words[1]);
            currentMaterial().alpha = 1.0f - d;
            return;
        }
        if (keyword == "d") {
            currentMaterial().alpha = value(words[1]);
            return;
        }
        if (keyword == "Ns" || keyword == "ns") {
            currentMaterial().shininess = value(words[1]);
            return;
        }
        if (keyword == "Ni" || keyword == "ni") {
            currentMaterial().ior = value(words[1]);
            return;
        }
        if (keyword == "illum") {
            if (words[1].size() > 9) throw Declined{"an illumination model too long"};
            currentMaterial().illumination = std::atoi(words[1].c_str());
            return;
        }
        // Assimp's reader tells a texture statement by its first letter (and "disp" by
        // its first four), then by the whole keyword in any case.
        for (const MapKeyword& map : kMapKeywords)
            if (keyword[0] == map.keyword[0] && strcasecmp(keyword.c_str(), map.keyword) == 0 &&
                (keyword[0] != 'd' || keyword.compare(0, 4, "disp") == 0))
                return readMap(line, words, map.map);
        throw Declined{"an unknown statement in a material library"};
    }

    void newMaterial(const std::string& line, int& created) {
        std::string name = AI_DEFAULT_MATERIAL_NAME;
        if (splitWords(line).size() > 1) {
            const std::size_t blank = line.find_first_of(" \t");
            name = trimmed(line.substr(line.find_first_not_of(" \t", blank)));
        }
        if (name.size() >= kMaxText) throw Declined{"a material name too long"};
        const auto found = index_.find(name);
        if (found != index_.end()) {
            current_ = found->second;
            return;
        }
        current_ = created = add(name);
    }

    // Red, and green and blue where a blank follows it: 0 where the line ends first.
    void readColour(const std::string& line, const Words& words, aiColor3D& colour) {
        currentMaterial();
        const float r = number(words[1]);
        float g = 0.0f, b = 0.0f;
        if (words.size() > 1 && words.starts[1] + words[1].size() < line.size()) {
            g = number(words[2]);
            b = number(words[3]);
        }
        colour = aiColor3D(r, g, b);
    }

    // Options first (each skipped with as many words as it takes), then the rest of the
    // line is the file's name.
    void readMap(const std::string& line, const Words& words, Material::Map map) {
        Material& m = currentMaterial();
        bool clamp = false;
        std::size_t at = 1;
        const auto is = [](const std::string& word, const char* option) {
            return strncasecmp(word.c_str(), option, std::strlen(option)) == 0;
        };
        while (at < words.size() && words[at][0] == '-') {
            const std::string& option = words[at];
            std::size_t skip = 1;
            if (is(option, "-clamp")) {
                clamp = strncasecmp(words[at + 1].substr(0, 2).c_str(), "on", 2) == 0;
                skip = 2;
            } else if (is(option, "-type")) {
                throw Declined{"a reflection map type"};
            } else if (is(option, "-bm")) {
                m.bumpMultiplier = number(words[at + 1]);
                skip = 2;
            } else if (is(option, "-blendu") || is(option, "-blendv") || is(option, "-boost") || is(option, "-texres") ||
                       is(option, "-imfchan")) {
                skip = 2;
            } else if (is(option, "-mm")) {
                skip = 3;
            } else if (is(option, "-o") || is(option, "-s") || is(option, "-t")) {
                skip = 4;
            }
            at += skip;
        }
        m.clamp[map] = clamp;
        m.maps[map] = at < words.size() ? line.substr(words.starts[at]) : std::string();
        if (m.maps[map].size() >= kMaxText) throw Declined{"a texture name too long"};
    }

    const std::string& path_;
    Assimp::IOSystem& files_;
    std::vector<Material> materials_;
    std::map<std::string, int> index_;
    int current_ = -1;
};

void addMappingMode(aiMaterial& m, aiTextureType type) {
    const int clamp = aiTextureMapMode_Clamp;
    m.AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_U(type, 0));
    m.AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_V(type, 0));
}

// The properties Assimp's reader gives a material, in its order.
aiMaterial* made(const Material& from) {
    auto m = std::make_unique<aiMaterial>();
    const aiString name(from.name);
    m->AddProperty(&name, AI_MATKEY_NAME);
    const int shading = from.illumination == 0   ? aiShadingMode_NoShading
                        : from.illumination == 2 ? aiShadingMode_Phong
                                                 : aiShadingMode_Gouraud;
    m->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    m->AddProperty(&from.illumination, 1, AI_MATKEY_OBJ_ILLUM);
    m->AddProperty(&from.ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    m->AddProperty(&from.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    m->AddProperty(&from.specular, 1, AI_MATKEY_COLOR_SPECULAR);
    m->AddProperty(&from.emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    m->AddProperty(&from.shininess, 1, AI_MATKEY_SHININESS);
    m->AddProperty(&from.alpha, 1, AI_MATKEY_OPACITY);
    m->AddProperty(&from.transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    // No statement read here sets it.
    const float anisotropy = 0.0f;
    m->AddProperty(&anisotropy, 1, AI_MATKEY_ANISOTROPY_FACTOR);
    m->AddProperty(&from.ior, 1, AI_MATKEY_REFRACTI);
    struct Slot {
        Material::Map map;
        aiTextureType type;
        bool clamps;
        bool bumpMultiplier;
    };
    static const Slot kSlots[] = {
        {Material::Diffuse, aiTextureType_DIFFUSE, true, false},
        {Material::Ambient, aiTextureType_AMBIENT, true, false},
        {Material::Emissive, aiTextureType_EMISSIVE, false, false},
        {Material::Specular, aiTextureType_SPECULAR, true, false},
        {Material::Bump, aiTextureType_HEIGHT, true, true},
        {Material::Normal, aiTextureType_NORMALS, true, true},
        {Material::Displacement, aiTextureType_DISPLACEMENT, true, false},
        {Material::Opacity, aiTextureType_OPACITY, true, false},
        {Material::Specularity, aiTextureType_SHININESS, true, false},
    };
    const int uvwIndex = 0;
    for (const Slot& slot : kSlots) {
        const std::string& file = from.maps[slot.map];
        if (file.empty()) continue;
        const aiString texture(file);
        m->AddProperty(&texture, _AI_MATKEY_TEXTURE_BASE, slot.type, 0);
        m->AddProperty(&uvwIndex, 1, _AI_MATKEY_UVWSRC_BASE, slot.type, 0);
        if (slot.bumpMultiplier && from.bumpMultiplier != 1.0f)
            m->AddProperty(&from.bumpMultiplier, 1, _AI_MATKEY_OBJ_BUMPMULT_BASE, slot.type, 0);
        if (slot.clamps && from.clamp[slot.map]) addMappingMode(*m, slot.type);
    }
    return m.release();
}

}  // namespace

MtlReading readMtlLibraries(const std::string& path, const std::vector<std::string>& lines, Assimp::IOSystem& files,
                            std::vector<aiMaterial*>& materials, ObjMaterialTable& table, ObjDecline& decline) {
    // Assimp's reader looks for a library in the model's folder, on the file system's
    // stack for the length of the import.
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!folder.empty()) files.PushDirectory(folder);
    struct Pop {
        Assimp::IOSystem& files;
        ~Pop() {
            if (files.StackSize() > 0) files.PopDirectory();
        }
    } pop{files};

    Libraries libraries(path, files);
    struct Effect {
        int before, after;
    };
    std::vector<Effect> effects;
    try {
        for (const std::string& line : lines) {
            if (line.compare(0, 7, "usemtl ") == 0) {
                libraries.use(line.substr(7));
                continue;
            }
            // As a mesh made just before the library and one made just after it show it:
            // a library's new materials go to the current mesh.
            const int was = libraries.current() < 0 ? 0 : libraries.current();
            const int created = libraries.read(line);
            effects.push_back({created >= 0 ? created : was, libraries.current() < 0 ? 0 : libraries.current()});
        }
    } catch (const Fails& fails) {
        decline.reason = fails.reason;
        return MtlReading::Declined;
    } catch (const Declined& declined) {
        decline.reason = declined.reason;
        return MtlReading::Left;
    } catch (const Refused&) {
        decline.reason = "a number Assimp's reader refuses in a material library";
        return MtlReading::Left;
    }

    // From here as the scene Assimp's reader would make shows it.
    const std::vector<Material>& records = libraries.materials();
    for (std::size_t i = 0; i < records.size(); ++i) table.index.emplace(records[i].name, static_cast<int>(i));
    int current = 0;
    std::size_t library = 0;
    for (const std::string& line : lines) {
        if (line.compare(0, 7, "usemtl ") == 0) {
            const auto found = table.index.find(line.substr(7));
            current = found == table.index.end() ? -1 : found->second;
            continue;
        }
        const Effect& effect = effects[library++];
        // 0 is the default material, and also what a mesh of no material shows.
        if (current < 0 || effect.after <= 0) {
            decline.reason = "a material library that leaves no material current, or the default one";
            return MtlReading::Declined;
        }
        table.libraries.push_back({effect.after, effect.before != current ? effect.before : -1});
        current = effect.after;
    }
    for (const Material& m : records) materials.push_back(made(m));
    return MtlReading::Made;
}
