// The conformance harness for the simulated platform: one sim::World per
// process, with its stored settings in a file of its own so that they outlive
// a restart the way they outlive one on a phone.

#include "adrelay/conformance/harness.h"

#include "adrelay/platform/registry.h"
#include "adrelay/sim/game.h"
#include "adrelay/sim/world.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace adrelay::conformance {
namespace {

sim::ObjectSpec to_object(const TemplateSpec& spec) {
    sim::ObjectSpec object;
    object.name = spec.name;
    object.active = spec.active;
    for (const std::string& class_name : spec.behaviours)
        object.behaviours.push_back(sim::behaviour(class_name));
    for (const TemplateSpec& child : spec.children)
        object.children.push_back(to_object(child));
    return object;
}

// Unique per harness, also across test processes run in parallel.
std::filesystem::path fresh_settings_path() {
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           ("adrelay-conformance-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json");
}

class SimHarness final : public Harness {
public:
    SimHarness() : settings_path_(fresh_settings_path()) { start(sim::GameSpec{}); }

    ~SimHarness() override {
        world_.reset();
        std::error_code ignored;
        std::filesystem::remove(settings_path_, ignored);
        std::filesystem::path tmp = settings_path_;
        tmp += ".tmp";
        std::filesystem::remove(tmp, ignored);
    }

    platform::Engine& engine() override { return *world_; }

    void register_class(const platform::ClassInfo& info) override { classes_.add(info); }

    platform::TemplateHandle define_template(const TemplateSpec& spec) override {
        // Appended, not merged by name: two templates may make objects of the
        // same name, and each keeps its own handle.
        auto& templates = world_->game().templates;
        templates.push_back(to_object(spec));
        return platform::TemplateHandle{static_cast<std::uint32_t>(templates.size())};
    }

    void define_scene(const std::string& name, const std::vector<platform::TemplateHandle>& roots) override {
        sim::GameSpec& game = world_->game();
        sim::SceneSpec scene{name, {}};
        for (platform::TemplateHandle t : roots)
            if (!t.empty() && t.id <= game.templates.size()) scene.objects.push_back(game.templates[t.id - 1]);
        for (auto& existing : game.scenes)
            if (existing.name == name) {
                existing = std::move(scene);
                return;
            }
        game.scenes.push_back(std::move(scene));
    }

    void advance(double seconds) override {
        world_->run_for(seconds);
        frame_zero_done_ = true;
    }

    void run_frames(int frames) override {
        for (int i = 0; i < frames; ++i) {
            world_->run_until(next_frame_us());
            frame_zero_done_ = true;
        }
    }

    void restart() override {
        world_->quit();
        start(world_->game());
    }

    void kill_and_restart() override {
        world_->kill();
        start(world_->game());
    }

private:
    static constexpr int kFrameRate = 60;

    void start(sim::GameSpec game) {
        world_.reset();
        sim::WorldOptions options;
        options.frame_rate = kFrameRate;
        world_ = std::make_unique<sim::World>(classes_, std::move(game), options);
        world_->settings_store().attach_file(settings_path_);
        world_->boot();
        frame_zero_done_ = false;
    }

    // The world runs frame k at floor(k * 1e6 / rate) us, starting with frame
    // 0 at time zero; every frame at or before now has run once the world has
    // been run at all.
    [[nodiscard]] std::int64_t next_frame_us() const {
        if (!frame_zero_done_) return world_->now_us();
        const std::int64_t now = world_->now_us();
        const std::int64_t k = ((now + 1) * kFrameRate + 999'999) / 1'000'000;
        return k * 1'000'000 / kFrameRate;
    }

    platform::ClassRegistry classes_; // before world_: the world refers to it
    std::filesystem::path settings_path_;
    std::unique_ptr<sim::World> world_;
    bool frame_zero_done_ = false;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Sim, PlatformConformance,
                         ::testing::Values(HarnessFactory([] { return std::make_unique<SimHarness>(); })),
                         harness_name);

} // namespace adrelay::conformance
