// The fast number formatting against std::num_put: the same characters for every
// value in every stream state, and the same file bytes from every writer.
#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Version>
#include <osgDB/Registry>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "export/write/FastWriters.h"
#include "export/write/NumberFormat.h"

namespace {

using Ios = std::ios_base;

// A comma for the point and thousands grouped, as a user's locale may have them.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// The stream state each number is written in; width is set anew for every number.
struct State {
    const char* name;
    Ios::fmtflags flags;
    std::streamsize precision;
    std::streamsize width;
    bool comma;  // in a locale with CommaPunct
};
// Test names shown by CTest stay the same from build to build.
void PrintTo(const State& state, std::ostream* out) { *out << state.name; }

std::locale baseOf(const State& state) {
    return state.comma ? std::locale(std::locale::classic(), new CommaPunct) : std::locale::classic();
}

template <typename T>
std::string written(const std::locale& locale, const State& state, const std::vector<T>& values) {
    std::ostringstream out;
    out.imbue(locale);
    out.flags(state.flags);
    out.precision(state.precision);
    out.fill('*');
    for (const T value : values) {
        out.width(state.width);
        out << value << '\n';
    }
    return out.str();
}

template <typename T>
std::string bitsOf(T value) {
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::ostringstream hex;
    hex << std::hex << bits;
    return hex.str();
}

std::string lineAt(const std::string& text, std::size_t from) { return text.substr(from, text.find('\n', from) - from); }

// Empty when both texts are alike, else the first value they differ on.
template <typename T>
std::string firstDifference(const std::string& standard, const std::string& fast, const std::vector<T>& values) {
    if (standard == fast) return std::string();
    const auto at = std::mismatch(standard.begin(), standard.end(), fast.begin(), fast.end()).first;
    const std::size_t line = static_cast<std::size_t>(std::count(standard.begin(), at, '\n'));
    std::size_t from = static_cast<std::size_t>(at - standard.begin());
    while (from > 0 && standard[from - 1] != '\n') --from;
    return "value 0x" + bitsOf(values.at(line)) + ": std::num_put \"" + lineAt(standard, from) + "\", fast \"" +
           lineAt(fast, from) + "\"";
}

template <typename T>
void expectAlike(const State& state, const std::vector<T>& values) {
    const std::locale base = baseOf(state);
    const std::string standard = written(base, state, values);
    EXPECT_EQ(firstDifference(standard, written(withFastNumbers(base), state, values), values), "");
}

template <typename T>
std::vector<T> limitsOf() {
    using L = std::numeric_limits<T>;
    return {L::denorm_min(), -L::denorm_min(), L::min(), L::min() - L::denorm_min(), L::max(), L::lowest(),
            L::epsilon(), L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), T(0), -T(0)};
}

