// A long export runs inside one host computation: the user's interrupt ends it as a
// failure that leaves no file and keeps the earlier one.
#include "Harness.h"

#include <standin/Computation.h>

namespace {

using harness::Export;
using harness::PluginTest;

class Computation : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        standin::setComputationObserver([this](const standin::ComputationEvent& e) { events.push_back(e.kind); });
        MObject set = harness::shadedSet("grey", 0.5, 0.5, 0.5);
        for (const char* name : {"a", "b", "c"})
            harness::meshUnder(name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    }
    void TearDown() override {
        standin::setComputationObserver(nullptr);
        PluginTest::TearDown();
    }
    std::vector<standin::ComputationEvent::Kind> events;
};

TEST_F(Computation, AnExportBeginsAndEndsOneComputation) {
    standin::countCalls();
    const Export out = exportScene();
    ASSERT_EQ(out.status, MS::kSuccess);
    EXPECT_EQ(out.geometryCount(), 3u);
    // The interface of this version has no progress range: begin, a check for an
    // interrupt before each mesh, and end are all.
    using Event = standin::ComputationEvent;
    EXPECT_EQ(events, (std::vector<Event::Kind>{Event::Begin, Event::Check, Event::Check, Event::Check, Event::End}));
    EXPECT_EQ(standin::callCount("MComputation::isInterruptRequested"), 3);
}

// The user interrupts before the first, the second and the last mesh.
class Interrupt : public Computation, public testing::WithParamInterface<int> {};

TEST_P(Interrupt, EndsTheExportAsAFailureAndKeepsTheEarlierFile) {
    const Export earlier = exportScene();
    ASSERT_EQ(earlier.status, MS::kSuccess);
    const std::string before = harness::readFile(earlier.target);
    events.clear();

    standin::injectFault("MComputation::isInterruptRequested", harness::fault(standin::Fault::Fail, GetParam()));
    const Export out = exportScene();
    EXPECT_EQ(out.status, MS::kFailure);
    EXPECT_EQ(harness::readFile(out.target), before);
    const std::string line = "ERROR: export interrupted by the user after " + std::to_string(GetParam()) + " of 3 meshes";
    EXPECT_TRUE(out.logHasSequence({line, "export aborted!"})) << out.log;
    EXPECT_FALSE(out.logHas("ERROR: This scene contains these non-triangulated nodes:")) << out.log;
    EXPECT_EQ(events.back(), standin::ComputationEvent::End);
}

INSTANTIATE_TEST_SUITE_P(BeforeMesh, Interrupt, testing::Values(0, 1, 2));

}  // namespace
