#pragma once
// The host's matrices and OpenSceneGraph's both take row vectors (p' = p M).
#include <maya/MMatrix.h>

#include <osg/Matrixd>

inline osg::Matrixd toOsg(const MMatrix& m) {
    return osg::Matrixd(m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3), m(2, 0), m(2, 1), m(2, 2),
                        m(2, 3), m(3, 0), m(3, 1), m(3, 2), m(3, 3));
}
