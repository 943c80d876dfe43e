#pragma once
// The plug-in's own .osg and .osgb writers in OpenSceneGraph's registry while the
// plug-in is loaded.
#include <osgDB/ReaderWriter>

// Each writer, made on first use; null when the OpenSceneGraph built against or
// running is not the version whose write functions they repeat.
osgDB::ReaderWriter* fastDotOsgWriter();
osgDB::ReaderWriter* fastOsgbWriter();

// Puts each writer there is for the running library first among the registry's
// reader-writers, ahead of the library's plug-ins, so that the export finds it.
void registerFastWriters();

// Takes them out of the registry again; the plug-in calls it before it is unloaded, as
// the registry outlives the plug-in's code.
void unregisterFastWriters();

// The library's own reader-writer of that class name, its plug-in for the extension
// loaded where it is not yet; null when there is none.
osgDB::ReaderWriter* libraryReaderWriter(const char* extension, const char* className);
