#pragma once

#include "adrelay/platform/behaviour.h"

namespace adrelay {

// Turns the network code in `fill` into the call that shows that network's
// interstitial, then clears the code.
class Interstitial_fillshow : public platform::BehaviourOf<Interstitial_fillshow> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void fill3();
};

} // namespace adrelay
