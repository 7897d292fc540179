/*
 * Holds the texts that behaviours, the scene, the SDKs and the stored settings must agree on,
 * sorted into four namespaces by use. `msg` has Symbols, which are sent or scheduled; `names`,
 * `events` and `keys` have plain character strings. The definitions are inline, so the source
 * files that include this header share one object per constant. Renaming an identifier touches C++
 * code only, while changing a string changes what the other side has to answer to.
 */
#pragma once

#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/platform/symbol.h"

// Every name that crosses between behaviours, the scene and the stored
// settings, written once. Call sites use these constants, so a misspelt name
// is a compile error instead of a message that silently reaches nothing.
namespace adrelay::msg {

// Named messages and delayed calls; each is also the name of the method that
// receives it.
inline const platform::Symbol fill3{"fill3"};
// These are namespace-scope objects so that a template can take one by reference as an argument,
// as the show triggers in kit.h do with `const platform::Symbol& Message`. A local automatic
// Symbol could not be used there.
inline const platform::Symbol moreload{"moreload"};
inline const platform::Symbol more_gameloadSuccess{"more_gameloadSuccess"};
inline const platform::Symbol Random_notRepeat{"Random_notRepeat"};
inline const platform::Symbol zanthadswait{"zanthadswait"};
inline const platform::Symbol zanthads{"zanthads"};
inline const platform::Symbol ShowVideo{"ShowVideo"};
inline const platform::Symbol ShowRewardedVideo{"ShowRewardedVideo"};
inline const platform::Symbol zanthadsReward{"zanthadsReward"};
inline const platform::Symbol StartappRewardFailOX{"StartappRewardFailOX"};
inline const platform::Symbol LoadInterstitial{"LoadInterstitial"};
// A 2 or 3 at the end belongs to the name and is no argument: LoadInterstitial, LoadInterstitial2
// and LoadInterstitial3 are three separate messages, each for a method of its own.
inline const platform::Symbol LoadInterstitial2{"LoadInterstitial2"};
inline const platform::Symbol LoadInterstitial3{"LoadInterstitial3"};
inline const platform::Symbol ShowInterstitial2{"ShowInterstitial2"};
inline const platform::Symbol ShowInterstitial3{"ShowInterstitial3"};
inline const platform::Symbol FBLoadRewardedVideo{"FBLoadRewardedVideo"};
inline const platform::Symbol FBLoadRewardedVideo2{"FBLoadRewardedVideo2"};
inline const platform::Symbol FBShowRewardedVideo{"FBShowRewardedVideo"};
inline const platform::Symbol FBShowRewardedVideo2{"FBShowRewardedVideo2"};
inline const platform::Symbol LoadInterstitialButtonClicked{"LoadInterstitialButtonClicked"};
inline const platform::Symbol ShowInterstitialButtonClicked{"ShowInterstitialButtonClicked"};
inline const platform::Symbol ShowRewardedVideoButtonClicked{"ShowRewardedVideoButtonClicked"};
inline const platform::Symbol ShowOfferwallButtonClicked{"ShowOfferwallButtonClicked"};
inline const platform::Symbol Tapjoyzz{"Tapjoyzz"};
inline const platform::Symbol TapjoyzzX{"TapjoyzzX"};
// Load and show are separate messages for each of the three kinds, interstitial, reward and
// offerwall, so a sender can ask for one without the other.
inline const platform::Symbol LoadTapjoyInterstitial{"LoadTapjoyInterstitial"};
inline const platform::Symbol ShowTapjoyInterstitial{"ShowTapjoyInterstitial"};
inline const platform::Symbol LoadTapjoyReward{"LoadTapjoyReward"};
inline const platform::Symbol ShowTapjoyReward{"ShowTapjoyReward"};
inline const platform::Symbol LoadTapjoyOfferwall{"LoadTapjoyOfferwall"};
inline const platform::Symbol ShowTapjoyOfferwall{"ShowTapjoyOfferwall"};
inline const platform::Symbol OguryLoadInterstitial{"OguryLoadInterstitial"};
inline const platform::Symbol OguryLoadInterstitial2{"OguryLoadInterstitial2"};
inline const platform::Symbol OguryShowInterstitial{"OguryShowInterstitial"};
inline const platform::Symbol CloseZ{"CloseZ"};
inline const platform::Symbol oguryhaveload{"oguryhaveload"};
// Distinct from AdMobLoadInterstitial further down, which has the same words in another order;
// swapping the two still compiles.
inline const platform::Symbol AdMob_InterstitialLoad{"AdMob_InterstitialLoad"};
inline const platform::Symbol OguryLoadRewarded{"OguryLoadRewarded"};
inline const platform::Symbol OguryLoadRewarded2{"OguryLoadRewarded2"};
inline const platform::Symbol OguryShowRewarded{"OguryShowRewarded"};
inline const platform::Symbol oguryOO{"oguryOO"};
inline const platform::Symbol oguryXX{"oguryXX"};
inline const platform::Symbol oguryRewarded{"oguryRewarded"};
inline const platform::Symbol oguryRewardedint2{"oguryRewardedint2"};
inline const platform::Symbol AppBrainLoad{"AppBrainLoad"};
inline const platform::Symbol AppBrainLoad2{"AppBrainLoad2"};
inline const platform::Symbol AppBrainShow{"AppBrainShow"};
inline const platform::Symbol AppBrainLoad3{"AppBrainLoad3"};
inline const platform::Symbol AdMobLoadInterstitial{"AdMobLoadInterstitial"};
inline const platform::Symbol ADMOBLoadRewardedVideo{"ADMOBLoadRewardedVideo"};
// Keep the spelling as it stands: the text is also the receiving method's name, and a method known
// by another text would not get the message.
inline const platform::Symbol AdclolnyLoadRewarded{"AdclolnyLoadRewarded"};
inline const platform::Symbol AppLovinReward{"AppLovinReward"};
inline const platform::Symbol vungleRewardload{"vungleRewardload"};
inline const platform::Symbol lovin{"lovin"};
inline const platform::Symbol irads{"irads"};
inline const platform::Symbol irads2{"irads2"};

// The kit's own delayed call: a load's time-out falling due (timeouts.h).
inline const platform::Symbol load_timeout{"load_timeout"};

// Reached by name from an SDK or from the scene only.
inline const platform::Symbol onAppLovinEventReceived{platform::sdk::AppLovin::event_message};
// Finding no C++ sender for one of these does not show that it is unused, since the call may come
// from the scene or an SDK.
inline const platform::Symbol oguryFirst2{"oguryFirst2"};
inline const platform::Symbol oguryFirst3{"oguryFirst3"};
inline const platform::Symbol aaa22{"aaa22"};
inline const platform::Symbol FB1{"FB1"};
inline const platform::Symbol FB3{"FB3"};
inline const platform::Symbol FBLoadReward{"FBLoadReward"};
inline const platform::Symbol ShowInterstitial{"ShowInterstitial"};
inline const platform::Symbol OnDestroy1{"OnDestroy1"};
inline const platform::Symbol OnDestroy2{"OnDestroy2"};
inline const platform::Symbol OnDestroy3{"OnDestroy3"};

// OGInterstitial's logging operations, reachable by name only.
inline const platform::Symbol OnAdAvailable{"OnAdAvailable"};
// One Symbol can serve both classes, because a send names the receiving object separately from the
// message.
inline const platform::Symbol OnAdClosed{"OnAdClosed"};
inline const platform::Symbol OnAdDisplayed{"OnAdDisplayed"};
inline const platform::Symbol OnAdLoaded{"OnAdLoaded"};
inline const platform::Symbol OnAdNotAvailable{"OnAdNotAvailable"};
inline const platform::Symbol OnAdNotLoaded{"OnAdNotLoaded"};
inline const platform::Symbol OnAdError{"OnAdError"};
// And OGOptinVideo's, which has these and one more.
inline const platform::Symbol OnOptinVideoRewarded{"OnOptinVideoRewarded"};

} // namespace adrelay::msg

