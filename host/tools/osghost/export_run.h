#pragma once
// One export through the translator's writer, and what its run log tells of it.
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// Enough of a file to tell whether it was written since.
struct FileStamp {
    bool exists = false;
    struct timespec modified {};
    off_t size = 0;
};

FileStamp stampOf(const std::string& path);
// True when the file is there and was not, or differs in size or time.
bool rewritten(const FileStamp& before, const FileStamp& after);

// The run log that the plug-in writes into the current directory; with pid, the one
// it writes beside it when another export holds that one.
std::string runLogPath(long pid = 0);

// Read to explain a failure, never to judge the outcome: names from the scene go into
// the log too.
struct RunLog {
    std::string path;  // the log this export wrote
    bool readable = false;
    std::vector<std::string> errors;           // the lines that begin with "ERROR: "
    std::vector<std::string> textureWarnings;  // those that begin with "WARNING: texture"
    std::vector<std::string> realTime;         // "optimize: " and "lod: ": what was reshaped
    std::vector<std::string> nonTriangulated;  // the entries of the non-triangulated report
};

RunLog readRunLog(const std::string& path);

struct ExportOutcome {
    MStatus status;            // as the writer returned it
    std::string thrown;        // what the writer threw, if it did
    std::string notRun;        // why the writer was not even called
    bool fileWritten = false;  // the output file was created or rewritten
    RunLog log;                // log.path: where the log is now; empty when it is not kept
    std::string logWarning;    // why the log is not where it was asked to go
    bool succeeded() const { return status == MS::kSuccess && thrown.empty() && notRun.empty() && fileWritten; }
};

ExportOutcome runExport(MPxFileTranslator& translator, const std::string& output, const std::string& options,
                        MPxFileTranslator::FileAccessMode mode);

// The run log beside output that osghost keeps when --log names no other place.
std::string runLogBeside(const std::string& output);

// What the name of the folder of an export's own run log beside output begins with
// (six random characters follow): ".OUTPUT.log-", OUTPUT cut and followed by its hash
// where the whole would exceed the file system's name limit.
std::string runLogFolderPrefix(const std::string& output);

// Whether the two paths name one file: by device and inode where both exist, else by
// their absolute paths with the links of the folders on the way followed. A link at
// the end of logPath, which the log would be written through, is followed too.
bool isSameFile(const std::string& logPath, const std::string& other);

// A run log whose process died while writing it, cut after its last whole line: the
// plug-in writes its log into a mapping of the file whose room is reserved in large
// steps, so that zero bytes follow the last line until the log is closed. A log that
// ends in no zero byte is left as it is. False, with why, when it cannot be cut.
bool trimDeadRunLog(const std::string& path, std::string& why);

// The run logs in the folders of their own beside output (runLogFolderPrefix) that no
// export holds, trimmed as trimDeadRunLog does: those a worker that died left.
void trimRunLogsOfDeadExports(const std::string& output);

// At most this many warning lines of each kind are kept when the log is put in place.
inline constexpr std::size_t kDefaultLogLimit = 1000;

// runExport with the plug-in working in a folder of its own beside output, so that its
// run log is this export's alone; the log is then moved to logPath (or, for "-",
// copied to standard error), also when the export failed, and the folder removed,
// whatever happens, with those of this output's that killed exports left. A link at
// logPath is followed, unless logPath is runLogBeside's: one planted there is
// replaced. A terminal, /dev/null or a pipe at logPath has the log written into it.
// Where the log cannot go to logPath, logWarning says why and it goes beside the
// output; where it cannot go there either, it is not kept. Warning lines beyond
// logLimit of one kind (lines that differ only in their numbers) are left out, with
// a line that counts them in the place of the first; 0 keeps them all. Without a
// folder of its own beside output, the export is not run (notRun says why).
ExportOutcome runExportWithOwnLog(MPxFileTranslator& translator, const std::string& output, const std::string& options,
                                  MPxFileTranslator::FileAccessMode mode, const std::string& logPath,
                                  std::size_t logLimit = kDefaultLogLimit);
