#pragma once
#include <functional>
// Shows an export's progress as one line on standard error, rewritten in place; only
// on a terminal. With a progress range (kits from 2018 on) it is the range the plug-in
// reports; without one, the plug-in's checks for an interrupt, one before each mesh,
// counted against the meshes the scene holds.
class ProgressDisplay {
public:
    // Shows nothing unless standard error is a terminal. meshes: counts the mesh paths
    // the export is expected to convert; asked only on a terminal.
    explicit ProgressDisplay(const std::function<long long()>& meshes);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
};

// On a terminal, the share of the import done as one line on standard error; the
// line is ended when the object goes.
class ImportProgress {
public:
    ImportProgress();
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;
    // Empty off a terminal.
    std::function<void(float)> callback();

private:
    bool terminal_ = false;
    int shownPercent_ = -1;
};
