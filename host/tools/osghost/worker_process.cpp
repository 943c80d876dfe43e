#include "osghost/worker_process.h"

#include "common/sanitizers.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>

namespace {

// Shared with the worker, which writes its phase there; set up before the fork.
char* sharedPhase = nullptr;
volatile sig_atomic_t workerPid = 0;
volatile sig_atomic_t timedOut = 0;

void forward(int signal) {
    if (workerPid > 0) ::kill(static_cast<pid_t>(workerPid), signal);
}

void stopAtTimeLimit(int) {
    timedOut = 1;
    if (workerPid > 0) ::kill(static_cast<pid_t>(workerPid), SIGKILL);
}

void startTimer(double seconds) {
    if (seconds <= 0) return;
    struct sigaction action {};
    action.sa_handler = stopAtTimeLimit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    struct itimerval timer {};
    timer.it_value.tv_sec = static_cast<time_t>(seconds);
    timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void stopTimer() {
    struct itimerval none {};
    ::setitimer(ITIMER_REAL, &none, nullptr);
}

// False when the limit cannot be set; the worker then does not start.
bool limitAddressSpace(std::uint64_t bytes) {
    if (bytes == 0) return true;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // A lower limit set by the caller stays.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) bytes = limit.rlim_max;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

void forwardStopSignals() {
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void enterPhase(const char* phase) {
    if (!sharedPhase) return;
    std::strncpy(sharedPhase, phase, sizeof WorkerEnd::phase - 1);
}

std::uint64_t defaultAddressSpace() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) / 2 * static_cast<std::uint64_t>(pageSize);
}

WorkerEnd runWorker(const WorkerLimits& limits) {
    WorkerEnd end;
    void* shared = ::mmap(nullptr, sizeof end.phase, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    sharedPhase = shared == MAP_FAILED ? nullptr : static_cast<char*>(shared);
    const pid_t supervisor = ::getpid();
    const pid_t child = ::fork();
    // Without a worker the work would run without its limits, and a crash would take
    // osghost with it.
    if (child < 0) {
        end.forkError = errno;
        return end;
    }
    if (child == 0) {
        // A worker left behind would go on and replace the target after osghost is gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != supervisor) ::_exit(2);
        if (!limitAddressSpace(limits.addressSpace)) {
            static const char kMessage[] = "osghost: cannot limit the address space of its worker process\n";
            (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
            ::_exit(2);
        }
        end.isWorker = true;
        return end;
    }
    workerPid = child;
    forwardStopSignals();
    startTimer(limits.seconds);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) break;
    stopTimer();
    workerPid = 0;
    end.timedOut = timedOut != 0;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (sharedPhase) std::strncpy(end.phase, sharedPhase, sizeof end.phase - 1);
    return end;
}

int leaveWorker(int status) {
    if (kAddressSanitizer) return status;
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    if (!std::cout || !std::cerr || !std::clog || std::fflush(nullptr) != 0) return status;
    ::_exit(status);
}
