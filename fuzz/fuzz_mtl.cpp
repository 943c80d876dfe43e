// Material library text through the OBJ reader's own reading of it, in memory: any
// bytes give materials, a decline or a library left to Assimp's reader, never a
// crash, a hang or an exception. Assimp's reader is not run here.
#include <assimp/IOSystem.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/material.h>

#include <cstdint>
#include <string>
#include <vector>

#include "obj/mtl_library.h"

namespace {

// Every name opens the input's bytes.
class OneLibrary : public Assimp::IOSystem {
public:
    OneLibrary(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Exists(const char*) const override { return true; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char*, const char*) override { return new Assimp::MemoryIOStream(data_, size_); }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OneLibrary files(data, size);
    std::vector<aiMaterial*> materials;
    ObjMaterialTable table;
    ObjDecline decline;
    readMtlLibraries("fuzz.obj", {"usemtl a", "mtllib lib.mtl", "usemtl b", "mtllib lib.mtl"}, files, materials, table,
                     decline);
    for (aiMaterial* material : materials) delete material;
    return 0;
}
