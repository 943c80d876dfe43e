// osghost: a command-line host that fills the stand-in scene from a model file, loads
// the plug-in as the application does and runs the translator "OSG".
#include "model/build_scene.h"
#include "osghost/console_guard.h"
#include "osghost/convert.h"
#include "osghost/export_figures.h"
#include "osghost/export_run.h"
#include "maya_ascii/records.h"
#include "model/model_files.h"
#include "osghost/plugin_host.h"
#include "common/printable.h"
#include "common/safe_open.h"
#include "osghost/progress_display.h"
#include "osghost/read_back.h"
#include "maya_ascii/scene.h"
#include "model/read_model.h"
#include "common/sanitizers.h"
#include "osghost/scene_info.h"
#include "osghost/worker_process.h"
#include "osghost/written_scene.h"

#include <maya/MFileObject.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <osg/Version>
#include <standin/Scene.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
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
    "  osghost export [--select NAME]... [--options TEXT] [--log PATH] [--up y|z] [--metres] [--keep-hierarchy] [--animation] [--materials]\n"
    "                 [--pbr-shaders] [--lights] [--vertex-colors] [--uv-sets] [--optimize] [--lod N] [--log-limit N] [--copy-textures]\n"
    "                 [--embed-textures] [--keep-polygons] [--plugin PATH] [--verify] [--allow-outside-paths] [--timeout SECONDS]\n"
    "                 [--max-memory SIZE] [--verbose | --quiet] SCENE OUTPUT\n"
    "  osghost info [--keep-polygons] [--allow-outside-paths] [--timeout SECONDS] [--max-memory SIZE] [--verbose] SCENE\n"
    "  osghost identify [--plugin PATH] [--verbose] FILE...\n"
    "  osghost translators [--plugin PATH] [--verbose]\n"
    "  osghost convert [--format osg|osgt|osgb|osgx|ive] [--jobs N] [--newer] [--report FILE] [--output-dir DIR]\n"
    "                  [--log DIR] [--manifest FILE] [--shard K/N|slurm] [--verbose | --quiet] [export options]\n"
    "                  [--] INPUT...\n"
    "  osghost --version\n"
    "Each command takes --help.\n";

// The options of the commands that import a model, in both their help texts.
#define OSGHOST_IMPORT_OPTIONS_HELP \
    "  --allow-outside-paths  let the model refer to files, textures too, outside its own\n" \
    "                  folder; by default only regular files in SCENE's folder and below are read\n" \
    "  --timeout SECONDS  stop after this long (default: no limit)\n" \
    "  --max-memory SIZE  the most address space the work may take, as 512M, 4G or none\n" \
    "                  (default: half the physical memory)\n"

struct CommandHelp {
    const char* name;
    const char* text;
};

const CommandHelp kHelp[] = {
    {"export",
     "osghost export [--select NAME]... [--options TEXT] [--log PATH] [--up y|z] [--metres] [--keep-hierarchy] [--animation] [--materials]\n"
     "               [--pbr-shaders] [--lights] [--vertex-colors] [--uv-sets] [--optimize] [--lod N] [--log-limit N] [--copy-textures]\n"
     "               [--embed-textures] [--keep-polygons] [--plugin PATH] [--verify] [--allow-outside-paths] [--timeout SECONDS]\n"
     "               [--max-memory SIZE] [--verbose | --quiet] SCENE OUTPUT\n"
     "  Imports SCENE (a Maya ASCII .ma file, or any format Assimp reads) and has the\n"
     "  translator \"OSG\" write OUTPUT. The summary and the check that the scene is whole\n"
     "  (array lengths, index ranges) are of the scene graph the plug-in hands to\n"
     "  OpenSceneGraph's writer; of OUTPUT itself only its size\n"
     "  and, in .osg, .osgt and .osgx, its header are checked.\n"
     "  --select NAME   export the selection: put the DAG node NAME into it (repeatable)\n"
     "  --options TEXT  option keys for the translator, \"key=value;key=value;\": each key given\n"
     "                  replaces its default, the others keep theirs (the keys are listed below)\n"
     "  --log PATH      the plug-in's run log (default: OUTPUT.log; - shows it on standard error); where\n"
     "                  it cannot go, a warning says why and it stays beside OUTPUT\n"
     "  --log-limit N   keep at most N warning lines of each kind in the run log (lines that differ\n"
     "                  only in their numbers), then one line that counts the rest; 0 or none keeps\n"
     "                  them all (default: 1000)\n"
     "  --up z          the written scene Z-up, as OpenSceneGraph's viewers show it (option z_up)\n"
     "  --metres        lengths in metres (option metres)\n"
     "  --keep-hierarchy  transforms, names and instances kept (option keep_hierarchy)\n"
     "  --animation     transforms that move are written with their motion, for osgAnimation,\n"
     "                  with the hierarchy kept (option animation); a model's animations are\n"
     "                  its clips; .ive cannot hold it\n"
     "  --materials     lit materials and transparency from the shaders (option materials)\n"
     "  --pbr-shaders   a standardSurface, aiStandardSurface, openPBRSurface or usdPreviewSurface\n"
     "                  gives its base colour and texture; without it their sets are left out\n"
     "                  (option pbr_shaders)\n"
     "  --lights        the scene's point, spot, directional and ambient lights as light sources,\n"
     "                  at most 8 (option lights); an area light comes as a point light\n"
     "  --vertex-colors a colour per vertex from each mesh's current colour set (option\n"
     "                  vertex_colors)\n"
     "  --uv-sets       every UV set on a texture unit of its own, a texture linked to a set on\n"
     "                  that unit (option uv_sets)\n"
     "  --optimize      geometries of one state merged per geode and reordered for the vertex\n"
     "                  cache (option optimize); the summary gives draw calls and cache misses\n"
     "  --lod N         N levels of detail for each geometry of 300 triangles or more (option\n"
     "                  lod; lod_ratio=R, default 0.5, sets each level's share of the one before)\n"
     "  --copy-textures copy each texture's image beside OUTPUT (option copy_textures)\n"
     "  --embed-textures  store the images inside OUTPUT; .osg cannot hold them, so there they\n"
     "                  are copied (option embed_textures)\n"
     "  --keep-polygons hand polygons over as they are, for the plug-in to report (by\n"
     "                  default they are triangulated on import; --triangulate says so)\n"
     "  --plugin PATH   the plug-in library (default: osgExport.so beside osghost)\n"
     "  --verify        also read OUTPUT back with OpenSceneGraph; counts, a defect or a\n"
     "                  geometry's texture that differs from the scene graph's fails the export\n"
     "  --verbose       print the plug-in's console lines (on standard error), the time of each\n"
     "                  phase, and each texture found other than where the model says\n"
     "  --quiet         print nothing but errors\n"
     "  --figures FILE  also write the export's figures for a program to read, a line\n"
     "                  \"KEY<TAB>VALUE\" each (what convert's report is made of)\n"
     OSGHOST_IMPORT_OPTIONS_HELP
     "  The option keys, with their defaults: the registered option text's, and off for the\n"
     "  keys it leaves out:\n"
     "    texture_repeat_mode=1     textures repeat instead of being clamped at their edges\n"
     "    use_short_if_possible=0   16-bit vertex indices wherever a geometry's vertices fit\n"
     "    copy_textures=0           set by --copy-textures\n"
     "    embed_textures=0          set by --embed-textures\n"
     "    z_up=0                    set by --up z\n"
     "    metres=0                  set by --metres\n"
     "    keep_hierarchy=0          set by --keep-hierarchy\n"
     "    animation=0               set by --animation\n"
     "    animation_range=START:END the frames sampled (default: the playback range)\n"
     "    animation_clips=NAME:START:END,...  one animation per clip (default: one, or the\n"
     "                              model's animations)\n"
     "    materials=0               set by --materials\n"
     "    pbr_shaders=0             set by --pbr-shaders\n"
     "    lights=0                  set by --lights\n"
     "    vertex_colors=0           set by --vertex-colors\n"
     "    uv_sets=0                 set by --uv-sets\n"
     "    optimize=0                set by --optimize\n"
     "    lod=0                     set by --lod N (2 to 8 levels; 0 or 1: none)\n"
     "    lod_ratio=0.5             each level's triangles against the one before (0.05 to 0.95)\n"
     "    save_as_ive=0             read over: OUTPUT's extension picks the format\n"
     "    duplicate_coords=1        accepted for older option texts; changes nothing\n"
     "    generate_tangent_space=1  accepted for older option texts; changes nothing\n"
     "    use_binormal_vector=0     accepted for older option texts; changes nothing\n"
     "  Exit status: 0 written, 1 the translator failed, the file is not what it should be or\n"
     "  it holds no triangle, 2 usage, import or loading error, time or memory limit.\n"},
    {"info",
     "osghost info [--keep-polygons] [--allow-outside-paths] [--timeout SECONDS] [--max-memory SIZE] [--verbose] SCENE\n"
     "  Imports SCENE and prints it as the host holds it: the DAG, each mesh's faces by\n"
     "  number of corners, UVs and shading sets, each shader's colour and texture (and\n"
     "  whether its file is missing), and whether the scene can be exported as it is.\n"
     OSGHOST_IMPORT_OPTIONS_HELP},
    {"identify",
     "osghost identify [--plugin PATH] [--verbose] FILE...\n"
     "  Prints the answer of the translator \"OSG\" for each file name.\n"},
    {"translators",
     "osghost translators [--plugin PATH] [--verbose]\n"
     "  Lists the translators the plug-in registers.\n"},
};

