#pragma once
// The .osg writer for the plug-in's exports: OpenSceneGraph's own write function for
// a stream, repeated with the fast number formatting, since that function puts the
// classic locale on its own stream and no locale of ours reaches its numbers.
#include <osgDB/ReaderWriter>

// The writer, or null when the OpenSceneGraph built against or running is not the
// version whose write function it repeats. It writes nodes to streams only.
osgDB::ReaderWriter* fastDotOsgWriter();

// The writer made so far, no longer held here; null when none was made.
osg::ref_ptr<osgDB::ReaderWriter> takeFastDotOsgWriter();
