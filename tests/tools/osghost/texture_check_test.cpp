// The read-back check sees each geometry's texture: a file that lost one in writing,
// or any part of one, reads back other than the graph it was written from.
#include "osghost/read_back.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

osg::ref_ptr<osg::Geometry> triangle() {
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3& v : {osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0), osg::Vec3(0, 1, 0)}) vertices->push_back(v);
    osg::ref_ptr<osg::DrawElementsUInt> indices = new osg::DrawElementsUInt(osg::PrimitiveSet::TRIANGLES);
    for (unsigned int i : {0, 1, 2}) indices->push_back(i);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    geometry->addPrimitiveSet(indices);
    return geometry;
}

// Two geometries, the first textured as the export textures a set; its image holds
// 4x4 pixels or, as the export makes it, only its file name.
osg::ref_ptr<osg::Geode> firstOfTwoTextured(bool pixels) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    if (pixels) image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    image->setFileName("checker.png");
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
    for (auto which : {osg::Texture::WRAP_S, osg::Texture::WRAP_T, osg::Texture::WRAP_R})
        texture->setWrap(which, osg::Texture::REPEAT);
    osg::ref_ptr<osg::Geometry> textured = triangle();
    osg::StateSet* state = textured->getOrCreateStateSet();
    state->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    state->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::REPLACE));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(textured);
    geode->addDrawable(triangle());
    return geode;
}

osg::Texture* textureOf(osg::StateSet& state) {
    return static_cast<osg::Texture*>(state.getTextureAttribute(0, osg::StateAttribute::TEXTURE));
}

const std::string kWrittenByName =
    "geometry 1: texture \"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, image by name) written, ";
const std::string kWrittenWithPixels =
    "geometry 1: texture \"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, image 4x4) written, ";

struct LossCase {
    const char* name;
    bool pixels;                                   // the written image holds pixel data
    std::function<void(osg::StateSet&)> change;    // made to the first geometry of a copy
    const char* extension;                         // the copy is written in this format
    const char* writerOptions;
    std::vector<std::string> differences;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class TextureLoss : public testing::TestWithParam<LossCase> {};

// The copy stands for what a file holds: written and read back, it is compared with
// the graph as --verify compares a file with the graph written to it.
TEST_P(TextureLoss, IsOneLineNamingTheGeometry) {
    const LossCase& c = GetParam();
    TempDir dir;
    const osg::ref_ptr<osg::Geode> written = firstOfTwoTextured(c.pixels);
    const osg::ref_ptr<osg::Geode> copy = osg::clone(written.get(), osg::CopyOp::DEEP_COPY_ALL);
    if (c.change) c.change(*copy->getDrawable(0)->getStateSet());
    const std::string path = dir.file(std::string("copy.") + c.extension);
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options(c.writerOptions);
    ASSERT_TRUE(osgDB::writeNodeFile(*copy, path, options.get()));
    const std::optional<SceneFileSummary> file = readBack(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(summaryDifferences(summarizeScene(*written), *file), c.differences);
}

const char* const kNoOptions = "";
const char* const kEmbedImages = "WriteImageHint=IncludeData";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureLoss,
    testing::Values(
        LossCase{"Unchanged", false, nullptr, "osg", kNoOptions, {}},
        LossCase{"TextureRemoved", false,
                 [](osg::StateSet& s) { s.removeTextureAttribute(0, osg::StateAttribute::TEXTURE); }, "osg", kNoOptions,
                 {kWrittenByName + "none read back"}},
        LossCase{"ModeOff", false,
                 [](osg::StateSet& s) { s.setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF); }, "osg", kNoOptions,
                 {kWrittenByName + "\"checker.png\" (unit 0, off, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, "
                                   "image by name) read back"}},
        LossCase{"WrapChanged", false,
                 [](osg::StateSet& s) { textureOf(s)->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE); },
                 "osg", kNoOptions,
                 {kWrittenByName + "\"checker.png\" (unit 0, on, wrap REPEAT CLAMP_TO_EDGE REPEAT, TexEnv REPLACE, "
                                   "image by name) read back"}},
        LossCase{"ImageRenamed", false, [](osg::StateSet& s) { textureOf(s)->getImage(0)->setFileName("other.png"); },
                 "osg", kNoOptions,
                 {kWrittenByName + "\"other.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, "
                                   "image by name) read back"}},
        LossCase{"EnvironmentRemoved", false,
                 [](osg::StateSet& s) { s.removeTextureAttribute(0, osg::StateAttribute::TEXENV); }, "osg", kNoOptions,
                 {kWrittenByName + "\"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, no TexEnv, "
                                   "image by name) read back"}},
        // What .ive does by default: the file holds an empty image where the graph
        // named one, and no viewer loads the image file.
        LossCase{"EmptyImageInPlaceOfTheName", false, nullptr, "ive", kNoOptions,
                 {kWrittenByName + "\"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, "
                                   "empty image in the file) read back"}},
        // .osg names an image and leaves its pixels out.
        LossCase{"PixelsLost", true, nullptr, "osg", kNoOptions,
                 {kWrittenWithPixels + "\"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, "
                                       "image by name) read back"}},
        LossCase{"PixelsKept", true, nullptr, "osgb", kEmbedImages, {}}),
    [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// A quad of two triangles, a plain red one and a textured one, with the PNG it names.
std::string texturedTwoMaterialModel(const TempDir& dir) {
    writeText(dir.file("quad.obj"),
              "mtllib quad.mtl\no quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
              "usemtl plain\nf 1/1 2/2 3/3\nusemtl checker\nf 1/1 3/3 4/4\n");
    writeText(dir.file("quad.mtl"), "newmtl plain\nKd 1 0 0\nnewmtl checker\nKd 1 1 1\nmap_Kd checker.png\n");
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) image->data(x, y)[c] = (x + y) % 2 ? 255 : 0;
    if (!osgDB::writeImageFile(*image, dir.file("checker.png"))) throw std::runtime_error("cannot write checker.png");
    return dir.file("quad.obj");
}

