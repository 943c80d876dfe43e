// Scenes exported by osghost, opened and drawn by OpenSceneGraph's viewer from where
// a user would open them, and their pixels checked: a textured scene shows the
// texture's colours where the textured quad is, the plain quad's colour beside it,
// background around; scenes exported with the scene options stand upright and show
// their lit materials; a scene's point light lights the side of a cube it faces;
// animated ones move, a skinned arm bends.
#include "Harness.h"
#include "tool_test_support.h"
#include "view.h"
#include "virtual_display.h"

#include <gtest/gtest.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <standin/Scene.h>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgDB/WriteFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kDefaultOptions =
    "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;"
    "use_short_if_possible=0;";
const char* const kImageName = "halves.png";

// The fixture's layout on the plane z = 0, inside the view of view.h.
constexpr double kQuadBottom = -1.0, kQuadTop = 1.0;
constexpr double kTexturedLeft = -2.5, kTexturedRight = -0.5;  // u runs 0 to 1 from left to right
constexpr double kPlainLeft = 0.5, kPlainRight = 2.5;

// Left half pure red, right half pure blue; rows do not matter, so a flipped image
// still shows the same, but swapped halves do not.
void writeHalvesImage(const std::string& path) {
    const int size = 32;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(size, size, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int t = 0; t < size; ++t)
        for (int s = 0; s < size; ++s) {
            unsigned char* texel = image->data(s, t);
            texel[0] = s < size / 2 ? 255 : 0;
            texel[1] = 0;
            texel[2] = s < size / 2 ? 0 : 255;
        }
    if (!osgDB::writeImageFile(*image, path)) throw std::runtime_error("cannot write the image " + path);
}

// A textured quad (white, so that a lost texture shows white) and a plain green one,
// both facing the camera. The material names the image by its full path, as a scene
// of the application does. Returns the model's path.
std::string writeModel(const std::string& folder) {
    const std::string image = folder + "/" + kImageName;
    writeHalvesImage(image);
    writeText(folder + "/quads.mtl",
              "newmtl textured\nKd 1 1 1\nmap_Kd " + image + "\n"
              "newmtl plain\nKd 0 1 0\n");
    std::ostringstream obj;
    obj << "mtllib quads.mtl\n"
        << "v " << kTexturedLeft << " " << kQuadBottom << " 0\nv " << kTexturedRight << " " << kQuadBottom << " 0\n"
        << "v " << kTexturedRight << " " << kQuadTop << " 0\nv " << kTexturedLeft << " " << kQuadTop << " 0\n"
        << "v " << kPlainLeft << " " << kQuadBottom << " 0\nv " << kPlainRight << " " << kQuadBottom << " 0\n"
        << "v " << kPlainRight << " " << kQuadTop << " 0\nv " << kPlainLeft << " " << kQuadTop << " 0\n"
        << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
        << "o textured\nusemtl textured\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
        << "o plain\nusemtl plain\nf 5//1 6//1 7//1 8//1\n";
    writeText(folder + "/quads.obj", obj.str());
    return folder + "/quads.obj";
}

enum class Colour { Red, Green, Blue, White, Black, Other };

const char* colourName(Colour c) {
    switch (c) {
    case Colour::Red: return "red";
    case Colour::Green: return "green";
    case Colour::Blue: return "blue";
    case Colour::White: return "white";
    case Colour::Black: return "black";
    case Colour::Other: break;
    }
    return "neither red, green, blue, white nor black";
}

// By the dominant channel, so that the lit plain quad counts as green as well as
// the texture's unlit colours count as themselves; white is a highlight's.
Colour colourOf(const unsigned char* rgb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    if (r <= 24 && g <= 24 && b <= 24) return Colour::Black;
    if (r >= 150 && g >= 150 && b >= 150) return Colour::White;
    if (r >= 96 && g * 3 <= r && b * 3 <= r) return Colour::Red;
    if (g >= 96 && r * 3 <= g && b * 3 <= g) return Colour::Green;
    if (b >= 96 && r * 3 <= b && g * 3 <= b) return Colour::Blue;
    return Colour::Other;
}

struct Region {
    const char* what;
    double left, bottom, right, top;  // on the plane
    Colour expected;
};

// Pixels this close to a region's edge are left out: edges are where rasterization
// and texture filtering blend neighbours.
constexpr int kMargin = 3;

