#include "scene_model.h"
#include <maya/MComputation.h>
#include <standin/Computation.h>
#include <standin/Faults.h>

namespace standin {
namespace {
ComputationObserver& observer() {
    static ComputationObserver o;
    return o;
}
}  // namespace

void setComputationObserver(ComputationObserver o) { observer() = std::move(o); }

}  // namespace standin

namespace {
void report(standin::ComputationEvent::Kind kind, int value, int minimum, int maximum) {
    if (standin::observer()) standin::observer()({kind, value, minimum, maximum});
}
}  // namespace

MComputation::MComputation() = default;
MComputation::~MComputation() = default;

void MComputation::beginComputation() { beginComputation(false, true, true); }

void MComputation::beginComputation(bool, bool, bool) {
    active_ = true;
    progress_ = minimum_;
    report(standin::ComputationEvent::Begin, 0, minimum_, maximum_);
}

bool MComputation::isInterruptRequested() {
    if (active_) report(standin::ComputationEvent::Check, 0, minimum_, maximum_);
    return active_ && standin::faultPoint("MComputation::isInterruptRequested") != MS::kSuccess;
}

void MComputation::endComputation() {
    if (!active_) return;
    active_ = false;
    report(standin::ComputationEvent::End, 0, minimum_, maximum_);
}

MStatus MComputation::setProgressRange(const int minValue, const int maxValue) {
    if (minValue > maxValue) return MS::kInvalidParameter;
    minimum_ = minValue;
    maximum_ = maxValue;
    report(standin::ComputationEvent::Range, 0, minimum_, maximum_);
    return MS::kSuccess;
}

MStatus MComputation::setProgress(const int value) {
    if (value < minimum_ || value > maximum_) return MS::kInvalidParameter;
    progress_ = value;
    report(standin::ComputationEvent::Progress, value, minimum_, maximum_);
    return MS::kSuccess;
}

int MComputation::progress(MStatus* ReturnStatus) const {
    standin::setStatus(ReturnStatus, MS::kSuccess);
    return progress_;
}
int MComputation::progressMin(MStatus* ReturnStatus) const {
    standin::setStatus(ReturnStatus, MS::kSuccess);
    return minimum_;
}
int MComputation::progressMax(MStatus* ReturnStatus) const {
    standin::setStatus(ReturnStatus, MS::kSuccess);
    return maximum_;
}
MStatus MComputation::setProgressStatus(const MString&) { return MS::kSuccess; }
