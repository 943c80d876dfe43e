// The rendering state of one geometry: a 2-D texture in replace mode, or nothing.
#include <osg/Image>
#include <osg/TexEnv>

#include "export/RunLog.h"
#include "material/TexturePlacement.h"
#include "plugin/OSGTranslator.h"

// The image is named by the last path component only. A Windows path (drive colon
// and backslashes) is cut at its last backslash, anything else at its last slash; a
// name without slash falls back to its last backslash, or stays whole.
std::string imageFileName(const std::string& path) {
    const bool windowsPath = path.find(':') != std::string::npos && path.find('\\') != std::string::npos;
    std::string::size_type cut = windowsPath ? path.rfind('\\') : path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

osg::ref_ptr<osg::StateSet> OSGTranslator::createStateSetWithTexture(const std::string& name, bool repeat) {
    log_file << "createStateSetWithTexture" << std::endl;
    osg::ref_ptr<osg::StateSet> stateSet = new osg::StateSet();
    if (!name.empty()) {
        osg::ref_ptr<osg::Texture2D> texture = createTexture(name, repeat);
        if (texture.valid()) {
            stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
            osg::ref_ptr<osg::TexEnv> texEnv = new osg::TexEnv();
            // Lit by its material, the texture modulates the light instead of replacing it.
            texEnv->setMode(materials ? osg::TexEnv::MODULATE : osg::TexEnv::REPLACE);
            stateSet->setTextureAttribute(0, texEnv.get(), osg::StateAttribute::OFF);
        }
    }
    log_file << "Done.." << std::endl;
    return stateSet;
}

osg::ref_ptr<osg::Texture2D> OSGTranslator::createTexture(const std::string& name, bool repeat) {
    log_file << "createTexture" << std::endl;
    const std::string fileName = imageFileName(name);
    log_file << "Begin texture file " << logText(name) << " processing : " << logText(fileName) << std::endl;
    // Named only, the image file is never read: the written scene refers to it by
    // name. An image that travels may have another name, and embedded, its pixels.
    const PlacedTexture* placed = placedTexture(name);
    osg::ref_ptr<osg::Image> image = placed ? placed->image : nullptr;
    if (!image.valid()) {
        image = new osg::Image();
        image->setFileName(placed ? placed->sceneName : fileName);
        // Beside embedded images, one that could not be read stays a reference.
        if (textureTravel.embed) image->setWriteHint(osg::Image::EXTERNAL_FILE);
    }
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D();
    texture->setImage(image.get());
    if (repeat) {
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
        texture->setWrap(osg::Texture::WRAP_R, osg::Texture::REPEAT);
    }
    texture->setUnRefImageDataAfterApply(true);
    return texture;
}
