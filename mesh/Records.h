#pragma once
// The plain records passed between the mesh walk and the geometry builder.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// One triangle corner. Two corners become the same output vertex exactly when
// neither orders before the other.
struct VertexAttributes {
    float position[3];
    float normal[3];
    float texCoord[2];
    float texCoord2[2];  // never filled; takes part in the ordering only

    VertexAttributes()
        : position{0.0f, 0.0f, 0.0f}, normal{0.0f, 0.0f, 0.0f}, texCoord{0.0f, 0.0f}, texCoord2{0.0f, 0.0f} {}

    // Lexicographic over position, texCoord, texCoord2, normal. -0.0 equals +0.0;
    // NaN orders after every number and equals NaN, so that this stays a strict weak
    // ordering and a NaN corner is found again in the ordered containers.
    bool operator<(const VertexAttributes& other) const { return key() < other.key(); }

    // The ordering as ten unsigned values compared lexicographically. Equal keys are
    // exactly the equivalent records, so equality and hashing of records go by it too.
    using Key = std::array<std::uint32_t, 10>;
    Key key() const {
        return {keyOf(position[0]), keyOf(position[1]), keyOf(position[2]), keyOf(texCoord[0]),
                keyOf(texCoord[1]),  keyOf(texCoord2[0]), keyOf(texCoord2[1]), keyOf(normal[0]),
                keyOf(normal[1]),    keyOf(normal[2])};
    }

private:
    // Onto unsigned values in the float order, -0.0 onto +0.0's and every NaN onto one
    // value after +infinity's. Without branches, so that the compiler does several at once.
    static std::uint32_t keyOf(float value) {
        const float sum = value + 0.0f;  // -0.0 becomes +0.0
        std::uint32_t bits;
        std::memcpy(&bits, &sum, sizeof bits);
        const std::uint32_t negative = static_cast<std::uint32_t>(static_cast<std::int32_t>(bits) >> 31);
        const std::uint32_t ordered = bits ^ (negative | 0x80000000u);
        const std::uint32_t nan = 0u - static_cast<std::uint32_t>((bits & 0x7fffffffu) > 0x7f800000u);
        return (ordered & ~nan) | (kNaNKey & nan);
    }
    static constexpr std::uint32_t kNaNKey = 0xffc00000u;  // what the quiet NaN, 0x7fc00000, is mapped onto
};

// How a shader lights its surface, for lit materials; the host's defaults where the
// shader has no such attribute. Every value finite.
struct ShaderLook {
    float diffuse = 0.8f;                    // times the colour
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float emission[3] = {0.0f, 0.0f, 0.0f};  // the shader's incandescence
    float specular[3] = {0.0f, 0.0f, 0.0f};  // none for shaders without highlights
    float shininess = 0.0f;                  // 0 to 128
    float alpha = 1.0f;                      // 1 less the mean transparency
};

// What the geometry builder needs of a shading set.
struct Material {
    float color[3] = {0.0f, 0.0f, 0.0f};  // the shader's, each component finite
    std::string textureFileName;           // empty: no texture
    std::string textureNodeName;           // the file texture's node, with a texture
    unsigned int textureUnit = 0;          // with uv_sets, the unit of the texture's UV set
    ShaderLook look;                       // read only for lit materials
};
