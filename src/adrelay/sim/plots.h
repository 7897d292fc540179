#pragma once

#include "adrelay/sim/compare.h"

#include <string>
#include <vector>

namespace adrelay::sim {

// A sweep as the page draws it: "A" or "B", what it ran, its sessions.
struct PlotSide {
    std::string name;
    std::string label;
    const Samples* samples = nullptr;
};

// One self-contained page, nothing fetched: the figures of one sweep, or of
// two of the same sessions compared, as plots (web/plots.js) and a table.
std::string plots_html(const std::string& title, const std::vector<PlotSide>& sides,
                       const std::vector<Figure>& figures);

} // namespace adrelay::sim
