#include "osghost/progress_display.h"

#include <standin/Computation.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// Rewrites the line only when the shown percentage changes, so that a scene of many
// small meshes does not spend its time on the terminal.
struct LineState {
    long long meshes = 0;  // expected, for a plug-in that reports no range
    bool ranged = false;   // the plug-in reports a range
    long long checks = 0;
    int shownPercent = -1;
    bool lineOpen = false;
};

void show(LineState& state, const standin::ComputationEvent& event) {
    using Event = standin::ComputationEvent;
    if (event.kind == Event::End) {
        // The last mesh has no check after it.
        if (state.lineOpen && !state.ranged)
            std::fprintf(stderr, "\rosghost: exporting: %lld of %lld meshes (100%%)", state.meshes, state.meshes);
        if (state.lineOpen) std::fputc('\n', stderr);
        state = LineState{state.meshes};
        return;
    }
    long long done = 0, all = 0;
    if (event.kind == Event::Range) state.ranged = true;
    if (event.kind == Event::Progress && event.maximum > event.minimum) {
        done = event.value - event.minimum;
        all = event.maximum - event.minimum;
    } else if (event.kind == Event::Check && !state.ranged && state.meshes > 0) {
        // Each check comes before a mesh: the one before it is done.
        done = std::min(state.checks++, state.meshes);
        all = state.meshes;
    } else {
        return;
    }
    const int percent = static_cast<int>(done * 100 / all);
    if (percent == state.shownPercent) return;
    state.shownPercent = percent;
    state.lineOpen = true;
    std::fprintf(stderr, "\rosghost: exporting: %lld of %lld meshes (%d%%)", done, all, percent);
    std::fflush(stderr);
}

}  // namespace

ProgressDisplay::ProgressDisplay(const std::function<long long()>& meshes) {
    if (!isatty(STDERR_FILENO)) return;
    standin::setComputationObserver([state = LineState{meshes()}](const standin::ComputationEvent& event) mutable {
        show(state, event);
    });
}

ProgressDisplay::~ProgressDisplay() { standin::setComputationObserver(nullptr); }

ImportProgress::ImportProgress() : terminal_(isatty(STDERR_FILENO) != 0) {}

ImportProgress::~ImportProgress() {
    if (shownPercent_ >= 0) std::fputc('\n', stderr);
}

std::function<void(float)> ImportProgress::callback() {
    if (!terminal_) return nullptr;
    return [this](float share) {
        const int percent = static_cast<int>(share * 100.0f);
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
        std::fprintf(stderr, "\rosghost: importing: %d%%", percent);
        std::fflush(stderr);
    };
}
