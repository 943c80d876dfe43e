#pragma once
// Meshes that a Maya ASCII file leaves to construction history: the polygon data the
// creator node makes, in the application's own vertex, face and UV order.
#include "maya_ascii/mesh.h"
#include "maya_ascii/transform.h"

#include <optional>

// polyCube, polyPlane, polySphere, polyCylinder, polyCone, polyTorus, polyPipe, polyPrism
// and polyPlatonic (with their size and subdivision attributes and defaults); std::nullopt for
// any other node type. MayaAsciiError for attribute values out of range (a negative
// subdivision count, say).
std::optional<MaMesh> generateMayaMesh(const MaDocument& doc, const MaNode& creator, const MaUnits& units);
