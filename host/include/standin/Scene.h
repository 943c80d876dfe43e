#pragma once
// Building and inspecting the in-memory scene that the host interface serves. This is
// the stand-in's own API, for tests and importers; plug-ins never see it.
//
// Every call that changes the scene either succeeds completely or throws SceneError
// and leaves the scene as it was.
#include <maya/MFn.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Polygon data in the mesh's own space. Corners are listed face after face.
struct MeshData {
    std::vector<std::array<double, 3>> points;
    std::vector<int> faceCounts;    // corners of each face, at least 1
    std::vector<int> faceConnects;  // point index of each corner
    // One normal per corner; empty: each corner gets its face's flat normal.
    std::vector<std::array<double, 3>> normals;
    // The same for normals that are floats, as the application keeps them, in half the
    // room: a reader of a file of floats gives these instead. At most one of the two.
    std::vector<std::array<float, 3>> floatNormals;
    // One (u, v) per corner of the current UV set; empty: no face is mapped.
    std::vector<std::array<float, 2>> uvs;
    // Per face, whether it has UVs; empty: every face is mapped when uvs are given.
    std::vector<std::uint8_t> mapped;
    // The name of the current UV set, the one uvs holds.
    std::string uvSetName = "map1";
    // The mesh's other UV sets, in its order; the current set stands before the one at
    // currentUVSetPlace (at the end when that is their number). Names are unique.
    struct UVSet {
        std::string name;
        std::vector<std::array<float, 2>> uvs;  // one per corner; empty: no face is mapped
        std::vector<std::uint8_t> mapped;       // per face; empty: every face, when uvs are given
    };
    std::vector<UVSet> moreUVSets;
    std::size_t currentUVSetPlace = 0;
    // Colour sets, in the mesh's order; colorSets[currentColorSet] is the current one.
    struct ColorSet {
        std::string name;
        std::vector<std::array<float, 4>> colors;  // RGBA, one per corner; empty: no corner has one
        std::vector<std::uint8_t> assigned;        // per corner; empty: every corner, when colors are given
    };
    std::vector<ColorSet> colorSets;
    std::size_t currentColorSet = 0;
};

// A light's attributes, as the application keeps them. Angles in radians.
struct LightData {
    enum Kind { Point, Spot, Directional, Ambient };
    Kind kind = Point;
    std::array<float, 3> color{{1.0f, 1.0f, 1.0f}};
    float intensity = 1.0f;
    short decayRate = 0;              // 0 none, 1 linear, 2 quadratic, 3 cubic; not for ambient
    double coneAngle = 0.6981317;     // spot: the cone's full angle (40 degrees)
    double penumbraAngle = 0.0;       // spot: beyond the cone's edge, or inside it when negative
    double dropOff = 0.0;             // spot: the exponent of the cosine off the axis
    float ambientShade = 0.45f;       // ambient: 0 reaches every side alike, 1 only those facing it
};

// --- the scene as a whole
// Removes every node, connection, set, clip and the selection, and sets the time back.
void resetScene();
MObject world();
// The node of that name, or the null object.
MObject findNode(const std::string& name);
std::vector<MObject> allNodes();  // in the order they were made
// Room for this many nodes more, so that a large build does not grow the scene's
// lists and rehash its names again and again on the way.
void reserveNodes(std::size_t count);

// --- DAG nodes. parent null means the world. Names are unique across the scene.
MObject createTransform(const std::string& name, const MObject& parent = MObject(), const MMatrix& local = MMatrix());
MObject createMesh(const std::string& name, const MObject& parent, const MeshData& data);
// The same, taking the data over instead of copying it: moved from when the mesh is
// made, untouched when the call throws.
MObject createMesh(const std::string& name, const MObject& parent, MeshData&& data);
// A shape with no geometry the plug-in reads: MFn::kCamera, kLight (a light of none of
// the kinds createLight makes, with LightData's default values; a volume light, say)
// or kPluginShape (a plug-in shape also answers to kMesh and serves the mesh interface
// with data).
MObject createShape(const std::string& name, const MObject& parent, MFn::Type type, const MeshData& data = MeshData());
// A light shape of that kind and those values; it shines along its own -Z axis.
// SceneError for a kind outside the list or a value that is not finite.
MObject createLight(const std::string& name, const MObject& parent, const LightData& data);
// Adds a further parent to a DAG node: the node and everything below it is then
// reached by one more path (instancing). Refused when it would make a cycle.
void addParent(const MObject& node, const MObject& parent);
void setLocalMatrix(const MObject& transform, const MMatrix& local);
void setIntermediate(const MObject& shape, bool intermediate);
// Replaces a mesh's data; refused when existing face members would fall out of range.
void setMeshData(const MObject& mesh, const MeshData& data);

