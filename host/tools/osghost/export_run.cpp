#include "osghost/export_run.h"

#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const char* const kRunLogName = "Maya_osg_plugin.log";
const char* const kReportHeader = "ERROR: This scene contains these non-triangulated nodes:";
const char* const kError = "ERROR: ";
const char* const kTextureWarning = "WARNING: texture";

}  // namespace

FileStamp stampOf(const std::string& path) {
    struct stat info;
    FileStamp stamp;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.modified = info.st_mtim;
    stamp.size = info.st_size;
    return stamp;
}

bool rewritten(const FileStamp& before, const FileStamp& after) {
    if (!after.exists) return false;
    return !before.exists || after.size != before.size || after.modified.tv_sec != before.modified.tv_sec ||
           after.modified.tv_nsec != before.modified.tv_nsec;
}

std::string runLogPath(long pid) {
    const std::string name = pid == 0 ? kRunLogName : "Maya_osg_plugin." + std::to_string(pid) + ".log";
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return name;
    return std::string(cwd) + "/" + name;
}

namespace {

// Calls line with each line of the file, read a block at a time: the log of a large
// export is as large as its scene and is not held whole. False when it cannot be read.
template <typename Line>
bool forEachLine(const std::string& path, Line line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> block(std::size_t{1} << 20);
    std::string carried;  // the start of a line the last block cut
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const char* at = block.data();
        const char* const end = at + in.gcount();
        while (const char* next = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
            if (carried.empty()) {
                line(std::string_view(at, static_cast<std::size_t>(next - at)));
            } else {
                carried.append(at, next);
                line(std::string_view(carried));
                carried.clear();
            }
            at = next + 1;
        }
        carried.append(at, end);
    }
    if (!carried.empty()) line(std::string_view(carried));
    return true;
}

bool begins(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

}  // namespace

// The report lists its entries after the header and an empty line, up to the next
// empty line, and then repeats them; the first list is the one read.
RunLog readRunLog(const std::string& path) {
    RunLog log;
    enum { Before, Blank, Entries, After } state = Before;
    log.readable = forEachLine(path, [&](std::string_view line) {
        if (begins(line, kError) && line != kReportHeader) log.errors.emplace_back(line);
        if (begins(line, kTextureWarning)) log.textureWarnings.emplace_back(line);
        if (begins(line, "optimize: ") || begins(line, "lod: ")) log.realTime.emplace_back(line);
        switch (state) {
        case Before: if (line == kReportHeader) state = Blank; break;
        case Blank: state = line.empty() ? Entries : After; break;
        case Entries:
            if (line.empty()) state = After;
            else log.nonTriangulated.emplace_back(line);
            break;
        case After: break;
        }
    });
    if (log.readable) log.path = path;
    return log;
}

ExportOutcome runExport(MPxFileTranslator& translator, const std::string& output, const std::string& options,
                        MPxFileTranslator::FileAccessMode mode) {
    MFileObject file;
    file.setFullName(output.c_str());
    const FileStamp before = stampOf(output);
    // Only this process writes the second log; the first may be another export's.
    const std::string logs[2] = {runLogPath(::getpid()), runLogPath()};
    const FileStamp logsBefore[2] = {stampOf(logs[0]), stampOf(logs[1])};
    ExportOutcome outcome;
    // The application survives a translator that throws, and so does this host.
    try {
        outcome.status = translator.writer(file, options.c_str(), mode);
    } catch (const std::exception& e) {
        outcome.thrown = e.what();
    } catch (...) {
        outcome.thrown = "an exception of unknown type";
    }
    outcome.fileWritten = rewritten(before, stampOf(output));
    // A log that this export did not write tells of an earlier one.
    for (int i = 0; i < 2 && !outcome.log.readable; ++i)
        if (rewritten(logsBefore[i], stampOf(logs[i]))) outcome.log = readRunLog(logs[i]);
    return outcome;
}

