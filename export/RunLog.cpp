// The run log's stream and the helpers for its text.
#include "export/RunLog.h"

#include <cstring>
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

const std::string& ColorTexts::of(const float (&color)[3]) {
    Key key;
    std::memcpy(key.data(), color, sizeof color);
    const auto found = texts_.find(key);
    if (found != texts_.end()) return found->second;
    // As the log itself would write the numbers.
    std::ostringstream text;
    text.flags(log_file.flags());
    text.precision(log_file.precision());
    text.imbue(log_file.getloc());
    text << static_cast<double>(color[0]) << ", " << static_cast<double>(color[1]) << ", "
         << static_cast<double>(color[2]);
    // Past the bound the table starts afresh, so that a scene of a colour per set does
    // not grow it without end.
    if (texts_.size() >= kMost) texts_.clear();
    return texts_.emplace(key, text.str()).first->second;
}
