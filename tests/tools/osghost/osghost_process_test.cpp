// osghost as a process among others: stopped or killed, its worker goes with it and
// the earlier file stays; a worker ended by a signal is reported as what it was; the
// worker keeps to its time and memory limits.
#include "common/sanitizers.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Enough triangles that the write takes a while.
std::string largeModel(const TempDir& dir) {
    const std::string path = dir.file("large.obj");
    std::ofstream out(path);
    for (int t = 0; t < 300000; ++t) out << "v " << t << " 0 0\nv " << t << " 1 0\nv " << t << " 0 1\n";
    for (int t = 0; t < 300000; ++t) out << "f " << 3 * t + 1 << " " << 3 * t + 2 << " " << 3 * t + 3 << "\n";
    return path;
}

// osghost started in dir without waiting, its standard error in a file; stdoutFd, when
// given, becomes its standard output.
pid_t startIn(const std::vector<std::string>& args, const TempDir& dir, int stdoutFd = -1) {
    const int out = stdoutFd >= 0 ? stdoutFd : open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = open(dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = startOsghost(args, dir.path(), out, err);
    if (stdoutFd < 0) close(out);
    close(err);
    return pid;
}

// The worker's temporary file beside the target, once it writes one.
std::string temporaryFile(const TempDir& dir, std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".out.osg.part-", 0) == 0) return e.path().string();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return "";
}

