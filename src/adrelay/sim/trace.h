#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// One observable effect of a run. Kinds are fixed words (see docs/trace.md);
// `depth` is the nesting of named messages the effect happened in.
//
// The texts are views: into the Trace that keeps the record, valid as long as
// that Trace (until its clear()), or, for a record handed to a sink, into the
// caller's texts and valid only during the call. Whatever outlives either
// copies the texts.
struct TraceRecord {
    std::int64_t time_us = 0;
    std::string_view kind;
    std::string_view subject;
    std::string_view details;
    int depth = 0;
};

// Characters for the texts of kept records. Chunks never move, so a view into
// one stays valid as long as the arena; each new chunk is twice the last, so
// the chunks made grow with the log of the characters kept, and clear()
// rewinds to the first one to fill them again.
class TextArena {
public:
    // Room for `n` characters, until clear().
    char* allocate(std::size_t n);
    void clear() {
        chunk_ = 0;
        used_ = 0;
    }

private:
    static constexpr std::size_t kFirstChunk = 4096;
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0; // the chunk being filled
    std::size_t used_ = 0;  // its characters taken
};

// The kinds of record a trace's only reader looks at, and of those the kinds
// whose details it reads. A sweep's observer reads a few kinds of the
// hundreds of records a session makes; told so, the world builds none of the
// others. Kinds not named here reach the reader as if they never happened,
// and details not read reach it empty, so only a reader that says what it
// reads may set one.
class TraceInterest {
public:
    // Every kind named in `detailed` is read too. Each kind named is known by
    // its place among them, from 1 (`kinds` first, a kind named twice by its
    // first place), which a TraceReader is handed instead of the word.
    TraceInterest(std::initializer_list<std::string_view> kinds, std::initializer_list<std::string_view> detailed);

    enum class Reads : std::uint8_t { Nothing, Kind, Details };
    [[nodiscard, gnu::always_inline]] Reads reads(std::string_view kind) const {
        const Slot* slot = find(kind);
        return slot == nullptr ? Reads::Nothing : slot->reads;
    }
    [[nodiscard]] bool wants(std::string_view kind) const { return reads(kind) != Reads::Nothing; }
    [[nodiscard]] bool wants_details(std::string_view kind) const { return reads(kind) == Reads::Details; }
    // The place of `kind` among those named; 0 for a kind not read.
    [[nodiscard]] unsigned place(std::string_view kind) const {
        const Slot* slot = find(kind);
        return slot == nullptr ? 0 : slot->place;
    }

private:
    friend class Trace;
    struct Slot {
        std::string_view kind;
        Reads reads = Reads::Nothing;
        std::uint8_t place = 0;
    };
    // Kinds are short words: told apart by size and first letter, the whole
    // word compared only where one is read. Inlined where a literal kind is
    // recorded, the slot is a constant offset.
    [[nodiscard, gnu::always_inline]] const Slot* find(std::string_view kind) const {
        if (kind.empty()) return nullptr;
        const Slot& slot = slots_[key(kind)];
        return slot.reads != Reads::Nothing && same(slot.kind, kind) ? &slot : nullptr;
    }
    // A few bytes: compared in place, cheaper than a call to compare them.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        // Kinds are written as literals, which the linker mostly merges:
        // the same word is then the same address.
        if (a.data() == b.data()) return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static std::size_t key(std::string_view kind) {
        return (kind.size() & 15) << 5 | (static_cast<unsigned char>(kind.front()) & 31);
    }
    void add(std::string_view kind, Reads reads);
    Slot slots_[16 * 32];
    std::uint8_t named_ = 0; // kinds named so far
};

// The one reader of a trace that keeps nothing, handed each record its
// interest names together with the kind's place there, so that it tells
// kinds apart by a number rather than by their letters. Hundreds of records
// a session reach it: one virtual call each, where a sink costs a
// std::function's call and the reader's own comparisons.
class TraceReader {
public:
    virtual void read(unsigned place, const TraceRecord& r) = 0;

protected:
    TraceReader() = default;
    TraceReader(const TraceReader&) = default;
    TraceReader& operator=(const TraceReader&) = default;
    ~TraceReader() = default;
};

