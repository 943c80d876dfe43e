// osghost run as a program: real plug-in, real Assimp, files read back with
// OpenSceneGraph. Every run happens in a temporary folder, where the run log lands.
#include "model/build_scene.h"
#include "osghost/export_run.h"
#include "osghost/plugin_host.h"
#include "osghost/read_back.h"
#include "model/read_model.h"
#include "tool_test_support.h"
#include "osghost/written_scene.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osgDB/WriteFile>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

const char* const kDefaultOptions =
    "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;"
    "use_short_if_possible=0;";

// The run log osghost keeps beside the output "out.osg"; the plug-in, as inside the
// application, names it as harness::kRunLog does, in a folder of its own.
// for the binaries built with the harness.
const char* const kRunLog = "out.osg.log";

// Assimp's own FBX writer makes the FBX fixtures (its ASCII form: it reads that back).
std::string fbxFrom(const std::string& model, const TempDir& dir) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(modelPath(model), 0);
    if (!scene) throw std::runtime_error(importer.GetErrorString());
    const std::string path = dir.file(std::filesystem::path(model).stem().string() + ".fbx");
    Assimp::Exporter exporter;
    if (exporter.Export(scene, "fbxa", path) != AI_SUCCESS) throw std::runtime_error(exporter.GetErrorString());
    return path;
}

struct ExportCase {
    const char* name;
    std::string model;  // a fixture; "example" for the example scene; "fbx:" + fixture for an FBX made of it
    bool triangulate;
};

std::string resolve(const std::string& model, const TempDir& dir) {
    if (model == "example") return std::string(EXAMPLES_DIR) + "/scene.gltf";
    if (model.rfind("fbx:", 0) == 0) return fbxFrom(model.substr(4), dir);
    return modelPath(model);
}

class OsghostExport : public testing::TestWithParam<ExportCase> {};

