#pragma once

#include "adrelay/core/interstitial_state.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/show_policies.h"
#include "adrelay/platform/behaviour.h"

#include <cstdint>

// The standard answers of every interstitial adapter to its SDK, written once.
// Every step reads the shared state anew: a message sent by an earlier step
// may have changed it.
namespace adrelay::forms {

inline shared::Interstitial_fillshow& interstitial(const platform::Behaviour& self) {
    return self.process().get<shared::Interstitial_fillshow>();
}

// An interstitial of network `code` has loaded: shown at once in start-up
// mode, kept as the run's reserve during a waterfall run.
void loaded(const platform::Behaviour& self, AdSource code);

// A waterfall run has found network `code`: it becomes the reserve and the
// more-game object is placed. Nothing outside a run in progress.
void found(const platform::Behaviour& self, AdSource code);

// The network has no interstitial: in start-up mode the next network of the
// chain is started, during a run the waterfall takes its next step.
template <class StartSuccessor> void failed(const platform::Behaviour& self, StartSuccessor&& start_successor) {
    if (interstitial(self).fillfirst() == 0) start_successor();
    if (interstitial(self).fillfirst() == 1) self.send(self.process().get<shared::more>().moreob, msg::moreload);
}

// An interstitial began to show: the loading cover goes in start-up mode.
// Returns the cover it destroyed (empty when none), for adapters that keep it.
platform::ObjectHandle opened(const platform::Behaviour& self);

// An interstitial ended: the start-up ad always runs the hook and leaves
// start-up mode; a reserve ad shown by a `moreshow2` trigger runs it while
// its run has not restarted yet.
platform::ObjectHandle closed(const platform::Behaviour& self);
// The same, for an adapter whose hook is a message of its own.
template <class Hook> void closed(const platform::Behaviour& self, Hook&& hook) {
    kit::interstitial_ended(self);
    auto& st = interstitial(self);
    if (st.fillfirst() == 2 && st.fillmore() == 0) hook();
    if (st.fillfirst() == 0) {
        st.set_fillfirst(1);
        hook();
    }
}

// "CreateBanner" to the scene state machine on "CreateBanner", then the
// loading cover "Load" is destroyed. Returns the cover (empty when none).
platform::ObjectHandle post_interstitial_hook(const platform::Behaviour& self);

} // namespace adrelay::forms
