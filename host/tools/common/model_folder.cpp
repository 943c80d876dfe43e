#include "common/model_folder.h"

#include "common/safe_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string resolvedPath(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

const char* nonRegularKind(unsigned int mode) {
    if (S_ISDIR(mode)) return "a folder, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

std::string regularFileProblem(const std::string& path) { return SafeFile(path).problem(); }

ModelFolder::ModelFolder(const std::string& model, bool allowOutsidePaths)
    : folder_(resolvedPath(folderOf(model))), model_(resolvedPath(model)), allowOutside_(allowOutsidePaths) {
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

std::string ModelFolder::placeProblem(const std::string& real) const {
    if (allowOutside_ || real.empty() || real == model_ || real.compare(0, folder_.size(), folder_) == 0)
        return std::string();
    return "outside the model's folder (--allow-outside-paths lets it be read)";
}

std::string ModelFolder::refusal(const std::string& file) const {
    struct stat info;
    if (stat(file.c_str(), &info) != 0) return std::string();
    if (!S_ISREG(info.st_mode)) return nonRegularKind(info.st_mode);
    return placeProblem(resolvedPath(file));
}
