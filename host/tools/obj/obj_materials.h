#pragma once
// The scene's materials, made as Assimp's own OBJ reader makes them from the file's
// material lines alone (ObjParse::materialLines), read through the model's own file
// system as the whole file would be: the same libraries, found and refused by the
// same rules, the same defaults for a name no library makes.

#include "obj/obj_records.h"

#include <assimp/IOSystem.hpp>

#include <string>
#include <vector>

struct aiMaterial;

struct ObjMaterials {
    std::vector<aiMaterial*> materials;  // owned, until handed to a scene
    ObjMaterialTable table;
    ObjMaterials() = default;
    ObjMaterials(const ObjMaterials&) = delete;
    ObjMaterials& operator=(const ObjMaterials&) = delete;
    ~ObjMaterials();
};

// False, with why in decline, where Assimp's reader failed on the lines or where
// what it made cannot tell which material is current after the libraries. The
// libraries are read here by that reader's rules (mtl_library.h); where one holds
// what this reading leaves to Assimp (an unknown statement, a library not found by
// its first name, a NUL byte, ...), Assimp's OBJ reader reads them all instead.
bool readObjMaterials(const std::string& path, const std::vector<std::string>& lines, Assimp::IOSystem& files,
                      ObjMaterials& out, ObjDecline& decline);
// The same through Assimp's OBJ reader, which fills a 16 MiB buffer however small the
// text it is given.
bool readObjMaterialsWithAssimp(const std::string& path, const std::vector<std::string>& lines,
                                Assimp::IOSystem& files, ObjMaterials& out, ObjDecline& decline);
