#include "adrelay/sim/trace.h"

#include "adrelay/platform/printable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

TraceInterest::TraceInterest(std::initializer_list<std::string_view> kinds,
                             std::initializer_list<std::string_view> detailed) {
    for (const std::string_view kind : kinds)
        add(kind, Reads::Kind);
    for (const std::string_view kind : detailed)
        add(kind, Reads::Details);
}

void TraceInterest::add(std::string_view kind, Reads reads) {
    if (kind.empty()) throw std::invalid_argument("a trace interest names an empty kind");
    Slot& slot = slots_[key(kind)];
    if (slot.reads != Reads::Nothing && slot.kind != kind)
        throw std::invalid_argument("trace interest: kinds \"" + std::string(slot.kind) + "\" and \"" +
                                    std::string(kind) + "\" share a size and first letter");
    if (slot.reads == Reads::Nothing) {
        if (named_ == UINT8_MAX) throw std::invalid_argument("a trace interest names too many kinds");
        slot = Slot{kind, reads, ++named_};
    }
    slot.reads = std::max(slot.reads, reads);
}

void Trace::add_to_sink(std::int64_t time_us, std::string_view kind, std::string_view subject, std::string_view details,
                        int depth) {
    if (!keep_) {
        if (interest_ != nullptr) {
            const TraceInterest::Reads reads = interest_->reads(kind);
            if (reads == TraceInterest::Reads::Nothing) return;
            if (reads == TraceInterest::Reads::Kind) details = {};
        }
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

namespace {

// The seconds text into `text` (room for 32); returns its end.
char* write_seconds(std::int64_t time_us, char* text) {
    // Round to milliseconds without going through floating point, so the text
    // is the same on every machine.
    const bool negative = time_us < 0;
    const std::uint64_t us = negative ? 0 - static_cast<std::uint64_t>(time_us) : static_cast<std::uint64_t>(time_us);
    const std::uint64_t ms = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
    char* end = text;
    if (negative && ms != 0) *end++ = '-';
    end = std::to_chars(end, text + 32, ms / 1000).ptr;
    const auto frac = static_cast<unsigned>(ms % 1000);
    *end++ = '.';
    *end++ = static_cast<char>('0' + frac / 100);
    *end++ = static_cast<char>('0' + frac / 10 % 10);
    *end++ = static_cast<char>('0' + frac % 10);
    return end;
}

} // namespace

void append_seconds(std::int64_t time_us, std::string& out) {
    char text[32];
    out.append(text, write_seconds(time_us, text));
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

namespace {

// Which bytes a JSON string cannot hold as they are: control characters, the
// quote and the backslash, and every byte past ASCII (checked as UTF-8).
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (int c = 0; c < 256; ++c)
        special[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return special;
}();

void append_special(const unsigned char* p, std::size_t n, std::size_t& i, std::string& out) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
        const int length = platform::utf8_sequence({reinterpret_cast<const char*>(p + i), n - i});
        if (length > 0)
            out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(length));
        else
            out += "\xEF\xBF\xBD";
        i += static_cast<std::size_t>(length > 0 ? length : -length);
        return;
    }
    ++i;
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
    }
    }
}

} // namespace

