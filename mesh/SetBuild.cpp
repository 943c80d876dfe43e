// De-duplication and geometry arrays of shading sets, on worker threads beside the
// mesh walk or at once on the walk's own.
#include "mesh/SetBuild.h"

#include "export/write/Process.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

struct SetBuild::Block {
    static constexpr std::size_t kCorners = 3 * 1024;
    VertexAttributes corners[kCorners];
    std::size_t count = 0;
    Block* next = nullptr;
};

namespace {
// Enough for the walk to run ahead of the workers by a few large sets or many small
// ones, without holding much memory.
constexpr std::size_t kMostBlocks = 32;

template <class Index>
void renumber(std::vector<Index>& indices, const std::vector<std::uint32_t>& cornerRecords,
              const std::vector<std::uint32_t>& rank) {
    indices.resize(cornerRecords.size());
    for (std::size_t i = 0; i < cornerRecords.size(); ++i) indices[i] = static_cast<Index>(rank[cornerRecords[i]]);
}

// Smooth meshes have about one distinct corner per two triangles. A set of one block
// or less is given room for all its corners at once: growing the table step by step
// would cost more than the few slots.
std::size_t expectedRecords(std::size_t mostCorners) {
    return mostCorners <= SetBuild::Block::kCorners ? mostCorners : mostCorners / 6;
}

}  // namespace

void CornerExtras::reset(bool colors, unsigned int moreUVSets) {
    colors_ = colors;
    moreUVSets_ = moreUVSets;
    values_.clear();
    key_.resize(width());
    count_ = 0;
    slots_.assign(any() ? 64 : 0, 0);
}

void CornerExtras::release() {
    std::vector<float>().swap(values_);
    std::vector<std::uint32_t>().swap(slots_);
    count_ = 0;
}

std::uint64_t CornerExtras::hashOf(const float* values) const {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    for (std::size_t i = 0; i < width(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        h = (h ^ bits) * 0xff51afd7ed558ccdu;
        h ^= h >> 29;
    }
    return h;
}

std::uint32_t CornerExtras::number(const float* given) {
    const std::size_t w = width();
    float* v = key_.data();
    for (std::size_t i = 0; i < w; ++i) v[i] = given[i] + 0.0f;  // -0.0 becomes +0.0
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(v) & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
        const std::uint32_t n = slots_[i] - 1;
        if (std::memcmp(values_.data() + n * w, v, w * sizeof(float)) == 0) return n;
    }
    const auto n = static_cast<std::uint32_t>(count_);
    values_.insert(values_.end(), v, v + w);
    ++count_;
    slots_[i] = n + 1;
    if (2 * count_ > slots_.size()) {
        std::vector<std::uint32_t> grown(2 * slots_.size(), 0);
        const std::size_t grownMask = grown.size() - 1;
        for (std::uint32_t k = 0; k < count_; ++k) {
            std::size_t j = hashOf(values_.data() + k * w) & grownMask;
            while (grown[j] != 0) j = (j + 1) & grownMask;
            grown[j] = k + 1;
        }
        slots_.swap(grown);
    }
    return n;
}

SetBuild::SetBuild(std::size_t mostCorners, std::string mesh)
    : table(expectedRecords(mostCorners), mostCorners), meshName(std::move(mesh)) {
    cornerRecords.reserve(mostCorners);
}

void SetBuild::reset(std::size_t mostCorners, const std::string& mesh) {
    table.reset(expectedRecords(mostCorners), mostCorners);
    cornerRecords.clear();
    cornerRecords.reserve(mostCorners);
    meshName = mesh;
    corners = 0;
    beside = false;
    cornerSources.clear();
    sources = nullptr;
    vertices = nullptr;
    normals = nullptr;
    texCoords = nullptr;
    extras.reset(false, 0);
    colors = nullptr;
    moreTexCoords.clear();
    shortIndices = nullptr;
    indices = nullptr;
    firstQueued = lastQueued = filling = nullptr;
    nextReady = nullptr;
    scheduled = closed = dropped = done = failed = lost = false;
}

void addCorners(SetBuild& build, const VertexAttributes* corners, std::size_t count) {
    const std::size_t at = build.cornerRecords.size();
    build.cornerRecords.resize(at + count);
    build.table.insert(corners, count, build.cornerRecords.data() + at);
}

