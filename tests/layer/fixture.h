#pragma once

#include "adrelay/core/interstitial_state.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/sim/reference_game.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace adrelay::testing {

using platform::ObjectHandle;
using platform::Symbol;

// A behaviour class's name given as a template argument.
template <std::size_t N> struct ClassName {
    char text[N];
    constexpr ClassName(const char (&s)[N]) { std::copy_n(s, N, text); } // NOLINT: made from literals
};

// Stands in for a behaviour not under test (a loader still to come, the
// waterfall): it takes that behaviour's process-wide handle at creation and
// logs "probe: <message>" for each message it is given, so a test sees what
// reached it.
template <ClassName Name, class Owner, platform::ObjectHandle Owner::*Handle, const platform::Symbol&... Messages>
class StandIn : public platform::BehaviourOf<StandIn<Name, Owner, Handle, Messages...>> {
public:
    static platform::ClassInfo describe() {
        platform::ClassBuilder<StandIn> b(Name.text);
        (b.template method<&StandIn::template heard<Messages>>(Messages), ...);
        return b.build();
    }
    void on_create() override { this->process().template get<Owner>().*Handle = this->self(); }
    template <const platform::Symbol& M> void heard() { this->engine().log("probe: " + std::string(M.text())); }
};

// The waterfall, in tests of the adapters.
using MoreProbe = StandIn<"MoreProbe", shared::more, &shared::more::moreob, msg::moreload, msg::more_gameloadSuccess>;
// The IronSource loader, AdMob's start-up successor.
using IronSourceProbe = StandIn<"IronSourceProbe", shared::IronSourceload, &shared::IronSourceload::Ironob,
                                msg::LoadInterstitialButtonClicked>;
// The Tapjoy loader: Vungle's start-up successor, and where a closed
// IronSource offerwall may hand the button.
using TapjoyProbe = StandIn<"TapjoyProbe", shared::TapjoyRewardedload, &shared::TapjoyRewardedload::Taob, msg::Tapjoyzz,
                            msg::LoadTapjoyOfferwall>;

// Runs the standard interstitial forms for a network code given as the
// message's text, as an adapter's SDK handlers would.
class FormProbe : public platform::BehaviourOf<FormProbe> {
public:
    static platform::ClassInfo describe();
    void loaded(std::string_view code);
    void failed(std::string_view successor);
    void opened();
    void closed();
};

inline const Symbol probe_loaded{"probe_loaded"};
inline const Symbol probe_failed{"probe_failed"};
inline const Symbol probe_opened{"probe_opened"};
inline const Symbol probe_closed{"probe_closed"};

platform::ClassRegistry test_classes();

// A run of an example scenario in scenarios/, to its end.
std::unique_ptr<sim::World> run_example(const std::string& file);
// The lines of `wanted` that the run printed (text form), in the order it
// printed them: equal to `wanted` when every one appeared once, in order.
std::vector<std::string> printed(const sim::World& world, const std::vector<std::string>& wanted);
platform::Configuration sample_configuration();
// The sample configuration with mediation policies: {"interstitials_per_session", "2"} for
// "policies.interstitials_per_session".
platform::Configuration with_policies(std::initializer_list<std::pair<const char*, const char*>> policies);

// One network of the start-up chain: its step, the ad kind whose policy
// gives it an ad or not, and the record that says it was asked.
struct ChainStep {
    int number;
    const char* network;
    const char* kind;
    std::string asked; // "<kind> <subject> <details>", the details as their start
    [[nodiscard]] bool asked_by(const sim::TraceRecord& r) const;
};
// The chain in its order, for the sample configuration.
std::vector<ChainStep> startup_chain();
// The networks whose fakes have a callback table, in catalogue order.
std::vector<std::string> networks_with_callbacks();

// A world running the reference game with the sample configuration.
class LayerTest : public ::testing::Test {
protected:
    LayerTest() : LayerTest(sim::reference_game()) {}
    explicit LayerTest(sim::GameSpec game, sim::WorldOptions options = {},
                       platform::ClassRegistry classes = test_classes(),
                       platform::Configuration configuration = sample_configuration())
        : classes_(std::move(classes)), world(classes_, std::move(game), options, std::move(configuration)) {}

    // The scenario's answer policy for one network's ad kind.
    void policy(const char* network, const char* kind, sim::AdPolicy::Answer answer, double latency = 1.0) {
        world.fakes().set_policy(network, kind, {answer, latency});
    }
    // A callback the SDK delivers now, its arguments checked as a scenario's
    // would be.
    void deliver(const char* network, const char* callback, const sim::CallbackArgs& args = {});

    shared::Interstitial_fillshow& state() { return world.process().get<shared::Interstitial_fillshow>(); }
    template <class T> T& fields() { return world.process().get<T>(); }
    void boot() {
        world.boot();
        world.run_for(0.05); // first frame: every start hook has run
    }
    ObjectHandle obj(const char* name) { return world.find(name); }
    // Whether the child of that name (an indicator, say) is switched on.
    bool child_active(ObjectHandle parent, const char* name) {
        for (ObjectHandle h : world.objects())
            if (world.name(h) == name && world.parent(h) == parent) return world.active_self(h);
        ADD_FAILURE() << "no child " << name;
        return false;
    }
    ObjectHandle spawn_probe(const char* cls) {
        return world.spawn(sim::object(std::string(cls) + " probe", {sim::behaviour(cls)}));
    }
    // The trace lines from record `from` on, without their times.
    std::vector<std::string> lines(std::size_t from = 0) const;
    std::size_t mark() const { return const_cast<sim::World&>(world).trace().records().size(); }
    bool saw(const std::string& kind, const std::string& subject, const std::string& details, std::size_t from = 0);
    int count(const std::string& kind, const std::string& subject, const std::string& details, std::size_t from = 0);

private:
    platform::ClassRegistry classes_;

protected:
    sim::World world;
};

// The text of every record of a whole run of a file in scenarios/.
struct ScenarioRun {
    explicit ScenarioRun(const std::string& file);
    [[nodiscard]] bool has(const std::string& line) const;
    // How many lines hold `part`.
    [[nodiscard]] std::ptrdiff_t counted(const std::string& part) const;
    std::vector<std::string> lines;
};

} // namespace adrelay::testing
