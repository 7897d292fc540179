/*
 * Reads a recorded session, one JSON object per line, and either runs the layer against it again
 * or turns it into a scenario. RecordReader validates a line as it reads it, and both uses first
 * pass the whole file through check_recording(), so a malformed line is refused before a world is
 * made. For a replay the file is opened a second time: read_start() gathers the untimed lines into
 * a Scenario, and Replay takes over the same reader from the first timed line, holding one pending
 * entry at a time. The world consults Replay as its seam, and whatever does not match the pending
 * entry throws Divergence, which replay_recording() turns into text in its result. Faults of the
 * file itself are InputErrors and go through to the caller.
 */
#include "adrelay/sim/replay.h"

#include "adrelay/platform/clock.h"
#include "adrelay/platform/recorder.h"
#include "adrelay/sim/policy_input.h"
#include "adrelay/sim/scenario.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;
using Kind = RecordEntry::Kind;

// Longer lines are refused rather than read into memory: no record of the
// format comes near it.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

struct KindName {
    std::string_view name;
    Kind kind;
};
// "sim" and "game" share one kind, so code that handles a Fact tells them apart by the entry's
// name, where parse() leaves the kind's text. "dropped" is not listed, because parse() handles it
// before it consults the table's result.
constexpr std::array<KindName, 12> kKinds{{{"header", Kind::Header},
                                           {"screen", Kind::Screen},
                                           {"config", Kind::Config},
                                           {"seed", Kind::Seed},
                                           {"setting", Kind::Setting},
                                           {"sim", Kind::Fact},
                                           {"game", Kind::Fact},
                                           {"callback", Kind::Callback},
                                           {"call", Kind::Call},
                                           {"input", Kind::Input},
                                           {"draw", Kind::Draw},
                                           {"end", Kind::End}}};

// The actions an input line may name: the script's, the viewer watching an
// ad to its end, and a network answering a request by itself.
constexpr std::array<std::string_view, 18> kActions{
    "load_scene", "bring",     "activate", "deactivate", "destroy", "send", "deliver", "press",  "close_ad",
    "skip_ad",    "finish_ad", "pause",    "resume",     "quit",    "kill", "watched", "filled", "unfilled"};

// Microseconds as seconds with three decimals, for messages: 1234567 gives "1.235". Instants less
// than a millisecond apart can print alike, so comparisons are made on the microseconds.
std::string seconds_text(std::int64_t t_us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(t_us) / 1e6);
    return text;
}

// "2026-01-01T00:00:00Z" as ticks, or nothing.
std::optional<std::int64_t> utc_ticks(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // The length is checked as well because sscanf would accept shorter numbers and ignore
    // whatever follows the last conversion. Seven conversions and a final 'Z' then fix the shape.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 || z != 'Z')
        return std::nullopt;
    // A leap second, written as 60, is refused too.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return platform::ticks_of(y, mo, d, h, mi, s);
}

// Two digits make one byte: "4a" is 4 * 16 + 10 = 74. An odd length, an uppercase digit or any
// other character gives nothing, while an empty text gives an empty result.
std::optional<std::string> from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int byte = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = hex[k];
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) return std::nullopt;
            byte = byte * 16 + v;
        }
        out += static_cast<char>(byte);
    }
    return out;
}

} // namespace

// The wording of an entry in divergence messages. A call shows its answer only if one was
// recorded, which tells a question from a plain call.
std::string RecordEntry::describe() const {
    switch (kind) {
    case Kind::Callback: {
        std::string out = "callback " + network + " " + name;
        for (const auto& [k, v] : args)
            out += " " + k + "=" + v;
        return out;
    }
    case Kind::Call: return "call " + network + " " + name + (answer ? " -> " + *answer : "");
    case Kind::Input:
        return "input " + name + (target.empty() ? "" : " " + target) + (message.empty() ? "" : " " + message);
    case Kind::Draw: return "draw from " + std::to_string(a) + " to " + std::to_string(b) + " -> " + std::to_string(c);
    case Kind::End: return "the end of the session";
    default: return "a " + name + " line";
    }
}

// --- reading ------------------------------------------------------------------------

RecordReader::RecordReader(std::string path) : path_(std::move(path)), in_(path_, std::ios::binary) {
    // The stream is opened from path_, since the parameter has been moved from by then; path_
    // therefore has to be declared before in_.
    if (!in_) throw InputError(path_ + ": cannot read the recording");
}

