#pragma once
// The plug-in's own .osg and .osgb writers in OpenSceneGraph's registry while the
// plug-in is loaded.

// Puts each writer there is for the running library first among the registry's
// reader-writers, ahead of the library's plug-ins, so that the export finds it.
void registerFastWriters();

// Takes them out of the registry again; the plug-in calls it before it is unloaded, as
// the registry outlives the plug-in's code.
void unregisterFastWriters();
