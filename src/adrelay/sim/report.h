#pragma once

#include "adrelay/sim/trace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace adrelay::sim {

// A stretch of a run the timeline draws as a bar.
struct Span {
    std::string track; // a network, "waterfall" or "start-up"
    std::string name;
    std::int64_t from_us = 0, to_us = 0;
};

// The ads on screen, the waterfall runs (from a `moreload` to the more-game
// object it places) and the start-up relay (until "Load" goes) of a trace
// taken with messages on; the page's renderer reads the same stretches.
std::vector<Span> spans_of(const std::vector<TraceRecord>& records);

// One self-contained HTML page: the trace as JSON, the renderer and its
// style inline, nothing fetched.
// The text with the characters that HTML and SVG markup reserve escaped.
std::string html_escaped(const std::string& text);
// JSON text that stays inside its <script> element whatever it holds.
std::string script_safe(std::string json);

std::string html_report(const std::vector<TraceRecord>& records, const std::string& title);

// The same timeline in the Trace Event Format: one track per network, an
// instant per callback, a slice per ad on screen and per waterfall run.
nlohmann::ordered_json trace_events(const std::vector<TraceRecord>& records);

} // namespace adrelay::sim
