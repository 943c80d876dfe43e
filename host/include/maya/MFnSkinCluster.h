#pragma once
#include <maya/MFnGeometryFilter.h>

class MDagPath;
class MDagPathArray;
class MDoubleArray;

// A smooth skin: points blended between the matrices of its influences. The bind
// matrices are its plugs bindPreMatrix[i] (i the influence's logical index) and
// geomMatrix, the way of normalising "normalizeWeights" (0 none, 1 interactive, 2 post).
class MFnSkinCluster : public MFnGeometryFilter {
public:
    MFnSkinCluster();
    MFnSkinCluster(MObject& object, MStatus* ReturnStatus = NULL);
    MFnSkinCluster(const MObject& object, MStatus* ReturnStatus = NULL);
    ~MFnSkinCluster() override;
    MFn::Type type() const override;
    unsigned int influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus = NULL) const;
    unsigned int indexForInfluenceObject(const MDagPath& path, MStatus* ReturnStatus = NULL) const;
    // Point after point, each point's weight for every influence in the order
    // influenceObjects gives them: the weights as stored, not normalised.
    MStatus getWeights(const MDagPath& path, const MObject& components, MDoubleArray& weights,
                       unsigned int& influenceCount) const;
};
