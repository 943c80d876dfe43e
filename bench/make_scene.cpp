// make_scene: writes a scene of many meshes, sets, instances or levels as OBJ, COLLADA
// or Maya ASCII.
#include "scene_generator.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: make_scene KIND SIZES... OUT.obj|OUT.dae|OUT.ma\n"
    "  meshes N T K      N objects of T triangles, K materials spread over them\n"
    "  mesh T            one mesh of T triangles in one material\n"
    "  sets T K          one mesh of T triangles in K materials\n"
    "  instances I T     one shape of T triangles under I nodes\n"
    "  depth D T         a chain of D nested nodes, a mesh of T triangles at each\n"
    "  production N T K  N meshes of T triangles in groups of 100, K materials, a fifth instanced\n"
    "  namesakes N T     N groups, each holding a node \"leaf\" with a mesh of T triangles\n"
    "  uvchunks T        one mesh of T triangles, its UVs set in chunks that overlap (Maya ASCII)\n";

struct Kind {
    const char* name;
    std::size_t sizes;
    SceneSpec (*make)(const std::vector<std::size_t>&);
};

unsigned int narrow(std::size_t n) { return static_cast<unsigned int>(n); }

const Kind kKinds[] = {
    {"meshes", 3, [](const std::vector<std::size_t>& s) { return manyMeshes(s[0], s[1], narrow(s[2])); }},
    {"mesh", 1, [](const std::vector<std::size_t>& s) { return manySets(s[0], 1); }},
    {"sets", 2, [](const std::vector<std::size_t>& s) { return manySets(s[0], narrow(s[1])); }},
    {"instances", 2, [](const std::vector<std::size_t>& s) { return instances(s[0], s[1]); }},
    {"depth", 2, [](const std::vector<std::size_t>& s) { return chain(s[0], s[1]); }},
    {"production", 3, [](const std::vector<std::size_t>& s) { return production(s[0], s[1], narrow(s[2])); }},
    {"namesakes", 2, [](const std::vector<std::size_t>& s) { return namesakes(s[0], s[1]); }},
    {"uvchunks", 1, [](const std::vector<std::size_t>& s) { return overlappingUVs(s[0]); }},
};

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    for (const Kind& kind : kKinds) {
        if (name != kind.name) continue;
        if (static_cast<std::size_t>(argc) != kind.sizes + 3) break;
        std::vector<std::size_t> sizes;
        for (std::size_t i = 0; i < kind.sizes; ++i) {
            char* end = nullptr;
            sizes.push_back(std::strtoull(argv[2 + i], &end, 10));
            if (*end != '\0' || sizes.back() == 0) {
                std::cerr << "make_scene: not a positive count: " << argv[2 + i] << "\n";
                return 2;
            }
        }
        try {
            writeScene(kind.make(sizes), argv[argc - 1]);
        } catch (const std::exception& e) {
            std::cerr << "make_scene: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << kUsage;
    return 2;
}
