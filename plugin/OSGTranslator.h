#pragma once
// The "OSG" file translator: writes the host's scene, or the selection, as an
// OpenSceneGraph scene file. Each member operation lives in the file of its stage.
#include <maya/MDagPath.h>
#include <maya/MFileObject.h>
#include <maya/MFnMesh.h>
#include <maya/MObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/LightSource>
#include <osg/Matrixd>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/Animation.h"
#include "export/Deformation.h"
#include "export/KeptTransform.h"
#include "export/RunLog.h"
#include "export/SceneSpace.h"
#include "material/TexturePlacement.h"
#include "mesh/RealTime.h"
#include "mesh/Records.h"

struct SetBuild;
class SetBuildWorkers;

class OSGTranslator : public MPxFileTranslator {
public:
    OSGTranslator();
    ~OSGTranslator() override;

    // The host's creator function: a new translator, owned by the host.
    static void* creator();

    MStatus writer(const MFileObject& file, const MString& options, FileAccessMode mode) override;
    bool haveReadMethod() const override;
    bool haveWriteMethod() const override;
    MString defaultExtension() const override;
    MString filter() const override;
    // Looks at the file name only: a name longer than ".osg" that ends in it, in any
    // letter case, could be ours; nothing is ever a sure match.
    MFileKind identifyFile(const MFileObject& file, const char* buffer, short size) const override;

    // export/ExportDriver.cpp. Collection and file (or report) without log opening,
    // option parsing or console lines; the caller manages the run log. True when
    // the file was written.
    bool OSGWrite(const char* fileName, FileAccessMode mode);

    // plugin/ExportOptions.cpp. Resets the option flags, then applies the
    // "key=value;..." pairs of the option text.
    void getOptionsValues(const MString& options);

    // export/SceneCollection.cpp. Makes the root geode in root and converts every
    // chosen mesh path into it (with keep_hierarchy, into the hierarchy); false when a
    // mesh walk asks to stop.
    bool getMayaSceneAsOSGNode(osg::ref_ptr<osg::Node>& root, FileAccessMode mode);

    // export/SceneCollection.cpp. The mesh paths an export converts, in DAG order: of
    // the whole scene, or those whose parent is selected.
    std::vector<MDagPath> chosenMeshPaths(FileAccessMode mode);

    // export/SceneCollection.cpp. Converts the mesh paths in turn, each into the geode
    // geodeFor gives it (none: the path is not converted), inside one host computation
    // (progress by meshes); false when the user interrupted it (and interrupted is
    // then set) or a mesh walk asked to stop.
    bool convertMeshes(const std::vector<MDagPath>& meshes,
                       const std::function<osg::Geode*(const MDagPath&)>& geodeFor);

    // export/SceneCollection.cpp. Fills, on this thread, the sets' arrays that a
    // worker could not; a mesh whose arrays do not fit here either is added to
    // droppedMeshes.
    void finishFailedBuilds(SetBuildWorkers& workers);

    // export/HierarchyCollection.cpp. Makes root a group named as the flat root, with a
    // matrix transform per transform of the exported part of the DAG and a geode per
    // shape (one per distinct shading of its instances, each shared by the instances'
    // parents), and converts the meshes into them in their own space.
    // The light paths go below their transforms too.
    bool convertHierarchy(osg::ref_ptr<osg::Node>& root, const std::vector<MDagPath>& meshes,
                          const std::vector<MDagPath>& lightPaths, FileAccessMode mode);

    // export/AnimationSampling.cpp. Samples the kept transforms that the host animates
    // over the frames of the range or clips, matrixNow giving each one's written
    // matrix at the current time, and adds the animation of those that move to root;
    // the current time is set back however it ends. False, logged, when the host
    // failed or the user interrupted it.
    bool animateHierarchy(osg::Group& root, const std::vector<KeptTransform>& kept,
                          const std::function<osg::Matrixd(const KeptTransform&)>& matrixNow,
                          const DeformerTracks& tracks);

