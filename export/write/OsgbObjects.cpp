/*
 * Writes a node graph by recursion: write finds an object's kind, gives it a number and streams
 * its name, number and, at the first meeting, its fields, whose child objects go through write
 * again. A table of known classes supplies the names and decides, once per scene, whether this
 * path may be used at all. Objects it does not cover go to the library's writeObject. Both paths
 * draw their numbers from one sequence, so those given here must be in _objectMap before each
 * hand-over. The order of the streamed values is the file format itself and cannot be rearranged.
 */
#include "export/write/OsgbObjects.h"

#include <osg/Array>
#include <osg/BufferObject>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/UserDataContainer>
#include <osg/Version>
#include <osgDB/ObjectWrapper>
#include <osgDB/Registry>

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>

// The values index kClasses, so enumerators and rows must stay in the same order. Other comes last
// because its value, 11, is also the number of rows.
enum class OsgbObjectStream::Kind : std::uint8_t {
    Geode,
    Group,
    Geometry,
    Vec2Array,
    Vec3Array,
    Vec4Array,
    DrawElementsUShort,
    DrawElementsUInt,
    VertexBufferObject,
    ElementBufferObject,
    StateSet,
    Other,  // written by the library
};

namespace {

using Kind = OsgbObjectStream::Kind;
constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Other);

// A row can hold a reference because the objects typeid yields live until the program ends.
struct KnownClass {
    const std::type_info& type;
    const char* name;        // as the stream writes it, library and class
    const char* associates;  // the wrapper's, in order, at this file version
};

// Types are matched exactly: an object of a class derived from one of these finds no row and goes
// to the library, since the fields it adds are not known here.
const KnownClass kClasses[kKinds] = {
    {typeid(osg::Geode), "osg::Geode", "osg::Object osg::Node osg::Geode"},
    {typeid(osg::Group), "osg::Group", "osg::Object osg::Node osg::Group"},
    {typeid(osg::Geometry), "osg::Geometry", "osg::Object osg::Node osg::Drawable osg::Geometry"},
    {typeid(osg::Vec2Array), "osg::Vec2Array", "osg::Object osg::BufferData osg::Array osg::Vec2Array"},
    {typeid(osg::Vec3Array), "osg::Vec3Array", "osg::Object osg::BufferData osg::Array osg::Vec3Array"},
    {typeid(osg::Vec4Array), "osg::Vec4Array", "osg::Object osg::BufferData osg::Array osg::Vec4Array"},
    {typeid(osg::DrawElementsUShort), "osg::DrawElementsUShort",
     "osg::Object osg::BufferData osg::PrimitiveSet osg::DrawElementsUShort"},
    {typeid(osg::DrawElementsUInt), "osg::DrawElementsUInt",
     "osg::Object osg::BufferData osg::PrimitiveSet osg::DrawElementsUInt"},
    {typeid(osg::VertexBufferObject), "osg::VertexBufferObject", "osg::Object osg::BufferObject osg::VertexBufferObject"},
    {typeid(osg::ElementBufferObject), "osg::ElementBufferObject",
     "osg::Object osg::BufferObject osg::ElementBufferObject"},
    {typeid(osg::StateSet), "osg::StateSet", "osg::Object osg::StateSet"},
};

// The strings are built once, at the first call, so that naming an object makes none. Other must
// not be passed, as it would index one past the last name; write has returned by then.
const std::string& nameOf(Kind kind) {
    static const std::string* const names = [] {
        static std::string held[kKinds];
        for (std::size_t k = 0; k < kKinds; ++k) held[k] = kClasses[k].name;
        return held;
    }();
    return names[static_cast<std::size_t>(kind)];
}