namespace adrelay::names {

// Scene objects the layer looks up or gives a name to.
inline constexpr const char* CreateBanner = "CreateBanner";
// These are pointers to characters, so == between two of them compares addresses. Compare the text
// through std::string_view or std::string.
inline constexpr const char* Load = "Load";
inline constexpr const char* Ogury_Interstitial = "Ogury_Interstitial";
inline constexpr const char* FBInterstitial = "FBInterstitial";
inline constexpr const char* Reward14 = "Reward14";
inline constexpr const char* Reward7 = "Reward7";
inline constexpr const char* box_Touch_test = "box_Touch_test";
// The text has a space where the identifier has an underscore; the other constants in this
// namespace match their identifiers exactly.
inline constexpr const char* more_game = "more game";
inline constexpr const char* clone = "clone";

} // namespace adrelay::names

namespace adrelay::events {

// Events and integer variables of the scene state machines.
inline constexpr const char* CreateBanner = "CreateBanner";
inline constexpr const char* haveload = "haveload";
// The outcome is spelled into the name, so true and false are two constants to choose between and
// not one name with a flag.
inline constexpr const char* FB2true = "FB2true";
inline constexpr const char* FB2false = "FB2false";
inline constexpr const char* FB3true = "FB3true";
inline constexpr const char* FB3false = "FB3false";
inline constexpr const char* wallevent = "wallevent";
// Same text as names::box_Touch_test, but here it belongs to a state machine and there to a scene
// object. CreateBanner is shared in the same way; the namespaces let either use change without the
// other.
inline constexpr const char* box_Touch_test = "box_Touch_test";
inline constexpr const char* wallint = "wallint";

} // namespace adrelay::events

namespace adrelay::keys {

// Stored settings.
inline constexpr const char* FBB = "FBB";

} // namespace adrelay::keys
