#pragma once

// The process-wide fields that one class owns and others read or write, for
// every owner, whatever order the owners are built in. A class reaches its own
// or another's with `process().get<shared::Owner>()`; each struct is made on
// first use in that process, from its class initialisation values.

#include "adrelay/core/config.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/platform/sdk/ogury.h"

#include <cstdint>
#include <string>
#include <vector>

namespace adrelay::shared {

using platform::ObjectHandle;
using platform::Process;

struct more {
    std::int32_t moreNo = 0;
    std::int32_t moreNumber = 0;
    ObjectHandle moreob;
};

struct zanthadsload {
    explicit zanthadsload(Process& p) : ZanthID(p.get<Ads_ALL>().ZanthID) {}
    ObjectHandle zanthOB;
    std::string ZanthID;
    std::int32_t ZanthReAB = 0;
    bool StartappRewardFail = false;
};

struct FBload {
    explicit FBload(Process& p) {
        const Ads_ALL& a = p.get<Ads_ALL>();
        FBBanner = a.FBBanner;
        FBBanner2 = a.FBBanner2;
        FBBanner3 = a.FBBanner3;
        FBInterstitial = a.FBInterstitial;
        FBInterstitial2 = a.FBInterstitial2;
        FBInterstitial3 = a.FBInterstitial3;
        FBRewarded = a.FBRewarded;
        FBRewarded2 = a.FBRewarded2;
    }
    ObjectHandle FBob;
    std::string FBBanner, FBBanner2, FBBanner3;
    std::string FBInterstitial, FBInterstitial2, FBInterstitial3;
    std::string FBRewarded, FBRewarded2;
};

struct IronSourceload {
    explicit IronSourceload(Process& p) : appKey(p.get<Ads_ALL>().appKey) {}
    ObjectHandle Ironob;
    std::string appKey;
    std::int32_t IronSourceReAB = 0;
    bool IronSourceOfferwallOX = false;
};

struct TapjoyRewardedload {
    explicit TapjoyRewardedload(Process& p) : TapjoyID(p.get<Ads_ALL>().TapjoyID) {}
    ObjectHandle Taob;
    std::string TapjoyID;
    std::int32_t TapjoyReAB = 0;
    std::int32_t Offerwall_12show = 1;
    bool TapjoyOfferwallOX = false;
};

struct Ogury_Interstitial {
    explicit Ogury_Interstitial(Process& p) {
        const Ads_ALL& a = p.get<Ads_ALL>();
        Oginit = a.Oginit;
        OgInterstitial = a.OgInterstitial;
        OgRewarded = a.OgRewarded;
    }
    platform::sdk::OguryInterstitial presageInterstitial; // created at start
    ObjectHandle OguryOB;
    bool oguryFirst = false;
    bool oguryTwo = false;
    std::string Oginit, OgInterstitial, OgRewarded;
    bool AdmobLoadone = false;
};

struct OguryLoadreward {
    ObjectHandle OguryOBBB;
    bool OguryRewardFail = false;
};

struct AppBrainload {
    ObjectHandle AppBrainOB;
};

struct AdMobBannerInterstitial {
    ObjectHandle AdMobOB;
};

struct AdColonyload {
    ObjectHandle AdcolonyOB;
    platform::sdk::AdColonyAd InterstitialAd;
    bool Adclolnyfail = false;
    bool InMobiRewardFail = false;
    std::int32_t AdcolonyReAB = 0;
};

struct Applovinload {
    ObjectHandle applovinOB;
    std::int32_t ApplovinReAB = 0;
};

struct Vungleload {
    explicit Vungleload(Process& p) {
        const Ads_ALL& a = p.get<Ads_ALL>();
        VungleID1 = a.VungleID1;
        VungleID2 = a.VungleID2;
        VungleID3 = a.VungleID3;
    }
    ObjectHandle vungleOB;
    std::string VungleID1, VungleID2, VungleID3;
    // Built by the loader at creation: the rewarded placement first, then the
    // interstitial placement.
    std::vector<std::string> placementIdList;
    // Placement 1 of the list: the interstitial placement.
    [[nodiscard]] const std::string& interstitial_placement() const {
        return placementIdList.size() > 1 ? placementIdList[1] : VungleID3;
    }
    std::int32_t vungleReAB = 0;
    bool vunglefail = false;
};

struct AdMobBanner {
    ObjectHandle AdMobBannerOb1;
    bool applovin_Banner = false;
    bool More_Banner = false;
};

struct AdMobBanner2 {
    ObjectHandle AdMobBannerOb2;
    bool applovin_Banner2 = false;
    bool More_Banner2 = false;
    bool IronSourceBanner2 = false;
};

// AdColony's identifiers.
struct Constants {
    explicit Constants(Process& p);
    std::string AppID, InterstitialZoneID, CurrencyZoneID;
    std::string AdViewZoneID; // held outside Ads_ALL; no behaviour uses it
};

struct PollfishLoad {
    std::string apiKey; // copied from Ads_ALL each time the loader is enabled
};

} // namespace adrelay::shared
