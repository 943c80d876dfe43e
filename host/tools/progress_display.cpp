#include "progress_display.h"

#include <standin/Computation.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Rewrites the line only when the shown percentage changes, so that a scene of many
// small meshes does not spend its time on the terminal.
struct LineState {
    int shownPercent = -1;
    bool lineOpen = false;
};

void show(LineState& state, const standin::ComputationEvent& event) {
    using Event = standin::ComputationEvent;
    if (event.kind == Event::End) {
        if (state.lineOpen) std::fputc('\n', stderr);
        state = LineState();
        return;
    }
    if (event.kind != Event::Progress || event.maximum <= event.minimum) return;
    const long long done = event.value - event.minimum, all = event.maximum - event.minimum;
    const int percent = static_cast<int>(done * 100 / all);
    if (percent == state.shownPercent) return;
    state.shownPercent = percent;
    state.lineOpen = true;
    std::fprintf(stderr, "\rosghost: exporting: %lld of %lld meshes (%d%%)", done, all, percent);
    std::fflush(stderr);
}

}  // namespace

ProgressDisplay::ProgressDisplay() {
    if (!isatty(STDERR_FILENO)) return;
    standin::setComputationObserver([state = LineState()](const standin::ComputationEvent& event) mutable {
        show(state, event);
    });
}

ProgressDisplay::~ProgressDisplay() { standin::setComputationObserver(nullptr); }
