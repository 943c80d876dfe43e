// The plug-in's own .osg writer against OpenSceneGraph's: the same bytes.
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

}  // namespace
