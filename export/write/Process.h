#pragma once
// The process the plug-in runs in, as the platform tells it: the cores an export may
// use, and the libraries that must stay loaded in it.

// The cores this process may run on: its CPU affinity (taskset, a container's CPU
// set) where the platform tells it, else what the standard library says; at least 1.
unsigned int usableCores() noexcept;

// Keeps OpenSceneGraph's libraries in the process once the plug-in has loaded them.
// The application links none of them: unloading the plug-in would leave them held by
// the format plug-ins that OpenSceneGraph's registry loaded, and the registry's
// destructor, at the unload or at exit, would unload them under its own feet.
void pinOpenSceneGraph() noexcept;

// Keeps the module this code is linked into (the plug-in) in the process for good:
// for an object of its own that something outside still holds when it is unloaded.
void keepThisModuleLoaded() noexcept;
