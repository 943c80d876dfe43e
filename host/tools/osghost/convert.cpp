#include "osghost/convert.h"

#include "common/model_folder.h"
#include "common/printable.h"
#include "common/safe_open.h"
#include "osghost/export_figures.h"
#include "osghost/export_run.h"
#include "osghost/plugin_host.h"

#include <assimp/Importer.hpp>
#include <osgDB/Registry>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A command line convert does not take: the message and convert's usage, exit 2.
class ConvertUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What keeps the run from starting, though its command line is good: the message, exit 2.
class ConvertRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Job {
    std::string input, output;
    std::string log;      // the run log's path; with --log it is handed to the export
    std::string refused;  // why it is not exported; empty when it is
};

struct ConvertArguments {
    std::vector<std::string> inputs;  // files and folders
    std::optional<std::string> manifest;
    std::string outputDir = ".";
    std::string format = "osgb";
    unsigned int jobs = std::max(1u, std::thread::hardware_concurrency());
    bool newer = false;
    std::optional<std::string> report;
    std::optional<std::string> shard;
    std::optional<std::string> logDir;
    bool verbose = false, quiet = false;
    std::vector<std::string> exportFlags;  // passed on to each export
    bool help = false;
};

const char* const kSynopsis =
    "osghost convert [--format osg|osgt|osgb|osgx|ive] [--jobs N] [--newer] [--report FILE] [--output-dir DIR]\n"
    "                [--log DIR] [--manifest FILE] [--shard K/N|slurm] [--verbose | --quiet] [export options]\n"
    "                [--] INPUT...\n";

const char* const kHelp =
    "  Converts many model files, each an osghost export of its own (with its own worker\n"
    "  and limits), several at once. INPUTs are files or folders: every file below a\n"
    "  folder of a format Assimp's importer reads, and .ma, in name order.\n"
    "  --format F      the outputs' format (default: osgb)\n"
    "  --output-dir DIR  where the outputs go (default: the current folder): a file INPUT\n"
    "                  as DIR/NAME.F, a file below a folder INPUT at its place below DIR\n"
    "                  (in/a/x.obj as DIR/a/x.F), each beside its run log NAME.F.log; a\n"
    "                  second input whose output an earlier one takes is not converted\n"
    "  --log DIR       the run logs in DIR instead, at the outputs' places below it\n"
    "  --jobs N        exports at once (default: the cores)\n"
    "  --newer         record beside each output what it was made from (NAME.F.inputs: the\n"
    "                  export options, the sizes and times of the input and of each file read\n"
    "                  for it) and skip an input whose record still holds\n"
    "  --report FILE   one JSON object a line per input: input, output, status (converted,\n"
    "                  failed, skipped), exit_code, message, seconds, phases_ms, geometries,\n"
    "                  triangles, vertices, textures, missing_textures, warnings,\n"
    "                  warning_count, errors, error_count, log\n"
    "  --manifest FILE  more inputs, a line \"INPUT [OUTPUT]\" each; a name that holds a\n"
    "                  blank, a quote or begins with # is quoted as in the shell: 'a b.obj',\n"
    "                  \"it's.obj\", \\#1.obj; a word that begins with # begins a comment\n"
    "  --shard K/N|slurm  only every N-th input from the K-th (1 to N); slurm: K and N of the\n"
    "                  job array's task (SLURM_ARRAY_TASK_ID, _MIN and _COUNT)\n"
    "  --verbose       also tell each input up to date and what the folders held that was\n"
    "                  skipped\n"
    "  --quiet         print nothing but errors\n"
    "  export options, handed to each export (osghost export --help tells them):\n"
    "                  --options TEXT, --up y|z, --metres, --keep-hierarchy, --animation, --materials,\n"
    "                  --pbr-shaders, --lights, --vertex-colors, --uv-sets, --optimize, --lod N,\n"
    "                  --copy-textures, --embed-textures, --keep-polygons, --allow-outside-paths,\n"
    "                  --verify, --timeout SECONDS, --max-memory SIZE, --log-limit N\n"
    "  Ctrl-C or SIGTERM stops every export: finished outputs stay, no partial one is left.\n"
    "  Exit status: 0 every input converted or up to date, 1 some failed, 2 usage, or\n"
    "  nothing to convert, or a report, log folder or output folder that cannot be used.\n";

const std::set<std::string> kFormats = {"osg", "osgt", "osgb", "osgx", "ive"};

// The first lines of the report's warnings and errors; the counts tell the rest.
constexpr std::size_t kLinesKept = 10;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

