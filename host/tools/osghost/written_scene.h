#pragma once
// The scene graph the plug-in hands to OpenSceneGraph's database writer, caught on its
// way into the file, and a cheap look at the file written from it. Reading a large
// file back costs about as much as writing it; the graph is already in memory.
#include <osg/Node>
#include <osg/ref_ptr>

#include <string>

class GraphForwarder;

// While it lives, the writer of the target's format is reached through a stand-in
// placed in front of it in the registry, which forwards every call and keeps the
// node it wrote. Formats other than OpenSceneGraph's own are left alone.
class WriteCapture {
public:
    explicit WriteCapture(const std::string& target);
    ~WriteCapture();
    WriteCapture(const WriteCapture&) = delete;
    WriteCapture& operator=(const WriteCapture&) = delete;

    // The node last written successfully through the writer; null when none was.
    osg::ref_ptr<const osg::Node> graph() const;

private:
    osg::ref_ptr<GraphForwarder> forwarder_;
};

// Why the file written from root does not look like it: empty when it is there, holds
// bytes and, in a text format, begins with the header its writer puts first.
std::string writtenFileProblem(const std::string& path, const osg::Node& root);