// Ties, values either side of a rounding at 9 digits, where %g turns to the exponent
// form, and integers stored as floats.
std::vector<float> awkwardFloats() {
    std::vector<float> values = limitsOf<float>();
    const std::vector<float> more = {
        0.1f, 1 / 3.f, 2 / 3.f, 0.3f, 0.7f, 3.14159265f, 123456.789f, 0.000123456f,
        123456789.5f, 9.9999999e-5f, 9.99999999e-5f, 1e-4f, 1e-5f, 1e-7f, 1e-38f, 1e-45f,
        0.5f, 1.5f, 2.5f, 9.5f, 99.5f, 0.125f, 0.375f, 8388608.5f,
        1.f, -1.f, 2.f, 10.f, 100.f, -42.f, 1e6f, 65504.f,
        16777215.f, 16777216.f, 123456789.f, 999999999.f, 1e9f, 1e10f, 4294967296.f, 1e38f};
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

std::vector<double> awkwardDoubles() {
    std::vector<double> values = limitsOf<double>();
    const std::vector<double> more = {
        0.1, 1 / 3., 0.15, 0.05, 123.456, 4.35, -0.000001234567891, 0.1f, 1 / 3.f,
        123456789.5, 9.9999999e-5, 9.99999999e-5, 9.999999995e-5, 9.9999999949e-5, 0.0001, 1e-5,
        99999999.95, 999999999.5, 999999999.4, 0.5, 1.5, 2.5, 9.5, 0.125, 0.375,
        16777217., 1e15, 1e16, 1e17, 9007199254740993., 1e21, 1e22, 1e23,
        2.2250738585072009e-308, 1e-300, 1e300};
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

template <typename T>
std::vector<T> randomBitPatterns(std::size_t count, std::uint32_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<T> values(count);
    for (T& value : values) {
        const std::uint64_t bits = engine();
        std::memcpy(&value, &bits, sizeof value);
    }
    return values;
}

const Ios::fmtflags kGeneral = Ios::fmtflags();

// The states the fast path writes itself.
const State kFastStates[] = {
    {"General9", kGeneral, 9, 0, false},
    {"General6", kGeneral, 6, 0, false},
    {"General17", kGeneral, 17, 0, false},
    {"General1", kGeneral, 1, 0, false},
    {"General0", kGeneral, 0, 0, false},
    {"GeneralDefault", kGeneral, -1, 0, false},
    {"Fixed9", Ios::fixed, 9, 0, false},
    {"Fixed6", Ios::fixed, 6, 0, false},
    {"Fixed17", Ios::fixed, 17, 0, false},
    {"Fixed0", Ios::fixed, 0, 0, false},
    {"Scientific9", Ios::scientific, 9, 0, false},
    {"Scientific6", Ios::scientific, 6, 0, false},
    {"Scientific17", Ios::scientific, 17, 0, false},
    {"Scientific0", Ios::scientific, 0, 0, false},
    {"NegativeWidth", kGeneral, 9, -5, false}};

// Those it leaves to std::num_put.
const State kStandardStates[] = {
    {"Hexfloat", Ios::fixed | Ios::scientific, 9, 0, false},
    {"ShowPos", Ios::showpos, 9, 0, false},
    {"ShowPoint", Ios::showpoint, 9, 0, false},
    {"Uppercase", Ios::uppercase | Ios::scientific, 9, 0, false},
    {"PaddedRight", kGeneral, 20, 18, false},
    {"PaddedLeft", Ios::left, 9, 18, false},
    {"PaddedInternal", Ios::internal | Ios::fixed, 3, 18, false},
    {"LongFixed", Ios::fixed, 120, 0, false},
    {"LongGeneral", kGeneral, 400, 0, false},
    {"CommaLocale", kGeneral, 9, 0, true},
    {"CommaLocaleFixed", Ios::fixed, 2, 0, true}};

std::string stateName(const testing::TestParamInfo<State>& info) { return info.param.name; }

class Alike : public testing::TestWithParam<State> {};

TEST_P(Alike, AwkwardValues) {
    expectAlike(GetParam(), awkwardFloats());
    expectAlike(GetParam(), awkwardDoubles());
}

INSTANTIATE_TEST_SUITE_P(Fast, Alike, testing::ValuesIn(kFastStates), stateName);
INSTANTIATE_TEST_SUITE_P(Standard, Alike, testing::ValuesIn(kStandardStates), stateName);

class FastPathAlike : public Alike {};

TEST_P(FastPathAlike, RandomBitPatterns) {
    expectAlike(GetParam(), randomBitPatterns<float>(1 << 19, 1));
    expectAlike(GetParam(), randomBitPatterns<double>(1 << 16, 2));
}

INSTANTIATE_TEST_SUITE_P(Fast, FastPathAlike, testing::ValuesIn(kFastStates), stateName);

// The .osg writer's floats, written by writeFloatPrecision9, against std::to_chars on
// a sample of bit patterns that holds the hard ones: every 16th subnormal, the floats
// around each power of two and ten and around values halfway between two 9-digit
// numbers, the infinities and NaNs with their payloads, and millions at random.
// bench/float_format --all checks all 2^32.
TEST(FloatPrecision9, AsStdToCharsOnSampledBitPatterns) {
    std::vector<std::uint32_t> patterns;
    const auto around = [&patterns](std::uint32_t bits, std::uint32_t ulps) {
        for (std::uint32_t d = 0; d <= 2 * ulps; ++d) patterns.push_back(bits - ulps + d);
    };
    for (std::uint32_t bits = 0; bits < 0x800000; bits += 16) patterns.push_back(bits);
    for (std::uint32_t exponent = 1; exponent < 255; ++exponent) around(exponent << 23, 8);
    for (int k = -45; k <= 38; ++k) {
        const std::string powers[] = {"1e" + std::to_string(k), "9.99999999e" + std::to_string(k - 1),
                                      "1.000000005e" + std::to_string(k), "9.999999995e" + std::to_string(k),
                                      "1.234567885e" + std::to_string(k), "5.000000005e" + std::to_string(k)};
        for (const std::string& text : powers) {
            const float value = std::strtof(text.c_str(), nullptr);
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            if (value != 0 && std::isfinite(value)) around(bits, 64);
        }
    }
    for (const std::uint32_t special : {0x7f800000u, 0x7f800001u, 0x7fc00000u, 0x7fffffffu, 0x7f7fffffu, 0u})
        patterns.push_back(special);
    std::mt19937 random(4);
    for (int i = 0; i < 3000000; ++i) patterns.push_back(static_cast<std::uint32_t>(random()));
    const std::size_t positives = patterns.size();
    for (std::size_t i = 0; i < positives; i += 3) patterns.push_back(patterns[i] ^ 0x80000000u);

    int differences = 0;
    for (const std::uint32_t bits : patterns) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        char standard[64], ours[kFloatPrecision9Room];
        const std::string expected(
            standard, std::to_chars(standard, standard + 64, double(value), std::chars_format::general, 9).ptr);
        const std::string got(ours, writeFloatPrecision9(ours, value));
        if (got != expected && ++differences <= 10)
            ADD_FAILURE() << "0x" << std::hex << bits << ": std::to_chars \"" << expected << "\", ours \"" << got
                          << "\"";
    }
    EXPECT_EQ(differences, 0) << "of " << patterns.size();
    EXPECT_GT(patterns.size(), 4000000u);
}

// A transform and a geometry holding the awkward values and random ones in every
// kind of array the exporter writes.
osg::ref_ptr<osg::Node> awkwardScene() {
    std::vector<float> floats = awkwardFloats();
    const std::vector<float> random = randomBitPatterns<float>(3000, 3);
    floats.insert(floats.end(), random.begin(), random.end());
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> uvs = new osg::Vec2Array;
    osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (std::size_t i = 0; i + 2 < floats.size(); ++i) {
        vertices->push_back(osg::Vec3(floats[i], floats[i + 1], floats[i + 2]));
        normals->push_back(osg::Vec3(floats[i + 2], floats[i], floats[i + 1]));
        uvs->push_back(osg::Vec2(floats[i + 1], floats[i]));
        triangles->push_back(static_cast<unsigned int>(i));
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(0, uvs);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(0.1f, 1 / 3.f, 123456789.5f, 9.9999999e-5f));
    geometry->setColorArray(colour, osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(triangles);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry);
    osg::ref_ptr<osg::MatrixTransform> transform =
        new osg::MatrixTransform(osg::Matrixd(0.1, 1 / 3., -0., 1e-300, 123456789.5, 9.999999995e-5, 1e300, 2.5,
                                              -1 / 7., 1e-5, 0.0001, 1, 4.35, 1e16, 5e-324, 1));
    transform->addChild(geode);
    return transform;
}

// Geometries of every shape the .osg writer writes in blocks, and of those it leaves
// to the library: each kind of primitive (index lists ending in a full line and in a
// part of one, instanced), arrays of two, three and four floats, empty ones, every
// binding, texture units with a gap, and an array, a geometry and a state shared by
// two owners, in groups nested deep enough to indent.
osg::ref_ptr<osg::Node> blockScene() {
    const std::vector<float> random = randomBitPatterns<float>(600, 5);
    std::size_t next = 0;
    const auto value = [&] { return random[next++ % random.size()]; };
    const auto vectors = [&](auto array, unsigned int count) {
        for (unsigned int i = 0; i < count; ++i) {
            typename std::remove_reference_t<decltype(*array)>::value_type v;
            for (unsigned int c = 0; c < v.num_components; ++c) v[c] = value();
            array->push_back(v);
        }
        return array;
    };
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::Group* deep = root.get();
    for (int level = 0; level < 6; ++level) {
        osg::ref_ptr<osg::Group> inner = new osg::Group;
        deep->addChild(inner);
        deep = inner.get();
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    deep->addChild(geode);
    root->addChild(geode);  // shared: written once, then named

    osg::ref_ptr<osg::Geometry> all = new osg::Geometry;
    all->setName("all \"kinds\"");
    all->setVertexArray(vectors(new osg::Vec3Array, 23));
    all->setNormalArray(vectors(new osg::Vec3Array, 1), osg::Array::BIND_OVERALL);
    all->setColorArray(vectors(new osg::Vec4Array, 5), osg::Array::BIND_PER_PRIMITIVE_SET);
    all->setTexCoordArray(1, vectors(new osg::Vec2Array, 23));
    all->setTexCoordArray(3, new osg::Vec2Array);
    all->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 2, 9));
    all->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 3, 4));
    osg::ref_ptr<osg::DrawArrayLengths> lengths = new osg::DrawArrayLengths(GL_POLYGON, 1);
    for (int n : {3, 4, 5, 3, 4, 5, 3, 4, 5, 3, 4}) lengths->push_back(n);
    all->addPrimitiveSet(lengths);
    osg::ref_ptr<osg::DrawElementsUByte> bytes = new osg::DrawElementsUByte(GL_LINES);
    for (int i = 0; i < 20; ++i) bytes->push_back(static_cast<GLubyte>(i));
    all->addPrimitiveSet(bytes);
    osg::ref_ptr<osg::DrawElementsUShort> shorts = new osg::DrawElementsUShort(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 13; ++i) shorts->push_back(static_cast<GLushort>(i * 5000));
    shorts->setNumInstances(2);
    all->addPrimitiveSet(shorts);
    osg::ref_ptr<osg::DrawElementsUInt> ints = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (unsigned int i = 0; i < 31; ++i) ints->push_back(i * 123456789u);
    all->addPrimitiveSet(ints);
    all->addPrimitiveSet(new osg::DrawElementsUInt(GL_QUADS));
    osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
    all->setStateSet(state);
    geode->addDrawable(all);

    osg::ref_ptr<osg::Geometry> bare = new osg::Geometry;  // nothing but a state set
    bare->setStateSet(state);
    geode->addDrawable(bare);

    osg::ref_ptr<osg::Vec3Array> shared = vectors(new osg::Vec3Array, 4);
    for (int i = 0; i < 2; ++i) {
        osg::ref_ptr<osg::Geometry> sharing = new osg::Geometry;
        sharing->setVertexArray(shared);
        sharing->setNormalArray(vectors(new osg::Vec3Array, 4), osg::Array::BIND_PER_VERTEX);
        sharing->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
        geode->addDrawable(sharing);
    }
    osg::ref_ptr<osg::Geometry> twice = new osg::Geometry;
    twice->setVertexArray(vectors(new osg::Vec3Array, 3));
    geode->addDrawable(twice);
    osg::ref_ptr<osg::Geode> other = new osg::Geode;
    other->addDrawable(twice);
    root->addChild(other);
    root->addChild(awkwardScene());
    return root;
}