const std::vector<Region> kRegions = {
    {"textured quad, left half", kTexturedLeft, kQuadBottom, (kTexturedLeft + kTexturedRight) / 2, kQuadTop, Colour::Red},
    {"textured quad, right half", (kTexturedLeft + kTexturedRight) / 2, kQuadBottom, kTexturedRight, kQuadTop,
     Colour::Blue},
    {"plain quad", kPlainLeft, kQuadBottom, kPlainRight, kQuadTop, Colour::Green},
    {"background left of the quads", view::kLeft, view::kBottom, kTexturedLeft, view::kTop, Colour::Black},
    {"background between the quads", kTexturedRight, view::kBottom, kPlainLeft, view::kTop, Colour::Black},
    {"background right of the quads", kPlainRight, view::kBottom, view::kRight, view::kTop, Colour::Black},
    {"background below the quads", view::kLeft, view::kBottom, view::kRight, kQuadBottom, Colour::Black},
    {"background above the quads", view::kLeft, kQuadTop, view::kRight, view::kTop, Colour::Black},
};

// Empty when every pixel of every region has its colour; otherwise a line per
// region that differs, with a pixel that shows how.
std::string checkFrame(const osg::Image& frame, const std::vector<Region>& regions) {
    std::ostringstream problems;
    for (const Region& region : regions) {
        int wrong = 0, total = 0;
        std::string example;
        for (int y = view::pixelY(region.bottom) + kMargin; y < view::pixelY(region.top) - kMargin; ++y)
            for (int x = view::pixelX(region.left) + kMargin; x < view::pixelX(region.right) - kMargin; ++x) {
                ++total;
                const unsigned char* rgb = frame.data(x, y);
                const Colour found = colourOf(rgb);
                if (found == region.expected) continue;
                if (wrong++ == 0)
                    example = "pixel " + std::to_string(x) + "," + std::to_string(y) + " from the bottom left is " +
                              colourName(found) + " (" + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
                              std::to_string(rgb[2]) + ")";
            }
        if (wrong > 0)
            problems << region.what << ": " << wrong << " of " << total << " pixels are not "
                     << colourName(region.expected) << "; " << example << "\n";
    }
    return problems.str();
}

struct RenderRun {
    int exitCode = -1;  // 128 + signal number when the helper was killed
    std::string out, err;
};

constexpr int kRenderSeconds = 30;

// The viewer helper on the display, in the folder cwd, with nothing in its
// environment that points it at the scene's folder; camera is one of view.h.
// With seconds, the scene's first animation plays that long before the frame is drawn.
RenderRun render(const std::string& scene, const std::string& image, const std::string& display,
                 const std::string& cwd, const std::string& camera = "down", const std::string& seconds = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "OSG_FILE_PATH=", 14) != 0) env.push_back(*e);
    env.push_back("DISPLAY=" + display);
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    std::vector<std::string> args{RENDER_SCENE_EXE, scene, image, camera};
    if (!seconds.empty()) args.push_back(seconds);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const std::string outPath = image + ".stdout", errPath = image + ".stderr";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) throw std::runtime_error("cannot create the output files beside " + image);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRenderSeconds);
    bool killed = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (!killed && std::chrono::steady_clock::now() > deadline) killed = kill(pid, SIGKILL) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RenderRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath) + (killed ? "killed after " + std::to_string(kRenderSeconds) + " s\n" : "");
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// Where the exported scene goes before it is opened.
enum class Opened {
    Beside,       // where it was written, beside the image that it names
    FolderMoved,  // its folder, with whatever the export put there, copied elsewhere
    FileAlone,    // the written file alone, copied into an empty folder
};

