#pragma once
// The materials of an OBJ file's "mtllib" and "usemtl" lines, read by the rules of
// Assimp 5.2's OBJ reader and its material library reader: the libraries opened by the
// same names through the same file system, each statement read as that reader reads
// it, and the materials made with the same properties in the same order. What these
// rules are not followed into (statements outside the common ones, a library not
// found by its first name, a byte order mark, NUL bytes, a number Assimp refuses,
// names too long for Assimp's strings) is declined, for Assimp's own reader.

#include "obj/obj_records.h"

#include <assimp/IOSystem.hpp>

#include <string>
#include <vector>

struct aiMaterial;

enum class MtlReading {
    Made,      // the materials (the caller's to free) and their table
    Declined,  // as Assimp's reader would make them, they leave the file to it
    Left,      // to Assimp's reader: why is in the decline
};

// path: the model file, as the importer was given it; lines: ObjParse::materialLines.
MtlReading readMtlLibraries(const std::string& path, const std::vector<std::string>& lines, Assimp::IOSystem& files,
                            std::vector<aiMaterial*>& materials, ObjMaterialTable& table, ObjDecline& decline);
