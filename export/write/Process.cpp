/*
 * Counts the cores open to the process, and finds loaded libraries by the address of a function in
 * each to mark them as never to be unloaded.
 */
#include "export/write/Process.h"

#include <osg/GLExtensions>
#include <osgDB/FileNameUtils>

#include <dlfcn.h>
#include <sched.h>

#include <thread>

unsigned int usableCores() noexcept {
    unsigned int cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    // Where this call fails, the standard library's number stands; it may be 0 for unknown, which
    // the return turns into 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned int>(CPU_COUNT(&set));
#endif
    return cores == 0 ? 1 : cores;
}

void pinOpenSceneGraph() noexcept {
    // A function of each library names the file it came from.
    for (void* inLibrary : {reinterpret_cast<void*>(&osg::getGLVersionNumber),
                            reinterpret_cast<void*>(&osgDB::getLowerCaseFileExtension)}) {
        Dl_info info;
        if (::dladdr(inLibrary, &info) == 0 || !info.dli_fname) continue;
        // Taken again, without loading anything, as never to be unloaded.
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

void keepThisModuleLoaded() noexcept {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&keepThisModuleLoaded), &info) != 0 && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
