// The run log's stream and the helpers for its text.
#include "export/RunLog.h"

#include <sstream>

RunLogStream log_file;

std::string int2string(const int& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string logText(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') escaped += "\\n";
        else if (c == '\t') escaped += "\\t";
        else if (c == '\r') escaped += "\\r";
        else if (u < 0x20 || u == 0x7f) escaped += {'\\', 'x', digits[u >> 4], digits[u & 15]};
        else escaped += c;
    }
    return escaped;
}
