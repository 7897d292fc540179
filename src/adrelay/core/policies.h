#pragma once

// The mediation policies a game team may switch on: load time-outs, pacing
// and a cap on interstitials, one reward per show. They come with the rest of
// the configuration, as plain keys under "policies." (a port sets them as it
// sets the identifiers):
//
//   policies.load_timeout_seconds.*                  every network with loads
//   policies.load_timeout_seconds.<network>          every kind of one network
//   policies.load_timeout_seconds.<network>.*        its kinds without a key of their own
//   policies.load_timeout_seconds.<network>.<kind>   one kind: interstitial, rewarded, banner
//   policies.interstitial_pacing_seconds
//   policies.interstitials_per_session
//   policies.one_reward_per_show                     true or false
//
// Seconds are decimal text ("5", "12.5"). With none of these keys the layer
// behaves exactly as it does without policies.

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/process.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::policies {

inline constexpr std::string_view kPrefix = platform::kPolicyPrefix;

enum class AdKind : std::uint8_t { Interstitial, Rewarded, Banner };
std::string_view name_of(AdKind kind);

// The networks whose loads can time out, and the kinds each one loads. A
// network missing here answers at once (Zanth Ads, AppBrain) or loads
// nothing the layer asks for (Pollfish).
struct TimedNetwork {
    std::string_view name;
    std::span<const AdKind> kinds;
};
std::span<const TimedNetwork> timed_networks();

// One problem of a policy key: the key, without "policies.", and what is
// wrong with it. `unknown`: the key's last part names nothing known; a
// message quotes it between `what` and `more` ("unknown ad kind", " of
// vungle; expected one of: ...").
struct Problem {
    std::string key;
    std::string what;
    std::string more;
    bool unknown = false;
    [[nodiscard]] std::string text() const { return what + more; }
};
// Every problem of the policy keys of a configuration; keys outside
// "policies." are not looked at.
std::vector<Problem> check(const platform::Configuration& configuration);

// Which policies a configuration switches on, as the sessions figures need
// to know.
struct Switches {
    bool load_timeouts = false;
    bool pacing = false;
    bool cap = false;
    bool one_reward_per_show = false;
    double pacing_seconds = 0; // with pacing
};
Switches switches(const platform::Configuration& configuration);

// The policies of one process, read once from its configuration (checked
// before the process starts; a value that does not read is left off).
class Policies {
public:
    explicit Policies(platform::Process& process);
    explicit Policies(const platform::Configuration& configuration);

    // Seconds a load of the network's kind may go unanswered; none: no limit.
    [[nodiscard]] std::optional<double> load_timeout(std::string_view network, AdKind kind) const;
    [[nodiscard]] bool load_timeouts() const { return !timeouts_.empty(); }
    [[nodiscard]] std::optional<double> pacing_seconds() const { return pacing_; }
    [[nodiscard]] std::optional<std::int32_t> interstitials_per_session() const { return cap_; }
    [[nodiscard]] bool one_reward_per_show() const { return one_reward_; }

private:
    // The load_timeout_seconds keys, by what follows "load_timeout_seconds.".
    std::map<std::string, double, std::less<>> timeouts_;
    std::optional<double> pacing_;
    std::optional<std::int32_t> cap_;
    bool one_reward_ = false;
};

// Seconds as the policies' records write them, "12.400".
std::string seconds_text(double seconds);

} // namespace adrelay::policies
