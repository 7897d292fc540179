#pragma once

// The policies that act when an ad is shown and when it pays (policies.h):
// interstitial pacing and the cap on interstitials at the show triggers, and
// one reward per show at the reward placing. Adapters tell the kit what they
// show and what ended; the triggers and the reward placing ask it. Without
// those policies every question here answers yes and nothing is recorded.

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"

#include <cstdint>
#include <string_view>

namespace adrelay::kit {

// --- interstitials ------------------------------------------------------------------

// An interstitial show trigger is about to show an interstitial: false when
// that would come inside the pacing window (`paced: 12.400 s since the last
// interstitial`) or past the cap (`capped: 6 interstitials this session`),
// and the trigger then does nothing at all, keeping the reserve for a later
// one. True counts the show.
bool interstitial_trigger(const platform::Behaviour& trigger);

// An interstitial came on screen other than through a show trigger (the
// start-up interstitial, Ogury's first ad): it counts, and the pacing window
// runs from it until its end is heard.
void interstitial_shown(const platform::Behaviour& self);

// The end of an interstitial was heard: the pacing window runs from now.
void interstitial_ended(const platform::Behaviour& self);

// --- rewards -------------------------------------------------------------------------

// A rewarded ad of the network was shown (asked of its SDK, or, for a
// network the layer never shows itself, heard to open).
void rewarded_shown(const platform::Behaviour& self, std::string_view network);

// Places a reward of the network, as slots::place and slots::place_for_slot
// do, unless one reward per show is on and the network has paid since its
// last shown rewarded ad (`reward dropped: <network> already paid for this
// show`).
void place_reward(const platform::Behaviour& self, std::string_view network, platform::TemplateHandle reward,
                  std::string_view name = {});
void place_reward_for_slot(const platform::Behaviour& self, std::string_view network, std::int32_t slot,
                           platform::TemplateHandle Reward, platform::TemplateHandle Reward2,
                           std::string_view name = {});

// The network's offerwall or survey was shown.
void payout_shown(const platform::Behaviour& self, std::string_view network);

// Pays an offerwall or survey amount as slots::pay_out does, unless one
// reward per show is on and the network has paid since its offerwall or
// survey was last shown. Returns the object paid into, empty when none.
platform::ObjectHandle pay_out(const platform::Behaviour& self, std::string_view network, std::string_view object,
                               std::int32_t amount);

} // namespace adrelay::kit
