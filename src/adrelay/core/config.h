#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/process.h"

#include <string>
#include <string_view>
#include <vector>

namespace adrelay {

// The 21 identifiers the networks issued for this app, read once per process
// from the configuration given to it (its class initialiser). Never written
// afterwards.
struct Ads_ALL {
    explicit Ads_ALL(platform::Process& process);

    std::string AppID;
    std::string InterstitialZoneID;
    std::string CurrencyZoneID;
    std::string FBBanner;
    std::string FBBanner2;
    std::string FBBanner3;
    std::string FBInterstitial;
    std::string FBInterstitial2;
    std::string FBInterstitial3;
    std::string FBRewarded;
    std::string FBRewarded2;
    std::string appKey;
    std::string Oginit;
    std::string OgInterstitial;
    std::string OgRewarded;
    std::string apiKey;
    std::string TapjoyID;
    std::string ZanthID;
    std::string VungleID1;
    std::string VungleID2;
    std::string VungleID3;
};

// The identifiers and addresses held outside Ads_ALL, each under the
// configuration key "<owner>.<field>" of the class that holds it. The game's
// store page, which every share button appends, is under "store.".
struct HeldIdentifiers {
    explicit HeldIdentifiers(platform::Process& process);

    std::string Applovinload_sdkKey;
    std::string TapjoyRewardedload_consent;
    std::string Constants_AdViewZoneID;
    std::string MyAppStart_appKey;
    std::string MyAppStart_uniqueUserId;
    std::string zanth_ads_example_gameId;
    std::string zanth_ads_example2_gameId;
    std::string zanth_ads_example3_gameId;
    std::string ogury2_apiKey;
    std::string ogury2_interstitial;
    std::string ogury2_rewarded;
    // The hosts of the five share endpoints, the store page's host and the
    // game's package name, and the privacy policy's whole address.
    std::string FB_host;
    std::string FB2_host;
    std::string FB3_host;
    std::string FB4_host;
    std::string FB5_host;
    std::string store_host;
    std::string store_package;
    std::string PrivacyPolicy_url;
};

namespace config {

// One value of the configuration, empty when missing.
std::string value(const platform::Configuration& configuration, std::string_view key);

// Every problem of a configuration: a missing value, a value of the wrong
// form, or an unknown key, each naming the field and the expected form. The
// values themselves are never repeated (they are keys), beyond a masked hint.
// An unknown key is quoted, printable and cut as every name from outside,
// after the place it was given at when the configuration has it.
std::vector<std::string> check(const platform::Configuration& configuration);

// "ab..." (40 characters): enough to recognise a value, too little to use it.
std::string mask(std::string_view value);

} // namespace config
} // namespace adrelay
