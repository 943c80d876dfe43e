// A mesh's UV sets and colour sets, and the textures that UV linking binds to a set.
#include "scene_model.h"
#include <deque>
#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFnMesh.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <standin/Faults.h>
#include <unordered_set>

using standin::Access;
using standin::MeshData;
using standin::MeshNode;
using standin::Node;
using standin::PlugData;

namespace {

// A dynamic_cast of a null pointer is null, so an unattached function set and one holding
// something other than a mesh look alike to the callers, which report kFailure for both.
const MeshNode* meshOf(const std::shared_ptr<standin::Entity>& obj) { return dynamic_cast<const MeshNode*>(obj.get()); }

// The mesh's UV sets in its order: null stands for the current one.
std::vector<const MeshData::UVSet*> uvSetsInOrder(const MeshData& d) {
    std::vector<const MeshData::UVSet*> sets;
    // The loop runs one past the last extra set so that the current set can also come at the end.
    // With extra sets A and B, place 1 gives A, current, B, and place 2 gives A, B, current. The
    // pointers refer into d and last only while its sets are unchanged.
    for (std::size_t i = 0; i <= d.moreUVSets.size(); ++i) {
        if (i == d.currentUVSetPlace) sets.push_back(nullptr);
        if (i < d.moreUVSets.size()) sets.push_back(&d.moreUVSets[i]);
    }
    return sets;
}

// Finds the named set (the current one for NULL): false when the mesh has none of that
// name. uvs and mapped are then the set's.
bool findUVSet(const MeshData& d, const MString* name, const std::vector<std::array<float, 2>>*& uvs,
               const std::vector<std::uint8_t>*& mapped) {
    // The current set lives in the mesh data itself, apart from moreUVSets, so NULL and its own
    // name lead to the same arrays. When the function returns false, uvs and mapped are left
    // unassigned and must not be read.
    if (!name || d.uvSetName == name->asChar()) {
        uvs = &d.uvs;
        mapped = &d.mapped;
        return true;
    }
    for (const MeshData::UVSet& set : d.moreUVSets) {
        if (set.name == name->asChar()) {
            uvs = &set.uvs;
            mapped = &set.mapped;
            return true;
        }
    }
    return false;
}

const MeshData::ColorSet* findColorSet(const MeshData& d, const MString* name) {
    // Must come before the lookup of the current set, which would otherwise index an empty vector.
    if (d.colorSets.empty()) return nullptr;
    if (!name) return &d.colorSets[d.currentColorSet];
    for (const MeshData::ColorSet& set : d.colorSets)
        if (set.name == name->asChar()) return &set;
    return nullptr;
}

MStatus faceVertexColors(const MeshNode* mesh, const MString* colorSet, const MColor* unset, MColorArray& colors) {
    colors.clear();
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getFaceVertexColors");
    if (code != MS::kSuccess) return code;
    if (!mesh) return MS::kFailure;
    const MeshData::ColorSet* set = findColorSet(mesh->data, colorSet);
    // A null set has two causes: a name that matches nothing is the caller's bad argument, while
    // no name and no set means the mesh has no colours to give.
    if (!set) return colorSet ? MS::kInvalidParameter : MS::kFailure;
    const MColor none = unset ? *unset : MColor(-1.0f, -1.0f, -1.0f, -1.0f);
    const std::size_t corners = mesh->data.faceConnects.size();
    colors.setLength(static_cast<unsigned int>(corners));
    for (std::size_t c = 0; c < corners; ++c) {
        // Without colours every corner is unset; with colours but no assigned flags every corner
        // is set; otherwise the flag of the corner decides. colors[c] is read only when this is
        // true.
        const bool has = !set->colors.empty() && (set->assigned.empty() || set->assigned[c]);
        // Unset corners still take a slot, so the array stays parallel to faceConnects and the
        // indices from faceVertexColorIndex fit it.
        colors[static_cast<unsigned int>(c)] =
            has ? MColor(set->colors[c][0], set->colors[c][1], set->colors[c][2], set->colors[c][3]) : none;
    }
    return MS::kSuccess;
}

MStatus faceVertexColorIndex(const MeshNode* mesh, const MString* colorSet, int face, int corner, int& index) {
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getFaceVertexColorIndex");
    if (code != MS::kSuccess) return code;
    if (!mesh) return MS::kFailure;
    if (!findColorSet(mesh->data, colorSet)) return colorSet ? MS::kInvalidParameter : MS::kFailure;
    const auto& counts = mesh->data.faceCounts;
    // The face is range-checked before counts[face] is read for the corner limit.
    if (face < 0 || static_cast<std::size_t>(face) >= counts.size() || corner < 0 || corner >= counts[face])
        return MS::kInvalidParameter;
    // With face counts 4 and 3, corner 2 of face 1 gives 4 + 2 = 6. An unset corner gets an index
    // too, and that slot then holds the unset colour. On any failure index is left as it was.
    index = mesh->faceOffsets[face] + corner;
    return MS::kSuccess;
}

MStatus currentColorSetName(const MeshNode* mesh, MString& name) {
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getCurrentColorSetName");
    if (code != MS::kSuccess) return code;
    if (!mesh) return MS::kFailure;
    const auto& sets = mesh->data.colorSets;
    // A mesh without colour sets is not an error: the name comes back empty with success.
    name = sets.empty() ? MString() : MString(sets[mesh->data.currentColorSet].name.c_str());
    return MS::kSuccess;
}

MStatus currentUVSetName(const MeshNode* mesh, MString& name) {
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getCurrentUVSetName");
    if (code != MS::kSuccess) return code;
    if (!mesh) return MS::kFailure;
    name = MString(mesh->data.uvSetName.c_str());
    return MS::kSuccess;
}

bool isUVSetNamePlug(const std::string& name) {
    static const std::string front = "uvSet[", back = "].uvSetName";
    // The strict size test demands at least one character between the brackets and keeps the
    // subtraction below from wrapping. "uvSet[0].uvSetName" has 18 characters against 17 for the
    // two parts and passes; "uvSet[].uvSetName" does not. What stands between the brackets is not
    // examined.
    return name.size() > front.size() + back.size() && name.compare(0, front.size(), front) == 0 &&
           name.compare(name.size() - back.size(), back.size(), back) == 0;
}

}  // namespace

