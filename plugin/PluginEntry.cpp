// The library's entry points. The only file that includes MFnPlugin.h without
// MNoVersionString, so MApiVersion is defined here once.
//
// What the application looks up (MApiVersion, the entry points by their C++ names)
// must be visible under the module's hidden default whatever the kit's PLUGIN_EXPORT
// says: the kits up to 8.0 leave it empty off Windows and do not declare the entry
// points.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#include "export/write/FastWriters.h"
#include "export/write/Process.h"
#include "plugin/OSGTranslator.h"

namespace {
const char* const kTranslatorName = "OSG";
}  // namespace

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    pinOpenSceneGraph();
    MFnPlugin plugin(obj, "Torvane", "3.0", "Any");
    // Writable arrays: the kits up to 8.5 take these texts as char*, the later ones as
    // const char*, and both take an array.
    char pixmapName[] = "none";
    char optionsScriptName[] = "osgExportOptions";
    char defaultOptions[] =
        "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;"
        "use_binormal_vector=0;use_short_if_possible=0;";
    MStatus status = plugin.registerFileTranslator(kTranslatorName, pixmapName, OSGTranslator::creator,
                                                   optionsScriptName, defaultOptions, false);
    if (!status) {
        status.perror("FAILED to load plugin");
        return status;
    }
    registerFastWriters();
    return status;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    unregisterFastWriters();
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    return plugin.deregisterFileTranslator(kTranslatorName);
}

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