ConvertArguments parse(const std::vector<std::string>& args) {
    ConvertArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw ConvertUsage(arg + " needs a value");
            return args[++i];
        };
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') parsed.inputs.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg == "--help") parsed.help = true;
        else if (arg == "--manifest") parsed.manifest = value();
        else if (arg == "--output-dir") parsed.outputDir = value();
        else if (arg == "--format") {
            parsed.format = value();
            if (!kFormats.count(parsed.format))
                throw ConvertUsage("--format needs osg, osgt, osgb, osgx or ive, not \"" + printable(parsed.format) + "\"");
        } else if (arg == "--jobs") {
            const std::string text = value();
            char* end = nullptr;
            const long jobs = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || jobs < 1 || jobs > 1024)
                throw ConvertUsage("--jobs needs a number from 1 to 1024, not \"" + printable(text) + "\"");
            parsed.jobs = static_cast<unsigned int>(jobs);
        } else if (arg == "--newer") parsed.newer = true;
        else if (arg == "--report") parsed.report = value();
        else if (arg == "--shard") parsed.shard = value();
        else if (arg == "--log") parsed.logDir = value();
        else if (arg == "--verbose") parsed.verbose = true;
        else if (arg == "--quiet") parsed.quiet = true;
        else if (arg == "--options" || arg == "--timeout" || arg == "--max-memory" || arg == "--up" ||
                 arg == "--log-limit" || arg == "--lod")
            parsed.exportFlags.insert(parsed.exportFlags.end(), {arg, value()});
        else if (arg == "--keep-polygons" || arg == "--allow-outside-paths" || arg == "--metres" ||
                 arg == "--keep-hierarchy" || arg == "--animation" || arg == "--materials" || arg == "--pbr-shaders" ||
                 arg == "--lights" || arg == "--vertex-colors" || arg == "--uv-sets" || arg == "--copy-textures" ||
                 arg == "--embed-textures" || arg == "--verify" || arg == "--triangulate" || arg == "--optimize")
            parsed.exportFlags.push_back(arg);
        else throw ConvertUsage("unknown option " + printable(arg));
    }
    if (parsed.help) return parsed;
    if (parsed.verbose && parsed.quiet) throw ConvertUsage("--verbose and --quiet cannot both be given");
    if (parsed.inputs.empty() && !parsed.manifest) throw ConvertUsage("convert needs INPUT... or --manifest FILE");
    if (parsed.logDir && parsed.logDir->empty()) throw ConvertUsage("--log needs a folder");
    return parsed;
}

// The endings of the names of the files the folder walk takes: every format Assimp's
// importer reads (".3ds", ".mesh.xml", ...) and the application's own ".ma".
std::vector<std::string> modelEndings() {
    std::string list;  // "*.3ds;*.obj;..."
    Assimp::Importer().GetExtensionList(list);
    std::vector<std::string> endings{".ma"};
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ';');)
        if (item.size() > 2 && item.compare(0, 2, "*.") == 0) endings.push_back(lowered(item.substr(1)));
    return endings;
}

bool isModelName(const std::string& name, const std::vector<std::string>& endings) {
    const std::string lower = lowered(name);
    for (const std::string& ending : endings)
        if (lower.size() > ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

// What the folder walk found, and what it left with why (".png", "no extension") and
// how many, for --verbose.
struct Walk {
    std::vector<Job> jobs;
    std::map<std::string, std::size_t> skipped;
};

Job refusedJob(const fs::path& path, const std::string& why) { return {path.string(), "", "", why}; }

std::string outputPlace(const fs::path& folder, const fs::path& name, const ConvertArguments& args) {
    return (fs::path(args.outputDir) / folder / (name.stem().string() + "." + args.format)).lexically_normal().string();
}

// Every model file in root and below, in name order, each with its output at its place
// below the output folder. A folder or entry that cannot be read is a job refused with
// the reason; the walk goes on with the others. Links to folders are not followed, so
// that a loop cannot hold the walk.
void walkFolder(const fs::path& root, const ConvertArguments& args, const std::vector<std::string>& endings, Walk& walk) {
    std::vector<Job> found;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error), end;
        if (error) {
            found.push_back(refusedJob(folder, "cannot read the folder: " + error.message()));
            continue;
        }
        for (; !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            std::error_code kindError;
            const fs::file_status own = it->symlink_status(kindError);
            if (kindError) {
                found.push_back(refusedJob(path, "cannot tell what it is: " + kindError.message()));
                continue;
            }
            if (fs::is_directory(own)) {
                folders.push_back(path);
                continue;
            }
            const bool model = isModelName(path.filename().string(), endings);
            if (fs::is_symlink(own)) {
                const fs::file_status target = fs::status(path, kindError);
                if (fs::is_directory(target)) {
                    ++walk.skipped["links to folders (not followed)"];
                    continue;
                }
                if (!model && (kindError || !fs::exists(target))) {
                    ++walk.skipped["links to nothing"];
                    continue;
                }
            }
            if (!model) {
                const std::string extension = lowered(path.extension().string());
                ++walk.skipped[extension.empty() ? "no extension" : printable(extension)];
                continue;
            }
            const std::string problem = regularFileProblem(path.string());
            if (!problem.empty()) {
                found.push_back(refusedJob(path, "cannot read it: " + problem));
                continue;
            }
            const fs::path relative = path.lexically_relative(root);
            found.push_back({path.string(), outputPlace(relative.parent_path(), relative.filename(), args), "", ""});
        }
        if (error) found.push_back(refusedJob(folder, "cannot read the whole folder: " + error.message()));
    }
    std::sort(found.begin(), found.end(), [](const Job& a, const Job& b) { return a.input < b.input; });
    walk.jobs.insert(walk.jobs.end(), found.begin(), found.end());
}

