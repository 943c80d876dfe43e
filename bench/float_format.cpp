// The .osg writer's float formatting against std::to_chars, the characters it must
// match: every one of the 2^32 float bit patterns (--all, on every core this process
// may use; a few minutes), or a sample of them (--sample N), and the time each takes
// per value on one core.
//
//   float_format [--all | --sample N]
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "export/write/NumberFormat.h"

namespace {

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::size_t standard(char* out, float value) {
    return static_cast<std::size_t>(
        std::to_chars(out, out + 64, static_cast<double>(value), std::chars_format::general, 9).ptr - out);
}

std::size_t ours(char* out, float value) { return static_cast<std::size_t>(writeFloatPrecision9(out, value) - out); }

unsigned cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::mutex printing;
std::atomic<std::uint64_t> differences{0};

void compare(std::uint64_t from, std::uint64_t to) {
    char a[64], b[64];
    for (std::uint64_t bits = from; bits < to; ++bits) {
        const float value = floatOf(static_cast<std::uint32_t>(bits));
        const std::size_t n = standard(a, value), m = ours(b, value);
        if (n == m && std::memcmp(a, b, n) == 0) continue;
        if (differences++ < 20) {
            const std::lock_guard<std::mutex> lock(printing);
            std::printf("0x%08x: std::to_chars \"%.*s\", ours \"%.*s\"\n", static_cast<unsigned>(bits),
                        static_cast<int>(n), a, static_cast<int>(m), b);
        }
    }
}

// Nanoseconds per value of format over values, the best of three passes.
template <typename Format>
double nanoseconds(const std::vector<float>& values, Format format) {
    char text[64];
    double best = 1e30;
    std::size_t sink = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const float value : values) sink += format(text, value) + static_cast<unsigned char>(text[0]);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(values.size()));
    }
    if (sink == 1) std::puts("");  // keeps the work
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "--sample";
    const bool all = mode == "--all";
    std::uint64_t sample = argc > 2 ? std::stoull(argv[2]) : 1u << 24;
    if ((!all && mode != "--sample") || sample == 0) {
        std::fprintf(stderr, "usage: float_format [--all | --sample N]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t checked = 0;
    if (all) {
        const unsigned threads = cores();
        const std::uint64_t total = std::uint64_t(1) << 32, slice = total / 4096;
        std::atomic<std::uint64_t> next{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (std::uint64_t at; (at = next.fetch_add(slice)) < total;) compare(at, at + slice);
            });
        for (std::thread& worker : workers) worker.join();
        checked = total;
    } else {
        std::mt19937 random(1);
        for (std::uint64_t i = 0; i < sample; ++i) {
            const std::uint64_t bits = random();
            compare(bits, bits + 1);
        }
        checked = sample;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu float bit patterns checked in %.1f s: %llu differ from std::to_chars\n",
                static_cast<unsigned long long>(checked), took.count(),
                static_cast<unsigned long long>(differences.load()));

    // Values as a mesh holds them, and bit patterns of every kind.
    std::vector<float> mesh(1 << 22), patterns(1 << 22);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coordinate(-100.f, 100.f);
    for (float& value : mesh) value = coordinate(random);
    for (float& value : patterns) value = floatOf(random());
    std::printf("ns per value     std::to_chars   ours\n");
    std::printf("mesh coordinates %13.1f %6.1f\n", nanoseconds(mesh, standard), nanoseconds(mesh, ours));
    std::printf("any bit pattern  %13.1f %6.1f\n", nanoseconds(patterns, standard), nanoseconds(patterns, ours));
    return differences.load() == 0 ? 0 : 1;
}
