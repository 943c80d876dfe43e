// The option text of each export sets the five flags from their reset values, read
// as the host reads option texts, and the export goes on whatever the text holds.
#include <string>

#include "Harness.h"

namespace {

using harness::PluginTest;

// Checks how an export's option text ends up in five translator flags. Each case exports twice
// through one translator: first with a text that turns the five flags away from their reset
// values, then with the case's own text, after which the flags are read back from the translator's
// state. Because that state outlives an export, the second result is right only if the flags are
// reset before the text is parsed. The equality and stream operators serve the assertions, so a
// new flag has to be added to both of them as well as to the reading in the fixture.
struct Flags {
    bool textureRepeat, tangentSpace, binormal, duplicateCoords, useShort;
    bool operator==(const Flags& o) const {
        return textureRepeat == o.textureRepeat && tangentSpace == o.tangentSpace && binormal == o.binormal &&
               duplicateCoords == o.duplicateCoords && useShort == o.useShort;
    }
};
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "repeat=" << f.textureRepeat << " tangent=" << f.tangentSpace << " binormal=" << f.binormal
               << " duplicate=" << f.duplicateCoords << " short=" << f.useShort;
}

// The values stand in field order: repeat, tangent, binormal, duplicate, short. Tangent space is
// the one flag that is on after a reset, so a text that sets nothing must still give 0 1 0 0 0.
const Flags kReset{false, true, false, false, false};
const Flags kShort{false, true, false, false, true};
const Flags kRepeat{true, true, false, false, false};

struct OptionCase {
    const char* name;
    std::string text;
    Flags flags;
};
// GoogleTest finds this by argument-dependent lookup and shows the name in place of the text,
// which in some cases runs to a megabyte or more.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

// The parameter comes in through WithParamInterface because PluginTest already supplies the test
// base; TestWithParam would bring in a second one.
class Options : public PluginTest, public testing::WithParamInterface<OptionCase> {
protected:
    // Aggregate initialisation goes by position and all members are bool, so a swapped pair would
    // compile and compare the wrong flags.
    Flags flags() {
        const OSGTranslator& t = state();
        return {t.texture_repeat_mode, t.generate_tangent_space, t.use_binormal_vector, t.duplicate_coords,
                t.use_short_if_possible};
    }
};

TEST_P(Options, SetTheFlagsFromTheirResetValues) {
    MObject set = harness::shadedSet("red", 1, 0, 0);
    harness::meshUnder("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, set);
    // Start from the opposite of the reset values, so that nothing is left over.
    ASSERT_EQ(exportScene("first.osg", "texture_repeat_mode=1;generate_tangent_space=0;use_binormal_vector=1;"
                                       "duplicate_coords=1;use_short_if_possible=1")
                  .status,
              MS::kSuccess);
    // Proves that the first export really moved all five flags. Without it, a case expecting the
    // reset values could pass although its text was never looked at.
    ASSERT_EQ(flags(), (Flags{true, false, true, true, true}));
    const harness::Export out = exportScene("scene.osg", GetParam().text);
    EXPECT_EQ(out.status, MS::kSuccess);
    // The triangle must still be written, so an unreadable text may not stop or empty the export.
    EXPECT_EQ(out.geometryCount(), 1u);
    EXPECT_EQ(flags(), GetParam().flags);
}

// Builds 100001 settings of one key, about 2.4 million characters. The values alternate 0, 1, 0, 1
// and the last piece has no separator after it, so the flag ends on only if the parser gets
// through the whole text.
std::string manyPieces() {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "use_short_if_possible=" + std::to_string(i % 2) + ";";
    return text + "use_short_if_possible=1";
}

// A value counts by its leading integer and turns the flag on when above zero: "1e-3" reads as 1,
// "0x1" as 0. 4294967296 is 2^32, which would become 0 if cut to 32 bits, yet must mean on. A key
// without a value leaves its flag alone, as generate_tangent_space shows by staying on in
// KeysWithoutValues. Equal signs before a key are skipped, and what follows a second one after the
// value is ignored. In NotUtf8 the short flag's value has no digits, while "1\x80" still starts
// with 1, hence kRepeat.
INSTANTIATE_TEST_SUITE_P(
    Texts, Options,
    testing::Values(OptionCase{"Empty", "", kReset},
                    OptionCase{"DialogDefaults", harness::kDefaultOptions, Flags{true, true, false, true, false}},
                    OptionCase{"OneKey", "use_short_if_possible=1", kShort},
                    OptionCase{"LastSettingWins", "texture_repeat_mode=1;texture_repeat_mode=0", kReset},
                    OptionCase{"KeysAreCaseSensitive", "Texture_Repeat_Mode=1", kReset},
                    OptionCase{"BlankBeforeKey", " texture_repeat_mode=1", kReset},
                    OptionCase{"BlankAfterKey", "texture_repeat_mode =1", kReset},
                    OptionCase{"AboveOneIsOn", "texture_repeat_mode=2", kRepeat},
                    OptionCase{"SecondEqualSign", "texture_repeat_mode=1=0", kRepeat},
                    OptionCase{"NegativeIsOff", "texture_repeat_mode=-1", kReset},
                    OptionCase{"WordIsNotANumber", "texture_repeat_mode=yes", kReset},
                    OptionCase{"EmptyValue", "texture_repeat_mode=", kReset},
                    OptionCase{"KeyWithoutValue", "texture_repeat_mode", kReset},
                    OptionCase{"EmptyPieces", ";;duplicate_coords=1;;", Flags{false, true, false, true, false}},
                    OptionCase{"UnknownKeyIgnored", "save_as_ive=1;use_binormal_vector=1", Flags{false, true, true, false, false}},
                    OptionCase{"TangentOff", "generate_tangent_space=0", Flags{false, false, false, false, false}},
                    OptionCase{"OnlySeparators", ";;;;", kReset},
                    OptionCase{"OnlyEqualSigns", "=;==;=1;1=", kReset},
                    OptionCase{"EmptyKeyBeforeValue", "=use_short_if_possible=1", kShort},
                    OptionCase{"KeysWithoutValues", "use_short_if_possible;generate_tangent_space;", kReset},
                    OptionCase{"HexIsNotANumber", "use_short_if_possible=0x1", kReset},
                    OptionCase{"LeadingDigitsCount", "use_short_if_possible=1e-3", kShort},
                    OptionCase{"BlankBeforeValue", "use_short_if_possible= 1", kShort},
                    OptionCase{"HugePositive", "use_short_if_possible=99999999999999999999999999", kShort},
                    OptionCase{"HugeNegative", "use_short_if_possible=-99999999999999999999999999", kReset},
                    OptionCase{"PastIntRange", "use_short_if_possible=4294967296", kShort},
                    OptionCase{"VeryLongText", std::string(1 << 20, 'x') + ";use_short_if_possible=1", kShort},
                    OptionCase{"VeryManyPieces", manyPieces(), kShort},
                    OptionCase{"NotUtf8", "\xff\xfe;use_short_if_possible=\xc3\x28;texture_repeat_mode=1\x80;\xe2\x82",
                               kRepeat}));

}  // namespace