struct Format {
    const char* extension;
    const char* fileType;  // as the export gives it to the stream writer
};
void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

// Only the .osgt writer formats in the stream it is given; the .osg and .osgx ones
// use streams of their own, and the binary ones write no text. All are compared, in
// case a later OpenSceneGraph changes that.
class WriterBytes : public testing::TestWithParam<Format> {};

TEST_P(WriterBytes, AlikeWithAndWithoutTheFastNumbers) {
    osgDB::ReaderWriter* writer = osgDB::Registry::instance()->getReaderWriterForExtension(GetParam().extension);
    ASSERT_NE(writer, nullptr);
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("precision 9");
    if (*GetParam().fileType) options->setPluginStringData("fileType", GetParam().fileType);
    const osg::ref_ptr<osg::Node> scene = awkwardScene();
    std::ostringstream plain(std::ios::out | std::ios::binary), fast(std::ios::out | std::ios::binary);
    fast.imbue(withFastNumbers(fast.getloc()));
    ASSERT_TRUE(writer->writeNode(*scene, plain, options.get()).success());
    ASSERT_TRUE(writer->writeNode(*scene, fast, options.get()).success());
    EXPECT_GT(plain.str().size(), 100000u);
    EXPECT_TRUE(plain.str() == fast.str()) << "the " << GetParam().extension << " files differ";
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterBytes,
                         testing::Values(Format{"osg", ""}, Format{"osgt", "Ascii"}, Format{"osgb", "Binary"},
                                         Format{"osgx", "XML"}, Format{"ive", ""}),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.extension); });

