// The one way readers and osghost open the files models and users name.
#include "common/model_folder.h"
#include "common/safe_open.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Laid out under ROOT: the model in ROOT/model, with a file, a folder, a FIFO and links
// beside it, and a file outside that folder.
TEST(SafeOpen, OpensOnlyRegularFilesAndWithAFolderOnlyWhereItsRuleAllows) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("model/folder"));
    writeText(dir.file("model/scene.ma"), "model");
    writeText(dir.file("model/inside.bin"), "inside");
    writeText(dir.file("outside.bin"), "outside");
    std::filesystem::create_symlink(dir.file("model/inside.bin"), dir.file("model/to_inside"));
    std::filesystem::create_symlink(dir.file("outside.bin"), dir.file("model/to_outside"));
    const UnwrittenFifo fifo(dir.file("model/pipe"), 5);
    const ModelFolder folder(dir.file("model/scene.ma"), false);
    const ModelFolder anywhere(dir.file("model/scene.ma"), true);
    const char* const kOutside = "outside the model's folder (--allow-outside-paths lets it be read)";
    const struct {
        const char* file;
        const ModelFolder* folder;
        const char* content;  // null: not opened
        const char* problem;
        bool refused;
    } rows[] = {
        {"model/inside.bin", &folder, "inside", "", false},
        {"model/to_inside", &folder, "inside", "", false},
        {"model/to_outside", &folder, nullptr, kOutside, true},
        {"model/to_outside", &anywhere, "outside", "", false},
        {"model/to_outside", nullptr, "outside", "", false},
        {"model/missing.bin", &folder, nullptr, "No such file or directory", false},
        {"model/folder", nullptr, nullptr, "a folder, not a regular file", true},
        {"model/pipe", nullptr, nullptr, "a FIFO, not a regular file", true},
        {"/dev/null", nullptr, nullptr, "a device, not a regular file", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        SafeFile file(row.file[0] == '/' ? std::string(row.file) : dir.file(row.file), row.folder);
        EXPECT_EQ(file.problem(), row.problem);
        EXPECT_EQ(file.refused(), row.refused);
        ASSERT_EQ(file.isOpen(), row.content != nullptr);
        if (!row.content) continue;
        EXPECT_EQ(fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0) << "the descriptor should block as usual";
        std::string text;
        ASSERT_TRUE(file.readAll(text));
        EXPECT_EQ(text, row.content);
    }
}

}  // namespace
