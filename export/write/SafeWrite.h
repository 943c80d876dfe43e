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

// What a copy of the regular file source would find at target: no file of that name;
// source's own bytes (source itself, or a regular file, not a link, that holds the
// same bytes); or anything else, a symbolic link included, which is never followed.
enum class CopyTarget { Free, HoldsSource, Taken };
CopyTarget copyTargetState(const std::string& source, const std::string& target);

// Copies the regular file source to target through a temporary file beside it, moved
// into place when complete and only where no file of that name is: nothing at target
// is ever replaced or followed, a link neither. A target that holds source already
// (CopyTarget::HoldsSource) is left as it is and counts as done (alreadyThere).
bool copyFileSafely(const std::string& source, const std::string& target, bool& alreadyThere, std::string& error);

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