// The usage of the command args names, its synopsis only; of every command when args
// names none.
std::string usageOf(const std::vector<std::string>& args) {
    for (const CommandHelp& help : kHelp) {
        if (args.empty() || args[0] != help.name) continue;
        // The synopsis ends where the description begins, at a line indented by two.
        const std::string text = help.text;
        std::size_t end = text.find('\n');
        while (end != std::string::npos && end + 3 < text.size() && !(text.compare(end + 1, 2, "  ") == 0 && text[end + 3] != ' '))
            end = text.find('\n', end + 1);
        return "usage:\n" + text.substr(0, end == std::string::npos ? text.size() : end + 1) + "osghost " + help.name +
               " --help tells more.\n";
    }
    return kUsage;
}

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::string> select;
    std::optional<std::string> options;
    std::optional<std::string> plugin;
    std::optional<std::string> log;  // the run log's path; "-": standard error
    std::size_t logLimit = kDefaultLogLimit;  // warning lines of one kind kept; 0: all
    std::optional<std::string> figures;  // where the export's figures go, for convert
    bool triangulate = true;  // --keep-polygons hands polygons over as they are
    bool allowOutsidePaths = false;
    std::optional<double> timeout;            // seconds
    std::optional<std::uint64_t> maxMemory;  // bytes; 0: no limit
    bool verify = false;
    // Export options the flags below add to the option text, as "key=1;".
    std::vector<std::string> optionKeys;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
};

// --lod's number of levels, as the option takes it.
std::string parseLodFlag(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 2 &&
                        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!digits || std::stoi(text) > 8)
        throw UsageError("--lod needs a number of levels from 0 to 8, not \"" + printable(text) + "\"");
    return text;
}

double parseSeconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e7)
        throw UsageError("--timeout needs a number of seconds above 0, not \"" + printable(text) + "\"");
    return seconds;
}

// A whole number of lines, or "none" (0: no limit).
std::size_t parseLogLimit(const std::string& text) {
    if (text == "none") return 0;
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("--log-limit needs a number of lines (0 to 999999999) or none, not \"" + printable(text) + "\"");
    return std::stoul(text);
}

// "none", or a number of bytes with an optional K, M, G or T (powers of 1024).
std::uint64_t parseSize(const std::string& text) {
    if (text == "none") return 0;
    const std::string usage = "--max-memory needs a size such as 512M or 4G, or none, not \"" + printable(text) + "\"";
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || !std::isfinite(number) || number <= 0) throw UsageError(usage);
    double unit = 1;
    const std::string suffix = end;
    if (suffix == "K" || suffix == "k") unit = 1024.0;
    else if (suffix == "M" || suffix == "m") unit = 1024.0 * 1024;
    else if (suffix == "G" || suffix == "g") unit = 1024.0 * 1024 * 1024;
    else if (suffix == "T" || suffix == "t") unit = 1024.0 * 1024 * 1024 * 1024;
    else if (!suffix.empty()) throw UsageError(usage);
    const double bytes = number * unit;
    // Below this the libraries do not even load.
    if (bytes < 64.0 * 1024 * 1024) throw UsageError("--max-memory must be at least 64M, not \"" + printable(text) + "\"");
    if (bytes >= 18e18) throw UsageError(usage);
    return static_cast<std::uint64_t>(bytes);
}