// The file's bytes, read only when it is a regular file. Empty, or why not.
std::string readRegularFile(const std::string& path, std::string& text) {
    SafeFile file(path);
    if (file.isOpen()) file.readAll(text);
    return file.problem();
}

// A manifest line's words, as the shell splits them: blanks between words, '...' keeps
// what it holds as it is, "..." too but for \" \\ \$ \`, a backslash elsewhere keeps the
// next character, and a word that begins with an unquoted # begins a comment.
std::vector<std::string> manifestWords(const std::string& line, const std::string& where) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '\\') {
            if (++i == line.size()) throw ConvertRefused(where + ": a backslash ends the line");
            word += line[i];
            inWord = true;
        } else if (c == '\'') {
            const std::size_t close = line.find(c, i + 1);
            if (close == std::string::npos) throw ConvertRefused(where + ": a ' is not closed");
            word += line.substr(i + 1, close - i - 1);
            i = close;
            inWord = true;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) throw ConvertRefused(where + ": a \" is not closed");
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size() && std::string("\"\\$`").find(line[i + 1]) != std::string::npos)
                    ++i;
                word += line[i];
            }
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<Job> manifestJobs(const std::string& manifest, const ConvertArguments& args) {
    std::string text;
    const std::string problem = readRegularFile(manifest, text);
    if (!problem.empty()) throw ConvertRefused("cannot read the manifest " + printable(manifest) + ": " + problem);
    std::vector<Job> jobs;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = "--manifest " + printable(manifest) + ", line " + std::to_string(number);
        const std::vector<std::string> words = manifestWords(line, where);
        if (words.empty()) continue;
        if (words.size() > 2)
            throw ConvertRefused(where + ": " + std::to_string(words.size()) +
                               " names where a line holds INPUT [OUTPUT]; quote a name that holds a blank");
        if (words[0].empty() || (words.size() == 2 && words[1].empty()))
            throw ConvertRefused(where + ": an empty name");
        const fs::path input(words[0]);
        jobs.push_back({words[0], words.size() == 2 ? words[1] : outputPlace("", input.filename(), args), "", ""});
    }
    if (jobs.empty()) throw ConvertRefused("the manifest " + printable(manifest) + " lists no input: nothing to convert");
    return jobs;
}

// Where the path leads, to tell two names of one place apart from two places: absolute,
// with its folder's links resolved as far as it exists; the last component is kept, since
// an export replaces a link there instead of following it.
std::string placeOf(const std::string& path) {
    std::error_code error;
    const fs::path whole = fs::absolute(path, error).lexically_normal();
    fs::path folder = fs::weakly_canonical(whole.parent_path(), error);
    if (error) folder = whole.parent_path();
    return (folder / whole.filename()).string();
}

std::string recordPath(const Job& job) { return job.output + ".inputs"; }

// The run log of an output: beside it, or with --log at its place below that folder.
std::string logFor(const std::string& output, const ConvertArguments& args) {
    if (!args.logDir) return output + ".log";
    std::error_code error;
    fs::path relative = fs::absolute(output, error).lexically_normal().lexically_relative(
        fs::absolute(args.outputDir, error).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") relative = fs::path(output).filename();
    return (fs::path(*args.logDir) / relative).string() + ".log";
}

// Refuses each job that would write where an earlier job writes, or what the run reads:
// of two inputs that share an output, the first is converted and the second named.
void refuseClashes(std::vector<Job>& jobs, const ConvertArguments& args) {
    std::map<std::string, std::size_t> read, written;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].refused.empty()) read.emplace(placeOf(jobs[i].input), i);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        if (!job.refused.empty()) continue;
        std::vector<std::pair<const char*, std::string>> targets = {{"output", job.output}, {"run log", job.log}};
        if (args.newer) targets.emplace_back("record", recordPath(job));
        std::vector<std::string> places;
        for (const auto& [what, target] : targets) {
            const std::string place = placeOf(target);
            places.push_back(place);
            if (const auto reader = read.find(place); reader != read.end()) {
                job.refused = std::string("its ") + what + " " + printable(target) + " is " +
                              (reader->second == i ? "the input itself" : "the input " + printable(jobs[reader->second].input));
                break;
            }
            if (const auto writer = written.find(place); writer != written.end()) {
                job.refused = std::string("its ") + what + " " + printable(target) + " is taken by " +
                              printable(jobs[writer->second].input) + ", converted first; give one of them an output " +
                              "of its own in a manifest";
                break;
            }
        }
        if (job.refused.empty())
            for (const std::string& place : places) written.emplace(place, i);
    }
}

