#pragma once
// What a written scene file holds: read back with OpenSceneGraph's reader, or taken
// from the scene graph it was written from.
#include <osg/Geometry>
#include <osg/Node>
#include <osg/Texture>
#include <osg/ref_ptr>

#include <array>
#include <optional>
#include <string>
#include <vector>

// What a texture's image holds.
enum class ImageContent {
    None,        // the texture has no image
    Pixels,      // pixel data of width x height
    ReadByName,  // only its file name: the file refers to the image, and readSceneFile named it unloaded
    // No pixels and not read by name. In a graph: an image that names its file, to be
    // written by name. Read back: an empty image that the file holds in its place.
    NoPixels,
};

// A texture unit of a geometry's state set that holds a texture.
struct TextureSummary {
    unsigned int unit = 0;
    bool on = false;  // GL_TEXTURE_2D is on for the unit
    std::array<osg::Texture::WrapMode, 3> wrap{};  // S, T, R
    std::string environment;  // the unit's texture environment mode ("REPLACE"); empty without one
    std::string image;        // the image's file name
    ImageContent content = ImageContent::None;
    int width = 0, height = 0;  // with Pixels
};

struct SceneFileSummary {
    std::size_t geometries = 0;
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    std::vector<std::string> textures;  // image file names, each once, in order met
    // Per geometry in traversal order ("geometry N" is [N - 1]), its textures by unit;
    // empty for a geometry without one.
    std::vector<std::vector<TextureSummary>> geometryTextures;
    // What keeps the file from reading back as it was written: an array whose length
    // is not the vertex count, an index past the vertices. Empty when it is whole.
    std::vector<std::string> defects;
    // Its osgAnimation animations, the transforms their callbacks drive (each node once)
    // and the keys of their channels.
    std::size_t animations = 0;
    std::size_t animatedTransforms = 0;
    std::size_t animationKeys = 0;
    std::size_t lights = 0;  // its light sources
    // Its osgAnimation bones, and the geometries its skins and blend shapes deform
    // (RigGeometry; MorphGeometry, a rig's source among them).
    std::size_t bones = 0, rigs = 0, morphs = 0;
    // Read back with the export's option text: where its transforms and the vertices of
    // its rigs and morphs, each animation played with osgAnimation, stand other than the
    // host scene puts them, one line each, naming the transform or the mesh. Empty when
    // they stand where they should.
    std::vector<std::string> motion;
};

// The file's scene graph, or null. Images the file refers to are named but not loaded
// (ImageContent::ReadByName): the exported file names them without a directory, so
// they are seldom beside it, and a missing image would otherwise vanish from its texture.
osg::ref_ptr<osg::Node> readSceneFile(const std::string& path);

// Empty when OpenSceneGraph cannot read the file. With the option text the export was
// given, and animation=1 in it, the file's motion is checked against the host scene
// (its time is set back afterwards).
std::optional<SceneFileSummary> readBack(const std::string& path, const std::string& exportOptions = "");

// The host scene's clips (a model's animations) as the value of the option
// animation_clips, "NAME:START:END,..." in the scene's frames, with the characters that
// would end a clip, a key or its value in a name made '_'; empty without clips.
std::string sceneClips();

// Where the matrix transforms of root, each animation played with osgAnimation at a few
// of its frames, stand other than the host scene's transforms of their names at those
// frames, and the vertices of its rigs and morphs, deformed by osgAnimation's software
// deformers, other than the points of the host's meshes of their geodes' names, as the
// export's options (z_up, metres, animation_range, animation_clips) write them; empty
// without animation=1 in them or without animation in root.
std::vector<std::string> motionDifferences(osg::Node& root, const std::string& exportOptions);

// The summary of a scene graph in memory, as readBack gives it for a file.
SceneFileSummary summarizeScene(const osg::Node& root);

// The textures of the geometry's own state set, by unit.
std::vector<TextureSummary> geometryTextures(const osg::Geometry& geometry);

// The texture as messages show it: image name, unit, mode, wrap modes, environment
// and what the image holds, which depends on whether it was written or read back.
std::string describeTexture(const TextureSummary& texture, bool readBack);

// Where the textures of one geometry read back differ from those written, one line per
// unit, each beginning with `geometry` (its name in messages). A written image with
// pixels must come back with pixels of its size; one without must be read by name, so
// that an empty image put in its place is a loss.
std::vector<std::string> textureDifferences(const std::string& geometry, const std::vector<TextureSummary>& written,
                                            const std::vector<TextureSummary>& readBack);

// Where the file, read back, differs from the graph it was written from, one line
// each (counts, the textures of each geometry both hold, defects); empty when it reads
// back the same. The whole scene's list of texture names is not compared: each
// geometry's textures are.
std::vector<std::string> summaryDifferences(const SceneFileSummary& written, const SceneFileSummary& readBack);
