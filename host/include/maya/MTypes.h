#pragma once
// Basic types shared by the host interface headers.

// The interface version these headers declare, as the application's kits define it
// here: 600 for 6.0, 850 for 8.5, 20180000 from 2018 on. The plug-in picks version
// dependent forms by it.
#define MAYA_API_VERSION 600

// Not the application's: the stand-in library serves plug-ins built at any version,
// so its own sources see the forms of every version (STANDIN_ALL_FORMS).
#ifdef STANDIN_ALL_FORMS
#define STANDIN_SINCE(version) 1
#define STANDIN_BEFORE(version) 1
#define STANDIN_DEPRECATED_2019
#else
#define STANDIN_SINCE(version) (MAYA_API_VERSION >= (version))
#define STANDIN_BEFORE(version) (MAYA_API_VERSION < (version))
// The kits since 2019 mark the forms they mean to drop, so that calls to them warn.
#if MAYA_API_VERSION >= 20190000
#define STANDIN_DEPRECATED_2019 [[deprecated]]
#else
#define STANDIN_DEPRECATED_2019
#endif
#endif

// Empty off Windows in the kits up to 8.0; the later ones give default visibility.
#if defined(_WIN32)
#define PLUGIN_EXPORT __declspec(dllexport)
#elif MAYA_API_VERSION >= 20190000
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PLUGIN_EXPORT
#endif

// The host makes plug-in objects (translators, nodes) through functions of this type.
typedef void* (*MCreatorFunction)();

class MString;
class MStatus;

class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,
        kLast = 5,
        kObject = kPreTransform
    };
};
