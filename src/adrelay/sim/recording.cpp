/*
 * Writes a simulated session to a recording file. `Recording` stamps what the world reports and
 * hands it to the recorder; `RecordingFile` owns the sink and the recording and ties them to a
 * world. The function that attach() returns must run on the world before finish(), which writes
 * the end record and detaches.
 */
#include "adrelay/sim/recording.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/json_input.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace adrelay::sim {

Recording::Recording(World& world, platform::RecordSink& sink, std::size_t capacity)
    : world_(world), recorder_(sink, capacity) {}

void Recording::start(const Scenario& scenario, std::string_view game) {
    const WorldOptions& o = scenario.options;
    const platform::Configuration& configuration = world_.configuration();
    // Comes before the first record, so the recorder has the configuration to hide from the start.
    recorder_.hide(configuration);
    recorder_.header("adrelay simulator", o.start_utc_ticks);
    recorder_.screen(world_.screen_size());
    recorder_.configuration(configuration);
    recorder_.seed(world_.seed());
    for (const auto& [key, value] : world_.settings_store().values())
        recorder_.setting(key, value);
    // A fact takes bare JSON members without the outer braces; `game` below is already JSON text
    // and goes in unquoted.
    recorder_.fact("sim", "\"frame_rate\":" + std::to_string(o.frame_rate) +
                              ",\"authoring_tool\":" + (o.authoring_tool ? "true" : "false") +
                              ",\"messages\":" + (world_.trace().messages() ? "true" : "false"));
    if (!game.empty()) recorder_.fact("game", "\"game\":" + std::string(game));
}

void Recording::finish() {
    // The end record must be added before the flush, or it would stay in the buffer.
    recorder_.end(stamp());
    recorder_.flush();
}

bool Recording::callback(std::string_view network, const CallbackSpec& spec, const CallbackArgs& args) {
    // No callback of the tables takes more: a fixed array, nothing allocated.
    std::array<platform::RecordArg, 8> fields;
    std::size_t n = 0;
    for (const auto& [key, value] : args)
        if (n < fields.size()) fields[n++] = {key, value};
    recorder_.callback(stamp(), network, spec.name, {fields.data(), n});
    return true;
}

void Recording::call(std::string_view network, std::string_view call) { recorder_.call(stamp(), network, call); }

void Recording::asked(std::string_view network, std::string_view call, std::string_view answer) {
    recorder_.question(stamp(), network, call, answer);
}

void Recording::answered(std::string_view network, std::string_view key, bool filled) {
    recorder_.input(stamp(), filled ? "filled" : "unfilled", network, key);
}

void Recording::watched() { recorder_.input(stamp(), "watched"); }

void Recording::input(const ScriptAction& action) {
    recorder_.input(stamp(), action.action, action.target, action.name);
}

void Recording::step() {
    // Flushing once more than half is used keeps room for the records of the next step: with a
    // capacity of 1000, from 501 on.
    if (recorder_.pending() > recorder_.capacity() / 2) recorder_.flush();
}

// The file is opened from path_, as `path` has been moved from; path_ must therefore be declared
// before file_.
RecordingFile::RecordingFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) throw InputError(path_ + ": cannot write the recording");
    sink_ = std::make_unique<platform::FileSink>(file_);
}

RecordingFile::~RecordingFile() {
    // Still set only when finish() was not reached; the world must then be alive, and must not
    // keep a pointer to the recording about to be destroyed.
    if (world_ != nullptr) world_->set_seam(nullptr);
    if (file_ != nullptr) std::fclose(file_);
}

std::function<void(World&)> RecordingFile::attach(const Scenario& scenario, const std::string& scenario_text) {
    // The scene data a scenario adds to the reference game is the
    // simulator's game: the replay needs it, and it holds no identifier.
    std::string game;
    // Malformed text gives a discarded value instead of throwing, and `game` stays empty.
    if (const auto j = nlohmann::json::parse(scenario_text, nullptr, false); j.is_object() && j.contains("game"))
        game = j["game"].dump();
    // Holds `this`, so the RecordingFile must outlive the call and not move; the scenario is
    // copied.
    return [this, scenario, game](World& world) {
        world_ = &world;
        recording_ = std::make_unique<Recording>(world, *sink_);
        recording_->start(scenario, game);
        // Set after start(), so the opening records precede any event.
        world.set_seam(recording_.get());
    };
}

void RecordingFile::finish() {
    if (recording_) recording_->finish();
    if (world_ != nullptr) world_->set_seam(nullptr);
    world_ = nullptr;
    // Closing can fail too, as buffered bytes may be written only then.
    const bool failed = sink_->failed() || std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed) throw InputError(path_ + ": cannot write the recording");
}

} // namespace adrelay::sim
