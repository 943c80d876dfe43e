#include "osghost/written_scene.h"

#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

// Passes every call on to the format's own reader-writer, so that the bytes written are
// the same as without it, and keeps the node of a successful writeNode.
class GraphForwarder : public osgDB::ReaderWriter {
public:
    explicit GraphForwarder(osgDB::ReaderWriter& real) : real_(&real) {}

    osg::ref_ptr<const osg::Node> written() const { return written_; }

    const char* libraryName() const override { return real_->libraryName(); }
    const char* className() const override { return real_->className(); }
    const FormatDescriptionMap& supportedProtocols() const override { return real_->supportedProtocols(); }
    const FormatDescriptionMap& supportedExtensions() const override { return real_->supportedExtensions(); }
    const FormatDescriptionMap& supportedOptions() const override { return real_->supportedOptions(); }
    bool acceptsExtension(const std::string& extension) const override { return real_->acceptsExtension(extension); }
    bool acceptsProtocol(const std::string& protocol) const override { return real_->acceptsProtocol(protocol); }
    Features supportedFeatures() const override { return real_->supportedFeatures(); }
    bool fileExists(const std::string& name, const Options* options) const override {
        return real_->fileExists(name, options);
    }

    ReadResult openArchive(const std::string& name, ArchiveStatus status, unsigned int indexBlockSize,
                           const Options* options) const override {
        return real_->openArchive(name, status, indexBlockSize, options);
    }
    ReadResult openArchive(std::istream& in, const Options* options) const override {
        return real_->openArchive(in, options);
    }

    ReadResult readObject(const std::string& name, const Options* o) const override { return real_->readObject(name, o); }
    ReadResult readImage(const std::string& name, const Options* o) const override { return real_->readImage(name, o); }
    ReadResult readHeightField(const std::string& name, const Options* o) const override {
        return real_->readHeightField(name, o);
    }
    ReadResult readNode(const std::string& name, const Options* o) const override { return real_->readNode(name, o); }
    ReadResult readShader(const std::string& name, const Options* o) const override { return real_->readShader(name, o); }
    ReadResult readScript(const std::string& name, const Options* o) const override { return real_->readScript(name, o); }
    ReadResult readObject(std::istream& in, const Options* o) const override { return real_->readObject(in, o); }
    ReadResult readImage(std::istream& in, const Options* o) const override { return real_->readImage(in, o); }
    ReadResult readHeightField(std::istream& in, const Options* o) const override { return real_->readHeightField(in, o); }
    ReadResult readNode(std::istream& in, const Options* o) const override { return real_->readNode(in, o); }
    ReadResult readShader(std::istream& in, const Options* o) const override { return real_->readShader(in, o); }
    ReadResult readScript(std::istream& in, const Options* o) const override { return real_->readScript(in, o); }

    WriteResult writeObject(const osg::Object& object, const std::string& name, const Options* o) const override {
        return real_->writeObject(object, name, o);
    }
    WriteResult writeImage(const osg::Image& image, const std::string& name, const Options* o) const override {
        return real_->writeImage(image, name, o);
    }
    WriteResult writeHeightField(const osg::HeightField& field, const std::string& name, const Options* o) const override {
        return real_->writeHeightField(field, name, o);
    }
    WriteResult writeNode(const osg::Node& node, const std::string& name, const Options* o) const override {
        return keep(node, real_->writeNode(node, name, o));
    }
    WriteResult writeShader(const osg::Shader& shader, const std::string& name, const Options* o) const override {
        return real_->writeShader(shader, name, o);
    }
    WriteResult writeScript(const osg::Script& script, const std::string& name, const Options* o) const override {
        return real_->writeScript(script, name, o);
    }
    WriteResult writeObject(const osg::Object& object, std::ostream& out, const Options* o) const override {
        return real_->writeObject(object, out, o);
    }
    WriteResult writeImage(const osg::Image& image, std::ostream& out, const Options* o) const override {
        return real_->writeImage(image, out, o);
    }
    WriteResult writeHeightField(const osg::HeightField& field, std::ostream& out, const Options* o) const override {
        return real_->writeHeightField(field, out, o);
    }
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options* o) const override {
        return keep(node, real_->writeNode(node, out, o));
    }
    WriteResult writeShader(const osg::Shader& shader, std::ostream& out, const Options* o) const override {
        return real_->writeShader(shader, out, o);
    }
    WriteResult writeScript(const osg::Script& script, std::ostream& out, const Options* o) const override {
        return real_->writeScript(script, out, o);
    }

