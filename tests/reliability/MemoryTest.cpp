// Every allocation of one export made to fail in turn (std::bad_alloc, as when memory
// runs out): the host never sees an exception, the status tells the truth, the log
// tells the outcome, and a failed export, a mesh lost to the catch-all included,
// leaves the target as it was.
#include <osgDB/ReadFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <set>

#include "Harness.h"
#include "common/sanitizers.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> failAt{-1};
}  // namespace

// Replaces the global allocator for the whole process, the loaded plug-in, the host
// library and OpenSceneGraph included.
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed) && allocations.fetch_add(1) == failAt.load()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The replaced operator new allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
#pragma GCC diagnostic pop
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using harness::endsWith;
using harness::kCaughtInMeshWalk;
using harness::PluginTest;

const std::string kUserBytes = "the user's earlier export";

// The stage a caught exception came from: the text before it on its line, or the
// line before.
std::string stageOf(const std::vector<std::string>& lines, std::size_t caught) {
    const std::string before = lines[caught].substr(0, lines[caught].size() - std::strlen(kCaughtInMeshWalk));
    return !before.empty() || caught == 0 ? before : lines[caught - 1];
}

bool isBuilder(const std::string& stage) {
    for (const char* line : {"before createosggeometry_dupl.. ", "OSGGeometry creating started", "0 ", "1 ", "2 ", "color : "})
        if (stage.rfind(line, 0) == 0) return true;
    return false;
}
bool isTextureState(const std::string& stage) {
    for (const char* line : {"createStateSetWithTexture", "createTexture", "Begin texture file "})
        if (stage.rfind(line, 0) == 0) return true;
    return false;
}

class OutOfMemory : public PluginTest {};

std::size_t addressSpaceInUse() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Memory that really runs out (the limit on the address space) in the middle of a
// large mesh beside a small one: the large mesh is lost to the catch-all, so the
// export writes no file, keeps the earlier one and says which mesh it lost.
TEST_F(OutOfMemory, WhileALargeMeshIsConverted) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
    harness::meshUnder("small", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("red", 1, 0, 0));
    std::vector<harness::Point> points;
    for (int t = 0; t < 300000; ++t) points.insert(points.end(), {{t * 1.0, 0.5, 0.25}, {t + 1.0, 0.5, 0.125}, {t * 1.0, 1.5, 0.0625}});
    harness::meshUnder("large", points, harness::shadedSet("blue", 0, 0, 1));
    const std::string target = dir() + "/scene.osg";
    { std::ofstream(target) << kUserBytes; }

    const pid_t child = harness::exportInChild(translator(), target, [] {
        const std::size_t room = addressSpaceInUse() + (48u << 20);  // far less than the large mesh needs
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(harness::readFile(target), kUserBytes);
    const std::vector<std::string> lines = harness::splitLines(harness::readFile(harness::kRunLog));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "ERROR: no file is written: 1 mesh could not be converted: \"largeShape\" (memory ran out)");
    EXPECT_EQ(lines.back(), "export aborted!");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** Mesh node \"smallShape\" processed ***"), lines.end());
}

TEST_F(OutOfMemory, AtEveryAllocationOfAnExport) {
    const std::string red = "/maps/red.png", blue = "/maps/blue.png";
    MObject redSet = harness::shadedSet("red", 1, 0, 0, &red);
    MObject greenSet = harness::shadedSet("green", 0, 1, 0);
    MObject first = standin::createMesh(
        "firstShape", standin::createTransform("first"),
        harness::withUVs(harness::triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}),
                         {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}}));
    standin::assignFaces(redSet, first, {0});
    standin::assignFaces(greenSet, first, {1});
    harness::meshUnder("second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("blue", 0, 0, 1, &blue));

    const std::string target = dir() + "/scene.osgb";
    MFileObject file;
    file.setFullName(target.c_str());
    const MString options("use_short_if_possible=1");
    std::set<std::string> stages;
    long failures = 0;
    std::cout.setstate(std::ios::failbit);  // thousands of banners
    translator().writer(file, options, MPxFileTranslator::kExportAccessMode);  // makes the run log
    for (long n = 0;; ++n) {
        { std::ofstream(target, std::ios::binary | std::ios::trunc) << kUserBytes; }
        { std::ofstream(harness::kRunLog, std::ios::trunc); }  // an export that fails early writes none
        const std::set<std::string> before = harness::listing(dir());
        MStatus status;
        allocations = 0;
        failAt = n;
        counting = true;
        try {
            status = translator().writer(file, options, MPxFileTranslator::kExportAccessMode);
        } catch (...) {
            counting = false;
            std::cout.clear();
            FAIL() << "allocation " << n << ": an exception reached the host";
        }
        counting = false;
        const bool met = allocations > n;
        const std::string log = harness::readFile(harness::kRunLog);
        const std::vector<std::string> lines = harness::splitLines(log);
        const bool logWhole = !lines.empty() && (lines.back() == "export has been finished!" || endsWith(lines.back(), "export aborted!"));

        const auto caught = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return endsWith(l, kCaughtInMeshWalk); });
        if (status == MS::kSuccess) {
            osg::ref_ptr<osg::Node> root = osgDB::readNodeFile(target);
            ASSERT_TRUE(root.valid() && root->asGeode()) << "allocation " << n << "\n" << log;
            EXPECT_EQ(harness::listing(dir()), before) << "allocation " << n;
            if (logWhole) {
                EXPECT_EQ(lines.back(), "export has been finished!") << "allocation " << n;
            }
            // A mesh that the catch-all ended is missing from the file.
            EXPECT_EQ(caught, lines.end()) << "allocation " << n << "\n" << log;
        } else {
            ++failures;
            EXPECT_EQ(harness::readFile(target), kUserBytes) << "allocation " << n << "\n" << log;
            EXPECT_EQ(harness::listing(dir()), before) << "allocation " << n;
            // Even when memory ran out before the log was open, it tells the outcome.
            EXPECT_TRUE(logWhole && endsWith(lines.back(), "export aborted!")) << "allocation " << n << "\n" << log;
            if (caught != lines.end()) {
                stages.insert(stageOf(lines, caught - lines.begin()));
                EXPECT_TRUE(std::find_if(caught, lines.end(), [](const std::string& l) {
                                return l.rfind("ERROR: no file is written: 1 mesh could not be converted", 0) == 0;
                            }) != lines.end())
                    << "allocation " << n << "\n" << log;
            }
        }
        if (HasFailure() || !met) {
            std::cout.clear();
            std::cout << n << " allocations failed in turn, " << failures << " exports reported failure\n";
            break;
        }
    }
    bool builder = false, texture = false;
    for (const std::string& stage : stages) {
        builder |= isBuilder(stage);
        texture |= isTextureState(stage);
    }
    EXPECT_TRUE(builder) << "no allocation failed in the geometry builder";
    EXPECT_TRUE(texture) << "no allocation failed in the texture state set";
}

}  // namespace
