/*
 * Fits the panels to the screen: one scale for both axes goes into the GUI matrix, and the button
 * width is given in the units that the matrix then enlarges.
 */
#include "adrelay/testpanels/panel.h"

#include <algorithm>

namespace adrelay::testpanels {

PanelLayout panel_layout(platform::ScreenSize screen) {
    const auto width = static_cast<float>(screen.width);
    const auto height = static_cast<float>(screen.height);
    const float scale = std::min(4.0f, std::min(width / 240.0f, height / 210.0f));
    // A screen of no size would divide by zero below; draw at scale 1.
    if (!(scale > 0)) return {1, width - 30};
    // 480 x 800 gives min(4, 2, 3.81) = 2, then a width of 240 - 30 = 210.
    return {scale, static_cast<float>(static_cast<int>(width / scale)) - 30};
}

float begin_panel(platform::Engine& engine) {
    const PanelLayout layout = panel_layout(engine.screen_size());
    engine.gui().set_matrix(platform::GuiMatrix::scale(layout.scale, layout.scale, 1));
    return layout.button_width;
}

std::string flag_text(std::string_view text, bool value) { return std::string(text) + (value ? "True" : "False"); }

} // namespace adrelay::testpanels
