#pragma once
// An X server of the tests' own (Xvfb), on a display number that the server picks
// among the free ones, so that tests running side by side do not meet.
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
    bool stop();  // false when the server had already exited
    pid_t pid_ = -1;
    std::string name_, failure_;
};
