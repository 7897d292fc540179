#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace adrelay::sim {

// An append-only array whose elements never move: handles index it on every
// message, delayed call and frame, so indexing must be a shift and a mask
// (a deque of records this size divides), and a record must stay put while
// layer code running from it makes more objects.
//
// A chunk's room is taken whole but its records are made one by one, as
// they are added: a world makes a few hundred of them, and making a chunk's
// worth at once would cost every session the unused rest.
template <class T, unsigned ChunkBits = 6> class Slots {
public:
    static constexpr std::uint32_t kChunk = 1u << ChunkBits;

    Slots() = default;
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    // In the order they were made, as the chunks of records were before.
    ~Slots() {
        for (std::uint32_t i = 0; i < size_; ++i)
            (*this)[i].~T();
    }

    T& emplace_back() {
        if ((size_ & (kChunk - 1)) == 0) chunks_.push_back(std::unique_ptr<Room[]>(new Room[kChunk])); // left unset
        T* made = ::new (static_cast<void*>(&chunks_[size_ >> ChunkBits][size_ & (kChunk - 1)])) T();
        ++size_;
        return *made;
    }
    [[nodiscard]] std::uint32_t size() const { return size_; }
    T& operator[](std::uint32_t i) {
        return *std::launder(reinterpret_cast<T*>(&chunks_[i >> ChunkBits][i & (kChunk - 1)]));
    }
    const T& operator[](std::uint32_t i) const {
        return *std::launder(reinterpret_cast<const T*>(&chunks_[i >> ChunkBits][i & (kChunk - 1)]));
    }

    template <class F> void for_each(F&& f) {
        for (std::uint32_t i = 0; i < size_; ++i)
            f((*this)[i]);
    }
    // f(index, record) for each record from `from` on, a chunk at a time,
    // those that f adds included.
    template <class F> void walk_from(std::uint32_t from, F&& f) {
        for (std::uint32_t i = from; i < size_;) {
            Room* const chunk = chunks_[i >> ChunkBits].get();
            const std::uint32_t end = std::min(size_, (i | (kChunk - 1)) + 1);
            for (; i < end; ++i)
                f(i, *std::launder(reinterpret_cast<T*>(&chunk[i & (kChunk - 1)])));
        }
    }

private:
    struct Room {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    std::vector<std::unique_ptr<Room[]>> chunks_;
    std::uint32_t size_ = 0;
};

} // namespace adrelay::sim
