// Assimp's scene turned into the importer's plain records.
#include "read_model.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Assimp's PLY reader (which also takes PLY text under other extensions) reads
// forever when the header has no end_header line.
bool plyWithoutHeaderEnd(std::ifstream& in) {
    char magic[4] = {};
    in.read(magic, sizeof magic);
    if (!in || std::string(magic, 3) != "ply" || (magic[3] != '\n' && magic[3] != '\r')) return false;
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return rest.find("end_header") == std::string::npos;
}

struct Dropped {
    int points = 0;
    int lines = 0;
};

// Only steps that keep the file's values: joining vertices would merge near-equal
// ones within an epsilon, and flipping, pre-transforming or optimising change the
// geometry. Smooth normals are made only for meshes that have none. They run after
// reading, once the faces are checked (checkFaces).
unsigned int postProcessSteps(const ImportOptions& options) {
    return aiProcess_GenSmoothNormals | (options.triangulate ? static_cast<unsigned int>(aiProcess_Triangulate) : 0u);
}

// Assimp's triangulation aborts the process when a mesh's primitive types claim
// polygons that its faces do not have (a cut PLY file gives faces without corners),
// so such faces are refused and the types made true before it runs.
void checkFaces(const aiScene& scene, const std::string& path) {
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh& mesh = *scene.mMeshes[m];
        unsigned int types = 0;
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const unsigned int n = mesh.mFaces[f].mNumIndices;
            if (n == 0) throw ImportError(path + ": cannot import: a face without corners");
            types |= n == 1 ? aiPrimitiveType_POINT
                     : n == 2 ? aiPrimitiveType_LINE
                     : n == 3 ? aiPrimitiveType_TRIANGLE
                              : aiPrimitiveType_POLYGON;
        }
        mesh.mPrimitiveTypes = types;
    }
}

// aiMatrix4x4 multiplies column vectors; the host multiplies row vectors.
MMatrix hostMatrix(const aiMatrix4x4& m) {
    MMatrix result;
    for (unsigned int row = 0; row < 4; ++row)
        for (unsigned int col = 0; col < 4; ++col) result(row, col) = m[col][row];
    return result;
}

std::string textureFile(const aiScene& scene, const aiMaterial& material, std::vector<std::string>& notes) {
    aiString path;
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
        return std::string();
    // "*N" names an image embedded in the model, which has no file of its own.
    if (path.length == 0 || path.data[0] != '*') return path.C_Str();
    const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str());
    if (embedded && embedded->mFilename.length > 0) return embedded->mFilename.C_Str();
    notes.push_back("material \"" + std::string(material.GetName().C_Str()) +
                    "\": its texture is embedded without a file name, so its shader gets no texture");
    return std::string();
}

ModelMaterial readMaterial(const aiScene& scene, const aiMaterial& material, std::vector<std::string>& notes) {
    ModelMaterial result;
    result.name = material.GetName().C_Str();
    aiColor4D color;
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS ||
        material.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS)
        result.color = {color.r, color.g, color.b};
    result.textureFile = textureFile(scene, material, notes);
    return result;
}

// Every vertex becomes a point; faces refer to them by Assimp's own indices.
ModelMesh readMesh(const aiMesh& mesh, Dropped& dropped) {
    ModelMesh result;
    result.name = mesh.mName.C_Str();
    result.material = static_cast<int>(mesh.mMaterialIndex);
    result.hasUVs = mesh.HasTextureCoords(0);
    standin::MeshData& data = result.data;
    data.points.reserve(mesh.mNumVertices);
    for (unsigned int i = 0; i < mesh.mNumVertices; ++i)
        data.points.push_back({mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z});
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices < 3) {
            ++(face.mNumIndices == 1 ? dropped.points : dropped.lines);
            continue;
        }
        data.faceCounts.push_back(static_cast<int>(face.mNumIndices));
        for (unsigned int k = 0; k < face.mNumIndices; ++k) {
            const unsigned int v = face.mIndices[k];
            data.faceConnects.push_back(static_cast<int>(v));
            if (mesh.HasNormals()) data.normals.push_back({mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z});
            if (result.hasUVs) data.uvs.push_back({mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y});
        }
    }
    return result;
}

// Depth first, parents before children; a stack instead of recursion, so that a deep
// hierarchy cannot exhaust the call stack.
void readNodes(const aiNode& root, Model& model) {
    std::vector<std::pair<const aiNode*, int>> pending{{&root, -1}};
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        ModelNode record;
        record.name = node->mName.C_Str();
        record.local = hostMatrix(node->mTransformation);
        record.parent = parent;
        record.meshes.assign(node->mMeshes, node->mMeshes + node->mNumMeshes);
        model.nodes.push_back(std::move(record));
        const int index = static_cast<int>(model.nodes.size()) - 1;
        for (unsigned int i = node->mNumChildren; i-- > 0;) pending.emplace_back(node->mChildren[i], index);
    }
}

