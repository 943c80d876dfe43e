#include "console_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

void occupyStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // The lowest free number is the closed one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

namespace {

bool canBlock(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

}  // namespace

NonBlockingConsole::NonBlockingConsole() {
    std::cout.flush();
    std::cerr.flush();
    for (int fd = 1; fd <= 2; ++fd) {
        if (!canBlock(fd)) continue;
        // A pipe or terminal opened again through its descriptor's name is a new open
        // description: O_NONBLOCK there does not reach the other processes that share
        // the original.
        const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (own < 0) continue;
        const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0 && ::dup2(own, fd) == fd) {
            saved_[fd - 1] = saved;
        } else if (saved >= 0) {
            ::close(saved);
        }
        ::close(own);
    }
}

NonBlockingConsole::~NonBlockingConsole() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd) {
        if (saved_[fd - 1] < 0) continue;
        ::dup2(saved_[fd - 1], fd);
        ::close(saved_[fd - 1]);
    }
    // Lines dropped are dropped; what follows the export is written again.
    std::cout.clear();
    std::cerr.clear();
}
