#pragma once
// A buffered output file for the model generators; write errors surface at closeFile.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline File openFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error(path + ": cannot write");
    // Large models are written a line at a time; a big buffer keeps that cheap.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    return file;
}

inline void closeFile(File& file, const std::string& path) {
    if (std::ferror(file.get()) || std::fclose(file.release()) != 0) throw std::runtime_error(path + ": write failed");
}

inline std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

inline std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