// The library's wrapper of the class writes what the fields below write: the same
// associates, each at this file version.
bool wrapperAsKnown(const KnownClass& known, int version) {
    // The names that apply are joined in the wrapper's order and compared as one text, so an
    // associate more, one fewer or another order is a mismatch. So is a wrapper that is not found
    // or that has a domain.
    osgDB::ObjectWrapper* wrapper = osgDB::Registry::instance()->getObjectWrapperManager()->findWrapper(known.name);
    if (!wrapper || !wrapper->getDomain().empty()) return false;
    std::string associates;
    for (const osgDB::ObjectWrapperAssociate& associate : wrapper->getAssociates()) {
        // Both ends of the range count: an associate with versions 80 to 100 is kept at 100 and
        // skipped at 101.
        if (associate._firstVersion > version || version > associate._lastVersion) continue;
        if (!associates.empty()) associates += ' ';
        associates += associate._name;
    }
    return associates == known.associates;
}

// A state set of no state is written here; one with any goes to the library whole.
bool emptyState(const osg::StateSet& state) {
    // The texture lists have an entry per unit, so one that was sized for a unit but holds no
    // state counts as state here. That merely sends the set to the library.
    return state.getModeList().empty() && state.getAttributeList().empty() && state.getTextureModeList().empty() &&
           state.getTextureAttributeList().empty() && state.getUniformList().empty() && state.getDefineList().empty();
}

}  // namespace

bool OsgbObjectStream::direct() const {
    // Raw element bytes suit a binary output alone, hence that condition. A single class that
    // differs turns the direct path off for the whole scene, not just for its own objects.
    if (_useSchemaData || !isBinary() || _targetFileVersion != OPENSCENEGRAPH_SOVERSION) return false;
    for (const KnownClass& known : kClasses)
        if (!wrapperAsKnown(known, _targetFileVersion)) return false;
    return true;
}

void OsgbObjectStream::writeScene(const osg::Node& node) {
    // This must be settled before the first write, which already consults it for the root. The
    // wrapper look-ups are thus made once per scene and not per object.
    direct_ = direct();
    write(&node);
}

// Each distinct type is told once: a type's identity across libraries is compared by
// its name, which is too slow for every object of a large scene.
OsgbObjectStream::Kind OsgbObjectStream::kindOf(const osg::Object& object) {
    // The address is compared, not the name. A class that has a second type_info in another
    // library simply gets a second entry with the same kind.
    const std::type_info* type = &typeid(object);
    Kind kind = Kind::Other;
    const auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const SeenType& s) { return s.type == type; });
    if (seen != seen_.end()) {
        kind = seen->kind;
    } else {
        // Stops at the first match. A type without a row stays Other, and that answer is
        // remembered too, so that it is not compared with the whole table again.
        for (std::size_t k = 0; k < kKinds && kind == Kind::Other; ++k)
            if (*type == kClasses[k].type) kind = static_cast<Kind>(k);
        // Beyond 32 types nothing more is remembered: a further type is looked up in the table
        // each time, with the same result, and the search above stays short.
        if (seen_.size() < kMostSeenTypes) seen_.push_back({type, kind});
    }
    // Asked of each object and kept out of seen_, because two state sets of the same type can
    // differ: one may be empty and the next hold a mode.
    if (kind == Kind::StateSet && !emptyState(static_cast<const osg::StateSet&>(object))) return Kind::Other;
    return kind;
}

// As the library's writeObject, with the fields written here.
void OsgbObjectStream::write(const osg::Object* object) {
    // Null is tested before kindOf dereferences the object, and takes the library's path.
    const Kind kind = object && direct_ ? kindOf(*object) : Kind::Other;
    if (kind == Kind::Other) {
        delegate(object);
        return;
    }
    bool newID = false;
    const unsigned int id = idOf(object, newID);
    *this << nameOf(kind) << BEGIN_BRACKET;
    *this << id;
    if (getException()) return;
    // A shared object has its fields written once; met again, it is just its name and number in
    // brackets. As idOf records the object before its fields are written, a descendant that refers
    // back to it finds the number and the recursion ends.
    if (newID) fields(kind, *object);
    *this << END_BRACKET;
}

