// osghost: a command-line host that fills the stand-in scene from a model file, loads
// the plug-in as the application does and runs the translator "OSG".
#include "build_scene.h"
#include "export_run.h"
#include "plugin_host.h"
#include "progress_display.h"
#include "read_back.h"
#include "read_model.h"
#include "scene_info.h"
#include "worker_process.h"
#include "written_scene.h"

#include <maya/MFileObject.h>
#include <standin/Scene.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum Exit { kWritten = 0, kTranslatorFailed = 1, kUsageOrLoadError = 2 };

const char* const kTranslatorName = "OSG";

const char* const kUsage =
    "usage:\n"
    "  osghost export [--select NAME]... [--options TEXT] [--triangulate] [--plugin PATH] [--verify] [--verbose] SCENE OUTPUT\n"
    "  osghost info [--triangulate] [--verbose] SCENE\n"
    "  osghost identify [--plugin PATH] [--verbose] FILE...\n"
    "  osghost translators [--plugin PATH] [--verbose]\n"
    "Each command takes --help.\n";

struct CommandHelp {
    const char* name;
    const char* text;
};

// run looks texts up here by the names in kCommands. A command without an entry would still accept
// --help, printing nothing and returning 0, so the two tables must be kept in step.
const CommandHelp kHelp[] = {
    {"export",
     "osghost export [--select NAME]... [--options TEXT] [--triangulate] [--plugin PATH] [--verify] [--verbose] SCENE OUTPUT\n"
     "  Imports the model file SCENE and has the translator \"OSG\" write OUTPUT. The summary\n"
     "  and the check that the scene is whole (array lengths, index ranges) are of the scene\n"
     "  graph the plug-in hands to OpenSceneGraph's writer; of OUTPUT itself only its size\n"
     "  and, in .osg, .osgt and .osgx, its header are checked.\n"
     "  --select NAME   export the selection: put the DAG node NAME into it (repeatable)\n"
     "  --options TEXT  option text for the translator (default: the one it registered)\n"
     "  --triangulate   triangulate polygons on import\n"
     "  --plugin PATH   the plug-in library (default: osgExport.so beside osghost)\n"
     "  --verify        also read OUTPUT back with OpenSceneGraph; a summary or a defect that\n"
     "                  differs from the scene graph's fails the export\n"
     "  --verbose       print the time of each phase\n"
     "  Exit status: 0 written, 1 the translator failed or the file is not what it should be,\n"
     "  2 usage, import or loading error.\n"},
    {"info",
     "osghost info [--triangulate] [--verbose] SCENE\n"
     "  Imports SCENE and prints it as the host holds it: the DAG, each mesh's faces by\n"
     "  number of corners, UVs and shading sets, each shader's colour and texture, and\n"
     "  whether the scene can be exported as it is.\n"},
    {"identify",
     "osghost identify [--plugin PATH] [--verbose] FILE...\n"
     "  Prints the answer of the translator \"OSG\" for each file name.\n"},
    {"translators",
     "osghost translators [--plugin PATH] [--verbose]\n"
     "  Lists the translators the plug-in registers.\n"},
};

// Has a type of its own so that main can print the usage text after the message, which it does for
// no other error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One structure serves every command; parseArguments rejects the options a command does not take,
// so their fields then keep these defaults.
struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::string> select;
    // Absent and empty differ: without --options the translator gets the text it registered, while
    // `--options ""` hands it an empty text.
    std::optional<std::string> options;
    std::optional<std::string> plugin;
    bool triangulate = false;
    bool verify = false;
    bool verbose = false;
    bool help = false;
};

// allowed: the options this command takes. "--" ends the options.
Arguments parseArguments(const std::vector<std::string>& args, const std::set<std::string>& allowed) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only arguments starting with two dashes count as options, so `-`, `-v` and an empty
        // argument are operands. After a "--" everything is an operand, a second "--" included,
        // because optionsEnded is tested first.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A new option needs both a place in the command's set in kCommands and a branch in the
        // chain below. With the set alone it would pass this check and then be ignored without a
        // message.
        if (!allowed.count(arg)) throw UsageError("unknown option " + arg);
        // Takes the next argument whatever it looks like and moves i past it, so `--select
        // --verify` selects a node named "--verify" and does not switch verification on. arg stays
        // bound to the option itself while i advances. A repeated --select adds a name; of a
        // repeated --options or --plugin the last one counts.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help") parsed.help = true;
        else if (arg == "--verbose") parsed.verbose = true;
        else if (arg == "--triangulate") parsed.triangulate = true;
        else if (arg == "--verify") parsed.verify = true;
        else if (arg == "--select") parsed.select.push_back(value());
        else if (arg == "--options") parsed.options = value();
        else if (arg == "--plugin") parsed.plugin = value();
    }
    return parsed;
}

