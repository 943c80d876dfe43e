#pragma once
#include <maya/MFloatArray.h>
#include <maya/MObject.h>
#include <maya/MString.h>
#include <maya/MVectorArray.h>
#include <memory>

class MDagPath;
class MPointArray;

// Iterates the polygons of one mesh path: all of them for a null component, else
// the component's polygons in ascending index order.
class MItMeshPolygon {
public:
    // Fails with kFailure when the path is no mesh or the component is not a polygon
    // component of this mesh; such an iterator is done at once.
    MItMeshPolygon(const MDagPath& polyObject, MObject& component = MObject::kNullObj,
                   MStatus* ReturnStatus = NULL);
    MItMeshPolygon(const MObject& polyObject, MStatus* ReturnStatus = NULL);
    ~MItMeshPolygon();

    int count(MStatus* ReturnStatus = NULL);
    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    int index(MStatus* ReturnStatus = NULL);
    int polygonVertexCount(MStatus* ReturnStatus = NULL);
    // The point the polygon's index-th corner lies on; -1 and kInvalidParameter for a
    // corner it does not have.
    int vertexIndex(int index, MStatus* ReturnStatus = NULL);

    // One point per corner, in corner order. World space applies the path's inclusive
    // matrix; object space gives the mesh's own coordinates.
    void getPoints(MPointArray& pointArray, MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL);
    // One normal per corner (face-vertex normals), in the same corner order. World
    // space uses the inverse transpose of the inclusive matrix and normalizes.
    MStatus getNormals(MVectorArray& vectorArray, MSpace::Space space = MSpace::kObject);
    // One u and one v per corner of a mapped polygon, from the current UV set.
    // For an unmapped polygon both arrays stay empty and the status is kFailure. A
    // named UV set other than the current one fails with kInvalidParameter.
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = NULL) const;
    bool hasUVs(MStatus* ReturnStatus = NULL) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
