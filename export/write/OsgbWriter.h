#pragma once
// The .osgb writer for the plug-in's exports: OpenSceneGraph's own write function for
// a stream, repeated with a binary output that puts each value into the stream's
// buffer directly instead of through a checked stream write.
#include <osgDB/ReaderWriter>

// A new writer, for OpenSceneGraph 3.6.5 alone (the writers' registration checks):
// the binary output repeats that version's. It writes nodes to streams only.
osgDB::ReaderWriter* newOsgbWriter();
