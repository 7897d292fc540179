#include "adrelay/sim/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace adrelay::sim {

char* TextArena::allocate(std::size_t n) {
    if (chunk_ < chunks_.size() && chunks_[chunk_].size - used_ >= n) {
        char* p = chunks_[chunk_].data.get() + used_;
        used_ += n;
        return p;
    }
    // The rest of a full chunk is left unused: the texts of a record stay
    // together, and a chunk too small for them (after a clear) gets a bigger
    // one put in before it.
    const std::size_t next = chunks_.empty() ? 0 : chunk_ + 1;
    if (next == chunks_.size() || chunks_[next].size < n) {
        const std::size_t size = std::max(n, chunks_.empty() ? kFirstChunk : chunks_.back().size * 2);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(next),
                       Chunk{std::unique_ptr<char[]>(new char[size]), size});
    }
    chunk_ = next;
    used_ = n;
    return chunks_[chunk_].data.get();
}

void Trace::add(std::int64_t time_us, std::string_view kind, std::string_view subject, std::string_view details,
                int depth) {
    if (!keep_) {
        if (sink_) sink_(TraceRecord{time_us, kind, subject, details, depth});
        return;
    }
    char* at = texts_.allocate(kind.size() + subject.size() + details.size());
    const auto kept = [&at](std::string_view text) {
        const std::string_view view(at, text.size());
        at = std::copy(text.begin(), text.end(), at);
        return view;
    };
    const TraceRecord r{time_us, kept(kind), kept(subject), kept(details), depth};
    if (sink_) sink_(r);
    records_.push_back(r);
}

void append_seconds(std::int64_t time_us, std::string& out) {
    // Round to milliseconds without going through floating point, so the text
    // is the same on every machine.
    const bool negative = time_us < 0;
    const std::uint64_t us = negative ? 0 - static_cast<std::uint64_t>(time_us) : static_cast<std::uint64_t>(time_us);
    const std::uint64_t ms = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
    char text[32];
    char* end = text;
    if (negative && ms != 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, ms / 1000).ptr;
    const auto frac = static_cast<unsigned>(ms % 1000);
    *end++ = '.';
    *end++ = static_cast<char>('0' + frac / 100);
    *end++ = static_cast<char>('0' + frac / 10 % 10);
    *end++ = static_cast<char>('0' + frac % 10);
    out.append(text, end);
}

std::string format_seconds(std::int64_t time_us) {
    std::string out;
    append_seconds(time_us, out);
    return out;
}

void append_text(const TraceRecord& r, std::string& out) {
    append_seconds(r.time_us, out);
    out += ' ';
    out.append(static_cast<std::size_t>(r.depth) * 2, ' ');
    out += r.kind;
    if (!r.subject.empty()) {
        out += ' ';
        out += r.subject;
    }
    if (!r.details.empty()) {
        out += ' ';
        out += r.details;
    }
}

std::string format_text(const TraceRecord& r) {
    std::string out;
    append_text(r, out);
    return out;
}

std::string format_json(const TraceRecord& r) {
    nlohmann::ordered_json j;
    j["t"] = format_seconds(r.time_us);
    j["time_us"] = r.time_us;
    j["kind"] = r.kind;
    j["subject"] = r.subject;
    j["details"] = r.details;
    if (r.depth != 0) j["depth"] = r.depth;
    return j.dump();
}

} // namespace adrelay::sim