namespace {

// Whether the word `x` holds a byte that a JSON string cannot hold as it is.
template <typename Word> bool word_special(Word x) {
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word kHigh = static_cast<Word>(0x8080808080808080ULL);
    const Word quotes = x ^ (kOnes * '"');
    const Word backslashes = x ^ (kOnes * '\\');
    return ((x | ((x - kOnes * 0x20) & ~x) | ((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes)) &
            kHigh) != 0;
}

template <typename Word> Word load(const char* p) {
    Word x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

#ifdef __SSE2__
// The bytes of the sixteen at `at` that a JSON string cannot hold as they
// are, as a mask of lanes.
__m128i block_special(const char* at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Signed, a byte past ASCII is below 0x20 too.
    return _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
}
#endif

// How many bytes from the start of `text` a JSON string holds as they are:
// none below 0x20, past ASCII, a quote or a backslash. Sixteen at a time
// where the machine has SSE2, else eight at a time in a word.
std::size_t plain_prefix(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        if (const int mask = _mm_movemask_epi8(block_special(p + i)); mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
#endif
    for (; i + 8 <= n && !word_special(load<std::uint64_t>(p + i)); i += 8) {
    }
    while (i < n && !kSpecial[static_cast<unsigned char>(p[i])])
        ++i;
    return i;
}

// Whether all of `text` is written as it is. What nearly every record asks,
// so it is answered without finding where: whole blocks, and the last one
// read overlapping the one before rather than byte by byte.
bool all_plain(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
#ifdef __SSE2__
    if (n >= 16) {
        __m128i found = block_special(p + n - 16);
        for (std::size_t i = 0; i + 16 < n; i += 16)
            found = _mm_or_si128(found, block_special(p + i));
        return _mm_movemask_epi8(found) == 0;
    }
#endif
    if (n >= 8) {
        bool found = word_special(load<std::uint64_t>(p + n - 8));
        for (std::size_t i = 0; i + 8 < n; i += 8)
            found |= word_special(load<std::uint64_t>(p + i));
        return !found;
    }
    if (n >= 4) return !(word_special(load<std::uint32_t>(p)) || word_special(load<std::uint32_t>(p + n - 4)));
    for (std::size_t i = 0; i < n; ++i)
        if (kSpecial[static_cast<unsigned char>(p[i])]) return false;
    return true;
}

// An empty view may have no characters at all (a null pointer), which
// memcpy must not be handed.
char* put(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

} // namespace

void append_json_string(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Most of a record is plain printable ASCII: copied in runs.
        const std::size_t run = i + plain_prefix(text.substr(i));
        out.append(text.data() + i, run - i);
        i = run;
        if (i < n) append_special(p, n, i, out);
    }
}

void append_json(const TraceRecord& r, std::string& out) {
    static constexpr std::string_view kOpen = "{\"t\":\"", kUs = "\",\"time_us\":", kKind = ",\"kind\":\"",
                                      kSubject = "\",\"subject\":\"", kDetails = "\",\"details\":\"",
                                      kDepth = ",\"depth\":";
    // The line up to its texts, the numbers written in place.
    const auto head = [&r](char* at, char* end) {
        at = write_seconds(r.time_us, put(at, kOpen));
        return std::to_chars(put(at, kUs), end, r.time_us).ptr;
    };
    const auto tail = [&r](char* at, char* end) {
        *at++ = '"';
        if (r.depth != 0) at = std::to_chars(put(at, kDepth), end, r.depth).ptr;
        *at++ = '}';
        return at;
    };
    // Room for the seconds, the microseconds and the depth as numbers.
    constexpr std::size_t kNumbers = 32 + 24 + 16;
    constexpr std::size_t kFixed =
        kOpen.size() + kUs.size() + kKind.size() + kSubject.size() + kDetails.size() + 1 + kDepth.size() + 1;
    char line[512];
    if (kFixed + kNumbers + r.kind.size() + r.subject.size() + r.details.size() <= sizeof line && all_plain(r.kind) &&
        all_plain(r.subject) && all_plain(r.details)) {
        // Nothing to escape, as almost always: written on the stack and
        // appended in one copy.
        char* const end = line + sizeof line;
        char* at = head(line, end);
        at = put(put(put(put(put(put(at, kKind), r.kind), kSubject), r.subject), kDetails), r.details);
        at = tail(at, end);
        out.append(line, static_cast<std::size_t>(at - line));
        return;
    }
    out.append(line, static_cast<std::size_t>(head(line, line + sizeof line) - line));
    out += kKind;
    append_json_string(r.kind, out);
    out += kSubject;
    append_json_string(r.subject, out);
    out += kDetails;
    append_json_string(r.details, out);
    out.append(line, static_cast<std::size_t>(tail(line, line + sizeof line) - line));
}

std::string format_json(const TraceRecord& r) {
    std::string out;
    append_json(r, out);
    return out;
}

} // namespace adrelay::sim
