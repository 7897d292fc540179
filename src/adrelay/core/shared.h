#pragma once

// The process-wide fields that one class owns and others read or write, for
// every owner, whatever order the owners are built in. A class reaches its own
// or another's with `process().get<shared::Owner>()`; each struct is made on
// first use in that process, from its class initialisation values.

#include "adrelay/core/config.h"
#include "adrelay/core/reported.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/platform/sdk/admob.h"
#include "adrelay/platform/sdk/ogury.h"
#include "adrelay/platform/sdk/tapjoy.h"
#include "adrelay/platform/sdk/vungle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace adrelay::shared {

using platform::ObjectHandle;
using platform::Process;

struct more : Reporter {
    explicit more(Process& p) : Reporter(p, "waterfall") {}
    Reported<std::int32_t> moreNo{*this, "moreNo"};         // phase: 0 Ogury next, 3 the shuffled order
    Reported<std::int32_t> moreNumber{*this, "moreNumber"}; // index into the shuffled order
    // The latest shuffled order, kept for the trace only.
    Reported<std::string> order{*this, "order"};
    ObjectHandle moreob;
};

struct zanthadsload : Reporter {
    explicit zanthadsload(Process& p) : Reporter(p, "zanthadsload"), ZanthID(p.get<Ads_ALL>().ZanthID) {}
    ObjectHandle zanthOB;
    std::string ZanthID;
    Reported<std::int32_t> ZanthReAB{*this, "ZanthReAB"};
    Reported<bool> StartappRewardFail{*this, "StartappRewardFail"};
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

struct IronSourceload : Reporter {
    explicit IronSourceload(Process& p) : Reporter(p, "IronSourceload"), appKey(p.get<Ads_ALL>().appKey) {}
    ObjectHandle Ironob;
    std::string appKey;
    Reported<std::int32_t> IronSourceReAB{*this, "IronSourceReAB"};
    Reported<bool> IronSourceOfferwallOX{*this, "IronSourceOfferwallOX"};
};

struct TapjoyRewardedload : Reporter {
    explicit TapjoyRewardedload(Process& p) : Reporter(p, "TapjoyRewardedload"), TapjoyID(p.get<Ads_ALL>().TapjoyID) {}
    ObjectHandle Taob;
    std::string TapjoyID;
    Reported<bool> TapjoyConnect{*this, "TapjoyConnect"}; // the SDK connected; never set back
    Reported<std::int32_t> TapjoyReAB{*this, "TapjoyReAB"};
    platform::sdk::TapjoyPlacement Interstitial; // made when the SDK connects
    // 1: the offerwall button opens Tapjoy's wall, 2: IronSource's.
    Reported<std::int32_t> Offerwall_12show{*this, "Offerwall_12show", 1};
    Reported<bool> TapjoyOfferwallOX{*this, "TapjoyOfferwallOX"}; // a Tapjoy wall is loaded and ready
};

struct Ogury_Interstitial : Reporter {
    explicit Ogury_Interstitial(Process& p) : Reporter(p, "Ogury_Interstitial") {
        const Ads_ALL& a = p.get<Ads_ALL>();
        Oginit = a.Oginit;
        OgInterstitial = a.OgInterstitial;
        OgRewarded = a.OgRewarded;
    }
    platform::sdk::OguryInterstitial presageInterstitial; // created at start
    ObjectHandle OguryOB;
    Reported<bool> oguryFirst{*this, "oguryFirst"};
    Reported<bool> oguryTwo{*this, "oguryTwo"};
    std::string Oginit, OgInterstitial, OgRewarded;
    Reported<bool> AdmobLoadone{*this, "AdmobLoadone"};
};

struct OguryLoadreward : Reporter {
    explicit OguryLoadreward(Process& p) : Reporter(p, "OguryLoadreward") {}
    ObjectHandle OguryOBBB;
    platform::sdk::OguryOptinVideo presageOptinVideo; // created at start
    Reported<bool> OguryRewardFail{*this, "OguryRewardFail"};
    // Rewards placed since the last reset; a reward is placed only at 0.
    Reported<std::int32_t> oguryRewardedint{*this, "oguryRewardedint"};
};

struct AppBrainload : Reporter {
    explicit AppBrainload(Process& p) : Reporter(p, "AppBrainload") {}
    ObjectHandle AppBrainOB;
    Reported<bool> AppBrainBool{*this, "AppBrainBool"};       // the latest show call showed an interstitial
    Reported<std::int32_t> AppBrainint{*this, "AppBrainint"}; // checks so far: judged shows, the first end step
};

struct AdMobBannerInterstitial {
    ObjectHandle AdMobOB;
};

struct AdColonyload : Reporter {
    explicit AdColonyload(Process& p) : Reporter(p, "AdColonyload") {}
    ObjectHandle AdcolonyOB;
    platform::sdk::AdColonyAd InterstitialAd; // the filled interstitial-zone ad "fill3" shows for AdColony
    platform::sdk::AdColonyAd RewardedAd;     // the filled rewarded-zone ad the slot triggers show
    Reported<bool> Adclolnyfail{*this, "Adclolnyfail"};
    Reported<bool> InMobiRewardFail{*this, "InMobiRewardFail"};
    Reported<std::int32_t> AdcolonyReAB{*this, "AdcolonyReAB"};
};

struct Applovinload : Reporter {
    explicit Applovinload(Process& p) : Reporter(p, "Applovinload") {}
    ObjectHandle applovinOB;
    Reported<std::int32_t> ApplovinReAB{*this, "ApplovinReAB"};
    // Whole seconds since 1970-01-01 00:00 UTC when a show trigger last asked
    // for a rewarded video.
    Reported<std::int64_t> currentTimeMillis2{*this, "currentTimeMillis2"};
};

struct Vungleload : Reporter {
    explicit Vungleload(Process& p) : Reporter(p, "Vungleload") {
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
    // Placement 0 of the list: the rewarded placement. Before a loader has
    // built the list, the identifier it will hold there.
    [[nodiscard]] const std::string& rewarded_placement() const {
        return placementIdList.empty() ? VungleID2 : placementIdList[0];
    }
    // Placement 1 of the list: the interstitial placement.
    [[nodiscard]] const std::string& interstitial_placement() const {
        return placementIdList.size() > 1 ? placementIdList[1] : VungleID3;
    }
    // What every play call passes, whichever placement it plays.
    [[nodiscard]] static platform::sdk::Vungle::Options play_options() { return {{"orientation", false}}; }
    Reported<std::int32_t> vungleReAB{*this, "vungleReAB"};
    Reported<bool> vunglefail{*this, "vunglefail"}; // Vungle is the start-up candidate
    // Placement 1 was reported playable and that ad has not finished yet.
    Reported<bool> vunglefail2{*this, "vunglefail2"};
};

// A banner controller's AdMob banners by scene banner id, and the one its
// ShowBanner last took or made. Each controller class has its own.
struct AdMobBannerRegistry {
    // An AdMob banner of a scene banner id. One destroyed after a failed load
    // stays, marked, so that nothing asks the SDK about it again.
    struct Registered {
        platform::sdk::AdMobBannerView view;
        bool destroyed = false;
    };
    using Registry = std::map<std::string, Registered, std::less<>>;
    platform::sdk::AdMobBannerView banner; // the one ShowBanner last took or made
    // Made on first use, never emptied.
    Registry& registeredBanners() {
        if (!_registeredBanners) _registeredBanners.emplace();
        return *_registeredBanners;
    }
    std::optional<Registry> _registeredBanners;
};

// The primary banner's cascade: Facebook, AdMob, IronSource, AppLovin, then
// the house banner. Mode 1 and mode 3 have flags of their own but for
// AppLovin; the flags only move forward.
struct AdMobBanner : Reporter, AdMobBannerRegistry {
    explicit AdMobBanner(Process& p) : Reporter(p, "AdMobBanner") {}
    ObjectHandle AdMobBannerOb1;
    Reported<bool> FB_Banner{*this, "FB_Banner", true};
    Reported<bool> ADMOBBanner{*this, "ADMOBBanner"};
    Reported<bool> IronSourceBanner{*this, "IronSourceBanner"};
    Reported<bool> applovin_Banner{*this, "applovin_Banner"};
    Reported<bool> More_Banner{*this, "More_Banner"}; // set by the AppLovin loader
    Reported<bool> FB_Banner3{*this, "FB_Banner3", true};
    Reported<bool> ADMOBBanner3{*this, "ADMOBBanner3"};
    Reported<bool> IronSourceBanner3{*this, "IronSourceBanner3"};
};

struct Banner3 : Reporter {
    explicit Banner3(Process& p) : Reporter(p, "Banner3") {}
    Reported<bool> Banner3TOP{*this, "Banner3TOP"}; // a Banner3 has started and none has gone since
};

// The secondary banner's cascade: Facebook, AdMob, AppLovin, then IronSource
// or the house banner, as the AppLovin loader decides on AppLovin's failure.
// Its flags are its own and only move forward.
struct AdMobBanner2 : Reporter, AdMobBannerRegistry {
    explicit AdMobBanner2(Process& p) : Reporter(p, "AdMobBanner2") {}
    ObjectHandle AdMobBannerOb2;
    Reported<bool> FB_Banner2{*this, "FB_Banner2", true};
    Reported<bool> ADMOBBanner2{*this, "ADMOBBanner2"};
    Reported<bool> applovin_Banner2{*this, "applovin_Banner2"};
    Reported<bool> More_Banner2{*this, "More_Banner2"};
    Reported<bool> IronSourceBanner2{*this, "IronSourceBanner2"};
};

// AdColony's identifiers.
struct Constants {
    explicit Constants(Process& p);
    std::string AppID, InterstitialZoneID, CurrencyZoneID;
    std::string AdViewZoneID; // held outside Ads_ALL; no behaviour uses it
};

// The survey status, which other code may ask about, and the marker of a
// completed survey that the next close re-initialises the SDK for.
struct PollfishLoad : Reporter {
    explicit PollfishLoad(Process& p) : Reporter(p, "PollfishLoad") {}
    std::string apiKey;          // copied from Ads_ALL each time the loader is enabled
    std::int32_t curGridInt = 0; // never changed
    // -1 at process start and after a completion, 0 once initialised.
    Reported<std::int32_t> oldGridInt{*this, "oldGridInt", -1};
    Reported<bool> surveyOnDevice{*this, "surveyOnDevice"};
    Reported<bool> surveyCompl{*this, "surveyCompl"};
    Reported<bool> surveyRejected{*this, "surveyRejected"};

    [[nodiscard]] bool isSurveyCompleted() const { return surveyCompl; }
    [[nodiscard]] bool isSurveyReceived() const { return surveyOnDevice; }
    [[nodiscard]] bool isSurveyRejected() const { return surveyRejected; }
    void resetStatus() { set_status(false, false, false); }
    void set_status(bool on_device, bool completed, bool rejected) {
        surveyOnDevice = on_device;
        surveyCompl = completed;
        surveyRejected = rejected;
    }
};

} // namespace adrelay::shared
