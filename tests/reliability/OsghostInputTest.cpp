// Bad model files given to osghost: a clear answer (status 2 and the reason, or a
// sound export), never a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/sanitizers.h"
#include "tool_test_support.h"

namespace {

struct ModelCase {
    const char* name;
    const char* file;                  // written into the temporary folder
    std::function<std::string()> bytes;
    int exitCode;
    std::vector<std::string> parts;    // of standard error (status 2) or of the written file (status 0)
};
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

std::string fixture(const std::string& path) { return readFile(path); }
std::string half(const std::string& text) { return text.substr(0, text.size() / 2); }

const char* const kPlyHeader =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\n";

class OsghostModel : public testing::TestWithParam<ModelCase> {};

TEST_P(OsghostModel, GetsAClearAnswer) {
    const ModelCase& c = GetParam();
    if (kAddressSanitizer && std::string(c.name) == "ReaderCrash")
        GTEST_SKIP() << "AddressSanitizer catches the reader's crash and reports it itself";
    TempDir dir;
    writeText(dir.file(c.file), c.bytes());
    writeText(dir.file("lost.mtl"), "newmtl m\nKd 1 0 0\nmap_Kd textures/nowhere.png\n");
    const RunResult run = runOsghost({"export", "--triangulate", dir.file(c.file), "out.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    if (c.exitCode == 2) {
        EXPECT_TRUE(contains(run.err, dir.file(c.file) + ": ")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.osg")));
    }
    const std::string where = c.exitCode == 2 ? run.err : readFile(dir.file("out.osg"));
    for (const std::string& part : c.parts) EXPECT_TRUE(contains(where, part)) << part << "\nin\n" << where;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsghostModel,
    testing::Values(
        ModelCase{"EmptyObj", "empty.obj", [] { return std::string(); }, 2, {"cannot import: "}},
        ModelCase{"EmptyGltf", "empty.gltf", [] { return std::string(); }, 2, {"cannot import: "}},
        ModelCase{"EmptyPly", "empty.ply", [] { return std::string(); }, 2, {"cannot import: "}},
        ModelCase{"ImageAsObj", "picture.obj", [] { return fixture(std::string(EXAMPLES_DIR) + "/checker.png"); }, 2, {}},
        // Assimp falls back on the content.
        ModelCase{"ObjAsGltf", "panel.gltf", [] { return fixture(modelPath("panel.obj")); }, 0, {"Geode {"}},
        ModelCase{"GltfAsDae", "scene.dae", [] { return fixture(modelPath("instanced.gltf")); }, 2, {"cannot import: "}},
        ModelCase{"TruncatedDae", "cut.dae", [] { return half(fixture(modelPath("slabs.dae"))); }, 2, {"cannot import: "}},
        ModelCase{"TruncatedPly", "cut.ply", [] { return half(fixture(modelPath("cube.ply"))); }, 2, {"cannot import: "}},
        ModelCase{"RandomBytesFbx", "noise.fbx", [] {
                      static const char noise[] = "Kaydara FBX Binary  \0\x1a\0\xff\xff\xff\x7f\x01\x02";
                      return std::string(noise, sizeof noise - 1);
                  },
                  2, {"cannot import: "}},
        // Found by fuzzing: Assimp read such a file forever.
        ModelCase{"PlyWithoutHeaderEnd", "open.ply", [] { return std::string(kPlyHeader) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; },
                  2, {"cannot import: PLY header without end_header"}},
        ModelCase{"PlyWithoutHeaderEndAsGlb", "open.glb",
                  [] { return std::string(kPlyHeader) + "end_\xc8=header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; }, 2,
                  {"cannot import: PLY header without end_header"}},
        // Assimp reads these for ever: its header ends only at a line that begins with
        // the word end_header, and it takes "ply" in any letter case.
        ModelCase{"PlyEndHeaderOnlyInAComment", "comment.ply",
                  [] { return std::string(kPlyHeader) + "comment end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; }, 2,
                  {"cannot import: PLY header without end_header"}},
        ModelCase{"PlyEndHeaderRunOn", "runon.ply",
                  [] { return std::string(kPlyHeader) + "end_header0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; }, 2,
                  {"cannot import: PLY header without end_header"}},
        ModelCase{"PlyUpperCaseWithoutEndHeader", "upper.txt",
                  [] { return "PLY" + std::string(kPlyHeader).substr(3) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; }, 2,
                  {"cannot import: PLY header without end_header"}},
        ModelCase{"PlyEndHeaderIndented", "indented.ply",
                  [] { return std::string(kPlyHeader) + "  end_header \n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"; }, 0,
                  {"Geode {"}},
        ModelCase{"PointCloud", "cloud.ply",
                  [] {
                      return std::string(kPlyHeader).substr(0, std::string(kPlyHeader).find("element face")) +
                             "end_header\n0 0 0\n1 0 0\n0 1 0\n";
                  },
                  2, {"cloud.ply: nothing to import: 3 point primitives left out"}},
        // A light or a camera without a node of its name is left out, with a note.
        ModelCase{"LightAndCameraWithoutNodes", "lamp.ogex", [] { return fixture(MODELS_DIR_RELIABILITY "/lamp.ogex"); },
                  0, {"Geode {"}},
        // Found by fuzzing: Assimp's triangulation aborted on this cut file.
        ModelCase{"PlyFacesWithoutCorners", "faceless.ply", [] { return fixture(MODELS_DIR_RELIABILITY "/faceless.ply"); },
                  2, {"cannot import: a face without corners"}},
        // Found by fuzzing: Debian's Assimp crashes reading this file; osghost says so.
        ModelCase{"ReaderCrash", "readercrash.ply",
                  [] { return fixture(MODELS_DIR_RELIABILITY "/readercrash.ply"); }, 2,
                  {"readercrash.ply: crashed (Segmentation fault)"}},
        ModelCase{"PlyIndexOutOfRange", "far.ply",
                  [] { return std::string(kPlyHeader) + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n"; }, 2,
                  {"cannot import: "}},
        ModelCase{"ObjIndexOutOfRange", "far.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"); }, 2,
                  {"cannot import: "}},
        ModelCase{"ObjNegativeIndexOutOfRange", "back.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -9\n"); },
                  2, {"cannot import: "}},
        // A texture that is not there is named all the same: the plug-in never reads it.
        ModelCase{"MissingTexture", "lost.obj",
                  [] {
                      return std::string("mtllib lost.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\n"
                                         "f 1/1 2/2 3/3\n");
                  },
                  0, {"nowhere.png"}},
        ModelCase{"MissingMaterialFile", "bare.obj",
                  [] { return std::string("mtllib nosuch.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n"); }, 0,
                  {"Geode {"}}));

}  // namespace