void fillVertices(SetBuild& build) {
    const std::vector<VertexAttributes>& records = build.table.records();
    const std::size_t n = records.size();
    // Vertices are numbered in record order, not in order of first use. The ranks come
    // before the arrays, so that the next set's ranks take their place again rather than
    // leave gaps between arrays.
    recordRanks(records, build.rankItems, build.rank);
    build.vertices->resize(n);
    build.normals->resize(n);
    build.texCoords->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const VertexAttributes& record = records[i];
        const std::uint32_t k = build.rank[i];
        (*build.vertices)[k].set(record.position[0], record.position[1], record.position[2]);
        (*build.normals)[k].set(record.normal[0], record.normal[1], record.normal[2]);
        (*build.texCoords)[k].set(record.texCoord[0], record.texCoord[1]);
    }
    if (build.sources.valid()) {
        const std::uint32_t none = ~std::uint32_t{0};
        build.sources->assign(n, none);
        for (std::size_t c = 0; c < build.cornerRecords.size() && c < build.cornerSources.size(); ++c) {
            GLuint& source = (*build.sources)[build.rank[build.cornerRecords[c]]];
            if (source == none) source = build.cornerSources[c];
        }
    }
    if (!build.extras.any()) return;
    if (build.colors.valid()) build.colors->resize(n);
    for (auto& array : build.moreTexCoords) array->resize(n);
    const std::size_t uvFrom = build.extras.colors() ? 4 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = build.rank[i];
        const float* values = build.extras.values(CornerExtras::decode(records[i].texCoord2));
        if (build.colors.valid()) (*build.colors)[k].set(values[0], values[1], values[2], values[3]);
        for (std::size_t s = 0; s < build.moreTexCoords.size(); ++s)
            (*build.moreTexCoords[s])[k].set(values[uvFrom + 2 * s], values[uvFrom + 2 * s + 1]);
    }
}

void fillIndices(SetBuild& build) {
    if (build.shortIndices.valid()) {
        renumber<GLushort>(build.shortIndices->asVector(), build.cornerRecords, build.rank);
    } else {
        // The 32-bit list takes over the corner list's storage, which spares a second
        // list of the same size.
        std::vector<GLuint>& list = build.indices->asVector();
        list.swap(build.cornerRecords);
        renumber<GLuint>(list, list, build.rank);
    }
}

unsigned int SetBuildWorkers::threadsForCores() {
    const unsigned int cores = usableCores();
    return cores <= 1 ? 0 : std::min(cores - 1, kMostThreads);
}

SetBuildWorkers::SetBuildWorkers(unsigned int threads) {
    if (threads == 0) return;
    freeBlocks_.reserve(kMostBlocks);
    blocks_.reserve(kMostBlocks);
    // Fewer workers than asked for, or none, when the system has no more to give.
    try {
        while (threads_.size() < threads) threads_.emplace_back(&SetBuildWorkers::work, this);
    } catch (...) {
    }
}

SetBuildWorkers::~SetBuildWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

SetBuild& SetBuildWorkers::start(std::size_t mostCorners, const std::string& meshName) {
    // Finished builds are let go from the front, outside the lock: their arrays belong
    // to their geometry by now. Only this thread changes the list.
    std::list<SetBuild> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto end = builds_.begin();
        while (end != builds_.end() && end->done && !end->failed) ++end;
        finished.splice(finished.end(), builds_, builds_.begin(), end);
    }
    // The last of them serves again, with what room it kept: many small sets then
    // cost no allocation each. Should its reset throw, it goes with the others.
    if (finished.empty()) {
        builds_.emplace_back(mostCorners, meshName);
    } else {
        finished.back().reset(mostCorners, meshName);
        builds_.splice(builds_.end(), finished, std::prev(finished.end()));
    }
    SetBuild& build = builds_.back();
    // A set that fits one block is built here: handing it over would cost more than
    // building it (measured on 20,000 meshes of 50 triangles).
    build.beside = threaded() && mostCorners > SetBuild::Block::kCorners;
    // The corners fed cannot be fed again, so their de-duplication must not run out of
    // memory on a worker: the table's growth is taken here, where a failure is
    // reported in place.
    if (build.beside) build.table.reserveGrowth();
    return build;
}

void SetBuildWorkers::add(SetBuild& build, const VertexAttributes* corners, std::size_t count) {
    build.corners += count;
    if (!build.beside) {
        addCorners(build, corners, count);
        return;
    }
    while (count > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!build.filling) build.filling = freeBlock(lock);
        SetBuild::Block& block = *build.filling;
        lock.unlock();
        const std::size_t taken = std::min(count, SetBuild::Block::kCorners - block.count);
        std::copy(corners, corners + taken, block.corners + block.count);
        block.count += taken;
        corners += taken;
        count -= taken;
        if (block.count < SetBuild::Block::kCorners) break;
        lock.lock();
        queue(build);
        schedule(build);
    }
}