std::string sizeText(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
    return text;
}

// allowed: the options this command takes. "--" ends the options.
Arguments parseArguments(const std::vector<std::string>& args, const std::set<std::string>& allowed) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand; "-q" is an option this command does not know.
        if (!optionsEnded && arg.size() >= 2 && arg[0] == '-' && arg[1] != '-')
            throw UsageError("unknown option " + printable(arg) + " (osghost's options are long: --help lists them)");
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!allowed.count(arg)) throw UsageError("unknown option " + arg);
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help") parsed.help = true;
        else if (arg == "--verbose") parsed.verbose = true;
        else if (arg == "--quiet") parsed.quiet = true;
        else if (arg == "--triangulate") parsed.triangulate = true;
        else if (arg == "--keep-polygons") parsed.triangulate = false;
        else if (arg == "--verify") parsed.verify = true;
        else if (arg == "--metres") parsed.optionKeys.push_back("metres");
        else if (arg == "--keep-hierarchy") parsed.optionKeys.push_back("keep_hierarchy");
        else if (arg == "--animation") parsed.optionKeys.push_back("animation");
        else if (arg == "--materials") parsed.optionKeys.push_back("materials");
        else if (arg == "--pbr-shaders") parsed.optionKeys.push_back("pbr_shaders");
        else if (arg == "--lights") parsed.optionKeys.push_back("lights");
        else if (arg == "--vertex-colors") parsed.optionKeys.push_back("vertex_colors");
        else if (arg == "--uv-sets") parsed.optionKeys.push_back("uv_sets");
        else if (arg == "--optimize") parsed.optionKeys.push_back("optimize");
        else if (arg == "--lod") parsed.optionKeys.push_back("lod=" + parseLodFlag(value()));
        else if (arg == "--copy-textures") parsed.optionKeys.push_back("copy_textures");
        else if (arg == "--embed-textures") parsed.optionKeys.push_back("embed_textures");
        else if (arg == "--up") {
            const std::string axis = value();
            if (axis == "z") parsed.optionKeys.push_back("z_up");
            else if (axis != "y") throw UsageError("--up needs y or z, not \"" + printable(axis) + "\"");
        }
        else if (arg == "--select") parsed.select.push_back(value());
        else if (arg == "--options") parsed.options = value();
        else if (arg == "--plugin") parsed.plugin = value();
        else if (arg == "--log") parsed.log = value();
        else if (arg == "--log-limit") parsed.logLimit = parseLogLimit(value());
        else if (arg == "--figures") parsed.figures = value();
        else if (arg == "--allow-outside-paths") parsed.allowOutsidePaths = true;
        else if (arg == "--timeout") parsed.timeout = parseSeconds(value());
        else if (arg == "--max-memory") parsed.maxMemory = parseSize(value());
    }
    return parsed;
}

// The phase the work is in, for a message about memory running out.
const char* currentPhase = "start-up";

// What --figures writes, gathered on the way.
ExportFigures figures;

