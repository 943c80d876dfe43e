#pragma once
// The .osgb writer's object stream: the objects an export is made of are written here,
// field for field as OpenSceneGraph 3.6.5's serializers write them at that version's own
// file version, without looking up their wrappers and with their arrays in one piece.
// Every other object, and every object of another file version, goes to the library.
#include <osgDB/OutputStream>

namespace osg {
class Array;
class BufferObject;
class Drawable;
class Geometry;
class Group;
class PrimitiveSet;
}  // namespace osg

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

class OsgbObjectStream : public osgDB::OutputStream {
public:
    explicit OsgbObjectStream(const osgDB::Options* options) : osgDB::OutputStream(options) {}

    // After start, on a binary output that writes every value as its bytes in memory.
    void writeScene(const osg::Node& node);

    enum class Kind : std::uint8_t;

private:
    bool direct() const;
    Kind kindOf(const osg::Object& object);
    void write(const osg::Object* object);
    template <class T>
    void writeChild(const T* child, const char* associate);
    template <class List>
    void writeChildren(const List& children, const char* associate);
    template <class Vector>
    void writeElements(const Vector& elements);

    // The fields of one associate each.
    void objectFields(const osg::Object& object);
    void nodeFields(const osg::Node& node);
    void groupFields(const osg::Group& group, bool geode);
    void drawableFields(const osg::Drawable& drawable);
    void geometryFields(const osg::Geometry& geometry);
    void arrayFields(const osg::Array& array);
    void primitiveFields(const osg::PrimitiveSet& primitives);
    void bufferFields(const osg::BufferObject& buffer);
    void stateFields(const osg::StateSet& state);
    void fields(Kind kind, const osg::Object& object);
    unsigned int idOf(const osg::Object* object, bool& newID);
    void delegate(const osg::Object* object);

    bool direct_ = false;
    struct SeenType {
        const std::type_info* type;
        Kind kind;
    };
    static constexpr std::size_t kMostSeenTypes = 32;
    std::vector<SeenType> seen_;

    // The numbers of the objects written here, in a table of their own: the library's
    // tree of them costs an allocation per object. Those it has not seen yet go into its
    // tree before it writes anything, so that its numbers go on from them.
    struct Numbered {
        const osg::Object* object;
        unsigned int id;
    };
    std::vector<Numbered> numbered_;    // in the order they were numbered
    std::vector<std::uint32_t> slots_;  // open addressing: 1 + a place in numbered_; 0 is free
    std::size_t seenByLibrary_ = 0;     // numbered_ before this are in its tree too
};