namespace {

// The mask must be a power of two less one, such as 1023 for 1024 slots. The odd multiplier leaves
// the zero low bits of an aligned address zero, so the shift brings higher bits down; without it
// most slots would never be a first choice.
std::size_t slotOf(const osg::Object* object, std::size_t mask) {
    const std::uint64_t h = reinterpret_cast<std::uintptr_t>(object) * 0x9e3779b97f4a7c15u;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
}

}  // namespace

// As the library numbers objects: in the order they are first written, from 1.
unsigned int OsgbObjectStream::idOf(const osg::Object* object, bool& newID) {
    newID = false;
    // Starting at 1024 and only doubling keeps the size a power of two, which the mask needs.
    if (slots_.empty()) slots_.assign(1024, 0);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = slotOf(object, mask);
    // Nothing is ever removed, so a free slot proves the object is not in this table. There is
    // always one to stop at, as the table is at most half full.
    for (; slots_[i] != 0; i = (i + 1) & mask)
        if (numbered_[slots_[i] - 1].object == object) return numbered_[slots_[i] - 1].id;
    // Finds objects the library numbered while it wrote a delegated one. They are not copied into
    // the table here, so each later meeting comes this way again.
    const auto known = _objectMap.find(object);
    if (known != _objectMap.end()) return known->second;
    newID = true;
    // The objects numbered so far are the library's entries plus those it has not been given. With
    // 5 in its map, 8 in numbered_ and 3 of these in both, the next number is 5 + (8 - 3) + 1 =
    // 11; adding all 8 would count 3 objects twice.
    const auto id = static_cast<unsigned int>(_objectMap.size() + (numbered_.size() - seenByLibrary_) + 1);
    numbered_.push_back({object, id});
    // The 513th object is the first to grow the table, as 1026 exceeds 1024.
    if (2 * numbered_.size() > slots_.size()) {
        // Twice the room, and every object placed again.
        slots_.assign(2 * slots_.size(), 0);
        mask = slots_.size() - 1;
        // The newest object is left out of this loop: the assignment at the end places it, whether
        // the table grew or not.
        for (std::size_t n = 0; n + 1 < numbered_.size(); ++n) {
            std::size_t j = slotOf(numbered_[n].object, mask);
            while (slots_[j] != 0) j = (j + 1) & mask;
            slots_[j] = static_cast<std::uint32_t>(n + 1);
        }
        // The free slot found earlier belonged to the old size, so it is searched for again under
        // the new mask.
        i = slotOf(object, mask);
        while (slots_[i] != 0) i = (i + 1) & mask;
    }
    slots_[i] = static_cast<std::uint32_t>(numbered_.size());
    return id;
}

// Without this copy, an object written here and met again inside the delegated one would get a
// second number and be written in full twice. seenByLibrary_ moves along, so each entry is copied
// once.
void OsgbObjectStream::delegate(const osg::Object* object) {
    for (; seenByLibrary_ < numbered_.size(); ++seenByLibrary_)
        _objectMap.emplace(numbered_[seenByLibrary_].object, numbered_[seenByLibrary_].id);
    writeObject(object);
}

// An object field: whether there is one, and the object. The library names the
// associate being written in an error's place.
template <class T>
void OsgbObjectStream::writeChild(const T* child, const char* associate) {
    *this << (child != nullptr);
    if (!child) return;
    _fields.push_back(associate);
    write(child);
    _fields.pop_back();
}

// A list of objects: its length, and each object or the word for none.
template <class List>
void OsgbObjectStream::writeChildren(const List& children, const char* associate) {
    *this << static_cast<unsigned int>(children.size());
    _fields.push_back(associate);
    // No flag goes before an element, unlike in writeChild: a null entry is passed on to write as
    // it is.
    for (const auto& child : children) write(child.get());
    _fields.pop_back();
}

// The binary output writes each value as its bytes, so the elements go in one piece.
template <class Vector>
void OsgbObjectStream::writeElements(const Vector& elements) {
    *this << static_cast<unsigned int>(elements.size());
    // An empty vector has no front to take the address of, so its length of 0 goes out alone.
    // Three Vec3 elements are the number 3 and then 36 bytes.
    if (!elements.empty())
        writeCharArray(reinterpret_cast<const char*>(&elements.front()),
                       static_cast<unsigned int>(elements.size() * sizeof elements.front()));
}