class PhaseTimer {
public:
    PhaseTimer(bool verbose, const char* phase) : verbose_(verbose), phase_(phase) {
        enterPhase(phase);
        currentPhase = phase;
    }
    ~PhaseTimer() {
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start_;
        figures.phases.emplace_back(phase_, spent.count());
        if (verbose_) std::cerr << "osghost: " << phase_ << ": " << spent.count() << " ms\n";
    }

private:
    bool verbose_;
    const char* phase_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The worker's address-space limit in bytes: --max-memory, else the default; 0: none,
// also in an AddressSanitizer build, which reserves terabytes of it.
std::uint64_t addressSpaceLimit(const Arguments& args) {
    if (kAddressSanitizer) return 0;
    return args.maxMemory ? *args.maxMemory : defaultAddressSpace();
}

std::string memoryLimitText(const Arguments& args) {
    const std::uint64_t limit = addressSpaceLimit(args);
    if (limit == 0) return "no --max-memory limit was set";
    return "the limit is " + sizeText(limit) + " of address space; --max-memory sets it";
}

// Set when an allocation fails anywhere in the worker, the plug-in included: its
// catch-all turns a failure into the run log's " ERROR: UNKNOWN ERROR!" and goes on.
bool allocationFailed = false;

void noteAllocationFailure() {
    allocationFailed = true;
    throw std::bad_alloc();
}

bool isMayaAscii(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.size() == 3 && extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 'a';
}

// Notes tell what the import left out or found elsewhere; --quiet leaves only errors.
void printNote(const std::string& path, const std::string& note, const Arguments& args) {
    figures.notes.push_back(note);
    if (!args.quiet) std::cerr << "osghost: " << printable(path) << ": " << note << "\n";
}

// A missing texture is always told; one found other than where the model says, with
// --verbose only.
void printTextureNotes(const std::string& path, const std::vector<TextureUse>& textures, const Arguments& args) {
    for (const TextureUse& use : textures)
        if (!use.texture.missing.empty() || (args.verbose && use.texture.elsewhere)) printNote(path, textureNote(use), args);
}

// What an import made that the summary tells of.
struct Imported {
    std::vector<TextureUse> textures;  // the file texture nodes, each with how its image was found
    std::size_t triangulatedPolygons = 0;
};

// The application's own text format.
Imported importMayaAscii(const std::string& path, const Arguments& args) {
    const std::string problem = regularFileProblem(path);
    if (!problem.empty()) throw ImportError(printable(path) + ": cannot open: " + problem);
    MayaAsciiOptions options;
    options.triangulate = args.triangulate;
    options.allowOutsidePaths = args.allowOutsidePaths;
    try {
        MayaAsciiImport read = readMayaAscii(path, options);
        for (const std::string& note : read.notes) printNote(path, note, args);
        figures.filesRead = std::move(read.filesRead);
        return {std::move(read.textures), read.triangulatedPolygons};
    } catch (const MayaAsciiError& e) {
        throw ImportError(e.what());
    }
}

// Any other format through Assimp.
Imported importModel(const std::string& path, const Arguments& args) {
    ImportOptions options;
    options.triangulate = args.triangulate;
    options.allowOutsidePaths = args.allowOutsidePaths;
    // Assimp's own OBJ reader alone, to compare with the linear one.
    const char* objReader = std::getenv("OSGHOST_OBJ_READER");
    options.linearObj = !(objReader && std::string(objReader) == "assimp");
    Model model;
    {
        ImportProgress progress;
        options.progress = progress.callback();
        model = readModel(path, options);
    }
    for (const std::string& note : model.notes) printNote(path, note, args);
    figures.filesRead = std::move(model.filesRead);
    const std::size_t triangulated = model.triangulatedPolygons;
    if (args.verbose && !model.objFallback.empty())
        printNote(path, "read by Assimp's OBJ reader (" + model.objFallback + ")", args);
    try {
        return {buildScene(std::move(model)), triangulated};
    } catch (const ImportError& e) {
        throw ImportError(printable(path) + ": " + e.what());
    }
}

Imported importScene(const std::string& path, const Arguments& args) {
    PhaseTimer timer(args.verbose, "import");
    try {
        Imported imported = isMayaAscii(path) ? importMayaAscii(path, args) : importModel(path, args);
        printTextureNotes(path, imported.textures, args);
        return imported;
    } catch (const std::bad_alloc&) {
        throw ImportError("out of memory while reading " + printable(path) + " (" + memoryLimitText(args) + ")");
    }
}

LoadedTranslator loadPlugin(const Arguments& args) {
    PhaseTimer timer(args.verbose, "plug-in load");
    return loadTranslator(args.plugin ? *args.plugin : defaultPluginPath(), kTranslatorName);
}

std::string transformNames() {
    std::string names;
    for (const MObject& node : standin::allNodes())
        if (node.hasFn(MFn::kTransform))
            names += (names.empty() ? "" : ", ") + printable(standin::nodeName(node));
    return names;
}

void selectNodes(const std::vector<std::string>& names, const std::string& scenePath) {
    standin::clearSelection();
    for (const std::string& name : names) {
        const MObject node = standin::findNode(name);
        if (node.isNull())
            throw std::runtime_error("--select " + printable(name) + ": " + printable(scenePath) +
                                     " holds no node of that name; its transforms are: " + transformNames());
        try {
            standin::select(node);
        } catch (const standin::SceneError& e) {
            throw std::runtime_error("--select " + printable(name) + ": " + e.what());
        }
    }
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + printable(item);
    return text.empty() ? "none" : text;
}

// The mesh names of the run log's non-triangulated entries, as the log shows them:
// Node "NAME" has ...
std::vector<std::string> meshNamesOf(const std::vector<std::string>& entries) {
    static const std::string kHead = "Node \"", kTail = "\" has ";
    std::vector<std::string> names;
    for (const std::string& entry : entries) {
        const std::size_t end = entry.find(kTail, kHead.size());
        if (entry.compare(0, kHead.size(), kHead) == 0 && end != std::string::npos)
            names.push_back(entry.substr(kHead.size(), end - kHead.size()));
    }
    return names;
}

// Where the run log is, for the summary; none when the export wrote none.
std::string runLogShown(const RunLog& log, const char* none) {
    if (!log.readable) return none;
    return log.path.empty() ? "none kept" : printable(log.path);
}

// A failed export is an error: its report goes to standard error. The outcome is the
// translator's status and the file; the log only explains it.
int reportFailure(const ExportOutcome& outcome, const std::string& output, const Arguments& args) {
    std::ostream& err = std::cerr;
    err << "osghost: " << printable(output) << ": export failed: ";
    if (!outcome.notRun.empty())
        err << outcome.notRun << "\n";
    else if (!outcome.thrown.empty())
        err << "the translator threw " << outcome.thrown << "\n";
    else if (!outcome.log.nonTriangulated.empty())
        err << "the translator aborted the export\n";
    else if (outcome.status == MS::kSuccess)
        err << "the translator reported success but wrote no file\n";
    else
        err << "the translator reported failure\n";
    if (!outcome.log.errors.empty()) {
        err << "  errors in the run log:\n";
        bool memoryRanOut = false;
        for (const std::string& line : outcome.log.errors) {
            err << "    " << line << "\n";
            memoryRanOut |= line.find("memory ran out") != std::string::npos || line == "ERROR: out of memory";
        }
        if (memoryRanOut) err << "  out of memory: " << memoryLimitText(args) << "\n";
    }
    if (!outcome.log.nonTriangulated.empty()) {
        // The log's entries give each set's total of faces; the scene tells how many
        // of them are not triangles.
        std::vector<std::string> sets = nonTriangleSets(meshNamesOf(outcome.log.nonTriangulated));
        if (sets.empty()) sets = outcome.log.nonTriangulated;
        err << "  shading sets with faces that are not triangles:\n";
        for (const std::string& line : sets) err << "    " << line << "\n";
        err << "  import without --keep-polygons to triangulate the model's polygons\n";
    }
    err << "  run log:    " << runLogShown(outcome.log, "none written by this export") << "\n";
    return kTranslatorFailed;
}

// The outcome, and the graph the plug-in handed to OpenSceneGraph's writer for it;
// null when it handed none.
struct CapturedExport {
    ExportOutcome outcome;
    osg::ref_ptr<const osg::Node> graph;
};

// A piece "key=value" of an option text as the plug-in reads it: split at each '=',
// empty fields dropped, the first field names the key and the second is its value;
// a piece of fewer fields sets nothing.
struct OptionPiece {
    std::string text;  // as written
    std::string key;
    bool setsValue = false;
};

std::vector<OptionPiece> optionPieces(const std::string& text) {
    std::vector<OptionPiece> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        const std::size_t keyStart = piece.find_first_not_of('=');
        if (keyStart == std::string::npos) continue;  // empty, or only '=' signs
        const std::size_t keyEnd = std::min(piece.find('=', keyStart), piece.size());
        pieces.push_back({piece, piece.substr(keyStart, keyEnd - keyStart),
                          piece.find_first_not_of('=', keyEnd) != std::string::npos});
    }
    return pieces;
}

