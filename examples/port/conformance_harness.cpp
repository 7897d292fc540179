// The platform conformance suite against the example port: the harness, and
// the one line that instantiates every rule's test for it.

#include "engine.h"
#include "sdks.h"

#include "adrelay/conformance/harness.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace port {
namespace {

namespace conformance = adrelay::conformance;

// Copies a test's template, children included, into the engine's own form. Members the template
// has no word for, such as a state machine, keep their defaults.
ObjectSpec to_object(const conformance::TemplateSpec& spec) {
    ObjectSpec object{.name = spec.name, .active = spec.active};
    for (const std::string& class_name : spec.behaviours)
        object.behaviours.push_back({class_name});
    for (const conformance::TemplateSpec& child : spec.children)
        object.children.push_back(to_object(child));
    return object;
}

// A file of its own for each harness, also across test programs run side by
// side.
std::filesystem::path fresh_settings_file() {
    // The random number is drawn once per process and tells test programs apart; the atomic count
    // tells apart the harnesses within one, so their files end in -0.txt, -1.txt and so on.
    static const unsigned run = std::random_device{}();
    static std::atomic<unsigned> count{0};
    return std::filesystem::temp_directory_path() /
           ("adrelay-example-conformance-" + std::to_string(run) + "-" + std::to_string(count++) + ".txt");
}

// Keeps one game and one settings file through any number of engines. Replacing the engine stands
// for a new process, so settings reach the next one through the file alone.
class ExampleHarness final : public conformance::Harness {
public:
    ExampleHarness() : settings_file_(fresh_settings_file()) { start(); }
    // The engine goes first, while its file still exists. The error_code form of remove keeps a
    // failed deletion from throwing out of the destructor.
    ~ExampleHarness() override {
        engine_.reset();
        std::error_code ignored;
        std::filesystem::remove(settings_file_, ignored);
    }

    platform::Engine& engine() override { return *engine_; }
    void register_class(const platform::ClassInfo& info) override { game_.classes.add(info); }
    platform::TemplateHandle define_template(const conformance::TemplateSpec& spec) override {
        return game_.add_template(to_object(spec));
    }
    // The scene takes copies of the templates, so it does not follow later changes to them. A
    // handle that names no template is passed over.
    void define_scene(const std::string& name, const std::vector<platform::TemplateHandle>& roots) override {
        SceneSpec scene{name, {}};
        for (const platform::TemplateHandle t : roots)
            if (const ObjectSpec* spec = game_.template_of(t)) scene.roots.push_back(*spec);
        game_.add_scene(std::move(scene));
    }
    void advance(double seconds) override { engine_->run_for(seconds); }
    void run_frames(int frames) override {
        for (int i = 0; i < frames; ++i)
            engine_->run_next_frame();
    }
    // quit runs the behaviours' on_quit hooks, where they can still save; kill_and_restart skips
    // them.
    void restart() override {
        engine_->quit();
        start();
    }
    void kill_and_restart() override {
        engine_->kill();
        start();
    }

private:
    void start() {
        // The old engine must be gone before the new one is built: assigning alone would construct
        // the second, which reads the settings file, while the first was still alive.
        engine_.reset();
        engine_ = std::make_unique<Engine>(game_, EngineOptions{.settings_file = settings_file_, .sdks = [](Engine& e) {
                                                                    return make_stand_in_sdks(e);
                                                                }});
    }

    Game game_; // the game outlives each of its processes
    std::filesystem::path settings_file_;
    std::unique_ptr<Engine> engine_;
};

} // namespace
} // namespace port

namespace adrelay::conformance {

INSTANTIATE_TEST_SUITE_P(ExamplePort, PlatformConformance,
                         ::testing::Values(HarnessFactory([] { return std::make_unique<port::ExampleHarness>(); })),
                         harness_name);

} // namespace adrelay::conformance
