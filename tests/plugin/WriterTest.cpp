// The plug-in's own .osg and .osgb writers and the file sink of the safe write against
// OpenSceneGraph's plain writers: the same bytes.
#include "Harness.h"

#include <osg/BufferObject>
#include <osg/Callback>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Version>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osg/Material>
#include <osg/Texture2D>
#include <osg/ValueObject>
#include <osgDB/WriteFile>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "export/AnimationGraph.h"
#include "export/write/FastWriters.h"
#include "export/write/SafeWrite.h"

namespace {

namespace fs = std::filesystem;

// These are compared with className() of the registered writers, which is the only thing that
// tells the plug-in's writers from the library's, since both answer to the same extensions.
const char* const kLibraryWriter = "OSG Reader/Writer";  // the library's .osg plug-in
const char* const kFastWriter = "OSG Writer with fast numbers";
const char* const kLibraryOsgbWriter = "OpenSceneGraph Native Format Reader/Writer";
const char* const kFastOsgbWriter = "OSGB Writer with direct binary output";

// Returns a bare pointer to a writer the registry owns, or null when none of that name is
// registered. The result is good only while the writer stays in the registry or the caller takes a
// reference.
osgDB::ReaderWriter* writerNamed(const std::string& name) {
    for (const osg::ref_ptr<osgDB::ReaderWriter>& writer : osgDB::Registry::instance()->getReaderWriterList())
        if (name == writer->className()) return writer.get();
    return nullptr;
}

// The library's plug-in of that name, which the .osg library holds.
osgDB::ReaderWriter* libraryWriter(const char* name) {
    osgDB::Registry* registry = osgDB::Registry::instance();
    // Loads only when the name is not registered yet, then looks again. The second search still
    // gives null if loading did not bring a writer of that name, which is why tests assert the
    // result.
    if (!writerNamed(name)) registry->loadLibrary(registry->createLibraryNameForExtension("osg"));
    return writerNamed(name);
}

// Writes to memory, so no file name is there to choose a format by: the .osgb tests name it
// through the options. A failed write is reported but does not end the test, and what was written
// so far is returned for the comparison.
std::string writtenBy(osgDB::ReaderWriter& writer, const osg::Node& node, const osgDB::Options* options = nullptr) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    EXPECT_TRUE(writer.writeNode(node, out, options).success()) << writer.className();
    return out.str();
}

std::vector<std::string> goldenFiles(const std::string& extension) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(OSGEXPORT_GOLDEN_DIR))
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    // Directory order is not fixed. Sorting makes goldenFiles(".osg").at(0), which other tests
    // load as their scene, the same file on each run over the same directory.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FastDotOsgWriter, WritesEveryGoldenFileAsTheLibraryDoes) {
    osgDB::ReaderWriter* fast = fastDotOsgWriter();
    osgDB::ReaderWriter* library = libraryWriter(kLibraryWriter);
    ASSERT_NE(fast, nullptr) << "not made for the OpenSceneGraph " << osgGetVersion() << " it runs with";
    ASSERT_NE(library, nullptr);
    const std::vector<std::string> files = goldenFiles(".osg");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const osg::ref_ptr<osg::Node> scene = osgDB::readNodeFile(file);
        ASSERT_TRUE(scene.valid()) << file;
        const std::string written = writtenBy(*fast, *scene);
        // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not both texts in
        // full.
        EXPECT_TRUE(written == writtenBy(*library, *scene)) << file;
    }
}

