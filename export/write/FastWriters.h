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

// The base of the writers: reading from a stream is handed to the library's .osg
// plug-in of that class name. For what neither writes nor reads, the registry goes on
// to the library's plug-ins, as these do not handle the call.
class HandsReadingOn : public osgDB::ReaderWriter {
public:
    explicit HandsReadingOn(const char* library) : library_(library) {}
    ReadResult readNode(std::istream& in, const Options* options) const override;
    ReadResult readObject(std::istream& in, const Options* options) const override;

protected:
    // Loaded where it is not yet; null when there is none.
    osgDB::ReaderWriter* library() const;

private:
    const char* library_;
};
