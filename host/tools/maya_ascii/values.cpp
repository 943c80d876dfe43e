// Reading the values of a Maya ASCII setting, with errors that name the file and line.
#include "maya_ascii/records.h"
#include "common/printable.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>

MaValue MaValues::at(std::size_t index) const {
    if (index >= size())
        throw std::out_of_range("value " + std::to_string(index) + " of " + std::to_string(size()) + " values");
    return (*this)[index];
}

void MaValues::reserveIndex(std::size_t values) {
    quotedBits_.reserve(values / kBlock + 1);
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
    const std::size_t index = count_;
    if (index % kBlock == 0) quotedBits_.push_back(0);
    quotedBits_.back() |= std::uint64_t{quoted} << (index % kBlock);
    ++count_;
    if (!wide_) {
        if (index % kBlock == 0) blockStarts_.push_back(start);
        const std::size_t near = start - blockStarts_.back();
        if (near <= UINT16_MAX) {
            nearStarts_.push_back(static_cast<std::uint16_t>(near));
            return;
        }
        widen();
    }
    starts_.push_back(start);
}

void MaValues::resizeShared(std::size_t values, std::size_t textBytes) {
    clear();
    text_.resize(textBytes);
    nearStarts_.resize(values);
    blockStarts_.resize((values + kBlock - 1) / kBlock);
    quotedBits_.resize((values + kBlock - 1) / kBlock);
    count_ = values;
}

// Once a block of values spans more than the two bytes reach (long strings), every
// value keeps its start in full.
void MaValues::widen() {
    starts_.reserve(nearStarts_.capacity());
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

// The rules of maNumber and maInteger, without the message.
bool parseNumber(std::string_view text, bool quoted, double& number) {
    if (quoted || text.empty()) return false;
    const Terminated word(text);
    char* end = nullptr;
    errno = 0;
    number = std::strtod(word.c_str(), &end);
    // The whole word, so that a NUL inside it ends no number early.
    return end == word.c_str() + text.size() && std::isfinite(number);
}

bool parseInteger(std::string_view text, bool quoted, long& number) {
    if (quoted || text.empty()) return false;
    if (text == "yes" || text == "true" || text == "on") {
        number = 1;
        return true;
    }
    if (text == "no" || text == "false" || text == "off") {
        number = 0;
        return true;
    }
    const Terminated word(text);
    char* end = nullptr;
    errno = 0;
    number = std::strtol(word.c_str(), &end, 10);
    return end == word.c_str() + text.size() && errno != ERANGE;
}

// Runs read(setting, first, last, out) over [0, total) of the settings' values taken
// one after another, in slices on the threads.
template <class T, class Read>
std::vector<T> readAll(const std::vector<const MaSetting*>& settings, Read read) {
    std::vector<std::size_t> starts{0};
    for (const MaSetting* s : settings) starts.push_back(starts.back() + s->values.size());
    const std::size_t total = starts.back();
    std::vector<T> out(total);
    // Below this many values a thread costs more than it saves.
    constexpr std::size_t kSlice = 1 << 15;
    const std::size_t slices = (total + kSlice - 1) / kSlice;
    const std::size_t threads = slices < 2 ? 1 : std::min<std::size_t>(maReadThreads(), slices);
    const auto slice = [&](std::size_t from, std::size_t to) {
        std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
        for (std::size_t at = from; at < to; ++k) {
            const std::size_t last = std::min(to, starts[k + 1]);
            for (; at < last; ++at) out[at] = read(settings[k]->values, at - starts[k]);
        }
    };
    if (threads <= 1) {
        slice(0, total);
        return out;
    }
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    const std::size_t each = (total + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(slice, std::min(total, t * each), std::min(total, (t + 1) * each));
    slice(0, std::min(total, each));
    for (std::thread& w : workers) w.join();
    return out;
}

}  // namespace

unsigned maReadThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

std::vector<double> maNumbers(const std::vector<const MaSetting*>& settings) {
    return readAll<double>(settings, [](const MaValues& values, std::size_t i) {
        double number = 0;
        return parseNumber(values.text(i), values.quoted(i), number) ? number : std::nan("");
    });
}

std::vector<int> maIntegers(const std::vector<const MaSetting*>& settings) {
    return readAll<int>(settings, [](const MaValues& values, std::size_t i) {
        long number = 0;
        const bool fits = parseInteger(values.text(i), values.quoted(i), number) && number > INT_MIN && number <= INT_MAX;
        return fits ? static_cast<int>(number) : INT_MIN;
    });
}

double maNumber(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    checkIndex(doc, setting, index);
    double number = 0;
    if (!parseNumber(setting.values.text(index), setting.values.quoted(index), number))
        maFail(doc, setting.line, "expected a number, not \"" + printable(std::string(setting.values.text(index))) + "\"");
    return number;
}

long maInteger(const MaDocument& doc, const MaSetting& setting, std::size_t index) {
    checkIndex(doc, setting, index);
    long number = 0;
    if (!parseInteger(setting.values.text(index), setting.values.quoted(index), number))
        maFail(doc, setting.line, "expected an integer, not \"" + printable(std::string(setting.values.text(index))) + "\"");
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
