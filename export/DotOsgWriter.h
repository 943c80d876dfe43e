#pragma once
// The .osg writer for the plug-in's exports: OpenSceneGraph's own write function for
// a stream, repeated with the fast number formatting, since that function puts the
// classic locale on its own stream and no locale of ours reaches its numbers.
#include <osgDB/ReaderWriter>

// The writer, or null when the OpenSceneGraph built against or running is not the
// version whose write function it repeats. It writes nodes to streams only.
osgDB::ReaderWriter* fastDotOsgWriter();

// Puts the writer first among the registry's reader-writers, ahead of the library's
// .osg plug-in, so that the export finds it; nothing where fastDotOsgWriter is null.
void registerFastDotOsgWriter();

// Takes it out of the registry again; the plug-in calls it before it is unloaded, as
// the registry outlives the plug-in's code.
void unregisterFastDotOsgWriter();
