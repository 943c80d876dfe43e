/*
 * Runs a private Xvfb server for as long as a VirtualDisplay object lives. The constructor finds
 * the program, then walks the display numbers, taking a lock file for each before start() forks a
 * server on it. start() learns through a pipe that the server is up, or reads the reason for
 * failure from its captured standard error. stop() ends the server and gives up the lock; the
 * destructor and the failing paths of start() share it.
 */
#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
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
// Above the numbers that desktops and xvfb-run take first.
constexpr int kFirstDisplay = 20, kLastDisplay = 99;

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" also tries
        // "./Xvfb".
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

// The open lock of this display number, or -1 when another test holds it.
int lockDisplay(int number) {
    const std::string path = "/tmp/.osgexport-xvfb-" + std::to_string(number) + ".lock";
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // The lock goes with the open file, not with the file's existence, so the file can stay in
    // /tmp. Deleting it would let two tests lock different files under one path.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Waits up to the deadline for the server to write its display number and a line
// end. False when it exits first or the time runs out.
bool waitUntilReady(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    for (;;) {
        // Recomputed on each pass, so bytes that trickle in or an interrupted poll cannot stretch
        // the total wait beyond the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        // Zero bytes means that every write end is closed, as happens when the server exits.
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
    }
}

// The server's last line that says something; it marks its error lines "(EE)".
std::string lastMessage(const std::string& text) {
    std::istringstream lines(text);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        // With the lines "(EE) no screens" and "(EE) ", the first leaves "no screens" and the
        // second only a blank, so "no screens" stays the result.
        for (std::size_t mark; (mark = line.find("(EE)")) != std::string::npos;) line.erase(mark, 4);
        const std::size_t begin = line.find_first_not_of(" \t\r");
        if (begin != std::string::npos) last = line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
    }
    return last;
}

std::string readFrom(int fd) {
    std::string text;
    char buffer[4096];
    // The server's writes move the file offset it shares with this descriptor, so a plain read
    // would begin at the end. pread takes its own position, the length read so far.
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
    for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
        const int lock = lockDisplay(number);
        if (lock < 0) continue;
        const Start outcome = start(xvfb, number, lock);
        // Ready and Failed both end the search; only a taken number is worth another try.
        if (outcome != Start::NumberTaken) return;
    }
    failure_ = "no free display number from :" + std::to_string(kFirstDisplay) + " to :" + std::to_string(kLastDisplay);
}

VirtualDisplay::Start VirtualDisplay::start(const std::string& xvfb, int number, int lock) {
    // Stored first, so that stop() releases the lock on every failing path.
    lock_ = lock;
    int readyPipe[2];
    if (pipe2(readyPipe, O_CLOEXEC) != 0) {
        failure_ = "cannot make a pipe for Xvfb";
        stop();
        return Start::Failed;
    }
    const int errors = errorFile();
    std::vector<std::string> args{xvfb, ":" + std::to_string(number), "-displayfd", std::to_string(readyPipe[1]),
                                  "-screen", "0", "320x240x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    // These pointers reach into args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that dies without its destructor takes the server with it,
        // and the server holds the number's lock until it is gone.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Clears close-on-exec in the child's copy only, so the server keeps the descriptor number
        // named after -displayfd.
        fcntl(readyPipe[1], F_SETFD, 0);
        fcntl(lock, F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || errors < 0 || dup2(errors, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this end open, a server's exit would not show as end of file and the
    // wait would run to its deadline.
    close(readyPipe[1]);
    Start outcome = Start::Ready;
    if (pid_ < 0) {
        failure_ = "cannot start Xvfb: fork failed";
        outcome = Start::Failed;
        stop();
    } else if (waitUntilReady(readyPipe[0])) {
        name_ = ":" + std::to_string(number);
    } else {
        // Stopped before its errors are read, so the text is complete.
        const bool wasRunning = stop();
        const std::string told = errors < 0 ? std::string() : readFrom(errors);
        const std::string said = lastMessage(told);
        // A server that is no test's own has the number.
        if (!wasRunning && (told.find("already active") != std::string::npos ||
                            told.find("listening sockets") != std::string::npos)) {
            outcome = Start::NumberTaken;
        } else {
            failure_ = (wasRunning ? "Xvfb did not take connections within " + std::to_string(kStartSeconds) + " s"
                                   : std::string("Xvfb exited at start")) +
                       (said.empty() ? std::string() : ": " + said);
            outcome = Start::Failed;
        }
    }
    close(readyPipe[0]);
    if (errors >= 0) close(errors);
    return outcome;
}

VirtualDisplay::~VirtualDisplay() { stop(); }

bool VirtualDisplay::stop() {
    bool wasRunning = false;
    if (pid_ > 0) {
        int status = 0;
        // Zero means still running; the pid means it has exited and is now reaped.
        wasRunning = waitpid(pid_, &status, WNOHANG) == 0;
        if (wasRunning) kill(pid_, SIGTERM);
        for (int waited = 0; wasRunning && waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited == 200) kill(pid_, SIGKILL);  // after 2 s
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Makes a second stop() harmless, as when the destructor follows a failed start.
    pid_ = -1;
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
    return wasRunning;
}
