#include "obj/linear_obj_reader.h"

#include "obj/obj_materials.h"
#include "obj/obj_scene.h"
#include "obj/parse_obj.h"

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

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

// Below this one thread reads as fast as several.
constexpr std::size_t kParallelRead = std::size_t{16} << 20;

// The slice [from, to) of the file at fd; false when it cannot be read whole.
bool readSlice(int fd, char* into, std::size_t from, std::size_t to) {
    while (from < to) {
        const ssize_t n = ::pread(fd, into + from, to - from, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        from += static_cast<std::size_t>(n);
    }
    return true;
}

// Slices for as many threads as can be had: the copy from the page cache, and the
// first touch of the pages it goes to, are most of a large file's reading.
bool readInSlices(int fd, char* into, std::size_t size, unsigned int slices) {
    std::atomic<unsigned int> next{0};
    std::atomic<bool> whole{true};
    const auto read = [&] {
        for (unsigned int s; (s = next++) < slices;)
            if (!readSlice(fd, into, size * s / slices, size * (s + 1) / slices)) whole = false;
    };
    std::vector<std::thread> readers;
    try {
        readers.reserve(slices - 1);
        for (unsigned int t = 1; t < slices; ++t) readers.emplace_back(read);
    } catch (...) {
        // Fewer threads, or this one alone, read the slices left.
    }
    read();
    for (std::thread& reader : readers) reader.join();
    return whole;
}

bool readBytes(Assimp::IOStream& stream, char* into, std::size_t size, unsigned int threads) {
    const auto* file = dynamic_cast<const PositionalFile*>(&stream);
    if (file && threads > 1 && size >= kParallelRead) return readInSlices(file->descriptor(), into, size, threads);
    return stream.Read(into, 1, size) == size;
}

FileText fileText(Assimp::IOStream& stream, const std::string& file, unsigned int threads) {
    const std::size_t size = stream.FileSize();
    FileText text{std::unique_ptr<char[]>(new char[size + 2]), size};
    if (size > 0 && !readBytes(stream, text.bytes.get(), size, threads))
        throw std::runtime_error("Failed to read file " + file + ".");
    if (size >= 16 && text.bytes[size - 1] != '\n' && size <= kAssimpObjBlock) text.bytes[text.size++] = '\n';
    text.bytes[text.size] = '\0';
    return text;
}

}  // namespace

bool LinearObjReader::CanRead(const std::string&, Assimp::IOSystem*, bool) const { return true; }

const aiImporterDesc* LinearObjReader::GetInfo() const { return &kDescription; }

ObjText LinearObjReader::takeMeshes() {
    holdsMeshes_ = false;
    return std::move(held_);
}

void LinearObjReader::InternReadFile(const std::string& file, aiScene* scene, Assimp::IOSystem* io) {
    decline_ = ObjDecline();
    holdsMeshes_ = false;
    held_ = ObjText();
    Assimp::IOStream* stream = io->Open(file, "rb");
    if (!stream) throw std::runtime_error("Failed to open file " + file + ".");
    FileText text;
    try {
        text = fileText(*stream, file, threads_);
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
    holdsMeshes_ = meshesPassUnchanged(parsed, triangulated_);
    if (holdsMeshes_) {
        buildObjNodes(parsed, rootName(file), materials.materials, *scene);
        held_ = std::move(parsed);
    } else {
        buildObjScene(parsed, rootName(file), materials.materials, *scene);
    }
    // What the parsing threads allocated was freed here, into their own arenas, where
    // it would stay resident beside the records the import builds next.
    malloc_trim(0);
}

LinearObjReader* useLinearObjReader(Assimp::Importer& importer, Assimp::IOSystem& files, unsigned int threads,
                                    bool triangulated) {
    if (Assimp::BaseImporter* own = importer.GetImporter("obj")) {
        importer.UnregisterLoader(own);
        delete own;  // an importer no longer holds what it unregisters
    }
    auto* reader = new LinearObjReader(files, threads, triangulated);
    importer.RegisterLoader(reader);
    return reader;
}
