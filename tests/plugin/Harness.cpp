#include "Harness.h"

#include <osg/Array>
#include <osg/Matrixd>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace harness {

const char* const kDefaultOptions =
    "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;"
    "use_short_if_possible=0;";
const char* const kRunLog = "Maya_osg_plugin.log";
const char* const kCaughtInMeshWalk = " ERROR: UNKNOWN ERROR!";

namespace {

// Texture images are never written beside the scene; reading one back gives an
// image that carries only its file name, so that tests can see which name was written.
struct NameOnlyImages : osgDB::Registry::ReadFileCallback {
    osgDB::ReaderWriter::ReadResult readImage(const std::string& fileName, const osgDB::Options*) override {
        osg::ref_ptr<osg::Image> image = new osg::Image();
        image->setFileName(fileName);
        return image.release();
    }
};

}  // namespace

pid_t exportInChild(MPxFileTranslator& translator, const std::string& target, const std::function<void()>& prepare) {
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    prepare();
    std::cout.setstate(std::ios::failbit);
    MFileObject file;
    file.setFullName(target.c_str());
    const MStatus status = translator.writer(file, kDefaultOptions, MPxFileTranslator::kExportAccessMode);
    ::_exit(status == MS::kSuccess ? 0 : 1);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

standin::MeshData triangles(const std::vector<Point>& points) {
    standin::MeshData data;
    data.points = points;
    for (std::size_t i = 0; i < points.size(); ++i) data.faceConnects.push_back(static_cast<int>(i));
    data.faceCounts.assign(points.size() / 3, 3);
    return data;
}

standin::MeshData withUVs(standin::MeshData data, const std::vector<std::array<float, 2>>& uvs) {
    data.uvs = uvs;
    return data;
}

MObject shadedSet(const std::string& name, double r, double g, double b, const std::string* fileName) {
    MObject set = standin::createShadingSet(name);
    MObject shader = standin::createShader(name + "Shader", r, g, b);
    standin::connect(shader, "outColor", set, "surfaceShader");
    if (fileName) {
        MObject file = standin::createFileTexture(name + "File", *fileName);
        standin::connect(file, "outColor", shader, "color");
    }
    return set;
}

MObject meshUnder(const std::string& transform, const std::vector<Point>& points, const MObject& set,
                  const MObject& parent) {
    MObject t = standin::createTransform(transform, parent);
    MObject mesh = standin::createMesh(transform + "Shape", t, triangles(points));
    standin::assignObject(set, mesh);
    return mesh;
}

std::string withOptions(const std::string& keys) { return std::string(kDefaultOptions) + keys; }

MMatrix toHost(const osg::Matrixd& m) {
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m(i, j);
    return MMatrix(a);
}

osg::Matrixd fromHost(const MMatrix& m) {
    osg::Matrixd out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out(i, j) = m(i, j);
    return out;
}

// A strip one wide along x and three high, of four rows of two points, in triangles.

standin::MeshData stripData(double shiftTop) {
    std::vector<harness::Point> rows;
    for (int r = 0; r < 4; ++r) {
        const double x = r == 3 ? shiftTop : 0;
        rows.push_back({-0.5 + x, double(r), 0});
        rows.push_back({0.5 + x, double(r), 0});
    }
    standin::MeshData data;
    data.points = rows;
    for (int r = 0; r < 3; ++r) {
        const int a = 2 * r, b = a + 1, c = a + 3, d = a + 2;
        data.faceConnects.insert(data.faceConnects.end(), {a, b, c, a, c, d});
    }
    data.faceCounts.assign(6, 3);
    return data;
}

Body body(const std::string& name, const standin::MeshData& data, const MMatrix& place) {
    Body b;
    b.transform = standin::createTransform(name, MObject(), place);
    b.mesh = standin::createMesh(name + "Shape", b.transform, data);
    b.orig = standin::createMesh(name + "ShapeOrig", b.transform, data);
    standin::assignObject(harness::shadedSet(name + "Grey", 0.5, 0.5, 0.5), b.mesh);
    return b;
}

// The strip, standing at x = 1, bound to a root joint there and a tip joint 1.5 up;
// over frames 1 to 24 the tip turns 90 degrees about z and the root slides along z.
// The middle rows are split between the joints.
MObject skinStrip(const Body& strip, const MObject& input, const std::function<void(standin::SkinBinding&)>& adjust) {
    const MObject root = standin::createJoint("root", MObject(), toHost(osg::Matrixd::translate(1, 0, 0)));
    const MObject tip = standin::createJoint("tip", root, toHost(osg::Matrixd::translate(0, 1.5, 0)));
    standin::animateTransform(root, [](double s) { return toHost(osg::Matrixd::translate(1, 0, 2 * s)); });
    standin::animateTransform(tip, [](double s) {
        return toHost(osg::Matrixd::rotate(osg::PI_2 * (s * 24 - 1) / 23, osg::Vec3d(0, 0, 1)) *
                      osg::Matrixd::translate(0, 1.5, 0));
    });
    standin::SkinBinding binding;
    binding.influences = {root, tip};
    binding.bindPreMatrices = {toHost(osg::Matrixd::translate(-1, 0, 0)), toHost(osg::Matrixd::translate(-1, -1.5, 0))};
    binding.geomMatrix = toHost(osg::Matrixd::translate(1, 0, 0));
    const std::vector<std::pair<double, double>> rows = {{1, 0}, {0.75, 0.25}, {0.25, 0.75}, {0, 1}};
    for (const auto& [a, b] : rows)
        for (int k = 0; k < 2; ++k) {
            std::vector<std::pair<unsigned int, double>> w;
            if (a > 0) w.push_back({0, a});
            if (b > 0) w.push_back({1, b});
            binding.weights.push_back(w);
        }
    if (adjust) adjust(binding);
    return standin::createSkinCluster("skin", strip.mesh, input, binding);
}

namespace {
template <class Array>
std::vector<typename Array::ElementDataType> elements(const osg::Array* array) {
    const auto* a = dynamic_cast<const Array*>(array);
    return a ? std::vector<typename Array::ElementDataType>(a->begin(), a->end())
             : std::vector<typename Array::ElementDataType>();
}
}  // namespace

std::vector<osg::Vec3f> vertices(const osg::Geometry& g) { return elements<osg::Vec3Array>(g.getVertexArray()); }
std::vector<osg::Vec3f> normals(const osg::Geometry& g) { return elements<osg::Vec3Array>(g.getNormalArray()); }
std::vector<osg::Vec2f> texCoords(const osg::Geometry& g) { return elements<osg::Vec2Array>(g.getTexCoordArray(0)); }

std::vector<unsigned int> indices(const osg::Geometry& g) {
    std::vector<unsigned int> out;
    const auto* list = g.getNumPrimitiveSets() == 1 ? g.getPrimitiveSet(0)->getDrawElements() : nullptr;
    if (list)
        for (unsigned int i = 0; i < list->getNumIndices(); ++i) out.push_back(list->index(i));
    return out;
}

osg::Vec4f overallColor(const osg::Geometry& g) {
    const std::vector<osg::Vec4f> colors = elements<osg::Vec4Array>(g.getColorArray());
    return colors.size() == 1 ? colors[0] : osg::Vec4f(-1, -1, -1, -1);
}

std::string imageName(const osg::Geometry& g) {
    const osg::StateSet* s = g.getStateSet();
    const auto* t = s ? dynamic_cast<const osg::Texture2D*>(s->getTextureAttribute(0, osg::StateAttribute::TEXTURE)) : nullptr;
    return t && t->getImage() ? t->getImage()->getFileName() : "";
}

void expectMeshLostToCatchAll(const Export& out, std::vector<std::string>::const_iterator from,
                              const std::string& lost, const std::string& next) {
    const auto caught = out.lineEndingWith(kCaughtInMeshWalk, from);
    ASSERT_NE(caught, out.logLines.end()) << out.log;
    ASSERT_LT(caught + 2, out.logLines.end());
    EXPECT_EQ(*(caught + 1), "");
    EXPECT_EQ(*(caught + 2), "*** Processing mesh node \"" + next + "\" ***");
    EXPECT_FALSE(out.logHas("*** Mesh node \"" + lost + "\" processed ***"));
}

standin::Fault fault(standin::Fault::Kind kind, int skip, int count, MStatus::MStatusCode code) {
    standin::Fault f;
    f.kind = kind;
    f.skip = skip;
    f.count = count;
    f.code = code;
    return f;
}

osg::Geometry* Export::geometry(unsigned int i) const {
    return i < geometryCount() ? geode()->getDrawable(i)->asGeometry() : nullptr;
}

std::vector<std::string> Export::linesBetween(const std::string& from, const std::string& until) const {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : logLines) {
        if (!inside && line == from) inside = true;
        if (!inside) continue;
        out.push_back(line);
        if (out.size() > 1 && line.rfind(until, 0) == 0) break;
    }
    return out;
}

