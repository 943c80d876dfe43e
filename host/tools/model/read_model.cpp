// Assimp's scene turned into the importer's plain records.
#include "model/read_model.h"

#include <assimp/ProgressHandler.hpp>
#include <assimp/version.h>

#include "model/model_files.h"
#include "obj/linear_obj_reader.h"
#include "obj/parse_obj.h"
#include "common/printable.h"
#include "common/sanitizers.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace {

// Assimp's PLY reader takes any file that begins with "ply", whatever its extension,
// and reads for ever unless a line of the header begins with the word end_header.
bool plyWithoutHeaderEnd(std::istream& in) {
    char magic[3] = {};
    in.read(magic, sizeof magic);
    // In any letter case: c | 0x20 is the lower case of an ASCII letter and of nothing else.
    if (!in || (magic[0] | 0x20) != 'p' || (magic[1] | 0x20) != 'l' || (magic[2] | 0x20) != 'y') return false;
    static const std::string kWord = "end_header";
    bool lineStart = false;  // the magic's line goes on
    std::size_t matched = 0;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        const char c = *it;
        const bool blank = c == ' ' || c == '\t';
        const bool lineEnd = c == '\n' || c == '\r';
        if (matched == kWord.size() && (blank || lineEnd)) return false;
        if (lineEnd) {
            lineStart = true;
            matched = 0;
        } else if (lineStart && matched == 0 && blank) {
            // leading blanks
        } else if (lineStart && matched < kWord.size() && c == kWord[matched]) {
            ++matched;
        } else {
            lineStart = false;
            matched = 0;
        }
    }
    return true;
}

struct Dropped {
    std::size_t points = 0;
    std::size_t lines = 0;
};

// Every node once, parents first; a node met twice (a cycle in an unchecked scene) is
// not followed again.
template <typename Visit>
void forEachNode(aiNode* root, Visit visit) {
    std::unordered_set<const aiNode*> seen;
    std::vector<aiNode*> pending{root};
    while (!pending.empty()) {
        aiNode* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second) continue;
        visit(*node);
        if (node->mChildren) pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
}

template <typename T>
void deleteAll(T**& items, unsigned int& count) {
    if (items)
        for (unsigned int i = 0; i < count; ++i) delete items[i];
    delete[] items;
    items = nullptr;
    count = 0;
}

// What keeps a light or a camera out of the scene, or nothing.
std::string lightProblem(const aiLight* light, const std::unordered_set<std::string>& nodeNames) {
    if (!light) return "light: missing";
    const std::string name = std::string("light \"") + printable(light->mName.C_Str()) + "\"";
    if (!nodeNames.count(light->mName.C_Str())) return name + ": no node of its name";
    if (light->mType == aiLightSource_UNDEFINED) return name + ": of no known kind";
    return std::string();
}

std::string cameraProblem(const aiCamera* camera, const std::unordered_set<std::string>& nodeNames) {
    if (!camera) return "camera: missing";
    const std::string name = std::string("camera \"") + printable(camera->mName.C_Str()) + "\"";
    if (!nodeNames.count(camera->mName.C_Str())) return name + ": no node of its name";
    if (!(camera->mClipPlaneFar > camera->mClipPlaneNear)) return name + ": its far plane is not beyond its near one";
    return std::string();
}

// The matrix that puts a light at position, its -Z along direction and its +Y as near
// up as a right angle to it allows; any up when up is none or along the direction.
MMatrix lightPlacement(const aiVector3D& position, const aiVector3D& direction, const aiVector3D& up) {
    MMatrix m;
    m(3, 0) = position.x;
    m(3, 1) = position.y;
    m(3, 2) = position.z;
    const double length = direction.Length();
    if (!(length > 0.0)) return m;  // a point light's direction says nothing
    const std::array<double, 3> z{-direction.x / length, -direction.y / length, -direction.z / length};
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    std::array<double, 3> y{up.x, up.y, up.z};
    for (const std::array<double, 3>& candidate : {y, {0, 1, 0}, {1, 0, 0}}) {
        y = candidate;
        const double along = dot(y, z);
        for (int c = 0; c < 3; ++c) y[c] -= along * z[c];
        const double left = std::sqrt(dot(y, y));
        if (left > 1e-6) {
            for (double& v : y) v /= left;
            break;
        }
    }
    const std::array<double, 3> x = cross(y, z);
    for (int c = 0; c < 3; ++c) {
        m(0, c) = x[c];
        m(1, c) = y[c];
        m(2, c) = z[c];
    }
    return m;
}

// The host's decay rate for the file's attenuation: the highest power it uses. The
// factors themselves have no place in the host's light; a note says when they differ
// from that power alone.
short decayRateOf(const aiLight& light, const std::string& name, std::vector<std::string>& notes) {
    const float c = light.mAttenuationConstant, l = light.mAttenuationLinear, q = light.mAttenuationQuadratic;
    const short rate = q > 0.0f ? 2 : l > 0.0f ? 1 : 0;
    const bool exact = rate == 2 ? (c == 0.0f && l == 0.0f && q == 1.0f)
                     : rate == 1 ? (c == 0.0f && l == 1.0f)
                                 : (c == 1.0f || c == 0.0f);
    if (!exact)
        notes.push_back(name + ": its attenuation (" + std::to_string(c) + ", " + std::to_string(l) + ", " +
                        std::to_string(q) + ") is made the host's decay rate " + std::to_string(rate));
    return rate;
}

