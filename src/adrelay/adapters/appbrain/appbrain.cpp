#include "adrelay/adapters/appbrain/appbrain.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::AppBrain;

shared::AppBrainload& fields(const platform::Behaviour& b) { return b.process().get<shared::AppBrainload>(); }

} // namespace

platform::ClassInfo AppBrainload::describe() {
    using L = AppBrainload;
    return platform::ClassBuilder<L>("AppBrainload")
        .method<&L::AppBrainLoad>(msg::AppBrainLoad)
        .method<&L::AppBrainLoad2>(msg::AppBrainLoad2)
        .method<&L::AppBrainShow>(msg::AppBrainShow)
        .method<&L::AppBrainLoad3>(msg::AppBrainLoad3)
        .method<&L::aaa22>(msg::aaa22)
        .field<&L::aaa2>("aaa2")
        .build();
}

void AppBrainload::on_create() { fields(*this).AppBrainOB = self(); }

void AppBrainload::on_start() { engine().sdks().appbrain().initialize(); }

// The start-up chain's end step shows at once, as the dispatcher does.
void AppBrainload::AppBrainLoad2() {
    AppBrainShow();
    if (fields(*this).AppBrainBool) kit::interstitial_shown(*this);
}

void AppBrainload::AppBrainShow() {
    invoke(msg::AppBrainLoad3, 1.0f);
    fields(*this).AppBrainBool = engine().sdks().appbrain().show_interstitial();
}

void AppBrainload::AppBrainLoad3() {
    auto& f = fields(*this);
    // The SDK never says when its ad ends: a shown ad counts as ended now.
    if (f.AppBrainBool)
        forms::closed(*this);
    else
        aaa22();
    f.AppBrainint = f.AppBrainint + 1;
}

void AppBrainload::AppBrainLoad() {
    auto& f = fields(*this);
    if (f.AppBrainint == 0) {
        // Never tried yet: taken as having an ad; the show comes with the
        // next trigger.
        forms::found(*this, kCode);
        f.AppBrainint = f.AppBrainint + 1;
    } else if (f.AppBrainBool) {
        forms::found(*this, kCode);
    } else if (forms::interstitial(*this).fillfirst() == 1) {
        aaa22();
    }
}

void AppBrainload::aaa22() { engine().set_active(aaa2, true); }

void register_appbrain(platform::ClassRegistry& registry) { registry.add<AppBrainload>(); }

} // namespace adrelay
