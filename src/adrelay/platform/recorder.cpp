/*
 * Builds JSON records straight into the recorder's fixed buffer and hands the finished bytes to a
 * sink on flush. A record method starts a Line at the current end of the buffer, appends members
 * to it and passes it to commit(), which alone moves that end forward, so a line that ran out of
 * room leaves nothing behind but a count. Text values go through Line::string, which swaps hidden
 * identifiers for their masks before escaping, so hide() has to fill the mask table first.
 */
#include "adrelay/platform/recorder.h"

#include "adrelay/platform/clock.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#ifndef ADRELAY_VERSION_TEXT
#define ADRELAY_VERSION_TEXT "0"
#endif

namespace adrelay::platform {
namespace {

// Shorter values would be masked inside ordinary words.
constexpr std::size_t kShortestSecret = 6;

// Whether `text` is UTF-8 that a JSON reader takes: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        // Bounds of the second byte, narrowed for four lead bytes: E0 80 80 fails because 80 is
        // below A0 (overlong), and ED A0 80 because A0 is above 9F (a surrogate).
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= text.size()) return false;
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

// "YYYY-MM-DDThh:mm:ssZ" of a tick count (Howard Hinnant's civil_from_days).
void utc_text(std::int64_t ticks, char (&out)[64]) {
    const std::int64_t seconds = (ticks - kUnixEpochTicks) / kTicksPerSecond;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest. One second
    // before the epoch gives days 0 and rest -1, turned here into day -1 and 86399, which is
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, which puts the leap day at the end of each counted year.
    // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January, and since
    // January and February belong to the next calendar year, 369 + 1600 + 1 = 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
}

} // namespace

void FileSink::write(std::string_view bytes) {
    // A short write or a failed flush sets the flag for good; the bytes are not tried again.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) failed_ = true;
}

// One record being written at the end of the buffer. Past the end it only
// notes that it did not fit; the recorder then drops it whole.
class Recorder::Line {
public:
    // Starts at used_ without moving it, so two lines alive at once would write over each other:
    // commit one before starting the next.
    Line(Recorder& r, std::string_view kind) : r_(r), at_(r.used_) {
        raw("{\"k\":\"");
        raw(kind);
        raw("\"");
    }
    Line& raw(std::string_view bytes) {
        // at_ never passes the capacity, so the subtraction cannot wrap. Once a piece has not
        // fitted, later ones are refused too, even shorter ones that would fit, or the record
        // would have a hole in the middle.
        if (over_ || bytes.size() > r_.capacity_ - at_) {
            over_ = true;
            return *this;
        }
        std::memcpy(r_.buffer_.get() + at_, bytes.data(), bytes.size());
        at_ += bytes.size();
        return *this;
    }
    // The name is copied unescaped, so it must need no escaping in JSON.
    Line& key(std::string_view name) {
        raw(",\"");
        raw(name);
        return raw("\":");
    }
    template <class N> Line& number(std::string_view name, N value) {
        // Room for the longest 64-bit value, 20 characters with its sign; to_chars adds no
        // terminator, hence the explicit length.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        key(name);
        return raw({digits, static_cast<std::size_t>(end - digits)});
    }
    Line& stamp(RecordStamp at) { return number("t", at.t_us).number("s", at.step); }
    Line& text(std::string_view name, std::string_view value) {
        key(name);
        return string(value);
    }
    // A JSON string; bytes that are not UTF-8 as {"hex":"..."}, so that any
    // text an SDK sends comes back byte for byte.
    Line& string(std::string_view value) {
        // The form is chosen once, from the whole value before masking, so the opening and closing
        // pieces match.
        const bool utf8 = valid_utf8(value);
        raw(utf8 ? "\"" : "{\"hex\":\"");
        std::size_t plain = 0; // start of the bytes not yet written
        for (std::size_t i = 0; i < value.size();) {
            // The search runs on the raw bytes, before escaping, so an identifier that holds a
            // quote or a backslash is still found. The mask goes through chunk() as well, to be
            // escaped or written in hex like the text around it.
            if (const IdentifierMask::Secret* s = r_.mask_.at(value, i)) {
                chunk(value.substr(plain, i - plain), utf8);
                chunk(s->masked, utf8);
                i += s->value.size();
                plain = i;
                continue;
            }
            ++i;
        }
        chunk(value.substr(plain), utf8);
        return raw(utf8 ? "\"" : "\"}");
    }
    [[nodiscard]] bool over() const { return over_; }
    [[nodiscard]] std::size_t end() const { return at_; }

private:
    void chunk(std::string_view bytes, bool utf8) {
        static constexpr char kHex[] = "0123456789abcdef";
        // Start of the bytes that can be copied unchanged. For a"b the loop copies a, writes the
        // escaped quote and moves run past it; the last line copies b. In hex the copied run is
        // always empty and each byte becomes two digits.
        std::size_t run = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (utf8 && b >= 0x20 && b != '"' && b != '\\' && b != 0x7F) continue;
            raw(bytes.substr(run, utf8 ? i - run : 0));
            if (!utf8) {
                const char pair[2] = {kHex[b >> 4], kHex[b & 0xF]};
                raw({pair, 2});
            } else if (b == '"' || b == '\\') {
                const char pair[2] = {'\\', static_cast<char>(b)};
                raw({pair, 2});
            } else {
                const char escaped[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
                raw({escaped, 6});
            }
            run = i + 1;
        }
        if (utf8) raw(bytes.substr(run));
    }

