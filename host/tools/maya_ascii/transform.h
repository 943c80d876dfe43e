#pragma once
// Units and the local matrix of a transform (or joint) node of a Maya ASCII file.
#include "maya_ascii/records.h"

#include <maya/MMatrix.h>

// What one unit of the file's working units is in the host's internal units.
struct MaUnits {
    double length = 1;  // centimetres per working linear unit
    double angle = 1;   // radians per working angular unit
};

// From currentUnit -l and -a; MayaAsciiError for a unit the application does not have.
MaUnits maUnits(const MaDocument& doc);

// The node's local matrix as the application composes its transformation matrix
// (scale, shear, pivots and their translations, rotate axis, rotation in its rotate
// order, joint orient, translation), lengths in centimetres, for row vectors: a point
// p of the child's space is p * M in the parent's.
MMatrix maLocalMatrix(const MaDocument& doc, const MaNode& transform, const MaUnits& units);

// .v: false when the node is hidden.
bool maVisible(const MaDocument& doc, const MaNode& node);
