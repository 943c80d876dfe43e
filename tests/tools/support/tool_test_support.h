#pragma once
// Helpers shared by the importer and osghost tests: temporary folders, running the
// real osghost binary, and world-space triangles of a model (read independently with
// Assimp) and of an exported file (read back with OpenSceneGraph).
#include <osg/Node>
#include <osg/Vec2>
#include <osg/Vec3d>

#include "osghost/read_back.h"
#include "test_files.h"

#include <sys/types.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

std::string modelPath(const std::string& name);  // a fixture under tests/tools/models
void writeText(const std::string& path, const std::string& text);
bool contains(const std::string& text, const std::string& part);

// A fresh folder under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A FIFO that nobody writes. A reader still waiting in its open after `patience`
// seconds is let go (the FIFO is opened for writing and closed, so that the reader
// sees an empty file): a test of a reader that should not wait fails instead of hanging.
class UnwrittenFifo {
public:
    UnwrittenFifo(const std::string& path, double patience);
    ~UnwrittenFifo();
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

struct RunResult {
    int exitCode = -1;  // 128 + signal number when the program was killed
    std::string out, err;
};

// Starts osghost with these arguments in the folder cwd, without a shell and without
// waiting; outFd and errFd become its standard output and error.
pid_t startOsghost(const std::vector<std::string>& args, const std::string& cwd, int outFd, int errFd);

// Runs osghost with these arguments in the folder cwd, without a shell.
RunResult runOsghost(const std::vector<std::string>& args, const std::string& cwd);

struct Corner {
    osg::Vec3d position;
    osg::Vec2 uv;  // (0, 0) on an unmapped face, as the export writes it
};
using Triangle = std::array<Corner, 3>;

// The triangles of one mesh instance and one material: what one exported geometry holds.
struct TriangleGroup {
    std::string where;  // node and material, for messages
    std::array<float, 3> color{};
    std::string texture;  // the image file name without directory; empty: none
    std::vector<TextureSummary> textures;  // of an exported geometry: its textures by unit
    std::vector<Triangle> triangles;
};

// Every node's triangles in world space, by material, as Assimp reads the file.
std::vector<TriangleGroup> modelTriangles(const std::string& path, bool triangulate);
// Every geometry of an exported file, "geometry N" in traversal order as the read-back
// names it. Read the file with readSceneFile, so that images it refers to are told
// from images it holds.
std::vector<TriangleGroup> exportedTriangles(const osg::Node& root);
// What an export with the default options writes for a set whose colour comes from
// image (none when image is empty): a repeating 2-D texture on unit 0 that replaces
// the colour and names its image.
std::vector<TextureSummary> defaultExportTextures(const std::string& image);
// Empty when each expected group has exactly one equal exported group and none is
// left over, and each exported texture is what an export with the default options
// writes for the expected group's image; otherwise what differs.
std::string compareGroups(const std::vector<TriangleGroup>& expected, const std::vector<TriangleGroup>& exported);
