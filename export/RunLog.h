#pragma once
// The run log that every stage of one export writes to: its stream, the file behind
// it, how it is opened, and the helpers for its text. Its lines (their texts, the
// stage markers, the order) are fixed by design and pinned by the golden run log in
// tests/plugin/golden: do not reword or tidy them.
//
// The text helpers and the stream are defined in RunLog.cpp; the opening, which
// takes the platform's file calls, in SafeWrite.cpp, the one file that makes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

// The log's name in the current directory.
inline constexpr const char* kRunLogName = "Maya_osg_plugin.log";

// Opened afresh (kRunLogName) and closed by each export through OSGTranslator::writer.
extern std::ofstream log_file;

// Decimal text of the integer: 0, -12, 2147483647.
std::string int2string(const int& value);

// A name from the scene or the user as it goes into the log: control characters as
// \n, \t, \r or \xNN, so that no name can make a line of its own.
std::string logText(const std::string& text);

// The log's text of a colour, its three numbers as the log writes them, formatted once
// for each colour an export meets. Keyed by the colour's bits alone: the texts hold for
// the log's format as it stands, which nothing changes during an export.
class ColorTexts {
public:
    const std::string& of(const float (&color)[3]);
    void clear() { texts_.clear(); }

private:
    using Key = std::array<std::uint32_t, 3>;  // the colour's bits
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::uint64_t h = (std::uint64_t{key[0]} << 32 | key[1]) * 0x9e3779b97f4a7c15u;
            h ^= key[2] + (h >> 29);
            return static_cast<std::size_t>(h * 0xff51afd7ed558ccdu);
        }
    };
    static constexpr std::size_t kMost = 4096;
    std::unordered_map<Key, std::string, KeyHash> texts_;
};

// The file behind one export's run log, held open and locked from the log's opening
// to the end of the export, so that two exports in one folder never share one.
class RunLogFile {
public:
    RunLogFile() = default;
    ~RunLogFile();
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's name in the current directory; empty for a scratch log.
    const std::string& name() const { return name_; }
    // A log that no one will see, kept only so that its errors can be told.
    bool isScratch() const { return isOpen() && name_.empty(); }
    // The lines of the log so far that begin with prefix.
    std::vector<std::string> linesBeginning(const std::string& prefix) const;

private:
    friend bool openRunLog(std::ofstream&, const char*, RunLogFile&, std::string&);
    friend bool openScratchLog(std::ofstream&, RunLogFile&);
    int fd_ = -1;
    std::string name_;
};

// Opens log afresh on the regular file name in the current directory, never through a
// symbolic or hard link and never waiting on a pipe or device, and locks it in file.
// When another export holds it, waits a second for it, then takes "NAME.PID.log"
// (PID: this process's) beside it instead. A file that is already open is opened
// afresh. False, with why, when log stays closed.
bool openRunLog(std::ofstream& log, const char* name, RunLogFile& file, std::string& why);

// Opens log on an unnamed temporary file, for an export that can write no run log.
bool openScratchLog(std::ofstream& log, RunLogFile& file);
