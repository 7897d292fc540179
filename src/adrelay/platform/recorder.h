#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/types.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::platform {

// Where a recorder's bytes go when it is flushed: a file, a socket, the
// port's own upload queue. Called only from Recorder::flush.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// A sink on an open C stream; the stream stays the caller's.
class FileSink final : public RecordSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(std::string_view bytes) override;
    [[nodiscard]] bool failed() const { return failed_; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

// The configured identifiers, to be written masked wherever they appear.
// Values shorter than six characters are left alone: they would be found
// inside ordinary words.
class IdentifierMask {
public:
    void hide(const Configuration& configuration);
    // The identifier that starts at `at` in `text`, if any: its value and
    // its masked form.
    struct Secret {
        std::string value;
        std::string masked;
    };
    [[nodiscard]] const Secret* at(std::string_view text, std::size_t at) const;
    // `text` with every identifier masked.
    [[nodiscard]] std::string masked(std::string_view text) const;

private:
    // By first byte, then longest first, so that a value inside another is
    // found inside it; those of first byte b are [first_[b], first_[b + 1]).
    std::vector<Secret> secrets_;
    std::array<std::uint32_t, 257> first_{};
};

// A digest of the configuration: whether two are the same, and nothing of
// what they hold. 16 hexadecimal digits.
std::string configuration_digest(const Configuration& configuration);

// When something reached the layer: microseconds since the session started,
// and how many main-loop steps (frames that ran a hook, delayed calls) had
// begun. Two inputs of one instant are told apart by the steps around them,
// so a replay puts each back between the same two steps.
struct RecordStamp {
    std::int64_t t_us = 0;
    std::uint64_t step = 0;
};

// One argument of an SDK callback, as the callback table names and types it.
struct RecordArg {
    std::string_view key;
    std::string_view value;
};

// Records every input that reaches the layer from outside, as JSON Lines
// (docs/recording.md). A port wraps it around its platform: each SDK
// callback before it is delivered, each SDK call the layer makes with the
// answer it gets, the scene inputs, and at start the facts the layer reads.
//
// Records go into one buffer made at construction; nothing is allocated or
// written per record. A record that does not fit is counted as dropped, and
// the count is written at the next flush, so a full buffer leaves a counted
// gap, never a silent one. The port chooses when to flush (a quiet frame,
// going to the background, quit). Not thread-safe: record from the main
// loop, where the layer runs.
//
// Identifiers are never written in clear: every text of every record is
// searched for the configured values given to hide(), which are written
// masked as the trace masks them.
class Recorder {
public:
    // The format this recorder writes; a reader takes this one and older.
    static constexpr int kFormat = 1;

    explicit Recorder(RecordSink& sink, std::size_t capacity = std::size_t{1} << 20);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Every value of the configuration (six characters or more) is masked
    // wherever it would appear. Call before the first record.
    void hide(const Configuration& configuration);

    // --- at start, in this order -------------------------------------------------
    // The first line: format, adrelay's version, the platform's name and the
    // UTC start time in ticks (clock.h).
    void header(std::string_view platform_name, std::int64_t start_utc_ticks);
    void screen(ScreenSize size);
    // A digest of the configuration, never its values; the mediation
    // policies (kPolicyPrefix) beside it in clear.
    void configuration(const Configuration& configuration);
    // The seed of the platform's random integers, when the platform has one
    // that gives the same draws again; otherwise record each draw().
    void seed(std::uint64_t seed);
    // A stored setting present when the session started.
    void setting(std::string_view key, int value);
    // A fact of the platform its own replay needs: `members` is the inside
    // of a JSON object ("\"frame_rate\":60"), written as given.
    void fact(std::string_view kind, std::string_view members);

    // --- during the session ------------------------------------------------------------
    void callback(RecordStamp at, std::string_view network, std::string_view name, std::span<const RecordArg> args);
    // An SDK call the layer made, as "operation details".
    void call(RecordStamp at, std::string_view network, std::string_view call);
    // An SDK call that answered: a readiness, a name, a flag.
    void question(RecordStamp at, std::string_view network, std::string_view call, std::string_view answer);
    // A scene input: an action as a scenario names it (load_scene, pause,
    // resume, quit, send, press, ...), with its target and name.
    void input(RecordStamp at, std::string_view action, std::string_view target = {}, std::string_view name = {});
    // A random integer the platform gave the layer, from [min, max_exclusive).
    void draw(RecordStamp at, int min, int max_exclusive, int value);
    // The session's last instant (at quit, or where recording stops).
    void end(RecordStamp at);

    // Writes out what the buffer holds, then the count of records dropped
    // since the last flush, if any.
    void flush();

    [[nodiscard]] std::size_t pending() const { return used_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Records dropped for want of room, in all.
    [[nodiscard]] std::uint64_t dropped() const { return dropped_total_; }

private:
    class Line;
    void commit(const Line& line);

    RecordSink& sink_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t dropped_ = 0;       // since the last flush
    std::uint64_t dropped_total_ = 0; // since construction
    IdentifierMask mask_;
};

} // namespace adrelay::platform