// A kept hierarchy whose transforms move: a manager on the root, channels of every kind
// the export writes, one callback on two transforms, numbers that need every digit.
osg::ref_ptr<osg::Node> animatedScene() {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName("Exported From Maya");
    osg::ref_ptr<osg::Geode> shape = new osg::Geode;
    shape->setName("boxShape");
    AnimatedTransform mover;
    mover.target = "box";
    for (const char* name : {"box", "mirroredBox"}) {
        osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform;
        node->setName(name);
        node->addChild(shape);
        root->addChild(node);
        // Both transforms go to the one mover whose target is "box", which is how a single
        // callback comes to sit on two nodes. They also share the shape, so the writers meet it a
        // second time as a reference.
        mover.nodes.push_back(node.get());
    }
    mover.rest = decomposePose(osg::Matrixd::translate(1.0 / 3, 0, 0));
    mover.first = recomposed(mover.rest);
    ElementKeys keys;
    // Values chosen for how they print: 1/3 and 1/24 have no finite decimal form, 1e-7 calls for
    // an exponent and -0.0 has a sign that is easily lost.
    keys.translate = {{0, osg::Vec3d(1.0 / 3, 0, 0)}, {1.0 / 24, osg::Vec3d(2, 1e-7, -0.0)}};
    // The quaternion (0, 0, 0, -1) is the same rotation as the identity, and the second key is
    // negated likewise. The signs must be written as they stand, not normalised away.
    keys.rotate = {{0, osg::Quat(0, 0, 0, -1)}, {0.5, -osg::Quat(0.7, osg::Vec3d(0, 1, 0))}};
    keys.scale = {{0, osg::Vec3d(1, 1, 1)}, {0.5, osg::Vec3d(-1, 2, 1e-30)}};
    // The first clip moves, turns and scales; the second has a single translate key and empty
    // lists for the rest, so a clip with absent channels is covered as well. The clips pair up in
    // order with the names "walk" and "run".
    mover.clips = {keys, ElementKeys{{{0, osg::Vec3d(1, 2, 3)}}, {}, {}}};
    addAnimation(*root, {"walk", "run"}, {mover});
    return root;
}

TEST(FastWriters, WriteAnimationAsTheLibraryDoes) {
    const osg::ref_ptr<osg::Node> scene = animatedScene();
    osgDB::ReaderWriter* fastOsg = fastDotOsgWriter();
    osgDB::ReaderWriter* fastOsgb = fastOsgbWriter();
    ASSERT_TRUE(fastOsg && fastOsgb);
    const std::string text = writtenBy(*fastOsg, *scene);
    // Makes sure the animation is in the text at all; otherwise two writers that both dropped it
    // would agree and the test would pass.
    EXPECT_NE(text.find("osgAnimation::BasicAnimationManager"), std::string::npos);
    EXPECT_TRUE(text == writtenBy(*libraryWriter(kLibraryWriter), *scene)) << text;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    // Without this the .osgb writers would have no word on which of the binary, text and XML forms
    // to write to a bare stream.
    options->setPluginStringData("fileType", "Binary");
    EXPECT_TRUE(writtenBy(*fastOsgb, *scene, options.get()) ==
                writtenBy(*libraryWriter(kLibraryOsgbWriter), *scene, options.get()));
}

class FastWriterRegistration : public harness::PluginTest {};

