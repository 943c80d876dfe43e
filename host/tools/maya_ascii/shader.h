#pragma once
// A shader node of a Maya ASCII file: its colour and the attributes its lighting
// reads, as the file sets them.
#include "maya_ascii/records.h"
#include "common/shader_nodes.h"

#include <array>
#include <string>
#include <vector>

// A colour attribute and the names a file may set it by: the whole (".it",
// ".transparency") or one channel (".itr", ".transparencyR").
struct MaColourNames {
    const char* name;
    const char* longName;
    std::array<const char*, 3> channels;
    std::array<const char*, 3> longChannels;
};
extern const MaColourNames kMaColor;     // c, color
extern const MaColourNames kMaOutColor;  // oc, outColor

// Each channel as the file sets it last, by the whole or the channel; one not set keeps
// its value in colour.
void maReadColour(const MaDocument& doc, const MaNode& node, const MaColourNames& names, ShaderColour& colour);
// Whether the file sets a value on the colour or one of its channels.
bool maSetsColour(const MaNode& node, const MaColourNames& names);

// The node's own type, and for each attribute the file's last setting under its short
// or long name (the whole colour or one channel), else the application's default.
// MayaAsciiError "FILE:LINE: ..." for a value that is not a number.
SurfaceShader maSurfaceShader(const MaDocument& doc, const MaNode& shader);
// A physically based shader's attributes (pbrAttributes of its type), each as the file
// sets it last by its short or long name (a colour also by channel, ".bcr" or
// ".baseColorR"), else the default. MayaAsciiError as above.
std::vector<ShaderColour> maPbrValues(const MaDocument& doc, const MaNode& shader,
                                      const std::vector<PbrAttribute>& attributes);
