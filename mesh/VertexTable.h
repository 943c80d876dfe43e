#pragma once
// Corner de-duplication by hashing, and the numbering of the distinct records in the
// record ordering: together what an ordered set and an ordered map of the records
// give, without a tree node per record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/Records.h"

// The distinct records of a stream of corners, each the first inserted of its
// equivalence class, in order of first insertion.
class VertexTable {
public:
    // expected: about how many distinct records will come (the table grows beyond
    // it); most: how many can come at all. Room for that many records is reserved,
    // which costs address space only until it is used, and is never moved.
    VertexTable(std::size_t expected, std::size_t most) { reset(expected, most); }

    // Empty again, as if made anew with these numbers, in the room it already has
    // where that is enough.
    void reset(std::size_t expected, std::size_t most) {
        records_.clear();
        records_.reserve(most);
        const std::size_t size = slotsFor(expected);
        slots_.assign(size, 0);
        mask_ = size - 1;
    }

    // The number of the record equivalent to each of records[0 .. count), inserting
    // those that have none, in this order. Each corner's slot and stored record are
    // asked of memory some corners before it is looked up, so that misses overlap.
    void insert(const VertexAttributes* records, std::size_t count, std::uint32_t* numbers) {
        const std::size_t kAhead = 8, kRing = 4 * kAhead;
        // A few corners of a small table are in the cache already: reading ahead would
        // cost more than it hides.
        if (count <= kRing && slots_.size() <= 64) {
            for (std::size_t i = 0; i < count; ++i) {
                const VertexAttributes::Key key = records[i].key();
                numbers[i] = insert(records[i], key, hashOf(key));
            }
            return;
        }
        // Each corner's key is made once, for its hash and its comparisons.
        VertexAttributes::Key keys[kRing];
        std::uint64_t hashes[kRing];
        for (std::size_t i = 0; i < count + 2 * kAhead; ++i) {
            if (i < count) {
                keys[i % kRing] = records[i].key();
                hashes[i % kRing] = hashOf(keys[i % kRing]);
                prefetch(&slots_[hashes[i % kRing] & mask_]);
            }
            if (i >= kAhead && i - kAhead < count) {
                const std::uint64_t slot = slots_[hashes[(i - kAhead) % kRing] & mask_];
                if (slot != 0) {
                    const char* stored = reinterpret_cast<const char*>(&records_[numberIn(slot)]);
                    prefetch(stored);
                    prefetch(stored + sizeof(VertexAttributes) - 1);  // it may straddle two lines
                }
            }
            if (i >= 2 * kAhead) {
                const std::size_t j = i - 2 * kAhead;
                numbers[j] = insert(records[j], keys[j % kRing], hashes[j % kRing]);
            }
        }
    }

    std::vector<VertexAttributes>& records() { return records_; }
    std::size_t capacity() const { return records_.capacity(); }

    // Room for the slots of as many records as were reserved, so that inserting never
    // allocates (only address space is taken until the table grows into it).
    void reserveGrowth() {
        // The table doubles when its records come to half its slots.
        std::size_t size = slots_.size();
        while (size / 2 < records_.capacity()) size *= 2;
        slots_.reserve(size);
    }

    // Frees what the table holds.
    void release() {
        std::vector<std::uint64_t>().swap(slots_);
        std::vector<VertexAttributes>().swap(records_);
        mask_ = 0;
    }

private:
    // A slot holds the upper half of the hash and the record number plus one; 0 is free.
    static constexpr std::uint64_t kTagBits = ~std::uint64_t{0xffffffffu};
    static std::uint32_t numberIn(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

    std::uint32_t insert(const VertexAttributes& record, const VertexAttributes::Key& key, std::uint64_t hash) {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) break;
            if ((slot & kTagBits) == (hash & kTagBits) && sameKey(records_[numberIn(slot)], record, key))
                return numberIn(slot);
        }
        if (2 * (records_.size() + 1) > slots_.size()) rehash(2 * records_.size());
        const auto number = static_cast<std::uint32_t>(records_.size());
        records_.push_back(record);
        place(hash, number);
        return number;
    }

    // The same bits make the same key; only records that differ in their bits need
    // their key made to be compared.
    static bool sameKey(const VertexAttributes& stored, const VertexAttributes& record,
                        const VertexAttributes::Key& key) {
        static_assert(sizeof(VertexAttributes) == 10 * sizeof(float), "a record's bits are its ten floats");
        return std::memcmp(&stored, &record, sizeof record) == 0 || stored.key() == key;
    }

    void place(std::uint64_t hash, std::uint32_t number) {
        std::size_t i = hash & mask_;
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = (hash & kTagBits) | (std::uint64_t{number} + 1);
    }

    // At least twice `entries`, a power of two.
    static std::size_t slotsFor(std::size_t entries) {
        std::size_t size = 16;
        while (size < 2 * entries) size *= 2;
        return size;
    }

    void rehash(std::size_t entries) {
        const std::size_t size = slotsFor(entries);
        if (size <= slots_.size()) return;
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::uint32_t n = 0; n < records_.size(); ++n) place(hashOf(records_[n].key()), n);
    }

    // Of the key, so that equivalent records hash alike.
    static std::uint64_t hashOf(const VertexAttributes::Key& key) {
        static_assert(std::tuple_size<VertexAttributes::Key>::value % 2 == 0, "the key is taken in pairs");
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (std::size_t i = 0; i < key.size(); i += 2) {
            h ^= (std::uint64_t{key[i]} << 32) | key[i + 1];
            h *= 0xff51afd7ed558ccdu;
            h ^= h >> 29;
        }
        h *= 0xc4ceb9fe1a85ec53u;
        return h ^ (h >> 32);
    }

    // The plain builtin is enough here: it is kept inside insert, which has effects of
    // its own (only a function that does nothing but prefetch is dropped as pure).
    static void prefetch(const void* address) {
#if defined(__GNUC__)
        __builtin_prefetch(address);
#else
        (void)address;
#endif
    }

    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
    std::vector<VertexAttributes> records_;
};

// Sorting on the first two key values with the number beside them keeps the items
// small; only records that agree on both are compared in full.
struct RankItem {
    std::uint64_t prefix;
    std::uint32_t number;
};

// rank[i] is the vertex number of records[i]: its place in ascending record order.
// The records must be pairwise not equivalent, so that the order is unique. items and
// rank are resized to the records' number, allocating only beyond their capacity.
inline void recordRanks(const std::vector<VertexAttributes>& records, std::vector<RankItem>& items,
                        std::vector<std::uint32_t>& rank) {
    items.resize(records.size());
    rank.resize(records.size());
    for (std::uint32_t n = 0; n < records.size(); ++n) {
        const VertexAttributes::Key key = records[n].key();
        items[n] = {(std::uint64_t{key[0]} << 32) | key[1], n};
    }
    std::sort(items.begin(), items.end(), [&records](const RankItem& a, const RankItem& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return records[a.number] < records[b.number];
    });
    for (std::size_t k = 0; k < items.size(); ++k) rank[items[k].number] = static_cast<std::uint32_t>(k);
}

inline std::vector<std::uint32_t> recordRanks(const std::vector<VertexAttributes>& records) {
    std::vector<RankItem> items;
    std::vector<std::uint32_t> rank;
    recordRanks(records, items, rank);
    return rank;
}
