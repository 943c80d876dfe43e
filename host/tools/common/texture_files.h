#pragma once
// The image file that a model or scene file names for a texture, found as its user
// expects: where the path says (a relative one from the model's folder, with '/' or
// '\' between folders), else by its file name beside the model, else by that name in
// any letter case (3DS files write names in capitals). Only files that the folder's
// rule allows (model_folder.h) are found: the plug-in may read them to copy or embed.
#include "common/model_folder.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct FoundTexture {
    std::string written;  // as the model gives it
    // For the host scene: the found file's absolute path. When none was found,
    // <model folder>/<file name as written>, which does not exist (where that name is
    // taken, the name under the model file, which is no folder): the image keeps its
    // name, and nothing outside the folder is read for it.
    std::string path;
    bool elsewhere = false;  // found, but not where the path says
    std::string missing;     // why no file was found; empty when one was
};

class TextureFiles {
public:
    TextureFiles(const std::string& model, bool allowOutsidePaths);
    // written must not be empty.
    FoundTexture find(const std::string& written) const;

private:
    // Whether the file exists and the folder's rule lets it be read; why one that
    // exists may not is added to `refused`.
    bool usable(const std::string& path, std::vector<std::string>& refused) const;
    // The folder's entries named `name` in any letter case, in sorted order.
    const std::vector<std::string>& namesInAnyCase(const std::string& name) const;
    std::string missingPath(const std::string& name) const;

    ModelFolder folder_;
    // The folder's entries by their names in lower case; read when first needed.
    mutable std::optional<std::unordered_map<std::string, std::vector<std::string>>> byLowerCase_;
};

// A file texture node that an import made, for telling the user about its image.
struct TextureUse {
    std::string node;       // the host scene's file texture node
    std::string ownerKind;  // what names the texture: "material" or "file node"
    std::string ownerName;
    FoundTexture texture;
};

// `texture "TEST.PNG" of material "m": found as /models/test.png`, or what was
// missing; empty when the texture was found where its path says.
std::string textureNote(const TextureUse& use);
