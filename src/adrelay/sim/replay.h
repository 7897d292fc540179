#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/world.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace adrelay::sim {

// One line of a recording (docs/recording.md), checked.
struct RecordEntry {
    enum class Kind { Header, Screen, Config, Seed, Setting, Fact, Callback, Call, Input, Draw, End, Dropped };
    Kind kind = Kind::Header;
    std::size_t line = 0;
    // Timed lines: when, and after how many main-loop steps.
    std::int64_t t_us = 0;
    std::uint64_t step = 0;
    // callback: network and callback; call: network, the call and its
    // answer; input: the action, its target and name; fact: its kind.
    std::string network, name, target, message;
    std::optional<std::string> answer;
    CallbackArgs args;
    // draw: min, max (exclusive), value; setting: value; screen: width, height.
    std::int64_t a = 0, b = 0, c = 0;
    std::uint64_t number = 0; // seed, format, dropped count
    nlohmann::json members;   // the whole line, for the header and facts

    [[nodiscard]] bool timed() const {
        return kind == Kind::Callback || kind == Kind::Call || kind == Kind::Input || kind == Kind::Draw ||
               kind == Kind::End;
    }
    // What a message names it by: "callback ogury loaded ad=1", "call admob request_interstitial", ...
    [[nodiscard]] std::string describe() const;
};

// Reads a recording line by line, never whole: any size streams through
// the memory of one line. Bad lines are InputError naming FILE:line:col.
class RecordReader {
public:
    // Throws InputError when the file cannot be read.
    explicit RecordReader(std::string path);
    // The next line, or nothing at the end. A last line cut short (what a
    // killed app leaves) ends the recording: truncated() says so.
    std::optional<RecordEntry> next();
    [[nodiscard]] bool truncated() const { return truncated_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::size_t line() const { return line_; }

private:
    RecordEntry parse(const std::string& text);
    [[noreturn]] void refuse(const std::string& text, std::string_view pointer, std::string_view what) const;

    std::string path_;
    std::ifstream in_;
    std::size_t line_ = 0;
    bool truncated_ = false;
    bool header_seen_ = false;
    bool timed_seen_ = false;
    std::int64_t last_t_ = 0;
};

// The layer under replay asked for something the recording does not hold
// at that point, or did not ask for what it holds: the message says what
// was expected and what was asked, with the recording's line.
class Divergence : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReplayOptions {
    std::optional<double> until;            // stops there instead of at the recording's end
    std::optional<std::uint64_t> seed;      // overrides the recorded seed
    std::optional<std::string> config_file; // the identifiers (default: config/sample.json)
    bool messages = false;                  // besides those the recording asks for
    std::function<void(const TraceRecord&)> sink;
    bool keep_records = true;
};

// What a recording says as a whole, read through once.
struct RecordingSummary {
    int format = 0;
    std::int64_t last_t_us = 0;
    bool has_end = false;
    bool truncated = false;
    std::size_t lines = 0;
    std::uint64_t dropped = 0;
};

// Reads the whole recording through, checking every line. Throws
// InputError for the first bad one.
RecordingSummary check_recording(const std::string& path);

struct ReplayResult {
    std::unique_ptr<World> world;
    std::optional<std::string> divergence;
};

// Plays a recording: the fakes give the recorded callbacks at the recorded
// times and steps and the recorded answers, and check each SDK call against
// the recording. Throws InputError for a bad recording (check it first for
// a message before anything runs).
ReplayResult replay_recording(const std::string& path, const platform::ClassRegistry& classes,
                              const ReplayOptions& options = {});

// The recording as an ordinary scenario: its facts, no network answering
// by itself, and a script of its inputs, callbacks and answers.
nlohmann::ordered_json recording_to_scenario(const std::string& path);

} // namespace adrelay::sim
