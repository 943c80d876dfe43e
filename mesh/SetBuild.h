#pragma once
// A shading set's corners on their way to its geometry's arrays, and the workers that
// de-duplicate them and fill the arrays beside the mesh walk. Nothing here calls the
// host or writes the run log: the walk keeps both on its own thread.
#include <osg/Array>
#include <osg/PrimitiveSet>
#include <osg/ref_ptr>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mesh/VertexTable.h"

// What the corners of a set carry beside their records, with vertex colours or further
// UV sets: per distinct combination, the colour's four floats (when there are colours)
// and then two per further UV set. The walk numbers each combination of a corner and
// writes its number into the record's texCoord2, so that corners that differ only in
// these stay apart in the de-duplication.
class CornerExtras {
public:
    // colors: whether there are colours; moreUVSets: how many further sets. Empties.
    void reset(bool colors, unsigned int moreUVSets);
    bool colors() const { return colors_; }
    unsigned int moreUVSets() const { return moreUVSets_; }
    std::size_t width() const { return (colors_ ? 4 : 0) + 2 * std::size_t{moreUVSets_}; }
    bool any() const { return width() > 0; }
    // The number of the combination of width() values (finite, -0.0 taken as +0.0),
    // added when it is new.
    std::uint32_t number(const float* values);
    const float* values(std::uint32_t number) const { return values_.data() + number * width(); }
    // A number as the record's texCoord2 holds it: two floats of 16 bits each, exact.
    static void encode(std::uint32_t number, float (&pair)[2]) {
        pair[0] = static_cast<float>(number & 0xffffu);
        pair[1] = static_cast<float>(number >> 16);
    }
    static std::uint32_t decode(const float (&pair)[2]) {
        return static_cast<std::uint32_t>(pair[0]) | static_cast<std::uint32_t>(pair[1]) << 16;
    }
    void release();

private:
    std::uint64_t hashOf(const float* values) const;
    bool colors_ = false;
    unsigned int moreUVSets_ = 0;
    std::vector<float> values_;
    std::vector<float> key_;            // the values being numbered
    std::vector<std::uint32_t> slots_;  // number + 1; 0 is free
    std::size_t count_ = 0;
};

// One set's build. The walk feeds it corners in triangle order; the geometry builder
// gives it the geometry's arrays and index list, empty, to fill.
struct SetBuild {
    SetBuild(std::size_t mostCorners, std::string mesh);
    // A finished build made ready for another set, as if made anew.
    void reset(std::size_t mostCorners, const std::string& mesh);

    VertexTable table;
    std::vector<std::uint32_t> cornerRecords;  // the record number of each corner fed
    std::size_t corners = 0;                   // fed so far, counted by the walk
    std::vector<RankItem> rankItems;           // while the arrays are filled
    std::vector<std::uint32_t> rank;
    std::string meshName;                      // named when the build cannot be finished
    bool beside = false;                       // built by a worker, not where the walk asks
    // For a deformed mesh only: the walk's number for each corner fed (its place in the
    // deformer's input), and, filled with the arrays, that number of each vertex's
    // first corner, which ties the vertex to its point and to the deformer's targets.
    std::vector<std::uint32_t> cornerSources;
    osg::ref_ptr<osg::UIntArray> sources;

    CornerExtras extras;  // set by the walk before it closes the build

    osg::ref_ptr<osg::Vec3Array> vertices, normals;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    osg::ref_ptr<osg::Vec4Array> colors;  // with extras.colors() only
    std::vector<osg::ref_ptr<osg::Vec2Array>> moreTexCoords;  // one per further UV set
    osg::ref_ptr<osg::DrawElementsUShort> shortIndices;  // one of the two lists
    osg::ref_ptr<osg::DrawElementsUInt> indices;

    // Kept by SetBuildWorkers, under its lock, in lists that never allocate, so that no
    // step leaves a build half handed over.
    struct Block;
    Block* firstQueued = nullptr;  // fed and not yet taken, in order
    Block* lastQueued = nullptr;
    Block* filling = nullptr;      // what the walk adds to
    SetBuild* nextReady = nullptr;  // in the workers' queue
    bool scheduled = false;      // waiting for a worker or with one
    bool closed = false;         // no more corners come
    bool dropped = false;        // its mesh was given up: nothing more is built
    bool done = false;
    bool failed = false;  // a worker ran out of memory filling the arrays; they are still to fill
    bool lost = false;    // not every corner could be taken: the set cannot be built
};

// De-duplicates count corners into the build, after those fed before.
void addCorners(SetBuild& build, const VertexAttributes* corners, std::size_t count);
// Fills the vertex arrays, vertex k from the k-th smallest record. May throw
// std::bad_alloc, and can then be called again.
void fillVertices(SetBuild& build);
// Fills the index list with each corner's vertex number; after fillVertices.
void fillIndices(SetBuild& build);

// The builds of one export. Without threads, and for small sets, every step runs at
// once on the caller's thread, where the caller asks for it. Otherwise a build's
// corners are taken by a worker as they come, and its arrays filled once it is closed;
// each build stays on one worker at a time, so its corners keep their order. Everything a worker fills
// into was taken on the walk's thread beforehand, except the arrays themselves; a
// worker that cannot have them leaves the build failed, for wait's caller to finish.
class SetBuildWorkers {
public:
    explicit SetBuildWorkers(unsigned int threads);
    ~SetBuildWorkers();  // after the workers have ended every build
    SetBuildWorkers(const SetBuildWorkers&) = delete;
    SetBuildWorkers& operator=(const SetBuildWorkers&) = delete;

    bool threaded() const { return !threads_.empty(); }
    // A new build for up to mostCorners corners, owned here.
    SetBuild& start(std::size_t mostCorners, const std::string& meshName);
    void add(SetBuild& build, const VertexAttributes* corners, std::size_t count);
    // The arrays are set: with threads, the build is finished beside the walk.
    void close(SetBuild& build);
    // Its mesh is given up; what is fed is dropped.
    void drop(SetBuild& build) noexcept;
    // Waits for every closed build; answers those that failed.
    std::vector<SetBuild*> wait();

    // Workers for an export on this machine: one fewer than the cores it may run on,
    // at most kMostThreads; none on a single core.
    static unsigned int threadsForCores();
    static constexpr unsigned int kMostThreads = 3;

private:
    void work();
    void schedule(SetBuild& build);
    void queue(SetBuild& build);
    SetBuild::Block* freeBlock(std::unique_lock<std::mutex>& lock);
    static void release(SetBuild& build) noexcept;
    static void releaseLarge(SetBuild& build) noexcept;

    std::mutex mutex_;
    std::condition_variable ready_, blockFreed_, built_;
    std::list<SetBuild> builds_;
    SetBuild* firstReady_ = nullptr;  // scheduled builds waiting for a worker, oldest first
    SetBuild* lastReady_ = nullptr;
    std::vector<SetBuild::Block*> freeBlocks_;
    std::vector<std::unique_ptr<SetBuild::Block>> blocks_;
    std::size_t open_ = 0;  // builds started and not done
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
