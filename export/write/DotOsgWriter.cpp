#include "export/write/DotOsgWriter.h"

#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osgDB/Output>
#include <osgDB/Registry>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "export/write/FastWriters.h"
#include "export/write/NumberFormat.h"

namespace {

// Text gathered in a buffer and handed to the stream in large pieces, instead of a
// call into the stream for every number and space.
class BlockText {
public:
    explicit BlockText(std::ostream& out) : out_(out), buffer_(1 << 16) {}
    ~BlockText() { flush(); }
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;

    // Where up to n characters may be written; end() takes the end of what was.
    char* room(std::size_t n) {
        if (used_ + n > buffer_.size()) flush();
        if (n > buffer_.size()) buffer_.resize(n);
        return buffer_.data() + used_;
    }
    void end(char* at) { used_ = static_cast<std::size_t>(at - buffer_.data()); }
    void text(const std::string& t) { end(std::copy(t.begin(), t.end(), room(t.size()))); }
    template <typename Integer>
    void number(Integer value) {
        char* at = room(24);
        end(std::to_chars(at, at + 24, value).ptr);
    }
    void flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    std::ostream& out_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// The words OpenSceneGraph 3.6.5's .osg writer gives a primitive's mode and an
// array's binding; nullptr for one it is not known to write so.
const char* modeWord(GLenum mode) {
    switch (mode) {
    case osg::PrimitiveSet::POINTS: return "POINTS";
    case osg::PrimitiveSet::LINES: return "LINES";
    case osg::PrimitiveSet::LINE_STRIP: return "LINE_STRIP";
    case osg::PrimitiveSet::LINE_LOOP: return "LINE_LOOP";
    case osg::PrimitiveSet::TRIANGLES: return "TRIANGLES";
    case osg::PrimitiveSet::TRIANGLE_STRIP: return "TRIANGLE_STRIP";
    case osg::PrimitiveSet::TRIANGLE_FAN: return "TRIANGLE_FAN";
    case osg::PrimitiveSet::QUADS: return "QUADS";
    case osg::PrimitiveSet::QUAD_STRIP: return "QUAD_STRIP";
    case osg::PrimitiveSet::POLYGON: return "POLYGON";
    default: return nullptr;
    }
}

const char* bindingWord(const osg::Array& array) {
    switch (array.getBinding()) {
    case osg::Array::BIND_OFF: return "OFF";
    case osg::Array::BIND_OVERALL: return "OVERALL";
    case osg::Array::BIND_PER_PRIMITIVE_SET: return "PER_PRIMITIVE_SET";
    case osg::Array::BIND_PER_VERTEX: return "PER_VERTEX";
    default: return nullptr;
    }
}

// A float array of vectors, as the export's geometries hold them, that no other
// object shares (a shared one is written once and named, which the library does).
bool isPlainVectors(const osg::Array* array) {
    if (!array) return true;
    if (array->referenceCount() > 1 || array->getUserData()) return false;
    const osg::Array::Type type = array->getType();
    return type == osg::Array::Vec2ArrayType || type == osg::Array::Vec3ArrayType || type == osg::Array::Vec4ArrayType;
}

bool isPlainPrimitive(const osg::PrimitiveSet& primitive) {
    if (!modeWord(primitive.getMode()) || primitive.referenceCount() > 1) return false;
    switch (primitive.getType()) {
    case osg::PrimitiveSet::DrawArraysPrimitiveType:
    case osg::PrimitiveSet::DrawArrayLengthsPrimitiveType:
    case osg::PrimitiveSet::DrawElementsUBytePrimitiveType:
    case osg::PrimitiveSet::DrawElementsUShortPrimitiveType:
    case osg::PrimitiveSet::DrawElementsUIntPrimitiveType: return true;
    default: return false;
    }
}

// A geometry's primitives and arrays, taken out of it while the library writes the
// rest and put back as they were: swapped, so that nothing else of it changes, not
// even a reference count (one more would have the library name the object as shared).
class ArraysSetAside {
public:
    explicit ArraysSetAside(osg::Geometry& geometry) : geometry_(geometry) { swap(); }
    ~ArraysSetAside() { swap(); }
    ArraysSetAside(const ArraysSetAside&) = delete;
    ArraysSetAside& operator=(const ArraysSetAside&) = delete;

private:
    // The members themselves: the setters would mark the geometry for new GL objects.
    struct Members : osg::Geometry {
        static constexpr osg::ref_ptr<osg::Array> osg::Geometry::*vertices = &Members::_vertexArray;
        static constexpr osg::ref_ptr<osg::Array> osg::Geometry::*normals = &Members::_normalArray;
        static constexpr osg::ref_ptr<osg::Array> osg::Geometry::*colours = &Members::_colorArray;
    };
    void swap() {
        std::swap(geometry_.getPrimitiveSetList(), primitives_);
        (geometry_.*Members::vertices).swap(vertices_);
        (geometry_.*Members::normals).swap(normals_);
        (geometry_.*Members::colours).swap(colours_);
        std::swap(geometry_.getTexCoordArrayList(), units_);
    }
    osg::Geometry& geometry_;
    osg::Geometry::PrimitiveSetList primitives_;
    osg::ref_ptr<osg::Array> vertices_, normals_, colours_;
    osg::Geometry::ArrayList units_;
};

// While one lives, what the stream writes goes into text.
class StreamInto {
public:
    StreamInto(std::ostream& stream, std::stringbuf& text) : stream_(stream), file_(stream.std::ios::rdbuf(&text)) {}
    ~StreamInto() { stream_.std::ios::rdbuf(file_); }
    StreamInto(const StreamInto&) = delete;
    StreamInto& operator=(const StreamInto&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* const file_;
};

// The .osg output that writes the arrays and index lists of the geometries an export
// makes in one piece each, the same characters as the library's writer puts out one
// number at a time. The library still writes everything else, the rest of each such
// geometry too.
class BlockOutput : public osgDB::Output {
public:
    bool writeObject(const osg::Object& object) override {
        const osg::Geometry* geometry = dynamic_cast<const osg::Geometry*>(&object);
        if (!geometry || !writesBlocksOf(*geometry)) return osgDB::Output::writeObject(object);
        // The library writes the geometry with its primitives and arrays set aside,
        // and their blocks go in before its closing brace: they are its last fields.
        std::stringbuf head;
        bool written;
        {
            const ArraysSetAside aside(const_cast<osg::Geometry&>(*geometry));
            const StreamInto into(*this, head);
            written = osgDB::Output::writeObject(*geometry);
        }
        const std::string text = head.str();
        const std::size_t close = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
        if (!written || close == std::string::npos) {
            *this << text;
            return written;
        }
        write(text.data(), static_cast<std::streamsize>(close + 1));
        moveIn();
        writeBlocks(*geometry);
        moveOut();
        write(text.data() + close + 1, static_cast<std::streamsize>(text.size() - close - 1));
        return true;
    }

private:
    // Only at the export's precision, where the stream writes floats as
    // writeFloatPrecision9 does.
    bool writesBlocksOf(const osg::Geometry& geometry) const {
        if (geometry.referenceCount() > 1 || precision() != 9 || (flags() & std::ios::floatfield) ||
            (flags() & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase)) || width() > 0)
            return false;
        if (geometry.getSecondaryColorArray() || geometry.getFogCoordArray() ||
            !geometry.getVertexAttribArrayList().empty())
            return false;
        for (const osg::Array* array : {geometry.getVertexArray(), geometry.getNormalArray(), geometry.getColorArray()})
            if (!isPlainVectors(array)) return false;
        for (const osg::ref_ptr<osg::Array>& array : geometry.getTexCoordArrayList())
            if (!isPlainVectors(array.get())) return false;
        if (geometry.getNormalArray() && !bindingWord(*geometry.getNormalArray())) return false;
        if (geometry.getColorArray() && !bindingWord(*geometry.getColorArray())) return false;
        for (unsigned int i = 0; i < geometry.getNumPrimitiveSets(); ++i)
            if (!isPlainPrimitive(*geometry.getPrimitiveSet(i))) return false;
        return true;
    }