    // export/DeformerReading.cpp. The skin and blend shape on the mesh, read into out;
    // out stays empty for a mesh without them, and for one whose deformers the export
    // cannot play (a warning in the log says so). False when the export must stop.
    bool readDeformation(const MDagPath& meshPath, std::unique_ptr<MeshDeformation>& out);

    // export/DeformerGraph.cpp. The deformations of the meshes (each node once) into
    // deformations; the one of a mesh path, or null.
    bool readDeformations(const std::vector<MDagPath>& meshes);
    MeshDeformation* deformationOf(const MDagPath& path);
    // After the mesh walk: the skeletons of the skinned meshes below root, with their
    // rigs' geodes, and what the animation samples for the bones and blend weights.
    DeformerTracks prepareDeformations(osg::Group& root);
    void addWeightTracks(DeformerTracks& tracks);
    // After the sampling: the walk's geometries of deformed meshes become rigs and morphs.
    void finishDeformations();

    // export/Lights.cpp. The light paths an export writes, in DAG order: of the whole
    // scene, or those whose parent is selected.
    std::vector<MDagPath> chosenLightPaths(FileAccessMode mode);

    // export/Lights.cpp. A light source per light path, below the group parentFor
    // gives it, on light numbers 0 to 7 in the paths' order, each switched on in root's
    // state set; the paths beyond the eighth are named in the run log and left out.
    // In the world's space (sceneSpace.world) each light is placed by its path's world
    // matrix, turned and scaled as the scene's points are; else at its shape's origin.
    // Answers the number of light sources made.
    int addLights(osg::Group& root, const std::vector<MDagPath>& lightPaths,
                   const std::function<osg::Group*(const MDagPath&)>& parentFor);

    // export/Lights.cpp. The light source of the light path on that light number, or
    // null (logged) when the light is of a kind not written or cannot be read.
    osg::ref_ptr<osg::LightSource> createLightSource(const MDagPath& path, int number);

    // export/ExportDriver.cpp. Sets textureTravel for a target of this extension.
    void startTextureTravel(const std::string& extension);

    // export/ExportDriver.cpp. Reshapes the collected scene for real-time drawing, as
    // realTime asks, and says what it did in the run log.
    void shapeSceneForRealTime(osg::ref_ptr<osg::Node>& root);

    // export/ExportDriver.cpp. Writes droppedMeshes to the run log.
    void reportDroppedMeshes();

    // export/NonTriangulatedReport.cpp. Writes nonTriangulatedNodes to the run log,
    // ending without a line end.
    void outNonTriangulatedNodesError();

    // mesh/MeshWalk.cpp. One geometry per shading set of the mesh instance, added to
    // root. Always true; an exception ends the mesh with a log line and adds its name
    // to droppedMeshes.
    bool createDrawables(osg::ref_ptr<osg::Geode>& root, MDagPath path);
    // mesh/MeshWalk.cpp. The catch-all's end of a mesh: its log line, and the mesh's
    // name in droppedMeshes.
    void dropMesh(const std::string& meshName) noexcept;

    // mesh/GeometryBuilder.cpp. build: the set's corners, all fed; the geometry's
    // arrays and index list are made for it to fill, here or (build.beside) by a
    // worker once the caller closes it. material: the set's colour and texture.
    osg::ref_ptr<osg::Geometry> createOSGGeometry_DuplicateCoords(MFnMesh& mesh, SetBuild& build, Material& material);

    // material/SetMaterialLookup.cpp. The node connected to the set's "surfaceShader",
    // or the null object when none or several are.
    MObject findShader(MObject& set);
    // Stores the shader's colour in materialColor and in material, and in material the
    // file name of the first file texture upstream of it (empty when none); false: skip
    // the set.
    bool lookUpSetMaterial(MObject& set, MStatus& status, Material& material);

