#include "obj/obj_scene.h"

#include <assimp/scene.h>

#include <algorithm>

namespace {

aiMesh* buildMesh(const ObjText& text, const ObjMesh& source) {
    auto* mesh = new aiMesh;
    if (!source.name.empty()) mesh->mName.Set(source.name);
    mesh->mMaterialIndex = source.material >= 0 ? static_cast<unsigned int>(source.material) : 0u;
    const auto corners = static_cast<unsigned int>(source.corners.size());
    mesh->mNumFaces = static_cast<unsigned int>(source.faces.size());
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    mesh->mNumVertices = corners;
    mesh->mVertices = new aiVector3D[corners];
    const bool normals = !text.normals.empty() && source.hasNormals;
    const bool uvs = !text.uvs.empty() && source.hasUVs;
    if (normals) mesh->mNormals = new aiVector3D[corners];
    if (uvs) {
        mesh->mNumUVComponents[0] = text.uvComponents;
        mesh->mTextureCoords[0] = new aiVector3D[corners];
    }
    unsigned int next = 0;
    for (unsigned int i = 0; i < mesh->mNumFaces; ++i) {
        const ObjFace& face = source.faces[i];
        mesh->mPrimitiveTypes |= face.count > 3 ? aiPrimitiveType_POLYGON : aiPrimitiveType_TRIANGLE;
        aiFace& out = mesh->mFaces[i];
        out.mNumIndices = face.count;
        out.mIndices = new unsigned int[face.count];
        for (std::uint32_t k = 0; k < face.count; ++k, ++next) {
            const ObjCorner& c = source.corners[face.first + k];
            out.mIndices[k] = next;
            const ObjVector& p = text.positions[c.vertex];
            mesh->mVertices[next] = aiVector3D(p.x, p.y, p.z);
            if (normals) {
                const ObjVector& n = text.normals[c.normal];
                mesh->mNormals[next] = aiVector3D(n.x, n.y, n.z);
            }
            if (uvs) {
                const ObjVector& t = text.uvs[c.uv];
                mesh->mTextureCoords[0][next] = aiVector3D(t.x, t.y, t.z);
            }
        }
    }
    return mesh;
}

}  // namespace

bool meshesPassUnchanged(const ObjText& text, bool triangulated) {
    for (const ObjObject& object : text.objects) {
        for (std::uint32_t m : object.meshes) {
            const ObjMesh& mesh = text.meshes[m];
            if (mesh.faces.empty()) continue;
            if (text.normals.empty() || !mesh.hasNormals || mesh.corners.size() > AI_MAX_VERTICES ||
                mesh.faces.size() > AI_MAX_FACES)
                return false;
            const bool fits = std::all_of(mesh.faces.begin(), mesh.faces.end(), [&](const ObjFace& face) {
                return face.count <= AI_MAX_FACE_INDICES && (!triangulated || face.count == 3);
            });
            if (!fits) return false;
        }
    }
    return true;
}

namespace {

// The root and a node per object; each node's meshes are numbered by the caller.
aiNode* objectNodes(const ObjText& text, const std::string& rootName) {
    auto* root = new aiNode(rootName);
    root->mChildren = new aiNode*[text.objects.size()];
    for (const ObjObject& object : text.objects) {
        auto* node = new aiNode(object.name);
        node->mParent = root;
        root->mChildren[root->mNumChildren++] = node;
    }
    return root;
}

void takeMaterials(std::vector<aiMaterial*>& materials, aiScene& scene) {
    scene.mMaterials = new aiMaterial*[materials.size()];
    for (aiMaterial* material : materials) scene.mMaterials[scene.mNumMaterials++] = material;
    materials.clear();
}

}  // namespace

void buildObjNodes(const ObjText& text, const std::string& rootName, std::vector<aiMaterial*>& materials, aiScene& scene) {
    scene.mRootNode = objectNodes(text, rootName);
    scene.mFlags |= AI_SCENE_FLAGS_INCOMPLETE;
    takeMaterials(materials, scene);
}

void buildObjScene(ObjText& text, const std::string& rootName, std::vector<aiMaterial*>& materials, aiScene& scene) {
    scene.mRootNode = objectNodes(text, rootName);
    aiNode& root = *scene.mRootNode;
    std::vector<aiMesh*> meshes;
    for (unsigned int o = 0; o < root.mNumChildren; ++o) {
        const ObjObject& object = text.objects[o];
        aiNode* node = root.mChildren[o];
        const std::size_t before = meshes.size();
        for (std::uint32_t m : object.meshes) {
            ObjMesh& source = text.meshes[m];
            if (source.faces.empty()) continue;
            meshes.push_back(buildMesh(text, source));
            source.faces = std::vector<ObjFace>();
            source.corners = std::vector<ObjCorner>();
        }
        if (meshes.size() > before) {
            node->mNumMeshes = static_cast<unsigned int>(meshes.size() - before);
            node->mMeshes = new unsigned int[node->mNumMeshes];
            for (unsigned int i = 0; i < node->mNumMeshes; ++i) node->mMeshes[i] = static_cast<unsigned int>(before + i);
        }
    }
    text = ObjText();
    if (!meshes.empty()) {
        scene.mMeshes = new aiMesh*[meshes.size()];
        for (std::size_t i = 0; i < meshes.size(); ++i) scene.mMeshes[i] = meshes[i];
        scene.mNumMeshes = static_cast<unsigned int>(meshes.size());
    }
    takeMaterials(materials, scene);
}
