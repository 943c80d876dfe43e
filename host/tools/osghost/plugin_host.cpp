/*
 * Finds the plug-in library, loads it and makes an object of one translator it registers. The
 * loaded library and the object travel together in one result, and each failure after loading is
 * thrown with the path and the reason.
 */
#include "osghost/plugin_host.h"

#include <unistd.h>

#include <climits>

std::string defaultPluginPath() {
    char exe[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return "osgExport.so";
    const std::string path(exe, static_cast<std::size_t>(length));
    // Keeps the final slash: "/opt/bin/osghost" gives "/opt/bin/".
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    // In the build tree the plug-in sits beside osghost; installed, in its own folder.
    const std::string beside = dir + "osgExport.so";
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return dir + OSGHOST_INSTALLED_PLUGIN;
}

std::unique_ptr<MPxFileTranslator> makeTranslator(const standin::TranslatorInfo& info) {
    if (!info.creator) return nullptr;
    return std::unique_ptr<MPxFileTranslator>(static_cast<MPxFileTranslator*>(info.creator()));
}

LoadedTranslator loadTranslator(const std::string& pluginPath, const std::string& name) {
    LoadedTranslator loaded;
    loaded.plugin = standin::Plugin::load(pluginPath);
    // The lookup has to follow the load, which is what registers the translator.
    auto info = standin::findTranslator(name);
    if (!info) throw standin::LoadError("cannot load plug-in " + pluginPath + ": it registers no translator \"" + name + "\"");
    loaded.info = *info;
    loaded.translator = makeTranslator(loaded.info);
    if (!loaded.translator)
        throw standin::LoadError("cannot load plug-in " + pluginPath + ": the creator of translator \"" + name + "\" made no object");
    return loaded;
}