TEST_P(OsghostExport, WritesPerNodeAndMaterialTheWorldTrianglesOfTheSource) {
    const ExportCase& c = GetParam();
    TempDir dir;
    const std::string model = resolve(c.model, dir);
    std::vector<std::string> args{"export", model, "out.osg"};
    if (c.triangulate) args.insert(args.begin() + 1, "--triangulate");
    const RunResult run = runOsghost(args, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "osghost: export written")) << run.out;
    EXPECT_TRUE(contains(run.out, "run log:    " + dir.file(kRunLog))) << run.out;

    osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osg"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getName(), "Exported From Maya");
    const auto expected = modelTriangles(model, c.triangulate);
    const auto exported = exportedTriangles(*root);
    EXPECT_EQ(compareGroups(expected, exported), "");
    std::size_t triangles = 0;
    for (const auto& group : exported) triangles += group.triangles.size();
    EXPECT_TRUE(contains(run.out, "geometries: " + std::to_string(exported.size()) + "\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "triangles:  " + std::to_string(triangles) + "\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, OsghostExport,
                         testing::Values(ExportCase{"Example", "example", false},
                                         ExportCase{"Gltf", "instanced.gltf", false},
                                         ExportCase{"GltfTriangulated", "instanced.gltf", true},
                                         ExportCase{"Obj", "panel.obj", true},
                                         ExportCase{"Collada", "slabs.dae", true},
                                         ExportCase{"Ply", "cube.ply", true},
                                         ExportCase{"FbxFromCollada", "fbx:slabs.dae", true},
                                         ExportCase{"FbxFromGltf", "fbx:instanced.gltf", false}),
                         [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

TEST(OsghostExportSummary, ExampleSceneSummaryNamesItsCountsAndTexture) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--verbose", std::string(EXAMPLES_DIR) + "/scene.gltf", "ex.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Ground (2 triangles, textured) and the crate under two transforms (12 each).
    EXPECT_TRUE(contains(run.out, "geometries: 3\n  triangles:  26\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "textures:   checker.png\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "output:     " + dir.file("ex.osg") + " (")) << run.out;
    // The plug-in's own console lines pass through, on standard error, with --verbose.
    EXPECT_TRUE(contains(run.err, " Beginning export for " + dir.file("ex.osg") + "\n")) << run.err;
    EXPECT_FALSE(contains(run.out, " Beginning export")) << run.out;
    for (const char* phase : {"osghost: import: ", "osghost: export: ", "osghost: read-back: "})
        EXPECT_TRUE(contains(run.err, phase)) << run.err;
}

// Standard output carries osghost's own lines only; --quiet leaves errors alone.
TEST(OsghostExportSummary, OutputIsOsghostsOwnAndQuietLeavesOnlyErrors) {
    TempDir dir;
    RunResult run = runOsghost({"export", std::string(EXAMPLES_DIR) + "/scene.gltf", "ex.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("osghost: export written\n", 0), 0u) << run.out;
    for (const char* pluginLine : {"-----", "createDrawables..", " Done!"}) {
        EXPECT_FALSE(contains(run.out, pluginLine)) << run.out;
        EXPECT_FALSE(contains(run.err, pluginLine)) << run.err;
    }
    run = runOsghost({"export", "--quiet", std::string(EXAMPLES_DIR) + "/scene.gltf", "ex.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    run = runOsghost({"export", "--quiet", "--keep-polygons", modelPath("panel.obj"), "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "export failed")) << run.err;
}

// Exports in one folder at once each keep their own run log beside their output;
// --log names it, and "-" shows it on standard error.
TEST(OsghostExportSummary, EachExportKeepsItsOwnRunLog) {
    TempDir dir;
    std::vector<pid_t> running;
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int i = 0; i < 4; ++i)
        running.push_back(startOsghost({"export", std::string(EXAMPLES_DIR) + "/scene.gltf", "out" + std::to_string(i) + ".osgt"},
                                       dir.path(), quiet, quiet));
    close(quiet);
    for (const pid_t pid : running) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string log = readFile(dir.file("out" + std::to_string(i) + ".osgt.log"));
        EXPECT_TRUE(contains(log, "writing file: " + dir.file("out" + std::to_string(i) + ".osgt") + "\n")) << log;
        EXPECT_TRUE(contains(log, "export has been finished!\n")) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("Maya_osg_plugin.log")));
    RunResult run = runOsghost({"export", "--log", "named.log", std::string(EXAMPLES_DIR) + "/scene.gltf", "n.osg"}, dir.path());
    EXPECT_TRUE(contains(readFile(dir.file("named.log")), "export has been finished!\n"));
    EXPECT_TRUE(contains(run.out, "run log:    " + dir.file("named.log") + "\n")) << run.out;
    run = runOsghost({"export", "--log", "-", std::string(EXAMPLES_DIR) + "/scene.gltf", "e.osg"}, dir.path());
    EXPECT_TRUE(contains(run.err, "export has been finished!\n")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.osg.log")));
}

// A model cut off in copying says that it looks truncated, whether or not what is
// left of it imports.
TEST(OsghostExportSummary, ACutOffModelSaysItLooksTruncated) {
    std::string stl(80, ' ');
    const char count[4] = {2, 0, 0, 0};  // two triangles announced, one there
    stl.append(count, 4);
    stl.append(std::string(48, '\0') + std::string(2, '\0'));
    const std::string glb = std::string("glTF") + std::string("\x02\0\0\0", 4) + std::string("\xe8\x03\0\0", 4);
    struct Row {
        const char* file;
        std::string content;
        const char* sign;
    } rows[] = {
        {"cut.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2", "the file looks truncated (its last line has no end)"},
        {"cut2.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 5",
         "the file looks truncated (its last line has no end); what it holds is imported"},
        {"cut.stl", stl, "the file looks truncated (its header says 2 triangles (184 bytes), the file holds 134)"},
        {"cut.glb", glb, "the file looks truncated (its header says 1000 bytes, the file holds 12)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        TempDir dir;
        writeText(dir.file(row.file), row.content);
        const RunResult run = runOsghost({"export", dir.file(row.file), "out.osg"}, dir.path());
        EXPECT_TRUE(contains(run.err, row.sign)) << run.err;
    }
}

// Polygons are triangulated on import unless kept, and the summary says so.
TEST(OsghostExportSummary, PolygonsAreTriangulatedByDefaultAndTheSummarySaysSo) {
    TempDir dir;
    const RunResult run = runOsghost({"export", modelPath("panel.obj"), "out.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "  polygons:   1 triangulated on import (--keep-polygons keeps them)\n")) << run.out;
    const RunResult triangles = runOsghost({"export", std::string(EXAMPLES_DIR) + "/scene.gltf", "ex.osg"}, dir.path());
    EXPECT_FALSE(contains(triangles.out, "polygons:")) << triangles.out;
}

TEST(OsghostExportSummary, NonTriangulatedSceneAbortsWithTheReportAndAHint) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--keep-polygons", modelPath("panel.obj"), "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.osg")));
    EXPECT_TRUE(contains(run.err, "osghost: out.osg: export failed: the translator aborted the export\n")) << run.err;
    // Counted from the scene: the log's entry gives the set's total of faces.
    EXPECT_TRUE(contains(run.err, "    panelShape, set redSG: 1 of 1 faces is not a triangle\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "woodSG")) << run.err;
    EXPECT_TRUE(contains(run.err, "import without --keep-polygons")) << run.err;
    EXPECT_TRUE(contains(readFile(dir.file(kRunLog)), "export aborted!"));
}

// A triangle under "tri" and a node with nothing under it, whose name holds control
// characters.
std::string twoNodeModel(const TempDir& dir) {
    writeText(dir.file("two.gltf"), R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "tri", "mesh": 0}, {"name": "bare\u001b[2J\nnode"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "buffers": [{"byteLength": 36,
                     "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})");
    return dir.file("two.gltf");
}

TEST(OsghostExportSummary, AnExportWithoutATriangleIsAFailure) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--select", "bare\x1b[2J\nnode", twoNodeModel(dir), "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "osghost: out.osg: export failed: the file is written but holds no triangle")) << run.err;
    EXPECT_FALSE(contains(run.out, "export written")) << run.out;
}

// Names from the model and the command line cannot forge lines or move the cursor.
TEST(OsghostExportSummary, ControlCharactersInNamesArePrintedEscaped) {
    TempDir dir;
    const std::string model = twoNodeModel(dir);
    const RunResult info = runOsghost({"info", model}, dir.path());
    EXPECT_TRUE(contains(info.out, "  bare\\x1b[2J\\nnode (transform)\n")) << info.out;
    const RunResult select = runOsghost({"export", "--select", "no\tsuch\rnode", model, "out.osg"}, dir.path());
    EXPECT_EQ(select.exitCode, 2) << select.err;
    EXPECT_TRUE(contains(select.err, "--select no\\tsuch\\rnode: ")) << select.err;
    EXPECT_TRUE(contains(select.err, "its transforms are: ROOT, tri, bare\\x1b[2J\\nnode\n")) << select.err;
    for (const RunResult* run : {&info, &select})
        EXPECT_EQ((run->out + run->err).find('\x1b'), std::string::npos) << run->out << run->err;
}

// Refused before the import, which may take long, as the translator would refuse it.
TEST(OsghostExportSummary, AnOutputTheTranslatorRefusesIsAFailureWithItsReason) {
    TempDir dir;
    const RunResult run = runOsghost({"export", modelPath("instanced.gltf"), "out.obj"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "osghost: out.obj: export failed: the extension \".obj\" is not one the translator "
                                  "writes (.osg, .osgt, .osgb, .osgx or .ive); nothing was imported\n"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("Maya_osg_plugin.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.obj.log")));
}

// An option text the translator would read otherwise than meant is said so, naming
// the keys; the export goes on.
TEST(OsghostExportSummary, OptionKeysUnknownOrWithoutValueAreWarnedAbout) {
    struct Row {
        const char* options;
        const char* warning;  // null: none
    } rows[] = {
        {"texture_repeat_mode=1;use_short_if_possible=0;frob=2", "osghost: warning: --options: the translator reads no option frob\n"},
        // A key left out keeps its registered default.
        {"use_short_if_possible=1", nullptr},
        {"texture_repeat_mode=1", nullptr},
        {"copy_textures;texture_repeat_mode=;=1;", "osghost: warning: --options gives no value to copy_textures, "
                                                   "texture_repeat_mode: each keeps its default\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        TempDir dir;
        const RunResult run = runOsghost({"export", "--options", row.options, modelPath("instanced.gltf"), "out.osg"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (row.warning) EXPECT_TRUE(contains(run.err, row.warning)) << run.err;
        else EXPECT_FALSE(contains(run.err, "warning: --options")) << run.err;
    }
}

// The log is read a block at a time: a line the blocks cut and a last line without
// its end are read whole; the report's entries are taken once.
TEST(OsghostRunLog, ReadsLinesCutByItsBlocksAndALastLineWithoutEnd) {
    const TempDir dir;
    const std::string path = dir.file("Maya_osg_plugin.log");
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string((std::size_t{1} << 20) - 5, 'x') << "\n"
            << "ERROR: cut where the first block ends\n"
            << "ERROR: This scene contains these non-triangulated nodes:\n\n|a\n|b\n\n|a\n|b\n"
            << "WARNING: texture \"t.png\" not found";
    }
    const RunLog log = readRunLog(path);
    EXPECT_TRUE(log.readable);
    EXPECT_EQ(log.path, path);
    EXPECT_EQ(log.errors, std::vector<std::string>{"ERROR: cut where the first block ends"});
    EXPECT_EQ(log.nonTriangulated, (std::vector<std::string>{"|a", "|b"}));
    EXPECT_EQ(log.textureWarnings, std::vector<std::string>{"WARNING: texture \"t.png\" not found"});
    EXPECT_FALSE(readRunLog(dir.file("none.log")).readable);
}

TEST(OsghostQueries, VersionNamesOsghostThePlugInAndTheLibraries) {
    TempDir dir;
    const RunResult run = runOsghost({"--version"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"osghost 3.0\n", " 3.0 (API 600)\n", "OpenSceneGraph 3.", "Assimp 5."})
        EXPECT_TRUE(contains(run.out, line)) << run.out;
}

// Names come into the log from the model file: the outcome is the translator's status
// and the file, never what the log's last line says.
TEST(OsghostExportSummary, NamesInTheLogDoNotDecideTheOutcome) {
    TempDir dir;
    writeText(dir.file("tri.obj"), "mtllib tri.mtl\no tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl export aborted!\nf 1 2 3\n");
    writeText(dir.file("tri.mtl"), "newmtl export aborted!\nKd 1 0 0\n");
    const RunResult run = runOsghost({"export", dir.file("tri.obj"), "out.osg"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "osghost: export written\n")) << run.out;
    EXPECT_TRUE(contains(readFile(dir.file(kRunLog)), "export aborted!\n"));
}

// A text reader skips a "nan" it cannot read, so a damaged file reads back, with
// arrays that no longer match its vertices; the read-back says so.
TEST(OsghostReadBack, FindsArraysThatDoNotMatchTheVertices) {
    TempDir dir;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array, normals = new osg::Vec3Array;
    for (const osg::Vec3& v : {osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0), osg::Vec3(0, 1, 0)}) vertices->push_back(v);
    for (const osg::Vec3& n : {osg::Vec3(0, 0, 1), osg::Vec3(0, std::nanf(""), 1), osg::Vec3(0, 0, 1)}) normals->push_back(n);
    osg::ref_ptr<osg::DrawElementsUInt> triangle = new osg::DrawElementsUInt(osg::PrimitiveSet::TRIANGLES);
    for (unsigned int i : {0, 1, 2}) triangle->push_back(i);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(triangle);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry);
    ASSERT_TRUE(osgDB::writeNodeFile(*geode, dir.file("nan.osg")));
    const std::optional<SceneFileSummary> damaged = readBack(dir.file("nan.osg"));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->defects, std::vector<std::string>{"geometry 1: 2 normals for 3 vertices"});
    // The graph it was written from is whole: --verify tells them apart.
    EXPECT_EQ(summaryDifferences(summarizeScene(*geode), *damaged),
              std::vector<std::string>{"read back, not written: geometry 1: 2 normals for 3 vertices"});

    (*normals)[1].y() = 0;
    (*triangle)[2] = 3;
    ASSERT_TRUE(osgDB::writeNodeFile(*geode, dir.file("index.osgb")));
    const std::optional<SceneFileSummary> pastTheEnd = readBack(dir.file("index.osgb"));
    ASSERT_TRUE(pastTheEnd);
    EXPECT_EQ(pastTheEnd->defects, std::vector<std::string>{"geometry 1: index 3 past its 3 vertices"});
}

// Each run changes into its folder, where the plug-in puts its run log, and back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }

private:
    std::filesystem::path previous_;
};

const std::string kExample = std::string(EXAMPLES_DIR) + "/scene.gltf";

// The lines of osghost's summary that tell what the file holds.
std::string summaryLines(const SceneFileSummary& summary) {
    std::string textures;
    for (const std::string& name : summary.textures) textures += (textures.empty() ? "" : ", ") + name;
    return "  geometries: " + std::to_string(summary.geometries) + "\n  triangles:  " + std::to_string(summary.triangles) +
           "\n  vertices:   " + std::to_string(summary.vertices) + "\n  textures:   " + (textures.empty() ? "none" : textures) +
           "\n";
}

struct FormatCase {
    std::string extension;
    std::string model;  // "example" or a fixture
    bool triangulate;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.extension; }

class OsghostOwnFormat : public testing::TestWithParam<FormatCase> {};

// The summary is of the graph the plug-in handed to the writer; --verify reads the
// file back and finds the same, as does reading it here.
TEST_P(OsghostOwnFormat, SummaryOfTheHandedGraphIsWhatTheFileReadsBackAs) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string output = "out." + c.extension;
    std::vector<std::string> args{"export", "--verify", resolve(c.model, dir), output};
    if (c.triangulate) args.insert(args.begin() + 1, "--triangulate");
    const RunResult run = runOsghost(args, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(contains(run.err, "handed no scene graph")) << run.err;
    const std::optional<SceneFileSummary> file = readBack(dir.file(output));
    ASSERT_TRUE(file);
    EXPECT_GT(file->triangles, 0u);
    EXPECT_TRUE(contains(run.out, summaryLines(*file))) << summaryLines(*file) << "\nin\n" << run.out;
}

// In-process, as osghost does it: the capture leaves the plug-in's file the same byte
// for byte, and the graph it keeps is the one the file holds.
TEST_P(OsghostOwnFormat, CaptureKeepsTheFilesGraphAndLeavesItsBytesAlone) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const WorkingDirectory inDir(dir.path());
    ImportOptions options;
    options.triangulate = c.triangulate;
    buildScene(readModel(resolve(c.model, dir), options));
    const LoadedTranslator loaded = loadTranslator(OSGEXPORT_PLUGIN, "OSG");
    auto exportTo = [&](const std::string& path) {
        return runExport(*loaded.translator, path, loaded.info.defaultOptions, MPxFileTranslator::kExportAccessMode);
    };
    const std::string captured = dir.file("captured." + c.extension), plain = dir.file("plain." + c.extension);
    osg::ref_ptr<const osg::Node> graph;
    {
        // First, so that the capture is what loads the format's plug-in.
        const WriteCapture capture(captured);
        ASSERT_TRUE(exportTo(captured).succeeded());
        graph = capture.graph();
    }
    ASSERT_TRUE(exportTo(plain).succeeded());
    const std::string capturedBytes = readFile(captured), plainBytes = readFile(plain);
    EXPECT_FALSE(capturedBytes.empty());
    EXPECT_TRUE(capturedBytes == plainBytes) << capturedBytes.size() << " bytes with the capture, " << plainBytes.size()
                                             << " without";
    ASSERT_TRUE(graph);
    const std::optional<SceneFileSummary> file = readBack(captured);
    ASSERT_TRUE(file);
    EXPECT_EQ(summaryDifferences(summarizeScene(*graph), *file), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, OsghostOwnFormat,
                         testing::Values(FormatCase{"osg", "example", false}, FormatCase{"osgt", "example", false},
                                         FormatCase{"osgb", "example", false}, FormatCase{"ive", "example", false},
                                         FormatCase{"osgx", "example", false}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.extension; });

// An image without pixels once went into .osgx as empty inline data, on which its
// reader lost its place and with it two of the example's three geometries.
TEST(OsghostVerify, TheTexturedExampleReadsBackWholeAsOsgx) {
    TempDir dir;
    const RunResult run = runOsghost({"export", "--verify", kExample, "out.osgx"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "  geometries: 3\n  triangles:  26\n")) << run.out;
    EXPECT_FALSE(contains(run.err, "Unmatched property")) << run.err;
}

struct WrittenFileCase {
    const char* name;
    const char* file;
    const char* content;  // null: no file
    std::string problem;
};

void PrintTo(const WrittenFileCase& c, std::ostream* out) { *out << c.name; }

class OsghostWrittenFile : public testing::TestWithParam<WrittenFileCase> {};

// The cheap look at the written file (each format's real header passes in the
// export tests above).
TEST_P(OsghostWrittenFile, NamesWhatIsWrongWithIt) {
    const WrittenFileCase& c = GetParam();
    TempDir dir;
    if (c.content) writeText(dir.file(c.file), c.content);
    osg::ref_ptr<osg::Geode> root = new osg::Geode;
    EXPECT_EQ(writtenFileProblem(dir.file(c.file), *root), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsghostWrittenFile,
    testing::Values(
        WrittenFileCase{"Missing", "out.osgb", nullptr, "the file cannot be examined: No such file or directory"},
        WrittenFileCase{"Empty", "out.ive", "", "the file is empty"},
        WrittenFileCase{"BinaryInATextFormat", "out.osgt", "\x01\x02\x03 binary",
                        "the file does not begin as a .osgt file does: line 1 is \"\\x01\\x02\\x03 binary\"; it "
                        "should begin with \"#Ascii Scene\""},
        WrittenFileCase{"TextCutShort", "out.osgt", "#Ascii Scene \n",
                        "the file does not begin as a .osgt file does: line 2 is missing; it should begin with "
                        "\"#Version \""},
        WrittenFileCase{"XmlOfAnotherKind", "out.osgx", "<?xml version=\"1.0\" ?>\n<Other>\n",
                        "the file does not begin as a .osgx file does: line 2 is \"<Other>\"; it should begin with "
                        "\"<Scene>\""},
        WrittenFileCase{"AnotherRoot", "out.osg", "Group {\n}\n",
                        "the file does not begin as a .osg file does: line 1 is \"Group {\"; it should begin with "
                        "\"Geode {\""},
        WrittenFileCase{"BinaryFormat", "out.osgb", "any bytes", ""}),
    [](const testing::TestParamInfo<WrittenFileCase>& info) { return info.param.name; });

TEST(OsghostExportOptions, SelectionAndOptionTextReachTheTranslator) {
    TempDir dir;
    const std::string example = std::string(EXAMPLES_DIR) + "/scene.gltf";
    RunResult run = runOsghost({"export", "--select", "ground", "--options", "use_short_if_possible=1", example, "sel.osg"},
                               dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("sel.osg"));
    ASSERT_TRUE(root && root->asGeode());
    ASSERT_EQ(root->asGeode()->getNumDrawables(), 1u);
    const osg::Geometry* ground = root->asGeode()->getDrawable(0)->asGeometry();
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->getVertexArray()->getNumElements(), 4u);
    EXPECT_TRUE(dynamic_cast<const osg::DrawElementsUShort*>(ground->getPrimitiveSet(0)));
    // Without --options the registered defaults apply: 32-bit indices, repeating textures.
    run = runOsghost({"export", example, "all.osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    root = readSceneFile(dir.file("all.osg"));
    ASSERT_TRUE(root && root->asGeode());
    EXPECT_EQ(root->asGeode()->getNumDrawables(), 3u);
    EXPECT_TRUE(dynamic_cast<const osg::DrawElementsUInt*>(root->asGeode()->getDrawable(0)->asGeometry()->getPrimitiveSet(0)));
    EXPECT_TRUE(contains(readFile(dir.file("all.osg")), "wrap_s REPEAT"));
}

// osghost hands over the registered default text with the keys given replacing only
// themselves, as the options dialog hands over every key: a key left out keeps its
// default (textures repeat) instead of the plug-in's reset value (clamped).
TEST(OsghostExportOptions, GivenKeysAndFlagsReplaceOnlyThemselves) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* output;
        osg::Texture::WrapMode wrap;
        bool copied;  // the image beside the output
        ImageContent content;
    } rows[] = {
        {"OptionText", {"--options", "copy_textures=1;"}, "out.osg", osg::Texture::REPEAT, true,
         ImageContent::ReadByName},
        {"CopyFlag", {"--copy-textures"}, "out.osg", osg::Texture::REPEAT, true, ImageContent::ReadByName},
        {"EmbedFlag", {"--embed-textures"}, "out.osgt", osg::Texture::REPEAT, false, ImageContent::Pixels},
        // A key given does replace its default, and a flag adds to the text.
        {"RepeatOffAndCopyFlag", {"--options", "texture_repeat_mode=0", "--copy-textures"}, "out.osg",
         osg::Texture::CLAMP, true, ImageContent::ReadByName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::vector<std::string> args{"export"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.insert(args.end(), {kExample, row.output});
        const RunResult run = runOsghost(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_FALSE(contains(run.err, "warning")) << run.err;
        const std::optional<SceneFileSummary> file = readBack(dir.file(row.output));
        ASSERT_TRUE(file.has_value());
        std::size_t textured = 0;
        for (const std::vector<TextureSummary>& textures : file->geometryTextures)
            for (const TextureSummary& texture : textures) {
                ++textured;
                EXPECT_EQ(texture.image, "checker.png");
                EXPECT_EQ(texture.wrap[0], row.wrap);
                EXPECT_EQ(texture.wrap[1], row.wrap);
                EXPECT_EQ(texture.content, row.content) << describeTexture(texture, true);
            }
        EXPECT_EQ(textured, 1u);
        EXPECT_EQ(std::filesystem::exists(dir.file("checker.png")), row.copied);
    }
}

// A model's animations become clips only where the plug-in takes animation as on: a
// value it reads as off (its own reading of numbers) hands over no clips to warn about.
TEST(OsghostExportOptions, AModelsClipsGoWithAnimationAsThePlugInReadsIt) {
    // One triangle, moved along x over a second by each of two animations.
    const std::string gltf = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "mover", "mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "animations": [{"name": "move", "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
                        "samplers": [{"input": 1, "output": 2}]},
                       {"name": "again", "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
                        "samplers": [{"input": 1, "output": 2}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]},
                      {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
                      {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC3"}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8},
                        {"buffer": 0, "byteOffset": 44, "byteLength": 24}],
        "buffers": [{"byteLength": 68, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAA="}]})";
    const char* const kClipsIgnored = "WARNING: animation_range and animation_clips are read only with animation=1";
    const struct {
        const char* value;
        bool animated;
    } rows[] = {{"1", true}, {"01", true}, {"0", false}, {"00", false}, {"-1", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        TempDir dir;
        writeText(dir.file("moving.gltf"), gltf);
        const RunResult run =
            runOsghost({"export", "--options", std::string("animation=") + row.value, "moving.gltf", "out.osgt"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_FALSE(contains(readFile(dir.file("out.osgt.log")), kClipsIgnored));
        EXPECT_EQ(contains(readFile(dir.file("out.osgt")), "Name \"again\""), row.animated);
    }
}

struct TextureCase {
    const char* name;
    const char* format;  // of the model: "obj" with its .mtl, or "3ds" made of them by Assimp's writer
    // In these, "@/" stands for the temporary folder, which holds the model's folder
    // "model", a folder "shared" beside it and the current folder "run".
    std::string written;  // the texture path the model's material "m" gives
    std::vector<std::string> files;  // made; a name that ends in '/' is a folder
    std::vector<std::pair<std::string, std::string>> links;  // a link and what it points to
    std::vector<std::string> options;
    std::string handed;   // the path the file texture node holds
    std::string image;    // the image name in the written file
    std::string missing;  // the reason given for a missing texture; empty: found
    bool elsewhere;       // found other than as written: a note with --verbose
};

void PrintTo(const TextureCase& c, std::ostream* out) { *out << c.name; }

std::string expandTemp(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

// One textured triangle in material "m".
std::string texturedModel(const std::string& folder, const std::string& texture, const std::string& format) {
    writeText(folder + "/tri.obj", "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\n"
                                   "f 1/1 2/2 3/3\n");
    writeText(folder + "/tri.mtl", "newmtl m\nKd 1 1 1\nmap_Kd " + texture + "\n");
    if (format == "obj") return folder + "/tri.obj";
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(folder + "/tri.obj", 0);
    if (!scene) throw std::runtime_error(importer.GetErrorString());
    Assimp::Exporter exporter;
    if (exporter.Export(scene, format, folder + "/tri." + format) != AI_SUCCESS)
        throw std::runtime_error(exporter.GetErrorString());
    return folder + "/tri." + format;
}

class OsghostTextures : public testing::TestWithParam<TextureCase> {};

// The run happens in another folder than the model's, which holds the same names: a
// path read from the current folder would find them.
TEST_P(OsghostTextures, AreFoundAsWrittenOrBesideTheModelAndTheMissingOnesListed) {
    const TextureCase& c = GetParam();
    TempDir dir;
    const std::string temp = std::filesystem::canonical(dir.path()).string();
    auto expand = [&temp](const std::string& text) { return expandTemp(text, temp); };
    for (const char* decoy : {"run/wood.png", "run/maps/wood.png", "run/textures/wood.png", "run/test.png"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(decoy)).parent_path());
        writeText(dir.file(decoy), "not the model's");
    }
    std::filesystem::create_directories(dir.file("model"));
    for (const std::string& file : c.files) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
        if (file.back() != '/') writeText(dir.file(file), "image");
    }
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir.file(link));
    const std::string model = texturedModel(dir.file("model"), expand(c.written), c.format);
    const std::string run = dir.file("run");

    std::vector<std::string> args{"export"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {model, "out.osg"});
    RunResult result = runOsghost(args, run);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("run/out.osg"));
    ASSERT_TRUE(root);
    const std::vector<TriangleGroup> groups = exportedTriangles(*root);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].texture, c.image);
    EXPECT_TRUE(contains(result.out, "  textures:   " + c.image + "\n")) << result.out;
    const std::string written = expand(c.written), missing = expand(c.missing);
    if (missing.empty()) {
        EXPECT_FALSE(contains(result.out, "missing textures")) << result.out;
    } else {
        EXPECT_TRUE(contains(result.out, "  missing textures: \"" + written + "\" (material m: " + missing + ")\n"))
            << result.out;
        EXPECT_TRUE(contains(result.err, model + ": texture \"" + written + "\" of material \"m\": " + missing + "\n"))
            << result.err;
    }
    EXPECT_FALSE(contains(result.err, "\": found as ")) << result.err;  // told with --verbose only

    args = {"info", "--verbose"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(model);
    result = runOsghost(args, run);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "texture \"" + expand(c.handed) + "\"")) << result.out;
    EXPECT_EQ(contains(result.err, "texture \"" + written + "\" of material \""), c.elsewhere || !missing.empty())
        << result.err;
    EXPECT_EQ(contains(result.err, "\": found as " + expand(c.handed) + "\n"), c.elsewhere) << result.err;
}

const char* const kOutside = "found only outside the model's folder, as @/shared/wood.png "
                             "(--allow-outside-paths lets it be read)";

INSTANTIATE_TEST_SUITE_P(
    Cases, OsghostTextures,
    testing::Values(
        TextureCase{"FileName", "obj", "wood.png", {"model/wood.png"}, {}, {}, "@/model/wood.png", "wood.png", "", false},
        TextureCase{"AbsolutePath", "obj", "@/model/maps/wood.png", {"model/maps/wood.png"}, {}, {},
                    "@/model/maps/wood.png", "wood.png", "", false},
        // As written comes first, before the file name beside the model.
        TextureCase{"RelativePath", "obj", "maps/wood.png", {"model/maps/wood.png", "model/wood.png"}, {}, {},
                    "@/model/maps/wood.png", "wood.png", "", false},
        TextureCase{"RelativePathWithBackslash", "obj", "maps\\wood.png", {"model/maps/wood.png"}, {}, {},
                    "@/model/maps/wood.png", "wood.png", "", false},
        TextureCase{"WindowsPathBesideTheModel", "obj", "C:\\art\\maps\\wood.png", {"model/wood.png"}, {}, {},
                    "@/model/wood.png", "wood.png", "", true},
        TextureCase{"RelativePathBesideTheModel", "obj", "textures/wood.png", {"model/wood.png"}, {}, {},
                    "@/model/wood.png", "wood.png", "", true},
        TextureCase{"OtherLetterCase", "obj", "TEST.PNG", {"model/test.png"}, {}, {}, "@/model/test.png", "test.png",
                    "", true},
        TextureCase{"OtherLetterCaseIn3ds", "3ds", "TEST.PNG", {"model/test.png"}, {}, {}, "@/model/test.png",
                    "test.png", "", true},
        // Byte order: capitals first.
        TextureCase{"OtherLetterCaseFirstInOrder", "obj", "Wood.Png", {"model/wood.png", "model/WOOD.PNG"}, {}, {},
                    "@/model/WOOD.PNG", "WOOD.PNG", "", true},
        TextureCase{"Missing", "obj", "textures/wood.png", {}, {}, {}, "@/model/wood.png", "wood.png",
                    "not found as written or beside the model", false},
        TextureCase{"MissingFileName", "obj", "wood.png", {}, {}, {}, "@/model/wood.png", "wood.png",
                    "not found beside the model", false},
        TextureCase{"OutsideTheFolder", "obj", "../shared/wood.png", {"shared/wood.png"}, {}, {}, "@/model/wood.png",
                    "wood.png", kOutside, false},
        TextureCase{"OutsideTheFolderAllowed", "obj", "../shared/wood.png", {"shared/wood.png"}, {},
                    {"--allow-outside-paths"}, "@/shared/wood.png", "wood.png", "", false},
        TextureCase{"OutsideTheFolderButBesideTheModel", "obj", "../shared/wood.png",
                    {"shared/wood.png", "model/wood.png"}, {}, {}, "@/model/wood.png", "wood.png", "", true},
        // The name beside the model is taken, so the path handed over goes through the
        // model file, which is no folder: the plug-in cannot read the link's target.
        TextureCase{"LinkOutOfTheFolder", "obj", "wood.png", {"shared/wood.png"}, {{"model/wood.png", "../shared/wood.png"}},
                    {}, "@/model/tri.obj/wood.png", "wood.png", kOutside, false},
        TextureCase{"FolderOfThatName", "obj", "wood.png", {"model/wood.png/"}, {}, {}, "@/model/tri.obj/wood.png",
                    "wood.png", "@/model/wood.png: a folder, not a regular file", false}),
    [](const testing::TestParamInfo<TextureCase>& info) { return info.param.name; });

TEST(OsghostQueries, IdentifyPrintsTheTranslatorsAnswerPerFile) {
    TempDir dir;
    const RunResult run = runOsghost({"identify", "scene.osg", "SCENE.OSG", "scene.ive", ".osg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "scene.osg: kCouldBeMyFileType (1)\nSCENE.OSG: kCouldBeMyFileType (1)\n"
              "scene.ive: kNotMyFileType (2)\n.osg: kNotMyFileType (2)\n");
    EXPECT_TRUE(contains(run.err, "Error: The file scene.osg kCouldBeMyFileType\n")) << run.err;
}

// The name alone is asked about when the file has no bytes to give: a FIFO hands over
// none, and identify never waits on it.
TEST(OsghostQueries, IdentifyDoesNotWaitOnAFifo) {
    TempDir dir;
    const UnwrittenFifo fifo(dir.file("scene.osg"), 10);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runOsghost({"identify", "scene.osg"}, dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "scene.osg: kCouldBeMyFileType (1)\n");
}

TEST(OsghostQueries, TranslatorsListsTheRegisteredOne) {
    TempDir dir;
    const RunResult run = runOsghost({"translators"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& line : {std::string("OSG (from "), std::string("  filter:          *.osg\n"),
                                    std::string("  extension:       osg\n"), std::string("  reads, writes:   no, yes\n"),
                                    std::string("  options script:  osgExportOptions\n"),
                                    "  default options: " + std::string(kDefaultOptions) + "\n"})
        EXPECT_TRUE(contains(run.out, line)) << line << "\nin\n" << run.out;
}

TEST(OsghostQueries, InfoShowsInstancingSetsAndWhetherItCanBeExported) {
    TempDir dir;
    RunResult run = runOsghost({"info", "--keep-polygons", modelPath("slabs.dae")}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* part : {"    left (transform)\n      leftShape (mesh, instance 0 of 2)\n",
                             "    right (transform)\n      leftShape (mesh, instance 1 of 2)\n",
                             "mesh leftShape: 2 faces (1 with 3 corners, 1 with 4 corners), 5 points; every face has UVs\n",
                             "  set stoneSG: 1 faces, instance 1 of 2\n",
                             "exportable as it is: no, 1 faces have other than three corners"})
        EXPECT_TRUE(contains(run.out, part)) << part << "\nin\n" << run.out;
    // The fixture's texture is missing: it is said to lie beside the model.
    const std::string models = std::filesystem::canonical(modelPath("")).string();
    EXPECT_TRUE(contains(run.out, "set stoneSG: shader stone (lambert), color 1 1 1, texture \"" + models + "/stone.png\" "
                                  "(written \"textures/stone.png\"), missing: not found as written or beside the model\n"))
        << run.out;
    run = runOsghost({"info", modelPath("slabs.dae")}, dir.path());
    EXPECT_TRUE(contains(run.out, "exportable as it is: yes, every face is a triangle\n")) << run.out;
}

TEST(OsghostQueries, EveryCommandHasHelp) {
    TempDir dir;
    for (const char* command : {"export", "info", "identify", "translators", "convert"}) {
        const RunResult run = runOsghost({command, "--help"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out.rfind(std::string("osghost ") + command, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "") << command;
    }
    // Export's names every option key with its default, the registered text's and
    // those it leaves out.
    const std::string help = runOsghost({"export", "--help"}, dir.path()).out;
    for (const char* key : {"save_as_ive=0", "duplicate_coords=1", "texture_repeat_mode=1", "generate_tangent_space=1",
                            "use_binormal_vector=0", "use_short_if_possible=0", "copy_textures=0", "embed_textures=0",
                            "z_up=0", "metres=0", "keep_hierarchy=0", "materials=0", "pbr_shaders=0"})
        EXPECT_TRUE(contains(help, std::string("  ") + key + " ")) << key << " in\n" << help;
}

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

struct BadInputCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the temporary folder
    std::vector<std::string> messageParts;
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

class OsghostBadInput : public testing::TestWithParam<BadInputCase> {};

// Each bad input ends with status 2 and a message that names the file and the reason.
TEST_P(OsghostBadInput, FailsWithStatusTwoAndNamesTheProblem) {
    const BadInputCase& c = GetParam();
    TempDir dir;
    const std::string gltf = readFile(modelPath("instanced.gltf"));
    writeText(dir.file("truncated.gltf"), gltf.substr(0, gltf.size() / 2));
    writeText(dir.file("notes.xyz"), "these are notes, not a model\n");
    writeText(dir.file("corrupt.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                       "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                       "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n");
    writeText(dir.file("lines.obj"), "v 0 0 0\nv 1 0 0\nl 1 2\n");
    writeText(dir.file("fake.so"), "not a library\n");
    auto expand = [&dir](std::string text) {
        for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
            text.replace(at, 1, dir.path());
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    const RunResult run = runOsghost(args, dir.path());
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    for (const std::string& part : c.messageParts)
        EXPECT_TRUE(contains(run.err, expand(part))) << expand(part) << "\nin\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.osg")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsghostBadInput,
    testing::Values(
        BadInputCase{"MissingFile", {"export", "@/nosuch.obj", "out.osg"}, {"@/nosuch.obj: cannot open: No such file"}},
        BadInputCase{"UnknownFormat", {"export", "@/notes.xyz", "out.osg"}, {"@/notes.xyz: cannot import: "}},
        BadInputCase{"TruncatedFile", {"export", "@/truncated.gltf", "out.osg"}, {"@/truncated.gltf: cannot import: "}},
        BadInputCase{"CorruptFile", {"info", "@/corrupt.ply"}, {"@/corrupt.ply: cannot import: "}},
        BadInputCase{"EmptyScene",
                     {"export", "@/lines.obj", "out.osg"},
                     {"@/lines.obj: nothing to import: the model holds no polygon", "left out 1 line primitives"}},
        BadInputCase{"UnknownSelection",
                     {"export", "--select", "nosuch", std::string(EXAMPLES_DIR) + "/scene.gltf", "out.osg"},
                     {"--select nosuch: ", "holds no node of that name; its transforms are: ROOT, ground, crates, "
                                           "crate_a, crate_b"}},
        BadInputCase{"PluginNotALibrary",
                     {"export", "--plugin", "@/fake.so", std::string(EXAMPLES_DIR) + "/scene.gltf", "out.osg"},
                     {"cannot load plug-in @/fake.so: "}},
        BadInputCase{"PluginWithoutEntryPoints",
                     {"translators", "--plugin", OPENMAYA_LIB},
                     {std::string("cannot load plug-in ") + OPENMAYA_LIB + ": it does not export "}},
        BadInputCase{"UnknownOption", {"export", "--frobnicate", "a", "b"}, {"unknown option --frobnicate", "usage:"}},
        BadInputCase{"UnknownShortOption", {"export", "-q", "a", "b"}, {"unknown option -q", "usage:"}},
        BadInputCase{"MissingOperand", {"export", "only-one"}, {"export needs SCENE and OUTPUT"}},
        BadInputCase{"MissingValue", {"export", "a", "b", "--select"}, {"--select needs a value"}},
        BadInputCase{"UnknownCommand", {"import", "a"}, {"unknown command import"}}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

}  // namespace
