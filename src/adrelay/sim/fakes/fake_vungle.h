#pragma once

#include "adrelay/platform/sdk/vungle.h"
#include "adrelay/sim/fakes.h"

#include <map>
#include <string>
#include <string_view>

namespace adrelay::sim {

// Started, it reports initialised after the policy of the kind "init" (a fill
// reports it; no fill or never, nothing). Once initialised, a request for a
// placement is answered from the policy of the placement's kind: a fill
// reports it playable, a no fill not playable. A request before the SDK has
// reported initialised is not answered. Playing a playable placement reports
// it not playable, then started, and when the viewer is done finished, with a
// completed view when it was watched to its end; playing one that cannot play
// does nothing.
//
// Its placements are the configured rewarded placement (kind "rewarded") and
// interstitial placement (kind "interstitial"); scripts and the trace name
// them by their kinds, as any other id is never shown in full. A scripted
// playable report is what the next play goes by, and a scripted initialised
// report lets requests be answered.
class FakeVungle final : public FakeNetwork, public platform::sdk::Vungle {
public:
    explicit FakeVungle(World& world);
    static const NetworkInfo& describe();

    void initialize(std::string_view app_id) override;
    void update_consent(Consent status, std::string_view message_version) override;
    void load_ad(std::string_view placement) override;
    void play_ad(const Options& options, std::string_view placement) override;

private:
    // The kind of a configured placement id ("rewarded", "interstitial"), or
    // empty for any other id.
    [[nodiscard]] std::string_view kind_of(std::string_view placement) const;
    // The configured id of a kind.
    [[nodiscard]] std::string_view id_of(std::string_view kind) const;
    // How the trace names a placement: its kind, or the id masked.
    [[nodiscard]] std::string label(std::string_view placement) const;

    bool started_ = false;
    bool initialized_ = false;
    std::map<std::string, bool, std::less<>> playable_; // by placement id
};

} // namespace adrelay::sim
