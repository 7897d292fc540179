/*
 * Common reactions of the ad adapters to load, open and close events, driven by the shared
 * fillfirst value: 0 is start-up mode, 1 a run in progress, 2 a run that has its reserve.
 */
#include "adrelay/core/forms.h"

#include "adrelay/platform/engine.h"

#include <string>

namespace adrelay {

void shared::Interstitial_fillshow::set(std::int32_t& field, std::int32_t v) {
    // Writing the same value again produces no report.
    if (field == v) return;
    field = v;
    if (!engine_.reads_state()) return;
    engine_.report_state("interstitial", "fill=" + std::to_string(fill_) + " fillfirst=" + std::to_string(fillfirst_) +
                                             " fillmore=" + std::to_string(fillmore_));
}

namespace forms {

void loaded(const platform::Behaviour& self, AdSource code) {
    auto& st = interstitial(self);
    if (st.fillfirst() == 0) {
        // The code must be stored before fill3 is sent, since its handler reads it.
        st.set_fill(code);
        kit::interstitial_shown(self); // the start-up interstitial
        self.send(st.fillz, msg::fill3);
    }
    // Called in either mode: found() reads fillfirst anew and returns unless a run is in progress.
    found(self, code);
}

void found(const platform::Behaviour& self, AdSource code) {
    auto& st = interstitial(self);
    if (st.fillfirst() != 1) return;
    // Leaving 1 makes further finds in this run return early, so the first network keeps the
    // reserve.
    st.set_fillfirst(2);
    st.set_fill(code);
    self.send(self.process().get<shared::more>().moreob, msg::more_gameloadSuccess);
}

namespace {
platform::ObjectHandle remove_cover(platform::Engine& e) {
    // Only the first removal finds the cover; later ones find nothing, quietly.
    const platform::ObjectHandle cover = e.find(names::Load);
    if (!cover.empty()) e.destroy(cover);
    return cover;
}
} // namespace

platform::ObjectHandle opened(const platform::Behaviour& self) {
    if (interstitial(self).fillfirst() != 0) return {};
    return remove_cover(self.engine());
}

platform::ObjectHandle closed(const platform::Behaviour& self) {
    platform::ObjectHandle cover;
    closed(self, [&] {
        // An empty result does not overwrite a cover that was already recorded.
        if (const platform::ObjectHandle c = post_interstitial_hook(self); !c.empty()) cover = c;
    });
    return cover;
}

platform::ObjectHandle post_interstitial_hook(const platform::Behaviour& self) {
    platform::Engine& e = self.engine();
    // The banner event is sent whether or not a cover is left to remove.
    e.state_machines().send_event(e.find(names::CreateBanner), events::CreateBanner);
    return remove_cover(e);
}

} // namespace forms
} // namespace adrelay