// Marks a phase for as long as the object lives. The destructor also runs while an exception
// unwinds, so a failed phase still prints its time. Only the pointer to the phase's name is kept,
// so the text must outlive the timer; the callers pass literals.
class PhaseTimer {
public:
    // enterPhase is called whether or not verbose is set, since only the printed time depends on
    // that flag. superviseWorker compares the phase with "import" to choose its message, so
    // renaming that phase means changing both places.
    PhaseTimer(bool verbose, const char* phase) : verbose_(verbose), phase_(phase) { enterPhase(phase); }
    ~PhaseTimer() {
        if (!verbose_) return;
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start_;
        std::cerr << "osghost: " << phase_ << ": " << spent.count() << " ms\n";
    }

private:
    bool verbose_;
    const char* phase_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void importScene(const std::string& path, const Arguments& args) {
    PhaseTimer timer(args.verbose, "import");
    ImportOptions options;
    options.triangulate = args.triangulate;
    const Model model = readModel(path, options);
    // The reader's notes are printed before the scene is built, so they are seen even when
    // buildScene then throws.
    for (const std::string& note : model.notes) std::cerr << "osghost: " << path << ": " << note << "\n";
    // Only errors of buildScene get the path put in front here; those of readModel pass through
    // with the text they were thrown with.
    try {
        buildScene(model);
    } catch (const ImportError& e) {
        throw ImportError(path + ": " + e.what());
    }
}

// Called by export, identify and translators but not by info, which therefore works without any
// plug-in library.
LoadedTranslator loadPlugin(const Arguments& args) {
    PhaseTimer timer(args.verbose, "plug-in load");
    return loadTranslator(args.plugin ? *args.plugin : defaultPluginPath(), kTranslatorName);
}

// Builds the list for the message about an unknown --select name. Nodes without the transform
// function set are left out; with no transforms the text is empty.
std::string transformNames() {
    std::string names;
    for (const MObject& node : standin::allNodes())
        if (node.hasFn(MFn::kTransform))
            names += (names.empty() ? "" : ", ") + standin::nodeName(node);
    return names;
}

// The selection is cleared even when names is empty, so a run without --select starts with nothing
// selected. The first bad name throws and the names after it are not tried.
void selectNodes(const std::vector<std::string>& names, const std::string& scenePath) {
    standin::clearSelection();
    for (const std::string& name : names) {
        const MObject node = standin::findNode(name);
        if (node.isNull())
            throw std::runtime_error("--select " + name + ": " + scenePath +
                                     " holds no node of that name; its transforms are: " + transformNames());
        try {
            // A node that exists may still be refused; the reason is passed on with the option and
            // name in front, so that the user sees which --select was at fault.
            standin::select(node);
        } catch (const standin::SceneError& e) {
            throw std::runtime_error("--select " + name + ": " + e.what());
        }
    }
}

// The separator depends on the text so far, not on the position: "a.png" and "b.png" give "a.png,
// b.png", while an empty first item adds no comma. No items, or only empty ones, give "none".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

// A failed export is an error: its report goes to standard error. The outcome is the
// translator's status and the file; the log only explains it.
int reportFailure(const ExportOutcome& outcome, const std::string& output) {
    // The first matching reason makes the headline: an exception comes before an abort over
    // polygons, and the status is looked at last. The status can be success here because a missing
    // file also makes the outcome a failure. The lists below are printed whichever headline was
    // chosen.
    std::ostream& err = std::cerr;
    err << "osghost: " << output << ": export failed: ";
    if (!outcome.thrown.empty())
        err << "the translator threw " << outcome.thrown << "\n";
    else if (!outcome.log.nonTriangulated.empty())
        err << "the translator aborted the export\n";
    else if (outcome.status == MS::kSuccess)
        err << "the translator reported success but wrote no file\n";
    else
        err << "the translator reported failure\n";
    if (!outcome.log.errors.empty()) {
        err << "  errors in the run log:\n";
        for (const std::string& line : outcome.log.errors) err << "    " << line << "\n";
    }
    if (!outcome.log.nonTriangulated.empty()) {
        err << "  shading sets with faces that are not triangles:\n";
        for (const std::string& entry : outcome.log.nonTriangulated) err << "    " << entry << "\n";
        err << "  import with --triangulate to triangulate the model's polygons\n";
    }
    err << "  run log:    " << (outcome.log.readable ? runLogPath() : "none written by this export") << "\n";
    return kTranslatorFailed;
}

// The outcome, and the graph the plug-in handed to OpenSceneGraph's writer for it;
// null when it handed none.
struct CapturedExport {
    ExportOutcome outcome;
    // Holding a reference keeps the graph alive after the WriteCapture in exportScene is gone.
    // commandExport drops it once the summary has been taken.
    osg::ref_ptr<const osg::Node> graph;
};

CapturedExport exportScene(const LoadedTranslator& loaded, const std::string& output, const Arguments& args) {
    PhaseTimer timer(args.verbose, "export");
    ProgressDisplay progress;
    // Any --select switches the translator to exporting the active selection, the one selectNodes
    // filled; otherwise it exports the whole scene.
    const auto mode =
        args.select.empty() ? MPxFileTranslator::kExportAccessMode : MPxFileTranslator::kExportActiveAccessMode;
    // Must exist before runExport, so that it is in place when the plug-in hands its graph to the
    // writer. The graph is fetched while the capture is still alive.
    const WriteCapture capture(output);
    CapturedExport captured;
    captured.outcome = runExport(*loaded.translator, output, args.options ? *args.options : loaded.info.defaultOptions, mode);
    captured.graph = capture.graph();
    return captured;
}

// Returns the exit status so that a caller can report and return in one statement;
// readsBackAsWritten only wants the report and answers false instead.
int exportFailed(const std::string& output, const std::string& reason, const std::vector<std::string>& details = {}) {
    std::cerr << "osghost: " << output << ": export failed: " << reason << "\n";
    for (const std::string& detail : details) std::cerr << "    " << detail << "\n";
    return kTranslatorFailed;
}

// What the file holds, taken from the graph it was written from: reading a large file
// back costs about as much as writing it. The file itself gets a cheap look.
// Empty, with the reason in failure, when the file is not what it should be.
std::optional<SceneFileSummary> writtenSummary(const CapturedExport& captured, const std::string& output,
                                               std::string& failure) {
    // Without a graph there is nothing to summarise or compare, so the summary comes from the file
    // itself. commandExport remembers this case as fromGraph being false, words its defects
    // accordingly and skips --verify, which would read the same file again.
    if (!captured.graph) {
        std::cerr << "osghost: " << output << ": the plug-in handed no scene graph to OpenSceneGraph's writer; "
                  << "the file is read back instead\n";
        std::optional<SceneFileSummary> summary = readBack(output);
        if (!summary) failure = "OpenSceneGraph cannot read the file back";
        return summary;
    }
    // An empty text means no problem was found. The graph is summarised only after this check, so
    // a bad file is reported even when its graph is whole.
    failure = writtenFileProblem(output, *captured.graph);
    if (!failure.empty()) return std::nullopt;
    return summarizeScene(*captured.graph);
}

// --verify: the file read back must give what its graph gave; false, reported, when
// it does not.
bool readsBackAsWritten(const SceneFileSummary& written, const std::string& output, const Arguments& args) {
    // Declared outside the block so that the "verify" time covers reading the file back but not
    // the comparison.
    std::optional<SceneFileSummary> readSummary;
    {
        PhaseTimer timer(args.verbose, "verify");
        readSummary = readBack(output);
    }
    if (!readSummary) {
        exportFailed(output, "OpenSceneGraph cannot read the file back");
        return false;
    }
    const std::vector<std::string> differences = summaryDifferences(written, *readSummary);
    if (differences.empty()) return true;
    exportFailed(output, "the file reads back other than the scene graph written to it:", differences);
    return false;
}

void printWritten(const SceneFileSummary& summary, const ExportOutcome& outcome, const std::string& output) {
    std::error_code sizeError;
    // The overload with an error code does not throw: a file whose size cannot be read still gets
    // its summary, with "size unknown". On an error the returned number has no meaning and is not
    // printed.
    const auto size = std::filesystem::file_size(output, sizeError);
    std::cout << "osghost: export written\n"
              << "  output:     " << std::filesystem::absolute(output).string() << " ("
              << (sizeError ? std::string("size unknown") : std::to_string(size) + " bytes") << ")\n"
              << "  geometries: " << summary.geometries << "\n"
              << "  triangles:  " << summary.triangles << "\n"
              << "  vertices:   " << summary.vertices << "\n"
              << "  textures:   " << joined(summary.textures) << "\n"
              << "  run log:    " << (outcome.log.readable ? runLogPath() : "none written") << "\n";
}

// The plug-in is loaded first, so a wrong --plugin path fails before a large model is imported.
// Names can be selected only after the import has made their nodes. loaded stays in scope to the
// end of the function, so the translator outlives its use in exportScene.
int commandExport(const Arguments& args) {
    if (args.operands.size() != 2) throw UsageError("export needs SCENE and OUTPUT");
    const std::string& scenePath = args.operands[0];
    const std::string& output = args.operands[1];
    LoadedTranslator loaded = loadPlugin(args);
    importScene(scenePath, args);
    selectNodes(args.select, scenePath);

    CapturedExport captured = exportScene(loaded, output, args);
    if (!captured.outcome.succeeded()) return reportFailure(captured.outcome, output);
    // The file is written: a reader of standard output that has gone (`| head -1`)
    // must not turn that into a death by signal.
    std::signal(SIGPIPE, SIG_IGN);

    std::optional<SceneFileSummary> summary;
    std::string failure;
    {
        PhaseTimer timer(args.verbose, "read-back");
        summary = writtenSummary(captured, output, failure);
    }
    // Has to be noted before the graph is released, because the wording of defects and the
    // --verify decision further down still depend on it.
    const bool fromGraph = captured.graph.valid();
    // The graph's memory is better free before a read-back makes another.
    captured.graph = nullptr;
    // writtenSummary fills failure whenever it answers without a summary, so the message always
    // has a reason.
    if (!summary) return exportFailed(output, failure);
    if (!summary->defects.empty())
        return exportFailed(output, fromGraph ? "the scene written to it is not whole:" : "the file does not read back whole:",
                            summary->defects);
    // Without a graph the summary is already the file's.
    if (args.verify && fromGraph && !readsBackAsWritten(*summary, output, args)) return kTranslatorFailed;
    printWritten(*summary, captured.outcome, output);
    return kWritten;
}

int commandInfo(const Arguments& args) {
    if (args.operands.size() != 1) throw UsageError("info needs one SCENE");
    importScene(args.operands[0], args);
    std::cout << "scene " << args.operands[0] << "\n";
    printSceneInfo(std::cout);
    return 0;
}

// The switch has no default, and a value outside the three enumerators, which a plug-in could
// return through a cast, falls through to the text after it. commandIdentify prints the number
// beside it, so such an answer can still be told apart.
const char* fileKindName(MPxFileTranslator::MFileKind kind) {
    switch (kind) {
    case MPxFileTranslator::kIsMyFileType: return "kIsMyFileType";
    case MPxFileTranslator::kCouldBeMyFileType: return "kCouldBeMyFileType";
    case MPxFileTranslator::kNotMyFileType: return "kNotMyFileType";
    }
    return "unknown answer";
}

int commandIdentify(const Arguments& args) {
    if (args.operands.empty()) throw UsageError("identify needs at least one FILE");
    LoadedTranslator loaded = loadPlugin(args);
    for (const std::string& path : args.operands) {
        // The application hands over the file's first bytes; a missing file has none.
        char buffer[512] = {};
        std::ifstream in(path, std::ios::binary);
        // A file shorter than the buffer makes the read fail, yet gcount still tells how many
        // bytes arrived: a 100-byte file gives size 100 and leaves the other 412 bytes zero. A
        // file that cannot be opened gives size 0. At most 512 bytes are counted, which fits a
        // short; a full buffer has no zero at its end, so size is what bounds it.
        in.read(buffer, sizeof buffer);
        const auto size = static_cast<short>(in.gcount());
        MFileObject file;
        file.setFullName(path.c_str());
        const auto kind = loaded.translator->identifyFile(file, buffer, size);
        std::cout << path << ": " << fileKindName(kind) << " (" << static_cast<int>(kind) << ")\n";
    }
    return 0;
}

int commandTranslators(const Arguments& args) {
    if (!args.operands.empty()) throw UsageError("translators takes no operands");
    // The plug-in is loaded for the translators it registers; the loop then walks the whole
    // registry, not just the translator "OSG".
    LoadedTranslator loaded = loadPlugin(args);
    for (const standin::TranslatorInfo& info : standin::translators()) {
        std::unique_ptr<MPxFileTranslator> translator = makeTranslator(info);
        std::cout << info.name << " (from " << info.plugin << ")\n";
        // makeTranslator may give nothing. The lines that need an instance are then left out,
        // while the script and default options come from the registration and are still printed.
        if (translator) {
            std::cout << "  filter:          " << translator->filter().asChar() << "\n"
                      << "  extension:       " << translator->defaultExtension().asChar() << "\n"
                      << "  reads, writes:   " << (translator->haveReadMethod() ? "yes" : "no") << ", "
                      << (translator->haveWriteMethod() ? "yes" : "no") << "\n";
        }
        std::cout << "  options script:  " << info.optionsScript << "\n"
                  << "  default options: " << info.defaultOptions << "\n";
    }
    return 0;
}

// Ties a name to its function and to the options parseArguments will accept for it; the number of
// operands is checked by the function itself.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
    std::set<std::string> options;
};

