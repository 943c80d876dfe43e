#include "osghost/console_guard.h"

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

NonBlockingConsole::NonBlockingConsole(bool pluginLinesToError) {
    std::cout.flush();
    std::cerr.flush();
    for (int fd = 1; fd <= 2; ++fd) saved_[fd - 1] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // A pipe or terminal opened again through its descriptor's name is a new open
    // description: O_NONBLOCK there does not reach the other processes that share the
    // original.
    int error = -1;
    if (canBlock(2)) error = ::open(("/proc/self/fd/" + std::to_string(2)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (error >= 0) ::dup2(error, 2);
    const int lines = pluginLinesToError ? (error >= 0 ? error : 2) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (lines >= 0) ::dup2(lines, 1);
    if (error >= 0) ::close(error);
    if (lines >= 0 && lines != error && lines != 2) ::close(lines);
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
