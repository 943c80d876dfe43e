// bench_animation: N transforms, each with its own mesh, animated over F frames,
// exported still (flat, and with keep_hierarchy) and with animation=1; prints each
// export's time, peak memory and file size, and the keys kept of the samples taken.
// Each export runs in a child process of its own, so that its peak memory is its own.
//   bench_animation PLUGIN [TRANSFORMS] [FRAMES] [TRIANGLES]   (defaults: 500 1000 200)
// A quarter of the transforms slide at a steady speed, a quarter follow a baked cycle
// of the whole range, a quarter turn and pulse, and a quarter are animated to stand still.
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include "child_export.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kOptions =
    "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;"
    "use_short_if_possible=0;";
constexpr double kPi = 3.14159265358979323846;

MMatrix translation(double x, double y, double z) {
    MMatrix m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// Turned by angle about y, scaled by s, at (x, y, z).
MMatrix turned(double angle, double s, double x, double y, double z) {
    MMatrix m = translation(x, y, z);
    m(0, 0) = s * std::cos(angle);
    m(0, 2) = -s * std::sin(angle);
    m(2, 0) = s * std::sin(angle);
    m(2, 2) = s * std::cos(angle);
    m(1, 1) = s;
    return m;
}

void buildScene(int transforms, int frames, int triangles) {
    standin::setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(static_cast<double>(frames), MTime::kFilm));
    MObject set = standin::createShadingSet("paintSG");
    standin::connect(standin::createShader("paint", 0.6, 0.2, 0.2), "outColor", set, "surfaceShader");
    const double cycle = frames / 24.0;  // seconds
    for (int i = 0; i < transforms; ++i) {
        standin::MeshData data;
        for (int t = 0; t < triangles; ++t) {
            const double x = t * 0.05;
            data.points.insert(data.points.end(), {{x, 0, std::sin(x + i)}, {x + 0.05, 0, std::cos(x)}, {x, 0.5, 0}});
            data.faceConnects.insert(data.faceConnects.end(), {3 * t, 3 * t + 1, 3 * t + 2});
            data.faceCounts.push_back(3);
        }
        const double x = (i % 25) * 20.0, z = (i / 25) * 20.0;
        MObject transform = standin::createTransform("item" + std::to_string(i), MObject(), translation(x, 0, z));
        standin::assignObject(set, standin::createMesh("itemShape" + std::to_string(i), transform, data));
        switch (i % 4) {
            case 0: standin::animateTransform(transform, [=](double s) { return translation(x + s, 0, z); }); break;
            case 1:
                standin::animateTransform(transform, [=](double s) {
                    const double turn = 2 * kPi * s / cycle;
                    return translation(x + 5 * std::sin(turn), 3 * std::cos(2 * turn), z);
                });
                break;
            case 2:
                standin::animateTransform(transform, [=](double s) {
                    return turned(0.5 * s, 1 + 0.2 * std::sin(2 * kPi * s / cycle), x, 0, z);
                });
                break;
            default: standin::animateTransform(transform, [=](double) { return translation(x, 0, z); });
        }
    }
}

// The export's figures, with the run log's line of the animation's figures.
struct Figures : ChildExport {
    std::string keys;
};

Figures exportInChild(const std::string& plugin, int transforms, int frames, int triangles, const std::string& options,
                      const std::string& target) {
    Figures figures;
    static_cast<ChildExport&>(figures) = ::exportInChild(plugin, [&] { buildScene(transforms, frames, triangles); }, options, target);
    for (const std::string& line : figures.log)
        if (line.rfind("animation: ", 0) == 0) figures.keys = line.substr(11);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_animation PLUGIN [TRANSFORMS] [FRAMES] [TRIANGLES]\n";
        return 2;
    }
    char* resolved = ::realpath(argv[1], nullptr);
    const std::string plugin = resolved ? resolved : argv[1];
    std::free(resolved);
    const int transforms = argc > 2 ? std::atoi(argv[2]) : 500;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int triangles = argc > 4 ? std::atoi(argv[4]) : 200;
    char folder[] = "/tmp/bench-animation-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 2;
    std::printf("%d transforms of %d triangles each, %d frames; .osgb\n%-10s %10s %10s %12s\n", transforms, triangles,
                frames, "export", "seconds", "peak KiB", "bytes");
    const Figures flat = exportInChild(plugin, transforms, frames, triangles, kOptions, "flat.osgb");
    const Figures kept =
        exportInChild(plugin, transforms, frames, triangles, std::string(kOptions) + "keep_hierarchy=1;", "kept.osgb");
    const Figures moving =
        exportInChild(plugin, transforms, frames, triangles, std::string(kOptions) + "animation=1;", "moving.osgb");
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"flat", flat}, {"kept", kept}, {"animated", moving}})
        std::printf("%-10s %10.3f %10ld %12lld\n", name, f.seconds, f.peakKiB, f.bytes);
    std::printf("animated / kept: %.2fx time, %.2fx peak memory\nkeys: %s\n", moving.seconds / kept.seconds,
                static_cast<double>(moving.peakKiB) / static_cast<double>(kept.peakKiB), moving.keys.c_str());
    std::string cleanup = std::string("rm -rf ") + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
