// Sets de-duplicated and built by worker threads beside the mesh walk give the same
// file and the same run log, line for line, as sets built on the walk's own thread,
// also when the walk gives a mesh up while its sets are with the workers.
#include <standin/Faults.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Harness.h"

namespace {

using harness::Point;

// A grid of quads as triangles, rows along y; every inner corner is shared by six
// triangles. The first row starts at -0.0, so that which of two equal corners is kept
// shows in the file.
std::vector<Point> gridTriangles(int columns, int rows) {
    std::vector<Point> points;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double x0 = x == 0 && y % 2 ? -0.0 : x, x1 = x + 1.0, y0 = y, y1 = y + 1.0;
            points.insert(points.end(), {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
        }
    return points;
}

constexpr int kColumns = 40, kRows = 40;  // 3,200 triangles: several of the workers' blocks per set

class BuildBesideWalk : public harness::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // One wide mesh in two sets of 20 rows each, then many small meshes.
        MObject lower = harness::shadedSet("lower", 1, 0, 0), upper = harness::shadedSet("upper", 0, 1, 0);
        MObject wide = standin::createMesh("wideShape", standin::createTransform("wide"),
                                           harness::triangles(gridTriangles(kColumns, kRows)));
        std::vector<int> lowerFaces, upperFaces;
        for (int f = 0; f < 2 * kColumns * kRows; ++f) (f < kColumns * kRows ? lowerFaces : upperFaces).push_back(f);
        standin::assignFaces(lower, wide, lowerFaces);
        standin::assignFaces(upper, wide, upperFaces);
        for (int m = 0; m < 40; ++m)
            harness::meshUnder("small" + std::to_string(m), gridTriangles(1 + m % 3, 1),
                               harness::shadedSet("set" + std::to_string(m), m / 40.0, 0.5, 0.25));
    }

    harness::Export exportWith(int threads, const std::string& options = harness::kDefaultOptions) {
        state().setBuildThreads = threads;
        return exportScene("scene.osg", options);
    }
};

TEST_F(BuildBesideWalk, WorkersWriteTheSameFileAndLog) {
    for (const char* options : {harness::kDefaultOptions, "use_short_if_possible=1", "keep_hierarchy=1;z_up=1"}) {
        const harness::Export alone = exportWith(0, options);
        ASSERT_EQ(alone.status, MS::kSuccess) << options;
        const std::string file = harness::readFile(alone.target);
        for (int threads : {1, 3}) {
            const harness::Export beside = exportWith(threads, options);
            EXPECT_EQ(harness::readFile(beside.target), file) << options << ", " << threads << " threads";
            EXPECT_EQ(beside.log, alone.log) << options << ", " << threads << " threads";
        }
    }
    // What the file holds: each half of the wide mesh as one geometry over its shared
    // corners, and every small mesh.
    const harness::Export out = exportWith(3);
    ASSERT_EQ(out.geometryCount(), 2u + 40u);
    int halves = 0;
    for (unsigned int i = 0; i < out.geometryCount(); ++i) {
        const osg::Geometry& g = *out.geometry(i);
        if (harness::vertices(g).size() != std::size_t{(kColumns + 1) * (kRows / 2 + 1)}) continue;
        ++halves;
        EXPECT_EQ(harness::indices(g).size(), 3u * kColumns * kRows);
        EXPECT_EQ(harness::normals(g).size(), harness::vertices(g).size());
    }
    EXPECT_EQ(halves, 2);
}

struct Fault {
    const char* name;
    standin::Fault::Kind kind;
    int skip;  // getPoints calls that pass: the wide mesh's polygons walked before it
};
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

class BuildBesideWalkFault : public BuildBesideWalk, public testing::WithParamInterface<Fault> {};

// The lower set's corners are partly with the workers when the walk gives its mesh up,
// or the lower set is built and the upper one half fed.
TEST_P(BuildBesideWalkFault, GivesTheMeshUpAsTheWalkAlone) {
    std::vector<harness::Export> outs;
    for (int threads : {0, 3}) {
        standin::injectFault("MItMeshPolygon::getPoints", harness::fault(GetParam().kind, GetParam().skip));
        outs.push_back(exportWith(threads));
        standin::clearFaults();
    }
    EXPECT_EQ(outs[1].status, MS::kFailure);
    EXPECT_FALSE(outs[1].root.valid());
    EXPECT_EQ(outs[1].log, outs[0].log);
    harness::expectMeshLostToCatchAll(outs[1], outs[1].logLines.begin(), "wideShape", "small0Shape");
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildBesideWalkFault,
                         testing::Values(Fault{"ThrowInFirstSet", standin::Fault::Throw, 1200},
                                         Fault{"OutOfMemoryInFirstSet", standin::Fault::BadAlloc, 1500},
                                         Fault{"ThrowInSecondSet", standin::Fault::Throw, 2 * 1600 - 300}),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