class Trace {
public:
    Trace() = default;
    // The kept records point into this Trace's own characters.
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    Trace(Trace&&) = default;
    Trace& operator=(Trace&&) = default;

    // With messages on, named messages and delayed calls are recorded too.
    void set_messages(bool on) { messages_ = on; }
    [[nodiscard]] bool messages() const { return messages_; }

    [[gnu::always_inline]] void add(std::int64_t time_us, std::string_view kind, std::string_view subject,
                                    std::string_view details, int depth) {
        // A sweep's path, inline where the world records, so that a literal
        // kind finds its slot without a call.
        if (reader_ != nullptr) {
            if (const TraceInterest::Slot* slot = interest_->find(kind))
                reader_->read(slot->place,
                              TraceRecord{time_us, kind, subject,
                                          slot->reads == TraceInterest::Reads::Details ? details : std::string_view{},
                                          depth});
            return;
        }
        add_to_sink(time_us, kind, subject, details, depth);
    }
    [[nodiscard]] const std::vector<TraceRecord>& records() const { return records_; }
    // Called for every record as it is added (the CLI streams with it).
    void set_sink(std::function<void(const TraceRecord&)> sink) { sink_ = std::move(sink); }
    // Ends the views of every record kept so far; their room is reused.
    void clear() {
        records_.clear();
        texts_.clear();
    }
    // Off: records go only to the sink (long runs, many sessions), and
    // nothing is copied.
    void set_keep(bool keep) { keep_ = keep; }
    // What the sink reads, when records are not kept; null (the default):
    // everything. The interest must outlive the trace's use of it.
    void set_interest(const TraceInterest* interest) { interest_ = interest; }
    // Records go to `reader` alone, only those `interest` names, and none is
    // kept, until set_reader(nullptr). Both must outlive the trace's use of
    // them. The sink is not called meanwhile.
    void set_reader(TraceReader* reader, const TraceInterest& interest) {
        reader_ = reader;
        interest_ = &interest;
        if (reader != nullptr) keep_ = false;
    }
    [[nodiscard, gnu::always_inline]] bool wants(std::string_view kind) const {
        return interest_ == nullptr || keep_ || interest_->wants(kind);
    }
    [[nodiscard, gnu::always_inline]] bool wants_details(std::string_view kind) const {
        return interest_ == nullptr || keep_ || interest_->wants_details(kind);
    }

private:
    void add_to_sink(std::int64_t time_us, std::string_view kind, std::string_view subject, std::string_view details,
                     int depth);

    std::vector<TraceRecord> records_;
    TextArena texts_;
    TraceReader* reader_ = nullptr;
    std::function<void(const TraceRecord&)> sink_;
    const TraceInterest* interest_ = nullptr;
    bool messages_ = false;
    bool keep_ = true;
};

// "<seconds, 3 decimals> <kind> <subject> <details>", nested messages indented.
void append_text(const TraceRecord& r, std::string& out);
std::string format_text(const TraceRecord& r);
// One JSON object, no newline, written straight out (no document is built).
// Bytes that are not UTF-8 are written as U+FFFD, each maximal broken
// sequence as one, so a record that carries them (a name a game gave, a
// network's text) still makes a valid line instead of ending the run.
void append_json(const TraceRecord& r, std::string& out);
std::string format_json(const TraceRecord& r);
// `text` as the body of a JSON string (no quotes), escaped as above.
void append_json_string(std::string_view text, std::string& out);
// Microseconds as seconds with 3 decimals, rounded to the millisecond.
void append_seconds(std::int64_t time_us, std::string& out);
std::string format_seconds(std::int64_t time_us);

} // namespace adrelay::sim
