// The attributes of a light node, by the short names the application writes or their
// long names.
#include "maya_ascii/light.h"

#include "common/printable.h"
#include "maya_ascii/shader.h"

#include <cmath>
#include <limits>

namespace {

const MaColourNames kLightColor{"cl", "color", {"clr", "clg", "clb"}, {"colorR", "colorG", "colorB"}};

// The fallback comes back exactly as passed, so a caller that converts the result must hand it
// over in the file's unit.
double number(const MaDocument& doc, const MaNode& node, const char* name, const char* longName, double value) {
    const MaSetting* setting = maLastSetting(node, {name, longName});
    return setting ? maNumber(doc, *setting, 0) : value;
}

// The host keeps these as floats: a number beyond them is refused, not made infinite.
float asFloat(const MaDocument& doc, const MaNode& node, double value) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with infinities and oversized numbers.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        maFail(doc, node.line,
               "light \"" + printable(node.name) + "\": the value " + std::to_string(value) +
                   " is beyond what the host keeps");
    return static_cast<float>(value);
}

}  // namespace

// Wider than what maLight can convert: a volumeLight passes here, yet maLight answers it with
// written false, so callers must check that flag as well.
bool maIsLightType(const std::string& type) {
    return type == "pointLight" || type == "directionalLight" || type == "spotLight" || type == "ambientLight" ||
           type == "areaLight" || type == "volumeLight";
}

MaLight maLight(const MaDocument& doc, const MaNode& node, const MaUnits& units) {
    MaLight light;
    standin::LightData& d = light.data;
    // An area light sets only the note and keeps the kind LightData starts with. An unwritten kind
    // still has its attributes read below, so a bad value in it fails all the same.
    if (node.type == "spotLight") d.kind = standin::LightData::Spot;
    else if (node.type == "directionalLight") d.kind = standin::LightData::Directional;
    else if (node.type == "ambientLight") d.kind = standin::LightData::Ambient;
    else if (node.type == "areaLight") light.note = "area light \"" + printable(node.name) + "\" is made a point light";
    else if (node.type != "pointLight") light.written = false;

    ShaderColour color{1.0, 1.0, 1.0};
    maReadColour(doc, node, kLightColor, color);
    for (std::size_t c = 0; c < 3; ++c) d.color[c] = asFloat(doc, node, color[c]);
    d.intensity = asFloat(doc, node, number(doc, node, "in", "intensity", d.intensity));
    if (const MaSetting* decay = maLastSetting(node, {"de", "decayRate"})) {
        const long rate = maInteger(doc, *decay, 0);
        // Checked before the cast, as narrowing could turn a bad rate into a valid one: 65536 in a
        // 16-bit short becomes 0.
        if (rate < 0 || rate > 3)
            maFail(doc, decay->line,
                   "light \"" + printable(node.name) + "\": decay rate " + std::to_string(rate) +
                       " is none of 0 (none), 1 (linear), 2 (quadratic) and 3 (cubic)");
        d.decayRate = static_cast<short>(rate);
    }
    // The default is already in the host's unit, so it is divided first to survive the
    // multiplication. With units.angle 0.5, a file's 3 becomes 1.5, while an unset default of 1
    // goes to 2 and back to 1.
    d.coneAngle = number(doc, node, "ca", "coneAngle", d.coneAngle / units.angle) * units.angle;
    d.penumbraAngle = number(doc, node, "pa", "penumbraAngle", d.penumbraAngle / units.angle) * units.angle;
    d.dropOff = number(doc, node, "dro", "dropoff", d.dropOff);
    d.ambientShade = asFloat(doc, node, number(doc, node, "as", "ambientShade", d.ambientShade));
    return light;
}
