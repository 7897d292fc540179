#pragma once

#include "adrelay/platform/recorder.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/seam.h"
#include "adrelay/sim/world.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace adrelay::sim {

// A simulated session recorded through the port's recorder, the way a port
// records one (docs/recording.md): what the fakes give the layer and answer
// it, each SDK call, the script's inputs, and at start the facts the layer
// reads. The simulator's own facts (frame rate, the scenario's scene data)
// go in lines of their own.
class Recording final : public Seam {
public:
    static constexpr std::size_t kCapacity = std::size_t{4} << 20;

    Recording(World& world, platform::RecordSink& sink, std::size_t capacity = kCapacity);

    // The header and the facts of the start, before the world boots.
    // `game` is the scenario's "game" member as JSON text, or empty.
    void start(const Scenario& scenario, std::string_view game);
    // The last instant, then everything still in the buffer.
    void finish();
    [[nodiscard]] platform::Recorder& recorder() { return recorder_; }

    bool callback(std::string_view network, const CallbackSpec& spec, const CallbackArgs& args) override;
    void call(std::string_view network, std::string_view call) override;
    std::optional<std::string> replayed_answer(std::string_view, std::string_view) override { return std::nullopt; }
    void asked(std::string_view network, std::string_view call, std::string_view answer) override;
    [[nodiscard]] bool fakes_answer() const override { return true; }
    void answered(std::string_view network, std::string_view key, bool filled) override;
    void watched() override;
    // The seed is recorded: it gives every draw again.
    int draw(int, int, int own) override { return own; }
    void input(const ScriptAction& action) override;
    [[nodiscard]] std::int64_t next_input_us() const override { return INT64_MAX; }
    bool run_input(std::int64_t) override { return false; }
    // The simulator's flush point: a step that finds the buffer half full.
    void step() override;

private:
    [[nodiscard]] platform::RecordStamp stamp() const { return {world_.now_us(), world_.steps()}; }

    World& world_;
    platform::Recorder recorder_;
};

// `adrelay run FILE --record REC.jsonl`: a recording into a file, joined
// to the world before it boots.
class RecordingFile {
public:
    // Throws InputError when the file cannot be written.
    explicit RecordingFile(std::string path);
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();
    // What RunOptions::before_boot is given. `scenario_text` is the
    // scenario's JSON, whose scene data the recording keeps.
    std::function<void(World&)> attach(const Scenario& scenario, const std::string& scenario_text);
    // The end of the session and what is left in the buffer; throws
    // InputError when the file could not be written.
    void finish();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<platform::FileSink> sink_;
    std::unique_ptr<Recording> recording_;
    World* world_ = nullptr;
};

} // namespace adrelay::sim