// The worker holds its temporary file locked while it lives.
bool lockFreedWithin(const std::string& path, std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return true;  // gone: the worker finished after all
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        if (free) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Stopped : public testing::TestWithParam<int> {};

TEST_P(Stopped, OsghostTakesItsWorkerWithItAndTheEarlierFileStays) {
    TempDir dir;
    const std::string model = largeModel(dir);
    writeText(dir.file("out.osg"), "the user's earlier export");
    const pid_t osghost = startIn({"export", model, "out.osg"}, dir);
    const std::string temporary = temporaryFile(dir, std::chrono::seconds(60));
    ASSERT_FALSE(temporary.empty()) << "the export wrote no temporary file";
    ASSERT_EQ(kill(osghost, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(osghost, &status, 0), osghost);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    if (fs::exists(temporary)) {
        EXPECT_TRUE(lockFreedWithin(temporary, std::chrono::seconds(10))) << "the worker lives on";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(dir.file("out.osg")), "the user's earlier export");
    if (GetParam() == SIGTERM) {
        EXPECT_TRUE(contains(readFile(dir.file("stderr.txt")), "ended by signal 15 (Terminated) during export"))
            << readFile(dir.file("stderr.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped, testing::Values(SIGTERM, SIGKILL, SIGINT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// The process whose parent is parent (osghost's worker), or 0.
pid_t childOf(pid_t parent) {
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string stat = readFile(e.path().string() + "/stat");
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;
        char state;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + name + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::stol(e.path().filename().string()));
    }
    return 0;
}

// The run log in the export's own folder beside dir's out.osg, once there is one.
std::string logInOwnFolder(const TempDir& dir) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(".out.osg.log-", 0) == 0 && fs::exists(e.path() / "Maya_osg_plugin.log"))
            return (e.path() / "Maya_osg_plugin.log").string();
    return "";
}

// A worker killed at a random moment of its export leaves a run log that holds whole
// lines alone, as the log of an export that ran to its end begins: osghost has cut the
// zero bytes that the plug-in's mapping of the log left after them.
TEST(OsghostWorker, AKilledWorkersRunLogHoldsWholeLinesAndNoPadding) {
    TempDir dir;
    const std::string model = largeModel(dir);  // no UVs: a warning line per triangle
    const std::vector<std::string> args{"export", "--log-limit", "0", model, "out.osg"};
    const auto started = std::chrono::steady_clock::now();
    const RunResult complete = runOsghost(args, dir.path());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(complete.exitCode, 0) << complete.err;
    const std::string full = readFile(dir.file("out.osg.log"));
    ASSERT_GT(full.size(), std::size_t(8) << 20);  // beyond a step of the mapping

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int cut = 0;  // rounds that left a log shorter than the whole
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t osghost = startIn(args, dir);
        std::string log;
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((log = logInOwnFolder(dir)).empty() && std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_FALSE(log.empty()) << "the export wrote no log";
        std::this_thread::sleep_for(std::uniform_int_distribution<long>(0, 1000)(random) * took / 1000);
        const pid_t worker = childOf(osghost);
        if (worker > 0) kill(worker, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(osghost, &status, 0), osghost);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;  // done before the kill
        EXPECT_TRUE(contains(readFile(dir.file("stderr.txt")), "ended by signal 9 (Killed) during"))
            << readFile(dir.file("stderr.txt"));
        const std::string left = readFile(log);
        EXPECT_EQ(left.find('\0'), std::string::npos) << "zero bytes are left in the log";
        EXPECT_TRUE(left.empty() || left.back() == '\n') << "the log ends in part of a line";
        EXPECT_EQ(full.compare(0, left.size(), left), 0) << "the log is not the beginning of the whole one";
        cut += left.size() < full.size();
    }
    EXPECT_GT(cut, 0) << "no kill came before the export's end";
}

// Many meshes, so that the plug-in's line per mesh fills a pipe.
std::string manyMeshes(const TempDir& dir, int meshes) {
    const std::string path = dir.file("many.obj");
    std::ofstream out(path);
    for (int m = 0; m < meshes; ++m)
        out << "o m" << m << "\nv " << m << " 0 0\nv " << m << " 1 0\nv " << m << " 0 1\nf " << 3 * m + 1 << " "
            << 3 * m + 2 << " " << 3 * m + 3 << "\n";
    return path;
}

// The console is diagnostics: a reader that goes away at once, after the first byte,
// or never reads, neither ends nor fails nor holds up the export.
TEST(OsghostConsole, AReaderThatGoesAwayOrNeverReadsCostsNoExport) {
    enum Reader { GoneAtOnce, GoneAfterOneByte, NeverReads };
    for (const Reader reader : {GoneAtOnce, GoneAfterOneByte, NeverReads}) {
        SCOPED_TRACE(reader);
        TempDir dir;
        const std::string model = manyMeshes(dir, 6000);
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // osghost must not hold the reading end itself
        if (reader == GoneAtOnce) close(pipeFds[0]);
        const pid_t osghost = startIn({"export", model, "out.osg"}, dir, pipeFds[1]);
        close(pipeFds[1]);
        if (reader == GoneAfterOneByte) {
            char first;
            ASSERT_EQ(read(pipeFds[0], &first, 1), 1);
            close(pipeFds[0]);
        }
        if (reader == NeverReads) {
            // The file is written whole while the pipe stays full; then the reader goes.
            bool written = false;
            for (int wait = 0; wait < 600 && !written; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                written = contains(readFile(dir.file("out.osg.log")), "export has been finished!");
            }
            EXPECT_TRUE(written) << "the export is held up by its console";
            close(pipeFds[0]);
        }
        int status = 0;
        ASSERT_EQ(waitpid(osghost, &status, 0), osghost);
        const std::string err = readFile(dir.file("stderr.txt"));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status)) << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_EQ(readFile(dir.file("out.osg")).rfind("Geode {", 0), 0u);
    }
}

// On a terminal the import shows its share read, as the model's reader reports it,
// and the export its progress by meshes, also with a plug-in built
// for an interface without a progress range: what the host sees are its checks for
// an interrupt, one before each mesh.
TEST(OsghostConsole, ProgressShowsOnATerminal) {
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    TempDir dir;
    manyMeshes(dir, 400);
    const std::string command = "script -qec '" + std::string(OSGHOST_EXE) + " export many.obj out.osg' /dev/null > " +
                                dir.file("terminal.txt") + " 2>&1";
    ASSERT_EQ(system(("cd " + dir.path() + " && " + command).c_str()), 0);
    const std::string terminal = readFile(dir.file("terminal.txt"));
    EXPECT_TRUE(contains(terminal, "osghost: importing: 100%")) << terminal;
    EXPECT_TRUE(contains(terminal, "osghost: exporting: 400 of 400 meshes (100%)")) << terminal;
}