    std::string indentText() const { return std::string(static_cast<std::size_t>(getIndent()), ' '); }

    void writeBlocks(const osg::Geometry& geometry) {
        BlockText out(*this);
        std::string indent = indentText();
        if (geometry.getNumPrimitiveSets() > 0) {
            out.text(indent + "PrimitiveSets ");
            out.number(geometry.getNumPrimitiveSets());
            out.text("\n" + indent + "{\n");
            moveIn();
            for (unsigned int i = 0; i < geometry.getNumPrimitiveSets(); ++i)
                writePrimitive(out, *geometry.getPrimitiveSet(i));
            moveOut();
            out.text(indent + "}\n");
        }
        if (const osg::Array* vertices = geometry.getVertexArray()) writeArray(out, indent + "VertexArray ", *vertices);
        if (const osg::Array* normals = geometry.getNormalArray()) {
            out.text(indent + "NormalBinding " + bindingWord(*normals) + "\n");
            writeArray(out, indent + "NormalArray ", *normals);
        }
        if (const osg::Array* colours = geometry.getColorArray()) {
            out.text(indent + "ColorBinding " + bindingWord(*colours) + "\n");
            writeArray(out, indent + "ColorArray ", *colours);
        }
        const osg::Geometry::ArrayList& units = geometry.getTexCoordArrayList();
        for (std::size_t unit = 0; unit < units.size(); ++unit)
            if (units[unit]) writeArray(out, indent + "TexCoordArray " + std::to_string(unit) + " ", *units[unit]);
    }

