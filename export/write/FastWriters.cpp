#include "export/write/FastWriters.h"

#include <osg/Version>
#include <osgDB/Registry>

#include <algorithm>
#include <cstring>

#include "export/write/DotOsgWriter.h"
#include "export/write/OsgbWriter.h"
#include "export/write/Process.h"

namespace {

// The version whose write functions the writers repeat, at build time and at run time:
// another one may write its files differently.
constexpr bool kBuiltForIt =
    OPENSCENEGRAPH_MAJOR_VERSION == 3 && OPENSCENEGRAPH_MINOR_VERSION == 6 && OPENSCENEGRAPH_PATCH_VERSION == 5;

bool madeForTheRunningLibrary() { return kBuiltForIt && std::strcmp(osgGetVersion(), "3.6.5") == 0; }

struct Writers {
    osg::ref_ptr<osgDB::ReaderWriter> dotOsg, osgb;
};

Writers& writers() {
    static Writers held;
    return held;
}

osgDB::ReaderWriter* made(osg::ref_ptr<osgDB::ReaderWriter>& writer, osgDB::ReaderWriter* (*make)()) {
    if (!madeForTheRunningLibrary()) return nullptr;
    if (!writer) writer = make();
    return writer.get();
}

// The registry has no call to put a reader-writer first. The plug-in is loaded on the
// application's main thread, before any export reads the list.
void putFirst(osgDB::ReaderWriter* writer) {
    if (!writer) return;
    osgDB::Registry::ReaderWriterList& list = osgDB::Registry::instance()->getReaderWriterList();
    if (std::find(list.begin(), list.end(), writer) == list.end()) list.insert(list.begin(), writer);
}

void takeOut(osg::ref_ptr<osgDB::ReaderWriter>& held) {
    const osg::ref_ptr<osgDB::ReaderWriter> writer = held;
    held = nullptr;
    if (!writer) return;
    osgDB::Registry::instance()->removeReaderWriter(writer.get());
    // Someone took a reference of their own, a wrapper the host put in front of it
    // (say): the writer's code must stay for its last release.
    if (writer->referenceCount() > 1) keepThisModuleLoaded();
}

}  // namespace

osgDB::ReaderWriter* fastDotOsgWriter() { return made(writers().dotOsg, newDotOsgWriter); }

osgDB::ReaderWriter* fastOsgbWriter() { return made(writers().osgb, newOsgbWriter); }

void registerFastWriters() {
    putFirst(fastDotOsgWriter());
    putFirst(fastOsgbWriter());
}

void unregisterFastWriters() {
    takeOut(writers().dotOsg);
    takeOut(writers().osgb);
}

osgDB::ReaderWriter* HandsReadingOn::library() const {
    osgDB::Registry* registry = osgDB::Registry::instance();
    const auto find = [&]() -> osgDB::ReaderWriter* {
        for (const osg::ref_ptr<osgDB::ReaderWriter>& writer : registry->getReaderWriterList())
            if (std::strcmp(writer->className(), library_) == 0) return writer.get();
        return nullptr;
    };
    if (osgDB::ReaderWriter* found = find()) return found;
    registry->loadLibrary(registry->createLibraryNameForExtension("osg"));
    return find();
}

osgDB::ReaderWriter::ReadResult HandsReadingOn::readNode(std::istream& in, const Options* options) const {
    osgDB::ReaderWriter* to = library();
    return to ? to->readNode(in, options) : ReadResult(ReadResult::FILE_NOT_HANDLED);
}

osgDB::ReaderWriter::ReadResult HandsReadingOn::readObject(std::istream& in, const Options* options) const {
    osgDB::ReaderWriter* to = library();
    return to ? to->readObject(in, options) : ReadResult(ReadResult::FILE_NOT_HANDLED);
}
