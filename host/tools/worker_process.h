#pragma once
// osghost's work in a child process: a crash inside a model reader becomes a message
// instead of a dead host, the worker dies with osghost, and the signals that ask
// osghost to stop reach the worker.

// The phase the worker is in, as osghost's timers name it ("import", "export", ...);
// told to the supervisor, which names it if the worker is ended by a signal.
void enterPhase(const char* phase);

struct WorkerEnd {
    bool isWorker = false;   // this process is the worker (or no worker could be made): do the work
    int exitStatus = 0;      // the worker's, when it exited
    int signal = 0;          // the signal that ended it, or 0
    char phase[32] = {};     // the phase it was in then
};

// Forks the worker and, in osghost, waits for it while passing SIGINT, SIGTERM and
// SIGHUP on to it.
WorkerEnd runWorker();
