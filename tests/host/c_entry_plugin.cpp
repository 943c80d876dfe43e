// A library with the version text and entry points of C linkage: what a plug-in that
// declares its entry points extern "C" exports. The application does not find them.
#include <maya/MFnPlugin.h>

extern "C" PLUGIN_EXPORT MStatus initializePlugin(MObject) { return MS::kSuccess; }
extern "C" PLUGIN_EXPORT MStatus uninitializePlugin(MObject) { return MS::kSuccess; }