// The option text osghost hands over, as the options dialog hands over every key:
// the registered defaults, each key that a given piece sets replaced in its place by
// the last such piece, the keys the defaults lack after them in the order given.
std::string mergedOptions(const std::string& defaults, const std::vector<OptionPiece>& given) {
    std::vector<OptionPiece> merged = optionPieces(defaults);
    for (const OptionPiece& piece : given) {
        if (!piece.setsValue) continue;
        bool replaced = false;
        for (OptionPiece& earlier : merged)
            if (earlier.key == piece.key) {
                earlier.text = piece.text;
                replaced = true;
            }
        if (!replaced) merged.push_back(piece);
    }
    std::string text;
    for (const OptionPiece& piece : merged) text += piece.text + ";";
    return text;
}

// The pieces of --options, then a "key=1" for each flag that sets one.
std::vector<OptionPiece> givenOptions(const Arguments& args) {
    std::vector<OptionPiece> given = optionPieces(args.options ? *args.options : "");
    for (const std::string& key : args.optionKeys) {
        const std::size_t equals = key.find('=');
        if (equals == std::string::npos) given.push_back({key + "=1", key, true});
        else given.push_back({key, key.substr(0, equals), true});
    }
    // With animation, a model's animations are the clips unless --options names them.
    const std::string clips = sceneClips();
    bool animation = false, clipsGiven = false;
    for (const OptionPiece& piece : given) {
        // The plug-in's own reading of the value, so that "animation=00" is off here too.
        if (piece.key == "animation") animation = MString(piece.text.substr(piece.text.find('=') + 1).c_str()).asInt() > 0;
        clipsGiven = clipsGiven || piece.key == "animation_clips";
    }
    if (animation && !clipsGiven && !clips.empty()) given.push_back({"animation_clips=" + clips, "animation_clips", true});
    return given;
}

// Whether the option text turns the key on, as the translator reads it: the last
// setting counts, a value above 0 is on.
bool optionIsOn(const std::string& text, const std::string& key) {
    bool on = false;
    for (const OptionPiece& piece : optionPieces(text))
        if (piece.key == key && piece.setsValue) {
            std::string value = piece.text.substr(piece.text.find(key) + key.size());
            value.erase(0, value.find_first_not_of('='));
            on = std::atoi(value.c_str()) > 0;
        }
    return on;
}

// Keys of --options the translator reads no flag from, and keys given no value,
// which keep their defaults.
void warnAboutOptions(const std::string& options) {
    static const std::set<std::string> kKnown = {
        "save_as_ive",    "duplicate_coords", "texture_repeat_mode", "generate_tangent_space", "use_binormal_vector",
        "use_short_if_possible", "copy_textures", "embed_textures", "z_up", "metres", "keep_hierarchy", "materials",
        "pbr_shaders", "vertex_colors", "uv_sets", "animation", "animation_range", "animation_clips", "lights", "optimize",
        "lod", "lod_ratio"};
    std::set<std::string> unknown, valueless;
    for (const OptionPiece& piece : optionPieces(options)) {
        if (!kKnown.count(piece.key)) unknown.insert(piece.key);
        else if (!piece.setsValue) valueless.insert(piece.key);
    }
    auto list = [](const std::set<std::string>& keys) {
        std::string text;
        for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + printable(key);
        return text;
    };
    if (!unknown.empty())
        std::cerr << "osghost: warning: --options: the translator reads no option " << list(unknown) << "\n";
    if (!valueless.empty())
        std::cerr << "osghost: warning: --options gives no value to " << list(valueless)
                  << ": each keeps its default\n";
}

// Beside OUTPUT as OUTPUT.log unless --log names it.
std::string runLogOf(const Arguments& args, const std::string& output) { return args.log ? *args.log : runLogBeside(output); }

CapturedExport exportScene(const LoadedTranslator& loaded, const std::string& output, const Arguments& args) {
    PhaseTimer timer(args.verbose, "export");
    // A selection's paths are the plug-in's to choose: without a total, only a range
    // the plug-in reports shows.
    ProgressDisplay progress([&args] { return args.select.empty() ? exportedMeshPaths() : 0; });
    const auto mode =
        args.select.empty() ? MPxFileTranslator::kExportAccessMode : MPxFileTranslator::kExportActiveAccessMode;
    const WriteCapture capture(output);
    CapturedExport captured;
    const std::string options = mergedOptions(loaded.info.defaultOptions, givenOptions(args));
    {
        // The plug-in's console lines are diagnostics: a reader that is stuck must not
        // hold the export up.
        const NonBlockingConsole console(/* pluginLinesToError */ args.verbose);
        captured.outcome =
            runExportWithOwnLog(*loaded.translator, output, options, mode, runLogOf(args, output), args.logLimit);
    }
    captured.graph = capture.graph();
    return captured;
}

int exportFailed(const std::string& output, const std::string& reason, const std::vector<std::string>& details = {}) {
    std::cerr << "osghost: " << printable(output) << ": export failed: " << reason << "\n";
    for (const std::string& detail : details) std::cerr << "    " << detail << "\n";
    return kTranslatorFailed;
}

// What the file holds, taken from the graph it was written from: reading a large file
// back costs about as much as writing it. The file itself gets a cheap look.
// Empty, with the reason in failure, when the file is not what it should be.
std::optional<SceneFileSummary> writtenSummary(const CapturedExport& captured, const std::string& output,
                                               std::string& failure) {
    if (!captured.graph) {
        std::cerr << "osghost: " << printable(output) << ": the plug-in handed no scene graph to OpenSceneGraph's writer; "
                  << "the file is read back instead\n";
        std::optional<SceneFileSummary> summary = readBack(output);
        if (!summary) failure = "OpenSceneGraph cannot read the file back";
        return summary;
    }
    failure = writtenFileProblem(output, *captured.graph);
    if (!failure.empty()) return std::nullopt;
    return summarizeScene(*captured.graph);
}