// Every input's job: the manifest's lines, then each INPUT. A folder that holds no model
// file, or a manifest without a line, has nothing to convert.
std::vector<Job> jobsOf(const ConvertArguments& args) {
    std::vector<Job> jobs;
    if (args.manifest) jobs = manifestJobs(*args.manifest, args);
    const std::vector<std::string> endings = args.inputs.empty() ? std::vector<std::string>() : modelEndings();
    auto counts = [](const std::map<std::string, std::size_t>& skipped) {
        std::string text;
        for (const auto& [why, count] : skipped) text += (text.empty() ? "" : ", ") + why + ": " + std::to_string(count);
        return text;
    };
    std::map<std::string, std::size_t> skipped;
    for (const std::string& input : args.inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error)) {
            jobs.push_back({input, outputPlace("", fs::path(input).filename(), args), "", ""});
            continue;
        }
        Walk walk;
        walkFolder(input, args, endings, walk);
        if (walk.jobs.empty())
            throw ConvertRefused(printable(input) + " holds no file of a format the importer reads (.ma, .obj, .gltf, " +
                                 "...)" + (walk.skipped.empty() ? "" : "; it holds " + counts(walk.skipped)) +
                                 ": nothing to convert");
        jobs.insert(jobs.end(), walk.jobs.begin(), walk.jobs.end());
        for (const auto& [why, count] : walk.skipped) skipped[why] += count;
    }
    if (args.verbose && !skipped.empty()) std::cerr << "osghost: convert: skipped in the folders: " << counts(skipped) << "\n";
    for (Job& job : jobs)
        if (job.refused.empty()) job.log = logFor(job.output, args);
    refuseClashes(jobs, args);
    return jobs;
}

// A whole number of decimal digits and no more than 18 of them; empty when text is not one.
std::optional<long long> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(text);
}

// "K/N" (K from 1 to N), or "slurm": the array task's place among the tasks.
std::vector<Job> shardOf(const std::vector<Job>& jobs, const std::string& shard) {
    long long k = 0, n = 0;
    if (shard == "slurm") {
        auto variable = [](const char* name, const char* fallback) -> long long {
            const char* value = std::getenv(name);
            if (!value && !fallback)
                throw ConvertRefused(std::string("--shard slurm needs ") + name + "; it is not set");
            const std::optional<long long> number = wholeNumber(value ? value : fallback);
            if (!number)
                throw ConvertRefused(std::string("--shard slurm: ") + name + " is \"" + printable(value ? value : fallback) +
                                     "\", not a whole number");
            return *number;
        };
        const long long id = variable("SLURM_ARRAY_TASK_ID", nullptr);
        n = variable("SLURM_ARRAY_TASK_COUNT", nullptr);
        if (n < 1) throw ConvertRefused("--shard slurm: SLURM_ARRAY_TASK_COUNT is " + std::to_string(n) + ": no tasks");
        const long long minimum = variable("SLURM_ARRAY_TASK_MIN", "0");
        // Only an array of consecutive indices numbers its tasks by their index.
        const long long maximum = variable("SLURM_ARRAY_TASK_MAX", std::to_string(minimum + n - 1).c_str());
        if (maximum - minimum + 1 != n)
            throw ConvertRefused("--shard slurm: the array's " + std::to_string(n) + " tasks (SLURM_ARRAY_TASK_COUNT) are not " +
                                 "its indices " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                                 " (_MIN, _MAX), as with a step or a list; give each task --shard K/N");
        k = id - minimum + 1;
        if (k < 1 || k > n)
            throw ConvertRefused("--shard slurm: task " + std::to_string(id) + " (SLURM_ARRAY_TASK_ID) is not one of " +
                                 std::to_string(n) + " tasks from " + std::to_string(minimum) +
                                 " (SLURM_ARRAY_TASK_COUNT, _MIN)");
    } else {
        const std::size_t slash = shard.find('/');
        const std::optional<long long> first = wholeNumber(shard.substr(0, slash));
        const std::optional<long long> count = slash == std::string::npos ? std::nullopt : wholeNumber(shard.substr(slash + 1));
        if (!first || !count)
            throw ConvertUsage("--shard needs K/N (whole numbers, K from 1 to N) or slurm, not \"" + printable(shard) + "\"");
        k = *first;
        n = *count;
        if (n < 1 || k < 1 || k > n) throw ConvertUsage("--shard " + printable(shard) + ": K must be from 1 to N");
    }
    std::vector<Job> mine;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (static_cast<long long>(i % static_cast<std::size_t>(n)) == k - 1) mine.push_back(jobs[i]);
    return mine;
}