int MFnMesh::numUVSets(MStatus* ReturnStatus) const {
    const MeshNode* m = meshOf(obj_);
    standin::setStatus(ReturnStatus, m ? MS::kSuccess : MS::kFailure);
    // The extra one is the current set, which is held outside moreUVSets, so any attached mesh
    // reports at least one.
    return m ? static_cast<int>(m->data.moreUVSets.size() + 1) : 0;
}

MStatus MFnMesh::getUVSetNames(MStringArray& setNames) const {
    setNames.clear();
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getUVSetNames");
    if (code != MS::kSuccess) return code;
    const MeshNode* m = meshOf(obj_);
    if (!m) return MS::kFailure;
    for (const MeshData::UVSet* set : uvSetsInOrder(m->data))
        setNames.append(MString((set ? set->name : m->data.uvSetName).c_str()));
    return MS::kSuccess;
}

MStatus MFnMesh::getCurrentUVSetName(MString& setName) const { return currentUVSetName(meshOf(obj_), setName); }
// The instance argument is ignored: every instance gets the same name.
MStatus MFnMesh::getCurrentUVSetName(MString& setName, int) const { return currentUVSetName(meshOf(obj_), setName); }

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const {
    uArray.clear();
    vArray.clear();
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getUVs");
    if (code != MS::kSuccess) return code;
    const MeshNode* m = meshOf(obj_);
    if (!m) return MS::kFailure;
    const std::vector<std::array<float, 2>>* uvs;
    const std::vector<std::uint8_t>* mapped;
    if (!findUVSet(m->data, uvSet, uvs, mapped)) return MS::kInvalidParameter;
    // One UV per corner: the stand-in shares none between corners.
    uArray.setLength(static_cast<unsigned int>(uvs->size()));
    // The arrays cover the corners of the whole set, including those of faces flagged as unmapped,
    // so the ids from getPolygonUVid index them directly. A set with no UVs gives empty arrays and
    // success.
    vArray.setLength(static_cast<unsigned int>(uvs->size()));
    for (std::size_t c = 0; c < uvs->size(); ++c) {
        uArray[static_cast<unsigned int>(c)] = (*uvs)[c][0];
        vArray[static_cast<unsigned int>(c)] = (*uvs)[c][1];
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet) const {
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getPolygonUVid");
    if (code != MS::kSuccess) return code;
    const MeshNode* m = meshOf(obj_);
    if (!m) return MS::kFailure;
    const std::vector<std::array<float, 2>>* uvs;
    const std::vector<std::uint8_t>* mapped;
    if (!findUVSet(m->data, uvSet, uvs, mapped)) return MS::kInvalidParameter;
    const auto& counts = m->data.faceCounts;
    if (polygonId < 0 || static_cast<std::size_t>(polygonId) >= counts.size() || vertexIndex < 0 ||
        vertexIndex >= counts[polygonId])
        return MS::kInvalidParameter;
    // Two ways to have no UV: the set is empty, or its flags leave this face out. Both are
    // kFailure, which keeps them apart from a bad argument.
    if (uvs->empty() || (!mapped->empty() && !(*mapped)[polygonId])) return MS::kFailure;
    // With face counts 4, 4, 3, vertex 1 of face 2 gets id 8 + 1 = 9.
    uvId = m->faceOffsets[polygonId] + vertexIndex;
    return MS::kSuccess;
}

// The set's name plugs of the mesh ("uvSet[N].uvSetName", holding the name) feed UV
// choosers; what a chooser feeds, a place2dTexture and then the file textures, is
// followed downstream up to the first file texture on each way.
MStatus MFnMesh::getAssociatedUVSetTextures(const MString uvSetName, MObjectArray& textures) const {
    textures.clear();
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getAssociatedUVSetTextures");
    if (code != MS::kSuccess) return code;
    const MeshNode* m = meshOf(obj_);
    if (!m) return MS::kFailure;
    const auto& connections = standin::scene().connections;
    std::deque<const Node*> next;
    // Shared by both stages below. It ends the walk when connections form a loop, and lists a
    // texture once even if several ways lead to it.
    std::unordered_set<const Node*> seen;
    for (std::size_t i : m->outgoing) {
        const PlugData* src = connections[i].src;
        // The insert has to stay last in this chain: a node is marked as seen only when everything
        // else matches. Marked earlier, a chooser first met through another plug would be skipped
        // when its name plug came up.
        if (src->kind == PlugData::Text && isUVSetNamePlug(src->name) && src->text == uvSetName.asChar() &&
            connections[i].dstNode->typeName == "uvChooser" && seen.insert(connections[i].dstNode.get()).second)
            next.push_back(connections[i].dstNode.get());
    }
    // Taking from the front and adding at the back makes this breadth first, so textures fewer
    // connections away are listed earlier.
    while (!next.empty()) {
        const Node* node = next.front();
        next.pop_front();
        for (std::size_t i : node->outgoing) {
            Node* dst = connections[i].dstNode.get();
            if (!seen.insert(dst).second) continue;
            // A file texture is recorded but not queued, so nothing is followed beyond it.
            if (dst->hasFn(MFn::kFileTexture)) textures.append(standin::objectFor(dst));
            else next.push_back(dst);
        }
    }
    // A name that no plug holds is not reported as an error; the array is simply empty.
    return MS::kSuccess;
}

// The two NULLs select the current colour set and the default unset colour of four -1 components.
MStatus MFnMesh::getFaceVertexColors(MColorArray& colors) { return faceVertexColors(meshOf(obj_), NULL, NULL, colors); }

MStatus MFnMesh::getFaceVertexColorIndex(int faceIndex, int localVertexIndex, int& colorIndex) {
    return faceVertexColorIndex(meshOf(obj_), NULL, faceIndex, localVertexIndex, colorIndex);
}

int MFnMesh::numColorSets(MStatus* ReturnStatus) const {
    const MeshNode* m = meshOf(obj_);
    standin::setStatus(ReturnStatus, m ? MS::kSuccess : MS::kFailure);
    // Zero is a normal answer here, unlike for UV sets, because all colour sets sit in one vector.
    return m ? static_cast<int>(m->data.colorSets.size()) : 0;
}

MStatus MFnMesh::getColorSetNames(MStringArray& setNames) const {
    setNames.clear();
    MStatus::MStatusCode code = standin::faultPoint("MFnMesh::getColorSetNames");
    if (code != MS::kSuccess) return code;
    const MeshNode* m = meshOf(obj_);
    if (!m) return MS::kFailure;
    // The current colour set is just an index into this vector, so storage order is the answer and
    // no merging like uvSetsInOrder is needed.
    for (const MeshData::ColorSet& set : m->data.colorSets) setNames.append(MString(set.name.c_str()));
    return MS::kSuccess;
}

MStatus MFnMesh::getCurrentColorSetName(MString& setName) const { return currentColorSetName(meshOf(obj_), setName); }
MStatus MFnMesh::getCurrentColorSetName(MString& setName, int) const {
    return currentColorSetName(meshOf(obj_), setName);
}

MStatus MFnMesh::getFaceVertexColors(MColorArray& colors, const MString* colorSet, const MColor* defaultUnsetColor) {
    return faceVertexColors(meshOf(obj_), colorSet, defaultUnsetColor, colors);
}

MStatus MFnMesh::getFaceVertexColorIndex(int faceIndex, int localVertexIndex, int& colorIndex,
                                         const MString* colorSet) {
    // The named set only has to exist: the index depends on face and corner alone, so it is the
    // same for each set of the mesh.
    return faceVertexColorIndex(meshOf(obj_), colorSet, faceIndex, localVertexIndex, colorIndex);
}
