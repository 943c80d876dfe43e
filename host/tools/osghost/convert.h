#pragma once
// osghost convert: many model files to OpenSceneGraph files, each export an osghost
// process of its own (with its own worker and limits), several at once.
#include <string>
#include <vector>

// args: the arguments after "convert"; self: this program, to run the exports with.
// Exit status: 0 every input converted (or up to date), 1 some failed, 2 usage.
int runConvert(const std::vector<std::string>& args, const std::string& self);
