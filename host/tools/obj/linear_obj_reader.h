#pragma once
// The linear OBJ reader as one of Assimp's readers, so that the scene it builds takes
// the importer's own path (the same checks and post-processing) from there on; meshes
// that path would leave as they are may skip it. It
// stands in for Assimp's OBJ reader in one importer (useLinearObjReader); a file it
// declines fails that import with decline() set, for Assimp's own reader to read.

#include "obj/obj_records.h"

#include <assimp/BaseImporter.h>

namespace Assimp {
class Importer;
}

// A stream on a file that can also be read at any offset, from several threads at
// once: the file system's streams for model files are, and a large file is then read
// in parallel slices.
class PositionalFile {
public:
    virtual int descriptor() const = 0;

protected:
    ~PositionalFile() = default;
};

class LinearObjReader : public Assimp::BaseImporter {
public:
    // files: what the model's libraries are opened through (the importer's own file
    // system, not the one the importer wraps it in); threads: at most this many.
    // triangulated: the import makes polygons triangles.
    LinearObjReader(Assimp::IOSystem& files, unsigned int threads, bool triangulated)
        : files_(files), threads_(threads), triangulated_(triangulated) {}

    bool CanRead(const std::string& file, Assimp::IOSystem* io, bool checkSignature) const override;
    const aiImporterDesc* GetInfo() const override;
    const ObjDecline& decline() const { return decline_; }
    // A file whose meshes the importer's checks and steps would leave as they are
    // (meshesPassUnchanged) gives a scene of its nodes and materials alone
    // (buildObjNodes); its meshes are held here, for the caller's records.
    bool holdsMeshes() const { return holdsMeshes_; }
    ObjText takeMeshes();

protected:
    void InternReadFile(const std::string& file, aiScene* scene, Assimp::IOSystem* io) override;

private:
    Assimp::IOSystem& files_;
    unsigned int threads_;
    bool triangulated_;
    ObjDecline decline_;
    bool holdsMeshes_ = false;
    ObjText held_;
};

// Puts a LinearObjReader in place of Assimp's OBJ reader in this importer, which then
// owns it; files is the importer's file system.
LinearObjReader* useLinearObjReader(Assimp::Importer& importer, Assimp::IOSystem& files, unsigned int threads,
                                    bool triangulated);