// The report must not be what the run reads or writes: opened, it would already be lost.
void refuseReportPlace(const std::string& report, const ConvertArguments& args, const std::vector<Job>& jobs) {
    const std::string place = placeOf(report);
    struct stat own {};
    const bool exists = ::stat(report.c_str(), &own) == 0;
    auto same = [&](const std::string& path) {
        struct stat info {};
        return placeOf(path) == place ||
               (exists && ::stat(path.c_str(), &info) == 0 && info.st_dev == own.st_dev && info.st_ino == own.st_ino);
    };
    auto refuse = [&](const std::string& what) {
        throw ConvertRefused("--report " + printable(report) + " is " + what + "; nothing was converted");
    };
    if (args.manifest && same(*args.manifest)) refuse("the manifest");
    for (const Job& job : jobs) {
        if (same(job.input)) refuse("the input " + printable(job.input));
        if (!job.refused.empty()) continue;
        if (same(job.output)) refuse("the output of " + printable(job.input));
        if (same(job.log)) refuse("the run log of " + printable(job.input));
        if (args.newer && same(recordPath(job))) refuse("the record of " + printable(job.input));
    }
}

// The report, opened before any export: without blocking (a FIFO would hold the run for
// ever) and as a regular file only, emptied and written to once, so that a report that
// cannot take the lines stops the run before any work.
int openReport(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    std::string why;
    struct stat info {};
    if (fd < 0) {
        why = std::strerror(errno);
        if (errno == ENXIO && ::stat(path.c_str(), &info) == 0) why = nonRegularKind(info.st_mode);
    } else if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = nonRegularKind(info.st_mode);
    } else if (::fcntl(fd, F_SETFL, O_WRONLY) != 0 || ::ftruncate(fd, 0) != 0 || ::write(fd, "\n", 1) != 1 ||
               ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        why = std::strerror(errno);
    }
    if (why.empty()) return fd;
    if (fd >= 0) ::close(fd);
    throw ConvertRefused("cannot write the report " + printable(path) + ": " + why + "; nothing was converted");
}

bool writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder for the exports' console and figures: TMPDIR, or /tmp where TMPDIR names
// no folder.
std::string makeScratchFolder(bool quiet) {
    std::string parent = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        std::error_code error;
        if (fs::is_directory(tmp, error)) parent = tmp;
        else if (!quiet)
            std::cerr << "osghost: convert: warning: TMPDIR is \"" << printable(tmp) << "\", which is no folder"
                      << (error ? " (" + error.message() + ")" : "") << "; /tmp is used\n";
    }
    std::string scratch = parent + "/osghost-convert-XXXXXX";
    if (!::mkdtemp(scratch.data()))
        throw ConvertRefused("cannot make a folder in " + printable(parent) + " for the exports' console: " +
                             std::strerror(errno));
    return scratch;
}

// The length of the UTF-8 sequence that starts text[at], or 0 when none does: an
// overlong form, a surrogate, past U+10FFFF, cut short.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned int lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned int low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

// text as a JSON string: UTF-8 as it is, each byte that is not part of a UTF-8 sequence
// as U+FFFD (the replacement character), control characters as escapes.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out.append(text, i, length);
        i += length;
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + jsonText(item);
    return out + "]";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The run log's lines that begin "ERROR: " and "WARNING: ": the first few and how many.
struct LogLines {
    std::vector<std::string> errors, warnings;
    std::size_t errorCount = 0, warningCount = 0;
};

LogLines scanRunLog(const std::string& path) {
    LogLines lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        const bool error = line.compare(start, 7, "ERROR: ") == 0, warning = line.compare(start, 9, "WARNING: ") == 0;
        if (error && lines.errorCount++ < kLinesKept) lines.errors.push_back(line.substr(start));
        if (warning && lines.warningCount++ < kLinesKept) lines.warnings.push_back(line.substr(start));
    }
    return lines;
}

// What the report tells of one input; for one not exported, only the status and message.
struct Row {
    std::string status = "failed";  // converted, failed, skipped
    std::optional<int> exitCode;
    std::string message;
    std::optional<double> seconds;
    ExportFigures figures;
    LogLines log;
    std::string logPath;  // the run log read; empty: none
};

