#include <standin/Faults.h>
#include <map>
#include <new>
#include <stdexcept>

namespace standin {
namespace {

struct FaultState {
    bool active = false;
    std::map<std::string, Fault> faults;
    std::map<std::string, int> calls;
};

FaultState& state() {
    static FaultState s;
    return s;
}

MStatus::MStatusCode trigger(const std::string& op) {
    FaultState& s = state();
    ++s.calls[op];
    auto it = s.faults.find(op);
    if (it == s.faults.end()) return MStatus::kSuccess;
    Fault& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return MStatus::kSuccess;
    }
    if (f.count == 0) return MStatus::kSuccess;
    if (f.count > 0) --f.count;
    switch (f.kind) {
    case Fault::Throw: throw std::runtime_error("injected fault in " + op);
    case Fault::BadAlloc: throw std::bad_alloc();
    case Fault::Fail: break;
    }
    return f.code;
}

}  // namespace

void injectFault(const std::string& operation, Fault fault) {
    state().faults[operation] = fault;
    state().active = true;
}

void clearFaults() {
    FaultState& s = state();
    s.faults.clear();
    s.calls.clear();
    s.active = false;
}

void countCalls() { state().active = true; }

int callCount(const std::string& operation) {
    auto it = state().calls.find(operation);
    return it == state().calls.end() ? 0 : it->second;
}

MStatus::MStatusCode faultPoint(const char* operation) {
    if (!state().active) return MStatus::kSuccess;
    return trigger(operation);
}

MStatus::MStatusCode faultPoint(const char* operation, const char* detail) {
    if (!state().active) return MStatus::kSuccess;
    return trigger(std::string(operation) + ":" + detail);
}

}  // namespace standin
