#pragma once
// How every reader and osghost open a file a model or a user names: a device or a FIFO
// is not even opened (reading one can block for ever, opening a tape can rewind it);
// the open itself does not block, in case one was put in the file's place since; what
// was opened must be a regular file and, with a folder, lie where the folder's rule
// allows, both checked on the descriptor, since the name may have been swapped in
// between. The descriptor then blocks as usual.
#include <string>

class ModelFolder;

class SafeFile {
public:
    explicit SafeFile(const std::string& path, const ModelFolder* folder = nullptr);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why it is not open: the system's words ("No such file or directory"), or what
    // the file is ("a FIFO, not a regular file", "outside the model's folder ...").
    const std::string& problem() const { return problem_; }
    // Not open because of what or where the file is, not because the system failed.
    bool refused() const { return refused_; }
    int descriptor() const { return fd_; }
    // The descriptor, now the caller's to close.
    int release();
    // Appends every byte to text; false with problem() saying why when a read fails.
    bool readAll(std::string& text);

private:
    void open(const std::string& path, const ModelFolder* folder);
    void refuse(const std::string& why);
    void fail();  // from errno

    int fd_ = -1;
    std::string problem_;
    bool refused_ = false;
};
