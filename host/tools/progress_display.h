#pragma once
// Shows an export's progress as one line on standard error, rewritten in place; only
// on a terminal. With a progress range (kits from 2018 on) it is the range the plug-in
// reports; without one, the plug-in's checks for an interrupt, one before each mesh,
// counted against the meshes the scene holds.
class ProgressDisplay {
public:
    // Shows nothing unless standard error is a terminal. meshes: the mesh paths the
    // export is expected to convert.
    explicit ProgressDisplay(long long meshes);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
};