const Command kCommands[] = {
    {"export", commandExport, {"--help", "--verbose", "--select", "--options", "--triangulate", "--plugin", "--verify"}},
    {"info", commandInfo, {"--help", "--verbose", "--triangulate"}},
    {"identify", commandIdentify, {"--help", "--verbose", "--plugin"}},
    {"translators", commandTranslators, {"--help", "--verbose", "--plugin"}},
};

int run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    // The command must be the first argument: `--verbose export` is reported as an unknown
    // command, not read as an option followed by a command.
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        const Arguments parsed = parseArguments({args.begin() + 1, args.end()}, command.options);
        // Tested before the command runs, so `export --help` works without SCENE and OUTPUT. The
        // arguments have been parsed by then, so an unknown option beside --help is still an
        // error.
        if (parsed.help) {
            for (const CommandHelp& help : kHelp)
                if (args[0] == help.name) std::cout << help.text;
            return 0;
        }
        return command.run(parsed);
    }
    throw UsageError("unknown command " + args[0]);
}

}  // namespace

// The first operand, to name in a message about the whole run; the worker got as far
// as parsing, so the arguments parse here too.
static std::string subjectOf(const std::vector<std::string>& args) {
    // For `export --verify a.obj b.osg` this gives "a.obj". A command without operands, such as
    // translators, gives the program's own name.
    for (const Command& command : kCommands)
        if (!args.empty() && args[0] == command.name) {
            const Arguments parsed = parseArguments({args.begin() + 1, args.end()}, command.options);
            if (!parsed.operands.empty()) return parsed.operands.front();
        }
    return "osghost";
}

