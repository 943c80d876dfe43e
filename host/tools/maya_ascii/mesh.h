#pragma once
// A mesh node of a Maya ASCII file turned into the host's polygon data.
#include "maya_ascii/records.h"

#include <standin/Scene.h>

#include <string>
#include <vector>

struct MaMesh {
    // Points with the .pt tweaks added; faces as corner counts and point indices; one
    // normal per corner; the current UV set's (u, v) per corner and `mapped` per face.
    standin::MeshData data;
    std::vector<std::string> uvSetNames;  // by UV set index
    std::string currentUVSet;             // the set `data.uvs` holds: .cuvs, else the first
    std::vector<std::string> notes;       // what was read over (holes, say), for the user
};

// True when the node stores its own geometry (points and faces are set on it); false
// when its geometry comes from construction history (a polyCube upstream, say).
bool storesGeometry(const MaNode& mesh);

// .io: the shape is an intermediate object (a deformer's input), never drawn or exported.
bool isIntermediateObject(const MaDocument& doc, const MaNode& mesh);

// lengthScale: centimetres per unit of the values the file stores in its working
// linear unit. Throws MayaAsciiError naming the line at fault: a point, edge or UV
// index out of range, a face naming a missing edge, a face whose edges do not close
// into a loop, fewer values than a count or range claims.
MaMesh buildMayaMesh(const MaDocument& doc, const MaNode& mesh, double lengthScale);
// The same, letting go of each of the node's geometry values (points, edges, faces,
// UVs, normals) once it is read, for a node that nothing reads again: a large mesh's
// text is then not held beside all that is made of it.
MaMesh takeMayaMesh(const MaDocument& doc, MaNode& mesh, double lengthScale);

// Adds the shape node's .pt tweaks to a mesh its history made, as the application does
// to the creator's output points.
void addShapeTweaks(const MaDocument& doc, const MaNode& shape, MaMesh& mesh);
