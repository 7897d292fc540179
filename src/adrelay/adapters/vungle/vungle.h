#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/vungle.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adrelay {

// Vungle: placement 0 (the rewarded placement) for both reward slots, whose
// rewards are named "clone"; placement 1 (the interstitial placement) for the
// start-up chain while Vungle is its candidate, the waterfall and dispatcher
// code 2. Placement 1 is requested from outside; the loader answers its
// playable reports.
class Vungleload : public platform::BehaviourOf<Vungleload>,
                   public kit::SlotA,
                   public kit::SlotB,
                   public kit::TimesOut<Vungleload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;

    void vungleRewardload();

    // The SDK's events.
    void initialized();
    void ad_started(std::string_view placement);
    void ad_finished(std::string_view placement, const platform::sdk::Vungle::FinishDetails& details);
    void playable_changed(std::string_view placement, bool playable);

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed
    std::string androidAppID;
    // Keys in the order they were added, as the SDK's placement dictionary
    // keeps them: the placement list is read from it by position.
    std::vector<std::pair<std::string, bool>> placements;

private:
    // Whether an event's placement is entry 0 or 1 of the placement list.
    [[nodiscard]] bool is_rewarded(std::string_view placement) const;
    [[nodiscard]] bool is_interstitial(std::string_view placement) const;
};

// Plays placement 0 with the options of every Vungle show.
void play_rewarded(const platform::Behaviour& trigger);

template <class Self, std::int32_t Slot>
using VungleShowTrigger =
    kit::SlotSdkShowTrigger<Self, shared::Vungleload, &shared::Vungleload::vungleReAB, &play_rewarded, Slot>;

// Slot A show trigger: acts once, when it starts; no check that an ad can play.
class Vungleshow : public VungleShowTrigger<Vungleshow, slots::A> {
public:
    static platform::ClassInfo describe();
};

// Slot B show trigger.
class Vungleshow2 : public VungleShowTrigger<Vungleshow2, slots::B> {
public:
    static platform::ClassInfo describe();
};

// Makes the network's behaviours known by name.
void register_vungle(platform::ClassRegistry& registry);

} // namespace adrelay