void OsgbObjectStream::objectFields(const osg::Object& object) {
    *this << object.getName();
    *this << static_cast<int>(object.getDataVariance());
    // No container class is in the table, so write gives this one to the library.
    writeChild(object.getUserDataContainer(), "osg::Object");
}

void OsgbObjectStream::nodeFields(const osg::Node& node) {
    // This is the bound set on the node, not the one computed from its children.
    const osg::BoundingSphere& bound = node.getInitialBound();
    *this << bound.valid();
    // The bound goes out in doubles, so its size in the file does not depend on whether the
    // library was built with float or double bounds.
    if (bound.valid()) {
        *this << BEGIN_BRACKET;
        *this << osg::Vec3d(bound.center());
        *this << static_cast<double>(bound.radius());
        *this << END_BRACKET;
    }
    writeChild(node.getComputeBoundingSphereCallback(), "osg::Node");
    writeChild(node.getUpdateCallback(), "osg::Node");
    writeChild(node.getEventCallback(), "osg::Node");
    writeChild(node.getCullCallback(), "osg::Node");
    *this << node.getCullingActive();
    *this << static_cast<unsigned int>(node.getNodeMask());
    writeChild(node.getStateSet(), "osg::Node");
}

// A geode's drawables or a group's children: whether there are any, and then them.
void OsgbObjectStream::groupFields(const osg::Group& group, bool geode) {
    // The flag alone picks the cast, so it may be true just for an osg::Geode; fields derives it
    // from the kind.
    const unsigned int count = geode ? static_cast<const osg::Geode&>(group).getNumDrawables() : group.getNumChildren();
    *this << (count > 0);
    if (count == 0) return;
    *this << count << BEGIN_BRACKET;
    _fields.push_back(geode ? "osg::Geode" : "osg::Group");
    for (unsigned int i = 0; i < count; ++i)
        write(geode ? static_cast<const osg::Geode&>(group).getDrawable(i) : group.getChild(i));
    _fields.pop_back();
    *this << END_BRACKET;
}

// The node mask and culling flag were already written by nodeFields and go out again here, because
// both associates carry them. Leaving out either pair would shift all that follows.
void OsgbObjectStream::drawableFields(const osg::Drawable& drawable) {
    const osg::BoundingBox& box = drawable.getInitialBound();
    *this << box.valid();
    if (box.valid()) {
        *this << BEGIN_BRACKET;
        *this << osg::Vec3d(box._min);
        *this << osg::Vec3d(box._max);
        *this << END_BRACKET;
    }
    writeChild(drawable.getComputeBoundingBoxCallback(), "osg::Drawable");
    writeChild(drawable.getShape(), "osg::Drawable");
    *this << drawable.getSupportsDisplayList();
    *this << drawable.getUseDisplayList();
    *this << drawable.getUseVertexBufferObjects();
    *this << static_cast<unsigned int>(drawable.getNodeMask());
    *this << drawable.getCullingActive();
}

// An array that is absent still writes its false, which keeps the five single arrays in fixed
// places between the lists.
void OsgbObjectStream::geometryFields(const osg::Geometry& geometry) {
    writeChildren(geometry.getPrimitiveSetList(), "osg::Geometry");
    writeChild(geometry.getVertexArray(), "osg::Geometry");
    writeChild(geometry.getNormalArray(), "osg::Geometry");
    writeChild(geometry.getColorArray(), "osg::Geometry");
    writeChild(geometry.getSecondaryColorArray(), "osg::Geometry");
    writeChild(geometry.getFogCoordArray(), "osg::Geometry");
    writeChildren(geometry.getTexCoordArrayList(), "osg::Geometry");
    writeChildren(geometry.getVertexAttribArrayList(), "osg::Geometry");
}

