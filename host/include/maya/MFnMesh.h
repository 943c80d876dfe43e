#pragma once
#include <maya/MFnDagNode.h>
#include <maya/MObjectArray.h>

class MColor;
class MColorArray;
class MFloatArray;
class MStringArray;

// For per-instance mesh data: the instance the caller does not name.
#if STANDIN_SINCE(850)
#define kMFnMeshInstanceUnspecified -1
#endif

class MFnMesh : public MFnDagNode {
public:
    MFnMesh();
    MFnMesh(MObject& object, MStatus* ReturnStatus = NULL);
    MFnMesh(const MDagPath& path, MStatus* ReturnStatus = NULL);
    ~MFnMesh() override;
    MFn::Type type() const override;

    int numVertices(MStatus* ReturnStatus = NULL) const;
    int numPolygons(MStatus* ReturnStatus = NULL) const;
    int numFaceVertices(MStatus* ReturnStatus = NULL) const;

    // The sets that the given instance of the mesh is a member of, in the order the
    // sets were made, with the member component of each at the same index: a null
    // object when the whole instance is a member, else a polygon component.
    MStatus getConnectedSetsAndMembers(unsigned int instanceNumber, MObjectArray& sets,
                                       MObjectArray& comps, bool renderableSetsOnly) const;

    // UV sets. A mesh always has its current set (the one the polygon iterator's getUVs
    // reads, "map1" unless it was named otherwise); the names come in the mesh's order.
    // A set name the mesh does not have fails with kInvalidParameter.
    int numUVSets(MStatus* ReturnStatus = NULL) const;
    MStatus getUVSetNames(MStringArray& setNames) const;
#if STANDIN_BEFORE(850)
    MStatus getCurrentUVSetName(MString& setName) const;
#endif
#if STANDIN_SINCE(850)
    MStatus getCurrentUVSetName(MString& setName, int instance = kMFnMeshInstanceUnspecified) const;
#endif
    // The set's UV array (the current set's for NULL), indexed by getPolygonUVid.
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = NULL) const;
    // The UV of a polygon's corner (vertexIndex counts the polygon's corners); kFailure
    // where the set does not map that polygon.
    MStatus getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet = NULL) const;
    // The file textures that the application's UV linking binds to the set.
    MStatus getAssociatedUVSetTextures(const MString uvSetName, MObjectArray& textures) const;

    // Colour per vertex. The face-vertex colours come one per corner of the mesh, in
    // face order, and getFaceVertexColorIndex indexes them; a corner without a colour
    // reads as (-1, -1, -1, -1), or as defaultUnsetColor where that is given. Before the
    // kits of colour sets these read the mesh's one (current) set; without any colour
    // the array comes back empty with kFailure.
#if STANDIN_BEFORE(700)
    MStatus getFaceVertexColors(MColorArray& colors);
    MStatus getFaceVertexColorIndex(int faceIndex, int localVertexIndex, int& colorIndex);
#endif
#if STANDIN_SINCE(700)
    int numColorSets(MStatus* ReturnStatus = NULL) const;
    MStatus getColorSetNames(MStringArray& setNames) const;
    // Empty when the mesh has no colour set.
#if STANDIN_BEFORE(850)
    MStatus getCurrentColorSetName(MString& setName) const;
#endif
#if STANDIN_SINCE(850)
    MStatus getCurrentColorSetName(MString& setName, int instance = kMFnMeshInstanceUnspecified) const;
#endif
    MStatus getFaceVertexColors(MColorArray& colors, const MString* colorSet = NULL,
                                const MColor* defaultUnsetColor = NULL);
    MStatus getFaceVertexColorIndex(int faceIndex, int localVertexIndex, int& colorIndex,
                                    const MString* colorSet = NULL);
#endif
};