// The plug-in's .osg writer repeats the library's with these numbers and its blocks:
// the same file for the awkward scene and every kind of geometry at the default
// precision, the exporter's and beyond.
TEST(FastDotOsgWriterBytes, AsTheLibrarysForAwkwardValuesAtEveryPrecision) {
    osgDB::ReaderWriter* fast = fastDotOsgWriter();
    ASSERT_NE(fast, nullptr) << "not made for the OpenSceneGraph " << osgGetVersion() << " it runs with";
    osgDB::Registry* registry = osgDB::Registry::instance();
    registry->loadLibrary(registry->createLibraryNameForExtension("osg"));
    osgDB::ReaderWriter* library = nullptr;
    for (const osg::ref_ptr<osgDB::ReaderWriter>& writer : registry->getReaderWriterList())
        if (std::string(writer->className()) == "OSG Reader/Writer") library = writer.get();
    ASSERT_NE(library, nullptr);
    const osg::ref_ptr<osg::Node> scenes[] = {awkwardScene(), blockScene()};
    // nullptr: no options at all. Not "precision" without a number: the library then
    // writes at whatever precision its uninitialised variable holds.
    for (const char* optionText : {static_cast<const char*>(nullptr), "", "precision 9", "precision 17", "PRECISION 3",
                                   "precision 0", "precision 4 OutputShaderFiles"}) {
        for (const osg::ref_ptr<osg::Node>& scene : scenes) {
            const osg::ref_ptr<osgDB::Options> options = optionText ? new osgDB::Options(optionText) : nullptr;
            std::ostringstream plain(std::ios::out | std::ios::binary), ours(std::ios::out | std::ios::binary);
            ASSERT_TRUE(library->writeNode(*scene, plain, options.get()).success());
            ASSERT_TRUE(fast->writeNode(*scene, ours, options.get()).success());
            EXPECT_GT(plain.str().size(), 100000u);
            EXPECT_TRUE(plain.str() == ours.str())
                << "the files differ with the options \"" << (optionText ? optionText : "(none)") << "\"";
        }
    }
}

}  // namespace
