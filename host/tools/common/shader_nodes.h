#pragma once
// Surface shaders as the host holds them: the node's type and the attributes its
// lighting reads, by the names the host publishes and with the host's defaults. Both
// importers fill this record and make the node through createSurfaceShader.
#include <maya/MObject.h>

#include <array>
#include <string>
#include <vector>

using ShaderColour = std::array<double, 3>;

struct SurfaceShader {
    std::string type = "lambert";  // the host's node type: lambert, blinn, phong, phongE, anisotropic
    ShaderColour color{0.5, 0.5, 0.5};
    double diffuse = 0.8;  // the share of color that the surface reflects diffusely
    ShaderColour ambientColor{0.0, 0.0, 0.0};
    ShaderColour incandescence{0.0, 0.0, 0.0};
    ShaderColour transparency{0.0, 0.0, 0.0};
    // Only the types with a highlight have these (hasHighlight).
    ShaderColour specularColor{0.5, 0.5, 0.5};
    double cosinePower = 20.0;  // phong
    double eccentricity = 0.3;  // blinn
    double roughness = 0.7;     // phongE
};

bool hasHighlight(const std::string& type);

// A shader node of that name and type, answering to MFn::kLambert, with "color" and an
// "outColor" of the same value, and of the other attributes those its type has.
// standin::SceneError when the name is taken.
MObject createSurfaceShader(const std::string& name, const SurfaceShader& shader);

// A physically based shader's attribute that the plug-in reads: the name of its plug,
// the short name a file may set or connect it by, and the host's default.
struct PbrAttribute {
    const char* name;
    const char* shortName;  // the name again where no other is known
    bool colour;            // a compound of three children NAMER, NAMEG, NAMEB; else a number
    double value;           // the default, of each channel of a colour
};

// The attributes of a standardSurface, aiStandardSurface, openPBRSurface or
// usdPreviewSurface, the base colour first; null for any other type.
const std::vector<PbrAttribute>* pbrAttributes(const std::string& type);

// The plug name of attribute (a short or long name, of the whole or a channel) on a
// node of that type: a short name of a physically based shader becomes its long one;
// anything else is returned as it is.
std::string pbrPlugName(const std::string& type, const std::string& attribute);

// A node of that name and type, answering to MFn::kDependencyNode, with a plug for each
// of its type's attributes: values[i] for attribute i (a number takes its first value).
// standin::SceneError when the name is taken.
MObject createPbrShader(const std::string& name, const std::string& type, const std::vector<ShaderColour>& values);