// --verify: the file read back must give what its graph gave; false, reported, when
// it does not.
bool readsBackAsWritten(const SceneFileSummary& written, const std::string& output, const Arguments& args) {
    std::optional<SceneFileSummary> readSummary;
    {
        PhaseTimer timer(args.verbose, "verify");
        readSummary = readBack(output, mergedOptions("", givenOptions(args)));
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

// A missing texture as "wood.png" (material m: not found beside the model).
std::string missingTexture(const TextureUse& use) {
    return "\"" + printable(use.texture.written) + "\" (" + use.ownerKind + " " + printable(use.ownerName) + ": " +
           printable(use.texture.missing) + ")";
}

// The missing textures among the images the file names.
std::vector<std::string> missingTextures(const SceneFileSummary& summary, const std::vector<TextureUse>& textures) {
    const std::set<std::string> named(summary.textures.begin(), summary.textures.end());
    std::vector<std::string> missing;
    for (const TextureUse& use : textures) {
        const FoundTexture& texture = use.texture;
        // The plug-in names an image by the last component of the path it is handed.
        if (!texture.missing.empty() && named.count(texture.path.substr(texture.path.rfind('/') + 1)))
            missing.push_back(missingTexture(use));
    }
    return missing;
}

// What the plug-in said of images it was to copy or embed: not found, not readable.
std::string textureWarnings(const RunLog& log) {
    std::string text;
    for (const std::string& line : log.textureWarnings) text += "    " + printable(line) + "\n";
    return text.empty() ? "" : "  texture warnings:\n" + text;
}

// What optimize and lod did, as the plug-in's log says it: "optimize: 2000 draw calls
// -> 4, ..." is shown as "  optimize:   2000 draw calls -> 4, ...".
std::string realTimeLines(const RunLog& log) {
    std::string text;
    for (const std::string& line : log.realTime) {
        const std::size_t colon = line.find(": ");
        std::string key = line.substr(0, colon + 1);
        key.resize(std::max<std::size_t>(key.size() + 1, 12), ' ');
        text += "  " + key + printable(line.substr(colon + 2)) + "\n";
    }
    return text;
}

void printWritten(const SceneFileSummary& summary, const ExportOutcome& outcome, const std::string& output,
                  const std::vector<TextureUse>& textures, std::size_t triangulatedPolygons,
                  const std::string& leftOut) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(output, sizeError);
    std::string missing;
    for (const std::string& texture : missingTextures(summary, textures)) missing += (missing.empty() ? "" : ", ") + texture;
    std::cout << "osghost: export written\n"
              << "  output:     " << printable(std::filesystem::absolute(output).string()) << " ("
              << (sizeError ? std::string("size unknown") : std::to_string(size) + " bytes") << ")\n"
              << "  geometries: " << summary.geometries << "\n"
              << "  triangles:  " << summary.triangles << "\n"
              << "  vertices:   " << summary.vertices << "\n"
              << (triangulatedPolygons == 0 ? std::string()
                                            : "  polygons:   " + std::to_string(triangulatedPolygons) +
                                                  " triangulated on import (--keep-polygons keeps them)\n")
              << "  textures:   " << joined(summary.textures) << "\n"
              << (summary.animations == 0 && summary.rigs + summary.morphs == 0
                      ? std::string()
                      : "  animation:  " + std::to_string(summary.animations) + " animations, " +
                            std::to_string(summary.animatedTransforms) + " transforms, " +
                            std::to_string(summary.animationKeys) + " keys" +
                            (summary.rigs + summary.morphs == 0
                                 ? std::string()
                                 : ", " + std::to_string(summary.bones) + " bones, " + std::to_string(summary.rigs) +
                                       " rig geometries, " + std::to_string(summary.morphs) + " morph geometries") +
                            "\n")
              << (summary.lights == 0 ? std::string() : "  lights:     " + std::to_string(summary.lights) + "\n")
              << (leftOut.empty() ? "" : "  left out:   " + leftOut + "\n")
              << (missing.empty() ? "" : "  missing textures: " + missing + "\n")
              << textureWarnings(outcome.log)
              << realTimeLines(outcome.log)
              << "  run log:    " << runLogShown(outcome.log, "none written") << "\n";
}

// The formats the translator writes, by the output's extension in any letter case.
bool isWrittenFormat(const std::string& output) {
    std::string extension = std::filesystem::path(output).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {".osg", ".osgt", ".osgb", ".osgx", ".ive"})
        if (extension == known) return true;
    return false;
}

