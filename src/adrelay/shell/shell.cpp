/*
 * Adds the shell's behaviour classes to the registry, one call for each concrete class. A new
 * shell behaviour needs its own line here before it can be found by name.
 */
#include "adrelay/shell/shell.h"

#include "adrelay/shell/device.h"
#include "adrelay/shell/display.h"
#include "adrelay/shell/sharing.h"

namespace adrelay {

void register_shell(platform::ClassRegistry& registry) {
    registry.add<FB>();
    registry.add<FB2>();
    registry.add<FB3>();
    registry.add<FB4>();
    registry.add<FB5>();
    registry.add<PrivacyPolicy>();
    registry.add<ESC>();
    registry.add<ESC2>();
    registry.add<portrait2>();
    registry.add<portrait3>();
    registry.add<Sleep>();
    registry.add<Touch_isEditor>();
    // The labels share a template but are separate classes, each with its own height, so each is
    // added by itself.
    registry.add<zzNumber_GUI_1>();
    registry.add<zzNumber_GUI_2>();
    registry.add<zzNumber_GUI_3>();
    registry.add<zzNumber_GUI_4>();
    registry.add<zzNumber_GUI_5>();
    registry.add<zzNumber_GUI_6>();
    registry.add<zzNumber_GUI_7>();
    registry.add<zzNumber_GUI_8>();
    registry.add<zzNumber_GUI_9>();
    registry.add<zzNumber_GUI_10>();
    registry.add<zzNumber_GUI_11>();
    registry.add<LabelLock>();
    registry.add<Random_Not_Repeat_example>();
    // Has no behaviour of its own, yet must stay registered because scene data relies on it.
    registry.add<Load123>();
}

} // namespace adrelay
