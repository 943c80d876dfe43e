#include "common/texture_files.h"

#include "common/printable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

namespace {

bool hasDriveLetter(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// ASCII letters only: other bytes are parts of UTF-8 characters.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The path with its folders resolved and its file name kept: where the file is a link,
// the link's name, not its target's, names the image.
std::string absoluteFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = resolvedPath(slash == 0 ? "/" : path.substr(0, slash));
    return (folder == "/" ? "" : folder) + "/" + path.substr(slash + 1);
}

}  // namespace

TextureFiles::TextureFiles(const std::string& model, bool allowOutsidePaths) : folder_(model, allowOutsidePaths) {}

bool TextureFiles::usable(const std::string& path, std::vector<std::string>& refused) const {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return false;
    const std::string real = resolvedPath(path);
    const std::string problem = regularFileProblem(path);
    std::string refusal;
    if (!problem.empty()) refusal = (real.empty() ? path : real) + ": " + problem;
    else if (!folder_.placeProblem(real).empty())
        refusal = "found only outside the model's folder, as " + real + " (--allow-outside-paths lets it be read)";
    if (refusal.empty()) return true;
    if (std::find(refused.begin(), refused.end(), refusal) == refused.end()) refused.push_back(refusal);
    return false;
}

const std::vector<std::string>& TextureFiles::namesInAnyCase(const std::string& name) const {
    if (!byLowerCase_) {
        std::vector<std::string> entries;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder_.path(), error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path().filename().string());
        std::sort(entries.begin(), entries.end());
        byLowerCase_.emplace();
        for (std::string& entry : entries) (*byLowerCase_)[lowerCase(entry)].push_back(std::move(entry));
    }
    static const std::vector<std::string> kNone;
    const auto found = byLowerCase_->find(lowerCase(name));
    return found == byLowerCase_->end() ? kNone : found->second;
}

// Where a texture that was not found is said to be: beside the model, so that the
// image keeps its name. Where that name is taken, by a link out of the folder say, the
// path goes through the model file instead, which is not a folder: nothing is read.
std::string TextureFiles::missingPath(const std::string& name) const {
    const std::string beside = folder_.path() + name;
    struct stat info;
    if (name.empty() || (lstat(beside.c_str(), &info) != 0 && errno == ENOENT)) return beside;
    return folder_.model() + "/" + name;
}

FoundTexture TextureFiles::find(const std::string& written) const {
    FoundTexture found;
    found.written = written;
    // A drive letter names nothing here: the file is looked for beside the model only.
    const bool drive = hasDriveLetter(written);
    std::string slashed = written.substr(drive ? 2 : 0);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::string name = slashed.substr(slashed.rfind('/') + 1);  // all of it when there is no '/'
    const bool bareName = !drive && name == slashed;
    std::vector<std::string> refused;

    if (!drive && !bareName) {
        const std::string asWritten = slashed[0] == '/' ? slashed : folder_.path() + slashed;
        if (usable(asWritten, refused)) {
            found.path = absoluteFile(asWritten);
            return found;
        }
    }
    if (!name.empty()) {
        std::vector<std::string> candidates{name};
        for (const std::string& entry : namesInAnyCase(name))
            if (entry != name) candidates.push_back(entry);
        for (const std::string& candidate : candidates) {
            if (!usable(folder_.path() + candidate, refused)) continue;
            found.path = folder_.path() + candidate;
            found.elsewhere = !bareName || candidate != name;
            return found;
        }
    }
    found.path = missingPath(name);
    if (name.empty()) found.missing = "it names a folder, not a file";
    else if (refused.empty() && (bareName || drive)) found.missing = "not found beside the model";
    else if (refused.empty()) found.missing = "not found as written or beside the model";
    for (const std::string& refusal : refused)
        found.missing += (found.missing.empty() ? "" : "; ") + refusal;
    return found;
}

std::string textureNote(const TextureUse& use) {
    const FoundTexture& texture = use.texture;
    if (!texture.elsewhere && texture.missing.empty()) return std::string();
    return "texture \"" + printable(texture.written) + "\" of " + use.ownerKind + " \"" + printable(use.ownerName) +
           "\": " + printable(texture.missing.empty() ? "found as " + texture.path : texture.missing);
}
