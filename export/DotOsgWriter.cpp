#include "export/DotOsgWriter.h"

#include <osg/Version>
#include <osgDB/Output>
#include <osgDB/Registry>

#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "export/NumberFormat.h"

namespace {

// The version whose .osg plug-in's write function is repeated below, at build time
// and at run time: another one may write its .osg files differently.
constexpr bool kBuiltForIt =
    OPENSCENEGRAPH_MAJOR_VERSION == 3 && OPENSCENEGRAPH_MINOR_VERSION == 6 && OPENSCENEGRAPH_PATCH_VERSION == 5;
const char* const kVersion = "3.6.5";

class FastDotOsgWriter : public osgDB::ReaderWriter {
public:
    FastDotOsgWriter() {
        supportsExtension("osg", "OpenSceneGraph Ascii file format");
    }
    const char* className() const override { return "OSG Writer with fast numbers"; }

    // Everything but a node to a stream is the library's plug-in's: the registry goes
    // on to it when this one does not handle a call.
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options* options) const override {
        loadWrappers();
        if (!out) return WriteResult("Unable to write to output stream");
        osgDB::Output output;
        output.setOptions(options);
        static_cast<std::ios&>(output).rdbuf(out.rdbuf());
        output.imbue(numbers_);
        applyOptions(output, options);
        output.writeObject(node);
        return WriteResult::FILE_SAVED;
    }

private:
    // The classes' .osg writers live in a library of their own, loaded once; when it
    // fails to load, the file holds no scene, which the safe write tells.
    void loadWrappers() const {
        std::call_once(wrappersLoaded_, [] {
            osgDB::Registry* registry = osgDB::Registry::instance();
            registry->loadLibrary(registry->createLibraryNameForExtension("deprecated_osg"));
        });
    }

    // The library's option words, read as it reads them.
    static void applyOptions(osgDB::Output& output, const Options* options) {
        if (!options) return;
        std::istringstream words(options->getOptionString());
        std::string word;
        while (words >> word) {
            if (word == "PRECISION" || word == "precision") {
                int precision = 0;
                words >> precision;
                output.precision(precision);
            }
            if (word == "OutputTextureFiles") output.setOutputTextureFiles(true);
            if (word == "OutputShaderFiles") output.setOutputShaderFiles(true);
        }
    }

    // Made once: a locale with a facet of its own costs an allocation and a lock.
    const std::locale numbers_ = withFastNumbers(std::locale::classic());
    mutable std::once_flag wrappersLoaded_;
};

osg::ref_ptr<FastDotOsgWriter>& theWriter() {
    static osg::ref_ptr<FastDotOsgWriter> writer;
    return writer;
}

}  // namespace

osgDB::ReaderWriter* fastDotOsgWriter() {
    if (!kBuiltForIt || std::strcmp(osgGetVersion(), kVersion) != 0) return nullptr;
    osg::ref_ptr<FastDotOsgWriter>& writer = theWriter();
    if (!writer) writer = new FastDotOsgWriter;
    return writer.get();
}

osg::ref_ptr<osgDB::ReaderWriter> takeFastDotOsgWriter() {
    osg::ref_ptr<osgDB::ReaderWriter> writer = theWriter().get();
    theWriter() = nullptr;
    return writer;
}
