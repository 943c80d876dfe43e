/*
 * Reads a scene file back through OpenSceneGraph, sums up a scene graph and puts into words where
 * two such summaries differ. Reading installs a callback that answers each image request with an
 * empty image carrying just the name, so no image file is opened. One visitor then walks the graph
 * and gathers counts, textures and defects into a summary, the same way for a scene in memory and
 * for one read from a file. The comparison takes the written summary first and the read one
 * second, pairs geometries by their place in the walk and textures by unit, and returns one line
 * of text per difference.
 */
#include "osghost/read_back.h"

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/TexEnv>
#include <osg/Texture>
#include <osg/TriangleFunctor>
#include <osgDB/Callbacks>
#include <osgDB/Options>
#include <osgDB/ReadFile>

#include <algorithm>
#include <string>

namespace {

// Its type tells an image the file refers to from one the file holds.
class ImageReadByName : public osg::Image {};

// Only readImage is replaced, so nodes are still read in the usual way while the images they refer
// to come back as placeholders. A missing image file therefore cannot change the result.
class NameOnlyImages : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readImage(const std::string& fileName, const osgDB::Options*) override {
        osg::ref_ptr<osg::Image> image = new ImageReadByName;
        image->setFileName(fileName);
        // The read result takes its own reference to the image, so it outlives the local pointer.
        return image.get();
    }
};

// TriangleFunctor breaks strips, fans and quads into triangles and calls this for each one: a
// plain strip of 5 vertices adds 3. Points and lines add nothing.
struct TriangleCounter {
    std::size_t count = 0;
    void operator()(const osg::Vec3&, const osg::Vec3&, const osg::Vec3&) { ++count; }
};

// Walks all children, also those a switch has turned off. A geometry under two parents is met, and
// counted, once for each path to it.
class SummaryVisitor : public osg::NodeVisitor {
public:
    SummaryVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    void apply(osg::Node& node) override {
        addTextures(node.getStateSet());
        traverse(node);
    }

    // The count is raised and the texture list appended together, so geometryTextures[i] belongs
    // to the geometry that the messages call i + 1. A drawable that is not a geometry adds its
    // textures to the scene's list but is not counted.
    void apply(osg::Drawable& drawable) override {
        addTextures(drawable.getStateSet());
        osg::Geometry* geometry = drawable.asGeometry();
        if (!geometry) return;
        ++summary.geometries;
        summary.geometryTextures.push_back(geometryTextures(*geometry));
        const osg::Array* vertices = geometry->getVertexArray();
        // Without a vertex array the count is 0, so checkWhole then reports every primitive set
        // that has an index.
        const std::size_t vertexCount = vertices ? vertices->getNumElements() : 0;
        summary.vertices += vertexCount;
        checkWhole(*geometry, vertexCount);
        osg::TriangleFunctor<TriangleCounter> counter;
        geometry->accept(counter);
        summary.triangles += counter.count;
    }

    SceneFileSummary summary;

private:
    // A text reader skips what it cannot read (a "nan"), so a damaged file reads back
    // with arrays of the wrong length rather than not at all.
    void checkWhole(const osg::Geometry& geometry, std::size_t vertexCount) {
        // The texts are made only for a defect: a scene has as many geometries as sets.
        const auto which = [this] { return "geometry " + std::to_string(summary.geometries); };
        // An absent array is no defect. One bound to the whole geometry needs at least one
        // element; with any other binding the length must equal the vertex count, so 23 normals on
        // 24 vertices give "geometry 1: 23 normals for 24 vertices".
        const auto checkArray = [&](const osg::Array* array, const auto& what) {
            if (!array) return;
            const std::size_t n = array->getNumElements();
            if (array->getBinding() == osg::Array::BIND_OVERALL) {
                if (n == 0) summary.defects.push_back(which() + ": no " + what() + " for the whole geometry");
            } else if (n != vertexCount) {
                summary.defects.push_back(which() + ": " + std::to_string(n) + " " + what() + " for " +
                                          std::to_string(vertexCount) + " vertices");
            }
        };
        checkArray(geometry.getNormalArray(), [] { return std::string("normals"); });
        checkArray(geometry.getColorArray(), [] { return std::string("colours"); });
        for (unsigned int unit = 0; unit < geometry.getNumTexCoordArrays(); ++unit)
            checkArray(geometry.getTexCoordArray(unit),
                       [unit] { return "texture coordinates (unit " + std::to_string(unit) + ")"; });
        for (unsigned int p = 0; p < geometry.getNumPrimitiveSets(); ++p) {
            const osg::PrimitiveSet& primitives = *geometry.getPrimitiveSet(p);
            for (unsigned int i = 0; i < primitives.getNumIndices(); ++i) {
                // Valid indices run from 0 to vertexCount - 1: with 4 vertices, index 4 is already
                // past the end. The break limits the report to the first bad index of each
                // primitive set, so a badly damaged set does not flood the list.
                if (primitives.index(i) >= vertexCount) {
                    summary.defects.push_back(which() + ": index " + std::to_string(primitives.index(i)) + " past its " +
                                              std::to_string(vertexCount) + " vertices");
                    break;
                }
            }
        }
    }

