// Finds a shading set's shader, its colour and the file texture that feeds it.
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <cmath>
#include <string>

#include "export/RunLog.h"
#include "plugin/OSGTranslator.h"

namespace {

float finite(double value, float fallback) {
    return std::isfinite(value) ? static_cast<float>(value) : fallback;
}

// A number attribute of the shader, or fallback where it has none.
float numberOf(MFnDependencyNode& shader, const char* name, float fallback) {
    MStatus status;
    MPlug plug = shader.findPlug(name, /* wantNetworkedPlug */ false, &status);
    double value = fallback;
    if (status != MS::kSuccess || plug.getValue(value) != MS::kSuccess) return fallback;
    return finite(value, fallback);
}

// A colour attribute of the shader, or fallback (grey) where it has none.
void colourOf(MFnDependencyNode& shader, const char* name, float fallback, float (&rgb)[3]) {
    MStatus status;
    MPlug plug = shader.findPlug(name, /* wantNetworkedPlug */ false, &status);
    for (unsigned int c = 0; c < 3; ++c) {
        double value = fallback;
        if (status == MS::kSuccess) plug.child(c).getValue(value);
        rgb[c] = finite(value, fallback);
    }
}

float clamped(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// The attributes the host's shaders light with, by their published names, and the
// defaults the host gives a shader that lacks one.
ShaderLook lookOf(MFnDependencyNode& shader) {
    ShaderLook look;
    look.diffuse = numberOf(shader, "diffuse", 0.8f);
    colourOf(shader, "ambientColor", 0.0f, look.ambient);
    colourOf(shader, "incandescence", 0.0f, look.emission);
    float transparency[3];
    colourOf(shader, "transparency", 0.0f, transparency);
    look.alpha = clamped(1.0f - (transparency[0] + transparency[1] + transparency[2]) / 3.0f, 0.0f, 1.0f);
    const std::string type = shader.typeName().asChar();
    if (type == "blinn" || type == "phong" || type == "phongE") {
        colourOf(shader, "specularColor", 0.5f, look.specular);
        // Each shader's own measure of the highlight, onto OpenGL's exponent.
        if (type == "phong") {
            look.shininess = numberOf(shader, "cosinePower", 20.0f);
        } else if (type == "blinn") {
            const float eccentricity = clamped(numberOf(shader, "eccentricity", 0.3f), 0.01f, 1.0f);
            look.shininess = 2.0f / (eccentricity * eccentricity) - 2.0f;
        } else {
            look.shininess = 128.0f * (1.0f - clamped(numberOf(shader, "roughness", 0.7f), 0.0f, 1.0f));
        }
        look.shininess = clamped(look.shininess, 0.0f, 128.0f);
    }
    return look;
}

// The physically based shaders that have no "color": where each keeps its base colour
// and what the fixed-function material makes of the rest. A default stands for a
// plug the node lacks: the application's nodes always have them, and osghost's reader
// gives its nodes the same defaults.
//
// type               colour (default)      times (default)   opacity (default)
// standardSurface    baseColor bc (0.8)    base b (1.0)      opacity (1 1 1) x (1 - transmission (0))
// aiStandardSurface  baseColor (1 1 1)     base (0.8)        opacity (1 1 1) x (1 - transmission (0))
// openPBRSurface     baseColor bc (0.8)    baseWeight (1.0)  geometryOpacity (1) x (1 - transmissionWeight (0))
// usdPreviewSurface  diffuseColor (0.18)   none              opacity (1)
//
// type               emission (default)                        metalness, roughness (default)
// standardSurface    emission (0) x emissionColor (1 1 1)      metalness (0), specularRoughness (0.2)
// aiStandardSurface  emission (0) x emissionColor (1 1 1)      metalness (0), specularRoughness (0.2)
// openPBRSurface     none                                      baseMetalness (0), specularRoughness (0.3)
// usdPreviewSurface  emissiveColor (0 0 0)                     metallic (0), roughness (0.5)
//
// standardSurface's base and baseColor (with their short names) and openPBRSurface's
// baseColor are as the application's node reference gives them; aiStandardSurface's
// are the renderer's (its base weight 0.8 on a white colour), usdPreviewSurface's the
// preview surface's published defaults. openPBRSurface's emission is a luminance in
// nits, not a weight, and is left out.
struct PbrShader {
    const char* type;
    const char* color;  // a node without it is left out, as one without "color"
    const char* weight;  // null: the colour alone
    double weightDefault;
    const char* opacity;
    bool opacityIsColour;
    const char* transmission;   // null: none
    const char* emission;       // null: the colour alone
    const char* emissionColor;  // null: no emission
    float emissionColorDefault;
    const char* metalness;
    const char* roughness;
    float roughnessDefault;
};

const PbrShader kPbrShaders[] = {
    {"standardSurface", "baseColor", "base", 1.0, "opacity", true, "transmission", "emission", "emissionColor",
     1.0f, "metalness", "specularRoughness", 0.2f},
    {"aiStandardSurface", "baseColor", "base", 0.8, "opacity", true, "transmission", "emission", "emissionColor",
     1.0f, "metalness", "specularRoughness", 0.2f},
    {"openPBRSurface", "baseColor", "baseWeight", 1.0, "geometryOpacity", false, "transmissionWeight", nullptr,
     nullptr, 0.0f, "baseMetalness", "specularRoughness", 0.3f},
    {"usdPreviewSurface", "diffuseColor", nullptr, 1.0, "opacity", false, nullptr, nullptr, "emissiveColor",
     0.0f, "metallic", "roughness", 0.5f},
};

const PbrShader* pbrShaderOf(const std::string& type) {
    for (const PbrShader& shader : kPbrShaders)
        if (type == shader.type) return &shader;
    return nullptr;
}

// The metallic workflow onto the fixed-function one: the colour (already times its
// weight) lights diffusely as far as the surface is not metal; the highlight is the
// reflectance at normal incidence (4% for a dielectric, the colour for a metal),
// dimmed and widened as the surface roughens.
ShaderLook pbrLookOf(MFnDependencyNode& shader, const PbrShader& pbr, const float (&color)[3]) {
    ShaderLook look;
    const float metalness = clamped(numberOf(shader, pbr.metalness, 0.0f), 0.0f, 1.0f);
    const float roughness = clamped(numberOf(shader, pbr.roughness, pbr.roughnessDefault), 0.0f, 1.0f);
    look.diffuse = 1.0f - metalness;
    for (unsigned int c = 0; c < 3; ++c)
        look.specular[c] = ((1.0f - metalness) * 0.04f + metalness * color[c]) * (1.0f - roughness);
    look.shininess = 128.0f * (1.0f - roughness) * (1.0f - roughness);
    float opacity = 1.0f;
    if (pbr.opacityIsColour) {
        float rgb[3];
        colourOf(shader, pbr.opacity, 1.0f, rgb);
        opacity = (rgb[0] + rgb[1] + rgb[2]) / 3.0f;
    } else {
        opacity = numberOf(shader, pbr.opacity, 1.0f);
    }
    if (pbr.transmission) opacity *= 1.0f - numberOf(shader, pbr.transmission, 0.0f);
    look.alpha = clamped(opacity, 0.0f, 1.0f);
    if (pbr.emissionColor) {
        const float weight = pbr.emission ? numberOf(shader, pbr.emission, 0.0f) : 1.0f;
        colourOf(shader, pbr.emissionColor, pbr.emissionColorDefault, look.emission);
        for (float& e : look.emission) e *= weight;
    }
    return look;
}

}  // namespace

MObject OSGTranslator::findShader(MObject& set) {
    MFnDependencyNode fnSet(set);
    MPlug shaderPlug = fnSet.findPlug("surfaceShader", /* wantNetworkedPlug */ false);
    if (shaderPlug.isNull()) return MObject::kNullObj;
    MPlugArray sources;
    shaderPlug.connectedTo(sources, /* asDst */ true, /* asSrc */ false);
    if (sources.length() == 1) return sources[0].node();
    log_file << "Error getting shader" << std::endl;
    return MObject::kNullObj;
}

bool OSGTranslator::lookUpSetMaterial(MObject& set, MStatus& status, Material& material) {
    MObject shaderNode = findShader(set);
    if (shaderNode == MObject::kNullObj) {
        log_file << "WARNING: This set doesn't have shader node!" << "/ shaderNode == MObject::kNullObj" << std::endl;
        return false;
    }
    MFnDependencyNode fnShader(shaderNode);
    log_file << "ShaderNodeName: " << logText(fnShader.name().asChar()) << std::endl;

    // A missing attribute answers the plain failure code; after any other error code
    // the children read as 0 and the texture search cannot start on the null plug.
    MPlug colorPlug = fnShader.findPlug("color", /* wantNetworkedPlug */ false, &status);
    const PbrShader* pbr = nullptr;
    double weight = 1.0;
    if (status == MS::kFailure && pbr_shaders && (pbr = pbrShaderOf(fnShader.typeName().asChar()))) {
        colorPlug = fnShader.findPlug(pbr->color, /* wantNetworkedPlug */ false, &status);
        if (status == MS::kSuccess) {
            weight = pbr->weightDefault;
            if (pbr->weight) {
                MStatus found;
                MPlug weightPlug = fnShader.findPlug(pbr->weight, /* wantNetworkedPlug */ false, &found);
                if (found == MS::kSuccess) weightPlug.getValue(weight);
            }
            log_file << "Colour from " << pbr->color << (pbr->weight ? std::string(" x ") + pbr->weight : std::string())
                     << ": the " << pbr->type << " has no \"color\" plug" << std::endl;
        }
    }
    if (status == MS::kFailure) {
        log_file << "WARNING: Shader node of this set doesn't have \"color\" plug! / colorPlug: status == MS::kFailure"
                 << std::endl;
        return false;
    }
    // A child that cannot be read gives 0.
    double rgb[3] = {0.0, 0.0, 0.0};
    for (unsigned int c = 0; c < 3; ++c) colorPlug.child(c).getValue(rgb[c]);
    if (pbr)
        for (double& value : rgb) value *= weight;
    // The text formats write a non-finite colour that their reader drops.
    int nonFinite = 0;
    for (unsigned int c = 0; c < 3; ++c) {
        materialColor[c] = static_cast<float>(rgb[c]);
        if (!std::isfinite(materialColor[c])) {
            materialColor[c] = 0.0f;
            ++nonFinite;
        }
        material.color[c] = materialColor[c];
    }
    if (nonFinite > 0) log_file << "WARNING: " << nonFinite << " non-finite colour components replaced by 0" << std::endl;

    MItDependencyGraph dgIt(colorPlug, MFn::kFileTexture, MItDependencyGraph::kUpstream,
                            MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel, &status);
    if (status == MS::kFailure) {
        log_file << "WARNING: dgIt(colorPlug, MFn::kFileTexture,...):" << " status == MS::kFailure" << std::endl;
        return false;
    }
    // Without this the search would stop at the first node of another type (a
    // place2d or a layered texture) between the colour and the file texture.
    dgIt.disablePruningOnFilter();

    MString textureFileName;
    if (dgIt.isDone()) {
        log_file << "WARNING: No texture file node was found!" << std::endl;
    } else {
#if MAYA_API_VERSION >= 20190000
        MObject textureNode = dgIt.currentItem();
#else
        MObject textureNode = dgIt.thisNode();
#endif
        MFnDependencyNode fnTexture(textureNode);
        // Only UV linking asks which node it is.
        if (uv_sets) material.textureNodeName = fnTexture.name().asChar();
        MPlug namePlug = fnTexture.findPlug("fileTextureName", /* wantNetworkedPlug */ false, &status);
        if (status != MS::kSuccess)
            log_file << "WARNING: Plug \"fileTextureName\" not found!" << std::endl;
        else
            namePlug.getValue(textureFileName);
    }
    log_file << "Texture file name: " << (textureFileName.length() == 0 ? "none" : logText(textureFileName.asChar()))
             << std::endl;
    material.textureFileName = textureFileName.asChar();
    if (materials) material.look = pbr ? pbrLookOf(fnShader, *pbr, material.color) : lookOf(fnShader);
    return true;
}
