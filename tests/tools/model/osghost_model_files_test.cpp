// The files a model makes osghost read: only regular files, and only inside the
// model's folder unless --allow-outside-paths says otherwise.
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

// One triangle, as a glTF buffer holds it: were a refused file read, it would import.
std::string triangleBytes() {
    // Nine 4-byte floats make the 36 bytes that gltfWithBuffer declares as byteLength, and the
    // corners span its min and max of (0, 0, 0) to (1, 1, 0). Change one and the other must
    // follow.
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The length is passed because the data is full of zero bytes: taken as a C string, it would
    // end at once, the first float being 0.
    return std::string(reinterpret_cast<const char*>(corners), sizeof corners);
}

// The URI is pasted into the JSON as it stands, without escaping, so it must hold no quote or
// backslash.
std::string gltfWithBuffer(const std::string& uri) {
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "buffers": [{"byteLength": 36, "uri": ")" + uri + R"("}]})";
}

// Not used as a printf format: objWithMaterials swaps the %s for the material file's path.
const char* const kRedObj = "mtllib %s\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";

std::string objWithMaterials(const std::string& mtl) {
    std::string text = kRedObj;
    return text.replace(text.find("%s"), 2, mtl);
}

// Files are laid out under ROOT: the model in ROOT/model, secrets beside that folder.
struct ReferenceCase {
    // Shown by PrintTo when a case fails; gtest itself numbers the cases, as no name generator is
    // given.
    const char* name;
    // Runs after the common files exist, so it may link to them. A relative answer is resolved
    // from ROOT/model, where the tool is started.
    std::function<std::string(const std::string& root)> layOut;  // answers the model's path
    std::vector<std::string> options;
    // 2 where the model can't be opened or its buffer is refused, 0 where the import succeeds,
    // even without its material file.
    int exitCode;
    // Each part must occur somewhere in stderr; an empty list leaves stderr unchecked.
    std::vector<std::string> errParts;  // @ stands for ROOT
};
// Found by gtest through the argument's namespace; without it a failure would dump the struct's
// bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class OsghostModelFiles : public testing::TestWithParam<ReferenceCase> {};

TEST_P(OsghostModelFiles, OnlyRegularFilesInTheModelsFolderAreRead) {
    const ReferenceCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directories(dir.file("model/data"));
    // Holds a valid triangle, so a wrongly permitted read shows up as exit code 0 instead of 2.
    writeText(dir.file("secret.bin"), triangleBytes());
    writeText(dir.file("model/data/inside.bin"), triangleBytes());
    writeText(dir.file("outside.mtl"), "newmtl red\nKd 1 0 0\n");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang; hence the
    // --timeout below.
    ASSERT_EQ(mkfifo(dir.file("model/pipe").c_str(), 0600), 0);
    const std::string model = c.layOut(dir.path());
    std::vector<std::string> args{"info", "--timeout", "30"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(model);
    // Run in the model's folder: Assimp then hands an absolute URI over as it stands.
    const RunResult run = runOsghost(args, dir.file("model"));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    for (std::string part : c.errParts) {
        // Puts the real folder in for each @: with ROOT at /tmp/x, "@/secret.bin" becomes
        // "/tmp/x/secret.bin". The part is a copy, so the shared case stays unchanged.
        for (std::size_t at = part.find('@'); at != std::string::npos; at = part.find('@', at + 1))
            part.replace(at, 1, dir.path());
        EXPECT_TRUE(contains(run.err, part)) << part << "\nin\n" << run.err;
    }
}

// Answers the bare name, not the full path, which is why expected messages can start with
// "up.gltf: " or "up.obj: ".
std::string writeModel(const std::string& root, const std::string& name, const std::string& text) {
    writeText(root + "/model/" + name, text);
    return name;
}

const std::string kOutside = "outside the model's folder (--allow-outside-paths lets it be read)";

INSTANTIATE_TEST_SUITE_P(
    Cases, OsghostModelFiles,
    testing::Values(
        ReferenceCase{"BufferInASubfolder",
                      [](const std::string& root) { return writeModel(root, "in.gltf", gltfWithBuffer("data/inside.bin")); },
                      {}, 0, {}},
        ReferenceCase{"BufferClimbingOut",
                      [](const std::string& root) { return writeModel(root, "up.gltf", gltfWithBuffer("../secret.bin")); },
                      {}, 2, {"up.gltf: cannot import: refused to read @/secret.bin: " + kOutside}},
        ReferenceCase{"BufferByAbsolutePath",
                      [](const std::string& root) {
                          return writeModel(root, "abs.gltf", gltfWithBuffer(root + "/secret.bin"));
                      },
                      {}, 2, {"refused to read @/secret.bin: " + kOutside}},
        ReferenceCase{"BufferThroughALinkLeadingOut",
                      [](const std::string& root) {
                          // A relative link target counts from the link's own folder, so this one
                          // leads from ROOT/model to ROOT/secret.bin. The URI "link.bin" looks
                          // local, and the expected message names the file behind the link.
                          std::filesystem::create_symlink("../secret.bin", root + "/model/link.bin");
                          return writeModel(root, "link.gltf", gltfWithBuffer("link.bin"));
                      },
                      {}, 2, {"refused to read @/secret.bin: " + kOutside}},
        ReferenceCase{"BufferOutsideAllowed",
                      [](const std::string& root) { return writeModel(root, "up.gltf", gltfWithBuffer("../secret.bin")); },
                      {"--allow-outside-paths"}, 0, {}},
        ReferenceCase{"BufferIsAFifo",
                      [](const std::string& root) { return writeModel(root, "fifo.gltf", gltfWithBuffer("pipe")); },
                      {"--allow-outside-paths"}, 2, {"refused to read @/model/pipe: a FIFO, not a regular file"}},
        // An OBJ goes on without its material file, and says so.
        ReferenceCase{"MaterialFileOutside",
                      [](const std::string& root) { return writeModel(root, "up.obj", objWithMaterials("../outside.mtl")); },
                      {}, 0, {"up.obj: refused to read @/outside.mtl: " + kOutside + ", so the import went on without it"}},
        ReferenceCase{"MaterialFileIsAFifo",
                      [](const std::string& root) { return writeModel(root, "fifo.obj", objWithMaterials("pipe")); },
                      {}, 0, {"refused to read @/model/pipe: a FIFO, not a regular file"}},
        ReferenceCase{"ModelIsAFifo", [](const std::string&) { return std::string("pipe"); }, {}, 2,
                      {"osghost: pipe: cannot open: a FIFO, not a regular file"}},
        ReferenceCase{"ModelIsADevice", [](const std::string&) { return std::string("/dev/zero"); }, {}, 2,
                      {"osghost: /dev/zero: cannot open: a device, not a regular file"}}));

}  // namespace