// --- dependency nodes and plugs
// A lambert-like surface shader with a compound "color" (colorR, colorG, colorB).
MObject createShader(const std::string& name, double r, double g, double b);
// A file-texture node with "fileTextureName" and a compound "outColor".
MObject createFileTexture(const std::string& name, const std::string& fileName);
// A renderable shading set with a "surfaceShader" plug.
MObject createShadingSet(const std::string& name);
// A set that is not renderable and has no "surfaceShader" plug.
MObject createSet(const std::string& name);
// Any other dependency node, with no plugs until some are added.
MObject createNode(const std::string& name, const std::string& typeName, MFn::Type type);
void addNumberPlug(const MObject& node, const std::string& plug, double value);
void addTextPlug(const MObject& node, const std::string& plug, const std::string& value);
void addCompoundPlug(const MObject& node, const std::string& plug, const std::vector<std::string>& children,
                     const std::vector<double>& values);
// A plug that carries no value, only connections.
void addMessagePlug(const MObject& node, const std::string& plug);
// Connects a source plug to a destination plug ("node.plug" attributes by name,
// children by their own names such as "colorR"). Unlike the application, a
// destination may take several sources, so that callers can meet that case.
void connect(const MObject& src, const std::string& srcPlug, const MObject& dst, const std::string& dstPlug);

// --- set membership, per instance of a mesh
void assignObject(const MObject& set, const MObject& mesh, unsigned int instance = 0);
void assignFaces(const MObject& set, const MObject& mesh, const std::vector<int>& faces, unsigned int instance = 0);

// --- the active selection
void select(const MObject& dagNode, unsigned int instance = 0);
void clearSelection();

// --- time. A time given as an MTime may be in any unit; the times a function of
// time is handed are seconds of scene time (frame 0 at 0 seconds).
// The unit the scene counts in (MTime::uiUnit()), the playback range (MAnimControl's
// minTime and maxTime), the animation range (animationStart/EndTime) and the current
// time. resetScene() sets film (24 frames a second), both ranges frames 1 to 24 and
// the current time frame 1.
void setTimeUnit(MTime::Unit unit);  // SceneError for kInvalid, kUserDef or no unit
void setPlaybackRange(const MTime& start, const MTime& end);   // start <= end, else SceneError
void setAnimationRange(const MTime& start, const MTime& end);  // the same
// Moves every animated transform to that moment.
void setCurrentTime(const MTime& time);
MTime::Unit timeUnit();
// In the scene's unit.
MTime playbackStart();
MTime playbackEnd();
MTime animationStart();
MTime animationEnd();
MTime currentTime();
// A transform whose local matrix follows time: localAt(seconds) gives it. The
// transform then answers to MAnimUtil::isAnimated, and its local matrix (localMatrix,
// MFnDagNode::transformationMatrix, MDagPath::inclusiveMatrix of the paths through
// it) is the one at the current time, computed when the current time is set, so that
// reading it costs what a still transform's costs. Animating it again replaces the
// function; setLocalMatrix on it removes the animation. localAt is called at once, at
// the current time, and at every later setCurrentTime: what it throws leaves the
// scene as it was.
void animateTransform(const MObject& transform, std::function<MMatrix(double seconds)> localAt);
bool isAnimated(const MObject& transform);
std::vector<MObject> animatedTransforms();  // in the order they were animated

// --- joints and deformers
// A transform that answers to MFn::kJoint (type name "joint") and MFnIkJoint.
MObject createJoint(const std::string& name, const MObject& parent = MObject(), const MMatrix& local = MMatrix());

// A deformer goes on top of a mesh's chain: `input` is the intermediate mesh the chain
// starts from (the bind pose: the same faces as `mesh`, made intermediate by the call)
// when the mesh has no deformer yet, else the mesh's last deformer, on whose result it
// acts. The visible mesh's points become the chain's result at the current time, again
// at every setCurrentTime and whenever a transform or an animated number changes. Its
// normals follow: the ones it was given stand while the points are where they were
// given; elsewhere the corners that shared a normal in the bind mesh share a renewed
// one (the angle- and area-weighted sum of their faces' normals); normals given as
// floats stay as given. A deformer node has the plugs "envelope", "input[0]" (child
// "inputGeometry") and "outputGeometry[0]"; the meshes get "inMesh" and "outMesh".

