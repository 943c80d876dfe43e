// A lit material on a geometry's state: the shader's colours and highlight, and its
// transparency as alpha with blending in the transparent bin.
#include <osg/BlendFunc>
#include <osg/Material>

#include "plugin/OSGTranslator.h"

void OSGTranslator::addLitMaterial(osg::StateSet& stateSet, const Material& material) {
    const ShaderLook& look = material.look;
    osg::ref_ptr<osg::Material> lit = new osg::Material();
    // The material's colours rule; the geometry's overall colour stays for viewers
    // without lighting.
    lit->setColorMode(osg::Material::OFF);
    const float* c = material.color;
    lit->setDiffuse(osg::Material::FRONT_AND_BACK,
                    osg::Vec4(c[0] * look.diffuse, c[1] * look.diffuse, c[2] * look.diffuse, look.alpha));
    lit->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(look.ambient[0], look.ambient[1], look.ambient[2], look.alpha));
    lit->setEmission(osg::Material::FRONT_AND_BACK,
                     osg::Vec4(look.emission[0], look.emission[1], look.emission[2], look.alpha));
    lit->setSpecular(osg::Material::FRONT_AND_BACK,
                     osg::Vec4(look.specular[0], look.specular[1], look.specular[2], look.alpha));
    lit->setShininess(osg::Material::FRONT_AND_BACK, look.shininess);
    stateSet.setAttributeAndModes(lit.get(), osg::StateAttribute::ON);
    if (look.alpha < 1.0f) {
        stateSet.setAttributeAndModes(new osg::BlendFunc(osg::BlendFunc::SRC_ALPHA, osg::BlendFunc::ONE_MINUS_SRC_ALPHA),
                                      osg::StateAttribute::ON);
        stateSet.setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    }
}
