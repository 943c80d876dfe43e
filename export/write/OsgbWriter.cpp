#include "export/write/OsgbWriter.h"

#include "export/write/FastWriters.h"
#include "export/write/OsgbObjects.h"

#include <osgDB/Options>
#include <osgDB/OutputStream>
#include <osgDB/StreamOperator>
#include <osgDB/fstream>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Files of later versions than this give their blocks 64-bit sizes.
constexpr int kLastVersionWith32BitBlocks = 148;

// The library's binary output writes each value through std::ostream::write, whose
// checks cost more than the copy of a few bytes; these go to the stream's buffer
// directly, with the stream's state kept as write would keep it.
class BinaryOutput : public osgDB::OutputIterator {
public:
    explicit BinaryOutput(std::ostream* out) { _out = out; }

    bool isBinary() const override { return true; }
    void writeBool(bool b) override { put(static_cast<char>(b ? 1 : 0)); }
    void writeChar(char c) override { put(c); }
    void writeUChar(unsigned char c) override { put(c); }
    void writeShort(short s) override { put(s); }
    void writeUShort(unsigned short s) override { put(s); }
    void writeInt(int i) override { put(i); }
    void writeUInt(unsigned int i) override { put(i); }
    // A long is written as 32 bits whatever its size here.
    void writeLong(long l) override { put(static_cast<std::int32_t>(l)); }
    void writeULong(unsigned long l) override { put(static_cast<std::uint32_t>(static_cast<std::int32_t>(l))); }
    void writeInt64(GLint64 ll) override { put(ll); }
    void writeUInt64(GLuint64 ull) override { put(ull); }
    void writeFloat(float f) override { put(f); }
    void writeDouble(double d) override { put(d); }
    void writeString(const std::string& s) override {
        put(static_cast<int>(s.size()));
        bytes(s.data(), s.size());
    }
    void writeStream(std::ostream& (*)(std::ostream&)) override {}
    void writeBase(std::ios_base& (*)(std::ios_base&)) override {}
    void writeGLenum(const osgDB::ObjectGLenum& value) override { put(static_cast<GLenum>(value.get())); }
    void writeProperty(const osgDB::ObjectProperty& prop) override {
        if (prop._mapProperty) put(prop._value);
    }
    void writeMark(const osgDB::ObjectMark& mark) override {
        if (!_supportBinaryBrackets) return;
        if (wideBlocks()) block<std::uint64_t>(mark);
        else block<int>(mark);
    }
    void writeCharArray(const char* s, unsigned int size) override {
        if (size > 0) bytes(s, size);
    }
    void writeWrappedString(const std::string& str) override { writeString(str); }

private:
    template <typename T>
    void put(T value) {
        bytes(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // As std::ostream::write on a stream that is tied to none and not unit-buffered:
    // nothing once the stream is not good, bad when the buffer takes less or throws.
    void bytes(const char* data, std::size_t n) {
        if (!_out->good()) {
            if (_out->bad()) _out->setstate(std::ios_base::failbit);
            return;
        }
        const std::streamsize size = static_cast<std::streamsize>(n);
        bool whole = false;
        try {
            whole = _out->rdbuf()->sputn(data, size) == size;
        } catch (...) {
        }
        if (!whole) _out->setstate(std::ios_base::badbit);
    }
    // A block's size goes in front of it once its end is known, counted from the
    // start of the size itself.
    template <typename Size>
    void block(const osgDB::ObjectMark& mark) {
        if (mark._name == "{") {
            begins_.push_back(_out->tellp());
            put(Size(0));
        } else if (mark._name == "}" && !begins_.empty()) {
            const std::streampos end = _out->tellp(), begin = begins_.back();
            begins_.pop_back();
            _out->seekp(begin);
            put(static_cast<Size>(std::streamoff(end - begin)));
            _out->seekp(end);
        }
    }
    // The version is the stream's for the whole write: asked once.
    bool wideBlocks() {
        if (version_ < 0) version_ = getOutputStream() ? getOutputStream()->getFileVersion() : 0;
        return version_ > kLastVersionWith32BitBlocks;
    }

    std::vector<std::streampos> begins_;
    int version_ = -1;
};

class FastOsgbWriter : public HandsReadingOn {
public:
    FastOsgbWriter() : HandsReadingOn("OpenSceneGraph Native Format Reader/Writer") {
        supportsExtension("osgb", "OpenSceneGraph extendable binary format");
    }
    const char* className() const override { return "OSGB Writer with direct binary output"; }

    // A node to a stream in the binary form is written here; the text and XML forms
    // that come through this extension are handed to the library's plug-in.
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options* options) const override {
        const std::string fileType = options ? options->getPluginStringData("fileType") : std::string();
        if (fileType == "Ascii" || fileType == "XML") {
            ReaderWriter* to = library();
            return to ? to->writeNode(node, out, options) : WriteResult(WriteResult::FILE_NOT_HANDLED);
        }
        const unsigned int low = OSG_HEADER_LOW, high = OSG_HEADER_HIGH;
        out.write(reinterpret_cast<const char*>(&low), osgDB::INT_SIZE);
        out.write(reinterpret_cast<const char*>(&high), osgDB::INT_SIZE);
        osg::ref_ptr<osgDB::OutputIterator> output = new BinaryOutput(&out);
        OsgbObjectStream stream(options);
        stream.start(output.get(), osgDB::OutputStream::WRITE_SCENE);
        if (stream.getException()) return failure(stream);
        stream.writeScene(node);
        if (stream.getException()) return failure(stream);
        stream.compress(&out);
        if (stream.getException()) return failure(stream);
        output->flush();
        if (!stream.getSchemaName().empty()) {
            osgDB::ofstream schema(stream.getSchemaName().c_str(), std::ios::out);
            if (!schema.fail()) stream.writeSchema(schema);
            schema.close();
        }
        if (out.fail()) return WriteResult::ERROR_IN_WRITING_FILE;
        return WriteResult::FILE_SAVED;
    }

private:
    static WriteResult failure(const osgDB::OutputStream& stream) {
        return stream.getException()->getError() + " At " + stream.getException()->getField();
    }
};

}  // namespace

osgDB::ReaderWriter* newOsgbWriter() { return new FastOsgbWriter; }
