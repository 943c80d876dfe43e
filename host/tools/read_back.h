#pragma once
// What a written scene file holds: read back with OpenSceneGraph's reader, or taken
// from the scene graph it was written from.
#include <osg/Node>
#include <osg/ref_ptr>

#include <optional>
#include <string>
#include <vector>

struct SceneFileSummary {
    std::size_t geometries = 0;
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    std::vector<std::string> textures;  // image file names, each once, in order met
    // What keeps the file from reading back as it was written: an array whose length
    // is not the vertex count, an index past the vertices. Empty when it is whole.
    std::vector<std::string> defects;
};

// The file's scene graph, or null. Images are named but not loaded: the exported file
// names them without a directory, so they are seldom beside it, and a missing image
// would otherwise vanish from its texture.
osg::ref_ptr<osg::Node> readSceneFile(const std::string& path);

// Empty when OpenSceneGraph cannot read the file.
std::optional<SceneFileSummary> readBack(const std::string& path);

// The summary of a scene graph in memory, as readBack gives it for a file.
SceneFileSummary summarizeScene(const osg::Node& root);

// Where the file, read back, differs from the graph it was written from, one line
// each (counts, texture names, defects); empty when it reads back the same.
std::vector<std::string> summaryDifferences(const SceneFileSummary& written, const SceneFileSummary& readBack);