std::string reportLine(const Job& job, const Row& row) {
    const ExportFigures& f = row.figures;
    auto count = [&](std::size_t value) { return f.counted ? std::to_string(value) : std::string("null"); };
    std::string phases;
    for (const auto& [phase, ms] : f.phases) phases += (phases.empty() ? "" : ",") + jsonText(phase) + ":" + jsonNumber(ms);
    // The import's notes, then the run log's warnings.
    std::vector<std::string> warnings(f.notes.begin(), f.notes.begin() + std::min(f.notes.size(), kLinesKept));
    for (const std::string& line : row.log.warnings)
        if (warnings.size() < kLinesKept) warnings.push_back(line);
    std::ostringstream json;
    json << "{\"input\":" << jsonText(job.input) << ",\"output\":" << (job.output.empty() ? "null" : jsonText(job.output))
         << ",\"status\":\"" << row.status << "\",\"exit_code\":"
         << (row.exitCode ? std::to_string(*row.exitCode) : std::string("null")) << ",\"message\":" << jsonText(row.message)
         << ",\"seconds\":" << (row.seconds ? jsonNumber(*row.seconds) : std::string("null")) << ",\"phases_ms\":{" << phases
         << "},\"geometries\":" << count(f.geometries) << ",\"triangles\":" << count(f.triangles)
         << ",\"vertices\":" << count(f.vertices) << ",\"textures\":" << count(f.textures.size())
         << ",\"missing_textures\":" << jsonList(f.missingTextures) << ",\"warnings\":" << jsonList(warnings)
         << ",\"warning_count\":" << f.notes.size() + row.log.warningCount << ",\"errors\":" << jsonList(row.log.errors)
         << ",\"error_count\":" << row.log.errorCount << ",\"log\":" << (row.logPath.empty() ? "null" : jsonText(row.logPath))
         << "}\n";
    return json.str();
}

// A failed export's message: its lines on standard error as one, "header:" followed by
// its indented items.
std::string failureMessage(const std::string& err, int exitCode) {
    std::string message;
    std::istringstream lines(err);
    int kept = 0;
    for (std::string line; std::getline(lines, line) && kept < 20; ++kept) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        if (!message.empty()) message += message.back() == ':' ? " " : "; ";
        // "  run log:    PATH" read as "run log: PATH".
        line = line.substr(start);
        for (std::size_t colon = line.find(":  "); colon != std::string::npos; colon = line.find(":  ", colon + 1))
            line.erase(colon + 2, line.find_first_not_of(' ', colon + 1) - colon - 2);
        message += line;
    }
    if (message.empty())
        message = exitCode > 128 ? "ended by signal " + std::to_string(exitCode - 128)
                                 : "ended with exit status " + std::to_string(exitCode) + " and no message";
    return message;
}

// A file's size and time, or that it is missing.
std::vector<std::string> stampFields(const char* kind, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {kind, path, "missing"};
    return {kind, path, std::to_string(info.st_size),
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec)};
}

// What an output was made from, as --newer compares it: the export options, the size and
// time of the input and of each file read for it (or that it was missing), and of the
// output as written.
std::string recordText(const Job& job, const std::vector<std::string>& flags, const std::vector<std::string>& sideFiles) {
    std::string text;
    for (const std::string& flag : flags) text += figureLine({"option", flag});
    std::set<std::string> seen;
    std::error_code error;
    std::vector<std::string> files{fs::absolute(job.input, error).lexically_normal().string()};
    for (const std::string& file : sideFiles) files.push_back(fs::absolute(file, error).lexically_normal().string());
    for (const std::string& file : files)
        if (seen.insert(file).second) text += figureLine(stampFields("file", file));
    return text + figureLine(stampFields("output", fs::absolute(job.output, error).lexically_normal().string()));
}

bool upToDate(const Job& job, const std::vector<std::string>& flags) {
    std::string record;
    if (!readRegularFile(recordPath(job), record).empty()) return false;
    struct stat output {};
    if (::stat(job.output.c_str(), &output) != 0 || !S_ISREG(output.st_mode)) return false;
    std::vector<std::string> files;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = figureFields(line);
        if (fields[0] == "file" && fields.size() >= 2) files.push_back(fields[1]);
    }
    return record == recordText(job, flags, files);
}

// Written beside the output under a temporary name and renamed into place, so that a
// link planted there is replaced, not followed. Empty, or why not.
std::string writeRecord(const Job& job, const std::string& text) {
    const fs::path target(recordPath(job));
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + "-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::strerror(errno);
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, text);
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return "";
    const std::string why = std::strerror(ok ? errno : saved);
    ::unlink(temporary.c_str());
    return why;
}

struct Running {
    std::size_t index;
    pid_t pid;
    std::string err, figures;  // the export's standard error and figures, in files
    FileStamp logBefore;
    std::chrono::steady_clock::time_point started;
};

