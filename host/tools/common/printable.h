#pragma once
#include <string>

// A name or path from a model or the command line as osghost prints it: control
// characters as \n, \t, \r or \xNN, so that none can forge a line or move the cursor.
std::string printable(const std::string& text);
