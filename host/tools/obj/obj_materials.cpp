// Assimp's OBJ reader is run on a small text standing in for the model file: its
// material lines in order, each library between probe objects of one face. In
// Assimp's reader a new object's mesh takes the current material, and a library's
// new materials go to the current mesh: the probe before a library shows the last
// material it made, the probe after it the material it left current.
#include "obj/obj_materials.h"

#include "obj/mtl_library.h"

#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>

namespace {

// The model file's name opens the stand-in text; every other file is the model's
// file system's to open or refuse.
class StandInModel : public Assimp::IOSystem {
public:
    StandInModel(std::string model, std::string text, Assimp::IOSystem& files)
        : model_(std::move(model)), text_(std::move(text)), files_(files) {}
    bool Exists(const char* file) const override { return model_ == file || files_.Exists(file); }
    char getOsSeparator() const override { return files_.getOsSeparator(); }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override {
        if (model_ == file)
            return new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size());
        return files_.Open(file, mode);
    }
    void Close(Assimp::IOStream* stream) override {
        if (dynamic_cast<Assimp::MemoryIOStream*>(stream)) delete stream;
        else files_.Close(stream);
    }
    bool ComparePaths(const char* one, const char* second) const override { return files_.ComparePaths(one, second); }
    bool PushDirectory(const std::string& path) override { return files_.PushDirectory(path); }
    const std::string& CurrentDirectory() const override { return files_.CurrentDirectory(); }
    size_t StackSize() const override { return files_.StackSize(); }
    bool PopDirectory() override { return files_.PopDirectory(); }

private:
    std::string model_;
    std::string text_;
    Assimp::IOSystem& files_;
};

bool isUse(const std::string& line) { return line.compare(0, 7, "usemtl ") == 0; }

std::string standInText(const std::vector<std::string>& lines) {
    std::string text = "# materials\nv 0 0 0\n";
    std::size_t library = 0;
    for (const std::string& line : lines) {
        if (isUse(line)) {
            text += line + "\n";
            continue;
        }
        const std::string k = std::to_string(library++);
        text += "o before" + k + "\nf 1 1 1\n" + line + "\no after" + k + "\nf 1 1 1\no next" + k + "\n";
    }
    // Assimp's reader makes no material for a file without a face.
    return text + "o end\nf 1 1 1\n";
}

// The material of the probe object's mesh; 0 (the default) for none.
int probeMaterial(const aiScene& scene, const std::string& name) {
    const aiNode* node = scene.mRootNode ? scene.mRootNode->FindNode(name.c_str()) : nullptr;
    if (!node || node->mNumMeshes != 1 || node->mMeshes[0] >= scene.mNumMeshes) return -1;
    return static_cast<int>(scene.mMeshes[node->mMeshes[0]]->mMaterialIndex);
}

}  // namespace

ObjMaterials::~ObjMaterials() {
    for (aiMaterial* material : materials) delete material;
}

bool readObjMaterialsWithAssimp(const std::string& path, const std::vector<std::string>& lines,
                                Assimp::IOSystem& files, ObjMaterials& out, ObjDecline& decline) {
    Assimp::Importer importer;
    auto* standIn = new StandInModel(path, standInText(lines), files);
    importer.SetIOHandler(standIn);  // the importer owns it
    const aiScene* read = importer.ReadFile(path, 0);
    std::unique_ptr<aiScene> scene(read ? importer.GetOrphanedScene() : nullptr);
    if (!scene) {
        decline.reason = std::string("its materials: ") + importer.GetErrorString();
        return false;
    }
    if (scene->mNumMaterials < 1) {
        decline.reason = "its materials: none made";
        return false;
    }
    for (unsigned int i = 0; i < scene->mNumMaterials; ++i)
        out.table.index.emplace(scene->mMaterials[i]->GetName().C_Str(), static_cast<int>(i));
    int current = 0;  // as a probe shows it
    std::size_t library = 0;
    for (const std::string& line : lines) {
        if (isUse(line)) {
            const auto found = out.table.index.find(line.substr(7));
            current = found == out.table.index.end() ? -1 : found->second;
            continue;
        }
        const std::string k = std::to_string(library++);
        const int before = probeMaterial(*scene, "before" + k);
        const int after = probeMaterial(*scene, "after" + k);
        // 0 is the default material, and also what a mesh of no material shows.
        if (current < 0 || before < 0 || after <= 0) {
            decline.reason = "a material library that leaves no material current, or the default one";
            return false;
        }
        out.table.libraries.push_back({after, before != current ? before : -1});
        current = after;
    }
    for (unsigned int i = 0; i < scene->mNumMaterials; ++i) {
        out.materials.push_back(scene->mMaterials[i]);
        scene->mMaterials[i] = nullptr;
    }
    return true;
}

bool readObjMaterials(const std::string& path, const std::vector<std::string>& lines, Assimp::IOSystem& files,
                      ObjMaterials& out, ObjDecline& decline) {
    ObjDecline left;
    switch (readMtlLibraries(path, lines, files, out.materials, out.table, left)) {
    case MtlReading::Made:
        return true;
    case MtlReading::Declined:
        decline = left;
        return false;
    case MtlReading::Left:
        break;
    }
    out.table = ObjMaterialTable();
    return readObjMaterialsWithAssimp(path, lines, files, out, decline);
}
