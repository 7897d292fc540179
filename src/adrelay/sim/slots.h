#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace adrelay::sim {

// An append-only array whose elements never move: handles index it on every
// message, delayed call and frame, so indexing must be a shift and a mask
// (a deque of records this size divides), and a record must stay put while
// layer code running from it makes more objects.
template <class T, unsigned ChunkBits = 6> class Slots {
public:
    static constexpr std::uint32_t kChunk = 1u << ChunkBits;

    T& emplace_back() {
        if ((size_ & (kChunk - 1)) == 0) chunks_.push_back(std::make_unique<T[]>(kChunk));
        return (*this)[size_++];
    }
    [[nodiscard]] std::uint32_t size() const { return size_; }
    T& operator[](std::uint32_t i) { return chunks_[i >> ChunkBits][i & (kChunk - 1)]; }
    const T& operator[](std::uint32_t i) const { return chunks_[i >> ChunkBits][i & (kChunk - 1)]; }

    template <class F> void for_each(F&& f) {
        for (std::uint32_t i = 0; i < size_; ++i)
            f((*this)[i]);
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::uint32_t size_ = 0;
};

} // namespace adrelay::sim
