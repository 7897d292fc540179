#pragma once

#include "adrelay/platform/engine.h"
#include "adrelay/platform/gui.h"
#include "adrelay/platform/types.h"

#include <string>
#include <string_view>

namespace adrelay::testpanels {

// The panels are laid out for a screen of 240 x 210 GUI units, scaled up to
// the real screen but never more than 4 times, so they stay legible on a
// small phone and do not sprawl over a tablet.
struct PanelLayout {
    float scale = 1;
    float button_width = 0;
};
PanelLayout panel_layout(platform::ScreenSize screen);

// Sets the GUI matrix for the screen; gives the width of the panel's buttons.
float begin_panel(platform::Engine& engine);

// "Interstitial Ad Ready: True"
std::string flag_text(std::string_view text, bool value);

} // namespace adrelay::testpanels