// Throws on every path. The lambdas in parse() rely on that: they end in a call to it where they
// have no value to return.
void RecordReader::refuse(const std::string& text, std::string_view pointer, std::string_view what) const {
    // The line alone is parsed, so its messages say line 1: the file's
    // line is put in.
    std::string message;
    // If the text is not valid JSON, JsonText throws an error of its own, and that error's message
    // is used in place of the one asked for.
    try {
        message = JsonText(text, path_).message(pointer, what);
    } catch (const InputError& e) {
        message = e.what();
    }
    const std::string one = path_ + ":1:";
    if (message.starts_with(one)) message = path_ + ":" + std::to_string(line_) + ":" + message.substr(one.size());
    throw InputError(message);
}

// Returns the next line that is not blank, or nothing at the end of the file. The bytes are taken
// one at a time so that the length limit applies while a line is being read, not after it is in
// memory.
std::optional<RecordEntry> RecordReader::next() {
    std::streambuf* in = in_.rdbuf();
    std::string text;
    while (true) {
        text.clear();
        int c = 0;
        bool newline = false;
        while ((c = in->sbumpc()) != std::char_traits<char>::eof()) {
            if (c == '\n') {
                newline = true;
                break;
            }
            // Tested before the byte is added, so a line of exactly kMaxLine bytes passes and one
            // more is refused. line_ still counts the finished lines here, hence the + 1.
            if (text.size() == kMaxLine)
                throw InputError(path_ + ":" + std::to_string(line_ + 1) + ":1: a line longer than 1 MiB");
            text += static_cast<char>(c);
        }
        if (!newline && text.empty()) return std::nullopt;
        // Blank lines are counted before they are skipped, so the numbers in messages agree with
        // the file.
        ++line_;
        if (text.find_first_not_of(" \t\r") == std::string::npos) {
            if (!newline) return std::nullopt;
            continue;
        }
        // A killed app leaves its last line cut short: whatever came before
        // it stands. A whole object without its newline is whole.
        if (!newline && !json::accept(text)) {
            truncated_ = true;
            return std::nullopt;
        }
        // A malformed line that does end in a newline is not taken for a cut one: it arrives here
        // and parse() refuses it.
        return parse(text);
    }
}

