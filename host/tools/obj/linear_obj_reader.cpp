#include "obj/linear_obj_reader.h"

#include "obj/obj_materials.h"
#include "obj/obj_scene.h"
#include "obj/parse_obj.h"

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace {

const aiImporterDesc kDescription = {
    "Wavefront Object Importer (linear)", "", "", "", aiImporterFlags_SupportTextFlavour, 0, 0, 0, 0, "obj"};

// Assimp's reader names the root after the file, its folder left out.
std::string rootName(const std::string& file) {
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The file's bytes, mapped; a last line without an end is given one where Assimp
// reads it (in a copy: the file is small then).
class FileText {
public:
    explicit FileText(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("Failed to open file " + path + ".");
        }
        size_ = static_cast<std::size_t>(status.st_size);
        if (size_ > 0) {
            void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map == MAP_FAILED) {
                ::close(fd);
                throw std::bad_alloc();
            }
            map_ = map;
            ::madvise(map_, size_, MADV_SEQUENTIAL);
        }
        ::close(fd);
        const char* bytes = static_cast<const char*>(map_);
        if (size_ >= 16 && bytes[size_ - 1] != '\n' && size_ <= kAssimpObjBlock) {
            copy_.assign(bytes, size_);
            copy_.push_back('\n');
        }
    }
    ~FileText() {
        if (map_) ::munmap(map_, size_);
    }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    const char* data() const { return copy_.empty() ? static_cast<const char*>(map_) : copy_.data(); }
    std::size_t size() const { return copy_.empty() ? size_ : copy_.size(); }

private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;
};

}  // namespace

bool LinearObjReader::CanRead(const std::string&, Assimp::IOSystem*, bool) const { return true; }

const aiImporterDesc* LinearObjReader::GetInfo() const { return &kDescription; }

void LinearObjReader::InternReadFile(const std::string& file, aiScene* scene, Assimp::IOSystem* io) {
    decline_ = ObjDecline();
    // Opened through the importer's file system, for its rules; read from a mapping.
    Assimp::IOStream* stream = io->Open(file, "rb");
    if (!stream) throw std::runtime_error("Failed to open file " + file + ".");
    io->Close(stream);
    std::unique_ptr<FileText> text(new FileText(file));
    if (m_progress) m_progress->UpdateFileRead(0, static_cast<unsigned int>(text->size()));

    ObjParse parse(text->data(), text->size(), threads_);
    text.reset();  // the parse keeps what it needs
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
