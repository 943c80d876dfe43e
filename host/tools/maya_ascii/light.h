#pragma once
// A light node of a Maya ASCII file: its kind and the attributes the export reads, as
// the file sets them.
#include "maya_ascii/records.h"
#include "maya_ascii/transform.h"

#include <standin/Scene.h>

#include <string>

bool maIsLightType(const std::string& type);

// The light's values by the short names the application writes (".cl", ".in", ".de",
// ".ca", ".pa", ".dro", ".as") or their long names, each the file's last setting, else
// the application's default; angles in the file's angular unit. An area light is made
// a point light of its values, and note says so; a volume light is no kind the export
// writes (kind stays Point, and written is false). MayaAsciiError "FILE:LINE: ..." for
// a value that is not a number, or a decay rate other than 0 to 3.
struct MaLight {
    standin::LightData data;
    bool written = true;  // false: a kind of light the host's lights are not made of
    std::string note;
};
MaLight maLight(const MaDocument& doc, const MaNode& node, const MaUnits& units);