namespace {

// The folder the process works in, taken back when the object goes.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        entered_ = saved_ >= 0 && ::chdir(folder.c_str()) == 0;
    }
    ~WorkingFolder() {
        if (entered_) (void)!::fchdir(saved_);
        if (saved_ >= 0) ::close(saved_);
    }
    bool entered() const { return entered_; }

private:
    int saved_;
    bool entered_ = false;
};

}  // namespace

std::string runLogBeside(const std::string& output) { return output + ".log"; }

namespace {

namespace fs = std::filesystem;

// FNV-1a, as the plug-in names the temporary files of long targets.
std::string hashText(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = digits[hash & 15];
    return hex;
}

// The file a path names, its links followed one by one, so that a link to a file not
// there yet names that file too.
fs::path followLinks(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(path, error)) break;
        const fs::path next = fs::read_symlink(path, error);
        if (error) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string reasonOf(int error) {
    switch (error) {
    case ENOENT: return "its folder does not exist";
    case EISDIR: return "it is a folder";
    case ENOTDIR: return "a part of its path is not a folder";
    case EXDEV: return "it is on another file system";
    default: return std::strerror(error);
    }
}

// Writes the whole of fd's file to the descriptor out; empty, or why not.
std::string copyInto(int in, int out) {
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string("cannot read the log: ") + std::strerror(errno);
        if (n == 0) return "";
        for (ssize_t done = 0; done < n;) {
            const ssize_t m = ::write(out, block.data() + done, static_cast<std::size_t>(n - done));
            if (m < 0 && errno == EINTR) continue;
            if (m < 0) return std::strerror(errno);
            done += m;
        }
    }
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The log from, in the export's own folder, put at to: renamed there, or on another
// file system copied beside it and renamed. Empty, or why not. The rename replaces
// what is at to, a link too.
std::string putLog(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return "";
    if (errno != EXDEV) return reasonOf(errno);
    std::string temporary = (to.parent_path() / ("." + to.filename().string() + ".part-XXXXXX")).string();
    const Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    const Descriptor out{::mkostemp(temporary.data(), O_CLOEXEC)};
    struct stat mode;
    if (in.fd < 0 || ::fstat(in.fd, &mode) != 0) return std::string("cannot read the log: ") + std::strerror(errno);
    if (out.fd < 0) return reasonOf(errno);
    std::string why = copyInto(in.fd, out.fd);
    if (why.empty() && (::fchmod(out.fd, mode.st_mode & 0777) != 0 || ::fsync(out.fd) != 0)) why = std::strerror(errno);
    if (why.empty() && ::rename(temporary.c_str(), to.c_str()) != 0) why = reasonOf(errno);
    if (!why.empty()) ::unlink(temporary.c_str());
    return why;
}

// The log put where the user asked: written into a terminal, /dev/null or a pipe
// there, else put at the file the path's links name.
std::string putLogAsked(const fs::path& from, const fs::path& to) {
    struct stat there;
    if (::stat(to.c_str(), &there) != 0 || S_ISREG(there.st_mode)) return putLog(from, followLinks(to));
    if (S_ISDIR(there.st_mode)) return reasonOf(EISDIR);
    if (!S_ISCHR(there.st_mode) && !S_ISFIFO(there.st_mode)) return "it is neither a file nor a character device or pipe";
    const Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    // A pipe nobody reads fails here instead of holding the run up.
    const Descriptor out{::open(to.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0) return std::string("cannot read the log: ") + std::strerror(errno);
    if (out.fd < 0) return errno == ENXIO ? "it is a pipe that nobody reads" : reasonOf(errno);
    const int flags = ::fcntl(out.fd, F_GETFL);
    if (flags >= 0) ::fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK);
    return copyInto(in.fd, out.fd);
}

// A warning line's kind: its text with each run of digits standing for any number.
std::uint64_t warningKind(std::string_view line) {
    std::uint64_t hash = 14695981039346656037ull;
    bool inNumber = false;
    for (const char c : line) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && inNumber) continue;
        inNumber = digit;
        hash = (hash ^ static_cast<unsigned char>(digit ? '#' : c)) * 1099511628211ull;
    }
    return hash;
}

