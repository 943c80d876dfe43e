#include "obj/linear_obj_reader.h"

#include "obj/obj_materials.h"
#include "obj/obj_scene.h"
#include "obj/parse_obj.h"

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

const aiImporterDesc kDescription = {
    "Wavefront Object Importer (linear)", "", "", "", aiImporterFlags_SupportTextFlavour, 0, 0, 0, 0, "obj"};

// Assimp's reader names the root after the file, its folder left out.
std::string rootName(const std::string& file) {
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The file's bytes, read through the stream the importer's file system opened (and
// checked: a regular file its folder's rule allows); a last line without an end is
// given one where Assimp reads it. Not zeroed first: the file fills it, and a NUL
// follows as it would a string's.
struct FileText {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

FileText fileText(Assimp::IOStream& stream, const std::string& file) {
    const std::size_t size = stream.FileSize();
    FileText text{std::unique_ptr<char[]>(new char[size + 2]), size};
    if (size > 0 && stream.Read(text.bytes.get(), 1, size) != size) throw std::runtime_error("Failed to read file " + file + ".");
    if (size >= 16 && text.bytes[size - 1] != '\n' && size <= kAssimpObjBlock) text.bytes[text.size++] = '\n';
    text.bytes[text.size] = '\0';
    return text;
}

}  // namespace

bool LinearObjReader::CanRead(const std::string&, Assimp::IOSystem*, bool) const { return true; }

const aiImporterDesc* LinearObjReader::GetInfo() const { return &kDescription; }

void LinearObjReader::InternReadFile(const std::string& file, aiScene* scene, Assimp::IOSystem* io) {
    decline_ = ObjDecline();
    Assimp::IOStream* stream = io->Open(file, "rb");
    if (!stream) throw std::runtime_error("Failed to open file " + file + ".");
    FileText text;
    try {
        text = fileText(*stream, file);
    } catch (...) {
        io->Close(stream);
        throw;
    }
    io->Close(stream);
    if (m_progress) m_progress->UpdateFileRead(0, static_cast<unsigned int>(text.size));

    ObjParse parse(text.bytes.get(), text.size, threads_);
    text.bytes.reset();  // the parse keeps what it needs
    ObjMaterials materials;
    ObjText parsed;
    decline_ = parse.decline();
    if (!decline_.declined() && readObjMaterials(file, parse.materialLines(), files_, materials, decline_))
        parsed = parse.join(materials.table, decline_);
    if (decline_.declined()) throw std::runtime_error("declined: " + decline_.text());
    if (m_progress) m_progress->UpdateFileRead(1, 1);
    buildObjScene(parsed, rootName(file), materials.materials, *scene);
    // What the parsing threads allocated was freed here, into their own arenas, where
    // it would stay resident beside the records the import builds next.
    malloc_trim(0);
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