    // "{", a vector a line, "}", as the library's writer puts an array.
    void writeArray(BlockText& out, const std::string& lead, const osg::Array& array) {
        out.text(lead + array.className() + " ");
        out.number(array.getNumElements());
        const std::string indent = indentText();
        out.text("\n" + indent + "{\n");
        moveIn();
        const std::string inner = indentText();
        const unsigned int size = array.getDataSize();
        const float* value = static_cast<const float*>(array.getDataPointer());
        for (unsigned int i = 0; i < array.getNumElements(); ++i) {
            char* at = out.room(inner.size() + size * (kFloatPrecision9Room + 1) + 1);
            at = std::copy(inner.begin(), inner.end(), at);
            for (unsigned int c = 0; c < size; ++c, ++value) {
                at = writeFloatPrecision9(at, *value);
                *at++ = c + 1 < size ? ' ' : '\n';
            }
            out.end(at);
        }
        moveOut();
        out.text(indent + "}\n");
    }

    void writePrimitive(BlockText& out, const osg::PrimitiveSet& primitive) {
        const std::string indent = indentText();
        out.text(indent + primitive.className() + " " + modeWord(primitive.getMode()) + " ");
        if (primitive.getType() == osg::PrimitiveSet::DrawArraysPrimitiveType) {
            const osg::DrawArrays& draw = static_cast<const osg::DrawArrays&>(primitive);
            out.number(draw.getFirst());
            out.text(" ");
            out.number(draw.getCount());
        } else if (primitive.getType() == osg::PrimitiveSet::DrawArrayLengthsPrimitiveType) {
            const osg::DrawArrayLengths& lengths = static_cast<const osg::DrawArrayLengths&>(primitive);
            out.number(lengths.getFirst());
            out.text(" ");
            out.number(lengths.size());
        } else {
            out.number(primitive.getNumIndices());
        }
        if (primitive.getNumInstances() > 0) {
            out.text(" ");
            out.number(primitive.getNumInstances());
        }
        out.text("\n");
        switch (primitive.getType()) {
        case osg::PrimitiveSet::DrawArrayLengthsPrimitiveType: {
            const osg::DrawArrayLengths& lengths = static_cast<const osg::DrawArrayLengths&>(primitive);
            writeIndices(out, lengths.begin(), lengths.end());
            break;
        }
        case osg::PrimitiveSet::DrawElementsUBytePrimitiveType: {
            const osg::DrawElementsUByte& elements = static_cast<const osg::DrawElementsUByte&>(primitive);
            writeIndices(out, elements.begin(), elements.end());
            break;
        }
        case osg::PrimitiveSet::DrawElementsUShortPrimitiveType: {
            const osg::DrawElementsUShort& elements = static_cast<const osg::DrawElementsUShort&>(primitive);
            writeIndices(out, elements.begin(), elements.end());
            break;
        }
        case osg::PrimitiveSet::DrawElementsUIntPrimitiveType: {
            const osg::DrawElementsUInt& elements = static_cast<const osg::DrawElementsUInt&>(primitive);
            writeIndices(out, elements.begin(), elements.end());
            break;
        }
        default: break;
        }
    }