// The file's lights as the host's, at the nodes of their names; a light the host has
// no kind for, or one of values that are no numbers, is left out with a note.
std::vector<ModelLight> copyLights(const aiScene& scene, std::vector<std::string>& notes) {
    std::vector<ModelLight> lights;
    if (scene.mNumLights == 0 || !scene.mLights) return lights;
    std::unordered_set<std::string> nodeNames;
    forEachNode(scene.mRootNode, [&](const aiNode& node) { nodeNames.insert(node.mName.C_Str()); });
    for (unsigned int i = 0; i < scene.mNumLights; ++i) {
        const aiLight* read = scene.mLights[i];
        const std::string problem = lightProblem(read, nodeNames);
        if (!problem.empty()) {
            notes.push_back("left out " + problem);
            continue;
        }
        const std::string name = std::string("light \"") + printable(read->mName.C_Str()) + "\"";
        const float values[] = {read->mColorDiffuse.r, read->mColorDiffuse.g,  read->mColorDiffuse.b,
                                read->mColorAmbient.r, read->mColorAmbient.g,  read->mColorAmbient.b,
                                read->mPosition.x,     read->mPosition.y,      read->mPosition.z,
                                read->mDirection.x,    read->mDirection.y,     read->mDirection.z,
                                read->mUp.x,           read->mUp.y,            read->mUp.z,
                                read->mAngleInnerCone, read->mAngleOuterCone,  read->mAttenuationConstant,
                                read->mAttenuationLinear, read->mAttenuationQuadratic};
        if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); })) {
            notes.push_back("left out " + name + ": a value of it is no number");
            continue;
        }
        ModelLight light;
        light.node = read->mName.C_Str();
        light.local = lightPlacement(read->mPosition, read->mDirection, read->mUp);
        standin::LightData& d = light.data;
        aiColor3D color = read->mColorDiffuse;
        switch (read->mType) {
        case aiLightSource_DIRECTIONAL: d.kind = standin::LightData::Directional; break;
        case aiLightSource_SPOT: d.kind = standin::LightData::Spot; break;
        case aiLightSource_AMBIENT:
            d.kind = standin::LightData::Ambient;
            d.ambientShade = 0.0f;  // a model's ambient light reaches every side alike
            if (color.IsBlack()) color = read->mColorAmbient;
            break;
        case aiLightSource_AREA: notes.push_back(name + " is made a point light"); break;
        default: break;
        }
        // The host's colour runs from 0 to 1; a brighter light's colour (glTF's
        // colour x intensity, as Assimp gives it) keeps its hue, its intensity the rest.
        const float brightest = std::max({color.r, color.g, color.b});
        d.intensity = brightest > 1.0f ? brightest : 1.0f;
        d.color = {color.r / d.intensity, color.g / d.intensity, color.b / d.intensity};
        if (d.kind != standin::LightData::Ambient && d.kind != standin::LightData::Directional)
            d.decayRate = decayRateOf(*read, name, notes);
        if (d.kind == standin::LightData::Spot) {
            // Assimp's cones are half angles: full strength within the inner one, none
            // beyond the outer; the host's cone is the full angle, its penumbra beyond it.
            const double outer = std::max(0.0, static_cast<double>(read->mAngleOuterCone));
            const double inner = std::clamp(static_cast<double>(read->mAngleInnerCone), 0.0, outer);
            d.coneAngle = 2.0 * inner;
            d.penumbraAngle = outer - inner;
            d.dropOff = 0.0;
        }
        lights.push_back(std::move(light));
    }
    return lights;
}

// Lights are copied out before (copyLights), cameras not imported, so a fault in one
// (no node of its name, say) must not refuse the file; it is worth a note, since the
// model may be damaged.
void dropLightsAndCameras(aiScene& scene, std::vector<std::string>& notes) {
    if (scene.mNumLights == 0 && scene.mNumCameras == 0) return;
    std::unordered_set<std::string> nodeNames;
    forEachNode(scene.mRootNode, [&](const aiNode& node) { nodeNames.insert(node.mName.C_Str()); });
    for (unsigned int i = 0; scene.mCameras && i < scene.mNumCameras; ++i) {
        const std::string problem = cameraProblem(scene.mCameras[i], nodeNames);
        if (!problem.empty()) notes.push_back("left out " + problem + " (cameras are not imported)");
    }
    deleteAll(scene.mLights, scene.mNumLights);
    deleteAll(scene.mCameras, scene.mNumCameras);
}

// A mesh without faces is a point cloud: its vertices count as points left out, and
// the mesh goes, so that the check of the scene does not refuse the file for it.
void dropPointClouds(aiScene& scene, Dropped& dropped) {
    if (!scene.mMeshes) return;
    std::vector<unsigned int> newIndex(scene.mNumMeshes);
    unsigned int kept = 0;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh* mesh = scene.mMeshes[m];
        if (mesh && mesh->mNumFaces == 0) {
            dropped.points += mesh->mNumVertices;
            delete mesh;
            newIndex[m] = UINT_MAX;
            continue;
        }
        newIndex[m] = kept;
        scene.mMeshes[kept++] = mesh;
    }
    if (kept == scene.mNumMeshes) return;
    const unsigned int before = scene.mNumMeshes;
    scene.mNumMeshes = kept;
    forEachNode(scene.mRootNode, [&](aiNode& node) {
        if (!node.mMeshes) return;
        unsigned int at = 0;
        for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
            const unsigned int m = node.mMeshes[i];
            // An index out of range stays so; the check of the scene refuses it.
            if (m >= before) node.mMeshes[at++] = m;
            else if (newIndex[m] != UINT_MAX) node.mMeshes[at++] = newIndex[m];
        }
        node.mNumMeshes = at;
    });
}

