/*
 * Fills the class registry that scenes name behaviours from, and answers questions about a
 * configuration. Registration adds the core classes itself, then passes the same registry by
 * reference to one function per module, which adds its own. The configuration functions forward to
 * the config and policies namespaces; they take no registry and keep no state here.
 */
#include "adrelay/layer.h"

#include "adrelay/adapters/adcolony/adcolony.h"
#include "adrelay/adapters/admob/admob.h"
#include "adrelay/adapters/appbrain/appbrain.h"
#include "adrelay/adapters/applovin/applovin.h"
#include "adrelay/adapters/facebook/facebook.h"
#include "adrelay/adapters/ironsource/ironsource.h"
#include "adrelay/adapters/ogury/ogury_interstitial.h"
#include "adrelay/adapters/pollfish/pollfish.h"
#include "adrelay/adapters/tapjoy/tapjoy.h"
#include "adrelay/adapters/vungle/vungle.h"
#include "adrelay/adapters/zanth_ads/zanth_ads.h"
#include "adrelay/banners/banners.h"
#include "adrelay/core/bootstrap.h"
#include "adrelay/core/config.h"
#include "adrelay/core/dispatcher.h"
#include "adrelay/core/waterfall.h"
#include "adrelay/shell/shell.h"
#include "adrelay/testpanels/testpanels.h"

namespace adrelay {

void register_layer_classes(platform::ClassRegistry& registry) {
    registry.add<Create_load>();
    registry.add<KeepAlive2>();
    registry.add<Interstitial_fillshow>();
    registry.add<more>();
    // moreshow and moreshow2 share WaterfallTrigger but differ in Kind (1 and 0) and class name,
    // so each needs its own entry; the template has no describe() and is not added itself.
    registry.add<moreshow>();
    registry.add<moreshow2>();
    registry.add<close_more>();
    // One line per network.
    register_zanth_ads(registry);
    register_ogury(registry);
    register_admob(registry);
    register_ironsource(registry);
    register_shell(registry);
    register_appbrain(registry);
    register_banners(registry);
    register_adcolony(registry);
    register_vungle(registry);
    register_facebook(registry);
    register_pollfish(registry);
    register_applovin(registry);
    register_tapjoy(registry);
    register_testpanels(registry);
}

std::vector<std::string> check_configuration(const platform::Configuration& configuration) {
    return config::check(configuration);
}

std::vector<policies::Problem> check_policies(const platform::Configuration& configuration) {
    return policies::check(configuration);
}

// Does not run check_policies first: a caller that wants bad policy keys reported must ask for
// that separately.
policies::Switches policy_switches(const platform::Configuration& configuration) {
    return policies::switches(configuration);
}

} // namespace adrelay
