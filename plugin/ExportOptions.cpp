// The option text of one export: "key=value;key=value;...".
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <string>

#include "export/Animation.h"
#include "mesh/RealTime.h"
#include "plugin/OSGTranslator.h"

void OSGTranslator::getOptionsValues(const MString& options) {
    texture_repeat_mode = false;
    generate_tangent_space = true;
    use_binormal_vector = false;
    duplicate_coords = false;
    use_short_if_possible = false;
    copy_textures = false;
    embed_textures = false;
    z_up = false;
    metres = false;
    keep_hierarchy = false;
    materials = false;
    pbr_shaders = false;
    lights = false;
    vertex_colors = false;
    uv_sets = false;
    animation = AnimationOptions();
    sceneSpace = SceneSpace();
    realTime = RealTimeOptions();
    if (options.length() == 0) return;

    struct Key {
        const char* name;
        bool OSGTranslator::*flag;
    };
    static const Key keys[] = {
        {"texture_repeat_mode", &OSGTranslator::texture_repeat_mode},
        {"generate_tangent_space", &OSGTranslator::generate_tangent_space},
        {"use_binormal_vector", &OSGTranslator::use_binormal_vector},
        {"duplicate_coords", &OSGTranslator::duplicate_coords},
        {"use_short_if_possible", &OSGTranslator::use_short_if_possible},
        {"copy_textures", &OSGTranslator::copy_textures},
        {"embed_textures", &OSGTranslator::embed_textures},
        {"z_up", &OSGTranslator::z_up},
        {"metres", &OSGTranslator::metres},
        {"keep_hierarchy", &OSGTranslator::keep_hierarchy},
        {"materials", &OSGTranslator::materials},
        {"pbr_shaders", &OSGTranslator::pbr_shaders},
        {"lights", &OSGTranslator::lights},
        {"vertex_colors", &OSGTranslator::vertex_colors},
        {"uv_sets", &OSGTranslator::uv_sets},
    };

    // The last setting of each animation and lod key counts, as for the flags.
    std::string range, clips, lod, lodRatio;
    bool rangeGiven = false, clipsGiven = false, lodGiven = false;
    MStringArray pieces, fields;
    options.split(';', pieces);
    for (unsigned int i = 0; i < pieces.length(); ++i) {
        fields.clear();
        pieces[i].split('=', fields);
        if (fields.length() < 2) continue;
        if (fields[0] == "animation") {
            animation.enabled = fields[1].asInt() > 0;
        } else if (fields[0] == "animation_range") {
            range = fields[1].asChar();
            rangeGiven = true;
        } else if (fields[0] == "animation_clips") {
            clips = fields[1].asChar();
            clipsGiven = true;
        } else if (fields[0] == "optimize") {
            realTime.optimize = fields[1].asInt() > 0;
        } else if (fields[0] == "lod") {
            lod = fields[1].asChar();
            lodGiven = true;
        } else if (fields[0] == "lod_ratio") {
            lodRatio = fields[1].asChar();
            realTime.lodRatioGiven = true;
        } else {
            for (const Key& key : keys) {
                if (fields[0] == key.name) {
                    this->*key.flag = fields[1].asInt() > 0;
                    break;
                }
            }
        }
    }
    std::string why;
    if (rangeGiven) {
        animation.hasRange = parseFrameRange(range, animation.rangeStart, animation.rangeEnd, why);
        if (!animation.hasRange) animation.problems.push_back("animation_range: " + why);
    }
    if (clipsGiven && !parseClips(clips, animation.clips, why)) animation.problems.push_back("animation_clips: " + why);
    if (lodGiven && !parseLodLevels(lod, realTime.lodLevels, why)) realTime.problems.push_back("lod: " + why);
    if (realTime.lodRatioGiven && !parseLodRatio(lodRatio, realTime.lodRatio, why))
        realTime.problems.push_back("lod_ratio: " + why);
    // Animation drives the transforms, so they are written.
    if (animation.enabled) keep_hierarchy = true;
    sceneSpace = SceneSpace::forOptions(z_up, metres, keep_hierarchy);
}
