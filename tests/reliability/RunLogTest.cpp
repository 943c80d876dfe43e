// The run log in a hostile current folder, and names from the scene that would make
// log lines of their own.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <sys/file.h>

#include "Harness.h"
#include "Mounts.h"
#include "export/RunLog.h"
#include "export/write/SafeWrite.h"
#include "osghost/export_run.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using harness::Export;
using harness::PluginTest;

const std::string kVictimBytes = "a file the user keeps elsewhere";

struct PlantedLog {
    const char* name;
    // Puts something in the log's place in the current folder; false if it cannot.
    std::function<bool(const std::string& victim)> plant;
    const char* reason;
};
void PrintTo(const PlantedLog& c, std::ostream* out) { *out << c.name; }

class Planted : public PluginTest, public testing::WithParamInterface<PlantedLog> {};

// A link would have every export overwrite what it names, a pipe would hang it: the
// export goes on without a log and says so.
TEST_P(Planted, LogIsNotWrittenThroughItAndTheExportGoesOn) {
    const std::string victim = dir() + "/victim";
    std::ofstream(victim) << kVictimBytes;
    if (!GetParam().plant(victim)) GTEST_SKIP() << "cannot plant " << GetParam().name;
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    MFileObject file;
    file.setFullName((dir() + "/scene.osg").c_str());

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const MStatus status = translator().writer(file, harness::kDefaultOptions, MPxFileTranslator::kExportAccessMode);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, MS::kSuccess);
    EXPECT_TRUE(harness::readFile(dir() + "/scene.osg").rfind("Geode {", 0) == 0);
    EXPECT_EQ(harness::readFile(victim), kVictimBytes);
    EXPECT_EQ(err, std::string("WARNING: OSG export without a run log: cannot write ") + harness::kRunLog +
                       " in the current directory: " + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Planted,
    testing::Values(
        PlantedLog{"SymbolicLink", [](const std::string& victim) { return ::symlink(victim.c_str(), harness::kRunLog) == 0; },
                   "it is a symbolic link"},
        PlantedLog{"DanglingLink", [](const std::string& victim) { return ::symlink((victim + ".new").c_str(), harness::kRunLog) == 0; },
                   "it is a symbolic link"},
        PlantedLog{"HardLink", [](const std::string& victim) { return ::link(victim.c_str(), harness::kRunLog) == 0; },
                   "the file has other names (hard links)"},
        PlantedLog{"PipeWithoutReader", [](const std::string&) { return ::mkfifo(harness::kRunLog, 0600) == 0; },
                   "it is not a regular file"}));

// Control characters in names are written as escapes: no name can end a line and
// forge the closing one, or any other.
TEST_F(PluginTest, ControlCharactersInNamesCannotMakeLinesOfTheirOwn) {
    standin::MeshData quad;
    quad.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.faceCounts = {4};
    quad.faceConnects = {0, 1, 2, 3};
    const std::string texture = "/maps/a\rb.png";
    MObject set = harness::shadedSet("bad\x01", 1, 0, 0, &texture);
    standin::assignObject(set, standin::createMesh("evil\nexport has been finished!", standin::createTransform("evil"), quad));

    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_EQ(std::count(out.logLines.begin(), out.logLines.end(), "export has been finished!"), 0) << out.log;
    EXPECT_TRUE(out.logHas("*** Processing mesh node \"evil\\nexport has been finished!\" ***")) << out.log;
    EXPECT_TRUE(out.logHas("ShaderNodeName: bad\\x01Shader")) << out.log;
    EXPECT_TRUE(out.logHas("Texture file name: /maps/a\\rb.png")) << out.log;
    EXPECT_TRUE(out.logHas("Node \"evil\\nexport has been finished!\" has 1 polygons with points count 4, mapped on "
                           "texture \"/maps/a\\rb.png\""))
        << out.log;
    const std::string last = out.logLines.back(), end = "export aborted!";  // the report's last line goes on with it
    EXPECT_TRUE(harness::endsWith(last, end)) << last;
}