// A mesh's bones and morph targets copied out of the importer's scene before its check,
// with checks of their own: a weight of a vertex the mesh lacks or not finite, a
// target of another vertex count or with points not finite, is left out.
struct CopiedDeformers {
    unsigned int vertices = 0;
    std::vector<ModelBone> bones;
    std::vector<ModelMorphTarget> targets;
};

bool finite(const aiMatrix4x4& m) {
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

MMatrix hostMatrix(const aiMatrix4x4& m);

std::unordered_map<const aiMesh*, CopiedDeformers> copyDeformers(const aiScene& scene, std::vector<std::string>& notes) {
    std::unordered_map<const aiMesh*, CopiedDeformers> copied;
    std::size_t strays = 0, badTargets = 0, badBones = 0;
    for (unsigned int m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || mesh->mNumFaces == 0 || (mesh->mNumBones == 0 && mesh->mNumAnimMeshes == 0)) continue;
        CopiedDeformers& out = copied[mesh];
        out.vertices = mesh->mNumVertices;
        for (unsigned int b = 0; mesh->mBones && b < mesh->mNumBones; ++b) {
            const aiBone* bone = mesh->mBones[b];
            if (!bone || !finite(bone->mOffsetMatrix)) {
                ++badBones;
                continue;
            }
            ModelBone record;
            record.name = bone->mName.C_Str();
            record.offset = hostMatrix(bone->mOffsetMatrix);
            for (unsigned int w = 0; bone->mWeights && w < bone->mNumWeights; ++w) {
                const aiVertexWeight& weight = bone->mWeights[w];
                if (weight.mVertexId >= mesh->mNumVertices || !std::isfinite(weight.mWeight)) {
                    ++strays;
                    continue;
                }
                record.weights.emplace_back(weight.mVertexId, weight.mWeight);
            }
            out.bones.push_back(std::move(record));
        }
        for (unsigned int t = 0; mesh->mAnimMeshes && t < mesh->mNumAnimMeshes; ++t) {
            const aiAnimMesh* target = mesh->mAnimMeshes[t];
            bool usable = target && target->mVertices && target->mNumVertices == mesh->mNumVertices;
            for (unsigned int v = 0; usable && v < target->mNumVertices; ++v)
                usable = std::isfinite(target->mVertices[v].x) && std::isfinite(target->mVertices[v].y) &&
                         std::isfinite(target->mVertices[v].z);
            // Left out, it still holds its place, so that the weights of the others stay theirs.
            ModelMorphTarget record;
            if (usable) {
                record.name = target->mName.C_Str();
                record.weight = std::isfinite(target->mWeight) ? target->mWeight : 0.0;
                record.points.reserve(target->mNumVertices);
                for (unsigned int v = 0; v < target->mNumVertices; ++v)
                    record.points.push_back({target->mVertices[v].x, target->mVertices[v].y, target->mVertices[v].z});
            } else {
                ++badTargets;
            }
            out.targets.push_back(std::move(record));
        }
    }
    if (badBones > 0) notes.push_back("left out " + std::to_string(badBones) + " bones without a finite offset matrix");
    if (strays > 0)
        notes.push_back("left out " + std::to_string(strays) +
                        " bone weights of vertices the mesh does not have or that are not finite");
    if (badTargets > 0)
        notes.push_back("left out " + std::to_string(badTargets) +
                        " morph targets whose points are missing, not one per vertex or not finite");
    return copied;
}

// What the import does not use is not checked: lights, cameras, animations (copied out
// before, with checks of their own) and the meshes' bones and morph targets go before
// Assimp's check of the scene.
void keepWhatIsImported(aiScene& scene, std::vector<std::string>& notes, Dropped& dropped) {
    dropLightsAndCameras(scene, notes);
    deleteAll(scene.mAnimations, scene.mNumAnimations);
    for (unsigned int m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m) {
        aiMesh* mesh = scene.mMeshes[m];
        if (!mesh) continue;
        deleteAll(mesh->mBones, mesh->mNumBones);
        deleteAll(mesh->mAnimMeshes, mesh->mNumAnimMeshes);
    }
    dropPointClouds(scene, dropped);
}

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
    for (unsigned int m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m) {
        // Before the check of the scene: what is missing here, that check refuses.
        if (!scene.mMeshes[m] || !scene.mMeshes[m]->mFaces) continue;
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

// An image embedded in the model has no file of its own. Its name hint stands in for
// one only where it is a file name (it has an extension, as "brick.png" has): other
// hints are ids, such as "Image0001", that name nothing a viewer could load.
bool isFileName(const std::string& hint) {
    const std::size_t base = hint.find_last_of("/\\") + 1;  // 0 when there is no folder
    const std::size_t dot = hint.rfind('.');
    if (dot == std::string::npos || dot <= base || dot + 1 == hint.size() || hint.size() - dot > 6) return false;
    for (std::size_t i = dot + 1; i < hint.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(hint[i]))) return false;
    return true;
}

