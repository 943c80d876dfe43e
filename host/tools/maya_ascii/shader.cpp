// The attributes of a shader node that the host's lighting reads, by the short names
// the application writes (".dc", ".ambc", ".it", ...) or their long names.
#include "maya_ascii/shader.h"

#include <array>

const MaColourNames kMaColor{"c", "color", {"cr", "cg", "cb"}, {"colorR", "colorG", "colorB"}};
const MaColourNames kMaOutColor{"oc", "outColor", {"ocr", "ocg", "ocb"}, {"outColorR", "outColorG", "outColorB"}};

// A later ".itr" overrides an earlier ".it" and the other way round: the file's line
// order decides, not the spelling.
void maReadColour(const MaDocument& doc, const MaNode& node, const MaColourNames& names, ShaderColour& colour) {
    for (std::size_t c = 0; c < 3; ++c) {
        MaFound found;
        maConsider(node, names.name, c, found);
        maConsider(node, names.longName, c, found);
        maConsider(node, names.channels[c], 0, found);
        maConsider(node, names.longChannels[c], 0, found);
        if (found.setting) colour[c] = maNumber(doc, *found.setting, found.index);
    }
}

bool maSetsColour(const MaNode& node, const MaColourNames& names) {
    MaFound found;
    for (std::size_t c = 0; c < 3; ++c) {
        maConsider(node, names.channels[c], 0, found);
        maConsider(node, names.longChannels[c], 0, found);
    }
    return found.setting || maLastSetting(node, {names.name, names.longName});
}

namespace {

const MaColourNames kAmbientColor{
    "ambc", "ambientColor", {"acr", "acg", "acb"}, {"ambientColorR", "ambientColorG", "ambientColorB"}};
const MaColourNames kIncandescence{
    "ic", "incandescence", {"ir", "ig", "ib"}, {"incandescenceR", "incandescenceG", "incandescenceB"}};
const MaColourNames kTransparency{
    "it", "transparency", {"itr", "itg", "itb"}, {"transparencyR", "transparencyG", "transparencyB"}};
const MaColourNames kSpecularColor{
    "sc", "specularColor", {"sr", "sg", "sb"}, {"specularColorR", "specularColorG", "specularColorB"}};

void readNumber(const MaDocument& doc, const MaNode& node, const char* name, const char* longName, double& number) {
    const MaSetting* setting = maLastSetting(node, {name, longName});
    if (setting) number = maNumber(doc, *setting, 0);
}

}  // namespace

SurfaceShader maSurfaceShader(const MaDocument& doc, const MaNode& node) {
    SurfaceShader shader;
    shader.type = node.type;
    maReadColour(doc, node, kMaColor, shader.color);
    readNumber(doc, node, "dc", "diffuse", shader.diffuse);
    maReadColour(doc, node, kAmbientColor, shader.ambientColor);
    maReadColour(doc, node, kIncandescence, shader.incandescence);
    maReadColour(doc, node, kTransparency, shader.transparency);
    if (!hasHighlight(shader.type)) return shader;
    maReadColour(doc, node, kSpecularColor, shader.specularColor);
    readNumber(doc, node, "cp", "cosinePower", shader.cosinePower);
    readNumber(doc, node, "ec", "eccentricity", shader.eccentricity);
    readNumber(doc, node, "rn", "roughness", shader.roughness);
    return shader;
}

std::vector<ShaderColour> maPbrValues(const MaDocument& doc, const MaNode& node,
                                      const std::vector<PbrAttribute>& attributes) {
    std::vector<ShaderColour> values;
    for (const PbrAttribute& a : attributes) {
        ShaderColour value{a.value, a.value, a.value};
        if (a.colour) {
            // The channels' short names as standardSurface's (bcr), the long ones as
            // every node's (baseColorR).
            const std::string s = a.shortName, l = a.name;
            const std::array<std::string, 3> channels{s + "r", s + "g", s + "b"};
            const std::array<std::string, 3> longChannels{l + "R", l + "G", l + "B"};
            const MaColourNames names{a.shortName,
                                      a.name,
                                      {channels[0].c_str(), channels[1].c_str(), channels[2].c_str()},
                                      {longChannels[0].c_str(), longChannels[1].c_str(), longChannels[2].c_str()}};
            maReadColour(doc, node, names, value);
        } else {
            readNumber(doc, node, a.shortName, a.name, value[0]);
        }
        values.push_back(value);
    }
    return values;
}
