/*
 * Sums up an OpenSceneGraph scene in counts, textures and defects, and tells how a scene file read
 * back differs from what was written. summarizeScene walks a graph with one visitor, and readBack
 * does the same for a file, loaded with a callback that leaves outside images unopened. When the
 * file holds animations, rigs or morphs, readBack also plays it beside the open host scene, which
 * must still be the exported one, and moves the host's current time while doing so.
 * summaryDifferences turns two summaries into lines of text, where an empty list means that
 * nothing compared differs.
 */
#include "osghost/read_back.h"

#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/NodeVisitor>
#include <osg/TexEnv>
#include <osg/Texture>
#include <osg/TriangleFunctor>
#include <osgDB/Callbacks>
#include <osgDB/Options>
#include <osgDB/ReadFile>

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MItDag.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <osg/MatrixTransform>
#include <osgAnimation/Bone>
#include <osgAnimation/MorphGeometry>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/Skeleton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export/Animation.h"
#include "export/AnimationGraph.h"

namespace {

// Its type tells an image the file refers to from one the file holds.
class ImageReadByName : public osg::Image {};

// Answers each request for an image file with an empty image that carries just the name, so a read
// neither needs the image files nor spends time decoding them. Images held in the scene file
// itself do not come through here and keep their pixels.
class NameOnlyImages : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readImage(const std::string& fileName, const osgDB::Options*) override {
        osg::ref_ptr<osg::Image> image = new ImageReadByName;
        image->setFileName(fileName);
        // The result takes its own reference, so the image outlives the local ref_ptr.
        return image.get();
    }
};

// osg::TriangleFunctor derives from this type and calls it once per triangle, having split strips,
// fans and quads: a strip of 6 vertices counts 4.
struct TriangleCounter {
    std::size_t count = 0;
    void operator()(const osg::Vec3&, const osg::Vec3&, const osg::Vec3&) { ++count; }
};

class SummaryVisitor : public osg::NodeVisitor {
public:
    // All children are visited, also those that a switch or a level of detail would hide. A node
    // with two parents is met, and counted, once for each.
    SummaryVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    // The visitor's overloads for the more special node types fall back to this one, so bones,
    // light sources and plain groups all arrive here. Without the traverse call the walk would
    // stop at this node.
    void apply(osg::Node& node) override {
        if (dynamic_cast<osgAnimation::Bone*>(&node)) ++summary.bones;
        addTextures(node.getStateSet());
        if (dynamic_cast<const osg::LightSource*>(&node)) ++summary.lights;
        traverse(node);
    }

    void apply(osg::Drawable& drawable) override {
        addTextures(drawable.getStateSet());
        osg::Geometry* geometry = drawable.asGeometry();
        if (!geometry) return;
        // Counted before checkWhole runs, so that the defect texts number the geometries from 1.
        ++summary.geometries;
        // One entry per geometry, even an empty one, keeps the position in this list equal to the
        // geometry's number less one; summaryDifferences pairs the two scenes' geometries by it.
        summary.geometryTextures.push_back(geometryTextures(*geometry));
        const osg::Array* vertices = geometry->getVertexArray();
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
        // An array bound to the whole geometry needs at least one value; with other bindings it
        // must be as long as the vertex array. 3 normals for 4 vertices give "geometry 1: 3
        // normals for 4 vertices". An absent array is no defect.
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
        // With 4 vertices the highest valid index is 3. Without a vertex array the count is 0, so
        // the first index of a set is already past it.
        for (unsigned int p = 0; p < geometry.getNumPrimitiveSets(); ++p) {
            const osg::PrimitiveSet& primitives = *geometry.getPrimitiveSet(p);
            for (unsigned int i = 0; i < primitives.getNumIndices(); ++i) {
                if (primitives.index(i) >= vertexCount) {
                    summary.defects.push_back(which() + ": index " + std::to_string(primitives.index(i)) + " past its " +
                                              std::to_string(vertexCount) + " vertices");
                    // One line per primitive set is enough; a damaged vertex array could otherwise
                    // give a line for each index.
                    break;
                }
            }
        }
    }