void OsgbObjectStream::arrayFields(const osg::Array& array) {
    *this << static_cast<int>(array.getBinding());
    *this << array.getNormalize();
    *this << array.getPreserveDataType();
}

void OsgbObjectStream::primitiveFields(const osg::PrimitiveSet& primitives) {
    *this << primitives.getNumInstances();
    *this << static_cast<int>(primitives.getMode());
}

// The arrays that use the buffer are not listed here: each refers to its buffer itself, and after
// the first of them the buffer is written as a number without fields.
void OsgbObjectStream::bufferFields(const osg::BufferObject& buffer) {
    *this << static_cast<unsigned int>(buffer.getTarget());
    *this << static_cast<unsigned int>(buffer.getUsage());
    *this << buffer.getCopyDataAndReleaseGLBufferObject();
}

// No modes, attributes, uniforms or defines: their lists are written as absent.
void OsgbObjectStream::stateFields(const osg::StateSet& state) {
    // These five and the false at the end stand for the six lists emptyState checks. A set with so
    // much as one define never gets here, as kindOf answers Other for it.
    for (int list = 0; list < 5; ++list) *this << false;
    *this << state.getRenderingHint();
    *this << static_cast<int>(state.getRenderBinMode());
    *this << state.getBinNumber();
    *this << state.getBinName();
    *this << state.getNestRenderBins();
    writeChild(state.getUpdateCallback(), "osg::StateSet");
    writeChild(state.getEventCallback(), "osg::StateSet");
    *this << false;
}

// Associate by associate, as the wrappers list them; after an error the library ends
// the object at the associate it came in.
void OsgbObjectStream::fields(Kind kind, const osg::Object& object) {
    objectFields(object);
    if (getException()) return;
    // The casts below are unchecked and rest on kindOf having matched the exact type. A row out of
    // step with its enumerator would read the object as another class.
    switch (kind) {
    case Kind::Geode:
    case Kind::Group:
        nodeFields(static_cast<const osg::Node&>(object));
        if (getException()) return;
        groupFields(static_cast<const osg::Group&>(object), kind == Kind::Geode);
        return;
    case Kind::Geometry: {
        const osg::Geometry& geometry = static_cast<const osg::Geometry&>(object);
        nodeFields(geometry);
        if (getException()) return;
        drawableFields(geometry);
        if (getException()) return;
        geometryFields(geometry);
        return;
    }
    case Kind::Vec2Array:
    case Kind::Vec3Array:
    case Kind::Vec4Array: {
        const osg::Array& array = static_cast<const osg::Array&>(object);
        writeChild(array.getBufferObject(), "osg::BufferData");
        if (getException()) return;
        arrayFields(array);
        if (kind == Kind::Vec2Array) writeElements(static_cast<const osg::Vec2Array&>(array).asVector());
        else if (kind == Kind::Vec3Array) writeElements(static_cast<const osg::Vec3Array&>(array).asVector());
        else writeElements(static_cast<const osg::Vec4Array&>(array).asVector());
        return;
    }
    case Kind::DrawElementsUShort:
    case Kind::DrawElementsUInt: {
        const osg::PrimitiveSet& primitives = static_cast<const osg::PrimitiveSet&>(object);
        writeChild(primitives.getBufferObject(), "osg::BufferData");
        if (getException()) return;
        primitiveFields(primitives);
        if (kind == Kind::DrawElementsUShort) writeElements(static_cast<const osg::DrawElementsUShort&>(object).asVector());
        else writeElements(static_cast<const osg::DrawElementsUInt&>(object).asVector());
        return;
    }
    case Kind::VertexBufferObject:
    case Kind::ElementBufferObject:
        bufferFields(static_cast<const osg::BufferObject&>(object));
        return;
    case Kind::StateSet:
        stateFields(static_cast<const osg::StateSet&>(object));
        return;
    // Not reached from write. With no default, a compiler that warns of unhandled enumerators
    // points out a new kind that lacks its case.
    case Kind::Other:
        return;
    }
}