private:
    // The writers' interface is const; keeping the node is no change to the writer.
    WriteResult keep(const osg::Node& node, const WriteResult& result) const {
        if (result.success()) written_ = &node;
        return result;
    }

    osg::ref_ptr<osgDB::ReaderWriter> real_;
    mutable osg::ref_ptr<const osg::Node> written_;
};

namespace {

// The formats the plug-in writes: OpenSceneGraph's own.
bool ownFormat(const std::string& extension) {
    for (const char* own : {"osg", "osgt", "osgb", "osgx", "ive"})
        if (extension == own) return true;
    return false;
}

// The .osg writer opens the root's block with its class name, qualified unless the
// class is one of the core library's.
std::string dotOsgName(const osg::Node& root) {
    const std::string library = root.libraryName();
    return library == "osg" ? root.className() : library + "::" + root.className();
}

// The beginnings of the first lines each text writer puts out; the binary formats
// have no header worth reading for.
std::vector<std::string> expectedHeader(const std::string& extension, const osg::Node& root) {
    if (extension == "osgt") return {"#Ascii Scene", "#Version "};
    if (extension == "osgx") return {"<?xml ", "<Scene>"};
    if (extension == "osg") return {dotOsgName(root) + " {"};
    return {};
}

// A line for a message: control bytes escaped and cut short, as a damaged file may
// hold anything.
std::string shown(const std::string& line) {
    const std::size_t kMost = 60;
    std::string text;
    for (const char c : line.substr(0, kMost)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            text += {'\\', 'x', digits[u >> 4], digits[u & 15]};
        } else {
            text += c;
        }
    }
    return "\"" + text + (line.size() > kMost ? "...\"" : "\"");
}

// The header lines are short: the first bytes hold them, and a binary file put in a
// text one's place is not read on for a line end.
std::vector<std::string> firstLines(std::ifstream& in, std::size_t count) {
    std::string head(512, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::vector<std::string> lines;
    for (std::size_t start = 0; lines.size() < count && start < head.size();) {
        const std::size_t end = std::min(head.find('\n', start), head.size());
        lines.push_back(head.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string headerProblem(const std::string& path, const osg::Node& root) {
    const std::string extension = osgDB::getLowerCaseFileExtension(path);
    const std::vector<std::string> expected = expectedHeader(extension, root);
    if (expected.empty()) return "";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("the file cannot be opened to read its header: ") + std::strerror(errno);
    const std::vector<std::string> lines = firstLines(in, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string where = "the file does not begin as a ." + extension + " file does: line " + std::to_string(i + 1);
        if (i >= lines.size()) return where + " is missing; it should begin with " + shown(expected[i]);
        if (lines[i].compare(0, expected[i].size(), expected[i]) != 0)
            return where + " is " + shown(lines[i]) + "; it should begin with " + shown(expected[i]);
    }
    return "";
}

}  // namespace

WriteCapture::WriteCapture(const std::string& target) {
    const std::string extension = osgDB::getLowerCaseFileExtension(target);
    if (!ownFormat(extension)) return;
    osgDB::Registry* registry = osgDB::Registry::instance();
    // Asked first, the registry loads the format's plug-in, so that there is a writer
    // to forward to; asked after, it answers with the forwarder.
    osgDB::ReaderWriter* real = registry->getReaderWriterForExtension(extension);
    if (!real) return;
    forwarder_ = new GraphForwarder(*real);
    // The registry has no call to put a reader-writer first; the export runs on this
    // thread alone, so the list is not read meanwhile.
    osgDB::Registry::ReaderWriterList& list = registry->getReaderWriterList();
    list.insert(list.begin(), forwarder_.get());
}

WriteCapture::~WriteCapture() {
    if (forwarder_) osgDB::Registry::instance()->removeReaderWriter(forwarder_.get());
}

osg::ref_ptr<const osg::Node> WriteCapture::graph() const { return forwarder_ ? forwarder_->written() : nullptr; }

std::string writtenFileProblem(const std::string& path, const osg::Node& root) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::string("the file cannot be examined: ") + std::strerror(errno);
    if (info.st_size == 0) return "the file is empty";
    return headerProblem(path, root);
}
