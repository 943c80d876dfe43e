// The plug-in's own .osg writer and the file sink of the safe write against
// OpenSceneGraph's plain writers: the same bytes.
#include "Harness.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Version>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgDB/WriteFile>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "export/DotOsgWriter.h"
#include "export/SafeWrite.h"

namespace {

namespace fs = std::filesystem;

const char* const kLibraryWriter = "OSG Reader/Writer";  // the library's .osg plug-in
const char* const kFastWriter = "OSG Writer with fast numbers";

osgDB::ReaderWriter* writerNamed(const std::string& name) {
    for (const osg::ref_ptr<osgDB::ReaderWriter>& writer : osgDB::Registry::instance()->getReaderWriterList())
        if (name == writer->className()) return writer.get();
    return nullptr;
}

osgDB::ReaderWriter* libraryDotOsgWriter() {
    osgDB::Registry* registry = osgDB::Registry::instance();
    if (!writerNamed(kLibraryWriter)) registry->loadLibrary(registry->createLibraryNameForExtension("osg"));
    return writerNamed(kLibraryWriter);
}

std::string writtenBy(osgDB::ReaderWriter& writer, const osg::Node& node, const osgDB::Options* options = nullptr) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    EXPECT_TRUE(writer.writeNode(node, out, options).success()) << writer.className();
    return out.str();
}

std::vector<std::string> goldenFiles(const std::string& extension) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(OSGEXPORT_GOLDEN_DIR))
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FastDotOsgWriter, WritesEveryGoldenFileAsTheLibraryDoes) {
    osgDB::ReaderWriter* fast = fastDotOsgWriter();
    osgDB::ReaderWriter* library = libraryDotOsgWriter();
    ASSERT_NE(fast, nullptr) << "not made for the OpenSceneGraph " << osgGetVersion() << " it runs with";
    ASSERT_NE(library, nullptr);
    const std::vector<std::string> files = goldenFiles(".osg");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const osg::ref_ptr<osg::Node> scene = osgDB::readNodeFile(file);
        ASSERT_TRUE(scene.valid()) << file;
        const std::string written = writtenBy(*fast, *scene);
        EXPECT_TRUE(written == writtenBy(*library, *scene)) << file;
    }
}

class FastWriterRegistration : public harness::PluginTest {};

TEST_F(FastWriterRegistration, FirstForOsgWhileLoadedAndGoneAfterTheUnload) {
    osgDB::ReaderWriter* loaded = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->className(), kFastWriter);
    // The library's reads the files while it stands first.
    harness::meshUnder("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    const harness::Export out = exportScene("scene.osg");
    ASSERT_EQ(out.status, MS::kSuccess);
    ASSERT_EQ(out.geometryCount(), 1u);
    EXPECT_EQ(harness::vertices(*out.geometry(0)).size(), 3u);

    translator_.reset();
    ASSERT_EQ(plugin_->unload(), MS::kSuccess);
    EXPECT_EQ(writerNamed(kFastWriter), nullptr);
    osgDB::ReaderWriter* after = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->className(), kLibraryWriter);
}

// A front the host put before it, as osghost and the benchmark do, may hold the
// writer past the unload: it must still write, and its release must find its code.
TEST_F(FastWriterRegistration, HeldPastTheUnloadStillWritesAndIsReleased) {
    osg::ref_ptr<osgDB::ReaderWriter> held = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
    ASSERT_TRUE(held.valid());
    ASSERT_STREQ(held->className(), kFastWriter);
    translator_.reset();
    ASSERT_EQ(plugin_->unload(), MS::kSuccess);
    osg::ref_ptr<osg::Geode> root = new osg::Geode;
    root->setName("kept");
    const std::string written = writtenBy(*held, *root);
    EXPECT_NE(written.find("name \"kept\""), std::string::npos) << written;
    held = nullptr;
}

// Many small geometries, whose sizes the binary writers fill in close behind, and one
// whose arrays are longer than the sink's buffer, so that the step back to their size
// leaves it.
osg::ref_ptr<osg::Node> largeScene() {
    osg::ref_ptr<osg::Group> group = new osg::Group;
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    const auto geode = [&](unsigned int corners) {
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
        for (unsigned int i = 0; i < corners; ++i) {
            vertices->push_back(osg::Vec3(coordinate(engine), coordinate(engine), coordinate(engine)));
            normals->push_back(osg::Vec3(0, 0, 1));
            triangles->push_back(i);
        }
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(vertices);
        geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(triangles);
        osg::ref_ptr<osg::Geode> node = new osg::Geode;
        node->setName("part" + std::to_string(group->getNumChildren()));
        node->addDrawable(geometry);
        group->addChild(node);
    };
    for (int i = 0; i < 400; ++i) geode(30);
    geode(300000);
    return group;
}

