#include "common/safe_open.h"

#include "common/model_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SafeFile::SafeFile(const std::string& path, const ModelFolder* folder) { open(path, folder); }

void SafeFile::open(const std::string& path, const ModelFolder* folder) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return refuse(nonRegularKind(info.st_mode));
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return fail();
    if (::fstat(fd_, &info) != 0) return fail();
    if (!S_ISREG(info.st_mode)) return refuse(nonRegularKind(info.st_mode));
    if (folder) {
        const std::string why = folder->placeProblem(resolvedPath("/proc/self/fd/" + std::to_string(fd_)));
        if (!why.empty()) return refuse(why);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail();
}

SafeFile::~SafeFile() {
    if (fd_ >= 0) ::close(fd_);
}

int SafeFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool SafeFile::readAll(std::string& text) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size > 0) text.reserve(text.size() + static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            problem_ = std::strerror(errno);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void SafeFile::refuse(const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    problem_ = why;
    refused_ = true;
}

void SafeFile::fail() {
    problem_ = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
