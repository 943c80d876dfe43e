#pragma once
// osghost's work in a child process: a crash inside a model reader becomes a message
// instead of a dead host, the worker dies with osghost, and the signals that ask
// osghost to stop reach the worker.

// The phase the worker is in, as osghost's timers name it ("import", "export", ...);
// told to the supervisor, which names it if the worker is ended by a signal.
void enterPhase(const char* phase);

#include <cstdint>

struct WorkerLimits {
    double seconds = 0;            // the worker is stopped after this long; 0: no limit
    std::uint64_t addressSpace = 0;  // bytes of address space the worker may map; 0: no limit
};

// Half the machine's physical memory: a model that asks for more ends in
// "out of memory" rather than in the machine swapping.
std::uint64_t defaultAddressSpace();

struct WorkerEnd {
    bool isWorker = false;   // this process is the worker: do the work
    int forkError = 0;       // the errno of a fork that failed: there is no worker
    int exitStatus = 0;      // the worker's, when it exited
    int signal = 0;          // the signal that ended it, or 0
    bool timedOut = false;   // osghost stopped it at WorkerLimits::seconds
    char phase[32] = {};     // the phase it was in then
};

// Forks the worker, which gets the address-space limit, and, in osghost, waits for it
// while passing SIGINT, SIGTERM and SIGHUP on to it and stopping it at the time limit.
WorkerEnd runWorker(const WorkerLimits& limits);

// The worker's end once its work is done: what it wrote is flushed, and the process
// ends with status without freeing piece by piece what it holds (the host scene above
// all), which the system takes back whole. Returns status instead, for the usual exit,
// where a flush fails, so that the exit tries again, and under AddressSanitizer, whose
// leak check runs at exit.
int leaveWorker(int status);
