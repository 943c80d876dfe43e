// Textures that travel with the written file: each image found as the host resolves
// its name, given a name of its own in the file, read to be embedded or copied beside.
#include "material/TexturePlacement.h"

#include <maya/MFileObject.h>
#include <maya/MString.h>

#include <osgDB/ReadFile>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "export/RunLog.h"
#include "export/write/SafeWrite.h"
#include "plugin/OSGTranslator.h"

namespace fs = std::filesystem;

namespace {

// The host resolves a file texture's name as it does every file name of a scene: from
// the project's folders and the path mappings, on kits that have the resolved forms.
std::string resolvedSource(const std::string& textureFileName) {
    MFileObject file;
#if MAYA_API_VERSION >= 800
    file.setRawFullName(textureFileName.c_str());
    const MString resolved = file.resolvedFullName();
    if (resolved.length() > 0) return resolved.asChar();
    return file.expandedFullName().asChar();
#else
    file.setFullName(textureFileName.c_str());
    return file.fullName().asChar();
#endif
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// wanted, or the first of wood_2.jpg, wood_3.jpg, ... that taken leaves free.
template <typename Taken>
std::string distinctName(const std::string& wanted, Taken taken) {
    if (!taken(wanted)) return wanted;
    const std::string::size_type dot = wanted.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const std::string extension = hasExtension ? wanted.substr(dot) : "";
    for (unsigned long n = 2;; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!taken(candidate)) return candidate;
    }
}

// A copy must never pass for a file that an export writes, this one or another of a
// batch into the same folder (x.osgb), or for a run log (x.osgb.log): such a name has
// its last dot made an underscore (x_osgb, x.osgb_log), so that it has none of their
// extensions.
std::string notAnExportName(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos || (lowerCase(name.substr(dot)) != ".log" && !isSupportedTarget(name))) return name;
    std::string changed = name;
    changed[dot] = '_';
    return changed;
}

// Where the copy of the image named sceneName goes, beside the written file.
std::string copyDestination(const std::string& folder, const std::string& sceneName) {
    return (folder.empty() ? "" : folder + "/") + sceneName;
}

// A name that could leave the folder beside the written file cannot be copied there.
bool isPlainFileName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

const PlacedTexture* OSGTranslator::placedTexture(const std::string& textureFileName) const {
    if (!textureTravel.any()) return nullptr;
    const auto it = placedTextures.byTextureName.find(textureFileName);
    return it == placedTextures.byTextureName.end() ? nullptr : &it->second;
}

void OSGTranslator::placeTexture(const std::string& setName, const std::string& textureFileName) {
    TexturePlacements& placements = placedTextures;
    if (placements.byTextureName.count(textureFileName)) return;
    PlacedTexture placed;
    placed.source = resolvedSource(textureFileName);
    placed.sceneName = imageFileName(textureFileName);
    std::error_code error;
    placed.found = isPlainFileName(placed.sceneName) && fs::is_regular_file(placed.source, error);
    if (!placed.found) {
        log_file << "WARNING: texture of set \"" << logText(setName) << "\": image not found: " << logText(placed.source)
                 << std::endl;
        placements.byTextureName.emplace(textureFileName, std::move(placed));
        return;
    }

    // One image file keeps one name, however the scene spells its path.
    std::string canonical = fs::weakly_canonical(placed.source, error).string();
    if (error) canonical = placed.source;
    const auto same = placements.textureNameBySource.find(canonical);
    if (same != placements.textureNameBySource.end()) {
        const PlacedTexture& first = placements.byTextureName.at(same->second);
        placed.sceneName = first.sceneName;
        placed.image = first.image;
        placements.byTextureName.emplace(textureFileName, std::move(placed));
        return;
    }

    const std::string& source = placed.source;
    std::string wanted = placed.sceneName;
    if (textureTravel.copy) {
        wanted = notAnExportName(placed.sceneName);
        if (wanted != placed.sceneName)
            log_file << "Texture image " << logText(source) << " is named " << logText(wanted) << " in the file: "
                     << logText(placed.sceneName) << " could be taken for a file an export writes or its run log"
                     << std::endl;
    }
    // Names are compared without regard to letter case: on the file systems that
    // ignore it, wood.jpg and Wood.JPG would overwrite each other beside the written
    // file. A copy never replaces a file this export did not write: one that holds
    // the image's very bytes already (an earlier export's copy) is the copy.
    const auto ofThisExport = [&](const std::string& name) { return placements.takenNames.count(lowerCase(name)) > 0; };
    const auto besideIt = [&](const std::string& name) {
        return textureTravel.copy && copyTargetState(source, copyDestination(textureTravel.folder, name)) == CopyTarget::Taken;
    };
    placed.sceneName = distinctName(wanted, [&](const std::string& name) { return ofThisExport(name) || besideIt(name); });
    if (placed.sceneName != wanted && ofThisExport(wanted))
        log_file << "Texture image " << logText(source) << " is named " << logText(placed.sceneName)
                 << " in the file: another image of this export is named " << logText(wanted) << std::endl;
    else if (placed.sceneName != wanted)
        log_file << "Texture image " << logText(source) << " is named " << logText(placed.sceneName)
                 << " in the file: " << logText(copyDestination(textureTravel.folder, wanted))
                 << " is another file, which the copy does not replace" << std::endl;
    placements.takenNames.insert(lowerCase(placed.sceneName));

    if (textureTravel.embed) {
        osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(placed.source);
        if (image.valid() && image->data() && image->s() > 0 && image->t() > 0) {
            image->setFileName(placed.sceneName);
            image->setWriteHint(osg::Image::STORE_INLINE);
            placed.image = image;
        } else {
            log_file << "WARNING: texture of set \"" << logText(setName) << "\": cannot read the image "
                     << logText(placed.source) << "; the file refers to it by name only" << std::endl;
        }
    }
    placements.textureNameBySource.emplace(canonical, textureFileName);
    placements.byTextureName.emplace(textureFileName, std::move(placed));
}

void OSGTranslator::copyPlacedTextures() {
    const std::string& folder = textureTravel.folder;
    for (const auto& [source, textureFileName] : placedTextures.textureNameBySource) {
        const PlacedTexture& placed = placedTextures.byTextureName.at(textureFileName);
        const std::string destination = copyDestination(folder, placed.sceneName);
        std::string error;
        bool alreadyThere = false;
        if (!copyFileSafely(placed.source, destination, alreadyThere, error))
            log_file << "WARNING: texture image not copied: " << logText(placed.source) << " to " << logText(destination)
                     << ": " << logText(error) << std::endl;
        else if (alreadyThere)
            log_file << "Texture image not copied: " << logText(destination) << " holds " << logText(placed.source)
                     << " already" << std::endl;
        else
            log_file << "Texture image copied: " << logText(placed.source) << " to " << logText(destination) << std::endl;
    }
}
