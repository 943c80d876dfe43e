#pragma once
// Surface shaders as the host holds them: the node's type and the attributes its
// lighting reads, by the names the host publishes and with the host's defaults. Both
// importers fill this record and make the node through createSurfaceShader.
#include <maya/MObject.h>

#include <array>
#include <string>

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