struct Written {
    const char* scene;  // "golden" or "large"
    const char* extension;
};
void PrintTo(const Written& w, std::ostream* out) { *out << w.scene << "." << w.extension; }

class SafeWriteBytes : public testing::TestWithParam<Written> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("osgexport-writer-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_P(SafeWriteBytes, AsThePlainWriterWritesThem) {
    const std::string extension = GetParam().extension;
    const osg::ref_ptr<osg::Node> scene = std::string(GetParam().scene) == "golden"
                                              ? osg::ref_ptr<osg::Node>(osgDB::readNodeFile(goldenFiles(".osg").at(0)))
                                              : largeScene();
    ASSERT_TRUE(scene.valid());
    const std::string safe = (dir_ / ("safe." + extension)).string();
    const std::string plain = (dir_ / ("plain." + extension)).string();
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    std::string error;
    ASSERT_TRUE(writeSceneFile(*scene, safe, *options, error)) << error;
    ASSERT_TRUE(osgDB::writeNodeFile(*scene, plain, options.get()));
    const std::string bytes = harness::readFile(safe);
    EXPECT_GT(bytes.size(), 100u);
    EXPECT_TRUE(bytes == harness::readFile(plain)) << safe << " and " << plain << " differ";
}

INSTANTIATE_TEST_SUITE_P(Scenes, SafeWriteBytes,
                         testing::Values(Written{"golden", "osg"}, Written{"golden", "osgt"}, Written{"golden", "osgb"},
                                         Written{"golden", "osgx"}, Written{"golden", "ive"}, Written{"large", "osgb"},
                                         Written{"large", "ive"}, Written{"large", "osgt"}),
                         [](const testing::TestParamInfo<Written>& info) {
                             return std::string(info.param.scene) + "_" + info.param.extension;
                         });

// A file as the system keeps it: a write past the end leaves zeros between.
struct FileModel {
    std::string bytes;
    std::size_t at = 0;
    void write(const std::string& text) {
        if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), '\0');
        bytes.replace(at, text.size(), text);
        at += text.size();
    }
};

// Stands in for the .osgb writer: the root's mark, then writes, position queries and
// seeks anywhere behind it and past the file's end, as random as they come, each done on
// the stream and on the model alike.
class RandomSeeks : public osgDB::ReaderWriter {
public:
    RandomSeeks() { supportsExtension("osgb", "random seeks"); }
    const char* className() const override { return "random seeks"; }
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options*) const override {
        std::mt19937 engine(11);
        const auto pick = [&engine](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(engine); };
        const auto put = [&](const std::string& text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            model.write(text);
        };
        // Kept whole: the safe write looks for it.
        const std::string mark = std::string(node.libraryName()) + "::" + node.className() + "\n";
        put(mark);
        for (int step = 0; step < 3000 && out; ++step) {
            const std::size_t kind = pick(10);
            if (kind < 5) {
                // Now and then longer than the buffer.
                const std::size_t length = pick(50) == 0 ? 1000000 + pick(1500000) : 1 + pick(40);
                put(std::string(length, static_cast<char>('a' + pick(26))));
            } else if (kind < 7) {
                if (static_cast<std::size_t>(out.tellp()) != model.at) ++misplaced;
            } else {
                const std::size_t target = mark.size() + pick(model.bytes.size() - mark.size() + 64);
                const std::size_t how = pick(3);
                if (how == 0) out.seekp(static_cast<std::streamoff>(target));
                else if (how == 1) out.seekp(static_cast<std::streamoff>(target) - static_cast<std::streamoff>(model.at), std::ios::cur);
                else out.seekp(static_cast<std::streamoff>(target) - static_cast<std::streamoff>(model.bytes.size()), std::ios::end);
                model.at = target;
            }
        }
        return out ? WriteResult::FILE_SAVED : WriteResult("the stream failed");
    }
    mutable FileModel model;
    mutable int misplaced = 0;
};

TEST(SafeWriteSink, RandomWritesAndSeeksLandWhereAFileWouldPutThem) {
    const fs::path target = fs::temp_directory_path() / ("osgexport-seeks-" + std::to_string(::getpid()) + ".osgb");
    osg::ref_ptr<RandomSeeks> seeks = new RandomSeeks;
    osgDB::Registry::ReaderWriterList& list = osgDB::Registry::instance()->getReaderWriterList();
    list.insert(list.begin(), seeks.get());
    osg::ref_ptr<osg::Geode> root = new osg::Geode;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    std::string error;
    const bool written = writeSceneFile(*root, target.string(), *options, error);
    osgDB::Registry::instance()->removeReaderWriter(seeks.get());
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(seeks->misplaced, 0);
    EXPECT_GT(seeks->model.bytes.size(), 3000000u);
    EXPECT_TRUE(harness::readFile(target.string()) == seeks->model.bytes);
    fs::remove(target);
}

}  // namespace
