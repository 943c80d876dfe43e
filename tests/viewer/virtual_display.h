#pragma once
// An X server of the tests' own (Xvfb) on a free display number. Tests that run
// side by side each start one; a lock per number, held until the server has exited,
// keeps them from meeting on one number while a server shuts down.
#include <sys/types.h>

#include <string>

class VirtualDisplay {
public:
    // Starts the server and waits until it takes connections; when it cannot,
    // ready() is false and failure() says why.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N", for DISPLAY
    const std::string& failure() const { return failure_; }

private:
    enum class Start { Ready, NumberTaken, Failed };
    Start start(const std::string& xvfb, int number, int lock);
    bool stop();  // false when the server had already exited
    pid_t pid_ = -1;
    int lock_ = -1;
    std::string name_, failure_;
};