struct Row {
    const char* name;
    const char* extension;
    const char* options;  // appended to the default option text
    Opened opened;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A fresh folder for each step, so that nothing left by one is found by the next.
struct Folders {
    TempDir root;
    std::string model = root.file("model");
    std::string written = root.file("written");
    std::string opened = root.file("elsewhere/opened");
    std::string cwd = root.file("cwd");
    Folders() {
        for (const std::string* folder : {&model, &written, &opened, &cwd}) fs::create_directories(*folder);
    }
};

// Exports the model and puts the file where the row opens it. Returns its path.
std::string exportAndPlace(const Row& row, const Folders& folders) {
    const std::string model = writeModel(folders.model);
    const std::string writtenIn = row.opened == Opened::Beside ? folders.model : folders.written;
    const std::string file = std::string("scene.") + row.extension;
    const RunResult run = runOsghost(
        {"export", "--triangulate", "--options", std::string(kDefaultOptions) + row.options, model, file}, writtenIn);
    if (run.exitCode != 0)
        throw std::runtime_error("osghost export of " + file + " failed:\n" + run.out + run.err);
    if (row.opened == Opened::Beside) return writtenIn + "/" + file;
    if (row.opened == Opened::FolderMoved)
        fs::copy(writtenIn, folders.opened, fs::copy_options::recursive);
    else
        fs::copy_file(writtenIn + "/" + file, folders.opened + "/" + file);
    // Nothing may lead back to the originals.
    fs::remove_all(writtenIn);
    fs::remove_all(folders.model);
    return folders.opened + "/" + file;
}

// One X server for the suite; ctest runs each test in its own process, each with its own.
class ExportedTexturesInTheViewer : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> ExportedTexturesInTheViewer::display_;

// Kept for a person to look at; the temporary folders go with the test. A row's
// frame from an earlier failure goes when the row runs again.
std::string failedFramePath(const std::string& row) { return std::string(FAILED_RENDERS_DIR) + "/" + row + ".png"; }

std::string keepFailedFrame(const std::string& frame, const std::string& row) {
    fs::create_directories(FAILED_RENDERS_DIR);
    fs::copy_file(frame, failedFramePath(row), fs::copy_options::overwrite_existing);
    return failedFramePath(row);
}

// Renders the scene and checks the frame's regions; skips when there is no display or
// no GL context.
void expectFrame(const VirtualDisplay& display, const std::string& scene, const std::string& camera,
                 const std::vector<Region>& regions, const std::string& row, const Folders& folders,
                 const std::string& seconds = "") {
    const std::string frame = folders.root.file("frame.png");
    const RenderRun run = render(scene, frame, display.name(), folders.cwd, camera, seconds);
    if (run.exitCode == 3)
        GTEST_SKIP() << "no GL context on the X display " << display.name()
                     << " (Mesa's software GL: Debian package libgl1-mesa-dri): "
                     << run.err.substr(0, run.err.find_last_not_of("\n") + 1);
    ASSERT_EQ(run.exitCode, 0) << "render_scene " << scene << ":\n" << run.out << run.err;

    osg::ref_ptr<osg::Image> image = osgDB::readImageFile(frame);
    ASSERT_TRUE(image && image->s() == view::kWidth && image->t() == view::kHeight &&
                image->getPixelFormat() == GL_RGB)
        << "the frame " << frame << " does not read back as " << view::kWidth << "x" << view::kHeight << " RGB";
    const std::string problems = checkFrame(*image, regions);
    if (!problems.empty())
        ADD_FAILURE() << scene << " as the viewer draws it:\n"
                      << problems << "the viewer said:\n"
                      << run.out << run.err << "the frame: " << keepFailedFrame(frame, row);
}

TEST_P(ExportedTexturesInTheViewer, ShowsTheTextureThePlainColourAndTheBackground) {
    const Row& row = GetParam();
    if (!display_->ready()) GTEST_SKIP() << "no X display for the viewer: " << display_->failure();
    fs::remove(failedFramePath(row.name));
    Folders folders;
    expectFrame(*display_, exportAndPlace(row, folders), "down", kRegions, row.name, folders);
}

// Beside its image, every format finds it by name; elsewhere, a copied image
// travels with the folder, and an embedded one inside the file (.osg cannot hold
// it, so it is copied).
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportedTexturesInTheViewer,
    testing::Values(Row{"NameOnly_osg", "osg", "", Opened::Beside}, Row{"NameOnly_osgt", "osgt", "", Opened::Beside},
                    Row{"NameOnly_osgb", "osgb", "", Opened::Beside}, Row{"NameOnly_osgx", "osgx", "", Opened::Beside},
                    Row{"NameOnly_ive", "ive", "", Opened::Beside},
                    Row{"Copied_osg", "osg", "copy_textures=1;", Opened::FolderMoved},
                    Row{"Copied_osgt", "osgt", "copy_textures=1;", Opened::FolderMoved},
                    Row{"Copied_osgb", "osgb", "copy_textures=1;", Opened::FolderMoved},
                    Row{"Copied_osgx", "osgx", "copy_textures=1;", Opened::FolderMoved},
                    Row{"Copied_ive", "ive", "copy_textures=1;", Opened::FolderMoved},
                    Row{"Embedded_osg", "osg", "embed_textures=1;", Opened::FolderMoved},
                    Row{"Embedded_osgt", "osgt", "embed_textures=1;", Opened::FileAlone},
                    Row{"Embedded_osgb", "osgb", "embed_textures=1;", Opened::FileAlone},
                    Row{"Embedded_osgx", "osgx", "embed_textures=1;", Opened::FileAlone},
                    Row{"Embedded_ive", "ive", "embed_textures=1;", Opened::FileAlone}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// --- the scene options

// A green box, tall along Y as the host stands things up, with a normal per face.
constexpr double kBoxHalfWidth = 0.25, kBoxHalfHeight = 1.25;

std::string writeTallBox(const std::string& folder) {
    writeText(folder + "/box.mtl", "newmtl green\nKd 0 1 0\n");
    std::ostringstream obj;
    obj << "mtllib box.mtl\nusemtl green\n";
    for (int corner = 0; corner < 8; ++corner)
        obj << "v " << (corner & 1 ? kBoxHalfWidth : -kBoxHalfWidth) << " "
            << (corner & 2 ? kBoxHalfHeight : -kBoxHalfHeight) << " " << (corner & 4 ? kBoxHalfWidth : -kBoxHalfWidth)
            << "\n";
    obj << "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n"
        << "f 1//1 5//1 7//1 3//1\nf 2//2 4//2 8//2 6//2\nf 1//3 2//3 6//3 5//3\n"
        << "f 3//4 7//4 8//4 4//4\nf 1//5 3//5 4//5 2//5\nf 5//6 6//6 8//6 7//6\n";
    writeText(folder + "/box.obj", obj.str());
    return folder + "/box.obj";
}

// A red sphere with a white highlight of exponent 10 (illum 2), its pole towards +Z,
// fine enough that the highlight shows within one ring of the pole.
constexpr double kSphereRadius = 1.2;

std::string writeShinySphere(const std::string& folder) {
    writeText(folder + "/sphere.mtl", "newmtl shiny\nKd 1 0 0\nKs 1 1 1\nNs 10\nillum 2\n");
    const int rings = 24, segments = 48;
    const double pi = std::acos(-1.0);
    std::ostringstream obj;
    obj << "mtllib sphere.mtl\nusemtl shiny\n";
    // Point i is also normal i: the unit direction, scaled for the point.
    std::vector<osg::Vec3d> directions{{0, 0, 1}};
    for (int ring = 1; ring < rings; ++ring)
        for (int s = 0; s < segments; ++s) {
            const double theta = pi * ring / rings, phi = 2 * pi * s / segments;
            directions.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    directions.emplace_back(0, 0, -1);
    for (const osg::Vec3d& d : directions) {
        const osg::Vec3d p = d * kSphereRadius;
        obj << "v " << p.x() << " " << p.y() << " " << p.z() << "\nvn " << d.x() << " " << d.y() << " " << d.z() << "\n";
    }
    const auto at = [&](int ring, int s) { return 2 + (ring - 1) * segments + (s % segments); };  // 1-based
    const auto face = [&](int a, int b, int c) {
        obj << "f " << a << "//" << a << " " << b << "//" << b << " " << c << "//" << c << "\n";
    };
    const int bottom = static_cast<int>(directions.size());
    for (int s = 0; s < segments; ++s) {
        face(1, at(1, s), at(1, s + 1));
        for (int ring = 1; ring + 1 < rings; ++ring) {
            face(at(ring, s), at(ring + 1, s), at(ring + 1, s + 1));
            face(at(ring, s), at(ring + 1, s + 1), at(ring, s + 1));
        }
        face(at(rings - 1, s), bottom, at(rings - 1, s + 1));
    }
    writeText(folder + "/sphere.obj", obj.str());
    return folder + "/sphere.obj";
}

// A white quad facing the camera whose corners are painted red, green, blue and white
// (OBJ's vertex colours, as Assimp reads them).
constexpr double kPaintedHalfWidth = 2.5, kPaintedHalfHeight = 1.25;

std::string writePaintedQuad(const std::string& folder) {
    writeText(folder + "/painted.mtl", "newmtl white\nKd 1 1 1\n");
    std::ostringstream obj;
    const double w = kPaintedHalfWidth, h = kPaintedHalfHeight;
    obj << "mtllib painted.mtl\nusemtl white\n"
        << "v " << -w << " " << -h << " 0 1 0 0\nv " << w << " " << -h << " 0 0 1 0\n"
        << "v " << w << " " << h << " 0 0 0 1\nv " << -w << " " << h << " 0 1 1 1\n"
        << "vn 0 0 1\nf 1//1 2//1 3//1 4//1\n";
    writeText(folder + "/painted.obj", obj.str());
    return folder + "/painted.obj";
}

struct OptionsRow {
    const char* name;
    std::string (*writeModel)(const std::string& folder);  // returns the model's path
    std::vector<std::string> options;                       // of osghost export
    const char* camera;                                     // of view.h
    std::vector<Region> regions;
};

void PrintTo(const OptionsRow& row, std::ostream* out) { *out << row.name; }

class SceneOptionsInTheViewer : public testing::TestWithParam<OptionsRow> {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> SceneOptionsInTheViewer::display_;

TEST_P(SceneOptionsInTheViewer, ShowTheSceneAsTheOptionsWriteIt) {
    const OptionsRow& row = GetParam();
    if (!display_->ready()) GTEST_SKIP() << "no X display for the viewer: " << display_->failure();
    fs::remove(failedFramePath(row.name));
    Folders folders;
    std::vector<std::string> args{"export", "--triangulate"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(row.writeModel(folders.model));
    args.push_back("scene.osgt");
    const RunResult run = runOsghost(args, folders.written);
    ASSERT_EQ(run.exitCode, 0) << "osghost export failed:\n" << run.out << run.err;
    expectFrame(*display_, folders.written + "/scene.osgt", row.camera, row.regions, row.name, folders);
}

constexpr double kW = kBoxHalfWidth, kH = kBoxHalfHeight;
// The box's upper and lower parts, as they stand when it is upright.
const Region kBoxTop{"the box's upper part", -kW, 0.5, kW, kH, Colour::Green};
const Region kBoxBottom{"the box's lower part", -kW, -kH, kW, -0.5, Colour::Green};
const Region kBesideBox[] = {{"left of the box", view::kLeft, view::kBottom, -kW, view::kTop, Colour::Black},
                             {"right of the box", kW, view::kBottom, view::kRight, view::kTop, Colour::Black}};

Region as(Region region, const char* what, Colour colour) {
    region.what = what;
    region.expected = colour;
    return region;
}

// The highlight is where the sphere faces the light, which the viewer puts at its
// eye; well away from it, the diffuse red alone.
const Region kSphereCentre{"the sphere's centre", -0.2, -0.2, 0.2, 0.2, Colour::Red};
const Region kSphereSide{"the sphere's left side", -1.0, -0.15, -0.7, 0.15, Colour::Red};
const Region kBesideSphere{"left of the sphere", view::kLeft, view::kBottom, -kSphereRadius, view::kTop, Colour::Black};

// Exported Z-up, the box stands tall before a camera that looks along +Y with Z up;
// Y-up, it lies along that camera's view and shows only its end. A lit material's
// highlight shows white on the red sphere where it faces the light, and only there;
// without materials the sphere has no highlight.
INSTANTIATE_TEST_SUITE_P(
    Options, SceneOptionsInTheViewer,
    testing::Values(
        OptionsRow{"ZUpStandsUpright", writeTallBox, {"--up", "z"}, "front",
                   {kBoxTop, kBoxBottom, kBesideBox[0], kBesideBox[1]}},
        OptionsRow{"YUpLiesAlongTheView", writeTallBox, {}, "front",
                   {as(kBoxTop, "above the box's end", Colour::Black), as(kBoxBottom, "below the box's end", Colour::Black),
                    Region{"the box's end", -kW, -kW, kW, kW, Colour::Green}, kBesideBox[0], kBesideBox[1]}},
        OptionsRow{"MaterialsLightTheSphere", writeShinySphere, {"--materials"}, "down",
                   {as(kSphereCentre, "the highlight at the sphere's centre", Colour::White), kSphereSide, kBesideSphere}},
        OptionsRow{"NoMaterialsNoHighlight", writeShinySphere, {}, "down", {kSphereCentre, kSphereSide, kBesideSphere}}),
    [](const testing::TestParamInfo<OptionsRow>& info) { return info.param.name; });

// Near each corner of the painted quad, its colour; with a margin that the colours
// blended across the quad do not reach.
Region paintedCorner(const char* what, double x, double y, Colour colour) {
    const double w = 0.4, h = 0.3;
    return {what, x < 0 ? x : x - w, y < 0 ? y : y - h, x < 0 ? x + w : x, y < 0 ? y + h : y, colour};
}
const double kPW = kPaintedHalfWidth, kPH = kPaintedHalfHeight;
const Region kBesidePainted{"left of the quad", view::kLeft, view::kBottom, -kPW, view::kTop, Colour::Black};

INSTANTIATE_TEST_SUITE_P(
    VertexColours, SceneOptionsInTheViewer,
    testing::Values(OptionsRow{"CornersShowTheirColours", writePaintedQuad, {"--vertex-colors"}, "down",
                               {paintedCorner("the red corner", -kPW, -kPH, Colour::Red),
                                paintedCorner("the green corner", kPW, -kPH, Colour::Green),
                                paintedCorner("the blue corner", kPW, kPH, Colour::Blue),
                                paintedCorner("the white corner", -kPW, kPH, Colour::White), kBesidePainted}},
                    OptionsRow{"WithoutTheOptionTheQuadIsWhite", writePaintedQuad, {}, "down",
                               {paintedCorner("the red corner", -kPW, -kPH, Colour::White),
                                paintedCorner("the green corner", kPW, -kPH, Colour::White),
                                paintedCorner("the blue corner", kPW, kPH, Colour::White), kBesidePainted}}),
    [](const testing::TestParamInfo<OptionsRow>& info) { return info.param.name; });

// A green box that slides along x from -2 to 2 over frames 1 to 24, keyed in a Maya
// ASCII scene: exported with --animation, the viewer shows it where the scene puts it
// at the start and at the end, and nowhere else.
std::string writeSlidingBox(const std::string& folder) {
    writeText(folder + "/slide.ma",
              "//Maya ASCII 2020 scene\n"
              "currentUnit -l centimeter -a degree -t film;\n"
              "createNode transform -n \"slider\";\n"
              "createNode mesh -n \"sliderShape\" -p \"slider\";\n"
              "createNode polyCube -n \"polyCube1\";\n"
              "createNode lambert -n \"green\";\n"
              "\tsetAttr \".c\" -type \"float3\" 0 1 0;\n"
              "createNode shadingEngine -n \"greenSG\";\n"
              "createNode animCurveTL -n \"slider_translateX\";\n"
              "\tsetAttr -s 2 \".ktv[0:1]\"  1 -2 24 2;\n"
              "\tsetAttr -s 2 \".kit[0:1]\"  2 2;\n"
              "\tsetAttr -s 2 \".kot[0:1]\"  2 2;\n"
              "connectAttr \"polyCube1.out\" \"sliderShape.i\";\n"
              "connectAttr \"green.oc\" \"greenSG.ss\";\n"
              "connectAttr \"sliderShape.iog\" \"greenSG.dsm\" -na;\n"
              "connectAttr \"slider_translateX.o\" \"slider.tx\";\n");
    return folder + "/slide.ma";
}

class AnimationInTheViewer : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> AnimationInTheViewer::display_;

TEST_P(AnimationInTheViewer, MovesTheBoxWhereTheSceneMovesIt) {
    if (!display_->ready()) GTEST_SKIP() << "no X display for the viewer: " << display_->failure();
    Folders folders;
    const std::string file = std::string("slide.") + GetParam();
    const RunResult run = runOsghost({"export", "--animation", writeSlidingBox(folders.model), file}, folders.written);
    ASSERT_EQ(run.exitCode, 0) << "osghost export failed:\n" << run.out << run.err;
    const Region start{"the box at the start", -2.4, -0.4, -1.6, 0.4, Colour::Green};
    const Region end{"the box at the end", 1.6, -0.4, 2.4, 0.4, Colour::Green};
    const Region middle{"the middle", -0.4, -0.4, 0.4, 0.4, Colour::Black};
    const std::string row = std::string("Animation_") + GetParam();
    expectFrame(*display_, folders.written + "/" + file, "down",
                {start, as(end, "where the box ends", Colour::Black), middle}, row + "_start", folders, "0");
    expectFrame(*display_, folders.written + "/" + file, "down",
                {as(start, "where the box starts", Colour::Black), end, middle}, row + "_end", folders,
                std::to_string(23.0 / 24));
}

INSTANTIATE_TEST_SUITE_P(Formats, AnimationInTheViewer, testing::Values("osgt", "osgb", "osg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

MMatrix translation(double x, double y, double z) {
    MMatrix m;
    m.matrix[3][0] = x;
    m.matrix[3][1] = y;
    m.matrix[3][2] = z;
    return m;
}

// A green arm on the plane z = 0 from the shoulder at x = -2 to the hand at x = 2, 0.5
// wide, skinned to a shoulder joint and an elbow joint at x = 0 that turns 90 degrees
// about z over frames 1 to 24 (the stand-in's scene, exported by the plug-in): seen
// from above, the forearm lies along +x at the start and points along +y at the end.
void buildBendingArm() {
    standin::MeshData data;
    for (int column = 0; column < 5; ++column)
        for (const double y : {-0.25, 0.25}) data.points.push_back({column - 2.0, y, 0});
    for (int column = 0; column < 4; ++column) {
        const int a = 2 * column, b = a + 2, c = a + 3, d = a + 1;
        data.faceConnects.insert(data.faceConnects.end(), {a, b, c, a, c, d});
    }
    data.faceCounts.assign(8, 3);
    const MObject arm = standin::createTransform("arm");
    const MObject mesh = standin::createMesh("armShape", arm, data);
    const MObject orig = standin::createMesh("armShapeOrig", arm, data);
    standin::assignObject(harness::shadedSet("green", 0, 1, 0), mesh);
    const MObject shoulder = standin::createJoint("shoulder", MObject(), translation(-2, 0, 0));
    const MObject elbow = standin::createJoint("elbow", shoulder, translation(2, 0, 0));
    standin::animateTransform(elbow, [](double s) {
        const double a = M_PI / 2 * (s * 24 - 1) / 23;
        MMatrix m = translation(2, 0, 0);
        m.matrix[0][0] = m.matrix[1][1] = std::cos(a);
        m.matrix[0][1] = std::sin(a);
        m.matrix[1][0] = -std::sin(a);
        return m;
    });
    standin::SkinBinding binding;
    binding.influences = {shoulder, elbow};
    binding.bindPreMatrices = {translation(2, 0, 0), MMatrix()};
    for (int column = 0; column < 5; ++column)
        for (int k = 0; k < 2; ++k)
            binding.weights.push_back(column < 2    ? std::vector<std::pair<unsigned int, double>>{{0, 1.0}}
                                      : column == 2 ? std::vector<std::pair<unsigned int, double>>{{0, 0.5}, {1, 0.5}}
                                                    : std::vector<std::pair<unsigned int, double>>{{1, 1.0}});
    standin::createSkinCluster("armSkin", mesh, orig, binding);
}


// A green cube turned 45 degrees about Y shows the camera looking down two faces: the
// one turned towards +X on the right of the frame, the one turned towards -X on its
// left. A point light at (3, 0, 1) faces the right one only.
std::string writeLitCube(const std::string& folder) {
    writeText(folder + "/lit.ma",
              "//Maya ASCII 2020 scene\n"
              "currentUnit -l centimeter -a degree -t film;\n"
              "createNode transform -n \"cube\";\n"
              "\tsetAttr \".r\" -type \"double3\" 0 45 0;\n"
              "createNode mesh -n \"cubeShape\" -p \"cube\";\n"
              "createNode polyCube -n \"polyCube1\";\n"
              "createNode transform -n \"lamp\";\n"
              "\tsetAttr \".t\" -type \"double3\" 3 0 1;\n"
              "createNode pointLight -n \"lampShape\" -p \"lamp\";\n"
              "createNode lambert -n \"green\";\n"
              "\tsetAttr \".c\" -type \"float3\" 0 1 0;\n"
              "createNode shadingEngine -n \"greenSG\";\n"
              "connectAttr \"polyCube1.out\" \"cubeShape.i\";\n"
              "connectAttr \"green.oc\" \"greenSG.ss\";\n"
              "connectAttr \"cubeShape.iog\" \"greenSG.dsm\" -na;\n");
    return folder + "/lit.ma";
}

// The mean green of the pixels within a rectangle of the plane.
double meanGreen(const osg::Image& frame, double left, double bottom, double right, double top) {
    double sum = 0;
    int count = 0;
    for (int y = view::pixelY(bottom); y < view::pixelY(top); ++y)
        for (int x = view::pixelX(left); x < view::pixelX(right); ++x, ++count) sum += frame.data(x, y)[1];
    return count ? sum / count : 0;
}

class LightsInTheViewer : public testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> LightsInTheViewer::display_;

// Without --lights the viewer's head light shows both faces alike; with it, the
// scene's light on light 0 takes its place, and the face it faces is the bright one.
TEST_F(LightsInTheViewer, APointLightLightsTheSideOfTheCubeItFaces) {
    if (!display_->ready()) GTEST_SKIP() << "no X display for the viewer: " << display_->failure();
    Folders folders;
    const std::string model = writeLitCube(folders.model);
    for (const bool lights : {false, true}) {
        SCOPED_TRACE(lights ? "--lights" : "without --lights");
        std::vector<std::string> args{"export", "--materials"};
        if (lights) args.push_back("--lights");
        args.insert(args.end(), {model, "lit.osgt"});
        const RunResult run = runOsghost(args, folders.written);
        ASSERT_EQ(run.exitCode, 0) << "osghost export failed:\n" << run.out << run.err;
        const std::string frame = folders.root.file("frame.png");
        const RenderRun shown = render(folders.written + "/lit.osgt", frame, display_->name(), folders.cwd);
        if (shown.exitCode == 3) GTEST_SKIP() << "no GL context on the X display " << display_->name();
        ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
        osg::ref_ptr<osg::Image> image = osgDB::readImageFile(frame);
        ASSERT_TRUE(image && image->s() == view::kWidth && image->t() == view::kHeight &&
                    image->getPixelFormat() == GL_RGB);
        // Each face spans 0 to 0.7 either side of x = 0; a margin keeps to its inside.
        const double facingLeft = meanGreen(*image, -0.6, -0.4, -0.1, 0.4);
        const double facingRight = meanGreen(*image, 0.1, -0.4, 0.6, 0.4);
        const bool seen = lights ? facingRight > 1.5 * facingLeft + 20
                                 : facingLeft > 20 && std::abs(facingRight - facingLeft) < 0.1 * facingLeft + 5;
        if (!seen)
            ADD_FAILURE() << "mean green of the left face " << facingLeft << ", of the right face " << facingRight
                          << "; the frame: " << keepFailedFrame(frame, lights ? "Lights_lit" : "Lights_unlit");
    }
}

class BendingArmInTheViewer : public harness::PluginTest, public testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> BendingArmInTheViewer::display_;

TEST_P(BendingArmInTheViewer, ShowsTheForearmWhereTheElbowTurnsIt) {
    if (!display_->ready()) GTEST_SKIP() << "no X display for the viewer: " << display_->failure();
    buildBendingArm();
    const std::string file = std::string("arm.") + GetParam();
    const harness::Export out = exportScene(file, std::string(harness::kDefaultOptions) + "animation=1;");
    ASSERT_EQ(out.status, MS::kSuccess) << out.log;
    // The harness reads images by name alone; the frames are read whole.
    osgDB::Registry::instance()->setReadFileCallback(nullptr);
    Folders folders;
    const Region upperArm{"the upper arm", -1.8, -0.1, -1.2, 0.1, Colour::Green};
    const Region along{"the forearm along x", 1.2, -0.1, 1.8, 0.1, Colour::Green};
    const Region raised{"the forearm raised", -0.1, 1.0, 0.1, 1.4, Colour::Green};
    const std::string row = std::string("BendingArm_") + GetParam();
    expectFrame(*display_, out.target, "down", {upperArm, along, as(raised, "where the forearm will rise", Colour::Black)},
                row + "_start", folders, "0");
    expectFrame(*display_, out.target, "down", {upperArm, as(along, "where the forearm lay", Colour::Black), raised},
                row + "_end", folders, std::to_string(23.0 / 24));
}

INSTANTIATE_TEST_SUITE_P(Formats, BendingArmInTheViewer, testing::Values("osgb", "osg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
