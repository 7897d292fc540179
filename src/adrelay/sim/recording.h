#pragma once

#include "adrelay/platform/recorder.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/seam.h"
#include "adrelay/sim/world.h"

#include <cstddef>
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
    void start(const Scenario& scenario, const platform::Configuration& configuration, std::string_view game);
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

} // namespace adrelay::sim
