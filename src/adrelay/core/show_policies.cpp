#include "adrelay/core/show_policies.h"

#include "adrelay/core/policies.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/clock.h"
#include "adrelay/platform/engine.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace adrelay::kit {
namespace {

// What one process has shown and paid, as the policies need to know it.
struct Shows {
    explicit Shows(platform::Process& p) : policies(p) {}

    policies::Policies policies;
    std::int32_t interstitials = 0;
    // The latest start or heard end of an interstitial: the pacing window
    // runs from it. An interstitial whose end never reaches the layer still
    // keeps the next one a window away from its start.
    std::optional<std::int64_t> window_from_ticks;
    // Per network: a rewarded ad shown and not yet paid for; a payout made
    // since its offerwall or survey was last shown.
    std::map<std::string, bool, std::less<>> unpaid_show;
    std::map<std::string, bool, std::less<>> paid_since_show;
};

Shows& of(const platform::Behaviour& b) { return b.process().get<Shows>(); }

void mark_window(const platform::Behaviour& b, Shows& s) { s.window_from_ticks = b.engine().utc_now_ticks(); }

// Pays while the network's flag is `paying`, and turns it.
bool pays(const platform::Behaviour& self, std::map<std::string, bool, std::less<>>& flags, std::string_view network,
          bool paying) {
    auto it = flags.find(network);
    if (it == flags.end()) it = flags.emplace(std::string(network), false).first;
    if (it->second == paying) {
        it->second = !paying;
        return true;
    }
    self.engine().log("reward dropped: " + std::string(network) + " already paid for this show");
    return false;
}

// A reward of a shown ad pays once.
bool reward_pays(const platform::Behaviour& self, std::string_view network) {
    Shows& s = of(self);
    return !s.policies.one_reward_per_show() || pays(self, s.unpaid_show, network, true);
}

} // namespace

bool interstitial_trigger(const platform::Behaviour& trigger) {
    Shows& s = of(trigger);
    const std::optional<double> pacing = s.policies.pacing_seconds();
    const std::optional<std::int32_t> cap = s.policies.interstitials_per_session();
    if (pacing && s.window_from_ticks) {
        const std::int64_t since = trigger.engine().utc_now_ticks() - *s.window_from_ticks;
        if (static_cast<double>(since) < *pacing * platform::kTicksPerSecond) {
            trigger.engine().log(
                "paced: " + policies::seconds_text(static_cast<double>(since) / platform::kTicksPerSecond) +
                " s since the last interstitial");
            return false;
        }
    }
    if (cap && s.interstitials >= *cap) {
        trigger.engine().log("capped: " + std::to_string(s.interstitials) + " interstitials this session");
        return false;
    }
    interstitial_shown(trigger);
    return true;
}

void interstitial_shown(const platform::Behaviour& self) {
    Shows& s = of(self);
    ++s.interstitials;
    mark_window(self, s);
}

void interstitial_ended(const platform::Behaviour& self) { mark_window(self, of(self)); }

void rewarded_shown(const platform::Behaviour& self, std::string_view network) {
    Shows& s = of(self);
    if (!s.policies.one_reward_per_show()) return;
    s.unpaid_show.insert_or_assign(std::string(network), true);
}

void place_reward(const platform::Behaviour& self, std::string_view network, platform::TemplateHandle reward,
                  std::string_view name) {
    if (reward_pays(self, network)) slots::place(self, reward, name);
}

void place_reward_for_slot(const platform::Behaviour& self, std::string_view network, std::int32_t slot,
                           platform::TemplateHandle Reward, platform::TemplateHandle Reward2, std::string_view name) {
    // A slot of neither kind places nothing, so it pays for nothing either.
    if (slot != slots::A && slot != slots::B) return;
    if (reward_pays(self, network)) slots::place_for_slot(self, slot, Reward, Reward2, name);
}

void payout_shown(const platform::Behaviour& self, std::string_view network) {
    Shows& s = of(self);
    if (!s.policies.one_reward_per_show()) return;
    s.paid_since_show.insert_or_assign(std::string(network), false);
}

platform::ObjectHandle pay_out(const platform::Behaviour& self, std::string_view network, std::string_view object,
                               std::int32_t amount) {
    Shows& s = of(self);
    if (s.policies.one_reward_per_show() && !pays(self, s.paid_since_show, network, false)) return {};
    return slots::pay_out(self, object, amount);
}

} // namespace adrelay::kit