std::vector<std::string>::const_iterator Export::lineEndingWith(const std::string& text,
                                                                std::vector<std::string>::const_iterator from) const {
    return std::find_if(from, logLines.end(), [&](const std::string& line) { return endsWith(line, text); });
}

bool Export::logHas(const std::string& line) const {
    for (const std::string& l : logLines)
        if (l == line) return true;
    return false;
}

bool Export::logHasSequence(const std::vector<std::string>& lines) const {
    return std::search(logLines.begin(), logLines.end(), lines.begin(), lines.end()) != logLines.end();
}

void PluginTest::SetUp() {
    osgDB::Registry::instance()->setReadFileCallback(new NameOnlyImages());
    std::string pattern = (std::filesystem::temp_directory_path() / "osgexport-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    oldDir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);

    standin::resetScene();
    standin::clearFaults();
    plugin_ = standin::Plugin::load(OSGEXPORT_PLUGIN);
    std::optional<standin::TranslatorInfo> info = standin::findTranslator("OSG");
    ASSERT_TRUE(info.has_value());
    translator_.reset(static_cast<MPxFileTranslator*>(info->creator()));
}

void PluginTest::TearDown() {
    standin::clearFaults();
    translator_.reset();  // its destructor lives in the library
    if (plugin_) plugin_->unload();
    plugin_.reset();
    standin::resetScene();
    std::filesystem::current_path(oldDir_);
    std::error_code ignored;
    // Keep the output of a failed test for a look.
    if (!HasFailure()) std::filesystem::remove_all(dir_, ignored);
}

Export PluginTest::exportScene(const std::string& fileName, const std::string& options,
                               MPxFileTranslator::FileAccessMode mode) {
    Export result;
    result.target = fileName.find('/') == std::string::npos ? dir_ + "/" + fileName : fileName;
    MFileObject file;
    file.setFullName(result.target.c_str());

    testing::internal::CaptureStdout();
    result.status = translator_->writer(file, options.c_str(), mode);
    result.console = testing::internal::GetCapturedStdout();

    result.log = readFile(kRunLog);
    result.logLines = splitLines(result.log);
    if (fileExists(result.target)) result.root = osgDB::readNodeFile(result.target);
    return result;
}

}  // namespace harness