// Checks both ends of the registration: while the plug-in is loaded, a lookup by extension must
// find its writer ahead of the library's, and after the unload the same lookup must fall back to
// the library's, so the host can go on writing both formats.
TEST_F(FastWriterRegistration, FirstWhileLoadedAndGoneAfterTheUnload) {
    struct Writers {
        const char* extension;
        const char* fast;
        const char* library;
    };
    const Writers writers[] = {{"osg", kFastWriter, kLibraryWriter}, {"osgb", kFastOsgbWriter, kLibraryOsgbWriter}};
    for (const Writers& w : writers) {
        osgDB::ReaderWriter* loaded = osgDB::Registry::instance()->getReaderWriterForExtension(w.extension);
        ASSERT_NE(loaded, nullptr) << w.extension;
        EXPECT_STREQ(loaded->className(), w.fast);
    }
    // The library's reads the files while they stand first.
    harness::meshUnder("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, harness::shadedSet("grey", 0.5, 0.5, 0.5));
    for (const Writers& w : writers) {
        const harness::Export out = exportScene(std::string("scene.") + w.extension);
        ASSERT_EQ(out.status, MS::kSuccess) << w.extension;
        ASSERT_EQ(out.geometryCount(), 1u) << w.extension;
        EXPECT_EQ(harness::vertices(*out.geometry(0)).size(), 3u) << w.extension;
    }

    // The fixture's translator is dropped before the plug-in it came from is unloaded.
    translator_.reset();
    ASSERT_EQ(plugin_->unload(), MS::kSuccess);
    for (const Writers& w : writers) {
        EXPECT_EQ(writerNamed(w.fast), nullptr) << w.extension;
        osgDB::ReaderWriter* after = osgDB::Registry::instance()->getReaderWriterForExtension(w.extension);
        ASSERT_NE(after, nullptr) << w.extension;
        EXPECT_STREQ(after->className(), w.library);
    }
}

// A front the host put before it, as osghost and the benchmark do, may hold the
// writer past the unload: it must still write, and its release must find its code.
TEST_F(FastWriterRegistration, HeldPastTheUnloadStillWritesAndIsReleased) {
    // The reference, not just a pointer, is the point of the test: it keeps the writer alive after
    // the registry has let go of it at the unload.
    osg::ref_ptr<osgDB::ReaderWriter> held = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
    ASSERT_TRUE(held.valid());
    ASSERT_STREQ(held->className(), kFastWriter);
    translator_.reset();
    ASSERT_EQ(plugin_->unload(), MS::kSuccess);
    osg::ref_ptr<osg::Geode> root = new osg::Geode;
    root->setName("kept");
    const std::string written = writtenBy(*held, *root);
    EXPECT_NE(written.find("name \"kept\""), std::string::npos) << written;
    // Released by hand so that this happens after the unload and inside the test, where a crash in
    // the writer's release is charged to it.
    held = nullptr;
}

// Many small geometries, whose sizes the binary writers fill in close behind, and one
// whose arrays are longer than the sink's buffer, so that the step back to their size
// leaves it.
osg::ref_ptr<osg::Node> largeScene() {
    osg::ref_ptr<osg::Group> group = new osg::Group;
    // The fixed seed gives the same scene on each call within a run, so a difference between two
    // files comes from the writers and not from the data.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    const auto geode = [&](unsigned int corners) {
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
        for (unsigned int i = 0; i < corners; ++i) {
            vertices->push_back(osg::Vec3(coordinate(engine), coordinate(engine), coordinate(engine)));
            normals->push_back(osg::Vec3(0, 0, 1));
            // Each vertex is used once, in order, so the number of corners passed in should be a
            // multiple of three: 30 make 10 triangles, 300000 make 100000.
            triangles->push_back(i);
        }
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(vertices);
        geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(triangles);
        osg::ref_ptr<osg::Geode> node = new osg::Geode;
        // Named by the number of children before this one is added, which gives part0 to part399
        // for the small geodes and part400 for the large one.
        node->setName("part" + std::to_string(group->getNumChildren()));
        node->addDrawable(geometry);
        group->addChild(node);
    };
    for (int i = 0; i < 400; ++i) geode(30);
    // Each of its two vector arrays takes 300000 times 12 bytes, 3.6 MB, and the indices another
    // 1.2 MB.
    geode(300000);
    return group;
}

struct Written {
    const char* scene;  // "golden" or "large"
    const char* extension;
    bool fast = false;  // with the plug-in's own writers registered, as in an export
};
// GoogleTest finds this by its name and argument type and shows, for example, "large.osgb fast"
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Written& w, std::ostream* out) { *out << w.scene << "." << w.extension << (w.fast ? " fast" : ""); }