// Checks one line completely, including its place among the lines before it, through header_seen_,
// timed_seen_ and last_t_. Replaying and converting read the members afterwards without checking
// them again, so a new member they use needs its check here.
RecordEntry RecordReader::parse(const std::string& text) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception&) {
        refuse(text, "", "malformed"); // JsonText names the byte
    }
    if (!j.is_object()) refuse(text, "", "expected an object");
    RecordEntry e;
    e.line = line_;
    // The reference points into j, so it must not be used after j is moved into the entry at the
    // end.
    const auto member = [&](const char* key) -> const json& {
        if (!j.contains(key)) refuse(text, "", std::string("missing \"") + key + "\"");
        return j[key];
    };
    // A text is a JSON string or, for bytes, an object whose single member is "hex": {"hex":"4a"}
    // reads as "J". An undecodable hex value falls through to the refusal.
    const auto string = [&](const json& v, const std::string& at) -> std::string {
        if (v.is_string()) return v.get<std::string>();
        if (v.is_object() && v.size() == 1 && v.contains("hex") && v["hex"].is_string())
            if (auto bytes = from_hex(v["hex"].get<std::string>())) return *bytes;
        refuse(text, at, "expected a text");
    };
    const auto text_of = [&](const char* key) { return string(member(key), std::string("/") + key); };
    // Both bounds are inclusive, and a refusal points at the member by its JSON pointer.
    const auto integer = [&](const char* key, std::int64_t low, std::int64_t high) {
        const auto n = integer_in(member(key), low, high);
        if (!n) refuse(text, std::string("/") + key, expected_integer(low, high));
        return *n;
    };
    const std::string kind = text_of("k");
    const auto known = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& k) { return k.name == kind; });
    // Handled ahead of the header and order rules, so such a line may stand anywhere and leaves
    // the reader's order state untouched.
    if (kind == "dropped") {
        e.kind = Kind::Dropped;
        e.number = static_cast<std::uint64_t>(integer("count", 0, std::numeric_limits<std::int64_t>::max()));
        return e;
    }
    if (known == kKinds.end()) refuse(text, "/k", "unknown line kind " + in_quotes(kind));
    e.kind = known->kind;
    // A first value, which the config, callback, call and input cases replace. The other kinds
    // keep it, and facts depend on it.
    e.name = kind;
    if (!header_seen_ && e.kind != Kind::Header) refuse(text, "/k", "expected the header line first");
    if (e.timed()) {
        e.t_us = integer("t", 0, std::numeric_limits<std::int64_t>::max());
        e.step = static_cast<std::uint64_t>(integer("s", 0, std::numeric_limits<std::int64_t>::max()));
        // Equal times are accepted, since many lines can share an instant. Steps are not compared
        // with the line before; Replay compares them with the world's.
        if (e.t_us < last_t_) refuse(text, "/t", "time goes back: the line before is at " + std::to_string(last_t_));
        last_t_ = e.t_us;
        timed_seen_ = true;
    } else if (timed_seen_ && e.kind != Kind::Header) {
        // read_start() stops at the first timed line, so a setting or seed after it would be left
        // out of the replay's start. A late header is let past this test to get the more exact
        // message of its own case.
        refuse(text, "/k", "a line of the start after the session began");
    }
    switch (e.kind) {
    case Kind::Header: {
        if (header_seen_) refuse(text, "/k", "a second header");
        header_seen_ = true;
        // Formats start at 1, which lets check_recording() take 0 to mean that no header was seen.
        const std::int64_t format = integer("format", 1, std::numeric_limits<std::int32_t>::max());
        if (format > platform::Recorder::kFormat)
            refuse(text, "/format",
                   "recorded in format " + std::to_string(format) + " by a newer adrelay; this one reads format " +
                       std::to_string(platform::Recorder::kFormat) + " and older");
        // The two texts read next must be present, but their values are not kept in fields of
        // their own.
        e.number = static_cast<std::uint64_t>(format);
        (void)text_of("adrelay");
        (void)text_of("platform");
        const auto start = utc_ticks(text_of("start_utc"));
        if (!start) refuse(text, "/start_utc", "expected \"YYYY-MM-DDThh:mm:ssZ\"");
        e.a = *start;
        break;
    }
    case Kind::Screen:
        e.a = integer("width", 1, 100000);
        e.b = integer("height", 1, 100000);
        break;
    case Kind::Config: e.name = text_of("digest"); break;
    case Kind::Seed:
        // Read as unsigned rather than through integer(), whose signed bounds would cut off the
        // upper half of the seeds.
        if (!member("seed").is_number_unsigned()) refuse(text, "/seed", "expected an integer from 0 to 2^64-1");
        e.number = j["seed"].get<std::uint64_t>();
        break;
    case Kind::Setting:
        e.target = text_of("key");
        e.a = integer("value", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        break;
    case Kind::Fact:
        if (kind == "sim") {
            e.a = integer("frame_rate", 1, 1000);
            // Checked here because both read_start() and recording_to_scenario() use these flags
            // without a test of their own.
            for (const char* flag : {"authoring_tool", "messages"})
                if (!member(flag).is_boolean()) refuse(text, std::string("/") + flag, "expected true or false");
        } else if (!member("game").is_object()) {
            refuse(text, "/game", "expected the scene data of a scenario's \"game\"");
        }
        break;
    case Kind::Callback: {
        e.network = text_of("network");
        const NetworkInfo* network = FakeSdks::find(e.network);
        if (network == nullptr) refuse(text, "/network", "unknown network " + in_quotes(e.network));
        e.name = text_of("name");
        const CallbackSpec* spec = network->callback(e.name);
        // Network and callback are both known from here on, so recording_to_scenario() can look
        // them up again and dereference the results.
        if (spec == nullptr) refuse(text, "/name", "unknown callback " + in_quotes(e.name) + " of " + e.network);
        if (j.contains("args")) {
            if (!j["args"].is_object()) refuse(text, "/args", "expected an object of texts");
            for (const auto& [k, v] : j["args"].items())
                e.args[k] = string(v, child("/args", k));
            // Arguments the table types are checked against their types: a
            // number is an integer, a choice one of its names. A number out
            // of the script's range is kept (the SDK said it: the ad object
            // 0 of a banner never made). Arguments the table does not type
            // are handles the SDK's own answers carry (a placement's number),
            // given back as they were.
            for (const auto& [k, v] : e.args) {
                const auto typed = std::find_if(spec->args.begin(), spec->args.end(),
                                                [&k = k](const ArgSpec& a) { return a.name == k; });
                if (typed == spec->args.end()) continue;
                if (typed->kind == ArgSpec::Kind::Int) {
                    std::int64_t n = 0;
                    // The number has to fill the whole text: "-3" passes, while "12x", "+5" and a
                    // value beyond 64 bits are refused.
                    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                    if (v.empty() || ec != std::errc() || end != v.data() + v.size())
                        refuse(text, child("/args", k), "argument " + in_quotes(k) + ": expected an integer");
                } else if (typed->kind == ArgSpec::Kind::Choice &&
                           std::find(typed->choices.begin(), typed->choices.end(), v) == typed->choices.end()) {
                    refuse(text, child("/args", k),
                           "argument " + in_quotes(k) + ": " + expected_one_of(typed->choices));
                }
            }
        }
        // Done even when the line has no "args" member.
        e.args = with_fallbacks(*spec, e.args);
        break;
    }
    case Kind::Call:
        e.network = text_of("network");
        if (FakeSdks::find(e.network) == nullptr) refuse(text, "/network", "unknown network " + in_quotes(e.network));
        e.name = text_of("call");
        // Whether an answer is present decides which method of Replay can take the line: call()
        // those without one, replayed_answer() those with one.
        if (j.contains("answer")) e.answer = text_of("answer");
        break;
    case Kind::Input:
        e.name = text_of("action");
        if (std::find(kActions.begin(), kActions.end(), e.name) == kActions.end())
            refuse(text, "/action", "unknown action " + in_quotes(e.name));
        // Both members are optional for every action; whether a given action needs them is not
        // checked here.
        if (j.contains("target")) e.target = text_of("target");
        if (j.contains("name")) e.message = text_of("name");
        break;
    case Kind::Draw:
        e.a = integer("min", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        e.b = integer("max", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // "max" is exclusive: a draw from 1 to 4 may give 1, 2 or 3. For an empty range, such as 5
        // to 5, std::max leaves the minimum as the one value accepted.
        e.c = integer("value", e.a, std::max(e.a, e.b - 1));
        break;
    case Kind::End:
    case Kind::Dropped: break;
    }
    // Done last, because member() hands out references into j. The config and fact lines are read
    // further from here.
    e.members = std::move(j);
    return e;
}

// Reads the file to its end, so that every line has been validated and the last instant is known
// before anything is run or written.
RecordingSummary check_recording(const std::string& path) {
    RecordReader reader(path);
    RecordingSummary summary;
    while (auto e = reader.next()) {
        if (e->kind == Kind::Header) summary.format = static_cast<int>(e->number);
        if (e->kind == Kind::Dropped) summary.dropped += e->number;
        if (e->timed()) summary.last_t_us = e->t_us;
        if (e->kind == Kind::End) summary.has_end = true;
    }
    // This also catches a file whose header line was cut short, since the reader then ends without
    // returning an entry.
    if (summary.format == 0) throw InputError(path + ":1:1: an empty recording: expected the header line");
    // Asked after the loop: the reader learns that the last line is cut only on reaching it. The
    // line count includes blank lines and that cut line.
    summary.truncated = reader.truncated();
    summary.lines = reader.line();
    return summary;
}

// --- replaying ------------------------------------------------------------------------

namespace {

// The seam under replay: it gives the recorded inputs and callbacks between
// the same steps as they came, answers from the recording, and stops at the
// first call or step the recording does not hold.
class Replay final : public Seam {
public:
    // `first` has already been taken out of the reader, which stands just behind it. World and
    // reader are held by reference and must outlive the seam's use.
    Replay(World& world, RecordReader& reader, std::optional<RecordEntry> first, platform::IdentifierMask mask)
        : world_(world), reader_(reader), next_(std::move(first)), mask_(std::move(mask)) {
        skip_dropped();
    }

    // True only while run_input() is handing over a recorded callback; one that arises at any
    // other time gets false.
    bool callback(std::string_view, const CallbackSpec&, const CallbackArgs&) override { return giving_; }

    void call(std::string_view network, std::string_view call) override {
        // A recorded line that has an answer belongs to a question, so a plain call does not match
        // it even if the text is the same.
        if (holds(Kind::Call, network, call) && !next_->answer) return take();
        differ("called " + std::string(network) + " " + std::string(call));
    }

    std::optional<std::string> replayed_answer(std::string_view network, std::string_view call) override {
        if (!holds(Kind::Call, network, call) || !next_->answer) return std::nullopt;
        // Copied before take(), which replaces the entry that holds it.
        std::string answer = *next_->answer;
        take();
        // Tells asked() that this question was matched. A question that does not match returns
        // nothing instead of throwing, which leaves asked() to raise the divergence with the
        // answer included.
        answered_ = true;
        return answer;
    }

    void asked(std::string_view network, std::string_view call, std::string_view answer) override {
        // The flag is cleared as it is read, so one matched answer excuses one question.
        if (std::exchange(answered_, false)) return;
        differ("asked " + std::string(network) + " " + std::string(call) + " (its answer would be " +
               std::string(answer) + ")");
    }

    [[nodiscard]] bool fakes_answer() const override { return false; }
    void answered(std::string_view, std::string_view, bool) override {}
    void watched() override {}

    int draw(int min, int max_exclusive, int own) override {
        // Without a draw line for this very step and instant, the world's own value stands: a
        // simulator recording keeps only the seed, which gives the same draws again.
        if (!next_ || next_->kind != Kind::Draw || next_->step != world_.steps() || next_->t_us != world_.now_us())
            return own;
        if (next_->a != min || next_->b != max_exclusive)
            differ("drew from " + std::to_string(min) + " to " + std::to_string(max_exclusive));
        const auto value = static_cast<int>(next_->c);
        take();
        return value;
    }

    void input(const ScriptAction&) override {}

    // INT64_MAX means that no input is due. If a call comes before the next input in the
    // recording, the input stays hidden until the layer has made that call, which keeps the
    // recorded order.
    [[nodiscard]] std::int64_t next_input_us() const override {
        return next_ && (next_->kind == Kind::Callback || next_->kind == Kind::Input) ? next_->t_us : INT64_MAX;
    }

    bool run_input(std::int64_t next_us) override {
        // Not due yet: with the world at step 6, an entry of step 7 waits.
        if (next_input_us() == INT64_MAX || next_->t_us > next_us || next_->step > world_.steps()) return false;
        // The world has passed the recorded place: with the world at step 6, an entry of step 5
        // can no longer be given where it belongs.
        if (next_->step < world_.steps() || next_->t_us != world_.now_us())
            differ("was already at " + seconds_text(world_.now_us()) + " s, step " + std::to_string(world_.steps()));
        // The entry is moved out and the next one read before anything is performed, because the
        // layer's reaction comes back through call() and replayed_answer(), which compare with
        // next_. Taken afterwards, the first call a callback causes would be compared with the
        // callback itself.
        const RecordEntry e = std::move(*next_);
        take();
        if (e.kind == Kind::Callback) {
            FakeNetwork* network = world_.fakes().network(e.network);
            const CallbackSpec* spec = network == nullptr ? nullptr : network->info().callback(e.name);
            if (spec == nullptr) throw InputError(reader_.path() + ":" + std::to_string(e.line) + ": no such callback");
            // Clears the flag on leaving the block even when the layer's reaction throws a
            // Divergence.
            struct Giving {
                explicit Giving(bool& on) : on(on) { on = true; }
                ~Giving() { on = false; }
                bool& on;
            } giving(giving_);
            network->give(*spec, e.args);
        } else if (e.name == "filled" || e.name == "unfilled") {
            FakeNetwork* network = world_.fakes().network(e.target);
            // The recorded key may be in masked form, so the fake is given the means to mask its
            // own keys for the comparison.
            const auto masked = [this](std::string_view key) { return mask_.masked(key); };
            if (network == nullptr || !network->replay_answer(e.message, e.name == "filled", masked))
                throw Divergence(where(e) + "expected " + e.describe() + "; the layer has no request of " + e.target +
                                 " waiting under " + in_quotes(e.message));
        } else if (e.name == "watched") {
            if (!world_.fakes().end_ad(AdEnd::Completed))
                throw Divergence(where(e) + "the recording has the viewer watch an ad to its end; none is on screen");
        } else {
            // The remaining actions go the way a scripted action goes, through perform().
            ScriptAction action;
            action.at_us = e.t_us;
            action.action = e.name;
            action.target = e.target;
            action.name = e.message;
            perform(world_, action);
        }
        return true;
    }

    void step() override {
        // An entry of an earlier step is still pending, so the layer left out something it did in
        // the recording: a call of step 7 is unmatched, say, while the world is at step 8.
        if (next_ && next_->step < world_.steps())
            differ("went on to its next step (a frame or a delayed call) at " + seconds_text(world_.now_us()) + " s");
    }

    // After the run: whatever the recording still holds up to `until` was
    // never asked for.
    void finish(std::int64_t until) {
        // Nothing is owed if the recording is used up, has reached its end line, or goes on only
        // after `until`.
        if (!next_ || next_->kind == Kind::End || next_->t_us > until) return;
        differ(world_.ended() ? "had ended" : "did nothing more");
    }

private:
    [[nodiscard]] bool holds(Kind kind, std::string_view network, std::string_view call) const {
        // Step and microsecond must both agree: the right call at another moment is a divergence
        // too.
        if (!next_ || next_->kind != kind || next_->step != world_.steps() || next_->t_us != world_.now_us() ||
            next_->network != network)
            return false;
        if (next_->name == call) return true;
        // The recording has identifiers masked wherever they were; so must
        // what is compared with it.
        return next_->name == mask_.masked(call);
    }
    void take() {
        next_ = reader_.next();
        skip_dropped();
    }
    void skip_dropped() {
        // Such a line carries just a count, with nothing in it to compare.
        while (next_ && next_->kind == Kind::Dropped)
            next_ = reader_.next();
    }
    [[nodiscard]] std::string where(const RecordEntry& e) const {
        return reader_.path() + ":" + std::to_string(e.line) + ": replay differs at " + seconds_text(world_.now_us()) +
               " s: ";
    }
    // Throws out through the layer and the world to replay_recording(). When the recording is used
    // up there is no entry to cite, so the reader's last line is named.
    [[noreturn]] void differ(const std::string& got) const {
        if (!next_)
            throw Divergence(reader_.path() + ":" + std::to_string(reader_.line()) + ": replay differs at " +
                             seconds_text(world_.now_us()) + " s: the recording ends here; the layer " + got);
        throw Divergence(where(*next_) + "expected " + next_->describe() + " (at " + seconds_text(next_->t_us) +
                         " s, step " + std::to_string(next_->step) + "); the layer " + got);
    }

    World& world_;
    RecordReader& reader_;
    // The recorded line expected next; empty once the recording is used up.
    std::optional<RecordEntry> next_;
    platform::IdentifierMask mask_;
    bool giving_ = false;
    bool answered_ = false;
};

// The mediation policies of a config line, as configuration keys.
std::map<std::string, std::string> recorded_policies(const nlohmann::json& line) {
    std::map<std::string, std::string> out;
    // A config line without policies gives an empty map, and values that are not texts are passed
    // over.
    if (!line.contains("policies") || !line["policies"].is_object()) return out;
    for (const auto& [k, v] : line["policies"].items())
        if (v.is_string()) out[std::string(platform::kPolicyPrefix) + k] = v.get<std::string>();
    return out;
}

// What the start of a recording says, and the first timed line after it.
struct Start {
    Scenario scenario;
    // Stays empty when the recording has no config line; the configurations are then not compared.
    std::string digest;
    std::size_t digest_line = 0;
    std::optional<RecordEntry> first;
};

// Reads up to and including the first timed line. That line cannot be put back into the reader, so
// it is handed on in `first`.
Start read_start(RecordReader& reader) {
    Start s;
    s.scenario.source = reader.path();
    // The length of a replay is not set here: replay_recording() runs the world up to the
    // recording's last instant.
    s.scenario.run_seconds = 0;
    while (auto e = reader.next()) {
        if (e->timed()) {
            s.first = std::move(e);
            break;
        }
        switch (e->kind) {
        case Kind::Header: s.scenario.options.start_utc_ticks = e->a; break;
        case Kind::Screen: s.scenario.options.screen = {static_cast<int>(e->a), static_cast<int>(e->b)}; break;
        case Kind::Config:
            s.digest = e->name;
            s.digest_line = e->line;
            // The session ran under these, whatever a configuration file says.
            s.scenario.mediation_policies = recorded_policies(e->members);
            break;
        case Kind::Seed: s.scenario.options.seed = e->number; break;
        case Kind::Setting: s.scenario.settings[e->target] = static_cast<int>(e->a); break;
        case Kind::Fact:
            if (e->name == "sim") {
                s.scenario.options.frame_rate = static_cast<int>(e->a);
                s.scenario.options.authoring_tool = e->members["authoring_tool"].get<bool>();
                s.scenario.trace_messages = e->members["messages"].get<bool>();
            } else {
                // Scene data is read as a scenario reads it, its faults
                // named at this line.
                const std::string text = json{{"game", e->members["game"]}}.dump();
                // Only the scene data is taken from the parsed scenario; its other members would
                // be defaults and must not replace what the recording's own lines set.
                const Scenario game = parse_scenario(
                    text, reader.path() + ":" + std::to_string(e->line) + " (scene data)", all_classes());
                s.scenario.templates = game.templates;
                s.scenario.scenes = game.scenes;
                s.scenario.first_scene = game.first_scene;
            }
            break;
        default: break;
        }
    }
    return s;
}

} // namespace

ReplayResult replay_recording(const std::string& path, const platform::ClassRegistry& classes,
                              const ReplayOptions& options) {
    const RecordingSummary summary = check_recording(path);
    RecordReader reader(path);
    Start start = read_start(reader);
    Scenario& scenario = start.scenario;
    // Set before prepare(), like the configuration file, so that the prepared scenario includes
    // both.
    if (options.seed) scenario.options.seed = *options.seed;
    scenario.config_file = options.config_file;
    const std::shared_ptr<const PreparedScenario> prepared = prepare(scenario);

    ReplayResult result;
    const std::string digest = platform::configuration_digest(*prepared->configuration);
    // Compared before a world is made, because under another configuration the calls could differ
    // from the first one on. The result then holds a divergence and no world.
    if (!start.digest.empty() && digest != start.digest) {
        result.divergence = path + ":" + std::to_string(start.digest_line) +
                            ": replay differs at the start: expected the configuration of digest " + start.digest +
                            "; the layer has " + digest + " (" + options.config_file.value_or(default_config_path()) +
                            ")";
        return result;
    }
    platform::IdentifierMask mask;
    mask.hide(*prepared->configuration);

    std::unique_ptr<Replay> seam;
    RunOptions run;
    run.messages = options.messages;
    run.sink = options.sink;
    run.keep_records = options.keep_records;
    // The seam needs the world and has to be in place before it boots, since the layer may already
    // make calls then. The first entry is moved out, so this can serve one world only.
    run.before_boot = [&](World& world) {
        seam = std::make_unique<Replay>(world, reader, std::move(start.first), mask);
        world.set_seam(seam.get());
    };
    // A limit can shorten the replay but not extend it: 30 s asked of a recording that ends at 12
    // s runs to 12 s.
    const std::int64_t until =
        options.until ? std::min(World::to_us(*options.until), summary.last_t_us) : summary.last_t_us;
    try {
        result.world = make_world(prepared, classes, run);
        result.world->run_until(until);
        seam->finish(until);
    } catch (const Divergence& d) {
        // The world is kept when the run diverged after it was made; a divergence during the boot
        // leaves the result without one.
        result.divergence = d.what();
    }
    // The result's world outlives the seam, which is destroyed when this function returns, so the
    // pointer is taken back first.
    if (result.world) result.world->set_seam(nullptr);
    return result;
}

// --- as a scenario ------------------------------------------------------------------

nlohmann::ordered_json recording_to_scenario(const std::string& path) {
    using ordered = nlohmann::ordered_json;
    // The whole file is validated first, so the lookups and conversions below need no checks of
    // their own.
    const RecordingSummary summary = check_recording(path);
    RecordReader reader(path);
    ordered s;
    ordered settings = ordered::object();
    ordered script = ordered::array();
    std::map<std::string, std::string> answers; // a readiness question -> its last answer
    const auto at = [](const RecordEntry& e) { return static_cast<double>(e.t_us) / 1e6; };
    while (auto e = reader.next()) {
        switch (e->kind) {
        case Kind::Header: {
            const std::string utc = e->members["start_utc"].get<std::string>();
            s["start_utc"] = utc;
            break;
        }
        case Kind::Screen: s["screen"] = {{"width", e->a}, {"height", e->b}}; break;
        case Kind::Seed: s["seed"] = e->number; break;
        case Kind::Config:
            if (const auto p = recorded_policies(e->members); !p.empty()) s["policies"] = policies_json(p);
            break;
        case Kind::Setting: settings[e->target] = e->a; break;
        case Kind::Fact:
            if (e->name == "sim") {
                s["frame_rate"] = e->a;
                s["authoring_tool"] = e->members["authoring_tool"];
                s["messages"] = e->members["messages"];
            } else {
                s["game"] = e->members["game"];
            }
            break;
        case Kind::Callback: {
            ordered a{{"at", at(*e)}, {"action", "deliver"}, {"network", e->network}, {"callback", e->name}};
            // Only what a script may give: the handles the SDK's own answers
            // carry are left to the fake (its latest object).
            const CallbackSpec& spec = *FakeSdks::find(e->network)->callback(e->name);
            ordered args = ordered::object();
            // Going through the typed arguments, not the recorded ones, is what leaves the handles
            // out.
            for (const ArgSpec& arg : spec.args)
                if (const auto it = e->args.find(arg.name); it != e->args.end()) args[it->first] = it->second;
            if (!args.empty()) a["args"] = args;
            script.push_back(std::move(a));
            break;
        }
        case Kind::Call: {
            // The answers that no callback leads to: readiness the SDK
            // fetched by itself, given to the fake as it was asked.
            if (!e->answer) break;
            std::optional<ordered> ready;
            const std::string& call = e->name;
            // The placement is whatever follows the first space: "is_ready video" gives "video".
            if (e->network == "zanth_ads" && (call.starts_with("is_ready ") || call.starts_with("content_is_ready "))) {
                ready = ordered{{"placement", call.substr(call.find(' ') + 1)}, {"ready", *e->answer}};
            } else if (e->network == "zanth_ads" && call.starts_with("placement_state ")) {
                // This answer is a state's name, which becomes a yes or no: "Ready" gives "true"
                // and any other state "false".
                ready = ordered{{"placement", call.substr(call.find(' ') + 1)},
                                {"ready", *e->answer == "Ready" ? "true" : "false"}};
            } else if (e->network == "appbrain" && call == "show_interstitial") {
                ready = ordered{{"ready", *e->answer}};
            }
            if (!ready) break;
            // Written only when the answer changes: false, false, true gives two deliveries. The
            // first answer is written as well, since nothing is stored for its question yet.
            if (answers[e->network + " " + call] == ready->dump()) break;
            answers[e->network + " " + call] = ready->dump();
            // Given just before the question, at its instant.
            script.push_back({{"at", at(*e)},
                              {"action", "deliver"},
                              {"network", e->network},
                              {"callback", "ready"},
                              {"args", *ready}});
            break;
        }
        case Kind::Input: {
            ordered a{{"at", at(*e)}};
            const std::string& action = e->name;
            // "watched" is a recording's word for the viewer reaching an ad's end; in a script the
            // same thing is "finish_ad".
            a["action"] = action == "watched" ? "finish_ad" : action;
            if (action == "load_scene") a["scene"] = e->target;
            if (action == "bring") a["template"] = e->target;
            if (action == "activate" || action == "deactivate" || action == "destroy" || action == "send")
                a["object"] = e->target;
            if (action == "send") a["message"] = e->message;
            if (action == "press") a["button"] = e->target;
            // A scripted delivery is written with its callback's arguments,
            // from the callback's line that follows; a network's own answer
            // is in the callbacks and readiness that follow it.
            if (action == "deliver" || action == "filled" || action == "unfilled") break;
            script.push_back(std::move(a));
            break;
        }
        default: break;
        }
    }
    // The last timed line sets the length, whether or not the recording has an end line: 2500000
    // microseconds give 2.5.
    s["run_seconds"] = static_cast<double>(summary.last_t_us) / 1e6;
    s["settings"] = settings;
    // The recording holds every answer: no network answers by itself, and
    // ads end when the script ends them.
    ordered networks = ordered::object();
    // A network that lists no kinds gets no entry here.
    for (const NetworkInfo* n : FakeSdks::catalogue())
        if (!n->kinds.empty()) networks[n->name] = {{"*", {{"answer", "never"}}}};
    s["networks"] = networks;
    // A million seconds is more than eleven days, so in a session of ordinary length an ad does
    // not run out before the script ends it.
    s["viewer"] = {{"watch_seconds", 1e6}};
    s["script"] = script;
    return s;
}

} // namespace adrelay::sim
