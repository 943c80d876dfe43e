#pragma once
// The .osg writer for the plug-in's exports: OpenSceneGraph's own write function for
// a stream, repeated with the fast number formatting, since that function puts the
// classic locale on its own stream and no locale of ours reaches its numbers; the
// geometries' arrays and index lists are written a block at a time, not a number at a
// time through the stream, in the same characters.
#include <osgDB/ReaderWriter>

// A new writer, for OpenSceneGraph 3.6.5 alone (the writers' registration checks):
// another version may write its .osg files differently. It writes nodes to streams only.
osgDB::ReaderWriter* newDotOsgWriter();
