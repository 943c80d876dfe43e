#pragma once
#include <maya/MString.h>
#include <maya/MTypes.h>

// A file name as the host hands it to a translator.
class MFileObject {
public:
    MFileObject() = default;
    // The kits since 8.0 add raw, expanded and resolved forms and deprecate these
    // (formally since 2019). The stand-in expands and resolves nothing: each form
    // gives the text as set.
    STANDIN_DEPRECATED_2019 MStatus setFullName(const MString& fullName);
    STANDIN_DEPRECATED_2019 MStatus setName(const MString& name);
    // Directory and name, as set.
    STANDIN_DEPRECATED_2019 MString fullName() const;
    // The name without its directory: the text after the last '/'.
    STANDIN_DEPRECATED_2019 MString name() const;
    // The directory with its trailing '/', or the empty text.
    STANDIN_DEPRECATED_2019 MString path() const;
#if STANDIN_SINCE(800)
    MStatus setRawFullName(const MString& fullName);
    MString rawFullName() const;
    MString expandedFullName() const;
    MString resolvedFullName() const;
    MString resolvedName() const;
#endif

private:
    MString full_;
};
