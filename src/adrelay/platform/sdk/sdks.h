/*
 * Gathers the network interfaces behind one abstract class, so a caller holding an Sdks reference
 * reaches each SDK through its accessor.
 */
#pragma once

#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/platform/sdk/admob.h"
#include "adrelay/platform/sdk/appbrain.h"
#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/platform/sdk/facebook.h"
#include "adrelay/platform/sdk/ironsource.h"
#include "adrelay/platform/sdk/ogury.h"
#include "adrelay/platform/sdk/pollfish.h"
#include "adrelay/platform/sdk/tapjoy.h"
#include "adrelay/platform/sdk/vungle.h"
#include "adrelay/platform/sdk/zanth_ads.h"

namespace adrelay::platform {

// Access to each ad network's SDK. Every network adds its accessor here, next
// to its interface in sdk/<network>.h.
class Sdks {
public:
    // Virtual, so deleting an implementation through an Sdks pointer runs its own destructor.
    virtual ~Sdks() = default;
    // A reference leaves no null to test for, so an implementation needs an object to return here.
    // Events are members of that object: handlers subscribed on one instance hear nothing raised
    // on another.
    virtual sdk::AdColony& adcolony() = 0;
    virtual sdk::AdMob& admob() = 0;
    virtual sdk::AppBrain& appbrain() = 0;
    virtual sdk::AppLovin& applovin() = 0;
    virtual sdk::Facebook& facebook() = 0;
    virtual sdk::IronSource& ironsource() = 0;
    virtual sdk::Ogury& ogury() = 0;
    virtual sdk::Pollfish& pollfish() = 0;
    virtual sdk::Tapjoy& tapjoy() = 0;
    virtual sdk::Vungle& vungle() = 0;
    virtual sdk::ZanthAds& zanth_ads() = 0;
};

} // namespace adrelay::platform