FoundTexture texture(const aiScene& scene, const aiMaterial& material, const TextureFiles& files,
                     std::vector<std::string>& notes) {
    aiString path;
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
        return FoundTexture();
    // "*N" names an embedded image by number; other embedded images go by their hint.
    const aiTexture* embedded = path.length > 0 ? scene.GetEmbeddedTexture(path.C_Str()) : nullptr;
    if (!embedded && (path.length == 0 || path.data[0] != '*'))
        return path.length == 0 ? FoundTexture() : files.find(path.C_Str());
    const std::string hint = embedded ? embedded->mFilename.C_Str() : "";
    if (isFileName(hint)) {
        FoundTexture image;  // nothing to find: the image is in the model
        image.written = image.path = hint;
        return image;
    }
    notes.push_back("material \"" + printable(material.GetName().C_Str()) +
                    "\": its texture is embedded without a file name, so its shader gets no texture");
    return FoundTexture();
}

// The colour under that key, where the material has one.
void readColour(const aiMaterial& material, const char* key, unsigned int type, unsigned int index,
                ShaderColour& colour) {
    aiColor3D value;
    if (material.Get(key, type, index, value) == AI_SUCCESS) colour = {value.r, value.g, value.b};
}

// Where Assimp has no shininess for a highlight, the host's defaults stand; a
// shininess of 0 means no highlight (Assimp's documentation of the key), so the
// shader is a lambert then.
void readHighlight(const aiMaterial& material, SurfaceShader& shader) {
    int model = 0;
    if (material.Get(AI_MATKEY_SHADING_MODEL, model) != AI_SUCCESS) return;
    if (model == aiShadingMode_Phong) shader.type = "phong";
    else if (model == aiShadingMode_Blinn) shader.type = "blinn";
    else return;
    float shininess = 0.0f;
    if (material.Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && std::isfinite(shininess)) {
        if (shininess <= 0.0f) {
            shader.type = "lambert";
            return;
        }
        // The exponent itself for a phong; for a blinn, the eccentricity e whose
        // exponent 2 / e^2 - 2 (the plug-in's reading of a blinn) it is.
        shader.cosinePower = shininess;
        shader.eccentricity = std::sqrt(2.0 / (static_cast<double>(shininess) + 2.0));
    }
    readColour(material, AI_MATKEY_COLOR_SPECULAR, shader.specularColor);
    float strength = 1.0f;
    if (material.Get(AI_MATKEY_SHININESS_STRENGTH, strength) == AI_SUCCESS && std::isfinite(strength))
        for (double& c : shader.specularColor) c *= strength;
}

ModelMaterial readMaterial(const aiScene& scene, const aiMaterial& material, const TextureFiles& files,
                           std::vector<std::string>& notes) {
    ModelMaterial result;
    result.name = material.GetName().C_Str();
    SurfaceShader& shader = result.shader;
    aiColor4D color;
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS ||
        material.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS) {
        shader.color = {color.r, color.g, color.b};
        // The host's shader reflects color times diffuse; the file's colour is already
        // what the surface reflects.
        shader.diffuse = 1.0;
    }
    readColour(material, AI_MATKEY_COLOR_AMBIENT, shader.ambientColor);
    readColour(material, AI_MATKEY_COLOR_EMISSIVE, shader.incandescence);
    float opacity = 1.0f;
    if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity)) {
        const double transparency = 1.0 - std::clamp(static_cast<double>(opacity), 0.0, 1.0);
        shader.transparency = {transparency, transparency, transparency};
    }
    readHighlight(material, shader);
    result.texture = texture(scene, material, files, notes);
    return result;
}

// Every vertex becomes a point; faces refer to them by Assimp's own indices. The mesh
// is taken apart as its records are made, each array freed once copied, so that a
// large mesh is not held twice.
ModelMesh takeMesh(std::unique_ptr<aiMesh> mesh, Dropped& dropped) {
    ModelMesh result;
    result.name = mesh->mName.C_Str();
    result.material = static_cast<int>(mesh->mMaterialIndex);
    result.hasUVs = mesh->HasTextureCoords(0);
    ModelMeshData& data = result.data;
    std::size_t faces = 0, corners = 0;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const unsigned int n = mesh->mFaces[f].mNumIndices;
        faces += n < 3 ? 0 : 1;
        corners += n < 3 ? 0 : n;
    }
    data.faceCounts.reserve(faces);
    data.faceConnects.reserve(corners);
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 3) {
            ++(face.mNumIndices == 1 ? dropped.points : dropped.lines);
            continue;
        }
        data.faceCounts.push_back(static_cast<int>(face.mNumIndices));
        data.faceConnects.insert(data.faceConnects.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
    delete[] mesh->mFaces;
    mesh->mFaces = nullptr;

    data.points.reserve(mesh->mNumVertices);
    for (unsigned int i = 0; i < mesh->mNumVertices; ++i)
        data.points.push_back({mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z});
    delete[] mesh->mVertices;
    mesh->mVertices = nullptr;

    if (mesh->mNormals) {
        data.normals.reserve(corners);
        for (const int v : data.faceConnects)
            data.normals.push_back({mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z});
        delete[] mesh->mNormals;
        mesh->mNormals = nullptr;
    }
    if (result.hasUVs) {
        const aiVector3D* uvs = mesh->mTextureCoords[0];
        data.uvs.reserve(corners);
        for (const int v : data.faceConnects) data.uvs.push_back({uvs[v].x, uvs[v].y});
        // The further sets follow the first as Assimp numbers them, up to its first gap.
        for (unsigned int k = 1; k < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh->HasTextureCoords(k); ++k) {
            const aiVector3D* more = mesh->mTextureCoords[k];
            data.moreUVs.emplace_back();
            data.moreUVs.back().reserve(corners);
            for (const int v : data.faceConnects) data.moreUVs.back().push_back({more[v].x, more[v].y});
        }
    }
    if (mesh->HasVertexColors(0)) {
        const aiColor4D* colors = mesh->mColors[0];
        data.colors.reserve(corners);
        for (const int v : data.faceConnects) data.colors.push_back({colors[v].r, colors[v].g, colors[v].b, colors[v].a});
    }
    return result;
}

