#pragma once
// Drives the plug-in through the stand-in host: a fresh scene, the loaded library, a
// translator from its creator, and an export into a per-test temporary directory
// whose result is read back with OpenSceneGraph.
#include <gtest/gtest.h>

#include <maya/MFileObject.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <standin/Faults.h>
#include <standin/Plugins.h>
#include <standin/Scene.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Matrixd>

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/OSGTranslator.h"
#include "test_files.h"

namespace harness {

extern const char* const kDefaultOptions;
// The run log an export writes in the current folder.
extern const char* const kRunLog;
// How the mesh walk's catch-all ends the line of the mesh it gives up.
extern const char* const kCaughtInMeshWalk;

using ::readFile;
bool fileExists(const std::string& path);
// The names in a folder, without its path.
std::set<std::string> listing(const std::string& dir);
// Lines split at '\n'; a text after the last newline is the last line.
std::vector<std::string> splitLines(const std::string& text);
bool endsWith(const std::string& text, const std::string& end);

// --- scene building
using Point = std::array<double, 3>;
// One triangle per three points, corners in order; flat normals, no UVs.
standin::MeshData triangles(const std::vector<Point>& points);
// Adds a UV per corner to every face.
standin::MeshData withUVs(standin::MeshData data, const std::vector<std::array<float, 2>>& uvs);
// A shading set whose lambert shader (name + "Shader") has the colour r, g, b and,
// when fileName is given, a file texture (name + "File") feeding that colour.
MObject shadedSet(const std::string& name, double r, double g, double b, const std::string* fileName = nullptr);
// A transform with a triangle mesh below it, whole member of set.
MObject meshUnder(const std::string& transform, const std::vector<Point>& points, const MObject& set,
                  const MObject& parent = MObject());

// The registered default option text with these keys after it.
std::string withOptions(const std::string& keys);
// Matrices between the host and OpenSceneGraph; both take row vectors.
MMatrix toHost(const osg::Matrixd& m);
osg::Matrixd fromHost(const MMatrix& m);

// --- a skinned strip, as the deformer tests and the motion check build it
// A strip one wide along x and three high (y = 0 to 3), of four rows of two points in
// triangles; the top row moved shiftTop along x.
standin::MeshData stripData(double shiftTop = 0);
// A visible mesh and its bind shape under one transform, shaded grey.
struct Body {
    MObject transform, mesh, orig;
};
Body body(const std::string& name, const standin::MeshData& data, const MMatrix& place = MMatrix());
// The strip, standing at x = 1, bound to a root joint there and a tip joint 1.5 up;
// over frames 1 to 24 the tip turns 90 degrees about z and the root slides 2 along z.
// The middle rows are split between the joints. input: the strip's bind shape or a
// deformer on it; adjust may change the binding before the skin is made. Answers the skin.
MObject skinStrip(const Body& strip, const MObject& input,
                  const std::function<void(standin::SkinBinding&)>& adjust = nullptr);

struct Export {
    MStatus status;
    std::string target;  // the full name handed to the writer
    std::string log;
    std::vector<std::string> logLines;
    std::string console;
    osg::ref_ptr<osg::Node> root;  // read back; null when no file was written

    osg::Geode* geode() const { return root.valid() ? root->asGeode() : nullptr; }
    unsigned int geometryCount() const { return geode() ? geode()->getNumDrawables() : 0; }
    osg::Geometry* geometry(unsigned int i) const;
    // The lines from the first one equal to from, up to and including the first line
    // that starts with until after it.
    std::vector<std::string> linesBetween(const std::string& from, const std::string& until) const;
    bool logHas(const std::string& line) const;
    // The first log line at or after from that ends with text (logLines.end() if none).
    std::vector<std::string>::const_iterator lineEndingWith(const std::string& text,
                                                            std::vector<std::string>::const_iterator from) const;
    // Whether these lines stand one after another somewhere in the log.
    bool logHasSequence(const std::vector<std::string>& lines) const;
};

// A geometry's arrays and its one index list, as read back.
std::vector<osg::Vec3f> vertices(const osg::Geometry& g);
std::vector<osg::Vec3f> normals(const osg::Geometry& g);
std::vector<osg::Vec2f> texCoords(const osg::Geometry& g);
std::vector<unsigned int> indices(const osg::Geometry& g);
osg::Vec4f overallColor(const osg::Geometry& g);
// The file name of the image of the geometry's 2D texture; empty without one.
std::string imageName(const osg::Geometry& g);

// The mesh walk's catch-all gave up mesh lost on a line at or after from: that line
// ends with kCaughtInMeshWalk, an empty line follows, then the walk goes on with mesh
// next, and lost is never reported as processed.
void expectMeshLostToCatchAll(const Export& out, std::vector<std::string>::const_iterator from,
                              const std::string& lost, const std::string& next);

standin::Fault fault(standin::Fault::Kind kind, int skip = 0, int count = 1,
                     MStatus::MStatusCode code = MStatus::kFailure);

// Runs a whole-scene export to target in a child process, after prepare (a limit to
// set, say), so that a signal or a kill ends only the child. Answers the child's pid;
// its exit status is 0 when the export succeeded, 1 when it failed.
pid_t exportInChild(MPxFileTranslator& translator, const std::string& target, const std::function<void()>& prepare);

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Exports to fileName inside the test's directory (or to fileName as it stands
    // when it holds a '/').
    Export exportScene(const std::string& fileName = "scene.osg", const std::string& options = kDefaultOptions,
                       MPxFileTranslator::FileAccessMode mode = MPxFileTranslator::kExportAccessMode);
    OSGTranslator& state() { return *static_cast<OSGTranslator*>(translator_.get()); }
    MPxFileTranslator& translator() { return *translator_; }
    const std::string& dir() const { return dir_; }

    std::unique_ptr<standin::Plugin> plugin_;
    std::unique_ptr<MPxFileTranslator> translator_;

private:
    std::string dir_;
    std::string oldDir_;
};

}  // namespace harness
