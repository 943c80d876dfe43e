#pragma once
// The files an export writes, and the only place that calls the platform for them:
// the scene file is either complete or left exactly as it was, and the run log is
// never written through a link.
#include <osg/Node>
#include <osgDB/Options>

#include <fstream>
#include <string>
#include <vector>

// The extensions of OpenSceneGraph's own formats, the only ones written, for messages.
extern const char* const kSupportedExtensions;

// True when target's extension is one of them, in any letter case.
bool isSupportedTarget(const std::string& target);

// Writes root in the format of target's extension to a temporary file beside it and
// renames that onto target once every byte, the sync and the close have succeeded.
// A symbolic link as target is followed, also to a file that does not exist yet: the
// file it names is written and the link stays. Temporary files are named
// ".NAME.part-XXXXXXXX" (NAME shortened to fit the file system's name limit); those a
// killed export left beside the same target are removed first. On failure nothing of
// the attempt remains, error says why and false is returned.
bool writeSceneFile(const osg::Node& root, const std::string& target, const osgDB::Options& options,
                    std::string& error);

// Copies the regular file source onto target the way writeSceneFile writes: through a
// temporary file beside it, renamed onto it when complete, links followed and only a
// regular file replaced. A target that is source already is left as it is.
bool copyFileSafely(const std::string& source, const std::string& target, std::string& error);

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

// While one lives on a thread, a write beyond the process's file-size limit fails
// (EFBIG) instead of the limit's signal ending the process.
class FileSizeSignalGuard {
public:
    FileSizeSignalGuard() noexcept;
    ~FileSizeSignalGuard();
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    alignas(16) unsigned char savedMask_[256];  // the thread's signal mask before
    bool blocked_ = false;                      // this guard blocked the signal
};