// The records takeMesh makes of the mesh Assimp's scene would hold (buildObjScene):
// every corner a point of its own, faces in file order.
ModelMesh objMesh(const ObjText& text, ObjMesh& source) {
    ModelMesh result;
    result.name = source.name;  // short and without NUL, as the parse keeps names, so as the scene's
    result.material = source.material >= 0 ? source.material : 0;
    // A mesh of the scene has faces, so its corners are never none.
    const bool uvs = !text.uvs.empty() && source.hasUVs;
    result.hasUVs = uvs;
    ModelMeshData& data = result.data;
    data.faceCounts.reserve(source.faces.size());
    data.faceConnects.reserve(source.corners.size());
    data.points.reserve(source.corners.size());
    data.normals.reserve(source.corners.size());
    if (uvs) data.uvs.reserve(source.corners.size());
    for (const ObjFace& face : source.faces) {
        data.faceCounts.push_back(static_cast<int>(face.count));
        for (std::uint32_t k = face.first; k < face.first + face.count; ++k) {
            const ObjCorner& c = source.corners[k];
            data.faceConnects.push_back(static_cast<int>(data.points.size()));
            const ObjVector& p = text.positions[c.vertex];
            data.points.push_back({p.x, p.y, p.z});
            const ObjVector& n = text.normals[c.normal];
            data.normals.push_back({n.x, n.y, n.z});
            if (uvs) data.uvs.push_back({text.uvs[c.uv].x, text.uvs[c.uv].y});
        }
    }
    return result;
}

// The meshes the linear reader held, appended in the scene's order (each object's
// meshes with faces, object by object), each freed once its records are made; the
// mesh numbers of each object.
std::vector<std::vector<int>> takeObjMeshes(ObjText text, std::vector<ModelMesh>& meshes) {
    std::vector<std::vector<int>> numbers(text.objects.size());
    for (std::size_t o = 0; o < text.objects.size(); ++o) {
        for (std::uint32_t m : text.objects[o].meshes) {
            ObjMesh& source = text.meshes[m];
            if (source.faces.empty()) continue;
            numbers[o].push_back(static_cast<int>(meshes.size()));
            meshes.push_back(objMesh(text, source));
            source.faces = std::vector<ObjFace>();
            source.corners = std::vector<ObjCorner>();
        }
    }
    return numbers;
}

