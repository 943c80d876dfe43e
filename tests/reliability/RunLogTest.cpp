// The run log in a hostile current folder, and names from the scene that would make
// log lines of their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/file.h>

#include "Harness.h"
#include "Mounts.h"
#include "export/RunLog.h"
#include "export/SafeWrite.h"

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
    std::ofstream log;
    std::string why;
    ASSERT_TRUE(openRunLog(log, harness::kRunLog, first, why)) << why;
    const int probe = ::open(harness::kRunLog, O_RDONLY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the log is not locked";
    ::close(probe);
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

}  // namespace
