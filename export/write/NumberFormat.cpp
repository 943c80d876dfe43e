#include "export/write/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace {

__extension__ typedef unsigned __int128 Wide;

// 10^s as mantissa * 2^exponent, the mantissa's top bit set, within half a unit of
// its last place: for s from kLowestPower to kLowestPower + kPowerCount - 1, all a
// float's 9 digits need (a float lies between 1e-46 and 1e39).
struct Power {
    std::uint64_t mantissa;
    int exponent;
};
constexpr int kLowestPower = -32;
constexpr int kPowerCount = 88;

// Made at compile time from a 128-bit mantissa multiplied or divided by ten step by
// step, each step losing less than 2^-123 of the value, then rounded to 64 bits.
constexpr std::array<Power, kPowerCount> makePowers() {
    std::array<Power, kPowerCount> powers{};
    const Wide top = Wide(1) << 127;
    for (int s = kLowestPower; s < kLowestPower + kPowerCount; ++s) {
        Wide v = top;  // 10^s = v * 2^binary
        int binary = -127;
        for (int i = 0; i < s; ++i) {
            v = (v >> 4) * 10;
            binary += 4;
            while (!(v & top)) {
                v <<= 1;
                --binary;
            }
        }
        for (int i = 0; i > s; --i) {
            v /= 10;
            while (!(v & top)) {
                v <<= 1;
                --binary;
            }
        }
        Wide rounded = (v >> 64) + ((v >> 63) & 1);
        binary += 64;
        if (rounded >> 64) {
            rounded >>= 1;
            ++binary;
        }
        powers[static_cast<std::size_t>(s - kLowestPower)] = Power{static_cast<std::uint64_t>(rounded), binary};
    }
    return powers;
}
constexpr std::array<Power, kPowerCount> kPowers = makePowers();

// The standard library's answer, for what the quick way leaves: infinities, NaNs, and
// values whose rounding it cannot tell (a tie, or within 2^-32 of one).
char* standardPrecision9(char* out, float value) {
    const double wide = value;
    return std::to_chars(out, out + kFloatPrecision9Room, wide, std::chars_format::general, 9).ptr;
}

// m * 2^e * 10^s, which lies between 10^8 and 10^10, rounded to nine digits and the
// number of digits dropped (0 or 1); false where the rounding cannot be told.
bool roundedDigits(std::uint32_t m, int e, int s, std::uint32_t& digits, int& dropped) {
    const Power& power = kPowers[static_cast<std::size_t>(s - kLowestPower)];
    const Wide product = Wide(m) * power.mantissa;
    const int shift = -(e + power.exponent);
    // The product is within 2^-64 of its value, which is below 2^34: an error below
    // 2^-30, well inside the margin of 2^-26 around a half.
    if (shift < 27 || shift > 120) return false;
    std::uint64_t integer = static_cast<std::uint64_t>(product >> shift);
    const Wide fraction = product & ((Wide(1) << shift) - 1);
    const Wide half = Wide(1) << (shift - 1), margin = Wide(1) << (shift - 26);
    dropped = 0;
    if (integer >= 1000000000) {
        // A tenth of it: the last digit and the fraction decide the rounding.
        const std::uint64_t last = integer % 10;
        integer /= 10;
        dropped = 1;
        const bool nearHalf = (last == 5 && fraction < margin) || (last == 4 && fraction > (half << 1) - margin);
        if (nearHalf) return false;
        digits = static_cast<std::uint32_t>(integer) + (last >= 5 ? 1 : 0);
        return true;
    }
    if (fraction > half - margin && fraction < half + margin) return false;
    digits = static_cast<std::uint32_t>(integer) + (fraction > half ? 1 : 0);
    return true;
}

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* writeFloatPrecision9(char* out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xff, fraction = bits & 0x7fffff;
    if (biased == 0xff) return standardPrecision9(out, value);
    char* const start = out;
    if (bits >> 31) *out++ = '-';
    if (biased == 0 && fraction == 0) {
        *out++ = '0';
        return out;
    }
    // value = m * 2^e, and 10^k <= value < 10^(k+2) for the estimate k of its decimal
    // exponent, which is floor(log2(value) * log10(2)).
    const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    int k = ((e + 31 - __builtin_clz(m)) * 78913) >> 18;
    std::uint32_t digits = 0;
    int dropped = 0;
    if (!roundedDigits(m, e, 8 - k, digits, dropped)) return standardPrecision9(start, value);
    k += dropped;
    if (digits == 1000000000) {
        digits = 100000000;
        ++k;
    }
    // value rounds to digits * 10^(k-8), shown without its trailing zeros.
    char text[16];  // nine digits, and room to copy eight from any of them
    text[0] = static_cast<char>('0' + digits / 100000000);
    const std::uint32_t rest = digits % 100000000, high = rest / 10000, low = rest % 10000;
    std::memcpy(text + 1, kDigitPairs + 2 * (high / 100), 2);
    std::memcpy(text + 3, kDigitPairs + 2 * (high % 100), 2);
    std::memcpy(text + 5, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(text + 7, kDigitPairs + 2 * (low % 100), 2);
    int length = 9;
    while (text[length - 1] == '0') --length;
    if (k < -4 || k >= 9) {
        out[0] = text[0];
        out[1] = '.';
        std::memcpy(out + 2, text + 1, 8);
        out += length > 1 ? length + 1 : 1;
        const int magnitude = k < 0 ? -k : k;
        out[0] = 'e';
        out[1] = k < 0 ? '-' : '+';
        std::memcpy(out + 2, kDigitPairs + 2 * magnitude, 2);
        return out + 4;
    }
    if (k >= 0) {
        std::memcpy(out, text, 9);
        if (length <= k + 1) return out + k + 1;
        out[k + 1] = '.';
        std::memcpy(out + k + 2, text + k + 1, 8);
        return out + length + 1;
    }
    std::memcpy(out, "0.000", 5);
    out += 1 - k;
    std::memcpy(out, text, 9);
    return out + length;
}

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
            // A float, as the writers' arrays hold, at the precision that gives it back.
            const double largest = std::numeric_limits<float>::max();
            const bool inRange = value >= -largest && value <= largest;
            const float single = inRange ? static_cast<float>(value) : 0.f;
            if (form == std::chars_format::general && precision == 9 && inRange && double(single) == value) {
                char text[kFloatPrecision9Room];
                io.width(0);
                return std::copy(text, writeFloatPrecision9(text, single), out);
            }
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