// A skin, for row vectors:
//   p' = sum_j w_j * p * geomMatrix * bindPre_j * influenceWorld_j * geomMatrix^-1
// each influence's world matrix taken through its first parents; the weights divided by
// their sum only with normalize == 2; a point without weights keeps its place; the
// envelope blends the result with p. Plugs "bindPreMatrix[j]", "geomMatrix" (matrices),
// "normalizeWeights".
struct SkinBinding {
    std::vector<MObject> influences;       // transforms or joints, in the skin's order
    std::vector<MMatrix> bindPreMatrices;  // one per influence (inverse of its world at bind)
    MMatrix geomMatrix;                    // the shape's world matrix when bound
    // per point of the input (one list a point): (influence index, weight) pairs, as
    // stored, summed in this order
    std::vector<std::vector<std::pair<unsigned int, double>>> weights;
    int normalize = 1;  // 0 none, 1 interactive, 2 post
    double envelope = 1.0;
};
MObject createSkinCluster(const std::string& name, const MObject& mesh, const MObject& input, const SkinBinding& binding);

// A blend shape's target: the shapes it takes as its weight goes up, each as point
// deltas at a weight (in-betweens below 1), and weights painted on its points.
struct BlendTarget {
    struct Shape {
        double weight = 1.0;  // the target weight at which the points take these deltas
        std::vector<std::pair<unsigned int, std::array<double, 3>>> deltas;  // sparse, by point
    };
    // The target's shape at full weight, as a mesh with the input's point count (made
    // intermediate by the call); null: the call makes one from the input and the shapes.
    MObject mesh;
    // Empty: one shape at weight 1, the mesh's points less the points coming in.
    std::vector<Shape> shapes;
    std::vector<double> pointWeights;  // one a point, or empty for 1 everywhere
};
// A point's delta at weight w is linear between the neighbouring shapes (the unmoved
// shape at weight 0 among them), along the nearest pair past the first or last; each
// target adds envelope * baseWeight * pointWeight * delta, in the order given. Plugs
// "weight[t]", one a target, which animateNumber may drive.
struct BlendShapeBinding {
    std::vector<BlendTarget> targets;
    std::vector<double> weights;      // one a target
    std::vector<double> baseWeights;  // one a point, or empty for 1 everywhere
    double envelope = 1.0;
};
MObject createBlendShape(const std::string& name, const MObject& mesh, const MObject& input, const BlendShapeBinding& binding);
// The same for target meshes: p' = p + sum_t weight_t * (target_t - p).
MObject createBlendShape(const std::string& name, const MObject& mesh, const MObject& input,
                         const std::vector<MObject>& targets, const std::vector<double>& weights);
// A number plug that follows time (a blend weight "weight[t]", an "envelope"): the node
// then answers to MAnimUtil::isAnimated, and the plug reads its value at the current
// time. valueAt is called at once and at every later setCurrentTime.
void animateNumber(const MObject& node, const std::string& plug, std::function<double(double seconds)> valueAt);
// The deformers on a mesh, first (nearest the bind shape) to last.
std::vector<MObject> deformers(const MObject& mesh);

// Named stretches of the scene's time (the animations of a model file).
struct Clip {
    std::string name;
    MTime start, end;  // in the unit they were given in
};
// SceneError for an empty or taken name, or an end before the start.
void addClip(const std::string& name, const MTime& start, const MTime& end);
std::vector<Clip> clips();  // in the order they were added

// --- inspection
std::string nodeName(const MObject& node);
std::string typeName(const MObject& node);
std::vector<MObject> parents(const MObject& dagNode);
// The number of DAG paths to the node: its instances, numbered from 0.
std::uint64_t instanceCount(const MObject& dagNode);
std::vector<MObject> children(const MObject& dagNode);
MMatrix localMatrix(const MObject& transform);
bool isIntermediate(const MObject& dagNode);
const MeshData& meshData(const MObject& mesh);
std::vector<MObject> sets();  // in the order they were made

struct SetMember {
    MObject mesh;
    unsigned int instance = 0;
    bool wholeObject = false;
    std::vector<int> faces;  // ascending, when not the whole object
};
std::vector<SetMember> members(const MObject& set);
// The first source connected to a destination plug: the source node, or null.
MObject sourceNode(const MObject& node, const std::string& dstPlug);
// Value of a number or text plug; SceneError when there is none.
double numberValue(const MObject& node, const std::string& plug);
std::string textValue(const MObject& node, const std::string& plug);

}  // namespace standin
