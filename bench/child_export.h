#pragma once
// One export in a child process of its own, so that its peak memory is its own: the
// child builds the stand-in's scene, loads the plug-in and has the translator write
// target; the parent times the export alone and reads what it left.
#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <standin/Plugins.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

struct ChildExport {
    long long bytes = -1;  // the file written; -1 when the export failed
    long peakKiB = -1;
    double seconds = -1;  // the export alone, not the scene's making
    std::vector<std::string> log;  // the run log's lines
};

inline ChildExport exportInChild(const std::string& plugin, const std::function<void()>& buildScene,
                                 const std::string& options, const std::string& target) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::cout.setstate(std::ios::failbit);
        buildScene();
        std::unique_ptr<standin::Plugin> loaded = standin::Plugin::load(plugin);
        std::unique_ptr<MPxFileTranslator> translator(
            static_cast<MPxFileTranslator*>(standin::findTranslator("OSG")->creator()));
        MFileObject file;
        file.setFullName(target.c_str());
        const auto start = std::chrono::steady_clock::now();
        const MStatus status = translator->writer(file, options.c_str(), MPxFileTranslator::kExportAccessMode);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (::write(pipe[1], &seconds, sizeof seconds) != sizeof seconds) ::_exit(1);
        ::_exit(status == MS::kSuccess ? 0 : 1);
    }
    ::close(pipe[1]);
    ChildExport figures;
    double seconds = -1;
    if (::read(pipe[0], &seconds, sizeof seconds) == sizeof seconds) figures.seconds = seconds;
    ::close(pipe[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) figures.bytes = st.st_size;
    figures.peakKiB = usage.ru_maxrss;
    std::ifstream log("Maya_osg_plugin.log");
    for (std::string line; std::getline(log, line);) figures.log.push_back(line);
    return figures;
}
