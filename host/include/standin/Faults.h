#pragma once
// Fault injection: makes a named host operation fail, or throw, so that callers can
// meet failures that no real scene produces.
//
// Operation names are "Class::method", for example "MFnSet::MFnSet" (the
// constructor), "MItMeshPolygon::getPoints" or "MFnPlugin::registerFileTranslator".
// findPlug takes the attribute name too: "MFnDependencyNode::findPlug:color".
#include <maya/MStatus.h>
#include <string>

namespace standin {

struct Fault {
    enum Kind { Fail, Throw, BadAlloc };
    Kind kind = Fail;
    MStatus::MStatusCode code = MStatus::kFailure;  // the status of a Fail
    int skip = 0;   // calls that pass before the first fault
    int count = 1;  // faulty calls after those; -1 for every one
};

void injectFault(const std::string& operation, Fault fault = Fault());
// Removes every fault, stops counting and forgets the counts.
void clearFaults();
// Calls are counted only from countCalls() or the first injectFault() on, so that a
// scene without faults runs at full speed.
void countCalls();
// How often the operation was called since counting started.
int callCount(const std::string& operation);

// Called by every host operation: the status it must report, or it throws
// std::runtime_error (Throw) or std::bad_alloc (BadAlloc).
MStatus::MStatusCode faultPoint(const char* operation);
MStatus::MStatusCode faultPoint(const char* operation, const char* detail);

}  // namespace standin