class SafeWriteBytes : public testing::TestWithParam<Written> {
protected:
    void SetUp() override {
        // The process number keeps test runs going on at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("osgexport-writer-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The files stay behind after a failure so that they can be compared by hand. Taking an
        // error code, remove_all reports trouble there instead of throwing out of the teardown.
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

// Writes one scene twice with the same options object, once through writeSceneFile and once
// through osgDB, and compares the two files byte for byte.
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
    // The plug-in's writers are registered around the safe write alone, so the plain file below
    // comes from the library's writers. They are taken out before the assertion, because its early
    // return would leave them in the registry for later tests.
    if (GetParam().fast) registerFastWriters();
    const bool written = writeSceneFile(*scene, safe, *options, error);
    if (GetParam().fast) unregisterFastWriters();
    ASSERT_TRUE(written) << error;
    ASSERT_TRUE(osgDB::writeNodeFile(*scene, plain, options.get()));
    const std::string bytes = harness::readFile(safe);
    // Guards against two files that agree because both are next to empty.
    EXPECT_GT(bytes.size(), 100u);
    EXPECT_TRUE(bytes == harness::readFile(plain)) << safe << " and " << plain << " differ";
}

INSTANTIATE_TEST_SUITE_P(Scenes, SafeWriteBytes,
                         testing::Values(Written{"golden", "osg"}, Written{"golden", "osgt"}, Written{"golden", "osgb"},
                                         Written{"golden", "osgx"}, Written{"golden", "ive"}, Written{"large", "osgb"},
                                         Written{"large", "ive"}, Written{"large", "osgt"},
                                         Written{"golden", "osg", true}, Written{"golden", "osgb", true},
                                         Written{"large", "osgb", true}),
                         [](const testing::TestParamInfo<Written>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence "golden_osgb_fast" and not the form with a dot that
                             // PrintTo gives.
                             return std::string(info.param.scene) + "_" + info.param.extension +
                                    (info.param.fast ? "_fast" : "");
                         });


// A geode whose state holds a material and a texture with its image's data.
osg::ref_ptr<osg::Node> texturedScene() {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    // The image has 4 times 2 pixels of three bytes, 24 in all. The cast wraps at 256: byte 6 is
    // 222, byte 7 is 259 - 256 = 3, so neighbouring bytes differ and a shifted or shortened copy
    // would show.
    for (unsigned int i = 0; i < image->getTotalSizeInBytes(); ++i) image->data()[i] = static_cast<unsigned char>(i * 37);
    image->setFileName("checker.png");
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.2f, 0.4f, 0.6f, 0.5f));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> uvs = new osg::Vec2Array;
    for (int i = 0; i < 3; ++i) {
        // Gives the corners (0, 0), (1, 0) and (0, 1), each with a negative zero in z; together
        // with the tiny v coordinate below it tests numbers whose bits are easily changed on the
        // way.
        vertices->push_back(osg::Vec3(i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, -0.0f));
        uvs->push_back(osg::Vec2(i * 0.5f, 1e-30f));
    }
    geometry->setVertexArray(vertices);
    geometry->setTexCoordArray(0, uvs, osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::DrawElementsUInt> triangle = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (unsigned int i = 0; i < 3; ++i) triangle->push_back(i);
    geometry->addPrimitiveSet(triangle);
    osg::StateSet* state = geometry->getOrCreateStateSet();
    // Sets the texture and switches its mode on, while the material below is added as an attribute
    // only, so the state holds both kinds of entry.
    state->setTextureAttributeAndModes(0, texture);
    state->setAttribute(material);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("textured");
    geode->addDrawable(geometry);
    return geode;
}

