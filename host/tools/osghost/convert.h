#pragma once
// osghost convert: many model files to OpenSceneGraph files, each export an osghost
// process of its own (with its own worker and limits), several at once.
#include <string>
#include <vector>

// osghost's commands as main runs them: the arguments after the program's name.
using OsghostCommand = int (*)(const std::vector<std::string>& args);

// args: the arguments after "convert"; run: what each export's process runs, forked
// from this one, which has loaded the plug-in and the output format's OpenSceneGraph
// plug-ins once for them all. Exit status: 0 every input converted (or up to date), 1
// some failed, 2 usage.
int runConvert(const std::vector<std::string>& args, OsghostCommand run);