    Recorder& r_;
    std::size_t at_;
    bool over_ = false;
};

// Adds to what earlier calls gave, then sorts and indexes the whole table again. Policy values are
// left out because configuration() writes them readable.
void IdentifierMask::hide(const Configuration& configuration) {
    for (const auto& [key, value] : configuration.values())
        if (value.size() >= kShortestSecret && !key.starts_with(kPolicyPrefix))
            secrets_.push_back({value, mask_secret(value)});
    const auto first = [](const Secret& s) { return static_cast<unsigned char>(s.value[0]); };
    std::sort(secrets_.begin(), secrets_.end(), [&](const Secret& a, const Secret& b) {
        // at() takes the first match, so with "abcdef" and "abcdefgh" both hidden the longer must
        // come first, or the "gh" would stay in the text.
        return first(a) != first(b) ? first(a) < first(b) : a.value.size() > b.value.size();
    });
    // Each entry is the position of the first value whose first byte is b or greater. With two
    // values starting with 'a' and one with 'c', the entries for 'a', 'b', 'c' and 'd' are 0, 2, 2
    // and 3, so the range of 'b' is empty.
    std::size_t i = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        first_[b] = static_cast<std::uint32_t>(i);
        while (i < secrets_.size() && first(secrets_[i]) == b)
            ++i;
    }
    first_[256] = static_cast<std::uint32_t>(secrets_.size());
}

// The position must lie inside the text. The result points into the table and is good until the
// next hide(); before the first, every range is empty and nothing matches.
const IdentifierMask::Secret* IdentifierMask::at(std::string_view text, std::size_t at) const {
    const auto b = static_cast<unsigned char>(text[at]);
    for (std::uint32_t i = first_[b]; i < first_[b + 1]; ++i) {
        const Secret& s = secrets_[i];
        if (text.size() - at >= s.value.size() && text.compare(at, s.value.size(), s.value) == 0) return &s;
    }
    return nullptr;
}

