/*
 * Builds the worlds the layer tests run in and makes their traces comparable. A test sends a
 * message or delivers an SDK callback, the world appends records to its trace, and the helpers
 * here read those records back as text or by kind, subject and details. The caller takes the
 * trace's length before acting and passes it as `from`; without it, records of the boot count too.
 * Example scenarios run to their end first and are read afterwards.
 */
#include "fixture.h"

#include "adrelay/core/forms.h"
#include "adrelay/layer.h"
#include "adrelay/platform/configuration.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <algorithm>
#include <string>

namespace adrelay::testing {

platform::ClassInfo FormProbe::describe() {
    return platform::ClassBuilder<FormProbe>("FormProbe")
        .method<&FormProbe::loaded>(probe_loaded)
        .method<&FormProbe::failed>(probe_failed)
        .method<&FormProbe::opened>(probe_opened)
        .method<&FormProbe::closed>(probe_closed)
        .build();
}

// The text must begin with a number: std::stoi throws otherwise, and ignores what follows the
// digits. "4" becomes AdSource{4}.
void FormProbe::loaded(std::string_view code) { forms::loaded(*this, AdSource{std::stoi(std::string(code))}); }

// The successor goes in as a closure, so its log line appears only if the form starts it. The
// closure refers to this call's argument and must not outlive the call.
void FormProbe::failed(std::string_view successor) {
    forms::failed(*this, [&] { engine().log("probe: start " + std::string(successor)); });
}

void FormProbe::opened() { forms::opened(*this); }

void FormProbe::closed() { forms::closed(*this); }

platform::ClassRegistry test_classes() {
    platform::ClassRegistry r = sim::all_classes();
    r.add<MoreProbe>();
    r.add<FormProbe>();
    r.add<IronSourceProbe>();
    r.add<TapjoyProbe>();
    return r;
}

platform::Configuration sample_configuration() { return sim::load_configuration(sim::default_config_path()); }

platform::Configuration with_policies(std::initializer_list<std::pair<const char*, const char*>> policies) {
    platform::Configuration c = sample_configuration();
    for (const auto& [k, v] : policies)
        c.set(std::string("policies.") + k, v);
    return c;
}

// A failed ASSERT leaves this helper but not the calling test, which goes on without the callback
// having been delivered.
void LayerTest::deliver(const char* network, const char* callback, const sim::CallbackArgs& args) {
    const sim::NetworkInfo* info = sim::FakeSdks::find(network);
    ASSERT_NE(info, nullptr) << network;
    const sim::CallbackSpec* spec = info->callback(callback);
    ASSERT_NE(spec, nullptr) << network << " " << callback;
    std::string key;
    const auto problem = sim::check_args(*spec, args, &key);
    ASSERT_FALSE(problem) << callback << " " << key << ": " << *problem;
    world.fakes().network(network)->deliver(callback, args);
}

std::unique_ptr<sim::World> run_example(const std::string& file) {
    return sim::run_scenario(
        sim::load_scenario(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/" + file, sim::all_classes()),
        sim::all_classes());
}

// The result follows the trace, not `wanted`, and a line printed twice is kept twice. Wanted lines
// need their time in front, as in "26.000 create RewardB".
std::vector<std::string> printed(const sim::World& world, const std::vector<std::string>& wanted) {
    std::vector<std::string> seen;
    for (const auto& r : const_cast<sim::World&>(world).trace().records())
        if (std::string line = sim::format_text(r); std::find(wanted.begin(), wanted.end(), line) != wanted.end())
            seen.push_back(std::move(line));
    return seen;
}

// The space after the kind is added even when the subject is empty, so a log record reads "log
// probe: moreload" with two spaces. Empty details add nothing: "destroy Load".
std::vector<std::string> LayerTest::lines(std::size_t from) const {
    std::vector<std::string> out;
    const auto& records = const_cast<sim::World&>(world).trace().records();
    for (std::size_t i = from; i < records.size(); ++i) {
        const auto& r = records[i];
        std::string& line = out.emplace_back(r.kind);
        (line += ' ') += r.subject;
        if (!r.details.empty()) (line += ' ') += r.details;
    }
    return out;
}

int LayerTest::count(const std::string& kind, const std::string& subject, const std::string& details,
                     std::size_t from) {
    const auto& records = world.trace().records();
    int n = 0;
    for (std::size_t i = from; i < records.size(); ++i)
        if (records[i].kind == kind && records[i].subject == subject && records[i].details == details) ++n;
    return n;
}

bool LayerTest::saw(const std::string& kind, const std::string& subject, const std::string& details, std::size_t from) {
    return count(kind, subject, details, from) > 0;
}

// The world is gone when the constructor ends; `lines` holds its own text.
ScenarioRun::ScenarioRun(const std::string& file) {
    const auto s = sim::load_scenario(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/" + file, sim::all_classes());
    const auto world = sim::run_scenario(s, sim::all_classes());
    for (const auto& r : world->trace().records())
        lines.push_back(sim::format_text(r));
}

bool ScenarioRun::has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A line holding `part` twice counts once, and an empty `part` matches every line.
std::ptrdiff_t ScenarioRun::counted(const std::string& part) const {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The start must end at a word boundary: "sdk ogury load ad 1" matches that line or one going on
// with a space, but not "sdk ogury load ad 12". Indexing is in range, since starts_with has passed
// and the sizes differ.
bool ChainStep::asked_by(const sim::TraceRecord& r) const {
    const std::string line = std::string(r.kind) + " " + std::string(r.subject) + " " + std::string(r.details);
    return line.starts_with(asked) && (line.size() == asked.size() || line[asked.size()] == ' ');
}

std::vector<ChainStep> startup_chain() {
    // Copied while the temporary configuration still lives. The expected AdColony record masks the
    // zone, so it follows the configured value without spelling it out.
    const std::string zone(sample_configuration().get("InterstitialZoneID").value());
    return {
        {1, "ogury", "interstitial", "sdk ogury load ad 1"},
        {3, "facebook", "interstitial", "message FBInterstitial LoadInterstitial"},
        {4, "admob", "interstitial", "sdk admob request_interstitial"},
        {5, "ironsource", "interstitial", "sdk ironsource load_interstitial"},
        {6, "zanth_ads", "video", "sdk zanth_ads is_ready video"},
        {7, "applovin", "*", "sdk applovin preload_interstitial"},
        {8, "vungle", "interstitial", "sdk vungle load_ad placement=interstitial"},
        {9, "tapjoy", "Interstitial", "sdk tapjoy request_content Interstitial"},
        {10, "adcolony", "interstitial", "sdk adcolony request zone=" + platform::mask_secret(zone)},
        {11, "appbrain", "interstitial", "sdk appbrain show_interstitial"},
    };
}

std::vector<std::string> networks_with_callbacks() {
    std::vector<std::string> out;
    for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
        if (!n->callbacks.empty()) out.push_back(n->name);
    return out;
}

} // namespace adrelay::testing
