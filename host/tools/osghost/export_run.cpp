#include "osghost/export_run.h"

#include <maya/MFileObject.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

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

// The report lists its entries after the header and an empty line, up to the next
// empty line, and then repeats them; the first list is the one read.
RunLog readRunLog(const std::string& path) {
    RunLog log;
    std::ifstream in(path);
    if (!in) return log;
    log.path = path;
    log.readable = true;
    enum { Before, Blank, Entries, After } state = Before;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(kError), kError) == 0 && line != kReportHeader) log.errors.push_back(line);
        if (line.compare(0, std::strlen(kTextureWarning), kTextureWarning) == 0) log.textureWarnings.push_back(line);
        switch (state) {
        case Before: if (line == kReportHeader) state = Blank; break;
        case Blank: state = line.empty() ? Entries : After; break;
        case Entries:
            if (line.empty()) state = After;
            else log.nonTriangulated.push_back(line);
            break;
        case After: break;
        }
    }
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

ExportOutcome runExportWithOwnLog(MPxFileTranslator& translator, const std::string& output, const std::string& options,
                                  MPxFileTranslator::FileAccessMode mode, const std::string& logPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::absolute(output, error);
    const fs::path finalLog = logPath == "-" ? fs::path() : fs::absolute(logPath, error);
    std::string folder = (target.parent_path() / ("." + target.filename().string() + ".log-XXXXXX")).string();
    // Where no folder can be made beside the output, the export fails there anyway;
    // it runs where it is, as the application's export would.
    if (!::mkdtemp(folder.data())) return runExport(translator, output, options, mode);
    ExportOutcome outcome;
    {
        const WorkingFolder inside(folder);
        outcome = runExport(translator, inside.entered() ? target.string() : output, options, mode);
    }
    const fs::path written = fs::path(folder) / kRunLogName;
    if (fs::exists(written, error)) {
        if (logPath == "-") {
            std::ifstream in(written);
            std::cerr << in.rdbuf();
            outcome.log.path = "standard error";
        } else {
            fs::rename(written, finalLog, error);
            outcome.log.path = error ? written.string() : finalLog.string();
        }
    }
    if (!error) fs::remove_all(folder, error);
    return outcome;
}