// Depth first, parents before children; a stack instead of recursion, so that a deep
// hierarchy cannot exhaust the call stack. With `order`, the nodes read, by index.
void readNodes(const aiNode& root, Model& model, std::vector<const aiNode*>* order) {
    std::vector<std::pair<const aiNode*, int>> pending{{&root, -1}};
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        if (order) order->push_back(node);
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

// Keys as the file gives them, before Assimp's check of the scene: a list it does not
// hold, or a key not finite, is left out.
template <class Key, class Value>
std::vector<Key> keysOf(const Value* keys, unsigned int count, double ticksPerSecond) {
    std::vector<Key> out;
    if (!keys) return out;
    out.reserve(count);
    for (unsigned int k = 0; k < count; ++k) {
        Key key{keys[k].mTime / ticksPerSecond, {}};
        if constexpr (std::is_same_v<Value, aiQuatKey>)
            key.value = {keys[k].mValue.x, keys[k].mValue.y, keys[k].mValue.z, keys[k].mValue.w};
        else
            key.value = {keys[k].mValue.x, keys[k].mValue.y, keys[k].mValue.z};
        if (std::isfinite(key.time) &&
            std::all_of(key.value.begin(), key.value.end(), [](double v) { return std::isfinite(v); }))
            out.push_back(key);
    }
    std::stable_sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return out;
}

// An animation copied out of the importer's scene, its channels by the names of the
// nodes they move, until the nodes are read.
struct CopiedAnimation {
    std::string name;
    std::vector<std::pair<std::string, ModelChannel>> channels;
    std::vector<std::pair<std::string, ModelMorphChannel>> morphs;
};

struct CopiedAnimations {
    std::vector<CopiedAnimation> animations;
    std::size_t meshChannels = 0;  // of meshes (vertex animation): read over
};

// Each animation's node channels with their keys in seconds. Assimp documents 0 ticks
// a second as unknown, to be taken as 25.
CopiedAnimations copyAnimations(const aiScene& scene) {
    CopiedAnimations copied;
    for (unsigned int a = 0; scene.mAnimations && a < scene.mNumAnimations; ++a) {
        const aiAnimation* read = scene.mAnimations[a];
        if (!read) continue;
        const double ticksPerSecond = read->mTicksPerSecond > 0 ? read->mTicksPerSecond : 25.0;
        copied.meshChannels += read->mNumMeshChannels;
        CopiedAnimation animation;
        animation.name = read->mName.C_Str();
        for (unsigned int c = 0; read->mChannels && c < read->mNumChannels; ++c) {
            const aiNodeAnim* channel = read->mChannels[c];
            if (!channel) continue;
            ModelChannel out;
            out.positions = keysOf<ModelChannel::Vec3Key>(channel->mPositionKeys, channel->mNumPositionKeys, ticksPerSecond);
            out.rotations = keysOf<ModelChannel::QuatKey>(channel->mRotationKeys, channel->mNumRotationKeys, ticksPerSecond);
            out.scalings = keysOf<ModelChannel::Vec3Key>(channel->mScalingKeys, channel->mNumScalingKeys, ticksPerSecond);
            if (out.positions.empty() && out.rotations.empty() && out.scalings.empty()) continue;
            animation.channels.emplace_back(channel->mNodeName.C_Str(), std::move(out));
        }
        for (unsigned int c = 0; read->mMorphMeshChannels && c < read->mNumMorphMeshChannels; ++c) {
            const aiMeshMorphAnim* channel = read->mMorphMeshChannels[c];
            if (!channel) continue;
            ModelMorphChannel out;
            for (unsigned int k = 0; channel->mKeys && k < channel->mNumKeys; ++k) {
                const aiMeshMorphKey& key = channel->mKeys[k];
                ModelMorphChannel::Key record{key.mTime / ticksPerSecond, {}};
                if (!std::isfinite(record.time)) continue;
                for (unsigned int v = 0; key.mValues && key.mWeights && v < key.mNumValuesAndWeights; ++v)
                    if (std::isfinite(key.mWeights[v])) record.weights.emplace_back(key.mValues[v], key.mWeights[v]);
                out.keys.push_back(std::move(record));
            }
            std::stable_sort(out.keys.begin(), out.keys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
            if (!out.keys.empty()) animation.morphs.emplace_back(channel->mName.C_Str(), std::move(out));
        }
        if (!animation.channels.empty() || !animation.morphs.empty()) copied.animations.push_back(std::move(animation));
    }
    return copied;
}

// The copied channels on the nodes they name (the first node of that name), with the
// parts of each node's transformation they leave as it is.
void placeAnimations(CopiedAnimations&& copied, const std::vector<const aiNode*>& order, Model& model) {
    std::unordered_map<std::string, int> byName;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) byName.emplace(model.nodes[i].name, static_cast<int>(i));
    std::size_t unknown = 0;
    for (CopiedAnimation& copy : copied.animations) {
        ModelAnimation animation;
        animation.name = std::move(copy.name);
        std::unordered_set<int> driven;
        double first = INFINITY, last = -INFINITY;
        for (auto& [name, channel] : copy.channels) {
            const auto node = byName.find(name);
            if (node == byName.end()) {
                ++unknown;
                continue;
            }
            if (!driven.insert(node->second).second) continue;  // a second channel of one node: the first counts
            channel.node = node->second;
            aiVector3D scaling, position;
            aiQuaternion rotation;
            order[static_cast<std::size_t>(channel.node)]->mTransformation.Decompose(scaling, rotation, position);
            channel.stillPosition.value = {position.x, position.y, position.z};
            channel.stillScaling.value = {scaling.x, scaling.y, scaling.z};
            channel.stillRotation.value = {rotation.x, rotation.y, rotation.z, rotation.w};
            const auto span = [&](const auto& keys) {
                if (keys.empty()) return;
                first = std::min(first, keys.front().time);
                last = std::max(last, keys.back().time);
            };
            span(channel.positions);
            span(channel.rotations);
            span(channel.scalings);
            animation.channels.push_back(std::move(channel));
        }
        std::unordered_set<int> morphed;
        for (auto& [name, channel] : copy.morphs) {
            const auto node = byName.find(name);
            if (node == byName.end()) {
                ++unknown;
                continue;
            }
            if (!morphed.insert(node->second).second) continue;
            channel.node = node->second;
            first = std::min(first, channel.keys.front().time);
            last = std::max(last, channel.keys.back().time);
            animation.morphs.push_back(std::move(channel));
        }
        animation.start = first;
        animation.end = last;
        if (!animation.channels.empty() || !animation.morphs.empty()) model.animations.push_back(std::move(animation));
    }
    if (unknown > 0)
        model.notes.push_back("left out " + std::to_string(unknown) + " animation channel" + (unknown == 1 ? "" : "s") +
                              " of nodes the model does not have");
    if (copied.meshChannels > 0) model.notes.push_back("read over: vertex animations of meshes");
}

std::string droppedNote(const Dropped& dropped) {
    std::string counts;
    if (dropped.points > 0) counts = std::to_string(dropped.points) + " point";
    if (dropped.points > 0 && dropped.lines > 0) counts += " and ";
    if (dropped.lines > 0) counts += std::to_string(dropped.lines) + " line";
    return "left out " + counts + " primitives, which are not polygons";
}

// Why the file looks cut off, or empty when it does not: a text model whose last line
// has no end, a binary STL or GLB shorter than its header says. Assimp reads what is
// there and says nothing of what is missing.
std::string truncationSign(const std::string& path) {
    // Not opened unless it is a regular file: a FIFO would block; the import says why.
    if (!regularFileProblem(path).empty()) return "";
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "";
    const std::streamoff size = in.tellg();
    if (size <= 0) return "";
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto readAt = [&in](std::streamoff at, char* bytes, std::streamsize n) {
        in.clear();
        in.seekg(at);
        return static_cast<bool>(in.read(bytes, n));
    };
    auto u32 = [](const char* b) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(b[0])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(b[1])) << 8 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(b[2])) << 16 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(b[3])) << 24;
    };
    char head[84] = {};
    if (extension == ".obj" || extension == ".off") {
        char last = '\n';
        readAt(size - 1, &last, 1);
        return last == '\n' || last == '\r' ? "" : "its last line has no end";
    }
    if (extension == ".glb" && size >= 12 && readAt(0, head, 12) && std::string(head, 4) == "glTF") {
        const std::uint64_t length = u32(head + 8);
        return length > static_cast<std::uint64_t>(size)
                   ? "its header says " + std::to_string(length) + " bytes, the file holds " + std::to_string(size)
                   : "";
    }
    if (extension == ".stl" && size >= 84 && readAt(0, head, 84) && std::string(head, 5) != "solid") {
        const std::uint64_t expected = 84 + 50 * u32(head + 80);
        return expected > static_cast<std::uint64_t>(size)
                   ? "its header says " + std::to_string(u32(head + 80)) + " triangles (" + std::to_string(expected) +
                         " bytes), the file holds " + std::to_string(size)
                   : "";
    }
    return "";
}

