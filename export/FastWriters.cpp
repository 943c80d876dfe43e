#include "export/FastWriters.h"

#include <osgDB/Registry>

#include <algorithm>

#include "export/DotOsgWriter.h"
#include "export/OsgbWriter.h"
#include "export/SafeWrite.h"

namespace {

// The registry has no call to put a reader-writer first. The plug-in is loaded on the
// application's main thread, before any export reads the list.
void putFirst(osgDB::ReaderWriter* writer) {
    if (!writer) return;
    osgDB::Registry::ReaderWriterList& list = osgDB::Registry::instance()->getReaderWriterList();
    if (std::find(list.begin(), list.end(), writer) == list.end()) list.insert(list.begin(), writer);
}

void takeOut(osg::ref_ptr<osgDB::ReaderWriter> writer) {
    if (!writer) return;
    osgDB::Registry::instance()->removeReaderWriter(writer.get());
    // Someone took a reference of their own, a wrapper the host put in front of it
    // (say): the writer's code must stay for its last release.
    if (writer->referenceCount() > 1) keepThisModuleLoaded();
}

}  // namespace

void registerFastWriters() {
    putFirst(fastDotOsgWriter());
    putFirst(fastOsgbWriter());
}

void unregisterFastWriters() {
    takeOut(takeFastDotOsgWriter());
    takeOut(takeFastOsgbWriter());
}