int commandExport(const Arguments& args) {
    if (args.operands.size() != 2) throw UsageError("export needs SCENE and OUTPUT");
    const std::string& scenePath = args.operands[0];
    const std::string& output = args.operands[1];
    // Written however the export ends, with what is known by then.
    struct FiguresAtEnd {
        const Arguments& args;
        ~FiguresAtEnd() {
            if (!args.figures) return;
            try {
                const std::string why = writeFiguresFile(*args.figures, figuresText(figures));
                if (!why.empty()) std::cerr << "osghost: warning: --figures " << printable(*args.figures) << ": " << why << "\n";
            } catch (const std::bad_alloc&) {
                std::cerr << "osghost: warning: --figures: out of memory\n";
            }
        }
    } figuresAtEnd{args};
    // Refused before a long import, as the translator would refuse it after.
    std::error_code notFolder;
    if (std::filesystem::is_directory(output, notFolder) || (!output.empty() && output.back() == '/'))
        return exportFailed(output, "this is a folder; OUTPUT names the file to write, such as " +
                                        printable((std::filesystem::path(output) /
                                                   (std::filesystem::path(scenePath).stem().string() + ".osgb"))
                                                      .lexically_normal()
                                                      .string()) +
                                        "; nothing was imported");
    if (!isWrittenFormat(output))
        return exportFailed(output, "the extension \"" + printable(std::filesystem::path(output).extension().string()) +
                                        "\" is not one the translator writes (.osg, .osgt, .osgb, .osgx or .ive); "
                                        "nothing was imported");
    const std::filesystem::path outputFolder = std::filesystem::path(output).parent_path();
    if (!outputFolder.empty() && !std::filesystem::is_directory(outputFolder, notFolder))
        return exportFailed(output, "its folder " + printable(outputFolder.string()) +
                                        (std::filesystem::exists(outputFolder, notFolder) ? " is not a folder"
                                                                                          : " does not exist") +
                                        "; nothing was imported");
    const std::string log = runLogOf(args, output);
    // A log in the place of the scene or the output would remove or replace it.
    for (const auto& [file, role] : {std::pair{&scenePath, "the scene"}, std::pair{&output, "the output"}}) {
        if (log == "-" || !isSameFile(log, *file)) continue;
        std::cerr << "osghost: " << (args.log ? "--log " : "the run log ") << printable(log) << " is " << role << " "
                  << printable(*file) << ": the run log would take its place; nothing was done"
                  << (args.log ? "" : " (--log names another place for the log)") << "\n";
        return kUsageOrLoadError;
    }
    // The log of an earlier export of this output must not pass for this one's, when
    // this one fails before the plug-in writes a log. A link in its place beside the
    // output is removed, never followed; one that --log names is the user's own.
    std::error_code ignored;
    const std::filesystem::file_status earlier = std::filesystem::symlink_status(log, ignored);
    if (log != "-" && (std::filesystem::is_regular_file(earlier) || (!args.log && std::filesystem::is_symlink(earlier))))
        std::filesystem::remove(log, ignored);
    LoadedTranslator loaded = loadPlugin(args);
    if (args.options && !args.quiet) warnAboutOptions(*args.options);
    const Imported imported = importScene(scenePath, args);
    const std::vector<TextureUse>& textures = imported.textures;
    // Until the file tells which of them it names, every texture missing.
    for (const TextureUse& use : textures) {
        figures.filesRead.push_back(use.texture.path);
        if (!use.texture.missing.empty()) figures.missingTextures.push_back(missingTexture(use));
    }
    selectNodes(args.select, scenePath);

    CapturedExport captured = exportScene(loaded, output, args);
    if (!captured.outcome.logWarning.empty() && !args.quiet)
        std::cerr << "osghost: warning: " << printable(captured.outcome.logWarning) << "\n";
    if (captured.outcome.log.readable) figures.runLog = captured.outcome.log.path;
    if (allocationFailed) {
        std::cerr << "osghost: " << printable(output) << ": export failed: out of memory during the export ("
                  << memoryLimitText(args) << ")"
                  << (captured.outcome.fileWritten ? "; the file written lacks what did not fit" : "") << "\n"
                  << "  run log:    " << runLogShown(captured.outcome.log, "none written by this export")
                  << "\n";
        return kUsageOrLoadError;
    }
    if (!captured.outcome.succeeded()) return reportFailure(captured.outcome, output, args);

    std::optional<SceneFileSummary> summary;
    std::string failure;
    {
        PhaseTimer timer(args.verbose, "read-back");
        summary = writtenSummary(captured, output, failure);
    }
    const bool fromGraph = captured.graph.valid();
    // The graph's memory is better free before a read-back makes another. Else it goes
    // with the worker, which ends without freeing it piece by piece (leaveWorker); a
    // sanitizer build's leak check wants it freed.
    if (args.verify || kAddressSanitizer)
        captured.graph = nullptr;
    else
        (void)captured.graph.release();
    if (!summary) return exportFailed(output, failure);
    if (!summary->defects.empty())
        return exportFailed(output, fromGraph ? "the scene written to it is not whole:" : "the file does not read back whole:",
                            summary->defects);
    // Named where they are left out, with the option that would export them.
    std::vector<MObject> selected;
    for (const std::string& name : args.select) selected.push_back(standin::findNode(name));
    const std::string leftOut =
        colourlessSetsText(colourlessSets(selected, optionIsOn(mergedOptions("", givenOptions(args)), "pbr_shaders")));
    if (summary->triangles == 0) {
        std::vector<std::string> details;
        if (!leftOut.empty()) details.push_back("left out: " + leftOut);
        return exportFailed(output, "the file is written but holds no triangle: nothing exported was a mesh with faces",
                            details);
    }
    // Without a graph the summary is already the file's.
    if (args.verify && fromGraph && !readsBackAsWritten(*summary, output, args)) return kTranslatorFailed;
    figures.counted = true;
    figures.geometries = summary->geometries;
    figures.triangles = summary->triangles;
    figures.vertices = summary->vertices;
    figures.textures = summary->textures;
    figures.missingTextures = missingTextures(*summary, textures);
    if (!args.quiet) printWritten(*summary, captured.outcome, output, textures, imported.triangulatedPolygons, leftOut);
    return kWritten;
}

int commandInfo(const Arguments& args) {
    if (args.operands.size() != 1) throw UsageError("info needs one SCENE");
    const std::vector<TextureUse> textures = importScene(args.operands[0], args).textures;
    std::cout << "scene " << printable(args.operands[0]) << "\n";
    printSceneInfo(std::cout, textures);
    return 0;
}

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
    // Only a regular file hands over bytes: a FIFO or a device, like a missing file,
    // has none.
    auto firstBytes = [](const std::string& path, char* buffer, std::size_t size) {
        std::size_t got = 0;
        SafeFile file(path);
        while (file.isOpen() && got < size) {
            const ssize_t n = read(file.descriptor(), buffer + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    };
    for (const std::string& path : args.operands) {
        // The application hands over the file's first bytes.
        char buffer[512] = {};
        const auto size = static_cast<short>(firstBytes(path, buffer, sizeof buffer));
        MFileObject file;
        file.setFullName(path.c_str());
        const auto kind = loaded.translator->identifyFile(file, buffer, size);
        std::cout << printable(path) << ": " << fileKindName(kind) << " (" << static_cast<int>(kind) << ")\n";
    }
    return 0;
}

int commandTranslators(const Arguments& args) {
    if (!args.operands.empty()) throw UsageError("translators takes no operands");
    LoadedTranslator loaded = loadPlugin(args);
    for (const standin::TranslatorInfo& info : standin::translators()) {
        std::unique_ptr<MPxFileTranslator> translator = makeTranslator(info);
        std::cout << info.name << " (from " << info.plugin << ")\n";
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

// osghost's own version and those of the libraries a conversion goes through.
int printVersions() {
    std::cout << "osghost " << OSGHOST_VERSION << "\n";
    try {
        const LoadedTranslator loaded = loadTranslator(defaultPluginPath(), kTranslatorName);
        std::cout << "plug-in " << printable(loaded.plugin->path()) << " " << loaded.plugin->version() << " (API "
                  << loaded.plugin->apiVersion() << ")\n";
    } catch (const standin::LoadError& e) {
        std::cout << "plug-in: " << printable(e.what()) << "\n";
    }
    std::cout << "OpenSceneGraph " << osgGetVersion() << "\nAssimp " << assimpVersion() << "\n";
    return 0;
}

struct Command {
    const char* name;
    int (*run)(const Arguments&);
    std::set<std::string> options;
};

const Command kCommands[] = {
    {"export", commandExport, {"--help", "--verbose", "--quiet", "--select", "--options", "--triangulate",
                               "--keep-polygons", "--plugin", "--verify", "--allow-outside-paths", "--timeout",
                               "--max-memory", "--up", "--metres", "--keep-hierarchy", "--animation", "--materials", "--lights",
                               "--vertex-colors", "--uv-sets", "--copy-textures", "--embed-textures", "--pbr-shaders", "--optimize",
                               "--lod", "--log", "--log-limit", "--figures"}},
    {"info", commandInfo, {"--help", "--verbose", "--quiet", "--triangulate", "--keep-polygons", "--allow-outside-paths",
                           "--timeout", "--max-memory"}},
    {"identify", commandIdentify, {"--help", "--verbose", "--plugin"}},
    {"translators", commandTranslators, {"--help", "--verbose", "--plugin"}},
};

int run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") return printVersions();
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        const Arguments parsed = parseArguments({args.begin() + 1, args.end()}, command.options);
        if (parsed.help) {
            for (const CommandHelp& help : kHelp)
                if (args[0] == help.name) std::cout << help.text;
            return 0;
        }
        try {
            return command.run(parsed);
        } catch (const std::bad_alloc&) {
            std::cerr << "osghost: " << (parsed.operands.empty() ? std::string("osghost") : printable(parsed.operands.front()))
                      << ": out of memory during " << currentPhase << " (" << memoryLimitText(parsed) << ")\n";
            return kUsageOrLoadError;
        }
    }
    throw UsageError("unknown command " + args[0]);
}

}  // namespace