const std::string_view kWarning = "WARNING: ";

// The log with the warning lines beyond limit of each kind left out, the first of
// them replaced by a line that counts them: written beside it, and its path; the log
// itself where nothing is left out, or the cut copy cannot be written.
fs::path cutRepeatedWarnings(const fs::path& log, std::size_t limit) {
    if (limit == 0) return log;
    std::unordered_map<std::uint64_t, std::uint64_t> total;
    bool over = false;
    forEachLine(log.string(), [&](std::string_view line) {
        if (begins(line, kWarning)) over |= ++total[warningKind(line)] > limit;
    });
    if (!over) return log;
    const fs::path cut = log.string() + ".cut";
    std::ofstream out(cut, std::ios::binary);
    std::unordered_map<std::uint64_t, std::uint64_t> seen;
    forEachLine(log.string(), [&](std::string_view line) {
        if (begins(line, kWarning)) {
            const std::uint64_t kind = warningKind(line);
            const std::uint64_t n = ++seen[kind];
            if (n == limit + 1)
                out << "osghost: " << total[kind] - limit << " more lines like \"" << line
                    << "\" are left out from here on (--log-limit " << limit << ")\n";
            if (n > limit) return;
        }
        out << line << '\n';
    });
    out.close();
    if (out) return cut;
    std::error_code error;
    fs::remove(cut, error);
    return log;
}

}  // namespace

std::string runLogFolderPrefix(const std::string& output) {
    const fs::path target(output);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit < 64) limit = 255;
    const std::string name = target.filename().string(), tail = ".log-";
    const std::size_t room = static_cast<std::size_t>(limit) - 1 - tail.size() - 6;
    if (name.size() <= room) return "." + name + tail;
    const std::string hash = hashText(name);
    return "." + name.substr(0, room - hash.size() - 1) + "~" + hash + tail;
}

bool isSameFile(const std::string& logPath, const std::string& other) {
    const fs::path log = followLinks(logPath);
    struct stat a, b;
    const bool logThere = ::stat(log.c_str(), &a) == 0, otherThere = ::stat(other.c_str(), &b) == 0;
    if (logThere || otherThere) return logThere && otherThere && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    std::error_code error;
    const fs::path first = fs::weakly_canonical(fs::absolute(log, error), error);
    const fs::path second = fs::weakly_canonical(fs::absolute(other, error), error);
    return first.lexically_normal() == second.lexically_normal();
}

