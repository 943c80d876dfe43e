// The attributes of a shader node that the host's lighting reads, by the short names
// the application writes (".dc", ".ambc", ".it", ...) or their long names.
#include "maya_ascii_shader.h"

#include <array>

namespace {

// A colour attribute and the names the file may set it by: the whole (".it",
// ".transparency") or one channel (".itr", ".transparencyR").
struct ColourNames {
    const char* name;
    const char* longName;
    std::array<const char*, 3> channels;
    std::array<const char*, 3> longChannels;
};

const ColourNames kColor{"c", "color", {"cr", "cg", "cb"}, {"colorR", "colorG", "colorB"}};
const ColourNames kAmbientColor{
    "ambc", "ambientColor", {"acr", "acg", "acb"}, {"ambientColorR", "ambientColorG", "ambientColorB"}};
const ColourNames kIncandescence{
    "ic", "incandescence", {"ir", "ig", "ib"}, {"incandescenceR", "incandescenceG", "incandescenceB"}};
const ColourNames kTransparency{
    "it", "transparency", {"itr", "itg", "itb"}, {"transparencyR", "transparencyG", "transparencyB"}};
const ColourNames kSpecularColor{
    "sc", "specularColor", {"sr", "sg", "sb"}, {"specularColorR", "specularColorG", "specularColorB"}};

// A later ".itr" overrides an earlier ".it" and the other way round: the file's line
// order decides, not the spelling.
void readColour(const MaDocument& doc, const MaNode& node, const ColourNames& names, ShaderColour& colour) {
    for (std::size_t c = 0; c < 3; ++c) {
        MaFound found;
        maConsider(node, names.name, c, found);
        maConsider(node, names.longName, c, found);
        maConsider(node, names.channels[c], 0, found);
        maConsider(node, names.longChannels[c], 0, found);
        if (found.setting) colour[c] = maNumber(doc, *found.setting, found.index);
    }
}

void readNumber(const MaDocument& doc, const MaNode& node, const char* name, const char* longName, double& number) {
    const MaSetting* setting = maLastSetting(node, {name, longName});
    if (setting) number = maNumber(doc, *setting, 0);
}

}  // namespace

SurfaceShader maSurfaceShader(const MaDocument& doc, const MaNode& node) {
    SurfaceShader shader;
    shader.type = node.type;
    readColour(doc, node, kColor, shader.color);
    readNumber(doc, node, "dc", "diffuse", shader.diffuse);
    readColour(doc, node, kAmbientColor, shader.ambientColor);
    readColour(doc, node, kIncandescence, shader.incandescence);
    readColour(doc, node, kTransparency, shader.transparency);
    if (!hasHighlight(shader.type)) return shader;
    readColour(doc, node, kSpecularColor, shader.specularColor);
    readNumber(doc, node, "cp", "cosinePower", shader.cosinePower);
    readNumber(doc, node, "ec", "eccentricity", shader.eccentricity);
    readNumber(doc, node, "rn", "roughness", shader.roughness);
    return shader;
}