    // material/LitMaterialState.cpp. The set's shader as a lit material on stateSet,
    // blended in the transparent bin where it is transparent.
    void addLitMaterial(osg::StateSet& stateSet, const Material& material);

    // material/TextureStateSet.cpp. Never null; an empty name gives an empty state set.
    osg::ref_ptr<osg::StateSet> createStateSetWithTexture(const std::string& name, bool repeat);
    osg::ref_ptr<osg::Texture2D> createTexture(const std::string& name, bool repeat);

    // material/TexturePlacement.cpp, only while textureTravel copies or embeds. Finds
    // the image that textureFileName names as the host resolves it, gives it a name
    // in the written file that no other image of this export has and, to embed it,
    // reads it; a missing or unreadable image is a warning naming setName.
    void placeTexture(const std::string& setName, const std::string& textureFileName);
    // The placement of textureFileName; null when it was not placed.
    const PlacedTexture* placedTexture(const std::string& textureFileName) const;
    // Copies the placed images beside the written file (into textureTravel.folder,
    // where their names were chosen), each under its name in the file; a failure is a
    // warning.
    void copyPlacedTextures();

    // Per-export state, shared between the stages. Public so that tests can look at it.
    bool texture_repeat_mode = false;
    bool generate_tangent_space = true;  // stored, read by nothing
    bool use_binormal_vector = false;    // stored, read by nothing
    bool duplicate_coords = false;       // stored, read by nothing
    bool use_short_if_possible = false;
    // Opt-in: the images travel with the written file.
    bool copy_textures = false;   // copied beside it
    bool embed_textures = false;  // stored inside it, where the format can hold images
    // Opt-in: the scene as an OpenSceneGraph application expects it.
    bool z_up = false;            // turned from the host's Y-up to Z-up
    bool metres = false;          // lengths in metres, not the host's centimetres
    bool keep_hierarchy = false;  // transforms, names and instances kept
    bool materials = false;       // lit materials and transparency from the shaders
    bool pbr_shaders = false;     // a physically based shader's base colour where it has no "color"
    bool lights = false;          // the scene's lights as light sources
    // Opt-in: what the meshes carry beyond one UV set.
    bool vertex_colors = false;  // a colour per vertex from the current colour set
    bool uv_sets = false;        // every UV set, each on a texture unit of its own
    AnimationOptions animation;   // transforms that move, with keep_hierarchy
    SceneSpace sceneSpace;        // from z_up, metres and keep_hierarchy, as the stages place things
    RealTimeOptions realTime;     // optimize, lod and lod_ratio: merged, reordered, levels of detail
    // With animation=1, the meshes of this export that a skin or blend shape deforms, by
    // their node's full path name; the one the walk converts now; whether bones were made.
    std::vector<std::unique_ptr<MeshDeformation>> deformations;
    std::unordered_map<std::string, std::size_t> deformationByNode;
    MeshDeformation* walkingDeformation = nullptr;
    bool bonesMade = false;
    float materialColor[3] = {0.0f, 0.0f, 0.0f};
    bool allTriangulated = true;
    bool interrupted = false;  // the user ended the last export
    bool animationFailed = false;  // the last export's sampling failed, as its log says
    ColorTexts colorTexts;  // the run log's colour texts, emptied by each scene collection

    std::vector<std::string> droppedMeshes;  // meshes of the last export that failed to convert
    bool memoryRanOut = false;               // for one of them
    std::vector<std::string> nonTriangulatedNodes;
    // What this export does with images, from the two flags and the target's format,
    // and where each texture file name went; empty unless they travel.
    TextureTravel textureTravel;
    TexturePlacements placedTextures;
    // Worker threads that de-duplicate and build the sets beside the mesh walk; below
    // 0, as the cores allow (SetBuildWorkers::threadsForCores).
    int setBuildThreads = -1;
    // While convertMeshes runs; without it, every set is built on the walk's thread.
    SetBuildWorkers* setWorkers = nullptr;
};
