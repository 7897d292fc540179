#pragma once

// What the platform conformance suite needs of a port beyond platform::Engine.
// A game team implements Harness once for its engine port, then instantiates
// the suite with a factory for it, in a test program that links
// adrelay::conformance and GTest::gtest_main:
//
//   INSTANTIATE_TEST_SUITE_P(MyPort, PlatformConformance,
//                            ::testing::Values(HarnessFactory(&make_my_port_harness)), harness_name);
//
// The simulator's own implementation is tests/conformance/sim_harness.cpp;
// examples/port/ has one for a plain main loop.

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace adrelay::conformance {

// An object template as scene data: what the game's authoring tool would hold.
// Every member has a default, so that designated initialisers may leave any out.
struct TemplateSpec {
    std::string name = {};
    bool active = true;
    std::vector<std::string> behaviours = {}; // class names, attached in this order
    std::vector<TemplateSpec> children = {};
};

// One running process of the port, driven from outside. Everything runs on
// the calling thread, except the posts the suite makes from threads of its
// own through Engine::post_to_main_loop; time is virtual and moves only when
// the suite says so.
class Harness {
public:
    Harness() = default;
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
    virtual ~Harness() = default;

    // The engine of the current process. A restart gives a new one, so callers
    // fetch it again afterwards and hold no handles across the restart.
    virtual platform::Engine& engine() = 0;

    // Makes a behaviour class known by name. Called before any template that
    // names the class is defined.
    virtual void register_class(const platform::ClassInfo& info) = 0;
    template <class T> void register_class() { register_class(T::class_info()); }

    // Adds a template to the game data. Templates, scenes and classes belong
    // to the game, not to one process: they stay defined across restarts.
    virtual platform::TemplateHandle define_template(const TemplateSpec& spec) = 0;
    // Adds a scene whose root objects are made from these templates, in order.
    virtual void define_scene(const std::string& name, const std::vector<platform::TemplateHandle>& roots) = 0;

    // Moves virtual time on by `seconds`, running every delayed call and every
    // frame that falls due on the way, each at its own time (the engine's
    // clock reads that time while it runs).
    virtual void advance(double seconds) = 0;
    // Runs the next `frames` frames, with the delayed calls due before each.
    virtual void run_frames(int frames) = 0;

    // The system asks the app to quit (quit hooks run), the process ends, and
    // a fresh process of the same game starts on the same stored settings.
    virtual void restart() = 0;
    // The process is killed with no notification at all; a fresh process
    // starts on whatever the stored settings hold on disk.
    virtual void kill_and_restart() = 0;
};

// Makes a fresh, independent process each call: two harnesses from one
// factory must share nothing, stored settings included.
using HarnessFactory = std::function<std::unique_ptr<Harness>()>;
// Shown for the parameter in failure messages in place of the factory's
// bytes; the port is the suite's prefix.
inline void PrintTo(const HarnessFactory& /*factory*/, std::ostream* os) { *os << "harness"; }
// The name of each rule's one case, so that names end in a word rather than
// an index: <port>/PlatformConformance.<rule>/harness.
inline std::string harness_name(const ::testing::TestParamInfo<HarnessFactory>& /*info*/) { return "harness"; }

// The suite. Its tests are defined in suite.cpp, which adrelay::conformance
// links into the port's test program; the port instantiates this fixture with
// its factory.
class PlatformConformance : public ::testing::TestWithParam<HarnessFactory> {
protected:
    void SetUp() override;
    void TearDown() override;

    Harness& harness() { return *harness_; }
    // Another process from the same factory, with the suite's classes
    // registered, for tests that run two side by side.
    [[nodiscard]] std::unique_ptr<Harness> make_harness() const;

private:
    std::unique_ptr<Harness> harness_;
};

} // namespace adrelay::conformance
