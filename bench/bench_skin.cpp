// bench_skin: one mesh of about P points, a sheet skinned to a chain of J joints that
// sway over F frames, exported still (flat, and with keep_hierarchy) and with
// animation=1; prints each export's time, peak memory and file size, and the keys the
// bones and their reduction kept of the samples taken. Each export runs in a child
// process of its own, so that its peak memory is its own.
//   bench_skin PLUGIN [POINTS] [JOINTS] [FRAMES]   (defaults: 50000 100 500)
// The sheet stands along y, the joints one apart up its middle; each point is weighted
// to the two joints nearest to it. Every joint turns about z in a baked wave of the
// whole range, a phase apart from the one below it; the root also slides along x.
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include "child_export.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kOptions =
    "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;"
    "use_short_if_possible=0;";
constexpr double kPi = 3.14159265358979323846;

// Turned by angle about z, at (x, y, 0).
MMatrix turned(double angle, double x, double y) {
    MMatrix m;
    m(0, 0) = m(1, 1) = std::cos(angle);
    m(0, 1) = std::sin(angle);
    m(1, 0) = -std::sin(angle);
    m(3, 0) = x;
    m(3, 1) = y;
    return m;
}

void buildScene(int points, int joints, int frames) {
    standin::setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(static_cast<double>(frames), MTime::kFilm));
    MObject set = standin::createShadingSet("skinSG");
    standin::connect(standin::createShader("skin", 0.8, 0.6, 0.5), "outColor", set, "surfaceShader");
    // Columns across, rows up the chain's length.
    const int columns = 50, rows = std::max(2, points / columns);
    const double height = joints - 1.0;
    standin::MeshData data;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) data.points.push_back({c / (columns - 1.0) - 0.5, height * r / (rows - 1), 0});
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const int a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            data.faceConnects.insert(data.faceConnects.end(), {a, b, e, a, e, d});
            data.faceCounts.insert(data.faceCounts.end(), {3, 3});
        }
    data.normals.assign(data.faceConnects.size(), {0, 0, 1});
    MObject body = standin::createTransform("body");
    MObject mesh = standin::createMesh("bodyShape", body, data);
    MObject orig = standin::createMesh("bodyShapeOrig", body, data);
    standin::assignObject(set, mesh);

    const double cycle = frames / 24.0;  // seconds
    standin::SkinBinding binding;
    MObject parent;
    for (int j = 0; j < joints; ++j) {
        const double up = j == 0 ? 0 : 1;
        MObject joint = standin::createJoint("joint" + std::to_string(j), parent, turned(0, 0, up));
        standin::animateTransform(joint, [=](double s) {
            const double wave = 0.15 * std::sin(2 * kPi * s / cycle + 0.3 * j);
            return turned(wave, j == 0 ? 2 * std::sin(2 * kPi * s / cycle) : 0, up);
        });
        binding.influences.push_back(joint);
        binding.bindPreMatrices.push_back(turned(0, 0, -j));
        parent = joint;
    }
    for (const auto& p : data.points) {
        const double along = std::min(height, std::max(0.0, p[1]));
        const unsigned int low = std::min(static_cast<unsigned int>(along), static_cast<unsigned int>(joints - 1));
        const double share = along - low;
        std::vector<std::pair<unsigned int, double>> weights{{low, 1 - share}};
        if (share > 0 && low + 1 < static_cast<unsigned int>(joints)) weights.push_back({low + 1, share});
        binding.weights.push_back(weights);
    }
    standin::createSkinCluster("bodySkin", mesh, orig, binding);
}

// The export's figures, with the run log's line of the animation's figures.
struct Figures : ChildExport {
    std::string keys;
};

Figures exportInChild(const std::string& plugin, int points, int joints, int frames, const std::string& options,
                      const std::string& target) {
    Figures figures;
    static_cast<ChildExport&>(figures) = ::exportInChild(plugin, [&] { buildScene(points, joints, frames); }, options, target);
    for (const std::string& line : figures.log)
        if (line.find(" bones in ") != std::string::npos) figures.keys = line.substr(11);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_skin PLUGIN [POINTS] [JOINTS] [FRAMES]\n";
        return 2;
    }
    char* resolved = ::realpath(argv[1], nullptr);
    const std::string plugin = resolved ? resolved : argv[1];
    std::free(resolved);
    const int points = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int joints = argc > 3 ? std::atoi(argv[3]) : 100;
    const int frames = argc > 4 ? std::atoi(argv[4]) : 500;
    if (points < 100 || joints < 2 || frames < 2) {
        std::cerr << "bench_skin: at least 100 points, 2 joints and 2 frames\n";
        return 2;
    }
    char folder[] = "/tmp/bench-skin-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 2;
    std::printf("one mesh of %d points skinned to %d joints, %d frames; .osgb\n%-10s %10s %10s %12s\n", points, joints,
                frames, "export", "seconds", "peak KiB", "bytes");
    const Figures flat = exportInChild(plugin, points, joints, frames, kOptions, "flat.osgb");
    const Figures kept =
        exportInChild(plugin, points, joints, frames, std::string(kOptions) + "keep_hierarchy=1;", "kept.osgb");
    const Figures rigged =
        exportInChild(plugin, points, joints, frames, std::string(kOptions) + "animation=1;", "rigged.osgb");
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"flat", flat}, {"kept", kept}, {"rigged", rigged}})
        std::printf("%-10s %10.3f %10ld %12lld\n", name, f.seconds, f.peakKiB, f.bytes);
    std::printf("rigged / flat: %.2fx time, %.2fx peak memory, %.2fx bytes\nbones: %s\n", rigged.seconds / flat.seconds,
                static_cast<double>(rigged.peakKiB) / static_cast<double>(flat.peakKiB),
                static_cast<double>(rigged.bytes) / static_cast<double>(flat.bytes), rigged.keys.c_str());
    // Every key dropped would cost its bytes in .osgb: a time (8 bytes) and a rotation
    // (4 doubles), or a translation (3 floats) for the root's slide.
    unsigned long long keysKept = 0, samples = 0;
    const std::string::size_type at = rigged.keys.find(" channels, ");
    if (at != std::string::npos &&
        std::sscanf(rigged.keys.c_str() + at, " channels, %llu keys kept of %llu samples", &keysKept, &samples) == 2)
        std::printf("key reduction: %llu of %llu samples kept (%.1f%%); every sample kept would add about %.2f MB\n",
                    keysKept, samples, 100.0 * static_cast<double>(keysKept) / static_cast<double>(samples),
                    static_cast<double>(samples - keysKept) * 40 / 1e6);
    std::string cleanup = std::string("rm -rf ") + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
