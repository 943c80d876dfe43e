// A failed write leaves the target as it was and nothing beside it; a good one
// replaces the target whole, with the bytes the writer gives for a file name.
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "Harness.h"
#include "Mounts.h"
#include "export/write/SafeWrite.h"

namespace {

namespace fs = std::filesystem;
using harness::Export;
using harness::PluginTest;

const std::string kUserBytes = std::string("the user's work\0\x01\xff", 19);

// The folder's names but the run log, which lands in the test's folder.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names = harness::listing(dir);
    names.erase(harness::kRunLog);
    return names;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// About 300 bytes of .osg text a triangle; the default is far more than the small
// file systems hold.
void bigScene(int triangles = 2000) {
    std::vector<harness::Point> points;
    for (int t = 0; t < triangles; ++t) points.insert(points.end(), {{t * 1.0, 0.5, 0.25}, {t + 1.0, 0.5, 0.125}, {t * 1.0, 1.5, 0.0625}});
    MObject set = harness::shadedSet("bigSG", 0.1, 0.2, 0.3);
    harness::meshUnder("big", points, set);
}

bool isTemporaryOf(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + ".part-";
    return name.size() == prefix.size() + 8 && name.compare(0, prefix.size(), prefix) == 0;
}

struct Target {
    std::string path;
    std::string keep;  // the folder whose listing must not change
};

struct FailureCase {
    const char* name;
    // Makes the target in the test's folder; empty path: skip with keep as the reason.
    std::function<Target(const std::string& dir, std::unique_ptr<TmpfsMount>& mount)> make;
    bool existing;        // a file of the user's is at the target
    const char* because;  // part of the log's reason
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

Target onFullDisk(std::unique_ptr<TmpfsMount>& mount, const std::string& file, bool existing) {
    mount = std::make_unique<TmpfsMount>(64);
    if (!mount->ok()) return {"", mount->why()};
    const std::string target = mount->path() + "/" + file;
    // An earlier export: OpenSceneGraph's binary readers leak on anything else.
    osg::ref_ptr<osg::Geode> earlier = new osg::Geode();
    earlier->setName("earlier");
    if (existing && !osgDB::writeNodeFile(*earlier, target)) return {"", "cannot write the earlier file"};
    return {target, mount->path()};
}

Target inReadOnlyFolder(std::unique_ptr<TmpfsMount>& mount) {
    mount = std::make_unique<TmpfsMount>(64);
    if (!mount->ok()) return {"", mount->why()};
    const std::string target = mount->path() + "/scene.osg";
    writeBytes(target, kUserBytes);
    if (!mount->makeReadOnly()) return {"", "cannot remount read-only"};
    return {target, mount->path()};
}

class FailedWrite : public PluginTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedWrite, LeavesTheTargetAsItWasAndNothingBesideIt) {
    std::unique_ptr<TmpfsMount> mount;
    const Target target = GetParam().make(dir(), mount);
    if (target.path.empty()) GTEST_SKIP() << target.keep;
    bigScene();
    const std::set<std::string> before = listing(target.keep);
    struct stat was {};
    const bool existed = ::stat(target.path.c_str(), &was) == 0;
    const std::string earlier = GetParam().existing ? harness::readFile(target.path) : "";

    const Export out = exportScene(target.path);
    EXPECT_EQ(out.status, MS::kFailure);
    ASSERT_GE(out.logLines.size(), 3u);
    const std::size_t n = out.logLines.size();
    EXPECT_EQ(out.logLines[n - 3], "writing file: " + target.path);
    const std::string error = "ERROR: could not write file: " + target.path + ": ";
    EXPECT_EQ(out.logLines[n - 2].rfind(error, 0), 0u) << out.logLines[n - 2];
    EXPECT_NE(out.logLines[n - 2].find(GetParam().because), std::string::npos) << out.logLines[n - 2];
    EXPECT_EQ(out.logLines[n - 1], "export aborted!");

