#pragma once
// The run log that every stage of one export writes to, and the helpers for its text.
#include <fstream>
#include <string>

// Opened afresh ("Maya_osg_plugin.log" in the current directory) and closed by each
// export through OSGTranslator::writer.
extern std::ofstream log_file;

// Decimal text of the integer: 0, -12, 2147483647.
std::string int2string(const int& value);

// A name from the scene or the user as it goes into the log: control characters as
// \n, \t, \r or \xNN, so that no name can make a line of its own.
std::string logText(const std::string& text);
