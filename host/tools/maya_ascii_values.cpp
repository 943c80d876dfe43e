// Reading the values of a Maya ASCII setting, with errors that name the file and line.
#include "maya_ascii.h"
#include "printable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::string maWhere(const MaDocument& doc, int line) {
    const MaSource* source = nullptr;
    for (const MaSource& s : doc.sources) {
        if (s.first > line) break;
        source = &s;
    }
    if (!source) return printable(doc.path) + ":" + std::to_string(line);
    return printable(source->path) + ":" + std::to_string(static_cast<long>(line) - source->shift);
}

void maFail(const MaDocument& doc, int line, const std::string& reason) {
    throw MayaAsciiError(maWhere(doc, line) + ": " + reason);
}

void maFailFile(const MaDocument& doc, const std::string& reason) {
    throw MayaAsciiError(printable(doc.path) + ": " + reason);
}

namespace {

const MaValue& valueAt(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    if (index >= setting.values.size())
        maFail(doc, setting.line, "too few values: " + std::to_string(setting.values.size()) + ", value " +
                                      std::to_string(index + 1) + " is needed");
    return setting.values[index];
}

}  // namespace

double maNumber(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    const MaValue& value = valueAt(doc, setting, index);
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(value.text.c_str(), &end);
    // The whole word, so that a NUL inside it ends no number early.
    if (value.quoted || value.text.empty() || end != value.text.data() + value.text.size() || !std::isfinite(number))
        maFail(doc, setting.line, "expected a number, not \"" + printable(value.text) + "\"");
    return number;
}

long maInteger(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    const MaValue& value = valueAt(doc, setting, index);
    if (!value.quoted && (value.text == "yes" || value.text == "true" || value.text == "on")) return 1;
    if (!value.quoted && (value.text == "no" || value.text == "false" || value.text == "off")) return 0;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.text.c_str(), &end, 10);
    if (value.quoted || value.text.empty() || end != value.text.data() + value.text.size() || errno == ERANGE)
        maFail(doc, setting.line, "expected an integer, not \"" + printable(value.text) + "\"");
    return number;
}

void maConsider(const MaNode& node, const char* name, std::size_t index, MaFound& found) {
    const auto it = node.attributes.find(name);
    if (it == node.attributes.end()) return;
    for (const MaSetting& setting : it->second)
        if (!setting.values.empty() && (!found.setting || setting.line >= found.setting->line))
            found = MaFound{&setting, index};
}

const MaSetting* maLastSetting(const MaNode& node, std::initializer_list<const char*> names) {
    MaFound found;
    for (const char* name : names) maConsider(node, name, 0, found);
    return found.setting;
}
