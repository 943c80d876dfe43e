// The corner record's ordering: the key of vertex de-duplication.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "mesh/Records.h"

namespace {

// Tests the less-than operator of VertexAttributes, on which a std::set relies to merge equal
// corners. Records built here go through single ordered pairs first, then through sets holding
// signed zeros and NaNs, and at last through each pair and triple of a mixed list. The position
// and normal lists need three values and the texture coordinates two, since the loops index them
// without a length check.
VertexAttributes record(std::vector<float> p, std::vector<float> n = {0, 0, 0}, std::vector<float> t = {0, 0}) {
    VertexAttributes r;
    for (int i = 0; i < 3; ++i) r.position[i] = p[i], r.normal[i] = n[i];
    for (int i = 0; i < 2; ++i) r.texCoord[i] = t[i];
    return r;
}

// This is how std::set decides that two keys are the same: neither orders before the other. No
// equality operator is involved.
bool equivalent(const VertexAttributes& a, const VertexAttributes& b) { return !(a < b) && !(b < a); }

struct OrderCase {
    const char* name;
    VertexAttributes first, second;  // first orders before second
};
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class Ordering : public testing::TestWithParam<OrderCase> {};

// Both directions are needed: an operator that returned true for everything would pass the first
// check, and one that returned false would pass the second.
TEST_P(Ordering, FirstOrdersBeforeSecondAndNotTheOtherWay) {
    EXPECT_TRUE(GetParam().first < GetParam().second);
    EXPECT_FALSE(GetParam().second < GetParam().first);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Takes the record by value and changes one component of the copy, leaving the rest as record()
// set it.
VertexAttributes withTexCoord2(VertexAttributes r, float a) {
    r.texCoord2[0] = a;
    return r;
}

// The cases fix the order of comparison: position, then both texture coordinate sets, then normal.
// In TexCoordBeforeNormal the first record has the larger normal x, 5 against 1, but 0.1 < 0.2 in
// the texture coordinate has already decided. NaN sorts after infinity, and two NaNs tie, so the
// next component decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    testing::Values(
        OrderCase{"PositionZDecidesWhateverTheRest", record({1, 2, 3}, {9, 9, 9}, {9, 9}), record({1, 2, 4})},
        OrderCase{"PositionXBeforeY", record({0, 5, 5}), record({1, 0, 0})},
        OrderCase{"TexCoordBeforeNormal", record({1, 1, 1}, {5, 0, 0}, {0.5f, 0.1f}),
                  record({1, 1, 1}, {1, 0, 0}, {0.5f, 0.2f})},
        OrderCase{"TexCoord2BeforeNormal", withTexCoord2(record({0, 0, 0}, {9, 0, 0}), 1.0f),
                  withTexCoord2(record({0, 0, 0}, {0, 0, 0}), 2.0f)},
        OrderCase{"NormalLast", record({0, 0, 0}, {0, 0, 1}), record({0, 0, 0}, {0, 1, 0})},
        OrderCase{"NaNAfterInfinity", record({kInf, 0, 0}), record({kNaN, 0, 0})},
        OrderCase{"NaNAfterNumbers", record({1, 0, 0}), record({kNaN, 0, 0})},
        OrderCase{"EqualNaNsLetTheNextComponentDecide", record({kNaN, 0, 0}), record({kNaN, 1, 0})},
        OrderCase{"NegativeBeforePositive", record({-1, 0, 0}), record({-0.0f, 1, 0})}));

// 0.0f and -0.0f compare equal but differ in their bits, so a bytewise comparison would split this
// corner in two.
TEST(VertexAttributes, SignOfZeroDoesNotMakeANewVertex) {
    std::set<VertexAttributes> unique;
    unique.insert(record({0, 1, 0}, {0, 0, 1}));
    EXPECT_FALSE(unique.insert(record({-0.0f, 1, 0}, {-0.0f, -0.0f, 1})).second);
    ASSERT_EQ(unique.size(), 1u);
    // Only signbit can tell which record was kept, as -0.0f == 0.0f holds.
    EXPECT_FALSE(std::signbit(unique.begin()->position[0]));  // the first one inserted stays
}

// Regression: NaN once compared equal to everything, which is no strict weak
// ordering; a set then lost corners or could not find them again.
TEST(VertexAttributes, NaNCornersAreKeptAndFoundAgain) {
    // The second and seventh entries differ only in the sign of NaN and fall together, so eight
    // corners give seven. The fourth shares their position but has another normal, and stays
    // separate.
    const std::vector<VertexAttributes> corners = {
        record({1, 0, 0}), record({kNaN, 0, 0}), record({0, 0, 0}), record({kNaN, 0, 0}, {0, 1, 0}),
        record({2, kNaN, 0}), record({2, 0, 0}), record({-kNaN, 0, 0}), record({2, 0, kNaN}, {kNaN, 0, 0})};
    std::set<VertexAttributes> unique(corners.begin(), corners.end());
    EXPECT_EQ(unique.size(), 7u);  // NaN and -NaN are one value
    // The lookup descends the tree by the same operator, so an inconsistent order could miss a
    // corner that is stored.
    for (const VertexAttributes& c : corners) EXPECT_NE(unique.find(c), unique.end());

    // Strict weak ordering over every pair and triple: irreflexive, asymmetric,
    // transitive, and equivalence transitive.
    for (const auto& a : corners) {
        EXPECT_FALSE(a < a);
        for (const auto& b : corners) {
            EXPECT_FALSE(a < b && b < a);
            for (const auto& c : corners) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
                // This is the rule a NaN equal to everything breaks: 1 would match NaN and NaN
                // would match 2, yet 1 < 2.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

}  // namespace
