// Surface shader nodes made in the host scene through the stand-in's scene API.
#include "common/shader_nodes.h"

#include <maya/MFn.h>
#include <maya/MObject.h>
#include <standin/Scene.h>

#include <map>

namespace {

void addColour(const MObject& node, const std::string& name, const ShaderColour& value) {
    standin::addCompoundPlug(node, name, {name + "R", name + "G", name + "B"}, {value[0], value[1], value[2]});
}

// The short names are those the application writes in its files (standardSurface's
// bc and b as its node reference gives them; aiStandardSurface's are the renderer's
// own parameter names); where none is known, the long name stands for it. Defaults as
// the plug-in's lookup gives them.
const std::map<std::string, std::vector<PbrAttribute>> kPbrShaders = {
    {"standardSurface",
     {{"baseColor", "bc", true, 0.8},
      {"base", "b", false, 1.0},
      {"opacity", "o", true, 1.0},
      {"transmission", "t", false, 0.0},
      {"emission", "e", false, 0.0},
      {"emissionColor", "ec", true, 1.0},
      {"metalness", "m", false, 0.0},
      {"specularRoughness", "sr", false, 0.2}}},
    {"aiStandardSurface",
     {{"baseColor", "base_color", true, 1.0},
      {"base", "base", false, 0.8},
      {"opacity", "opacity", true, 1.0},
      {"transmission", "transmission", false, 0.0},
      {"emission", "emission", false, 0.0},
      {"emissionColor", "emission_color", true, 1.0},
      {"metalness", "metalness", false, 0.0},
      {"specularRoughness", "specular_roughness", false, 0.2}}},
    {"openPBRSurface",
     {{"baseColor", "bc", true, 0.8},
      {"baseWeight", "baseWeight", false, 1.0},
      {"geometryOpacity", "geometryOpacity", false, 1.0},
      {"transmissionWeight", "transmissionWeight", false, 0.0},
      {"baseMetalness", "m", false, 0.0},
      {"specularRoughness", "sr", false, 0.3}}},
    {"usdPreviewSurface",
     {{"diffuseColor", "dc", true, 0.18},
      {"opacity", "opc", false, 1.0},
      {"emissiveColor", "ec", true, 0.0},
      {"metallic", "mtl", false, 0.0},
      {"roughness", "rgh", false, 0.5}}},
};

}  // namespace

const std::vector<PbrAttribute>* pbrAttributes(const std::string& type) {
    const auto found = kPbrShaders.find(type);
    return found == kPbrShaders.end() ? nullptr : &found->second;
}

std::string pbrPlugName(const std::string& type, const std::string& attribute) {
    const std::vector<PbrAttribute>* attributes = pbrAttributes(type);
    if (!attributes) return attribute;
    for (const PbrAttribute& a : *attributes) {
        const std::string shortName = a.shortName;
        if (attribute == shortName) return a.name;
        // A channel by its short name: bcr is baseColorR.
        const bool channel = a.colour && attribute.size() == shortName.size() + 1 &&
                             attribute.compare(0, shortName.size(), shortName) == 0;
        const std::size_t c = channel ? std::string("rgb").find(attribute.back()) : std::string::npos;
        if (c != std::string::npos) return std::string(a.name) + "RGB"[c];
    }
    return attribute;
}

MObject createPbrShader(const std::string& name, const std::string& type, const std::vector<ShaderColour>& values) {
    const std::vector<PbrAttribute>& attributes = *pbrAttributes(type);
    const MObject node = standin::createNode(name, type, MFn::kDependencyNode);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].colour)
            addColour(node, attributes[i].name, values.at(i));
        else
            standin::addNumberPlug(node, attributes[i].name, values.at(i)[0]);
    }
    return node;
}

bool hasHighlight(const std::string& type) {
    return type == "blinn" || type == "phong" || type == "phongE" || type == "anisotropic";
}

MObject createSurfaceShader(const std::string& name, const SurfaceShader& shader) {
    const ShaderColour& c = shader.color;
    MObject node;
    if (shader.type == "lambert") {
        node = standin::createShader(name, c[0], c[1], c[2]);
    } else {
        node = standin::createNode(name, shader.type, MFn::kLambert);
        addColour(node, "color", c);
        addColour(node, "outColor", c);
    }
    standin::addNumberPlug(node, "diffuse", shader.diffuse);
    addColour(node, "ambientColor", shader.ambientColor);
    addColour(node, "incandescence", shader.incandescence);
    addColour(node, "transparency", shader.transparency);
    if (!hasHighlight(shader.type)) return node;
    addColour(node, "specularColor", shader.specularColor);
    if (shader.type == "phong") standin::addNumberPlug(node, "cosinePower", shader.cosinePower);
    if (shader.type == "blinn") standin::addNumberPlug(node, "eccentricity", shader.eccentricity);
    if (shader.type == "phongE") standin::addNumberPlug(node, "roughness", shader.roughness);
    return node;
}