// What the supervisor needs of the arguments: the first operand, to name in a message
// about the whole run, and the worker's limits. Arguments that do not parse are the
// worker's to report.
struct Supervision {
    std::string subject = "osghost";
    std::string output;  // export's OUTPUT; empty for the other commands
    WorkerLimits limits;
};

static Supervision supervisionOf(const std::vector<std::string>& args) {
    Supervision supervision;
    supervision.limits.addressSpace = addressSpaceLimit(Arguments());
    for (const Command& command : kCommands) {
        if (args.empty() || args[0] != command.name) continue;
        try {
            const Arguments parsed = parseArguments({args.begin() + 1, args.end()}, command.options);
            if (!parsed.operands.empty()) supervision.subject = printable(parsed.operands.front());
            if (args[0] == "export" && parsed.operands.size() == 2) supervision.output = parsed.operands[1];
            if (parsed.timeout) supervision.limits.seconds = *parsed.timeout;
            supervision.limits.addressSpace = addressSpaceLimit(parsed);
        } catch (const UsageError&) {
        }
    }
    return supervision;
}

static bool isCrash(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT;
}

// Assimp can crash on a damaged model file. The work runs in a worker process, so that
// such a crash becomes an error message and an exit status instead of a dead host.
// Answers -1 in the worker.
static int superviseWorker(const std::vector<std::string>& args) {
    std::cout.flush();
    std::cerr.flush();
    const Supervision supervision = supervisionOf(args);
    const FileStamp before = stampOf(supervision.output);
    const WorkerEnd end = runWorker(supervision.limits);
    if (end.isWorker) return -1;
    // A worker that died left its run log unclosed, zero bytes after its last line.
    if ((end.signal != 0 || end.timedOut) && !supervision.output.empty()) trimRunLogsOfDeadExports(supervision.output);
    if (end.forkError != 0) {
        std::cerr << "osghost: " << supervision.subject << ": cannot start the worker process that runs the work under "
                  << "its limits: " << std::strerror(end.forkError) << "\n";
        return kUsageOrLoadError;
    }
    const std::string phase = end.phase[0] ? end.phase : "start-up";
    // Stopped or crashed after the rename, the export has replaced the earlier file:
    // the caller must not take it for kept.
    std::string outputState;
    if (!supervision.output.empty())
        outputState = rewritten(before, stampOf(supervision.output))
                          ? "; " + printable(supervision.output) + " was already written and is in place"
                          : "; " + printable(supervision.output) + " is as it was";
    if (end.timedOut) {
        std::cerr << "osghost: " << supervision.subject << ": stopped during " << phase << ": it took longer than "
                  << supervision.limits.seconds << " seconds (--timeout)" << outputState << "\n";
        return kUsageOrLoadError;
    }
    if (end.signal == 0) return end.exitStatus;
    std::cerr << "osghost: " << supervision.subject << ": ";
    if (isCrash(end.signal) && phase == "import") {
        std::cerr << "crashed (" << strsignal(end.signal)
                  << ") while reading it; the model file is probably damaged in a way its reader does not catch"
                  << outputState << "\n";
        return kUsageOrLoadError;
    }
    if (isCrash(end.signal)) {
        std::cerr << "crashed (" << strsignal(end.signal) << ") during " << phase << outputState << "\n";
        return kUsageOrLoadError;
    }
    std::cerr << "ended by signal " << end.signal << " (" << strsignal(end.signal) << ") during " << phase << outputState
              << "\n";
    // Asked to stop: the caller learns so as it asked, by the signal.
    if (end.signal == SIGINT || end.signal == SIGTERM || end.signal == SIGHUP) {
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return kUsageOrLoadError;
}

// A command of osghost, as main or convert's forked exports run it.
static int runCommand(const std::vector<std::string>& args) {
    try {
        const int supervised = superviseWorker(args);
        if (supervised >= 0) return supervised;
        std::set_new_handler(noteAllocationFailure);
        // One allocator arena: what the OBJ reader's parsing threads allocate and free
        // would otherwise stay resident in arenas of their own beside the records
        // built next (a fifth more peak memory for 20,000 meshes).
        mallopt(M_ARENA_MAX, 1);
        return leaveWorker(run(args));
    } catch (const UsageError& e) {
        std::cerr << "osghost: " << printable(e.what()) << "\n" << usageOf(args);
    } catch (const std::exception& e) {  // an import's or a plug-in load's error among them
        std::cerr << "osghost: " << printable(e.what()) << "\n";
    } catch (...) {
        std::cerr << "osghost: unexpected failure\n";
    }
    return kUsageOrLoadError;
}

int main(int argc, char** argv) {
    occupyStandardDescriptors();
    // A reader of the console that has gone (`| head -1`) must not end the run: its
    // lines are lost, the work and its exit status are not.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Each of convert's exports is an osghost of its own, forked from convert, with its
    // own worker.
    if (!args.empty() && args[0] == "convert") return runConvert({args.begin() + 1, args.end()}, runCommand);
    return runCommand(args);
}