    // getNumIndicesPerLine() a line, each followed by a space but the last of a full
    // line, as the library's writer does.
    template <typename Iterator>
    void writeIndices(BlockText& out, Iterator first, Iterator last) {
        const std::string indent = indentText();
        out.text(indent + "{\n");
        moveIn();
        const std::string inner = indentText();
        const int perLine = getNumIndicesPerLine() > 0 ? getNumIndicesPerLine() : 1;
        int column = 0;
        for (Iterator it = first; it != last; ++it) {
            char* at = out.room(inner.size() + 16);
            if (column == 0) at = std::copy(inner.begin(), inner.end(), at);
            at = std::to_chars(at, at + 12, static_cast<long long>(*it)).ptr;
            *at++ = ++column == perLine ? '\n' : ' ';
            if (column == perLine) column = 0;
            out.end(at);
        }
        if (column != 0) out.text("\n");
        moveOut();
        out.text(indent + "}\n");
    }
};

class FastDotOsgWriter : public HandsReadingOn {
public:
    FastDotOsgWriter() : HandsReadingOn("OSG Reader/Writer") {
        supportsExtension("osg", "OpenSceneGraph Ascii file format");
    }
    const char* className() const override { return "OSG Writer with fast numbers"; }

    // A node to a stream is written here.
    WriteResult writeNode(const osg::Node& node, std::ostream& out, const Options* options) const override {
        loadWrappers();
        if (!out) return WriteResult("Unable to write to output stream");
        BlockOutput output;
        output.setOptions(options);
        static_cast<std::ios&>(output).rdbuf(out.rdbuf());
        output.imbue(numbers_);
        applyOptions(output, options);
        output.writeObject(node);
        return WriteResult::FILE_SAVED;
    }

private:
    // The classes' .osg writers live in a library of their own, loaded once; when it
    // fails to load, the file holds no scene, which the safe write tells.
    void loadWrappers() const {
        std::call_once(wrappersLoaded_, [] {
            osgDB::Registry* registry = osgDB::Registry::instance();
            registry->loadLibrary(registry->createLibraryNameForExtension("deprecated_osg"));
        });
    }

    // The library's option words, read as it reads them.
    static void applyOptions(osgDB::Output& output, const Options* options) {
        if (!options) return;
        std::istringstream words(options->getOptionString());
        std::string word;
        while (words >> word) {
            if (word == "PRECISION" || word == "precision") {
                int precision = 0;
                words >> precision;
                output.precision(precision);
            }
            if (word == "OutputTextureFiles") output.setOutputTextureFiles(true);
            if (word == "OutputShaderFiles") output.setOutputShaderFiles(true);
        }
    }

    // Made once: a locale with a facet of its own costs an allocation and a lock.
    const std::locale numbers_ = withFastNumbers(std::locale::classic());
    mutable std::once_flag wrappersLoaded_;
};

}  // namespace

osgDB::ReaderWriter* newDotOsgWriter() { return new FastDotOsgWriter; }
