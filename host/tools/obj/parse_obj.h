#pragma once
// OBJ text parsed by the rules of Assimp 5.2's OBJ reader (what a line means, how
// objects, groups and materials make meshes, how numbers round), in one pass over
// the text, split at line ends over several threads where the file is large.
// What it cannot tell it reads the same (lines, points, free-form surfaces, line
// continuations, a last line without an end, an index out of range, NaN, ...) it
// declines, saying where and why; the file is then for Assimp's own reader.

#include "obj/obj_records.h"

#include <cstddef>
#include <memory>

class ObjParse {
public:
    // text[0, size) is read here only, and must end in '\n'; threads: at most this
    // many (1 parses on the calling thread).
    ObjParse(const char* text, std::size_t size, unsigned int threads);
    ~ObjParse();
    ObjParse(const ObjParse&) = delete;
    ObjParse& operator=(const ObjParse&) = delete;

    const ObjDecline& decline() const;
    // The "mtllib" lines as written and a "usemtl NAME" line for each change of
    // material, in file order: what the scene's materials are made from.
    std::vector<std::string> materialLines() const;
    // The whole file, its meshes referring to the scene's materials; consumes the
    // parse. A decline found only here (an index out of range) is set in decline.
    ObjText join(const ObjMaterialTable& materials, ObjDecline& decline);

    struct Chunks;

private:
    std::unique_ptr<Chunks> chunks_;
};

// Assimp reads an OBJ file in blocks of this size; of a file larger than one block it
// loses a last line that has no end, of a smaller one it reads it.
constexpr std::size_t kAssimpObjBlock = std::size_t{4096} * 4096;

// The cores this process may run on.
unsigned int usableCores();