std::string IdentifierMask::masked(std::string_view text) const {
    std::string out;
    // Goes on after the whole identifier, so matches never overlap and the mask itself is not
    // searched.
    for (std::size_t i = 0; i < text.size();) {
        if (const Secret* s = at(text, i)) {
            out += s->masked;
            i += s->value.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The digest depends on the order in which values() yields its pairs as well as on their text.
std::string configuration_digest(const Configuration& configuration) {
    // FNV-1a over every key and value, each followed by a byte no text
    // ends with, so that moving a character between them shows.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        hash ^= 0xFF;
        hash *= 0x100000001b3ULL;
    };
    for (const auto& [key, value] : configuration.values()) {
        mix(key);
        mix(value);
    }
    char digest[32];
    // Padded with zeros, so a small hash still gives 16 digits.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    return digest;
}

// A capacity below 256 is raised to 256. The buffer starts uninitialised: only its first used_
// bytes mean anything.
Recorder::Recorder(RecordSink& sink, std::size_t capacity)
    : sink_(sink), capacity_(std::max<std::size_t>(capacity, 256)), buffer_(new char[capacity_]) {}

// Writes nothing out: records still pending are lost unless flush() is called first.
Recorder::~Recorder() = default;

void Recorder::hide(const Configuration& configuration) { mask_.hide(configuration); }

// The newline needs a byte of its own. With capacity 256, a line ending at 255 is kept and fills
// the buffer, while one ending at 256 is dropped. A drop leaves used_ alone, so the next line
// overwrites the partial one.
void Recorder::commit(const Line& line) {
    if (line.over() || line.end() >= capacity_) {
        ++dropped_;
        ++dropped_total_;
        return;
    }
    buffer_[line.end()] = '\n';
    used_ = line.end() + 1;
}

void Recorder::header(std::string_view platform_name, std::int64_t start_utc_ticks) {
    char start[64];
    utc_text(start_utc_ticks, start);
    Line line(*this, "header");
    line.number("format", kFormat).text("adrelay", ADRELAY_VERSION_TEXT).text("platform", platform_name);
    line.text("start_utc", start).raw("}");
    commit(line);
}

void Recorder::screen(ScreenSize size) {
    Line line(*this, "screen");
    line.number("width", size.width).number("height", size.height).raw("}");
    commit(line);
}

void Recorder::configuration(const Configuration& configuration) {
    Line line(*this, "config");
    line.text("digest", configuration_digest(configuration)).number("values", configuration.values().size());
    // The policies, in clear: a replay runs under them.
    const auto& values = configuration.values();
    bool any = false;
    // Keys are sorted, so the policies stand together and the loop ends at the first key without
    // the prefix. The object is opened at the first policy found; with none, the record has no
    // "policies" member. Keys are written without their prefix.
    for (auto it = values.lower_bound(kPolicyPrefix); it != values.end() && it->first.starts_with(kPolicyPrefix);
         ++it) {
        if (!any) line.key("policies").raw("{");
        if (any) line.raw(",");
        any = true;
        line.string(std::string_view(it->first).substr(kPolicyPrefix.size())).raw(":").string(it->second);
    }
    if (any) line.raw("}");
    line.raw("}");
    commit(line);
}

void Recorder::seed(std::uint64_t seed) {
    Line line(*this, "seed");
    line.number("seed", seed).raw("}");
    commit(line);
}

void Recorder::setting(std::string_view key, int value) {
    Line line(*this, "setting");
    line.text("key", key).number("value", value).raw("}");
    commit(line);
}

void Recorder::fact(std::string_view kind, std::string_view members) {
    Line line(*this, kind);
    // The comma is added here, so the members must not begin with one; empty members leave a
    // record of its kind alone.
    if (!members.empty()) line.raw(",").raw(members);
    line.raw("}");
    commit(line);
}

void Recorder::callback(RecordStamp at, std::string_view network, std::string_view name,
                        std::span<const RecordArg> args) {
    Line line(*this, "callback");
    line.stamp(at).text("network", network).text("name", name);
    // Without arguments the "args" member is left out, not written as an empty object.
    if (!args.empty()) {
        line.key("args").raw("{");
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i != 0) line.raw(",");
            line.string(args[i].key).raw(":").string(args[i].value);
        }
        line.raw("}");
    }
    line.raw("}");
    commit(line);
}

void Recorder::call(RecordStamp at, std::string_view network, std::string_view call) {
    Line line(*this, "call");
    line.stamp(at).text("network", network).text("call", call).raw("}");
    commit(line);
}

void Recorder::question(RecordStamp at, std::string_view network, std::string_view call, std::string_view answer) {
    // Shares the kind "call" with call(); the "answer" member, present even when empty, tells the
    // two apart.
    Line line(*this, "call");
    line.stamp(at).text("network", network).text("call", call).text("answer", answer).raw("}");
    commit(line);
}

void Recorder::input(RecordStamp at, std::string_view action, std::string_view target, std::string_view name) {
    Line line(*this, "input");
    line.stamp(at).text("action", action);
    // An empty target or name is left out, so a reader cannot tell empty from not given.
    if (!target.empty()) line.text("target", target);
    if (!name.empty()) line.text("name", name);
    line.raw("}");
    commit(line);
}

void Recorder::draw(RecordStamp at, int min, int max_exclusive, int value) {
    Line line(*this, "draw");
    line.stamp(at).number("min", min).number("max", max_exclusive).number("value", value).raw("}");
    commit(line);
}

// Goes into the buffer like other records, so a flush() must follow for it to reach the sink.
void Recorder::end(RecordStamp at) {
    Line line(*this, "end");
    line.stamp(at).raw("}");
    commit(line);
}

// The count follows the records kept and does not mark where the gap was: after a long record is
// dropped, shorter ones may still have fitted.
void Recorder::flush() {
    if (used_ != 0) sink_.write({buffer_.get(), used_});
    used_ = 0;
    if (dropped_ == 0) return;
    // Written past the buffer: the count must get out even when the
    // buffer has no room for it.
    char text[64];
    // At most 45 bytes, even with a 20-digit count, so the text is never cut and n is its true
    // length.
    const int n = std::snprintf(text, sizeof text, "{\"k\":\"dropped\",\"count\":%llu}\n",
                                static_cast<unsigned long long>(dropped_));
    sink_.write({text, static_cast<std::size_t>(n)});
    // Only the count since the last flush restarts; the total that dropped() returns goes on.
    dropped_ = 0;
}

} // namespace adrelay::platform