    // Called for nodes and drawables alike, so textures set on a parent node are found too. Names
    // are listed once each, in the order they are first met.
    void addTextures(const osg::StateSet* state) {
        if (!state) return;
        for (unsigned int unit = 0; unit < state->getNumTextureAttributeLists(); ++unit) {
            const auto* texture = dynamic_cast<const osg::Texture*>(
                state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
            if (!texture) continue;
            for (unsigned int i = 0; i < texture->getNumImages(); ++i) {
                const osg::Image* image = texture->getImage(i);
                if (!image) continue;
                auto& names = summary.textures;
                if (std::find(names.begin(), names.end(), image->getFileName()) == names.end())
                    names.push_back(image->getFileName());
            }
        }
    }
};

bool listedIn(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// A value outside the named modes is shown as its number, so two different unknown modes still
// read differently in a message.
std::string wrapName(osg::Texture::WrapMode mode) {
    switch (mode) {
        case osg::Texture::CLAMP: return "CLAMP";
        case osg::Texture::CLAMP_TO_EDGE: return "CLAMP_TO_EDGE";
        case osg::Texture::CLAMP_TO_BORDER: return "CLAMP_TO_BORDER";
        case osg::Texture::REPEAT: return "REPEAT";
        case osg::Texture::MIRROR: return "MIRROR";
    }
    return std::to_string(static_cast<int>(mode));
}

std::string environmentName(const osg::TexEnv& environment) {
    switch (environment.getMode()) {
        case osg::TexEnv::DECAL: return "DECAL";
        case osg::TexEnv::MODULATE: return "MODULATE";
        case osg::TexEnv::BLEND: return "BLEND";
        case osg::TexEnv::REPLACE: return "REPLACE";
        case osg::TexEnv::ADD: return "ADD";
    }
    return std::to_string(static_cast<int>(environment.getMode()));
}

// An image counts as having pixels only with data and a positive width and height. For the others
// the type decides: the placeholder made by NameOnlyImages means the file names an image, and any
// other type means an image object without pixels.
void readImage(const osg::Image& image, TextureSummary& texture) {
    texture.image = image.getFileName();
    if (image.data() && image.s() > 0 && image.t() > 0) {
        texture.content = ImageContent::Pixels;
        texture.width = image.s();
        texture.height = image.t();
    } else {
        texture.content = dynamic_cast<const ImageReadByName*>(&image) ? ImageContent::ReadByName : ImageContent::NoPixels;
    }
}

std::string describeContent(const TextureSummary& texture, bool readBack) {
    switch (texture.content) {
        case ImageContent::None: return "";
        case ImageContent::Pixels: return ", image " + std::to_string(texture.width) + "x" + std::to_string(texture.height);
        case ImageContent::ReadByName: return ", image by name";
        // The same state means two things. In the scene being written, an image without pixels
        // stands for a reference by name; in the scene read back, a reference would have been a
        // placeholder, so this is an empty image stored in the file.
        case ImageContent::NoPixels: return readBack ? ", empty image in the file" : ", image by name";
    }
    return "";
}

// Compares the kind of image and, for pixels, the size: 256x128 must return as 256x128, but the
// pixel values are not compared. An image without pixels must come back as a reference by name, so
// NoPixels on the read side never matches.
bool imageKept(const TextureSummary& written, const TextureSummary& readBack) {
    switch (written.content) {
        case ImageContent::None: return readBack.content == ImageContent::None;
        case ImageContent::Pixels:
            return readBack.content == ImageContent::Pixels && readBack.width == written.width &&
                   readBack.height == written.height;
        case ImageContent::ReadByName:
        case ImageContent::NoPixels: return readBack.content == ImageContent::ReadByName;
    }
    return false;
}

// The unit is not compared here, because the caller has already looked up both textures by the
// same unit.
bool sameTexture(const TextureSummary& written, const TextureSummary& readBack) {
    return written.on == readBack.on && written.wrap == readBack.wrap && written.environment == readBack.environment &&
           written.image == readBack.image && imageKept(written, readBack);
}

// The result points into the given vector, so it holds only while that vector is alive and
// unchanged. It is null when the unit has no texture.
const TextureSummary* onUnit(const std::vector<TextureSummary>& textures, unsigned int unit) {
    for (const TextureSummary& texture : textures)
        if (texture.unit == unit) return &texture;
    return nullptr;
}

}  // namespace

// Looks at the geometry's own state set only; a texture inherited from a parent node is not
// listed. Units without a texture are skipped, so an entry's position can differ from its unit and
// the unit is stored with it.
std::vector<TextureSummary> geometryTextures(const osg::Geometry& geometry) {
    std::vector<TextureSummary> textures;
    const osg::StateSet* state = geometry.getStateSet();
    if (!state) return textures;
    for (unsigned int unit = 0; unit < state->getNumTextureAttributeLists(); ++unit) {
        const auto* texture =
            dynamic_cast<const osg::Texture*>(state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
        if (!texture) continue;
        TextureSummary summary;
        summary.unit = unit;
        // The mode is a set of bits: ON may be joined by OVERRIDE or PROTECTED, so testing for
        // equality with ON would miss those.
        summary.on = (state->getTextureMode(unit, GL_TEXTURE_2D) & osg::StateAttribute::ON) != 0;
        summary.wrap = {texture->getWrap(osg::Texture::WRAP_S), texture->getWrap(osg::Texture::WRAP_T),
                        texture->getWrap(osg::Texture::WRAP_R)};
        if (const auto* environment =
                dynamic_cast<const osg::TexEnv*>(state->getTextureAttribute(unit, osg::StateAttribute::TEXENV)))
            summary.environment = environmentName(*environment);
        // The export's textures are 2-D, with one image.
        if (const osg::Image* image = texture->getNumImages() > 0 ? texture->getImage(0) : nullptr)
            readImage(*image, summary);
        textures.push_back(summary);
    }
    return textures;
}

// A full result reads: "a.png" (unit 0, on, wrap REPEAT REPEAT CLAMP, TexEnv MODULATE, image
// 64x64). The wrap modes are in the order S, T, R.
std::string describeTexture(const TextureSummary& texture, bool readBack) {
    std::string text = texture.content == ImageContent::None ? "with no image" : "\"" + texture.image + "\"";
    text += " (unit " + std::to_string(texture.unit) + ", " + (texture.on ? "on" : "off") + ", wrap";
    for (const osg::Texture::WrapMode mode : texture.wrap) text += " " + wrapName(mode);
    text += texture.environment.empty() ? ", no TexEnv" : ", TexEnv " + texture.environment;
    return text + describeContent(texture, readBack) + ")";
}

std::vector<std::string> textureDifferences(const std::string& geometry, const std::vector<TextureSummary>& written,
                                            const std::vector<TextureSummary>& readBack) {
    // Units come from both lists, so a lost texture and an added one are both seen. With units 0
    // and 1 written and 0 and 2 read back, units 1 and 2 each give a line, and unit 0 only if its
    // textures differ.
    std::vector<unsigned int> units;
    for (const auto* textures : {&written, &readBack})
        for (const TextureSummary& texture : *textures)
            if (std::find(units.begin(), units.end(), texture.unit) == units.end()) units.push_back(texture.unit);
    std::sort(units.begin(), units.end());
    std::vector<std::string> differences;
    for (const unsigned int unit : units) {
        const TextureSummary* before = onUnit(written, unit);
        const TextureSummary* after = onUnit(readBack, unit);
        if (before && after && sameTexture(*before, *after)) continue;
        differences.push_back(geometry + ": " +
                              (before ? "texture " + describeTexture(*before, false)
                                      : "no texture on unit " + std::to_string(unit)) +
                              " written, " + (after ? describeTexture(*after, true) : "none") + " read back");
    }
    return differences;
}

osg::ref_ptr<osg::Node> readSceneFile(const std::string& path) {
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setReadFileCallback(new NameOnlyImages);
    return osgDB::readRefNodeFile(path, options.get());
}

// A file that cannot be read gives no value, which keeps it apart from a readable file with an
// empty scene.
std::optional<SceneFileSummary> readBack(const std::string& path) {
    osg::ref_ptr<osg::Node> root = readSceneFile(path);
    if (!root) return std::nullopt;
    return summarizeScene(*root);
}

SceneFileSummary summarizeScene(const osg::Node& root) {
    SummaryVisitor visitor;
    // OpenSceneGraph's traversal is not const; the summary visitor changes nothing.
    const_cast<osg::Node&>(root).accept(visitor);
    return visitor.summary;
}

// An empty result means that no difference was found in what the summaries compare.
std::vector<std::string> summaryDifferences(const SceneFileSummary& written, const SceneFileSummary& readBack) {
    std::vector<std::string> differences;
    auto compare = [&](const char* what, const std::string& before, const std::string& after) {
        if (before != after) differences.push_back(std::string(what) + ": " + before + " written, " + after + " read back");
    };
    compare("geometries", std::to_string(written.geometries), std::to_string(readBack.geometries));
    compare("triangles", std::to_string(written.triangles), std::to_string(readBack.triangles));
    compare("vertices", std::to_string(written.vertices), std::to_string(readBack.vertices));
    // With 3 geometries written and 2 read back, only the first 2 pairs are compared; the count
    // line above reports the rest. If an early geometry was lost, the later ones are paired one
    // place off and may give lines of their own.
    const std::size_t both = std::min(written.geometryTextures.size(), readBack.geometryTextures.size());
    for (std::size_t i = 0; i < both; ++i)
        for (std::string& line : textureDifferences("geometry " + std::to_string(i + 1), written.geometryTextures[i],
                                                    readBack.geometryTextures[i]))
            differences.push_back(std::move(line));
    // Defects are matched by their whole text, geometry number included. One present on both sides
    // was already in the written scene, so it is not reported as a difference.
    for (const std::string& defect : readBack.defects)
        if (!listedIn(written.defects, defect)) differences.push_back("read back, not written: " + defect);
    for (const std::string& defect : written.defects)
        if (!listedIn(readBack.defects, defect)) differences.push_back("written, not read back: " + defect);
    return differences;
}
