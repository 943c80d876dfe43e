#pragma once
// Which files a model may refer to: regular files only, and by default only those that
// resolve inside the model's folder, since a hostile model can name any path (a glTF
// buffer of "/etc/passwd" would become vertices, a texture of it would be copied).
// Devices and FIFOs are refused everywhere: reading one can block for ever.
#include <string>

class ModelFolder {
public:
    ModelFolder(const std::string& model, bool allowOutsidePaths);

    // The model's folder, resolved, ending in '/'.
    const std::string& path() const { return folder_; }
    const std::string& model() const { return model_; }  // resolved

    // Empty when the file resolved to `real` lies in the model's folder (or may lie
    // anywhere); else why it may not be read.
    std::string placeProblem(const std::string& real) const;
    // Empty when the file may be read, and when it does not exist; else why not.
    std::string refusal(const std::string& file) const;

private:
    std::string folder_;
    std::string model_;  // the model itself, resolved
    bool allowOutside_;
};

// Empty when path names a regular file that can be opened for reading; else why not.
std::string regularFileProblem(const std::string& path);

// The path with every link and "." or ".." resolved; empty when it does not resolve.
std::string resolvedPath(const std::string& path);

// What a file of this mode is, when it is not a regular file: "a folder, not a regular file".
const char* nonRegularKind(unsigned int mode);
