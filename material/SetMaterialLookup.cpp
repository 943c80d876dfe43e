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
    if (status == MS::kFailure) {
        log_file << "WARNING: Shader node of this set doesn't have \"color\" plug! / colorPlug: status == MS::kFailure"
                 << std::endl;
        return false;
    }
    // A child that cannot be read gives 0.
    double rgb[3] = {0.0, 0.0, 0.0};
    for (unsigned int c = 0; c < 3; ++c) colorPlug.child(c).getValue(rgb[c]);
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
    if (materials) material.look = lookOf(fnShader);
    return true;
}