    EXPECT_EQ(listing(target.keep), before);
    struct stat now {};
    ASSERT_EQ(::stat(target.path.c_str(), &now) == 0, existed);
    if (existed) {
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_ino, was.st_ino);
    }
    if (GetParam().existing) {
        EXPECT_FALSE(earlier.empty());
        EXPECT_EQ(harness::readFile(target.path), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWrite,
    testing::Values(
        FailureCase{"FullDiskText", [](const std::string&, auto& m) { return onFullDisk(m, "scene.osg", false); }, false,
                    "No space left on device"},
        FailureCase{"FullDiskOverUsersFileBinary",
                    [](const std::string&, auto& m) { return onFullDisk(m, "scene.osgb", true); }, true,
                    "No space left on device"},
        FailureCase{"FullDiskOverUsersFileIve",
                    [](const std::string&, auto& m) { return onFullDisk(m, "scene.ive", true); }, true,
                    "No space left on device"},
        FailureCase{"ReadOnlyFolder", [](const std::string&, auto& m) { return inReadOnlyFolder(m); }, true,
                    "Read-only file system"},
        FailureCase{"TargetIsADirectory",
                    [](const std::string& dir, auto&) {
                        fs::create_directory(dir + "/taken.osg");
                        writeBytes(dir + "/taken.osg/inside", kUserBytes);
                        return Target{dir + "/taken.osg", dir};
                    },
                    false, "it is a directory"},
        FailureCase{"MissingFolder", [](const std::string& dir, auto&) { return Target{dir + "/missing/scene.osg", dir}; },
                    false, "No such file or directory"},
        // Writing in place would have hit ENOSPC; replacing the device would be worse.
        FailureCase{"LinkToADevice",
                    [](const std::string& dir, auto&) {
                        fs::create_symlink("/dev/null", dir + "/device.osg");
                        return Target{dir + "/device.osg", dir};
                    },
                    false, "it is not a regular file"}));

// The file-size limit's signal would end the process in the middle of the write; the
// limit is a failed write instead, and the earlier file stays.
TEST_F(PluginTest, FileSizeLimitIsAFailedWriteNotAnEndedProcess) {
    bigScene();
    const std::string target = dir() + "/scene.osg";
    writeBytes(target, kUserBytes);
    const pid_t child = harness::exportInChild(translator(), target, [] {
        const rlimit limit{200 * 1024, 200 * 1024};  // above the log, below the file
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(harness::readFile(target), kUserBytes);
    EXPECT_EQ(listing(dir()), std::set<std::string>{"scene.osg"});
    const std::vector<std::string> lines = harness::splitLines(harness::readFile(harness::kRunLog));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR: could not write file: " + target + ": cannot write: File too large");
}

// An export killed while it writes leaves its temporary file, with no more access
// than the target had; the next export to that target removes it, but not the one
// another export still writes, nor those of other targets.
TEST_F(PluginTest, KilledExportLeavesAPrivateTemporaryTheNextExportRemoves) {
    bigScene(100000);
    const std::string target = dir() + "/scene.osg";
    writeBytes(target, kUserBytes);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const pid_t child = harness::exportInChild(translator(), target, [] {});
    std::string left;
    for (int wait = 0; wait < 600000 && left.empty(); ++wait) {
        for (const std::string& name : listing(dir()))
            if (isTemporaryOf(name, "scene.osg")) left = name;
        if (left.empty()) ::usleep(50);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(left.empty()) << "the export wrote no temporary file";
    if (!fs::exists(dir() + "/" + left)) GTEST_SKIP() << "the export finished before it could be killed";
    struct stat st {};
    ASSERT_EQ(::stat((dir() + "/" + left).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(harness::readFile(target), kUserBytes);

    const std::string live = ".scene.osg.part-livelive", other = ".other.osg.part-abcdefgh";
    writeBytes(dir() + "/" + other, "another target's");
    const int held = ::open((dir() + "/" + live).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    standin::resetScene();
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    EXPECT_EQ(exportScene("scene.osg").status, MS::kSuccess);
    ::close(held);
    EXPECT_EQ(listing(dir()), (std::set<std::string>{"scene.osg", live, other}));
}

TEST_F(PluginTest, DirectoryTargetKeepsItsContent) {
    fs::create_directory(dir() + "/taken.osg");
    writeBytes(dir() + "/taken.osg/inside", kUserBytes);
    bigScene();
    EXPECT_EQ(exportScene("taken.osg").status, MS::kFailure);
    EXPECT_EQ(listing(dir() + "/taken.osg"), std::set<std::string>{"inside"});
    EXPECT_EQ(harness::readFile(dir() + "/taken.osg/inside"), kUserBytes);
}

class Replace : public PluginTest, public testing::WithParamInterface<const char*> {};

// The old file is replaced whole, keeps its permissions, and is the only thing left.
TEST_P(Replace, TheTargetWholeKeepingItsPermissions) {
    const std::string file = std::string("scene.") + GetParam();
    writeBytes(dir() + "/" + file, kUserBytes);
    ASSERT_EQ(::chmod((dir() + "/" + file).c_str(), 0640), 0);
    const std::string texture = "/maps/wood.jpg";
    MObject set = harness::shadedSet("wood", 1, 1, 1, &texture);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    writeBytes(dir() + "/wood.jpg", "the user's texture");
    const std::set<std::string> before = listing(dir());
    struct stat was {};
    ASSERT_EQ(::stat((dir() + "/" + file).c_str(), &was), 0);

    const Export out = exportScene(file);
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(out.root.valid());
    struct stat st {};
    ASSERT_EQ(::stat(out.target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, was.st_ino);
    EXPECT_EQ(harness::readFile(dir() + "/wood.jpg"), "the user's texture");
    EXPECT_EQ(listing(dir()), before);
}

// The extension in any letter case.
INSTANTIATE_TEST_SUITE_P(Formats, Replace, testing::Values("osg", "osgt", "osgb", "osgx", "ive", "OSG", "Osgb", "IVE"));

struct RefusedCase {
    const char* name;
    const char* file;
    const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class Refused : public PluginTest, public testing::WithParamInterface<RefusedCase> {};

// Only OpenSceneGraph's own formats are written: the others crash the process (.gz),
// do not report a cut file (.obj), write files beside the target or lose the colour.
TEST_P(Refused, ExtensionsOtherThanTheNativeFormats) {
    const std::string target = dir() + "/" + GetParam().file;
    writeBytes(target, kUserBytes);
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    const std::set<std::string> before = listing(dir());
    // Not through exportScene, which would read the user's bytes with the format's reader.
    MFileObject file;
    file.setFullName(target.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(translator().writer(file, harness::kDefaultOptions, MPxFileTranslator::kExportAccessMode), MS::kFailure);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = harness::splitLines(harness::readFile(harness::kRunLog));
    ASSERT_EQ(lines.size(), 2u);
    std::string shown = target;  // as the log writes a line end in a name
    if (shown.find('\n') != std::string::npos) shown.replace(shown.find('\n'), 1, "\\n");
    EXPECT_EQ(lines[0], "ERROR: cannot write file: " + shown + ": " + GetParam().reason +
                                   "; the supported extensions are .osg, .osgt, .osgb, .osgx or .ive");
    EXPECT_EQ(lines[1], "export aborted!");
    EXPECT_EQ(harness::readFile(target), kUserBytes);
    EXPECT_EQ(listing(dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(RefusedCase{"Compressed", "scene.osg.gz", "the extension \".gz\" is not supported"},
                    RefusedCase{"Obj", "scene.OBJ", "the extension \".OBJ\" is not supported"},
                    RefusedCase{"ThreeDS", "scene.3ds", "the extension \".3ds\" is not supported"},
                    RefusedCase{"Stl", "scene.stl", "the extension \".stl\" is not supported"},
                    RefusedCase{"Unknown", "scene.nosuchformat", "the extension \".nosuchformat\" is not supported"},
                    RefusedCase{"NoExtension", "scene", "the name has no extension"},
                    RefusedCase{"ControlCharacters", "scene.o\nsg", "the extension \".o\\nsg\" is not supported"}));

class LinkedTarget : public PluginTest, public testing::WithParamInterface<bool> {};

// A link is followed, to a file not there yet as well (a dangling link): the file it
// names is written and the link stays.
TEST_P(LinkedTarget, WritesTheFileItNamesAndStaysALink) {
    const bool dangling = GetParam();
    fs::create_directory(dir() + "/real");
    if (!dangling) writeBytes(dir() + "/real/scene.osg", kUserBytes);
    fs::create_symlink("real/scene.osg", dir() + "/hop.osg");
    fs::create_symlink(dir() + "/hop.osg", dir() + "/link.osg");
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    const Export out = exportScene("link.osg");
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_TRUE(fs::is_symlink(dir() + "/link.osg"));
    EXPECT_TRUE(fs::is_symlink(dir() + "/hop.osg"));
    EXPECT_EQ(harness::readFile(dir() + "/real/scene.osg").rfind("Geode {", 0), 0u);
    EXPECT_EQ(listing(dir() + "/real"), std::set<std::string>{"scene.osg"});
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedTarget, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dangling" : "ToAFile"; });

// A copy (a texture's image beside the written file, named by the scene) takes only a
// free name: whatever is there already is left as it was, a link and what it names
// too, unless it holds the image's bytes already, which makes it the copy.
TEST_F(PluginTest, ACopyTakesOnlyAFreeNameAndFollowsNoLink) {
    const std::string image = dir() + "/image.png", victim = dir() + "/victim", nowhere = dir() + "/nowhere";
    writeBytes(image, kUserBytes);
    struct Row {
        const char* name;
        std::function<void(const std::string& target)> plant;
        bool done, alreadyThere;
        const char* error;
    } rows[] = {
        {"Free", [](const std::string&) {}, true, false, ""},
        {"SameBytes", [&](const std::string& target) { writeBytes(target, kUserBytes); }, true, true, ""},
        {"TheImageItself", nullptr, true, true, ""},
        {"OtherFile", [&](const std::string& target) { writeBytes(target, "the user's"); }, false, false,
         "another file of that name is there; it is not replaced"},
        {"LinkToAFile", [&](const std::string& target) { fs::create_symlink(victim, target); }, false, false,
         "a symbolic link of that name is there; it is neither followed nor replaced"},
        {"LinkToNowhere", [&](const std::string& target) { fs::create_symlink(nowhere, target); }, false, false,
         "a symbolic link of that name is there; it is neither followed nor replaced"},
        {"LinkToTheImage", [&](const std::string& target) { fs::create_symlink(image, target); }, false, false,
         "a symbolic link of that name is there; it is neither followed nor replaced"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir() + "/out");
        fs::create_directory(dir() + "/out");
        writeBytes(victim, "the user's");
        const std::string target = row.plant ? dir() + "/out/image.png" : image;
        if (row.plant) row.plant(target);
        struct stat before {};
        const bool planted = ::lstat(target.c_str(), &before) == 0;
        const std::string was = planted ? harness::readFile(target) : "";
        bool alreadyThere = true;
        std::string error;
        EXPECT_EQ(copyFileSafely(image, target, alreadyThere, error), row.done);
        EXPECT_EQ(alreadyThere, row.alreadyThere);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(harness::readFile(target), row.done ? kUserBytes : was);
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        if (planted) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        }
        EXPECT_EQ(harness::readFile(victim), "the user's");
        EXPECT_FALSE(fs::exists(nowhere));
        if (row.plant) {
            EXPECT_EQ(harness::listing(dir() + "/out"), std::set<std::string>{"image.png"});
        }
    }
}

// The format is the target's name's, also where the link names a file of another
// ending: scene.osg written through a link to scene.osg.1 is .osg text.
TEST_F(PluginTest, ALinkToAFileOfAnotherEndingWritesTheFormatOfTheTargetsName) {
    writeBytes(dir() + "/scene.osg.1", kUserBytes);
    fs::create_symlink("scene.osg.1", dir() + "/scene.osg");
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("red", 1, 0, 0));
    const Export out = exportScene("scene.osg");
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    EXPECT_EQ(harness::readFile(dir() + "/scene.osg.1").rfind("Geode {", 0), 0u);
}

// Names up to the file system's limit of 255 bytes: the temporary name beside them
// is kept within it.
TEST_F(PluginTest, TargetNamesUpToTheNameLimit) {
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    for (std::size_t length : {245u, 246u, 250u, 255u}) {
        const std::string file = std::string(length - 4, 'n') + ".osg";
        const Export out = exportScene(file);
        EXPECT_EQ(out.status, MS::kSuccess) << length << "\n" << out.log;
        EXPECT_TRUE(out.root.valid()) << length;
    }
    EXPECT_EQ(listing(dir()).size(), 4u);
}

// Through memory the writers give exactly the bytes they write for a file name.
class SameBytes : public PluginTest, public testing::WithParamInterface<const char*> {};

TEST_P(SameBytes, AsTheWriterGivesForAFileName) {
    const std::string texture = "C:\\maps\\wood.jpg";
    MObject wood = harness::shadedSet("wood", 0.1, 1.0 / 3.0, 0.7, &texture);
    MObject red = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("a", {{0.1, 0.2, 0.3}, {12345.678, 0, 0}, {0, 1e-7, 0}}, wood);
    harness::meshUnder("b", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, red);
    const std::string ext = GetParam();
    const Export out = exportScene("exported." + ext, "use_short_if_possible=1;texture_repeat_mode=1");
    ASSERT_EQ(out.status, MS::kSuccess);
    ASSERT_TRUE(out.root.valid());

    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("precision 9");
    std::string error;
    ASSERT_TRUE(writeSceneFile(*out.root, dir() + "/safe." + ext, *options, error)) << error;
    ASSERT_TRUE(osgDB::writeNodeFile(*out.root, dir() + "/named." + ext, options.get()));
    const std::string safe = harness::readFile(dir() + "/safe." + ext);
    EXPECT_GT(safe.size(), 100u);
    EXPECT_EQ(safe, harness::readFile(dir() + "/named." + ext));
    osg::ref_ptr<osg::Node> again = osgDB::readNodeFile(dir() + "/safe." + ext);
    ASSERT_TRUE(again.valid());
}

INSTANTIATE_TEST_SUITE_P(Formats, SameBytes, testing::Values("osg", "osgt", "osgb", "osgx", "ive"));

}  // namespace

namespace {

// The highest descriptor open in this process.
int highestOpenDescriptor() {
    int highest = 2;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    return highest;
}

class OutOfDescriptors : public PluginTest, public testing::WithParamInterface<const char*> {};

// With few descriptors left, OpenSceneGraph's writers cannot load the parts they load
// as they meet each class, and then leave objects out and report success. At every
// count of descriptors left, the export either writes the whole scene or fails and
// leaves the earlier file, and nothing beside it.
TEST_P(OutOfDescriptors, NeverCutsTheFile) {
    const std::string extension = GetParam();
    const std::string texture = "/maps/wood.png";
    harness::meshUnder("plain", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, harness::shadedSet("woodSG", 1, 1, 1, &texture));
    const std::string target = dir() + "/scene." + extension;
    bool sawFailure = false, sawSuccess = false;
    for (int left = 0; left <= 8; ++left) {
        SCOPED_TRACE(std::to_string(left) + " descriptors left");
        writeBytes(target, kUserBytes);
        const pid_t child = harness::exportInChild(translator(), target, [left] {
            // Every descriptor below a low limit taken, then as many given back.
            const rlim_t limit = static_cast<rlim_t>(highestOpenDescriptor() + 1 + left);
            const rlimit descriptors{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
            std::vector<int> taken;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
            for (int i = 0; i < left && !taken.empty(); ++i) {
                ::close(taken.back());
                taken.pop_back();
            }
        });
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
        EXPECT_EQ(listing(dir()), std::set<std::string>{"scene." + extension});
        if (WEXITSTATUS(status) != 0) {
            sawFailure = true;
            EXPECT_EQ(harness::readFile(target), kUserBytes);
            continue;
        }
        sawSuccess = true;
        const osg::ref_ptr<osg::Node> root = osgDB::readRefNodeFile(target);
        ASSERT_TRUE(root.valid() && root->asGeode());
        ASSERT_EQ(root->asGeode()->getNumDrawables(), 1u);
        EXPECT_EQ(harness::vertices(*root->asGeode()->getDrawable(0)->asGeometry()).size(), 3u);
        EXPECT_EQ(harness::imageName(*root->asGeode()->getDrawable(0)->asGeometry()), "wood.png");
    }
    EXPECT_TRUE(sawFailure && sawSuccess) << "the range of descriptors left missed the boundary";
}

INSTANTIATE_TEST_SUITE_P(Formats, OutOfDescriptors, testing::Values("osg", "osgt", "osgb", "osgx", "ive"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

namespace {

// The temporary file is made, renamed and removed through its folder: a folder renamed
// while the export writes keeps no temporary file, whatever the export's outcome.
TEST_F(PluginTest, AFolderRenamedDuringTheWriteKeepsNoTemporaryFile) {
    bigScene(100000);
    fs::create_directories(dir() + "/sub");
    const std::string target = dir() + "/sub/scene.osg";
    writeBytes(target, kUserBytes);
    const pid_t child = harness::exportInChild(translator(), target, [] {});
    bool seen = false;
    for (int wait = 0; wait < 600000 && !seen; ++wait) {
        for (const std::string& name : listing(dir() + "/sub"))
            if (isTemporaryOf(name, "scene.osg")) seen = true;
        if (!seen) ::usleep(50);
    }
    ASSERT_EQ(::rename((dir() + "/sub").c_str(), (dir() + "/moved").c_str()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
    if (!seen) GTEST_SKIP() << "the export finished before the folder could be renamed";
    EXPECT_EQ(listing(dir() + "/moved"), std::set<std::string>{"scene.osg"});
    EXPECT_FALSE(fs::exists(dir() + "/sub"));
}

}  // namespace
