#include "export/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace {

// Enough for any general or scientific form at a precision below it; a longer text
// (a large value in fixed form) goes to the standard facet.
constexpr int kRoom = 128;

// to_chars writes as the "C" locale does; base must show those characters as they
// are, with '.' for the point and no grouping of thousands.
bool showsAsC(const std::locale& base) {
    const auto& punct = std::use_facet<std::numpunct<char>>(base);
    if (punct.decimal_point() != '.' || !punct.grouping().empty()) return false;
    const auto& type = std::use_facet<std::ctype<char>>(base);
    for (const char c : std::string_view("0123456789.+-einfa"))
        if (type.widen(c) != c) return false;
    return true;
}

// The to_chars form and precision for the stream's state, false where to_chars would
// not write what printf does: hexfloat, the sign, point and case flags, padding, a
// precision past kRoom. A negative precision is printf's default.
bool toCharsForm(const std::ios_base& io, std::chars_format& form, int& precision) {
    const std::ios_base::fmtflags flags = io.flags();
    if (io.width() > 0 || (flags & (std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase)))
        return false;
    const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
    if (field == std::ios_base::fixed) form = std::chars_format::fixed;
    else if (field == std::ios_base::scientific) form = std::chars_format::scientific;
    else if (field == std::ios_base::fmtflags()) form = std::chars_format::general;
    else return false;
    if (io.precision() >= kRoom) return false;
    precision = io.precision() < 0 ? 6 : static_cast<int>(io.precision());
    return true;
}

// Floats reach do_put as doubles. long double and the integers are not overridden:
// no writer prints the one, and the standard facet is as quick as to_chars for the
// other, the stream's own work per number being most of their time.
class FastNumbers : public std::num_put<char> {
public:
    explicit FastNumbers(const std::locale& base) : asC_(showsAsC(base)) {}

protected:
    using std::num_put<char>::do_put;
    iter_type do_put(iter_type out, std::ios_base& io, char fill, double value) const override {
        std::chars_format form;
        int precision;
        if (asC_ && toCharsForm(io, form, precision)) {
            char text[kRoom];
            const std::to_chars_result written = std::to_chars(text, text + kRoom, value, form, precision);
            if (written.ec == std::errc()) {
                io.width(0);  // as std::num_put leaves it
                return std::copy(text, written.ptr, out);
            }
        }
        return std::num_put<char>::do_put(out, io, fill, value);
    }

private:
    // Decided once, for the locale the facet is made for: asking the stream's locale
    // for every number would cost a tenth of what to_chars saves.
    const bool asC_;
};

}  // namespace

std::locale withFastNumbers(const std::locale& base) {
    // A number formatting of the base's own is kept: only the standard one's output is
    // known.
    const std::num_put<char>& current = std::use_facet<std::num_put<char>>(base);
    if (typeid(current) != typeid(std::num_put<char>)) return base;
    // Owned here until the locale holds it, so that a failed allocation leaks nothing.
    std::unique_ptr<FastNumbers> facet(new FastNumbers(base));
    std::locale fast(base, facet.get());
    facet.release();
    return fast;
}