    // Gathers the file names of all images of all textures in a state set, each name once over the
    // whole scene and in the order first met. Images without a name share one empty entry.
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

std::string wrapName(osg::Texture::WrapMode mode) {
    switch (mode) {
        case osg::Texture::CLAMP: return "CLAMP";
        case osg::Texture::CLAMP_TO_EDGE: return "CLAMP_TO_EDGE";
        case osg::Texture::CLAMP_TO_BORDER: return "CLAMP_TO_BORDER";
        case osg::Texture::REPEAT: return "REPEAT";
        case osg::Texture::MIRROR: return "MIRROR";
    }
    // A value outside the named modes, as a damaged file may hold, is shown as its number.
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

// Pixels count only when there is data and both sides are above 0. Otherwise the image's type
// decides: ImageReadByName comes only from the read callback, so any other empty image was either
// made in memory or held by the file without its pixels.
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

// An image without pixels means different things on the two sides: in the written scene it stands
// for a file referred to by name, while in a scene read back it was stored in the file with
// nothing in it.
std::string describeContent(const TextureSummary& texture, bool readBack) {
    switch (texture.content) {
        case ImageContent::None: return "";
        case ImageContent::Pixels: return ", image " + std::to_string(texture.width) + "x" + std::to_string(texture.height);
        case ImageContent::ReadByName: return ", image by name";
        case ImageContent::NoPixels: return readBack ? ", empty image in the file" : ", image by name";
    }
    return "";
}

// Tells whether an image came back in the form its written state calls for. Pixels must return as
// pixels of the same size, so a 64x32 image that comes back by name, or as 32x32, is a difference;
// the pixel values are not compared. An image without pixels must return by name.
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

// The unit is not compared, because textureDifferences pairs the textures by unit first.
bool sameTexture(const TextureSummary& written, const TextureSummary& readBack) {
    return written.on == readBack.on && written.wrap == readBack.wrap && written.environment == readBack.environment &&
           written.image == readBack.image && imageKept(written, readBack);
}

// The pointer leads into the given vector and lasts only while that vector is left unchanged; null
// means no texture on the unit.
const TextureSummary* onUnit(const std::vector<TextureSummary>& textures, unsigned int unit) {
    for (const TextureSummary& texture : textures)
        if (texture.unit == unit) return &texture;
    return nullptr;
}

}  // namespace

// Looks only at the geometry's own state set, not at state inherited from the nodes above it. The
// list is in order of unit and skips units without a texture, so a position in it is not a unit
// number.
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
        // Only the ON bit is tested, so a mode combined with OVERRIDE still counts as on. A mode
        // that was never set comes back as INHERIT, which lacks the bit and counts as off.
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

// Gives for instance "a.png" (unit 0, on, wrap REPEAT REPEAT CLAMP, TexEnv MODULATE, image by
// name). readBack says which side the texture is from, which changes the words for an image
// without pixels.
std::string describeTexture(const TextureSummary& texture, bool readBack) {
    std::string text = texture.content == ImageContent::None ? "with no image" : "\"" + texture.image + "\"";
    text += " (unit " + std::to_string(texture.unit) + ", " + (texture.on ? "on" : "off") + ", wrap";
    for (const osg::Texture::WrapMode mode : texture.wrap) text += " " + wrapName(mode);
    text += texture.environment.empty() ? ", no TexEnv" : ", TexEnv " + texture.environment;
    return text + describeContent(texture, readBack) + ")";
}

std::vector<std::string> textureDifferences(const std::string& geometry, const std::vector<TextureSummary>& written,
                                            const std::vector<TextureSummary>& readBack) {
    // The units of both sides together, so that a texture which was lost and one which appeared
    // are both noticed. Units 0 and 1 written against 0 read back still compare unit 1, with
    // "none" on the side read back.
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

namespace {

// The keys of the export's option text that say how its motion was written; the last
// setting of a key counts, and a flag is on above 0, as the plug-in reads them.
struct AskedMotion {
    bool on = false, zUp = false, metres = false;
    // start and end count only when this is set; it stays false when the range text cannot be
    // parsed.
    bool hasRange = false;
    double start = 0, end = 0;
    std::vector<AnimationClip> clips;
};

// Splits the text at ';' and each piece at its first '='; a piece without '=' is skipped. Keys
// must match exactly, and later pieces overwrite earlier ones.
AskedMotion askedMotion(const std::string& options) {
    AskedMotion asked;
    std::istringstream pieces(options);
    for (std::string piece; std::getline(pieces, piece, ';');) {
        const std::string::size_type equals = piece.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = piece.substr(0, equals);
        std::string value = piece.substr(equals + 1);
        // The value ends at a second '=': "z_up=1=x" gives "1".
        value = value.substr(0, value.find('='));
        // Text that does not start with a number reads as 0, so "yes" leaves a flag off, as "-1"
        // does, while "2" turns it on.
        const bool on = std::strtol(value.c_str(), nullptr, 10) > 0;
        std::string why;
        if (key == "animation") asked.on = on;
        else if (key == "z_up") asked.zUp = on;
        else if (key == "metres") asked.metres = on;
        else if (key == "animation_range") asked.hasRange = parseFrameRange(value, asked.start, asked.end, why);
        else if (key == "animation_clips" && !parseClips(value, asked.clips, why)) asked.clips.clear();
    }
    return asked;
}

// Copied element by element without transposing: both libraries multiply row vectors, with the
// translation in row 3.
osg::Matrixd fromHost(const MMatrix& m) {
    osg::Matrixd out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out(i, j) = m(i, j);
    return out;
}

// Each matrix transform of the graph on each of its paths from the root, with the DAG
// path its transforms' names make ("|a|b|c").
struct PlacedTransform {
    osg::NodePath path;
    std::string dagPath;
};

// Finds the transforms that motionDifferences compares one by one. A transform reached by two
// paths is found twice, since it stands in two places.
class PlacedTransforms : public osg::NodeVisitor {
public:
    PlacedTransforms() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::MatrixTransform& node) override {
        // A skeleton's bones stand in its own space; their rigs' vertices are checked.
        if (dynamic_cast<osgAnimation::Skeleton*>(&node)) return;
        // This is the visitor's live path, which changes as the traversal goes on; found keeps a
        // copy.
        const osg::NodePath& path = getNodePath();
        std::string names;
        // Groups and other nodes that are not matrix transforms add nothing to the name: a group
        // holding transform a, which holds transform b, gives "|a|b" for b.
        for (osg::Node* step : path)
            if (dynamic_cast<osg::MatrixTransform*>(step)) names += "|" + step->getName();
        found.push_back({path, names});
        traverse(node);
    }
    std::vector<PlacedTransform> found;
};

// The frames a check looks at: the first, two between and the last, each one the
// export sampled.
std::vector<double> checkedFrames(double start, double end) {
    // The set puts the frames in order and drops duplicates, so a range of one frame is checked
    // once.
    std::set<double> frames{start, end};
    // Whole steps from the start keep the two middle frames on frames that were sampled. From 1 to
    // 24 the span is 23, the steps are 8 and 15, and the frames are 1, 9, 16 and 24. An end
    // between frames, such as 10.5, is still checked itself.
    const double span = std::floor(end - start);
    for (const double share : {1.0 / 3, 2.0 / 3}) frames.insert(start + std::round(span * share));
    return {frames.begin(), frames.end()};
}

// Six significant digits for messages; 17 give a frame back exactly.
std::string number(double value, int digits = 6) {
    std::ostringstream text;
    text.precision(digits);
    text << value;
    return text.str();
}

}  // namespace

// Writes the host's clips as "walk:1:24,run:30:48", in the scene's time unit, for use as an option
// value.
std::string sceneClips() {
    std::string text;
    const MTime::Unit unit = standin::timeUnit();
    for (const standin::Clip& clip : standin::clips()) {
        // The ',' separates clips, and ';' and '=' separate options and their values, so within a
        // name they would cut the text in the wrong place.
        std::string name = clip.name;
        for (char& c : name)
            if (c == ',' || c == ';' || c == '=') c = '_';
        text += (text.empty() ? "" : ",") + name + ":" + number(clip.start.as(unit), 17) + ":" + number(clip.end.as(unit), 17);
    }
    return text;
}

// Plays the graph and moves the host to the same frames, then compares the world matrices of the
// transforms and the world positions of deformed vertices. The result is empty when the options
// did not ask for animation or the graph has nothing to play or deform. The graph is left in the
// last pose played; the host's time is put back.
std::vector<std::string> motionDifferences(osg::Node& root, const std::string& exportOptions) {
    const AskedMotion asked = askedMotion(exportOptions);
    std::vector<std::string> differences;
    AnimationPlayback playback(root);
    if (!asked.on || (playback.animations().empty() && playback.deformed().empty())) return differences;

    // The host's transforms by their full paths; one the file names otherwise (a
    // selected transform, written below the root) by its name, which is unique here.
    std::map<std::string, MDagPath> hostPaths;
    for (MItDag dag(MItDag::kDepthFirst, MFn::kTransform); !dag.isDone(); dag.next()) {
        MDagPath path;
        if (dag.getPath(path) == MS::kSuccess) hostPaths.emplace(path.fullPathName().asChar(), path);
    }
    PlacedTransforms placed;
    root.accept(placed);
    // Points into placed.found, which must not grow from here on.
    std::vector<std::pair<const PlacedTransform*, MDagPath>> compared;
    for (const PlacedTransform& transform : placed.found) {
        const auto found = hostPaths.find(transform.dagPath);
        MDagPath path;
        if (found != hostPaths.end()) {
            path = found->second;
        } else {
            // The null test comes first, so that no function set is made on a null object. A
            // transform the host lacks is reported once and left out of the comparison.
            MObject node = standin::findNode(transform.path.back()->getName());
            if (node.isNull() || MFnDagNode(node).getPath(path) != MS::kSuccess) {
                differences.push_back(transform.dagPath + ": the host scene has no transform of this name");
                continue;
            }
        }
        compared.push_back({&transform, path});
    }

    // The host's mesh of each deformed geometry's geode, and the geometries of each.
    std::map<std::string, MDagPath> deformedMeshes;
    for (const AnimationPlayback::Deformed& deformed : playback.deformed()) {
        // Several geometries can carry one mesh's name, as when a mesh was split; it is looked up
        // once and their vertices are later gathered together.
        if (deformedMeshes.count(deformed.name)) continue;
        MObject node = standin::findNode(deformed.name);
        MDagPath path;
        if (node.isNull() || !node.hasFn(MFn::kMesh) || MFnDagNode(node).getPath(path) != MS::kSuccess) {
            differences.push_back("\"" + deformed.name + "\": the host scene has no mesh of this name");
            continue;
        }
        deformedMeshes.emplace(deformed.name, path);
    }

    const osg::BoundingSphere bound = root.getBound();
    // The diameter of the scene, taken before anything is played, is the unit for the tolerances
    // below. An empty graph has no valid bound and falls back to 1.
    const double size = bound.valid() ? 2 * bound.radius() : 1.0;
    // With row vectors this sends (x, y, z) to (x, -z, y): the host's up, (0, 1, 0), becomes (0,
    // 0, 1).
    const osg::Matrixd zUp(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    // Brings a host matrix into the file's units and axes. Only the translation is scaled, since
    // turning and scaling have no length: a translation of (100, 200, 300) becomes (1, 2, 3) in
    // metres, then (1, -3, 2) with z up.
    const auto written = [&](osg::Matrixd host) {
        if (asked.metres)
            for (int c = 0; c < 3; ++c) host(3, c) *= 0.01;
        return asked.zUp ? host * zUp : host;
    };
    const MTime::Unit unit = standin::timeUnit();
    // Kept before the loop moves the host, to be restored at the end.
    const MTime now = standin::currentTime();
    // Reads the host as it stands, so the wanted time must be set before the call.
    const auto hostPointsNow = [&](const MDagPath& path) {
        // Points in metres are scaled whole, not only their transforms' translations.
        osg::Matrixd toWorld = fromHost(path.inclusiveMatrix());
        if (asked.metres) toWorld = toWorld * osg::Matrixd::scale(0.01, 0.01, 0.01);
        if (asked.zUp) toWorld = toWorld * zUp;
        std::vector<osg::Vec3d> points;
        for (const auto& p : standin::meshData(path.node()).points) points.push_back(osg::Vec3d(p[0], p[1], p[2]) * toWorld);
        return points;
    };
    // Takes the geometries in the order of the deformed list, so that a place in the result means
    // the same vertex at each frame; checkDeformed follows vertices over the frames by it.
    const auto playedVertices = [&](const std::string& name) {
        std::vector<osg::Vec3d> vertices;
        for (const AnimationPlayback::Deformed& deformed : playback.deformed())
            if (deformed.name == name)
                for (const osg::Vec3d& v : AnimationPlayback::worldVertices(deformed)) vertices.push_back(v);
        return vertices;
    };
    // Each vertex against the host point that it follows best; ten times the keys'
    // tolerance, after a chain of bones, is a fault.
    const auto checkDeformed = [&](const std::string& name, const std::vector<std::vector<osg::Vec3d>>& vertices,
                                   const std::vector<std::vector<osg::Vec3d>>& points, const std::string& when) {
        // Dividing by the size makes the limit a share: in a scene 200 units across, a miss above
        // 0.2 is reported. An infinite miss has no useful number and is worded as "far".
        const double miss = deformationMiss(vertices, points, 1e-2 * size) / size;
        if (miss > 1e-3)
            differences.push_back(when + "the vertices of \"" + name + "\" stand " +
                                  (std::isinf(miss) ? std::string("far") : number(miss, 3) + " (a share of the scene's size)") +
                                  " from the host's points");
    };
    // Without an animation, the pose the file holds is the host's at its current frame.
    if (playback.animations().empty()) {
        playback.pose();
        for (const auto& [name, path] : deformedMeshes)
            checkDeformed(name, {playedVertices(name)}, {hostPointsNow(path)}, "");
        // The host's time has not been moved yet, so there is nothing to restore.
        return differences;
    }
    std::set<std::string> reported;  // a transform once per animation
    for (const std::string& animation : playback.animations()) {
        // A clip with the animation's name decides its frames, before the range in the options,
        // and that before the host's playback range. With a range of 1 to 100 and a clip walk from
        // 30 to 48, the animation walk is checked at 30, 36, 42 and 48.
        double start = asked.hasRange ? asked.start : standin::playbackStart().as(unit);
        double end = asked.hasRange ? asked.end : standin::playbackEnd().as(unit);
        for (const AnimationClip& clip : asked.clips)
            if (clip.name == animation) start = clip.start, end = clip.end;
        // Per mesh, the played vertices and the host's points at each frame.
        std::map<std::string, std::vector<std::vector<osg::Vec3d>>> played, hostPoints;
        const std::vector<double> frames = checkedFrames(start, end);
        for (const double frame : frames) {
            // An animation in the file starts at 0 seconds, while the host counts absolute frames.
            // At 24 frames a second, frame 36 of a clip that starts at 30 is played at 0.25
            // seconds. Both sides must be moved before anything below reads them.
            playback.play(animation, MTime(frame - start, unit).as(MTime::kSeconds));
            standin::setCurrentTime(MTime(frame, unit));
            for (const auto& [name, path] : deformedMeshes) {
                played[name].push_back(playedVertices(name));
                hostPoints[name].push_back(hostPointsNow(path));
            }
            for (const auto& [transform, path] : compared) {
                const osg::Matrixd host = written(fromHost(path.inclusiveMatrix()));
                // Inside this loop the name hides the map of played vertices declared above.
                const osg::Matrixd played = osg::computeLocalToWorld(transform->path);
                // Keys may miss a sample by 1e-4 of the scene's size; ten times that,
                // through a chain of transforms, is a fault.
                double off = 0, turnScale = 1;
                // The entries for turning and scaling are measured against the largest of them,
                // but at least 1. With a scale of 50, an entry that is 0.04 off counts as 0.0008
                // and passes.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) turnScale = std::max(turnScale, std::abs(host(i, j)));
                // A translation is measured against the scene's size or the transform's distance
                // from the origin, whichever is greater. In a scene of size 10, a transform 500
                // units out that is 0.2 off counts as 0.0004, not 0.02.
                const double reach = std::max(size, host.getTrans().length());
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 3; ++j)
                        off = std::max(off, std::abs(played(i, j) - host(i, j)) / (i == 3 ? reach : turnScale));
                // The key is inserted only once the limit is passed, so a transform that is right
                // at the first frames can still be reported later, with the first frame where it
                // fails.
                if (off > 1e-3 && reported.insert(animation + "\n" + transform->dagPath).second)
                    differences.push_back("animation \"" + animation + "\", frame " + number(frame) + ": " +
                                          transform->dagPath + " stands " + number(off, 3) +
                                          " (a share of the scene's size) from where the host puts it");
            }
        }
        // Done after the frame loop because a vertex is matched to a host point by its positions
        // over all the checked frames, not frame by frame.
        for (const auto& [name, vertices] : played)
            checkDeformed(name, vertices, hostPoints[name],
                          "animation \"" + animation + "\", frames " + number(frames.front()) + " to " +
                              number(frames.back()) + ": ");
    }
    standin::setCurrentTime(now);
    return differences;
}

// Returns null when the file cannot be read. Other images the reader asks for go through
// NameOnlyImages, which the options keep alive during the read.
osg::ref_ptr<osg::Node> readSceneFile(const std::string& path) {
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setReadFileCallback(new NameOnlyImages);
    return osgDB::readRefNodeFile(path, options.get());
}

// Returns nothing when the file cannot be read; a damaged file that still loads gives a summary
// with defects.
std::optional<SceneFileSummary> readBack(const std::string& path, const std::string& exportOptions) {
    osg::ref_ptr<osg::Node> root = readSceneFile(path);
    if (!root) return std::nullopt;
    SceneFileSummary summary = summarizeScene(*root);
    // The summary comes first: its counts decide whether there is motion to check, and the check
    // then poses the graph.
    if (summary.animations + summary.rigs + summary.morphs > 0) summary.motion = motionDifferences(*root, exportOptions);
    return summary;
}

SceneFileSummary summarizeScene(const osg::Node& root) {
    SummaryVisitor visitor;
    // OpenSceneGraph's traversal is not const; the summary visitor changes nothing.
    osg::Node& graph = const_cast<osg::Node&>(root);
    graph.accept(visitor);
    const AnimationCount count = countAnimation(root);
    visitor.summary.animations = count.animations;
    visitor.summary.animationKeys = count.keys;
    const AnimationPlayback playback(graph);
    if (count.animations > 0) {
        // A set, so that a transform driven by several channels counts once. Bones are left out,
        // having a count of their own.
        std::set<const osg::Node*> driven;
        for (const AnimationPlayback::Driven& transform : playback.driven())
            if (!dynamic_cast<const osgAnimation::Bone*>(transform.node)) driven.insert(transform.node);
        visitor.summary.animatedTransforms = driven.size();
    }
    for (const AnimationPlayback::Deformed& deformed : playback.deformed()) {
        const auto* rig = dynamic_cast<const osgAnimation::RigGeometry*>(deformed.geometry);
        if (rig) ++visitor.summary.rigs;
        // A rig can deform a morph, which is then its source geometry; such a geometry counts both
        // as a rig and as a morph.
        if (dynamic_cast<const osgAnimation::MorphGeometry*>(rig ? rig->getSourceGeometry() : deformed.geometry))
            ++visitor.summary.morphs;
    }
    return visitor.summary;
}

// The lines say "written" for the first summary and "read back" for the second, so the order of
// the arguments matters.
std::vector<std::string> summaryDifferences(const SceneFileSummary& written, const SceneFileSummary& readBack) {
    std::vector<std::string> differences;
    auto compare = [&](const char* what, const std::string& before, const std::string& after) {
        if (before != after) differences.push_back(std::string(what) + ": " + before + " written, " + after + " read back");
    };
    compare("geometries", std::to_string(written.geometries), std::to_string(readBack.geometries));
    compare("triangles", std::to_string(written.triangles), std::to_string(readBack.triangles));
    compare("vertices", std::to_string(written.vertices), std::to_string(readBack.vertices));
    compare("animations", std::to_string(written.animations), std::to_string(readBack.animations));
    compare("animated transforms", std::to_string(written.animatedTransforms),
            std::to_string(readBack.animatedTransforms));
    compare("animation keys", std::to_string(written.animationKeys), std::to_string(readBack.animationKeys));
    compare("lights", std::to_string(written.lights), std::to_string(readBack.lights));
    compare("bones", std::to_string(written.bones), std::to_string(readBack.bones));
    compare("rig geometries", std::to_string(written.rigs), std::to_string(readBack.rigs));
    compare("morph geometries", std::to_string(written.morphs), std::to_string(readBack.morphs));
    // When the numbers of geometries differ, which has its own line above, only those present on
    // both sides are compared. Geometries are paired by position, so one missing in the middle
    // shifts the pairs after it.
    const std::size_t both = std::min(written.geometryTextures.size(), readBack.geometryTextures.size());
    for (std::size_t i = 0; i < both; ++i)
        for (std::string& line : textureDifferences("geometry " + std::to_string(i + 1), written.geometryTextures[i],
                                                    readBack.geometryTextures[i]))
            differences.push_back(std::move(line));
    // Defects are compared by their text, geometry number included. One found on both sides was
    // already in the written scene and is no difference.
    for (const std::string& defect : readBack.defects)
        if (!listedIn(written.defects, defect)) differences.push_back("read back, not written: " + defect);
    for (const std::string& defect : written.defects)
        if (!listedIn(readBack.defects, defect)) differences.push_back("written, not read back: " + defect);
    // These lines already compare the file with the host scene, so they are taken over without a
    // counterpart in the written summary.
    for (const std::string& line : readBack.motion) differences.push_back(line);
    return differences;
}