void SetBuildWorkers::close(SetBuild& build) {
    if (!build.beside) {
        build.done = true;
        releaseLarge(build);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (build.filling) queue(build);
        build.closed = true;
        ++open_;
        schedule(build);
    }
}

void SetBuildWorkers::drop(SetBuild& build) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (build.closed || build.done) return;
    build.dropped = true;
    if (build.filling) {
        build.filling->count = 0;
        freeBlocks_.push_back(build.filling);
        build.filling = nullptr;
        blockFreed_.notify_one();
    }
    if (build.scheduled) {
        // The worker that has it ends it.
        build.closed = true;
        ++open_;
    } else {
        build.closed = build.done = true;
        release(build);
    }
}

std::vector<SetBuild*> SetBuildWorkers::wait() {
    std::vector<SetBuild*> failed;
    std::unique_lock<std::mutex> lock(mutex_);
    built_.wait(lock, [this] { return open_ == 0; });
    for (SetBuild& build : builds_)
        if (build.failed) failed.push_back(&build);
    return failed;
}

// Called with the lock held: the block being filled goes to the build's queue.
void SetBuildWorkers::queue(SetBuild& build) {
    SetBuild::Block* block = build.filling;
    build.filling = nullptr;
    block->next = nullptr;
    (build.lastQueued ? build.lastQueued->next : build.firstQueued) = block;
    build.lastQueued = block;
}

// Called with the lock held.
void SetBuildWorkers::schedule(SetBuild& build) {
    if (build.scheduled) return;
    build.nextReady = nullptr;
    (lastReady_ ? lastReady_->nextReady : firstReady_) = &build;
    lastReady_ = &build;
    build.scheduled = true;
    ready_.notify_one();
}

// Called with the lock held; waits while every block is taken.
SetBuild::Block* SetBuildWorkers::freeBlock(std::unique_lock<std::mutex>& lock) {
    if (freeBlocks_.empty() && blocks_.size() < kMostBlocks) {
        std::unique_ptr<SetBuild::Block> block = std::make_unique<SetBuild::Block>();
        blocks_.push_back(std::move(block));  // within the room reserved
        return blocks_.back().get();
    }
    blockFreed_.wait(lock, [this] { return !freeBlocks_.empty(); });
    SetBuild::Block* block = freeBlocks_.back();
    freeBlocks_.pop_back();
    return block;
}

void SetBuildWorkers::release(SetBuild& build) noexcept {
    build.table.release();
    build.extras.release();
    std::vector<std::uint32_t>().swap(build.cornerRecords);
    std::vector<std::uint32_t>().swap(build.cornerSources);
    std::vector<RankItem>().swap(build.rankItems);
    std::vector<std::uint32_t>().swap(build.rank);
}

// What a set of one block's corners or fewer took stays for the next set.
void SetBuildWorkers::releaseLarge(SetBuild& build) noexcept {
    if (build.table.capacity() > SetBuild::Block::kCorners || build.cornerRecords.capacity() > SetBuild::Block::kCorners)
        release(build);
}

void SetBuildWorkers::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || firstReady_; });
        if (!firstReady_) return;
        SetBuild& build = *firstReady_;
        firstReady_ = build.nextReady;
        if (!firstReady_) lastReady_ = nullptr;
        while (SetBuild::Block* block = build.firstQueued) {
            build.firstQueued = block->next;
            if (!build.firstQueued) build.lastQueued = nullptr;
            const bool dropped = build.dropped;
            lock.unlock();
            // Only more corners than the build was started for could need memory here.
            if (!dropped && !build.lost) {
                try {
                    addCorners(build, block->corners, block->count);
                } catch (...) {
                    build.lost = true;
                }
            }
            lock.lock();
            block->count = 0;
            freeBlocks_.push_back(block);
            blockFreed_.notify_one();
        }
        if (!build.closed) {
            build.scheduled = false;
            continue;
        }
        const bool dropped = build.dropped;
        lock.unlock();
        bool failed = false;
        if (!dropped && !build.lost) {
            try {
                fillVertices(build);
                fillIndices(build);
            } catch (...) {
                failed = true;
            }
        }
        if (!failed) release(build);
        lock.lock();
        build.scheduled = false;
        build.done = true;
        build.failed = failed || build.lost;
        --open_;
        built_.notify_all();
    }
}
