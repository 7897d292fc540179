#pragma once

#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/platform/sdk/ironsource.h"

// Requests that one component makes of another network's SDK, written once,
// each with the failure its SDK would report should it time out.
namespace adrelay::handover {

inline constexpr kit::Load kAdMobInterstitial{"admob", policies::AdKind::Interstitial};
inline constexpr kit::Load kAppLovinInterstitial{"applovin", policies::AdKind::Interstitial};
inline constexpr kit::Load kAppLovinBanner{"applovin", policies::AdKind::Banner};
inline constexpr kit::Load kVungleInterstitial{"vungle", policies::AdKind::Interstitial};
inline constexpr kit::Load kAdColonyInterstitial{"adcolony", policies::AdKind::Interstitial};
inline constexpr kit::Load kIronSourceBanner{"ironsource", policies::AdKind::Banner};

// An AdColony interstitial for the interstitial zone, with no ad options.
// The ad stored from an earlier answer is let go first, so that "fill3" can
// only show the answer to this request.
void request_adcolony_interstitial(const platform::Behaviour& self);
// The AdMob interstitial.
void request_admob_interstitial(const platform::Behaviour& self);
// An AppLovin interstitial for the default zone.
void preload_applovin_interstitial(const platform::Behaviour& self);
// The AppLovin banner, loaded and shown at `position`.
void show_applovin_banner(const platform::Behaviour& self, platform::sdk::AppLovin::BannerPosition position);
// Vungle's interstitial placement.
void load_vungle_interstitial(const platform::Behaviour& self);
// The IronSource banner, of the smart size, at `position`.
void load_ironsource_banner(const platform::Behaviour& self, platform::sdk::IronSource::BannerPosition position);

} // namespace adrelay::handover