// Every field of the objects an export is made of away from its default, beside
// objects of other classes within and around them: shared arrays and buffers, a
// subclass, absent and present lists, an empty and a full state, callbacks, bounds.
osg::ref_ptr<osg::Node> awkwardScene() {
    // Adds nothing and overrides nothing, so it still gives its class name as Geometry although
    // its C++ type is another. A writer with a short cut for plain geometries must give the same
    // bytes for it.
    struct OwnGeometry : osg::Geometry {};
    osg::ref_ptr<osg::Vec3Array> shared = new osg::Vec3Array;
    for (const osg::Vec3& corner : {osg::Vec3(1, 2, 3), osg::Vec3(-0.0f, 1e-38f, 4), osg::Vec3(5, 6, 7)}) shared->push_back(corner);
    shared->setNormalize(true);
    osg::ref_ptr<osg::VertexBufferObject> buffer = new osg::VertexBufferObject;
    buffer->setUsage(GL_DYNAMIC_DRAW);
    buffer->setCopyDataAndReleaseGLBufferObject(true);
    // The array is used by all three geometries and again as a vertex attribute, and it has a
    // buffer object with settings of its own. The writers must store array and buffer once and
    // refer back to them afterwards.
    shared->setVertexBufferObject(buffer);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("parts");
    geode->setDataVariance(osg::Object::DYNAMIC);
    geode->setInitialBound(osg::BoundingSphere(osg::Vec3(1, 2, 3), 4));
    geode->setNodeMask(0x5);
    geode->setCullingActive(false);
    geode->addDescription("kept");
    geode->setUpdateCallback(new osg::Callback);
    // The three rounds differ by index: 0 uses buffer objects and no display list, 1 carries
    // nearly all the unusual fields, and 2 is the subclass. Comparing them in one file also
    // catches state a writer carries over from one geometry to the next.
    for (int i = 0; i < 3; ++i) {
        osg::ref_ptr<osg::Geometry> geometry = i == 2 ? new OwnGeometry : new osg::Geometry;
        geometry->setName("geometry" + std::to_string(i));
        geometry->setUseVertexBufferObjects(i == 0);
        geometry->setUseDisplayList(i != 0);
        geometry->setSupportsDisplayList(i == 1);
        geometry->setVertexArray(shared);
        geometry->setNodeMask(i == 1 ? 0x3 : 0xffffffff);
        if (i == 1) {
            geometry->setInitialBound(osg::BoundingBox(-1, -2, -3, 1, 2, 3));
            const osg::Vec4 colour(0.1f, 0.2f, 0.3f, 1);
            geometry->setColorArray(new osg::Vec4Array(1, &colour), osg::Array::BIND_OVERALL);
            osg::ref_ptr<osg::Vec3Array> secondary = new osg::Vec3Array(3);
            secondary->setPreserveDataType(true);
            geometry->setSecondaryColorArray(secondary, osg::Array::BIND_PER_VERTEX);
            geometry->setFogCoordArray(new osg::FloatArray(3), osg::Array::BIND_PER_VERTEX);
            const osg::Vec2 uvs[] = {osg::Vec2(0, 1), osg::Vec2(1, 0), osg::Vec2(1, 1)};
            // Only unit 1 is filled, so the list of texture coordinates has an empty place at 0.
            // Attribute 2 below leaves two such places, 0 and 1.
            geometry->setTexCoordArray(1, new osg::Vec2Array(3, uvs));
            geometry->setVertexAttribArray(2, shared, osg::Array::BIND_PER_VERTEX);
            const GLushort lines[] = {0, 1, 1, 2};
            osg::ref_ptr<osg::DrawElementsUShort> shorts = new osg::DrawElementsUShort(GL_LINES, 4, lines);
            shorts->setNumInstances(4);
            shorts->setElementBufferObject(new osg::ElementBufferObject);
            geometry->addPrimitiveSet(shorts);
            geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 3));
            osg::StateSet* empty = geometry->getOrCreateStateSet();
            empty->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
            // Must come after the rendering hint, which fills in bin details of its own; the other
            // way round it would replace the 7 and the override set here.
            empty->setRenderBinDetails(7, "DepthSortedBin", osg::StateSet::OVERRIDE_RENDERBIN_DETAILS);
            empty->setNestRenderBins(false);
            // The state has no modes or attributes, yet it is not at its defaults: hint, bin
            // details and this user value must still be written.
            empty->setUserValue("note", 3);
        } else {
            const GLuint triangle[] = {0, 1, 2};
            geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 3, triangle));
            geometry->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        }
        geode->addDrawable(geometry);
    }
    // The first geometry is now in the geode twice, as the geode itself will be in the group
    // twice. Both second appearances have to come out as references to an object already written.
    geode->addDrawable(geode->getDrawable(0));
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(geode);
    group->addChild(new osg::Group);
    group->addChild(geode);
    return group;
}

struct BinaryWrite {
    const char* scene;    // "golden", "large", "textured" or "awkward"
    const char* options;  // the writer's option text
};
void PrintTo(const BinaryWrite& w, std::ostream* out) { *out << w.scene << " [" << w.options << "]"; }

// Works on streams in memory through writtenBy, so it compares the writers alone, without the
// registry lookup and the file sink that SafeWriteBytes goes through.
class FastOsgbWriterBytes : public testing::TestWithParam<BinaryWrite> {};

