// The linear OBJ reader against Assimp's own: wherever it takes a file, the records
// osghost builds the host scene from are the same to the bit; what it declines goes
// to Assimp's reader unchanged.
#include "model/records.h"
#include "model_generator.h"
#include "obj/linear_obj_reader.h"
#include "obj/parse_obj.h"
#include "model/read_model.h"
#include "scene_generator.h"
#include "tool_test_support.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

// %a prints a double in hexadecimal without rounding, so 1 becomes 0x1p+0 and values that differ
// in the last bit, or 0 and -0, print differently. The longest text of a 64-bit double is about 25
// characters, well within the buffer.
void put(std::ostream& out, double v) {
    char text[40];
    std::snprintf(text, sizeof text, " %a", v);
    out << text;
}

// Writes the components one after another with no mark between elements, so three points are
// simply nine numbers. The labels the caller writes around each list keep neighbouring lists
// apart.
template <typename Array>
void putAll(std::ostream& out, const Array& values) {
    for (const auto& value : values)
        for (double v : value) put(out, v);
}

// Every field of the records, numbers to the bit.
std::string digest(const Model& model) {
    // The model's objFallback is not written here: it tells which reader was used and may differ
    // where the records must not. read() hands it on separately.
    std::ostringstream out;
    for (const ModelNode& node : model.nodes) {
        out << "node " << node.name << " parent " << node.parent << " meshes";
        for (int m : node.meshes) out << ' ' << m;
        // The matrix goes out row by row, 16 numbers for each node.
        for (unsigned int r = 0; r < 4; ++r)
            for (unsigned int c = 0; c < 4; ++c) put(out, node.local(r, c));
        out << '\n';
    }
    for (const ModelMesh& mesh : model.meshes) {
        const ModelMeshData& d = mesh.data;
        out << "mesh " << mesh.name << " material " << mesh.material << " uvs " << mesh.hasUVs << "\n points";
        putAll(out, d.points);
        out << "\n faces";
        for (int n : d.faceCounts) out << ' ' << n;
        out << "\n connects";
        for (int c : d.faceConnects) out << ' ' << c;
        out << "\n normals";
        putAll(out, d.normals);
        out << "\n uvs";
        putAll(out, d.uvs);
        out << '\n';
    }
    for (const ModelMaterial& m : model.materials) {
        const SurfaceShader& s = m.shader;
        out << "material " << m.name << ' ' << s.type;
        for (const ShaderColour& c : {s.color, s.ambientColor, s.incandescence, s.transparency, s.specularColor})
            for (double v : c) put(out, v);
        for (double v : {s.diffuse, s.cosinePower, s.eccentricity, s.roughness}) put(out, v);
        out << " texture " << m.texture.written << '|' << m.texture.path << '|' << m.texture.elsewhere << '|'
            << m.texture.missing << '\n';
    }
    // The notes and the count of triangulated polygons are part of the comparison, so the readers
    // must also agree on what is told to the user.
    for (const std::string& note : model.notes) out << "note " << note << '\n';
    out << "triangulated " << model.triangulatedPolygons << '\n';
    return out.str();
}

// One import boiled down to strings, whether it succeeded or failed, so that two can be compared
// without handling exceptions at each call.
struct Read {
    std::string scene;   // the digest, or the import's error
    // Why the linear reader left the file to Assimp's. It is empty where it took the file, but
    // also after an import error, so it must be read together with scene.
    std::string fallback;
};

Read read(const std::string& path, bool linear, bool triangulate = true) {
    ImportOptions options;
    options.linearObj = linear;
    options.triangulate = triangulate;
    // A refused import becomes a text starting with "error: ", so two readers that both refuse a
    // file must do so with the same message. Exceptions of other types are not caught.
    try {
        const Model model = readModel(path, options);
        return {digest(model), model.objFallback};
    } catch (const ImportError& e) {
        return {std::string("error: ") + e.what(), ""};
    }
}