// A point cloud says what it holds; a model with lines too says that it has no polygon.
std::string nothingToImport(const Dropped& dropped) {
    if (dropped.lines == 0 && dropped.points > 0)
        return "nothing to import: " + std::to_string(dropped.points) + " point primitives left out";
    const bool anyDropped = dropped.points > 0 || dropped.lines > 0;
    return "nothing to import: the model holds no polygon" + (anyDropped ? " (" + droppedNote(dropped) + ")" : "");
}

// Assimp catches what its readers throw and keeps only the text.
bool outOfMemory(const Assimp::Importer& importer) {
    return std::strcmp(importer.GetErrorString(), std::bad_alloc().what()) == 0;
}

// Out of memory goes on as std::bad_alloc, for the caller to tell the limit.
std::string importFailure(const std::string& path, const Assimp::Importer& importer, const ModelFiles& files) {
    const std::string shown = printable(path);
    if (outOfMemory(importer)) throw std::bad_alloc();
    std::string refusals;
    for (const std::string& refused : files.refused()) refusals += "refused to read " + printable(refused) + "; ";
    const std::string said = printable(importer.GetErrorString());
    return shown + ": cannot import: " + (refusals.empty() ? said : refusals + "the reader then said: " + said);
}

Model importWhole(const std::string& path, const ImportOptions& options, const std::string& shown);

bool isObjFile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".obj";
}

// What Assimp's readers report of their reading, passed on.
class ReadingProgress : public Assimp::ProgressHandler {
public:
    explicit ReadingProgress(std::function<void(float)> tell) : tell_(std::move(tell)) {}
    bool Update(float share) override {
        if (share >= 0.0f) tell_(share > 1.0f ? 1.0f : share);
        return true;  // never cancels
    }

private:
    std::function<void(float)> tell_;
};

std::string refusalNote(const std::string& refused) {
    return "refused to read " + printable(refused) + ", so the import went on without it";
}

Model importFile(const std::string& path, const ImportOptions& options) {
    const std::string shown = printable(path);
    const std::string truncated = truncationSign(path);
    try {
        Model model = importWhole(path, options, shown);
        if (!truncated.empty())
            model.notes.push_back("the file looks truncated (" + truncated + "); what it holds is imported");
        return model;
    } catch (const ImportError& e) {
        if (truncated.empty()) throw;
        throw ImportError(std::string(e.what()) + "; the file looks truncated (" + truncated + ")");
    }
}

