#include "worker_process.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

// Shared with the worker, which writes its phase there; set up before the fork.
char* sharedPhase = nullptr;
volatile sig_atomic_t workerPid = 0;

void forward(int signal) {
    if (workerPid > 0) ::kill(static_cast<pid_t>(workerPid), signal);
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

WorkerEnd runWorker() {
    WorkerEnd end;
    void* shared = ::mmap(nullptr, sizeof end.phase, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    sharedPhase = shared == MAP_FAILED ? nullptr : static_cast<char*>(shared);
    const pid_t supervisor = ::getpid();
    const pid_t child = ::fork();
    if (child <= 0) {
        // A worker left behind would go on and replace the target after osghost is gone.
        if (child == 0 && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != supervisor)) ::_exit(2);
        end.isWorker = true;
        return end;
    }
    workerPid = child;
    forwardStopSignals();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) break;
    workerPid = 0;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (sharedPhase) std::strncpy(end.phase, sharedPhase, sizeof end.phase - 1);
    return end;
}
