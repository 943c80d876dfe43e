#pragma once
// The .osgb writer for the plug-in's exports: OpenSceneGraph's own write function for
// a stream, repeated with a binary output that puts each value into the stream's
// buffer directly instead of through a checked stream write.
#include <osgDB/ReaderWriter>

// The writer, or null when the OpenSceneGraph built against or running is not the
// version whose write function it repeats. It writes nodes to streams only.
osgDB::ReaderWriter* fastOsgbWriter();

// The writer made so far, no longer held here; null when none was made.
osg::ref_ptr<osgDB::ReaderWriter> takeFastOsgbWriter();
