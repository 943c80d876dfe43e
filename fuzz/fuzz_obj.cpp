// OBJ text through the linear reader's parse, join and scene building: any bytes give
// a scene or a decline, never a crash, a hang or an exception. Materials stand in for
// what Assimp would make of the file's material lines, one per name.
#include <assimp/scene.h>

#include <cstdint>
#include <string>
#include <vector>

#include "obj/obj_scene.h"
#include "obj/parse_obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\n');
    ObjParse parse(text.data(), text.size(), 1);
    if (parse.decline().declined()) return 0;
    ObjMaterialTable table;
    std::vector<aiMaterial*> materials{new aiMaterial};
    for (const std::string& line : parse.materialLines()) {
        if (line.compare(0, 7, "usemtl ") != 0) {
            table.libraries.push_back({0, -1});
        } else if (table.index.emplace(line.substr(7), static_cast<int>(materials.size())).second) {
            materials.push_back(new aiMaterial);
        }
    }
    ObjDecline decline;
    ObjText parsed = parse.join(table, decline);
    if (decline.declined()) {
        for (aiMaterial* material : materials) delete material;
        return 0;
    }
    aiScene scene;
    buildObjScene(parsed, "fuzz.obj", materials, scene);
    return 0;
}
