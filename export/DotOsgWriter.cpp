#include "export/DotOsgWriter.h"

#include <osgDB/Output>
#include <osgDB/Registry>

#include <mutex>
#include <sstream>
#include <string>

#include "export/FastWriters.h"
#include "export/NumberFormat.h"

namespace {

class FastDotOsgWriter : public HandsReadingOn {
public:
    FastDotOsgWriter() : HandsReadingOn("OSG Reader/Writer") {
        supportsExtension("osg", "OpenSceneGraph Ascii file format");
    }
    const char* className() const override { return "OSG Writer with fast numbers"; }

    // A node to a stream is written here.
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

}  // namespace

osgDB::ReaderWriter* newDotOsgWriter() { return new FastDotOsgWriter; }
