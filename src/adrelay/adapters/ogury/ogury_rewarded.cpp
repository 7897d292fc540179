/*
 * Requests, shows and pays for one Ogury opt-in video, and picks the network that plays when slot
 * B asks for a video. The listener's callbacks do little themselves: they send a named message to
 * the object held in OguryOBBB, whose handlers move the indicators, place the reward or pass the
 * chain on to Zanth Ads. The video object, the reward guard and the failure flags sit in
 * process-wide shared state, where the trigger reads them without knowing the loader. OguryOBBB
 * must therefore be filled before a callback, the time-out or the trigger sends to it.
 */
#include "adrelay/adapters/ogury/ogury_rewarded.h"

#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/show_policies.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <string>

namespace adrelay {
namespace {

// The shared struct has the same name as the behaviour but is a different type; the loader and the
// trigger both reach it through here.
shared::OguryLoadreward& fields(const platform::Behaviour& b) { return b.process().get<shared::OguryLoadreward>(); }

platform::sdk::Ogury& sdk(const platform::Behaviour& b) { return b.engine().sdks().ogury(); }

// The request and its answers are matched by this value, so kit::requested and kit::answer must be
// given the same one.
constexpr kit::Load kLoad{"ogury", policies::AdKind::Rewarded};

} // namespace

platform::ClassInfo OguryLoadreward::describe() {
    return platform::ClassBuilder<OguryLoadreward>("OguryLoadreward")
        .method<&OguryLoadreward::OguryLoadRewarded>(msg::OguryLoadRewarded)
        .method<&OguryLoadreward::OguryLoadRewarded2>(msg::OguryLoadRewarded2)
        .method<&OguryLoadreward::OguryShowRewarded>(msg::OguryShowRewarded)
        .method<&OguryLoadreward::oguryOO>(msg::oguryOO)
        .method<&OguryLoadreward::oguryXX>(msg::oguryXX)
        .method<&OguryLoadreward::oguryRewarded>(msg::oguryRewarded)
        .method<&OguryLoadreward::oguryRewardedint2>(msg::oguryRewardedint2)
        .with(kit::slot_a<OguryLoadreward>)
        .with(kit::times_out<OguryLoadreward>)
        .build();
}

void OguryLoadreward::on_create() { fields(*this).OguryOBBB = self(); }

void OguryLoadreward::on_start() {
    auto& f = fields(*this);
    // The ad unit comes from the interstitial loader's shared state and has to be there by now.
    // The listener is attached before the first request is queued, so that request's answers find
    // it in place.
    f.presageOptinVideo = sdk(*this).create_optin_video(process().get<shared::Ogury_Interstitial>().OgRewarded);
    sdk(*this).set_listener(f.presageOptinVideo, PresageOptinVideoImpl::bind(*this));
    invoke(msg::OguryLoadRewarded, 45.0f);
}

platform::sdk::OguryOptinVideo OguryLoadreward::video(std::string_view skipped) const {
    const auto v = fields(*this).presageOptinVideo;
    if (v.empty()) engine().log("OguryLoadreward: no opt-in video object yet; " + std::string(skipped) + " skipped");
    return v;
}

void OguryLoadreward::OguryLoadRewarded() {
    // Without a video object the method ends before kit::requested, so no time-out is armed and
    // the chain does not move on.
    const auto v = video("request");
    if (v.empty()) return;
    sdk(*this).load(v);
    // As the SDK's "not available" would: the chain turns to Zanth Ads.
    kit::requested(*this, kLoad, [this] { send(fields(*this).OguryOBBB, msg::oguryXX); });
}

void OguryLoadreward::OguryLoadRewarded2() { invoke(msg::OguryLoadRewarded, 10.0f); }

// Without a loaded video nothing happens: no reward, no fallback.
void OguryLoadreward::OguryShowRewarded() {
    // A video that is missing or not loaded must not be noted as shown, so both tests come before
    // kit::rewarded_shown.
    if (const auto v = video("show"); !v.empty() && sdk(*this).is_loaded(v)) {
        kit::rewarded_shown(*this, "ogury");
        sdk(*this).show(v);
    }
}

void OguryLoadreward::oguryOO() { slots::show(*this, O, X, true); }

// The chain turns to Zanth Ads for good; this loader's own indicators stay
// as they are.
void OguryLoadreward::oguryXX() {
    auto& zanth = process().get<shared::zanthadsload>();
    // The flag goes up before the message, so a receiver that reads it sees the new state.
    // OguryShowreward reads it too, and nothing here lowers it again.
    zanth.StartappRewardFail = true;
    send(zanth.zanthOB, msg::StartappRewardFailOX);
}

// The SDK may grant one video more than once: a grant while the guard is up
// places nothing, and every grant lowers the guard again 5 s later.
void OguryLoadreward::oguryRewarded() {
    auto& f = fields(*this);
    // With grants at 0 s and 2 s, the first finds 0, places the reward and leaves 1; the second
    // finds 1 and places nothing. The first reset comes at 5 s, so a grant at 6 s pays again.
    if (f.oguryRewardedint == 0) {
        kit::place_reward(*this, "ogury", Reward);
        f.oguryRewardedint = f.oguryRewardedint + 1;
    }
    invoke(msg::oguryRewardedint2, 5.0f);
}

void OguryLoadreward::oguryRewardedint2() { fields(*this).oguryRewardedint = 0; }

// --- the listener --------------------------------------------------------------

platform::sdk::Ogury::OptinVideoListener OguryLoadreward::PresageOptinVideoImpl::bind(OguryLoadreward& loader) {
    using platform::Callback;
    using L = OguryLoadreward;
    const auto nothing = [&loader] { return Callback<>::bind(loader, [](L&) {}); };
    const auto forward = [&loader](const platform::Symbol& message) {
        // Only the symbol's address is kept, so the message has to outlive the listener; a
        // temporary would leave a dangling pointer.
        return Callback<>::bind(loader, [m = &message](L& l) { l.send(fields(l).OguryOBBB, *m); });
    };
    // An answer to the video's load, forwarded unless it comes after its time-out.
    const auto answer = [&loader](std::string_view callback, const platform::Symbol& message) {
        return kit::answer(loader, kLoad, callback, [m = &message](L& l) { l.send(fields(l).OguryOBBB, *m); });
    };
    // Answers to a load go through kit::answer and are dropped once the time-out has passed.
    // Display, close and reward are not answers to a load and skip that check, so a reward counts
    // however long the video ran.
    return {
        .ad =
            {
                .available = kit::answer(loader, kLoad, "rewarded_available", [](L&) {}),
                .not_available = answer("rewarded_not_available", msg::oguryXX),
                .loaded = answer("rewarded_loaded", msg::oguryOO),
                .displayed = nothing(),
                .closed = forward(msg::OguryLoadRewarded2),
                .error = kit::answer<int>(
                    loader, kLoad, "rewarded_error",
                    [](L& l, int /*error code, ignored*/) { l.send(fields(l).OguryOBBB, msg::oguryXX); }),
                .not_loaded = answer("rewarded_not_loaded", msg::oguryXX),
            },
        .rewarded = Callback<platform::sdk::OguryReward>::bind(
            loader,
            [](L& l, platform::sdk::OguryReward /*ignored*/) { l.send(fields(l).OguryOBBB, msg::oguryRewarded); }),
    };
}

// --- the trigger ---------------------------------------------------------------

platform::ClassInfo OguryShowreward::describe() {
    return platform::ClassBuilder<OguryShowreward>("OguryShowreward").build();
}

void OguryShowreward::on_start() {
    // The flags are tested in chain order: while OguryRewardFail is down, Facebook is asked
    // whatever StartappRewardFail says.
    if (!fields(*this).OguryRewardFail) {
        send(process().get<shared::FBload>().FBob, msg::FBShowRewardedVideo2);
        return;
    }
    auto& zanth = process().get<shared::zanthadsload>();
    if (!zanth.StartappRewardFail) {
        send(fields(*this).OguryOBBB, msg::OguryShowRewarded);
        return;
    }
    // The slot is written before the message is sent, so that it is already known when the
    // receiver acts on it.
    zanth.ZanthReAB = slots::B;
    send(zanth.zanthOB, msg::ShowRewardedVideo);
}

// --- OGOptinVideo --------------------------------------------------------------

platform::ClassInfo OGOptinVideo::describe() {
    return platform::ClassBuilder<OGOptinVideo>("OGOptinVideo")
        .with(operations)
        .method<&OGOptinVideo::OnOptinVideoRewarded>(msg::OnOptinVideoRewarded)
        .build();
}

void OGOptinVideo::OnOptinVideoRewarded(std::string_view reward) { with_text("OnOptinVideoRewarded reward", reward); }

} // namespace adrelay