// The blocks' sizes, written once each block's end is known, the file versions with
// 32-bit sizes, compressed data and embedded images all come out as the library's.
TEST_P(FastOsgbWriterBytes, AsTheLibraryWritesThem) {
    osgDB::ReaderWriter* fast = fastOsgbWriter();
    osgDB::ReaderWriter* library = libraryWriter(kLibraryOsgbWriter);
    ASSERT_NE(fast, nullptr) << "not made for the OpenSceneGraph " << osgGetVersion() << " it runs with";
    ASSERT_NE(library, nullptr);
    const std::string scene = GetParam().scene;
    const osg::ref_ptr<osg::Node> node = scene == "golden"  ? osg::ref_ptr<osg::Node>(osgDB::readNodeFile(goldenFiles(".osg").at(0)))
                                         : scene == "large" ? largeScene()
                                         : scene == "awkward" ? awkwardScene()
                                                            : texturedScene();
    ASSERT_TRUE(node.valid());
    // The option text from the table goes to both writers in the same object, so they are asked
    // for the same version, compression and image handling.
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options(GetParam().options);
    options->setPluginStringData("fileType", "Binary");
    const std::string written = writtenBy(*fast, *node, options.get());
    EXPECT_GT(written.size(), 100u);
    EXPECT_TRUE(written == writtenBy(*library, *node, options.get()));
}

// Each scene is written with default options, and the further rows change one option at a time, so
// a failing row points at the option. The large scene takes the compressor, the awkward one two
// settings that alter the layout of the file.
INSTANTIATE_TEST_SUITE_P(Writes, FastOsgbWriterBytes,
                         testing::Values(BinaryWrite{"golden", ""}, BinaryWrite{"large", ""}, BinaryWrite{"textured", ""},
                                         BinaryWrite{"textured", "WriteImageHint=IncludeData"},
                                         BinaryWrite{"textured", "WriteImageHint=IncludeFile"},
                                         BinaryWrite{"golden", "TargetFileVersion=148"},
                                         BinaryWrite{"large", "Compressor=zlib"}, BinaryWrite{"awkward", ""},
                                         BinaryWrite{"awkward", "RobustBinaryFormat=false"},
                                         BinaryWrite{"awkward", "TargetFileVersion=155"}));

// What the .osgb writer does not write itself, the library's plug-in does: the text
// and XML forms through its extension, and reading from a stream.
TEST(FastOsgbWriter, HandsTheTextFormsAndReadingToTheLibrary) {
    osgDB::ReaderWriter* fast = fastOsgbWriter();
    osgDB::ReaderWriter* library = libraryWriter(kLibraryOsgbWriter);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(library, nullptr);
    const osg::ref_ptr<osg::Node> scene = texturedScene();
    for (const char* fileType : {"Ascii", "XML"}) {
        osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
        options->setPluginStringData("fileType", fileType);
        const std::string written = writtenBy(*fast, *scene, options.get());
        EXPECT_GT(written.size(), 100u) << fileType;
        EXPECT_TRUE(written == writtenBy(*library, *scene, options.get())) << fileType;
    }
    // Each writer reads back what it has just written without options, so its default form must be
    // one that its own readNode accepts. The geode's name shows that the right root came back.
    for (osgDB::ReaderWriter* writer : {fast, fastDotOsgWriter()}) {
        std::istringstream in(writtenBy(*writer, *scene));
        osgDB::ReaderWriter::ReadResult read = writer->readNode(in, nullptr);
        ASSERT_TRUE(read.validNode()) << writer->className();
        EXPECT_EQ(read.getNode()->getName(), "textured") << writer->className();
    }
}

