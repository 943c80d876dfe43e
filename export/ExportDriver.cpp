// One export, from the host's call to the written file or the report.
#include <osgDB/FileNameUtils>
#include <osgDB/Options>

#include <iostream>
#include <sstream>

#include "export/RunLog.h"
#include "export/SafeWrite.h"
#include "plugin/OSGTranslator.h"

std::ofstream log_file;

std::string int2string(const int& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

namespace {
// The text writers print six significant digits by default; nine give back every
// float exactly. The binary formats ignore the option.
const char* const kWriterOptions = "precision 9";
// The .osgb writer stores an image without pixels as empty inline data, which its
// reader drops with the texture's file name; as an external reference it is kept.
const char* const kBinaryWriterOptions = "precision 9 WriteImageHint=UseExternal";

const char* optionsFor(const std::string& fileName) {
    return osgDB::getLowerCaseFileExtension(fileName) == "osgb" ? kBinaryWriterOptions : kWriterOptions;
}
}  // namespace

MStatus OSGTranslator::writer(const MFileObject& file, const MString& options, FileAccessMode mode) {
    // An exception must not reach the host: OSGWrite catches the export's own, this
    // what the log, the option text or the console throw (memory exhausted).
    try {
        // The target need not exist yet, so its name is expanded, not resolved.
#if MAYA_API_VERSION >= 800
        const MString fullName = file.expandedFullName();
#else
        const MString fullName = file.fullName();
#endif
        const char* fileName = fullName.asChar();

        // Without a log (no write permission here) the export still runs.
        log_file.open("Maya_osg_plugin.log", std::ios::out | std::ios::trunc);
        getOptionsValues(options);
        std::cout << "-----" << std::endl;
        std::cout << " Beginning export for " << fileName << std::endl;

        const bool written = OSGWrite(fileName, mode);

        log_file.close();
        std::cout << " Done!" << std::endl;
        std::cout << "-------" << std::endl;
        return written ? MS::kSuccess : MS::kFailure;
    } catch (...) {
        if (log_file.is_open()) {
            log_file << "ERROR: UNKNOWN ERROR!" << std::endl << "export aborted!" << std::endl;
            log_file.close();
        }
        return MS::kFailure;
    }
}

bool OSGTranslator::OSGWrite(const char* fileName, FileAccessMode mode) {
    const std::string name(fileName);
    bool written = false;
    // Nothing may escape into the host; the mesh walk catches its own, this catches
    // what scene collection and the database writer throw.
    try {
        osg::ref_ptr<osg::Node> root;
        if (getMayaSceneAsOSGNode(root, mode) && allTriangulated) {
            log_file << "\nwriting file: " << name << std::endl;
            osg::ref_ptr<osgDB::Options> writerOptions = new osgDB::Options(optionsFor(name));
            std::string error;
            written = writeSceneFile(*root, name, *writerOptions, error);
            if (!written) log_file << "ERROR: could not write file: " << name << ": " << error << std::endl;
        } else if (!interrupted || !allTriangulated) {
            outNonTriangulatedNodesError();
        }
    } catch (...) {
        written = false;
        log_file << "ERROR: UNKNOWN ERROR!" << std::endl;
    }
    log_file << (written ? "export has been finished!" : "export aborted!") << std::endl;
    return written;
}
