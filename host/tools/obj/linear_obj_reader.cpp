#include "obj/linear_obj_reader.h"

#include "obj/obj_materials.h"
#include "obj/obj_scene.h"
#include "obj/parse_obj.h"

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <memory>
#include <stdexcept>

namespace {

const aiImporterDesc kDescription = {
    "Wavefront Object Importer (linear)", "", "", "", aiImporterFlags_SupportTextFlavour, 0, 0, 0, 0, "obj"};

// Assimp's reader names the root after the file, its folder left out.
std::string rootName(const std::string& file) {
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

bool LinearObjReader::CanRead(const std::string&, Assimp::IOSystem*, bool) const { return true; }

const aiImporterDesc* LinearObjReader::GetInfo() const { return &kDescription; }

void LinearObjReader::InternReadFile(const std::string& file, aiScene* scene, Assimp::IOSystem* io) {
    decline_ = ObjDecline();
    auto close = [io](Assimp::IOStream* stream) { io->Close(stream); };
    std::unique_ptr<Assimp::IOStream, decltype(close)> stream(io->Open(file, "rb"), close);
    if (!stream) throw std::runtime_error("Failed to open file " + file + ".");
    std::string text(stream->FileSize(), '\0');
    if (!text.empty() && stream->Read(&text[0], 1, text.size()) != text.size())
        throw std::runtime_error("Failed to read file " + file + ".");
    stream.reset();
    // Assimp reads a last line without an end where the file fits in one of its blocks.
    if (text.size() >= 16 && text.back() != '\n' && text.size() <= kAssimpObjBlock) text.push_back('\n');
    if (m_progress) m_progress->UpdateFileRead(0, static_cast<unsigned int>(text.size()));

    ObjParse parse(text.data(), text.size(), threads_);
    ObjMaterials materials;
    ObjText parsed;
    decline_ = parse.decline();
    if (!decline_.declined() && readObjMaterials(file, parse.materialLines(), files_, materials, decline_))
        parsed = parse.join(materials.table, decline_);
    if (decline_.declined()) throw std::runtime_error("declined: " + decline_.text());
    text = std::string();
    if (m_progress) m_progress->UpdateFileRead(1, 1);
    buildObjScene(parsed, rootName(file), materials.materials, *scene);
}

LinearObjReader* useLinearObjReader(Assimp::Importer& importer, Assimp::IOSystem& files, unsigned int threads) {
    if (Assimp::BaseImporter* own = importer.GetImporter("obj")) {
        importer.UnregisterLoader(own);
        delete own;  // an importer no longer holds what it unregisters
    }
    auto* reader = new LinearObjReader(files, threads);
    importer.RegisterLoader(reader);
    return reader;
}