bool trimDeadRunLog(const std::string& path, std::string& why) {
    const Descriptor log{::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat held;
    if (log.fd < 0 || ::fstat(log.fd, &held) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(held.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    // Back from the end, a block at a time, to the last line end: past it are the
    // zero bytes, and before them the line that was being written, if any.
    std::vector<char> block(1 << 16);
    off_t end = held.st_size;
    bool padded = false;
    while (end > 0) {
        const off_t from = end > static_cast<off_t>(block.size()) ? end - static_cast<off_t>(block.size()) : 0;
        const ssize_t n = ::pread(log.fd, block.data(), static_cast<std::size_t>(end - from), from);
        if (n < 0 && errno == EINTR) continue;
        if (n != end - from) {
            why = n < 0 ? std::strerror(errno) : "it became shorter while it was read";
            return false;
        }
        if (!padded && block[static_cast<std::size_t>(n) - 1] != '\0') return true;
        padded = true;
        const char* last = static_cast<const char*>(::memrchr(block.data(), '\n', static_cast<std::size_t>(n)));
        if (last) {
            end = from + (last - block.data()) + 1;
            break;
        }
        end = from;
    }
    if (padded && ::ftruncate(log.fd, end) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

void trimRunLogsOfDeadExports(const std::string& output) {
    const fs::path target(output);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = runLogFolderPrefix(output);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const Descriptor left{::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (left.fd < 0 || ::flock(left.fd, LOCK_EX | LOCK_NB) != 0) continue;
        std::error_code inner;
        for (fs::directory_iterator log(it->path(), inner), last; !inner && log != last; log.increment(inner)) {
            std::string why;
            if (log->path().extension() == ".log" && log->is_regular_file(inner))
                trimDeadRunLog(log->path().string(), why);
        }
    }
}

namespace {

// The folder of one export's own beside its output, held locked while it lives and
// removed with it. A folder of the same output's that no export holds was left by one
// that was killed, and goes too.
class OwnFolder {
public:
    explicit OwnFolder(const fs::path& target) {
        const std::string prefix = runLogFolderPrefix(target.string());
        for (int attempt = 0; attempt < 10 && path_.empty(); ++attempt) {
            std::string name = (target.parent_path() / (prefix + "XXXXXX")).string();
            if (!::mkdtemp(name.data())) {
                error_ = errno;
                return;
            }
            const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat held;
            // Another export may have taken it for left over before the lock.
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0) {
                fd_ = fd;
                path_ = name;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        if (path_.empty()) {
            error_ = EAGAIN;
            return;
        }
        std::error_code error;
        for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 || it->path() == path_)
                continue;
            const Descriptor left{::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            std::error_code ignored;
            if (left.fd >= 0 && ::flock(left.fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(it->path(), ignored);
        }
    }
    ~OwnFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
        if (fd_ >= 0) ::close(fd_);
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    // Empty when it could not be made; error() says why.
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

ExportOutcome runExportWithOwnLog(MPxFileTranslator& translator, const std::string& output, const std::string& options,
                                  MPxFileTranslator::FileAccessMode mode, const std::string& logPath,
                                  std::size_t logLimit) {
    std::error_code error;
    const fs::path target = fs::absolute(output, error);
    const fs::path beside = runLogBeside(target.string());
    ExportOutcome outcome;
    // Never the current folder: there the log would be another export's, or pass for
    // one.
    const OwnFolder folder(target);
    if (folder.path().empty()) {
        outcome.status = MS::kFailure;
        outcome.notRun = "cannot make a folder for its run log beside it: " + reasonOf(folder.error());
        return outcome;
    }
    {
        const WorkingFolder inside(folder.path());
        if (inside.entered()) outcome = runExport(translator, target.string(), options, mode);
        else outcome.notRun = "cannot work in the folder for its run log beside it: " + reasonOf(errno);
    }
    if (!outcome.notRun.empty()) outcome.status = MS::kFailure;
    if (!outcome.log.readable) return outcome;
    const fs::path log = cutRepeatedWarnings(outcome.log.path, logLimit);
    if (logPath == "-") {
        std::ifstream in(log);
        std::cerr << in.rdbuf();
        outcome.log.path = "standard error";
        return outcome;
    }
    const fs::path wanted = fs::absolute(logPath, error);
    // The place osghost chose is the output folder's, where another's link may stand;
    // the user's own place is theirs.
    const bool asked = wanted != beside;
    const std::string why = asked ? putLogAsked(log, wanted) : putLog(log, beside);
    const std::string besideWhy = why.empty() || !asked ? why : putLog(log, beside);
    outcome.log.path = why.empty() ? wanted.string() : besideWhy.empty() ? beside.string() : "";
    if (!why.empty())
        outcome.logWarning = (asked ? "--log " : "the run log ") + wanted.string() + ": cannot put the run log there (" +
                             why + ")" +
                             (!asked            ? "; it is not kept"
                              : besideWhy.empty() ? "; it is " + beside.string()
                                                  : "; nor beside the output as " + beside.string() + " (" + besideWhy +
                                                        "); it is not kept");
    return outcome;
}
