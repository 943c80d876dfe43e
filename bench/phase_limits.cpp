// phase_limits: what this machine needs at the least, on one core, for the phases of
// an export of one file: reading its bytes, parsing the numbers in them, and writing
// an output of a given size as the export's safe write does (written, then synced).
// Prints "read_s parse_s write_s numbers".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr std::size_t kChunk = 1 << 20;

// Keeps the compiler from dropping the parse.
volatile double sink;

// Into a buffer of the file's size, as a reader that maps or slurps its input would.
bool readAll(const char* path, std::vector<char>& bytes) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(2 * size);
        const ssize_t got = ::read(fd, bytes.data() + size, std::min(kChunk, bytes.size() - size));
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return ::close(fd) == 0;
}

bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every number that starts a word (so not the 12 of "n12"): integers as integers,
// the rest as doubles, the way a reader of any of the text formats meets them.
std::size_t parseNumbers(const std::vector<char>& bytes, double& sum) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::size_t count = 0;
    char before = ' ';
    while (p < end) {
        const char c = *p;
        const bool starts = !isWordChar(before) && (isDigit(c) || ((c == '-' || c == '.') && p + 1 < end &&
                                                                   (isDigit(p[1]) || p[1] == '.')));
        if (!starts) {
            before = c;
            ++p;
            continue;
        }
        const char* q = c == '-' ? p + 1 : p;
        while (q < end && isDigit(*q)) ++q;
        const bool real = q < end && (*q == '.' || *q == 'e' || *q == 'E');
        std::from_chars_result result{};
        if (real) {
            double value = 0;
            result = std::from_chars(p, end, value);
            sum += value;
        } else {
            long long value = 0;
            result = std::from_chars(p, end, value);
            sum += static_cast<double>(value);
        }
        if (result.ec != std::errc() || result.ptr == p) {
            before = c;
            ++p;
            continue;
        }
        ++count;
        before = result.ptr[-1];
        p = result.ptr;
    }
    return count;
}

bool writeBytes(const char* path, unsigned long long size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> chunk(kChunk, 'x');
    bool ok = true;
    while (ok && size > 0) {
        const std::size_t n = size < kChunk ? static_cast<std::size_t>(size) : kChunk;
        const ssize_t put = ::write(fd, chunk.data(), n);
        ok = put > 0;
        if (ok) size -= static_cast<unsigned long long>(put);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ::unlink(path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: phase_limits INPUT OUTPUT_BYTES SCRATCH_FILE\n");
        return 2;
    }
    char* endOfSize = nullptr;
    const unsigned long long outputBytes = std::strtoull(argv[2], &endOfSize, 10);
    if (*argv[2] == '\0' || *endOfSize != '\0') {
        std::fprintf(stderr, "phase_limits: not a byte count: %s\n", argv[2]);
        return 2;
    }

    std::vector<char> bytes;
    auto start = Clock::now();
    if (!readAll(argv[1], bytes)) {
        std::fprintf(stderr, "phase_limits: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const double read = since(start);

    double sum = 0;
    start = Clock::now();
    const std::size_t numbers = parseNumbers(bytes, sum);
    const double parse = since(start);

    start = Clock::now();
    if (!writeBytes(argv[3], outputBytes)) {
        std::fprintf(stderr, "phase_limits: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    const double write = since(start);

    std::printf("%.4f %.4f %.4f %zu\n", read, parse, write, numbers);
    sink = sum;
    return 0;
}