// Signals a process usually gets through a fault of its own, abort included. Others, such as
// SIGKILL or SIGTERM, are reported as an ending, not as a crash.
static bool isCrash(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT;
}

// Assimp can crash on a damaged model file. The work runs in a worker process, so that
// such a crash becomes an error message and an exit status instead of a dead host.
// Answers -1 in the worker.
static int superviseWorker(const std::vector<std::string>& args) {
    // runWorker returns in both processes, so text still buffered at that point could be written
    // once by each.
    std::cout.flush();
    std::cerr.flush();
    const WorkerEnd end = runWorker();
    if (end.isWorker) return -1;
    // An ordinary end: the worker has already printed its own messages, so its status is passed on
    // without another.
    if (end.signal == 0) return end.exitStatus;
    // The phase is empty when the worker ended before any PhaseTimer was made, for example while
    // parsing arguments.
    const std::string phase = end.phase[0] ? end.phase : "start-up";
    std::cerr << "osghost: " << subjectOf(args) << ": ";
    // Only a crash during the import is blamed on the model file; a crash in any other phase just
    // names that phase.
    if (isCrash(end.signal) && phase == "import") {
        std::cerr << "crashed (" << strsignal(end.signal)
                  << ") while reading it; the model file is probably damaged in a way its reader does not catch\n";
        return kUsageOrLoadError;
    }
    if (isCrash(end.signal)) {
        std::cerr << "crashed (" << strsignal(end.signal) << ") during " << phase << "\n";
        return kUsageOrLoadError;
    }
    std::cerr << "ended by signal " << end.signal << " (" << strsignal(end.signal) << ") during " << phase << "\n";
    // Asked to stop: the caller learns so as it asked, by the signal.
    if (end.signal == SIGINT || end.signal == SIGTERM || end.signal == SIGHUP) {
        // With the default action restored, raising the signal ends this process by it, so a shell
        // sees an interrupted program and not an exit status. The return below serves the other
        // signals, SIGKILL for instance.
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return kUsageOrLoadError;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const int supervised = superviseWorker(args);
        // Zero or more is the parent's final answer. The worker gets -1 and goes on to run;
        // whatever it returns from main is the status the parent receives.
        if (supervised >= 0) return supervised;
        return run(args);
    } catch (const UsageError& e) {
        std::cerr << "osghost: " << e.what() << "\n" << kUsage;
    } catch (const ImportError& e) {
        std::cerr << "osghost: " << e.what() << "\n";
    } catch (const standin::LoadError& e) {
        std::cerr << "osghost: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "osghost: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "osghost: unexpected failure\n";
    }
    return kUsageOrLoadError;
}