Model importWhole(const std::string& path, const ImportOptions& options, const std::string& shown) {
    // Assimp's own message for a missing file does not say why, and a FIFO or device
    // would block it.
    const std::string problem = regularFileProblem(path);
    if (!problem.empty()) throw ImportError(shown + ": cannot open: " + problem);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError(shown + ": cannot open: " + std::strerror(errno));
    if (plyWithoutHeaderEnd(in)) throw ImportError(shown + ": cannot import: PLY header without end_header");
    in.close();

    Assimp::Importer importer;
    auto* files = new ModelFiles(path, options.allowOutsidePaths);
    importer.SetIOHandler(files);  // the importer owns it
    if (options.progress) importer.SetProgressHandler(new ReadingProgress(options.progress));  // owned too
    LinearObjReader* linear = options.linearObj && isObjFile(path)
                                  ? useLinearObjReader(importer, *files, usableCores(), options.triangulate)
                                  : nullptr;
    const aiScene* read = importer.ReadFile(path, 0);
    if (!read && linear && linear->decline().declined()) {
        ImportOptions assimpOnly = options;
        assimpOnly.linearObj = false;
        Model model = importWhole(path, assimpOnly, shown);
        model.objFallback = linear->decline().text();
        return model;
    }
    if (!read) throw ImportError(importFailure(path, importer, *files));
    if (!read->mRootNode) throw ImportError(shown + ": cannot import: the model has no node");

    Model model;
    Dropped dropped;
    // The scene is the importer's until the end; trimming it before the check is what
    // post-processing steps do too.
    CopiedAnimations animations = copyAnimations(*read);
    model.lights = copyLights(*read, model.notes);
    std::unordered_map<const aiMesh*, CopiedDeformers> deformers = copyDeformers(*read, model.notes);
    keepWhatIsImported(const_cast<aiScene&>(*read), model.notes, dropped);
    if (read->mNumMeshes == 0 && dropped.points > 0) throw ImportError(shown + ": " + nothingToImport(dropped));
    checkFaces(*read, shown);
    if (options.triangulate)
        for (unsigned int m = 0; m < read->mNumMeshes; ++m)
            for (unsigned int f = 0; f < read->mMeshes[m]->mNumFaces; ++f)
                model.triangulatedPolygons += read->mMeshes[m]->mFaces[f].mNumIndices > 3 ? 1 : 0;
    const aiScene* scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (!scene) throw ImportError(importFailure(path, importer, *files));
    scene = importer.ApplyPostProcessing(postProcessSteps(options));
    if (!scene) throw ImportError(importFailure(path, importer, *files));

    for (const std::string& refused : files->refused()) model.notes.push_back(refusalNote(refused));
    model.filesRead = files->opened();
    const TextureFiles textures(path, options.allowOutsidePaths);
    for (unsigned int i = 0; i < scene->mNumMaterials; ++i)
        model.materials.push_back(readMaterial(*scene, *scene->mMaterials[i], textures, model.notes));
    model.meshes.reserve(scene->mNumMeshes);
    // Each mesh leaves the importer's scene as its records are made; the importer
    // frees only what is left.
    aiScene& owned = const_cast<aiScene&>(*scene);
    for (unsigned int i = 0; i < owned.mNumMeshes; ++i) {
        std::unique_ptr<aiMesh> mesh(owned.mMeshes[i]);
        owned.mMeshes[i] = nullptr;
        const auto copied = deformers.find(mesh.get());
        const unsigned int vertices = mesh->mNumVertices;
        model.meshes.push_back(takeMesh(std::move(mesh), dropped));
        if (copied == deformers.end()) continue;
        // The steps after reading keep the vertices; a mesh they change keeps no skin.
        if (copied->second.vertices != vertices) {
            model.notes.push_back("mesh \"" + printable(model.meshes.back().name) +
                                  "\": its bones and morph targets are left out, its vertices having changed");
            continue;
        }
        model.meshes.back().bones = std::move(copied->second.bones);
        model.meshes.back().targets = std::move(copied->second.targets);
    }
    std::vector<std::vector<int>> objectMeshes;  // by object, for meshes the reader held
    if (linear && linear->holdsMeshes()) objectMeshes = takeObjMeshes(linear->takeMeshes(), model.meshes);
    std::size_t faces = 0;
    for (const ModelMesh& mesh : model.meshes) faces += mesh.data.faceCounts.size();
    if (faces == 0) throw ImportError(shown + ": " + nothingToImport(dropped));
    if (dropped.points > 0 || dropped.lines > 0) model.notes.push_back(droppedNote(dropped));
    std::vector<const aiNode*> order;
    const bool animated = !animations.animations.empty() || animations.meshChannels > 0;
    readNodes(*scene->mRootNode, model, animated ? &order : nullptr);
    if (animated) placeAnimations(std::move(animations), order, model);
    // A bone follows the first node of its name; one of a name no node has moves nothing.
    std::unordered_set<std::string> nodeNames;
    for (const ModelNode& node : model.nodes) nodeNames.insert(node.name);
    std::size_t lost = 0;
    for (ModelMesh& mesh : model.meshes) {
        const auto unknown = [&](const ModelBone& bone) { return !nodeNames.count(bone.name); };
        lost += static_cast<std::size_t>(std::count_if(mesh.bones.begin(), mesh.bones.end(), unknown));
        mesh.bones.erase(std::remove_if(mesh.bones.begin(), mesh.bones.end(), unknown), mesh.bones.end());
    }
    if (lost > 0)
        model.notes.push_back("left out " + std::to_string(lost) + " bone" + (lost == 1 ? "" : "s") +
                              " naming no node of the model; the points they weigh follow the others");
    // The root comes first, then its children, the objects, in order.
    for (std::size_t o = 0; o < objectMeshes.size() && o + 1 < model.nodes.size(); ++o)
        model.nodes[o + 1].meshes = std::move(objectMeshes[o]);
    return model;
}

// Assimp's readers, its checks and its node destructor recurse once per level of the
// hierarchy: the usual 8 MiB stack ends at about 17,000 nested glTF nodes. So the work
// runs on a stack of 512 MiB (a million levels import), switched to on this thread
// rather than given a thread of its own, so that the heap, and how a damaged file
// crashes the reader, stay as they are. Only the pages the model reaches are used.
constexpr std::size_t kDeepStack = std::size_t{512} << 20;

constexpr bool kSwitchStacks = !kAddressSanitizer;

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

std::string assimpVersion() {
    return std::to_string(aiGetVersionMajor()) + "." + std::to_string(aiGetVersionMinor()) + "." +
           std::to_string(aiGetVersionPatch());
}
