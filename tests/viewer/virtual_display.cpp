#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int kStartSeconds = 10;

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

// Waits up to the deadline for the server to write its display number and a line end.
// Empty when it exits first or the time runs out.
std::string readDisplayNumber(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    std::string number;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::string();
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) return std::string();
        if (c == '\n') return number;
        number += c;
    }
}

// The server's last line that says something; it marks its error lines "(EE)".
std::string lastMessage(const std::string& text) {
    std::istringstream lines(text);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        for (std::size_t mark; (mark = line.find("(EE)")) != std::string::npos;) line.erase(mark, 4);
        const std::size_t begin = line.find_first_not_of(" \t\r");
        if (begin != std::string::npos) last = line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
    }
    return last;
}

std::string readFrom(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// An unnamed file for the server's standard error, read if it fails to start.
int errorFile() {
    std::string name = "/tmp/osgexport-xvfb-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        failure_ = "no Xvfb program on PATH (Debian package xvfb)";
        return;
    }
    int numberPipe[2];
    if (pipe2(numberPipe, O_CLOEXEC) != 0) {
        failure_ = "cannot make a pipe for Xvfb";
        return;
    }
    const int errors = errorFile();
    const std::string displayFd = std::to_string(numberPipe[1]);
    std::vector<std::string> args{xvfb, "-displayfd", displayFd, "-screen", "0", "320x240x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that dies without its destructor takes the server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        fcntl(numberPipe[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || errors < 0 ||
            dup2(errors, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(numberPipe[1]);
    if (pid_ < 0) {
        failure_ = "cannot start Xvfb: fork failed";
    } else {
        const std::string number = readDisplayNumber(numberPipe[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        } else {
            const bool wasRunning = stop();
            const std::string said = errors < 0 ? std::string() : lastMessage(readFrom(errors));
            failure_ = (wasRunning ? "Xvfb did not take connections within " + std::to_string(kStartSeconds) + " s"
                                   : std::string("Xvfb exited at start")) +
                       (said.empty() ? std::string() : ": " + said);
        }
    }
    close(numberPipe[0]);
    if (errors >= 0) close(errors);
}

VirtualDisplay::~VirtualDisplay() { stop(); }

bool VirtualDisplay::stop() {
    if (pid_ <= 0) return false;
    int status = 0;
    const bool wasRunning = waitpid(pid_, &status, WNOHANG) == 0;
    if (wasRunning) kill(pid_, SIGTERM);
    for (int waited = 0; wasRunning && waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
        if (waited == 200) kill(pid_, SIGKILL);  // after 2 s
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return wasRunning;
}
