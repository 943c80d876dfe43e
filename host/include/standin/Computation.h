#pragma once
// What the application shows of a long computation (MComputation), for the host
// program and tests: every begin, progress range, progress and end reaches the
// observer. An interrupt (the user's Esc) is injected as a fault of
// "MComputation::isInterruptRequested": a faulty check answers true.
#include <functional>

namespace standin {

struct ComputationEvent {
    // Check: the plug-in asked whether the user interrupts, as it does before each
    // step of its work; what a host sees of its progress at every interface level.
    enum Kind { Begin, Range, Progress, Check, End };
    Kind kind;
    int value;    // the progress (Progress), else 0
    int minimum;  // the range at the time of the event
    int maximum;
};

using ComputationObserver = std::function<void(const ComputationEvent&)>;

// Replaces the observer; an empty one stops the reports.
void setComputationObserver(ComputationObserver observer);

}  // namespace standin
