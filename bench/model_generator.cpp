#include "model_generator.h"

#include "output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// 64 x 64 uncompressed true-colour TGA, so that readers that load the image can.
void writeChecker(const std::string& path) {
    File file = openFile(path);
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0};
    std::fwrite(header, 1, sizeof header, file.get());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char c = ((x / 8 + y / 8) % 2) ? 230 : 40;
            const unsigned char pixel[3] = {c, c, c};
            std::fwrite(pixel, 1, 3, file.get());
        }
    closeFile(file, path);
}

struct Vertex {
    double position[3], normal[3], uv[2];
};

Vertex gridVertex(ModelSpec::Shape shape, double u, double v) {
    Vertex p{};
    p.uv[0] = u;
    p.uv[1] = v;
    if (shape == ModelSpec::Sphere) {
        const double theta = 2 * kPi * u, phi = kPi * v;
        const double n[3] = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
        for (int c = 0; c < 3; ++c) p.position[c] = p.normal[c] = n[c];
        return p;
    }
    // z = a sin(k u) cos(k v); the normal is (-dz/du, -dz/dv, 1), normalized.
    const double a = 0.05, k = 6 * kPi;
    p.position[0] = u;
    p.position[1] = v;
    p.position[2] = a * std::sin(k * u) * std::cos(k * v);
    const double du = a * k * std::cos(k * u) * std::cos(k * v), dv = -a * k * std::sin(k * u) * std::sin(k * v);
    const double length = std::sqrt(du * du + dv * dv + 1);
    p.normal[0] = -du / length;
    p.normal[1] = -dv / length;
    p.normal[2] = 1 / length;
    return p;
}

}  // namespace

void writeModel(const ModelSpec& spec, const std::string& path) {
    if (spec.triangles == 0 || spec.materials == 0) throw std::runtime_error("a model needs triangles and materials");
    const std::string stem = baseName(path).substr(0, baseName(path).rfind('.'));
    const std::string mtlName = stem + ".mtl";
    const std::string directory = directoryOf(path);

    File mtl = openFile(directory + mtlName);
    for (unsigned int m = 0; m < spec.materials; ++m) {
        const double shade = 0.3 + 0.6 * m / std::max(1u, spec.materials - 1);
        std::fprintf(mtl.get(), "newmtl m%u\nKd %.3f %.3f %.3f\n", m, shade, 1 - shade, 0.5);
        if (m == 0 && spec.texture) std::fprintf(mtl.get(), "map_Kd checker.tga\n");
    }
    closeFile(mtl, directory + mtlName);
    if (spec.texture) writeChecker(directory + "checker.tga");

    // Two triangles per grid cell, cells row by row; the last cell may give only one.
    const std::size_t cells = (spec.triangles + 1) / 2;
    const std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(std::sqrt(cells))));
    const std::size_t rows = (cells + columns - 1) / columns;
    const std::size_t vertices = (rows + 1) * (columns + 1);

    File obj = openFile(path);
    std::fprintf(obj.get(), "# %zu triangles\nmtllib %s\n", spec.triangles, mtlName.c_str());
    std::vector<Vertex> grid(vertices);
    for (std::size_t j = 0; j <= rows; ++j)
        for (std::size_t i = 0; i <= columns; ++i)
            grid[j * (columns + 1) + i] =
                gridVertex(spec.shape, static_cast<double>(i) / columns, static_cast<double>(j) / rows);
    for (const Vertex& p : grid)
        std::fprintf(obj.get(), "v %.7g %.7g %.7g\n", p.position[0], p.position[1], p.position[2]);
    for (const Vertex& p : grid) std::fprintf(obj.get(), "vt %.7g %.7g\n", p.uv[0], p.uv[1]);
    for (const Vertex& p : grid) std::fprintf(obj.get(), "vn %.7g %.7g %.7g\n", p.normal[0], p.normal[1], p.normal[2]);

    std::vector<std::size_t> order(spec.triangles);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937_64 random(12345);
    for (unsigned int m = 0; m < spec.materials; ++m) {
        const std::size_t begin = spec.triangles * m / spec.materials, end = spec.triangles * (m + 1) / spec.materials;
        if (spec.shuffle) std::shuffle(order.begin() + begin, order.begin() + end, random);
        std::fprintf(obj.get(), "usemtl m%u\n", m);
        for (std::size_t t = begin; t < end; ++t) {
            const std::size_t cell = order[t] / 2, i = cell % columns, j = cell / columns;
            const std::size_t a = j * (columns + 1) + i + 1, b = a + 1, c = a + columns + 1, d = c + 1;  // 1-based
            if (order[t] % 2 == 0)
                std::fprintf(obj.get(), "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, d, d, d);
            else
                std::fprintf(obj.get(), "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, d, d, d, c, c, c);
        }
    }
    closeFile(obj, path);
}
