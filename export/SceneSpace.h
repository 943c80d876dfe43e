#pragma once
// Where the written scene stands against the host's, decided once per export from the
// options and read by every stage that places something: turned from the host's Y-up
// to Z-up, in metres rather than the host's internal centimetres, and each shape in the
// world's space (the designed export) or in its own below its kept transforms.
// Neither turned nor scaled, every value stays exactly the host's.
#include <osg/Matrixd>

// The host's internal unit of length is the centimetre.
constexpr double kMetresPerCentimetre = 0.01;

struct SceneSpace {
    bool zUp = false;
    double scale = 1.0;    // of every length
    bool world = true;     // false: kept as a hierarchy, whose top transforms take the turn

    static SceneSpace forOptions(bool zUp, bool metres, bool keepHierarchy) {
        SceneSpace space;
        space.zUp = zUp;
        space.scale = metres ? kMetresPerCentimetre : 1.0;
        space.world = !keepHierarchy;
        return space;
    }

    // A shape's points and normals: turned only in the world's space, since a kept
    // hierarchy's top transforms turn what is below them; scaled either way.
    bool turnsShapes() const { return zUp && world; }
    // (x, y, z) Y-up is (x, -z, y) Z-up: a quarter turn about x.
    void turn(double (&v)[3]) const {
        if (!turnsShapes()) return;
        const double y = v[1];
        v[1] = -v[2];
        v[2] = y;
    }
    void placePoint(double (&p)[3]) const {
        turn(p);
        for (double& c : p) c *= scale;
    }
    // The same turn as a matrix (row vectors, p' = p M), for what a kept hierarchy's top
    // places; the identity without Z-up.
    osg::Matrixd topTurn() const {
        return zUp ? osg::Matrixd(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1) : osg::Matrixd::identity();
    }
};
