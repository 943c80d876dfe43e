#pragma once
// Shows the progress the plug-in reports through the host's computation interface
// as one line on standard error, rewritten in place; only on a terminal.
class ProgressDisplay {
public:
    // Shows nothing unless standard error is a terminal.
    ProgressDisplay();
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
};