// The temporary file an export that was stopped left beside its output, removed
// once no export holds it locked (as the next export to that output would), and the
// folder it kept its run log in.
void removeLeftTemporary(const std::string& output) {
    const fs::path target(output);
    const std::string prefix = "." + target.filename().string() + ".part-";
    std::error_code error;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string logFolder = runLogFolderPrefix(output);
    std::vector<fs::path> logFolders;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The folder its run log was written in, too.
        if (name.size() == logFolder.size() + 6 && name.compare(0, logFolder.size(), logFolder) == 0) {
            logFolders.push_back(it->path());
            continue;
        }
        if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
        ::close(fd);
    }
    for (const fs::path& left : logFolders) fs::remove_all(left, error);
}

volatile sig_atomic_t stopSignal = 0;
void stopAll(int signal) { stopSignal = signal; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What every export would load for itself: the plug-in (the one beside osghost, not
// one --plugin names, whose loading is the export's own to report) and the output
// format's OpenSceneGraph plug-ins. Loaded here, they are loaded once for the exports
// forked from this process, instead of once for each.
void loadForExports(const ConvertArguments& args) {
    if (std::find(args.exportFlags.begin(), args.exportFlags.end(), "--plugin") == args.exportFlags.end())
        dlopen(defaultPluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);  // as the host loads it; a failure is the export's
    osgDB::Registry* registry = osgDB::Registry::instance();
    std::vector<std::string> kinds{"osg", "serializers_osg", args.format};
    if (args.format == "osg") kinds.push_back("deprecated_osg");
    if (std::find(args.exportFlags.begin(), args.exportFlags.end(), "--animation") != args.exportFlags.end())
        kinds.insert(kinds.end(), {"serializers_osganimation", "deprecated_osganimation"});
    for (const std::string& kind : kinds) registry->loadLibrary(registry->createLibraryNameForExtension(kind));
}

// Starts the export of job in a process of its own, forked from this one as `osghost
// export` would run; false, with the reason in why, when it cannot start.
bool startExport(const Job& job, const ConvertArguments& args, OsghostCommand command, int report, Running& run,
                 std::string& why) {
    std::vector<std::string> argv{"export", "--quiet", "--figures", run.figures};
    if (args.logDir) argv.insert(argv.end(), {"--log", job.log});
    argv.insert(argv.end(), args.exportFlags.begin(), args.exportFlags.end());
    argv.insert(argv.end(), {"--", job.input, job.output});
    std::error_code error;
    fs::create_directories(fs::path(job.output).parent_path(), error);
    if (args.logDir) fs::create_directories(fs::path(job.log).parent_path(), error);
    run.logBefore = stampOf(job.log);
    // Nothing buffered here may be written a second time by the export's process.
    std::cout.flush();
    std::fflush(nullptr);
    run.pid = ::fork();
    if (run.pid < 0) {
        why = std::string("cannot start its export: ") + std::strerror(errno);
        return false;
    }
    if (run.pid == 0) {
        // The export's process, with the console it had as a program of its own.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        for (int fd : {in, out, err, report})
            if (fd > 2) ::close(fd);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
        std::exit(command(argv));
    }
    run.started = std::chrono::steady_clock::now();
    return true;
}

// The row of an export that ended with exitCode; on success under --newer, its record.
Row finishedRow(const Job& job, const Running& run, int exitCode, const ConvertArguments& args) {
    Row row;
    row.exitCode = exitCode;
    row.status = exitCode == 0 ? "converted" : "failed";
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    row.figures = parseFigures(readText(run.figures));
    // Without figures (the export crashed) a log is this export's only when it was written since it started.
    row.logPath = !row.figures.runLog.empty() ? row.figures.runLog
                  : rewritten(run.logBefore, stampOf(job.log)) ? job.log
                                                               : "";
    if (!row.logPath.empty()) row.log = scanRunLog(row.logPath);
    if (exitCode != 0) row.message = failureMessage(readText(run.err), exitCode);
    if (exitCode == 0 && args.newer) {
        const std::string why = writeRecord(job, recordText(job, args.exportFlags, row.figures.filesRead));
        if (!why.empty())
            row.message = "cannot record what " + printable(job.output) + " was made from (" + why +
                          "): --newer makes it again";
    }
    return row;
}

}  // namespace

int runConvert(const std::vector<std::string>& args, OsghostCommand command) {
    ConvertArguments parsed;
    std::vector<Job> jobs;
    int report = -1;
    std::string scratch;
    try {
        parsed = parse(args);
        if (parsed.help) {
            std::cout << kSynopsis << kHelp;
            return 0;
        }
        jobs = jobsOf(parsed);
        // Against every task's inputs and outputs: the other tasks read and write them.
        if (parsed.report) refuseReportPlace(*parsed.report, parsed, jobs);
        if (parsed.shard) jobs = shardOf(jobs, *parsed.shard);
        std::error_code error;
        if (fs::exists(parsed.outputDir, error) && !fs::is_directory(parsed.outputDir, error))
            throw ConvertRefused("--output-dir " + printable(parsed.outputDir) + " is no folder; nothing was converted");
        if (parsed.logDir) {
            std::error_code made;
            fs::create_directories(*parsed.logDir, made);
            if (!fs::is_directory(*parsed.logDir, error))
                throw ConvertRefused("--log " + printable(*parsed.logDir) + " is no folder and cannot be made one" +
                                     (made ? " (" + made.message() + ")" : "") + "; nothing was converted");
        }
        if (parsed.report) report = openReport(*parsed.report);
        scratch = makeScratchFolder(parsed.quiet);
        loadForExports(parsed);
    } catch (const ConvertUsage& e) {
        std::cerr << "osghost: convert: " << e.what() << "\nusage:\n" << kSynopsis << "osghost convert --help tells more.\n";
        return 2;
    } catch (const ConvertRefused& e) {
        std::cerr << "osghost: convert: " << e.what() << "\n";
        if (report >= 0) ::close(report);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = stopAll;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);

    const bool terminal = !parsed.quiet && ::isatty(STDERR_FILENO);
    const char* const clearLine = terminal ? "\r\033[K" : "";
    std::string reportError;
    std::size_t converted = 0, upToDateCount = 0, failed = 0;
    auto record = [&](const Job& job, const Row& row) {
        if (report >= 0 && reportError.empty() && !writeAll(report, reportLine(job, row))) reportError = std::strerror(errno);
        if (row.status == "converted") ++converted;
        else if (row.status == "skipped") ++upToDateCount;
        else ++failed;
        const std::size_t done = converted + upToDateCount + failed;
        // An export's own message names its input already.
        if (row.status == "failed")
            std::cerr << clearLine
                      << (row.exitCode ? std::string() : "osghost: " + printable(job.input) + ": not converted: ")
                      << printable(row.message) << "\n";
        else if (row.status == "skipped") {
            if (parsed.verbose)
                std::cerr << clearLine << "osghost: " << printable(job.input) << ": up to date (" << printable(job.output)
                          << ")\n";
        } else if (!row.message.empty() && !parsed.quiet)
            std::cerr << clearLine << "osghost: " << printable(job.input) << ": warning: " << printable(row.message) << "\n";
        if (terminal)
            std::cerr << "\r\033[Kosghost: " << done << " of " << jobs.size() << " done (" << printable(job.input) << ")"
                      << std::flush;
    };

    std::vector<Running> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (stopSignal == 0 && next < jobs.size() && running.size() < parsed.jobs) {
            const std::size_t index = next++;
            const Job& job = jobs[index];
            Row row;
            if (!job.refused.empty()) {
                row.message = job.refused;
                record(job, row);
                continue;
            }
            if (parsed.newer && upToDate(job, parsed.exportFlags)) {
                row.status = "skipped";
                row.message = "up to date";
                record(job, row);
                continue;
            }
            Running run{index, 0, scratch + "/" + std::to_string(index) + ".err",
                        scratch + "/" + std::to_string(index) + ".figures", {}, {}};
            if (!startExport(job, parsed, command, report, run, row.message)) {
                record(job, row);
                continue;
            }
            running.push_back(run);
        }
        if (stopSignal != 0)
            for (const Running& run : running) ::kill(run.pid, SIGTERM);
        if (running.empty()) break;
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const auto it = std::find_if(running.begin(), running.end(), [ended](const Running& r) { return r.pid == ended; });
        if (it == running.end()) continue;
        const Job& job = jobs[it->index];
        const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (stopSignal != 0) removeLeftTemporary(job.output);
        record(job, finishedRow(job, *it, exitCode, parsed));
        ::unlink(it->err.c_str());
        ::unlink(it->figures.c_str());
        running.erase(it);
    }
    if (terminal) std::cerr << "\n";
    std::error_code error;
    fs::remove_all(scratch, error);
    if (report >= 0 && ::close(report) != 0 && reportError.empty()) reportError = std::strerror(errno);
    if (!reportError.empty())
        std::cerr << "osghost: convert: the report " << printable(*parsed.report) << " could not be written whole: "
                  << reportError << "\n";
    const std::size_t done = converted + upToDateCount + failed;
    if (stopSignal != 0) {
        std::cerr << "osghost: convert: stopped by signal " << stopSignal << " after " << done << " of " << jobs.size()
                  << "; every finished output is kept, none is partial\n";
        std::signal(stopSignal, SIG_DFL);
        std::raise(stopSignal);
        return 2;
    }
    if (!parsed.quiet)
        std::cout << "osghost: converted " << converted << ", up to date " << upToDateCount << ", failed " << failed << "\n";
    return failed == 0 && reportError.empty() ? 0 : 1;
}
