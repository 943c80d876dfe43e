// The translator's fixed answers to the host.
#include "plugin/OSGTranslator.h"

#include <strings.h>

#include <cstring>
#include <iostream>

OSGTranslator::OSGTranslator() = default;
OSGTranslator::~OSGTranslator() = default;

void* OSGTranslator::creator() {
    // The host casts the pointer back to the base class.
    return static_cast<MPxFileTranslator*>(new OSGTranslator());
}

bool OSGTranslator::haveReadMethod() const { return false; }
bool OSGTranslator::haveWriteMethod() const { return true; }
MString OSGTranslator::defaultExtension() const { return "osg"; }
MString OSGTranslator::filter() const { return "*.osg"; }

MPxFileTranslator::MFileKind OSGTranslator::identifyFile(const MFileObject& file, const char*, short) const {
    // Kept alive while we look at its text.
#if MAYA_API_VERSION >= 800
    const MString name = file.resolvedName();
#else
    const MString name = file.name();
#endif
    const char* text = name.asChar();
    const std::size_t length = std::strlen(text);
    const MFileKind kind =
        length > 4 && strcasecmp(text + length - 4, ".osg") == 0 ? kCouldBeMyFileType : kNotMyFileType;
    std::cerr << "Error: The file " << text
              << (kind == kCouldBeMyFileType ? " kCouldBeMyFileType" : " kNotMyFileType") << std::endl;
    return kind;
}