// A file as the system keeps it: a write past the end leaves zeros between.
struct FileModel {
    std::string bytes;
    std::size_t at = 0;
    void write(const std::string& text) {
        // Growing first makes the replace below cover exactly as many bytes as it puts in. With 10
        // bytes held and the position at 14, writing 2 grows the string to 16 and leaves bytes 10
        // to 13 as zeros.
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
    // Claims the extension so that the registry can choose this writer for an .osgb target once it
    // stands at the front of the list.
    RandomSeeks() { supportsExtension("osgb", "random seeks"); }
    const char* className() const override { return "random seeks"; }
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options*) const override {
        std::mt19937 engine(11);
        // Gives a number from 0 to below - 1, so below must be at least 1. The engine's seed is
        // fixed, which makes a failing sequence repeatable.
        const auto pick = [&engine](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(engine); };
        // Every byte goes through here, to the stream and the model together; a write that went to
        // only one of them would put the two out of step for good.
        const auto put = [&](const std::string& text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            model.write(text);
        };
        // Kept whole: the safe write looks for it.
        const std::string mark = std::string(node.libraryName()) + "::" + node.className() + "\n";
        put(mark);
        for (int step = 0; step < 3000 && out; ++step) {
            const std::size_t kind = pick(10);
            // Of ten outcomes five write, two ask for the position and three seek, so writes of
            // all lengths end up before, after and between seeks.
            if (kind < 5) {
                // Now and then longer than the buffer.
                const std::size_t length = pick(50) == 0 ? 1000000 + pick(1500000) : 1 + pick(40);
                put(std::string(length, static_cast<char>('a' + pick(26))));
            } else if (kind < 7) {
                // Counted, not asserted, since this runs inside writeNode while the file is being
                // saved; the test looks at the count afterwards.
                if (static_cast<std::size_t>(out.tellp()) != model.at) ++misplaced;
            } else {
                // Ranges from the end of the mark to 63 bytes past the end of the file, so the
                // mark is never overwritten. With a mark of 11 bytes and 100 bytes written, the
                // target lies between 11 and 163.
                const std::size_t target = mark.size() + pick(model.bytes.size() - mark.size() + 64);
                // The same target is reached in three ways: counted from the start, from the
                // current position or from the end. Both numbers are cast to a signed type before
                // subtracting, as a step back is negative: target 90 in a file of 100 bytes is -10
                // from the end.
                const std::size_t how = pick(3);
                if (how == 0) out.seekp(static_cast<std::streamoff>(target));
                else if (how == 1) out.seekp(static_cast<std::streamoff>(target) - static_cast<std::streamoff>(model.at), std::ios::cur);
                else out.seekp(static_cast<std::streamoff>(target) - static_cast<std::streamoff>(model.bytes.size()), std::ios::end);
                // Moved only after the seek, since the relative form needs the old position. The
                // model's size stays as it is: a seek past the end makes the file longer only when
                // something is written there.
                model.at = target;
            }
        }
        return out ? WriteResult::FILE_SAVED : WriteResult("the stream failed");
    }
    // Mutable because writeNode is const, and public so that the test can read the expected bytes
    // once the write is over.
    mutable FileModel model;
    mutable int misplaced = 0;
};

TEST(SafeWriteSink, RandomWritesAndSeeksLandWhereAFileWouldPutThem) {
    const fs::path target = fs::temp_directory_path() / ("osgexport-seeks-" + std::to_string(::getpid()) + ".osgb");
    osg::ref_ptr<RandomSeeks> seeks = new RandomSeeks;
    osgDB::Registry::ReaderWriterList& list = osgDB::Registry::instance()->getReaderWriterList();
    // At the front of the list it is found before any other .osgb writer. The test's own reference
    // keeps it, and the model in it, alive after it is removed from the registry below.
    list.insert(list.begin(), seeks.get());
    osg::ref_ptr<osg::Geode> root = new osg::Geode;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    std::string error;
    const bool written = writeSceneFile(*root, target.string(), *options, error);
    // Taken out before the first assertion, whose early return would otherwise leave later tests
    // writing .osgb files with random contents.
    osgDB::Registry::instance()->removeReaderWriter(seeks.get());
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(seeks->misplaced, 0);
    // Shows that the sequence really included long writes, at least two of them, as none is longer
    // than 2.5 million bytes; with short ones alone the sink's buffer would hardly be tested.
    EXPECT_GT(seeks->model.bytes.size(), 3000000u);
    EXPECT_TRUE(harness::readFile(target.string()) == seeks->model.bytes);
    fs::remove(target);
}

}  // namespace
