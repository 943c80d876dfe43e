// Surface shader nodes made in the host scene through the stand-in's scene API.
#include "common/shader_nodes.h"

#include <standin/Scene.h>

namespace {

void addColour(const MObject& node, const std::string& name, const ShaderColour& value) {
    standin::addCompoundPlug(node, name, {name + "R", name + "G", name + "B"}, {value[0], value[1], value[2]});
}

}  // namespace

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