struct ExportCase {
    std::string extension;
    bool embed;  // embed_textures: the image's pixels go into the file (.osg copies it beside instead)
};

std::string caseName(const ExportCase& c) { return c.extension + (c.embed ? "Embedded" : ""); }
void PrintTo(const ExportCase& c, std::ostream* out) { *out << caseName(c); }

class TexturedExport : public testing::TestWithParam<ExportCase> {};

// Through osghost's own check and in the file: the textured geometry keeps its texture
// as the export made it, and a viewer that opens the file finds the image.
TEST_P(TexturedExport, KeepsEachGeometrysTextureInTheFile) {
    const ExportCase& c = GetParam();
    TempDir dir;
    const std::string output = dir.file("out." + c.extension);
    std::vector<std::string> args{"export", "--verify", texturedTwoMaterialModel(dir), output};
    if (c.embed) args.insert(args.begin() + 1, {"--options", "texture_repeat_mode=1;embed_textures=1"});
    const RunResult run = runOsghost(args, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;

    std::vector<TextureSummary> expected = defaultExportTextures("checker.png");
    if (c.embed && c.extension != "osg") {
        expected[0].content = ImageContent::Pixels;
        expected[0].width = expected[0].height = 4;
    }
    const std::optional<SceneFileSummary> file = readBack(output);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->geometryTextures.size(), 2u);
    EXPECT_EQ(textureDifferences("geometry 1", {}, file->geometryTextures[0]), std::vector<std::string>{});
    EXPECT_EQ(textureDifferences("geometry 2", expected, file->geometryTextures[1]), std::vector<std::string>{});

    const osg::ref_ptr<osg::Node> viewed = osgDB::readRefNodeFile(output);
    ASSERT_TRUE(viewed);
    const SceneFileSummary seen = summarizeScene(*viewed);
    ASSERT_EQ(seen.geometryTextures.size(), 2u);
    ASSERT_EQ(seen.geometryTextures[1].size(), 1u);
    EXPECT_EQ(describeTexture(seen.geometryTextures[1][0], true),
              "\"checker.png\" (unit 0, on, wrap REPEAT REPEAT REPEAT, TexEnv REPLACE, image 4x4)");
}

INSTANTIATE_TEST_SUITE_P(Formats, TexturedExport,
                         testing::Values(ExportCase{"osg", false}, ExportCase{"osgt", false}, ExportCase{"osgb", false},
                                         ExportCase{"osgx", false}, ExportCase{"ive", false}, ExportCase{"osg", true},
                                         ExportCase{"osgt", true}, ExportCase{"osgb", true}, ExportCase{"osgx", true},
                                         ExportCase{"ive", true}),
                         [](const testing::TestParamInfo<ExportCase>& info) { return caseName(info.param); });

}  // namespace
