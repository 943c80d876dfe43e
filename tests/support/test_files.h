#pragma once
// A whole file's bytes, as every suite reads the files it checks.
#include <string>

// Empty when the file cannot be read.
std::string readFile(const std::string& path);
