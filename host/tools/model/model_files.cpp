#include "model/model_files.h"

#include "common/safe_open.h"
#include "obj/linear_obj_reader.h"

#include <assimp/DefaultIOStream.h>


#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// DefaultIOStream's constructor from an open FILE is for its own IO system only.
class FileStream : public Assimp::DefaultIOStream, public PositionalFile {
public:
    FileStream(FILE* file, const std::string& name) : DefaultIOStream(file, name), descriptor_(fileno(file)) {}
    int descriptor() const override { return descriptor_; }

private:
    int descriptor_;
};

bool readOnly(const char* mode) { return mode && !std::strpbrk(mode, "wa+"); }

}  // namespace

ModelFiles::ModelFiles(const std::string& model, bool allowOutsidePaths) : folder_(model, allowOutsidePaths) {}

// By its resolved name where it has one: Assimp spells one file in several ways.
void ModelFiles::noteRefusal(const std::string& file, const std::string& why) const {
    const std::string real = resolvedPath(file);
    const std::string entry = (real.empty() ? file : real) + ": " + why;
    for (const std::string& earlier : refused_)
        if (earlier == entry) return;
    refused_.push_back(entry);
}

bool ModelFiles::Exists(const char* file) const {
    if (!file) return false;
    const std::string why = folder_.refusal(file);
    if (why.empty()) return DefaultIOSystem::Exists(file);
    noteRefusal(file, why);
    return false;
}

Assimp::IOStream* ModelFiles::Open(const char* file, const char* mode) {
    if (!file || !readOnly(mode)) return nullptr;  // an import never writes
    SafeFile opened(file, &folder_);
    if (!opened.isOpen()) {
        if (opened.refused()) noteRefusal(file, opened.problem());
        return nullptr;
    }
    FILE* stream = fdopen(opened.descriptor(), "rb");
    if (!stream) return nullptr;
    opened.release();
    if (std::find(opened_.begin(), opened_.end(), file) == opened_.end()) opened_.emplace_back(file);
    return new FileStream(stream, file);
}
