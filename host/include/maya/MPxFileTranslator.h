#pragma once
#include <maya/MFileObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

// Base class of file translators. The host makes them through the creator function
// it was given at registration, owns them and destroys them through the virtual
// destructor.
class MPxFileTranslator {
public:
    enum MFileKind { kIsMyFileType = 0, kCouldBeMyFileType = 1, kNotMyFileType = 2 };
    // The numbers of 6.0. From 7.0 on kReferenceAccessMode sits at 2 and the later
    // modes move up by one (the selection export is 6), so callers compare by name.
    enum FileAccessMode {
        kUnknownAccessMode = 0,
        kOpenAccessMode = 1,
        kImportAccessMode = 2,
        kSaveAccessMode = 3,
        kExportAccessMode = 4,
        kExportActiveAccessMode = 5  // export of the selection
    };

    MPxFileTranslator();
    virtual ~MPxFileTranslator();
    virtual MStatus reader(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual MStatus writer(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual bool haveReadMethod() const;
    virtual bool haveWriteMethod() const;
    virtual bool haveNamespaceSupport() const;
    virtual MString defaultExtension() const;
    virtual MString filter() const;
    virtual bool canBeOpened() const;
    virtual MFileKind identifyFile(const MFileObject& file, const char* buffer, short size) const;
};
