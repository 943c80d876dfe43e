#pragma once
// A shader node of a Maya ASCII file: its colour and the attributes its lighting
// reads, as the file sets them.
#include "maya_ascii.h"
#include "shader_nodes.h"

// The node's own type, and for each attribute the file's last setting under its short
// or long name (the whole colour or one channel), else the application's default.
// MayaAsciiError "FILE:LINE: ..." for a value that is not a number.
SurfaceShader maSurfaceShader(const MaDocument& doc, const MaNode& shader);