// Stopped once the file is in place, osghost says that the new file is there.
TEST(OsghostWorker, AStopAfterTheWriteSaysTheNewFileIsInPlace) {
    TempDir dir;
    const std::string model = largeModel(dir);
    writeText(dir.file("out.osg"), "earlier");
    const pid_t osghost = startIn({"export", "--verify", model, "out.osg"}, dir);
    bool replaced = false;
    for (int wait = 0; wait < 60000 && !replaced; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        replaced = readFile(dir.file("out.osg")).rfind("Geode {", 0) == 0;
    }
    ASSERT_TRUE(replaced);
    kill(osghost, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(osghost, &status, 0), osghost);
    const std::string err = readFile(dir.file("stderr.txt"));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) GTEST_SKIP() << "the export ended before the signal";
    EXPECT_TRUE(contains(err, "; out.osg was already written and is in place\n")) << err;
}

// The limit ends the worker in whatever phase it is, and the earlier file stays.
TEST(OsghostLimits, ATimeLimitStopsTheWorkWithAClearMessage) {
    TempDir dir;
    const std::string model = largeModel(dir);
    writeText(dir.file("out.osg"), "earlier");
    const RunResult run = runOsghost({"export", "--timeout", "0.05", model, "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "large.obj: stopped during ")) << run.err;
    EXPECT_TRUE(contains(run.err, ": it took longer than 0.05 seconds (--timeout); out.osg is as it was\n")) << run.err;
    EXPECT_EQ(readFile(dir.file("out.osg")), "earlier");
}

// 54 bytes that ask Assimp's OFF reader for a billion faces.
TEST(OsghostLimits, AModelThatAsksForTooMuchMemoryEndsInOutOfMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "an AddressSanitizer build sets no address-space limit";
    TempDir dir;
    writeText(dir.file("huge.off"), "OFF\n1000000000 1000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const RunResult run = runOsghost({"info", "--max-memory", "1G", dir.file("huge.off")}, dir.path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "osghost: out of memory while reading " + dir.file("huge.off") +
                                      " (the limit is 1.0 GiB of address space; --max-memory sets it)\n"))
        << run.err;
}

TEST(OsghostLimits, LimitsThatMakeNoSenseAreUsageErrors) {
    for (const std::vector<std::string>& limit : std::vector<std::vector<std::string>>{
             {"--timeout", "0"}, {"--timeout", "-1"}, {"--timeout", "soon"}, {"--max-memory", "12"},
             {"--max-memory", "4X"}, {"--max-memory", ""}}) {
        std::vector<std::string> args{"info"};
        args.insert(args.end(), limit.begin(), limit.end());
        args.push_back(modelPath("cube.ply"));
        const RunResult run = runOsghost(args, TempDir().path());
        EXPECT_EQ(run.exitCode, 2) << limit[0] << " " << limit[1];
        EXPECT_TRUE(contains(run.err, "osghost: " + limit[0] + " ")) << run.err;
        EXPECT_TRUE(contains(run.err, "usage:")) << run.err;
    }
    const RunResult run = runOsghost({"info", "--max-memory", "none", "--timeout", "60", modelPath("cube.ply")}, ".");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace

namespace {

// osghost run in dir after prepare, in a child of its own; its exit code, or 128 plus
// the signal that ended it.
int runPrepared(const std::vector<std::string>& args, const TempDir& dir, const std::function<void()>& prepare) {
    std::vector<std::string> all{OSGHOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        prepare();
        execv(argv[0], argv.data());
        _exit(121);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With standard input, output and error closed, no file the run opens takes their
// numbers: the console's lines do not land in the run log or the output.
TEST(OsghostConsole, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
    TempDir dir;
    writeText(dir.file("tri.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const int code = runPrepared({"export", "tri.obj", "out.osg"}, dir, [] {
        close(0);
        close(1);
        close(2);
    });
    EXPECT_EQ(code, 0);
    const std::string log = readFile(dir.file("out.osg.log"));
    EXPECT_FALSE(contains(log, "-----")) << log;
    EXPECT_FALSE(contains(log, "osghost: export written")) << log;
    EXPECT_EQ(readFile(dir.file("out.osg")).rfind("Geode {", 0), 0u);
}

// Without a worker process the work would run without its limits: a fork that fails
// is an error. Made to fail by a process limit, which holds only for a user other
// than root.
TEST(OsghostWorker, AWorkerThatCannotBeMadeIsAnError) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run osghost as another user with a process limit";
    TempDir dir;
    writeText(dir.file("tri.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string err = dir.file("stderr.txt");
    const int code = runPrepared({"export", "--timeout", "30", "tri.obj", "out.osg"}, dir, [&err] {
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 2);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(122);
        // LeakSanitizer's own helper process would meet the limit first.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        const rlimit one{1, 1};
        setrlimit(RLIMIT_NPROC, &one);
    });
    const std::string text = readFile(err);
    if (code == 122) GTEST_SKIP() << "cannot become another user here";
    EXPECT_EQ(code, 2) << text;
    EXPECT_TRUE(contains(text, "tri.obj: cannot start the worker process that runs the work under its limits: "))
        << text;
    EXPECT_FALSE(fs::exists(dir.file("out.osg")));
}

}  // namespace

namespace {

// The cores a process started now may run on: the first `count` of this one's, or all.
class CoresForChildren {
public:
    explicit CoresForChildren(int count) {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || count <= 0) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        changed_ = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
    }
    ~CoresForChildren() {
        if (changed_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    CoresForChildren(const CoresForChildren&) = delete;
    CoresForChildren& operator=(const CoresForChildren&) = delete;

private:
    cpu_set_t saved_;
    bool changed_ = false;
};

}  // namespace

// The set builds run on as many workers as the cores allow; what they build, the run
// log and the file are the same bytes on one core, two, or all of them.
TEST(OsghostCores, OneTwoAndAllCoresWriteTheSameBytes) {
    TempDir dir;
    {
        // Four grids of 120 x 120 quads over three materials: sets large enough for the
        // workers, and meshes that finish in a different order on each run.
        std::ofstream obj(dir.file("grids.obj"));
        obj << "mtllib grids.mtl\n";
        const int n = 120;
        for (int g = 0; g < 4; ++g) {
            for (int z = 0; z <= n; ++z)
                for (int x = 0; x <= n; ++x) obj << "v " << x + 200 * g << " " << (x * z % 7) * 0.1 << " " << z << "\n";
            obj << "o grid" << g << "\nusemtl m" << g % 3 << "\n";
            const int base = g * (n + 1) * (n + 1) + 1;
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x) {
                    const int a = base + z * (n + 1) + x;
                    obj << "f " << a << " " << a + n + 1 << " " << a + n + 2 << " " << a + 1 << "\n";
                }
        }
        std::ofstream mtl(dir.file("grids.mtl"));
        for (int m = 0; m < 3; ++m) mtl << "newmtl m" << m << "\nKd " << 0.3 * m << " 0.5 0.2\n";
    }
    for (const char* format : {"osgb", "osg"}) {
        SCOPED_TRACE(format);
        std::string firstFile, firstLog;
        for (const int cores : {1, 2, 0}) {
            const std::string out = std::string("out.") + format;  // the log names it
            RunResult run;
            {
                const CoresForChildren limit(cores);
                run = runOsghost({"export", "--quiet", "--log", "run.log", dir.file("grids.obj"), out}, dir.path());
            }
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string file = readFile(dir.file(out)), log = readFile(dir.file("run.log"));
            ASSERT_FALSE(file.empty());
            if (firstFile.empty()) {
                firstFile = file;
                firstLog = log;
                continue;
            }
            EXPECT_TRUE(file == firstFile) << (cores ? std::to_string(cores) : std::string("all")) << " cores";
            EXPECT_TRUE(log == firstLog) << (cores ? std::to_string(cores) : std::string("all")) << " cores";
        }
    }
}
