#pragma once
// Loading the plug-in and making its translator, as the application does.
#include <maya/MPxFileTranslator.h>
#include <standin/Plugins.h>

#include <memory>
#include <string>

// The osgExport.so beside the running executable, else where the installation puts it.
std::string defaultPluginPath();

// The loaded library and one object of a translator it registered. Members are
// destroyed in reverse order: the translator's code lives in the library, so the
// object must go first.
struct LoadedTranslator {
    std::unique_ptr<standin::Plugin> plugin;
    standin::TranslatorInfo info;
    std::unique_ptr<MPxFileTranslator> translator;
};

// Makes an object of any registered translator (by info.creator).
std::unique_ptr<MPxFileTranslator> makeTranslator(const standin::TranslatorInfo& info);

// Loads the library and makes the named translator; throws standin::LoadError naming
// the file and the reason, also when the library registers no such translator.
LoadedTranslator loadTranslator(const std::string& pluginPath, const std::string& name);
