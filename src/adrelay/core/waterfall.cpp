#include "adrelay/core/waterfall.h"

#include "adrelay/core/draw.h"
#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"

#include <span>
#include <string>

namespace adrelay {
namespace {

shared::more& run(const platform::Behaviour& b) { return b.process().get<shared::more>(); }

} // namespace

platform::ClassInfo more::describe() {
    return platform::ClassBuilder<more>("more")
        .method<&more::moreload>(msg::moreload)
        .method<&more::Random_notRepeat>(msg::Random_notRepeat)
        .method<&more::more_gameloadSuccess>(msg::more_gameloadSuccess)
        .field<&more::more_game>("more_game")
        .field<&more::start2>("start2")
        .with(kit::times_out<more>)
        .build();
}

void more::on_create() {
    run(*this).moreob = self();
    shuffle();
}

void more::on_start() {
    if (!engine().in_authoring_tool()) moreload();
}

void more::shuffle() {
    platform::Engine& e = engine();
    draw_not_repeating(e, std::span(a).first(static_cast<std::size_t>(num)), min, max, e.in_authoring_tool());
    std::string text;
    for (std::int32_t code : a) {
        if (!text.empty()) text += ',';
        text += std::to_string(code);
    }
    run(*this).order = std::move(text);
}

void more::Random_notRepeat() {
    forms::interstitial(*this).set_fillfirst(1);
    shuffle();
}

void more::moreload() {
    auto& r = run(*this);
    platform::Process& p = process();
    // Phase and index move on before the network is asked, so an answer that
    // arrives during the request already takes the next step.
    while (true) {
        if (r.moreNo < 3) {
            if (r.moreNo == 0) {
                r.moreNo = 1;
                send(p.get<shared::Ogury_Interstitial>().OguryOB, msg::OguryLoadInterstitial);
                return;
            }
            if (r.moreNo == 1) {
                r.moreNo = 2;
                continue;
            }
            if (r.moreNo == 2) {
                r.moreNo = 3;
                handover::request_admob_interstitial(*this);
                return;
            }
            return; // negative phase
        }
        if (r.moreNumber >= moreNumberStop) {
            // The order is used up; every further step repeats the end step.
            send(p.get<shared::AppBrainload>().AppBrainOB, msg::AppBrainLoad);
            return;
        }
        if (r.moreNumber < 0 || r.moreNumber >= static_cast<std::int32_t>(a.size())) return;
        const std::int32_t code = a[static_cast<std::size_t>(r.moreNumber.get())];
        if (code < 1 || code > 10) return; // not a network code: the run takes no further step
        r.moreNumber = r.moreNumber + 1;
        switch (static_cast<WaterfallStep>(code)) {
        case WaterfallStep::ZanthAds: send(p.get<shared::zanthadsload>().zanthOB, msg::zanthadswait); return;
        case WaterfallStep::IronSource:
            send(p.get<shared::IronSourceload>().Ironob, msg::LoadInterstitialButtonClicked);
            return;
        case WaterfallStep::Vungle: handover::load_vungle_interstitial(*this); return;
        case WaterfallStep::AppLovin: handover::preload_applovin_interstitial(*this); return;
        case WaterfallStep::Tapjoy: send(p.get<shared::TapjoyRewardedload>().Taob, msg::Tapjoyzz); return;
        case WaterfallStep::AdColony: handover::request_adcolony_interstitial(*this); return;
        }
        // 1, 2, 3 and 10 ask nobody: the next entry at once.
    }
}

void more::more_gameloadSuccess() {
    platform::Engine& e = engine();
    const platform::ObjectHandle placed = e.create(more_game);
    e.set_parent(placed, start2);
    e.set_active(placed, true);
}

template <class Self, std::int32_t Kind> void WaterfallTrigger<Self, Kind>::on_start() {
    auto& st = forms::interstitial(*this);
    // With a reserve to show, pacing and the cap may hold the trigger back:
    // then it does nothing, and the reserve waits for a later trigger.
    // Facebook's reserve is not shown by "fill3": nothing to hold back.
    const auto reserve = static_cast<AdSource>(st.fill());
    if (reserve != AdSource::None && reserve != AdSource::Facebook && !kit::interstitial_trigger(*this)) return;
    st.set_fillmore(Kind);
    this->send(st.fillz, msg::fill3);
    this->invoke(msg::Random_notRepeat, 10.0f);
    run(*this).moreNumber = 0;
    run(*this).moreNo = 0;
    this->invoke(msg::moreload, 11.0f);
}

template <class Self, std::int32_t Kind> void WaterfallTrigger<Self, Kind>::Random_notRepeat() {
    this->send(run(*this).moreob, msg::Random_notRepeat);
}

template <class Self, std::int32_t Kind> void WaterfallTrigger<Self, Kind>::moreload() {
    this->send(run(*this).moreob, msg::moreload);
}

template class WaterfallTrigger<moreshow, 1>;
template class WaterfallTrigger<moreshow2, 0>;

platform::ClassInfo close_more::describe() { return platform::ClassBuilder<close_more>("close_more").build(); }

void close_more::on_disable() {
    const platform::ObjectHandle game = engine().find(names::more_game);
    if (!game.empty()) engine().set_active(game, false);
}

} // namespace adrelay
