// Each sequence the application can run the plug-in through, in every output format,
// in a child host that links nothing of OpenSceneGraph: the child exits 0 (no crash at
// unload or at exit), and every export it made reads back whole.
#include <gtest/gtest.h>

#include <osg/Geode>
#include <osgDB/ReadFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Sequence {
    const char* name;
    std::vector<std::string> steps;
};

struct Case {
    Sequence sequence;
    const char* extension;
};

const Sequence kSequences[] = {
    {"ExportThenUnload", {"load", "export", "unload"}},
    {"UnloadWithoutExport", {"load", "unload"}},
    {"ExportUnloadReloadExport", {"load", "export", "unload", "load", "export"}},
    {"ExportTwice", {"load", "export", "export"}},
    {"QuitLoadedAfterExport", {"load", "export"}},
    {"FailedHalfWayThenUnload", {"load", "fail", "unload"}},
    {"FailedThenExportThenUnload", {"load", "fail", "export", "unload", "load", "export", "unload"}},
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.sequence.name << "/" << c.extension; }

class LifeCycle : public testing::TestWithParam<Case> {};

TEST_P(LifeCycle, EndsWellAndEveryExportReadsBack) {
    const Case& c = GetParam();
    std::string folder = (fs::temp_directory_path() / "osgexport-life-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::vector<std::string> args{LIFECYCLE_HOST, OSGEXPORT_PLUGIN, folder, c.extension};
    args.insert(args.end(), c.sequence.steps.begin(), c.sequence.steps.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());  // the run logs land there
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string err = readFile(folder + "/stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status)) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;

    int exports = 0;
    for (const std::string& step : c.sequence.steps) {
        if (step != "export" && step != "fail") continue;
        const std::string file = folder + "/scene-" + std::to_string(++exports) + "." + c.extension;
        if (step == "fail") {
            EXPECT_FALSE(fs::exists(file)) << file;
            continue;
        }
        const osg::ref_ptr<osg::Node> root = osgDB::readRefNodeFile(file);
        ASSERT_TRUE(root.valid() && root->asGeode()) << file;
        EXPECT_EQ(root->asGeode()->getNumDrawables(), 2u) << file;
    }
    if (!HasFailure()) fs::remove_all(folder);
}

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (const Sequence& sequence : kSequences)
        for (const char* extension : {"osg", "osgt", "osgb", "osgx", "ive"}) cases.push_back({sequence, extension});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sequences, LifeCycle, testing::ValuesIn(everyCase()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.sequence.name) + "_" + info.param.extension;
                         });

}  // namespace
