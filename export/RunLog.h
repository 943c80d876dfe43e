#pragma once
// The run log that every stage of one export writes to: its stream, the file behind
// it, how it is opened, and the helpers for its text. Its lines (their texts, the
// stage markers, the order) are fixed by design and pinned by the golden run log in
// tests/plugin/golden: do not reword or tidy them.
//
// The text helpers and the stream are defined in RunLog.cpp; the opening and the
// stream's buffer, which take the platform's file calls, in SafeWrite.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

// The log's name in the current directory.
inline constexpr const char* kRunLogName = "Maya_osg_plugin.log";

// The bytes of a run log, each in the file as soon as it is written, without a call
// to the system per line: the stages end every line with a flush, and a log that
// tells where an export stopped must hold every line up to that point, for any reader
// while the export runs and also when the process dies the next instant. Where the
// file system maps files, they are written into a shared mapping of the file's end,
// made longer in large steps whose disk space is reserved before a byte of it is
// touched (a full disk fails the reservation, never a write into the mapping). Until
// the log is closed, zero bytes follow its last line to the end of the step; closing
// cuts the file to what was written. Where the file cannot be mapped or a step cannot
// be reserved, each flush writes what it holds, and a full disk fails the write as it
// would without the mapping.
class RunLogBuffer : public std::streambuf {
public:
    RunLogBuffer() = default;
    ~RunLogBuffer() override;
    RunLogBuffer(const RunLogBuffer&) = delete;
    RunLogBuffer& operator=(const RunLogBuffer&) = delete;

    // Writes from the start of fd's file, cut to nothing, through a descriptor of its
    // own; false (errno set) when it cannot have one.
    bool open(int fd);
    bool isOpen() const { return fd_ >= 0; }
    // Ends the log at what was written; false when not all of it reached the file.
    bool close();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool reserveWindow();
    void useWrites();
    bool drain();
    std::int64_t position() const { return start_ + (pptr() - pbase()); }

    int fd_ = -1;
    char* window_ = nullptr;      // the mapping of the file from start_, or nullptr
    std::size_t windowSize_ = 0;  // bytes mapped, all of them reserved on the disk
    std::int64_t start_ = 0;      // the file offset of pbase()
    std::vector<char> buffer_;    // without a mapping: what the next flush writes
    bool failed_ = false;         // a byte could not be written; the rest is dropped
};

class RunLogFile;

// The run log's stream, as a file stream is used: opened by openRunLog or
// openScratchLog, closed with close(), which sets failbit when the file could not
// hold every byte.
struct RunLogBufferHolder {
    RunLogBuffer logBuffer;  // made before the stream that writes into it
};
class RunLogStream : private RunLogBufferHolder, public std::ostream {
public:
    RunLogStream() : std::ostream(&logBuffer) {}
    bool is_open() const { return logBuffer.isOpen(); }
    void close() {
        if (!logBuffer.close()) setstate(std::ios::failbit);
    }

private:
    friend bool openRunLog(RunLogStream&, const char*, RunLogFile&, std::string&);
    friend bool openScratchLog(RunLogStream&, RunLogFile&);
    // Afresh on fd's file; false (errno set) when it cannot be.
    bool openOn(int fd);
};

// Opened afresh (kRunLogName) and closed by each export through OSGTranslator::writer.
extern RunLogStream log_file;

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
    friend bool openRunLog(RunLogStream&, const char*, RunLogFile&, std::string&);
    friend bool openScratchLog(RunLogStream&, RunLogFile&);
    int fd_ = -1;
    std::string name_;
};

// Opens log afresh on the regular file name in the current directory, never through a
// symbolic or hard link and never waiting on a pipe or device, and locks it in file.
// When another export holds it, waits a second for it, then takes "NAME.PID.log"
// (PID: this process's) beside it instead. A file that is already open is opened
// afresh. False, with why, when log stays closed.
bool openRunLog(RunLogStream& log, const char* name, RunLogFile& file, std::string& why);

// Opens log on an unnamed temporary file, for an export that can write no run log.
bool openScratchLog(RunLogStream& log, RunLogFile& file);