// Both readers give the same; true where the linear one took the file.
bool sameBothWays(const std::string& path) {
    // Four imports in all: each reader with polygons triangulated and with polygons kept.
    // Mismatches are recorded without stopping, so a caller looping over files goes on to the
    // next.
    const Read assimp = read(path, false);
    const Read linear = read(path, true);
    EXPECT_EQ(assimp.scene, linear.scene) << path;
    EXPECT_EQ(read(path, false, false).scene, read(path, true, false).scene) << path << " (polygons kept)";
    // The prefix is checked because a failed import has an empty fallback too. A digest cannot be
    // mistaken for an error, as its first word is one of the labels such as node or triangulated.
    return linear.fallback.empty() && linear.scene.compare(0, 6, "error:") != 0;
}

std::vector<std::string> testModels() {
    std::vector<std::string> found;
    for (const char* folder : {"/usr/share/assimp/models/OBJ", "/usr/share/assimp/models/invalid"}) {
        // The folder is skipped when absent, since directory_iterator would throw on it.
        if (!std::filesystem::is_directory(folder)) continue;
        // The extension is compared as written, so a file ending in .OBJ is not picked up.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".obj") found.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes the models run, and fail, in the same order
    // everywhere.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LinearObjReader, GivesAssimpsRecordsForEveryTestModel) {
    const std::vector<std::string> models = testModels();
    // Without models the loop below would compare nothing and pass, so the test reports itself as
    // skipped.
    if (models.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::size_t taken = 0;
    for (const std::string& model : models) taken += sameBothWays(model) ? 1 : 0;
    // A reader that declined every file would match Assimp throughout, as Assimp would do all the
    // reading. Asking for half of the models (3 of 7, rounded down) rules that out.
    EXPECT_GE(taken, models.size() / 2) << "the linear reader took too few of the test models";
}

TEST(LinearObjReader, GivesAssimpsRecordsForGeneratedModelsAndScenes) {
    TempDir dir;
    ModelSpec grid;
    grid.triangles = 20000;
    grid.materials = 3;
    writeModel(grid, dir.file("grid.obj"));
    ModelSpec sphere;
    sphere.shape = ModelSpec::Sphere;
    sphere.triangles = 5000;
    sphere.shuffle = true;
    writeModel(sphere, dir.file("sphere.obj"));
    writeScene(manyMeshes(300, 20, 7), dir.file("meshes.obj"));
    writeScene(manySets(3000, 40), dir.file("sets.obj"));
    writeScene(instances(200, 30), dir.file("instances.obj"));
    // These files must be taken as well as match. The extra import in the message runs only on
    // failure, to tell the reason for the fallback.
    for (const char* name : {"grid.obj", "sphere.obj", "meshes.obj", "sets.obj", "instances.obj"})
        EXPECT_TRUE(sameBothWays(dir.file(name))) << name << " was not taken: " << read(dir.file(name), true).fallback;
}

// A file this large is read in slices, one a thread, and parsed as the same bytes.
TEST(LinearObjReader, GivesAssimpsRecordsForAFileReadInSlices) {
    TempDir dir;
    ModelSpec grid;
    grid.triangles = 200000;
    grid.materials = 2;
    writeModel(grid, dir.file("large.obj"));
    // The file must exceed 16777216 bytes. If the generator's output shrank below that, the test
    // stops here instead of passing without having covered the reading in slices.
    ASSERT_GT(std::filesystem::file_size(dir.file("large.obj")), std::uintmax_t{16} << 20);
    EXPECT_TRUE(sameBothWays(dir.file("large.obj"))) << read(dir.file("large.obj"), true).fallback;
}

// The stream is a temporary, closed when the statement ends, so the importer finds the whole file.
// Binary mode keeps the \r\n of the line-end case.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Eight corners, two normals and four texture coordinates, with no faces: each case adds its own.
// The counts matter to the index cases, where 8 is the last valid corner and -8 the first.
const char* kCube =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// A model text and whether the linear reader should take it. Where taken is false the records must
// still match, as Assimp's reader then does the work.
struct Case {
    const char* name;
    std::string text;
    bool taken;  // by the linear reader
};

// Objects, groups and materials as Assimp's reader turns them into meshes, and files
// it must leave to Assimp: hostile indices and numbers, missing or outside libraries.
// A file system that opens another file than the one named, as a name swapped
// between a check and a read would.
class ServesAnother : public Assimp::DefaultIOSystem {
public:
    ServesAnother(std::string named, std::string served) : named_(std::move(named)), served_(std::move(served)) {}
    // The name is compared as text, so the swap works only if the importer opens the file by the
    // same spelling. Every other name is opened as asked. The base class answers all other
    // questions, such as whether the file exists, about the named file.
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        return DefaultIOSystem::Open(file == named_ ? served_.c_str() : file, mode);
    }

private:
    std::string named_, served_;
};

// The reader reads the file through the stream the importer's file system opened, the
// one its rules checked, never the name again.
TEST(LinearObjReader, ReadsWhatTheFileSystemOpened) {
    TempDir dir;
    writeText(dir.file("named.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // One face in the named file and two in the served one, so the face count below tells which of
    // them was read.
    writeText(dir.file("served.obj"), "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 1 2 3\nf 2 4 3\n");
    Assimp::Importer importer;
    auto* files = new ServesAnother(dir.file("named.obj"), dir.file("served.obj"));
    importer.SetIOHandler(files);  // the importer owns it
    // The reader is handed the same file system object that the importer now owns, so both go
    // through the override.
    useLinearObjReader(importer, *files, 1, true);
    const aiScene* scene = importer.ReadFile(dir.file("named.obj"), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    // The faces have no normals, so the scene is given its mesh; a model with normals on every
    // face could be held by the reader and leave this count at 0.
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 2u);
}

TEST(LinearObjReader, FollowsAssimpOnAwkwardAndHostileFiles) {
    const std::string cube = kCube;
    const std::string quads = "f 1/1/1 2/2/1 3/3/1 4/4/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\n";
    // With eight corners, the -8, -7 and -6 of "relative" mean 1, 2 and 3, while the -9 of
    // "negative_past_start" falls before the first. "forward_reference" is taken because indices
    // are checked against the whole file, not against the vertices read so far. In
    // "crlf_and_comments" the indented "f 9 9 9" would be out of range if it counted as a face;
    // the file is taken, so it does not.
    const std::vector<Case> cases = {
        {"plain", cube + quads, true},
        {"no_normals", cube + "f 1 2 3\nf 1 3 4\ng b\nf 5 6 7 8\n", true},
        {"mixed_uvs", cube + "f 1/1 2/2 3/3\nf 1 3 4\n", false},
        {"relative", cube + "f -8/-4/-2 -7/-3/-2 -6/-2/-2\n", true},
        {"normal_in_middle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1/1 2/1 3/1\n", true},
        {"forward_reference", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", true},
        {"objects_groups_materials",
         "mtllib lib.mtl\n" + cube + "o a\nf 1 2 3\nusemtl red\nf 1 3 4\no b\nf 5 6 7\ng g1 g2  \nf 5 7 8\n" +
             "usemtl blue\nf 2 3 4\nusemtl red\nf 1 2 4\no a\nf 6 7 8\ng g1 g2  \nf 1 5 6\nusemtl unknown\nf 2 6 7\n",
         true},
        {"crlf_and_comments", "# c\r\n" + std::string("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\r\n  f 9 9 9\r\nf 1 2 3\r\n"),
         true},
        {"numbers", "v 1e2 -.5 +3.25\nv 0.1 0.2 0.30000001\nv 123456789.123 1E-7 -0\nf 1 2 3\n", true},
        {"mixed_normals", cube + "f 1//1 2//1 3//1\nf 1 3 4\n", false},
        {"last_line_without_end", cube + "f 1 2 3\nf 1 3 4", true},
        {"library_after_faces", "mtllib lib.mtl\n" + cube + "o a\nf 1 2 3\nmtllib lib.mtl\nf 1 3 4\nusemtl red\nf 5 6 7\n" +
             "g x\nmtllib new.mtl\nf 5 7 8\nusemtl red\nf 2 3 4\n", true},
        {"huge_index", cube + "f 1 2 3\nf 1 2 99999999999\n", false},
        {"index_past_end", cube + "f 1 2 9\n", false},
        {"negative_past_start", cube + "f -1 -2 -9\n", false},
        {"zero_index", cube + "f 0 1 2\n", false},
        {"nan", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
        {"lines", cube + "f 1 2 3\nl 1 2\n", false},
        {"continuation", cube + "f 1 2 \\\n 3\n", false},
        {"missing_mtl", "mtllib none.mtl\n" + cube + "usemtl red\nf 1 2 3\n", false},
        {"mtl_outside", "mtllib ../outside.mtl\n" + cube + "usemtl red\nf 1 2 3\n", false},
    };
    TempDir dir;
    // The models sit one folder down, so ../outside.mtl does exist. That case is about where the
    // library lies, while missing_mtl is about one that is not there.
    std::filesystem::create_directory(dir.file("m"));
    write(dir.file("m/lib.mtl"), "newmtl red\nKd 1 0 0\nNs 10\nillum 2\nnewmtl blue\nKd 0 0 1\nd 0.5\n");
    // Its red differs from the red of lib.mtl, so the records show which of the two a later usemtl
    // picks.
    write(dir.file("m/new.mtl"), "newmtl green\nKd 0 1 0\nnewmtl red\nKd 1 1 0\n");
    write(dir.file("outside.mtl"), "newmtl red\nKd 1 0 0\n");
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string("m/") + c.name + ".obj");
        write(path, c.text);
        // Compares the records both ways with triangulation on and off; what it returns is then
        // held against the case's own expectation.
        const bool taken = sameBothWays(path);
        EXPECT_EQ(taken, c.taken) << c.name << ": " << read(path, true).fallback;
    }
}

// Meshes the importer's checks and steps would leave as they are skip its scene, and
// give the same records as those that take it: with normals everywhere, and polygons
// only where they stay polygons.
TEST(LinearObjReader, HoldsTheMeshesOnlyWhereTheImportWouldLeaveThemAsTheyAre) {
    const std::string cube = kCube;
    // The triangulated flag is handed to the reader, and held says whether it should then keep the
    // meshes to itself.
    struct Held {
        const char* name;
        std::string text;
        bool triangulated;
        bool held;
    };
    // Object a has texture coordinates and b has none, but both have normals, which is what
    // decides here.
    const std::string triangles = "o a\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\no b\nf 5//2 6//2 7//2\n";
    // The same two objects with one four-cornered face. Kept as a polygon it can be held; when it
    // has to be triangulated the importer must see the mesh.
    const std::string quads = "o a\nf 1/1/1 2/2/1 3/3/1 4/4/1\no b\nf 5//2 6//2 7//2\n";
    const std::vector<Held> cases = {
        {"triangles", cube + triangles, true, true},
        {"quads_kept", cube + quads, false, true},
        {"quads_triangulated", cube + quads, true, false},
        {"an_object_without_normals", cube + triangles + "o c\nf 1 2 3\n", true, false},
        {"an_empty_object_between", cube + "o a\nf 1//1 2//1 3//1\no empty\no b\nf 5//2 6//2 7//2\n", true, true},
    };
    TempDir dir;
    for (const Held& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".obj");
        write(path, c.text);
        Assimp::Importer importer;
        auto* files = new Assimp::DefaultIOSystem;
        importer.SetIOHandler(files);  // the importer owns it
        // The returned reader is asked after ReadFile, once there is a file it can have an answer
        // about, and while the importer is still in scope.
        const LinearObjReader* reader = useLinearObjReader(importer, *files, 1, c.triangulated);
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << c.name << ": " << importer.GetErrorString();
        EXPECT_EQ(reader->holdsMeshes(), c.held) << c.name;
        // A held model leaves the importer's scene without meshes. Checking the scene as well as
        // the reader's answer ensures the meshes are in exactly one of the two places.
        EXPECT_EQ(scene->mNumMeshes == 0, c.held) << c.name;
        // However the meshes travel, the records must match Assimp's and the file must not fall
        // back.
        EXPECT_TRUE(sameBothWays(path)) << c.name;
    }
}

// An index is checked against the whole file; the first face out of range, in file
// order, is the one told, and a mesh of mixed faces is told before it.
TEST(LinearObjReader, TellsTheFirstFaceOutOfRangeAfterMixedMeshes) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::pair<std::string, std::string> cases[] = {
        {triangle + "f 1 2 3\nf 1 2 9\nf 7 8 9\nv 0 0 1\n", "line 5: a face index out of range"},
        {triangle + "f 1 2 4\nv 0 0 1\n", ""},
        {triangle + "vt 0 0\nf 1/1 2/1 3/2\nf 1/1 2/1 3/1\n", "line 5: a face index out of range"},
        {triangle + "f 1 2 9\nvt 0 0\nf 1/1 2/1 3/1\n",
         "mesh \"defaultobject\" has faces with and faces without texture coordinates or normals"},
    };
    for (const auto& [text, told] : cases) {
        SCOPED_TRACE(text);
        ObjParse parse(text.data(), text.size(), 1);
        ObjDecline decline;
        // The texts name no materials, so an empty table will do. The decline comes from join, by
        // which time the whole text has been parsed and the counts are known.
        parse.join(ObjMaterialTable(), decline);
        EXPECT_EQ(decline.text(), told);
    }
}

// Split over threads or not, the parse is the same: relative indices, objects taken
// up again and materials reach across the chunks.
TEST(LinearObjReader, ParsesTheSameOnAnyNumberOfThreads) {
    std::string text;
    // 500 names over 60000 rounds take each object up again 120 times. The faces use relative
    // indices, which depend on how many vertices stand before them, and each usemtl follows its
    // face, so it governs the face of the next round.
    for (int i = 0; i < 60000; ++i)
        text += "o n" + std::to_string(i % 500) + "\nv " + std::to_string(i) + " 0.5 0\nv 0 " + std::to_string(i) +
                "e-3 0\nv 0 0 -" + std::to_string(i) + "\nvn 0 0 1\nf -3//-1 -2//-1 -1//-1\nusemtl m" +
                std::to_string(i % 7) + "\n";
    // Over 3145728 bytes, so that there is enough text to share out among the threads.
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    auto parse = [&](unsigned int threads) {
        ObjParse parse(text.data(), text.size(), threads);
        ObjMaterialTable table;
        for (const std::string& line : parse.materialLines()) {
            // "usemtl " is 7 characters, so the rest of the line is the name. Names are numbered
            // from 1 in order of first use: the size is read before the insertion, so m0 gets 1
            // and m6 gets 7. A name met again keeps its number, as emplace leaves an existing
            // entry alone.
            if (line.compare(0, 7, "usemtl ") == 0) table.index.emplace(line.substr(7), static_cast<int>(table.index.size()) + 1);
            else table.libraries.push_back({1, -1});
        }
        ObjDecline decline;
        const ObjText out = parse.join(table, decline);
        EXPECT_FALSE(decline.declined()) << decline.text();
        std::ostringstream digest;
        // Positions are written without rounding, and the corners with all three of their resolved
        // indices, so a relative index resolved against the wrong chunk shows up.
        for (const ObjVector& v : out.positions) put(digest, v.x), put(digest, v.y), put(digest, v.z);
        for (const ObjMesh& m : out.meshes) {
            digest << ' ' << m.name << ':' << m.material << ':' << m.faces.size();
            for (const ObjCorner& c : m.corners) digest << ' ' << c.vertex << '/' << c.uv << '/' << c.normal;
        }
        return digest.str();
    };
    const std::string one = parse(1);
    // Two and seven threads cut the text at different places; both must give what the parse on one
    // thread gives.
    EXPECT_EQ(one, parse(2));
    EXPECT_EQ(one, parse(7));
}

}  // namespace