// Runs the writer on target, the console captured.
struct WriterRun {
    MStatus status;
    std::string err;
};
WriterRun runWriter(MPxFileTranslator& translator, const std::string& target) {
    MFileObject file;
    file.setFullName(target.c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    WriterRun run;
    run.status = translator.writer(file, harness::kDefaultOptions, MPxFileTranslator::kExportAccessMode);
    testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// Another export, in this folder, of this session or another, holds the log: this
// one neither truncates nor writes into it, but writes a log of its own and says so.
TEST_F(PluginTest, ALogAnotherExportHoldsIsLeftToItAndThisExportWritesItsOwn) {
    const std::string other = "the other export's log, still being written\n";
    const int held = ::open(harness::kRunLog, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("red", 1, 0, 0));

    const WriterRun run = runWriter(translator(), dir() + "/scene.osg");
    ::close(held);
    EXPECT_EQ(run.status, MS::kSuccess);
    EXPECT_EQ(harness::readFile(harness::kRunLog), other);
    const std::string own = "Maya_osg_plugin." + std::to_string(::getpid()) + ".log";
    EXPECT_EQ(run.err, std::string("WARNING: OSG export: ") + harness::kRunLog +
                           " is in use by another export; this export's run log is " + own + "\n");
    const std::vector<std::string> lines = harness::splitLines(harness::readFile(own));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "export has been finished!");
}

// The log an export opens stays locked while the export holds it open.
TEST_F(PluginTest, AnOpenRunLogIsLocked) {
    RunLogFile first;
    RunLogStream log;
    std::string why;
    ASSERT_TRUE(openRunLog(log, harness::kRunLog, first, why)) << why;
    const int probe = ::open(harness::kRunLog, O_RDONLY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the log is not locked";
    ::close(probe);
}

// The killed process's line number i; their lengths vary, so that lines straddle the
// pages and steps of the log's mapping at every offset.
std::string killedLine(long i) { return "line " + std::to_string(i) + " " + std::string(i % 61, '.') + "\n"; }

// Every line is in the file as soon as it is written, whatever instant its process
// dies at: a child writes numbered lines, counting each one written in memory shared
// with the test, and is killed at a random line. The file holds every line counted,
// whole, then perhaps part of the next, then zero bytes to the end of the mapping's
// step; cut by osghost, it ends with a whole line.
TEST_F(PluginTest, EveryLineWrittenIsInTheLogWhenItsProcessIsKilled) {
    const long kLines = 1000000;  // about 38 MB, many steps of the mapping
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    void* shared =
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    std::atomic<long>& counted = *new (shared) std::atomic<long>(0);
    for (const long killAt : {0L, 1L, std::uniform_int_distribution<long>(2, 9999)(random),
                              std::uniform_int_distribution<long>(10000, kLines - 1)(random),
                              std::uniform_int_distribution<long>(10000, kLines - 1)(random), kLines}) {
        SCOPED_TRACE("killed at line " + std::to_string(killAt));
        counted = -1;  // until the log is open
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            RunLogFile file;
            RunLogStream log;
            std::string why;
            if (!openRunLog(log, "killed.log", file, why)) ::_exit(3);
            counted.store(0);
            for (long i = 0; i < kLines; ++i) {
                log << "line " << i << ' ' << std::string(i % 61, '.') << std::endl;
                counted.store(i + 1);
            }
            ::pause();
            ::_exit(4);
        }
        while (counted.load() < killAt) {
            int status;
            if (::waitpid(child, &status, WNOHANG) == child) FAIL() << "the writer ended: " << status;
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        const long written = counted.load();

        const std::string text = harness::readFile(dir() + "/killed.log");
        std::string lines;
        for (long i = 0; i < written; ++i) lines += killedLine(i);
        ASSERT_EQ(text.compare(0, lines.size(), lines), 0) << "a line counted is not in the file whole";
        const std::string rest = text.substr(lines.size());
        const std::size_t padding = rest.find('\0');
        const std::string next = rest.substr(0, padding);
        EXPECT_EQ(killedLine(written).compare(0, next.size(), next), 0) << next;
        if (padding != std::string::npos) {
            EXPECT_EQ(rest.find_first_not_of('\0', padding), std::string::npos) << "bytes after the zero bytes";
        }

        std::string why;
        ASSERT_TRUE(trimDeadRunLog(dir() + "/killed.log", why)) << why;
        const std::string trimmed = harness::readFile(dir() + "/killed.log");
        const bool nextWhole = next == killedLine(written);
        EXPECT_EQ(trimmed, nextWhole ? lines + next : lines);
    }
    ::munmap(shared, sizeof(std::atomic<long>));
}

// On a disk without room for a step of the log's mapping, the log is written without
// it, byte for byte the one written through it.
TEST_F(PluginTest, ALogWhereNoStepOfItsMappingFitsIsWrittenWhole) {
    for (int m = 0; m < 40; ++m)
        harness::meshUnder("m" + std::to_string(m), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                           harness::shadedSet("s" + std::to_string(m), 1, 0, 0));
    ASSERT_EQ(runWriter(translator(), dir() + "/scene.osg").status, MS::kSuccess);
    const std::string mapped = harness::readFile(harness::kRunLog);
    TmpfsMount small(512);
    if (!small.ok()) GTEST_SKIP() << small.why();
    fs::current_path(small.path());
    const WriterRun run = runWriter(translator(), dir() + "/scene.osg");
    const std::string written = harness::readFile(harness::kRunLog);
    fs::current_path(dir());
    EXPECT_EQ(run.status, MS::kSuccess);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(written, mapped);
    EXPECT_GT(mapped.size(), std::size_t(1000));
}

// A disk that fills while the log grows fails the next step's reservation, never a
// write into the mapping: the log goes on with writes until they fail too, and holds
// every line up to there, with no zero bytes, and its stream says it is incomplete.
TEST_F(PluginTest, ALogWhoseDiskFillsMidwayKeepsItsLinesAndSaysSo) {
    TmpfsMount small(3 * 1024);
    if (!small.ok()) GTEST_SKIP() << small.why();
    const std::string path = small.path() + "/filling.log";
    fs::current_path(small.path());
    std::string expected;
    {
        RunLogFile file;
        RunLogStream log;
        std::string why;
        ASSERT_TRUE(openRunLog(log, "filling.log", file, why)) << why;
        for (long i = 0; i < 150000 && log; ++i) {  // 5 MB
            log << "line " << i << ' ' << std::string(i % 61, '.') << std::endl;
            expected += killedLine(i);
        }
        log.close();
        EXPECT_TRUE(log.fail()) << "a log the disk could not hold passes for whole";
    }
    fs::current_path(dir());
    const std::string text = harness::readFile(path);
    EXPECT_GT(text.size(), std::size_t(2) << 20);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(expected.compare(0, text.size(), text), 0) << "the log is not the beginning of what was written";
}

// A log the disk could not hold whole is said to be incomplete; without any log, a
// failed export tells its reason on the console.
TEST_F(PluginTest, ALogCutByAFullDiskAndAFailureWithoutALogAreBothTold) {
    {
        TmpfsMount tiny(16);
        if (!tiny.ok()) GTEST_SKIP() << tiny.why();
        for (int m = 0; m < 40; ++m)
            harness::meshUnder("m" + std::to_string(m), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("s" + std::to_string(m), 1, 0, 0));
        fs::current_path(tiny.path());
        const WriterRun run = runWriter(translator(), dir() + "/scene.osg");
        fs::current_path(dir());
        EXPECT_EQ(run.status, MS::kSuccess);
        EXPECT_NE(run.err.find("WARNING: OSG export: the run log Maya_osg_plugin.log is incomplete: it could not be "
                               "written whole (is the disk full?)\n"),
                  std::string::npos)
            << run.err;
    }
    TmpfsMount readOnly(64);
    if (!readOnly.ok() || !readOnly.makeReadOnly()) GTEST_SKIP() << "no read-only folder: " << readOnly.why();
    fs::current_path(readOnly.path());
    const WriterRun run = runWriter(translator(), dir() + "/missing/scene.osg");
    fs::current_path(dir());
    EXPECT_EQ(run.status, MS::kFailure);
    EXPECT_NE(run.err.find("OSG export: ERROR: could not write file: " + dir() + "/missing/scene.osg: "),
              std::string::npos)
        << run.err;
}

// --- The run log osghost keeps of each export, beside its output or where --log says.

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// The names in a folder, hidden ones too.
std::set<std::string> namesIn(const std::string& folder) { return harness::listing(folder); }

// A log that would take the place of the scene or the output is refused before any
// work, and nothing is touched.
TEST(OsghostRunLog, APathThatIsTheSceneOrTheOutputIsRefusedBeforeAnything) {
    struct Row {
        const char* log;
        const char* output;
        bool outputThere;  // an earlier export's
        const char* says;
    } rows[] = {
        {"scene.obj", "out.osg", false, "--log scene.obj is the scene scene.obj"},
        {"sub/../scene.obj", "out.osg", false, "--log sub/../scene.obj is the scene scene.obj"},
        {"hard.obj", "out.osg", false, "--log hard.obj is the scene scene.obj"},
        {"out.osg", "out.osg", true, "--log out.osg is the output out.osg"},
        {"./out.osg", "sub/../out.osg", false, "--log ./out.osg is the output sub/../out.osg"},
        {"link.log", "out.osg", false, "--log link.log is the output out.osg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log);
        TempDir dir;
        writeText(dir.file("scene.obj"), kTriangle);
        fs::create_directory(dir.file("sub"));
        fs::create_hard_link(dir.file("scene.obj"), dir.file("hard.obj"));
        fs::create_symlink("out.osg", dir.file("link.log"));
        if (row.outputThere) writeText(dir.file("out.osg"), "earlier");
        const std::set<std::string> before = namesIn(dir.path());
        const RunResult run = runOsghost({"export", "--log", row.log, "scene.obj", row.output}, dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_EQ(run.err, std::string("osghost: ") + row.says + ": the run log would take its place; nothing was done\n");
        EXPECT_EQ(readFile(dir.file("scene.obj")), kTriangle);
        EXPECT_EQ(namesIn(dir.path()), before);
        if (row.outputThere) {
            EXPECT_EQ(readFile(dir.file("out.osg")), "earlier");
        }
    }
}

// An earlier log beside the output, a link too, goes before the import, so that a run
// that fails there leaves none that passes for its own; the link's file stays. The log
// is never written in the working folder: an output name near the name limit keeps it
// beside the output, and an output whose folder is missing is refused. The folder of
// its own that a killed export of the same output left goes; one an export holds stays.
TEST(OsghostRunLog, AnEarlierLogLinkGoesAndNoLogLandsInTheWorkingFolder) {
    const std::string longName = std::string(246, 'n') + ".osg";  // with ".log", 254 bytes
    struct Row {
        const char* name;
        const char* scene;   // written with the model text below
        std::string output;  // in the folder o/
        int exitCode;
        std::string says;  // on standard error
        std::set<std::string> left;  // in o/ afterwards
    } rows[] = {
        {"ImportFails", "bad.obj", "bad.osg", 2, "cannot import", {}},
        {"LongName", "scene.obj", longName, 0, "", {longName, longName + ".log"}},
        {"MissingFolder", "scene.obj", "missing/x.osg", 1,
         "osghost: o/missing/x.osg: export failed: its folder o/missing does not exist; nothing was imported\n", {}},
        {"FoldersLeftBeside", "scene.obj", "x.osg", 0, "", {"x.osg", "x.osg.log", ".x.osg.log-held00"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeText(dir.file("scene.obj"), kTriangle);
        writeText(dir.file("bad.obj"), "this is no model at all\n");
        writeText(dir.file("victim"), "the user's");
        fs::create_directory(dir.file("o"));
        fs::create_symlink(dir.file("victim"), dir.file("o/bad.osg.log"));
        std::set<std::string> left = row.left;
        if (row.name != std::string("ImportFails")) left.insert("bad.osg.log");
        fs::create_directories(dir.file("o/.x.osg.log-killed/"));
        writeText(dir.file("o/.x.osg.log-killed/Maya_osg_plugin.log"), "a killed export's");
        fs::create_directory(dir.file("o/.x.osg.log-held00"));
        const int held = ::open(dir.file("o/.x.osg.log-held00").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        if (row.output != "x.osg") left.insert({".x.osg.log-killed", ".x.osg.log-held00"});
        const RunResult run = runOsghost({"export", row.scene, "o/" + row.output}, dir.path());
        EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
        EXPECT_TRUE(contains(run.err, row.says)) << run.err;
        EXPECT_EQ(namesIn(dir.file("o")), left);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"bad.obj", "o", "scene.obj", "victim"}));
        EXPECT_EQ(readFile(dir.file("victim")), "the user's");
        ::close(held);
        if (row.exitCode == 0) {
            EXPECT_TRUE(contains(readFile(dir.file("o/" + row.output + ".log")), "export has been finished!\n"));
        }
    }
}

// The log goes where --log asks, on another file system too, into /dev/null as well;
// where it cannot, a warning says why, the log stays beside the output, and no folder
// of the export's is left behind.
TEST(OsghostRunLog, ALogThatCannotGoWhereAskedWarnsAndStaysBesideTheOutput) {
    TmpfsMount other(256), full(16);
    if (full.ok()) std::ofstream(full.path() + "/filler") << std::string(64 * 1024, 'x');  // fills it
    struct Row {
        const char* name;
        std::string log;          // DIR: the test's folder
        const char* because;      // empty: the log goes there
        const TmpfsMount* mount;  // needed by the row
    } rows[] = {
        {"AnotherFileSystem", other.path() + "/x.log", "", &other},
        {"DevNull", "/dev/null", "", nullptr},
        {"MissingFolder", "DIR/nowhere/x.log", "its folder does not exist", nullptr},
        {"Folder", "DIR/logs", "it is a folder", nullptr},
        {"FullDisk", full.path() + "/x.log", "No space left on device", &full},
        {"PipeWithoutReader", "DIR/pipe", "it is a pipe that nobody reads", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.mount && !row.mount->ok()) {
            std::cout << row.name << " left out: " << row.mount->why() << "\n";
            continue;
        }
        TempDir dir;
        writeText(dir.file("scene.obj"), kTriangle);
        fs::create_directory(dir.file("o"));
        fs::create_directory(dir.file("logs"));
        ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
        std::string log = row.log;
        if (log.rfind("DIR", 0) == 0) log.replace(0, 3, dir.path());
        const RunResult run = runOsghost({"export", "--log", log, "scene.obj", "o/out.osg"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string beside = dir.file("o/out.osg.log");
        const bool placed = !*row.because;
        EXPECT_EQ(run.err, placed ? "" : "osghost: warning: --log " + log + ": cannot put the run log there (" +
                                             row.because + "); it is " + beside + "\n");
        EXPECT_TRUE(contains(run.out, "  run log:    " + (placed ? log : beside) + "\n")) << run.out;
        const std::set<std::string> left = placed ? std::set<std::string>{"out.osg"}
                                                  : std::set<std::string>{"out.osg", "out.osg.log"};
        EXPECT_EQ(namesIn(dir.file("o")), left);
        if (log != "/dev/null") {
            EXPECT_TRUE(contains(readFile(placed ? log : beside), "export has been finished!\n"));
        }
        if (row.mount == &other) fs::remove(log);
    }
}

// A model without UVs has a warning per polygon; osghost keeps the first of each kind
// (lines that differ only in their numbers) and counts the rest where they would begin.
TEST(OsghostRunLog, RepeatedWarningsAreCutToTheLimitWithACount) {
    TempDir dir;
    std::string model;
    for (int i = 0; i < 1500; ++i) model += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " +
                                            std::to_string(i) + " 0 1\n";
    for (int i = 0; i < 1500; ++i)
        model += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    writeText(dir.file("flat.obj"), model);
    struct Row {
        std::vector<std::string> limit;
        std::size_t kept;     // of the 1,499 lines that begin with the warning (the first follows "0 1 2 3 ")
        const char* counted;  // the line in place of the first left out
    } rows[] = {
        {{}, 1000,
         "osghost: 499 more lines like \"WARNING: found unmapped polygon N1001\" are left out from here on (--log-limit "
         "1000)"},
        {{"--log-limit", "10"}, 10,
         "osghost: 1489 more lines like \"WARNING: found unmapped polygon N11\" are left out from here on (--log-limit 10)"},
        {{"--log-limit", "0"}, 1499, nullptr},
        {{"--log-limit", "none"}, 1499, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit.empty() ? "default" : row.limit[1]);
        std::vector<std::string> args{"export"};
        args.insert(args.end(), row.limit.begin(), row.limit.end());
        args.insert(args.end(), {"flat.obj", "out.osg"});
        const RunResult run = runOsghost(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = harness::splitLines(readFile(dir.file("out.osg.log")));
        const auto warning = [](const std::string& line) { return line.rfind("WARNING: found unmapped polygon N", 0) == 0; };
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), warning)), row.kept);
        const auto last = std::find(lines.begin(), lines.end(), "WARNING: found unmapped polygon N" + std::to_string(row.kept));
        ASSERT_NE(last, lines.end());
        if (row.counted) {
            EXPECT_EQ(*(last + 1), row.counted);
        } else {
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("osghost:", 0) == 0; }));
        }
        EXPECT_EQ(lines.back(), "export has been finished!");
    }
    for (const char* bad : {"-1", "1x", "", "1e3", "9999999999"}) {
        const RunResult run = runOsghost({"export", "--log-limit", bad, "flat.obj", "out.osg"}, dir.path());
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_TRUE(contains(run.err, std::string("osghost: --log-limit needs a number of lines (0 to 999999999) or none, "
                                                  "not \"") + bad + "\"\n"))
            << run.err;
    }
}

}  // namespace
