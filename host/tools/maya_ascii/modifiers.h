#pragma once
// Construction-history nodes between a mesh's creator and its shape that change the
// polygon data passing through them, or pass it on untouched.
#include "maya_ascii/mesh.h"
#include "maya_ascii/transform.h"

#include <string>

// The input attribute (long name) a node of this type takes its geometry on, for the
// types read here: groupParts, transformGeometry, polyColorPerVertex, polySoftEdge,
// polyNormal. nullptr for any other type.
const char* mayaModifierInput(const std::string& type);

// Applies the node to the mesh its input holds: transformGeometry's .txf matrix,
// polyNormal's reversal of the faces it names; groupParts and polyColorPerVertex leave
// the mesh as it is; polySoftEdge recomputes the normals by its angle. What is left
// undone is added to mesh.notes. MayaAsciiError for a malformed value.
void applyMayaModifier(const MaDocument& doc, const MaNode& modifier, const MaUnits& units, MaMesh& mesh);