std::string droppedNote(const Dropped& dropped) {
    std::string counts;
    if (dropped.points > 0) counts = std::to_string(dropped.points) + " point";
    if (dropped.points > 0 && dropped.lines > 0) counts += " and ";
    if (dropped.lines > 0) counts += std::to_string(dropped.lines) + " line";
    return "left out " + counts + " primitives, which are not polygons";
}

Model importFile(const std::string& path, const ImportOptions& options) {
    // Assimp's own message for a missing file does not say why.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError(path + ": cannot open: " + std::strerror(errno));
    if (plyWithoutHeaderEnd(in)) throw ImportError(path + ": cannot import: PLY header without end_header");
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (!scene) throw ImportError(path + ": cannot import: " + importer.GetErrorString());
    if (!scene->mRootNode) throw ImportError(path + ": cannot import: the model has no node");
    checkFaces(*scene, path);
    scene = importer.ApplyPostProcessing(postProcessSteps(options));
    if (!scene) throw ImportError(path + ": cannot import: " + importer.GetErrorString());

    Model model;
    for (unsigned int i = 0; i < scene->mNumMaterials; ++i)
        model.materials.push_back(readMaterial(*scene, *scene->mMaterials[i], model.notes));
    Dropped dropped;
    std::size_t faces = 0;
    for (unsigned int i = 0; i < scene->mNumMeshes; ++i) {
        model.meshes.push_back(readMesh(*scene->mMeshes[i], dropped));
        faces += model.meshes.back().data.faceCounts.size();
    }
    const bool anyDropped = dropped.points > 0 || dropped.lines > 0;
    if (faces == 0)
        throw ImportError(path + ": nothing to import: the model holds no polygon" +
                          (anyDropped ? " (" + droppedNote(dropped) + ")" : std::string()));
    if (anyDropped) model.notes.push_back(droppedNote(dropped));
    readNodes(*scene->mRootNode, model);
    return model;
}

// Assimp's readers, its checks and its node destructor recurse once per level of the
// hierarchy: the usual 8 MiB stack ends at about 17,000 nested glTF nodes. So the work
// runs on a stack of 512 MiB (a million levels import), switched to on this thread
// rather than given a thread of its own, so that the heap, and how a damaged file
// crashes the reader, stay as they are. Only the pages the model reaches are used.
constexpr std::size_t kDeepStack = std::size_t{512} << 20;

// AddressSanitizer warns when a program switches stacks and may then report errors
// that are none; there the work stays on the usual stack.
#if defined(__has_feature)
#define OSGHOST_HAS_FEATURE(feature) __has_feature(feature)
#else
#define OSGHOST_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || OSGHOST_HAS_FEATURE(address_sanitizer)
constexpr bool kSwitchStacks = false;
#else
constexpr bool kSwitchStacks = true;
#endif

// The stack, with its lowest page unusable so that an overflow still faults.
class DeepStack {
public:
    DeepStack() {
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK;
        void* p = mmap(nullptr, kDeepStack, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (p == MAP_FAILED) return;
        if (mprotect(p, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE) != 0) {
            munmap(p, kDeepStack);
            return;
        }
        base_ = p;
    }
    ~DeepStack() {
        if (base_) munmap(base_, kDeepStack);
    }
    DeepStack(const DeepStack&) = delete;
    DeepStack& operator=(const DeepStack&) = delete;
    void* base() const { return base_; }

private:
    void* base_ = nullptr;
};

struct Task {
    const std::function<void()>& work;
    std::exception_ptr error;
    ucontext_t caller{}, deep{};
};

thread_local Task* runningTask = nullptr;  // makecontext passes only ints

void runTask() {
    Task& task = *runningTask;
    try {
        task.work();
    } catch (...) {
        task.error = std::current_exception();
    }
    swapcontext(&task.deep, &task.caller);
}

// False when the work could not be started there.
bool runOn(const DeepStack& stack, Task& task) {
    if (!stack.base() || getcontext(&task.deep) != 0) return false;
    task.deep.uc_stack.ss_sp = stack.base();
    task.deep.uc_stack.ss_size = kDeepStack;
    makecontext(&task.deep, runTask, 0);
    runningTask = &task;
    const bool switched = swapcontext(&task.caller, &task.deep) == 0;
    runningTask = nullptr;
    return switched;
}

// Where no deep stack can be had (under a tight address-space limit, say), the work
// runs on this one, as deep as it allows.
void runOnDeepStack(const std::function<void()>& work) {
    Task task{work, nullptr};
    if (!kSwitchStacks || !runOn(DeepStack(), task)) {
        work();
        return;
    }
    if (task.error) std::rethrow_exception(task.error);
}

}  // namespace

Model readModel(const std::string& path, const ImportOptions& options) {
    Model model;
    runOnDeepStack([&] { model = importFile(path, options); });
    return model;
}
