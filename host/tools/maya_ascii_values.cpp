// Reading the values of a Maya ASCII setting, with errors that name the file and line.
#include "maya_ascii.h"
#include "printable.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <cmath>
#include <cstdlib>
#include <cstring>

MaValue MaValues::at(std::size_t index) const {
    if (index >= size())
        throw std::out_of_range("value " + std::to_string(index) + " of " + std::to_string(size()) + " values");
    return (*this)[index];
}

void MaValues::reserveIndex(std::size_t values) {
    quoted_.reserve(values);
    if (wide_) {
        starts_.reserve(values);
    } else {
        nearStarts_.reserve(values);
        blockStarts_.reserve(values / kBlock + 1);
    }
}

void MaValues::reserve(std::size_t values, std::size_t textBytes) {
    text_.reserve(textBytes);
    reserveIndex(values);
}

void MaValues::addIndex(std::size_t start, bool quoted) {
    const std::size_t index = quoted_.size();
    if (!wide_) {
        if (index % kBlock == 0) blockStarts_.push_back(start);
        const std::size_t near = start - blockStarts_.back();
        if (near <= UINT16_MAX) {
            nearStarts_.push_back(static_cast<std::uint16_t>(near));
            quoted_.push_back(quoted);
            return;
        }
        widen();
    }
    starts_.push_back(start);
    quoted_.push_back(quoted);
}

// Once a block of values spans more than the two bytes reach (long strings), every
// value keeps its start in full.
void MaValues::widen() {
    starts_.reserve(quoted_.capacity());
    for (std::size_t i = 0; i < nearStarts_.size(); ++i) starts_.push_back(blockStarts_[i / kBlock] + nearStarts_[i]);
    nearStarts_ = {};
    blockStarts_ = {};
    wide_ = true;
}

void MaValues::append(std::string_view text, bool quoted) {
    const std::size_t start = text_.size();
    text_.append(text);
    addIndex(start, quoted);
}

void MaValues::clear() { *this = MaValues(); }

void maFail(const MaDocument& doc, int line, const std::string& reason) {
    throw MayaAsciiError(printable(doc.path) + ":" + std::to_string(line) + ": " + reason);
}

void maFailFile(const MaDocument& doc, const std::string& reason) {
    throw MayaAsciiError(printable(doc.path) + ": " + reason);
}

namespace {

void checkIndex(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    if (index >= setting.values.size())
        maFail(doc, setting.line, "too few values: " + std::to_string(setting.values.size()) + ", value " +
                                      std::to_string(index + 1) + " is needed");
}

// The word with a NUL after it, for the C library's parsers: on the stack when short.
class Terminated {
public:
    explicit Terminated(std::string_view text) {
        if (text.size() < sizeof(small_)) {
            std::memcpy(small_, text.data(), text.size());
            small_[text.size()] = '\0';
            data_ = small_;
        } else {
            large_.assign(text);
            data_ = large_.c_str();
        }
    }
    const char* c_str() const { return data_; }

private:
    char small_[64];
    std::string large_;
    const char* data_;
};

}  // namespace

double maNumber(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    checkIndex(doc, setting, index);
    const std::string_view text = setting.values.text(index);
    const Terminated word(text);
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(word.c_str(), &end);
    // The whole word, so that a NUL inside it ends no number early.
    if (setting.values.quoted(index) || text.empty() || end != word.c_str() + text.size() || !std::isfinite(number))
        maFail(doc, setting.line, "expected a number, not \"" + printable(std::string(text)) + "\"");
    return number;
}

long maInteger(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    checkIndex(doc, setting, index);
    const std::string_view text = setting.values.text(index);
    const bool quoted = setting.values.quoted(index);
    if (!quoted && (text == "yes" || text == "true" || text == "on")) return 1;
    if (!quoted && (text == "no" || text == "false" || text == "off")) return 0;
    const Terminated word(text);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (quoted || text.empty() || end != word.c_str() + text.size() || errno == ERANGE)
        maFail(doc, setting.line, "expected an integer, not \"" + printable(std::string(text)) + "\"");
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
