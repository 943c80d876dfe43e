#pragma once

// Function-set type numbers. The numbers differ between the application's versions,
// which insert new types in the middle of the list, so code names the types and never
// relies on a number; these are the stand-in's own.
class MFn {
public:
    enum Type {
        kInvalid = 0,
        kBase = 1,
        kNamedObject = 2,
        kDependencyNode = 4,
        kDagNode = 107,
        kTransform = 109,
        kWorld = 110,
        kJoint = 121,
        kShape = 248,
        kCamera = 250,
        kMesh = 290,
        kLight = 302,
        kAmbientLight = 303,
        kNonAmbientLight = 304,
        kNonExtendedLight = 307,
        kDirectionalLight = 308,
        kPointLight = 309,
        kSpotLight = 310,
        kShadingEngine = 320,
        kGeometryFilt = 334,
        kBlendShape = 336,
        kTweak = 342,
        kLambert = 362,
        kSet = 459,
        kFileTexture = 483,
        kComponent = 524,
        kSingleIndexedComponent = 533,
        kMeshPolygonComponent = 548,
        kMeshVertComponent = 550,
        kData = 578,
        kMatrixData = 582,
        // A shape drawn by another plug-in that offers the mesh interface as well: it
        // answers to kMesh and to this type. Selection exports pass such shapes over.
        kPluginShape = 657,
        kSkinClusterFilter = 673,
        kPluginObject = 700
    };
};
