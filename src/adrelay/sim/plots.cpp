/*
 * Builds the plots page as one string. The column names of all sides are merged into one sorted
 * set, each column is reduced to counts of its distinct values, and the result is embedded as JSON
 * next to the generated styles and script, so the page loads nothing else.
 */
#include "adrelay/sim/plots.h"

#include "adrelay/sim/report.h"

#include <cmath>
#include <map>
#include <set>

namespace adrelay::sim {

extern const char* const kTimelineStyle; // generated from web/timeline.css
extern const char* const kPlotsScript;   // generated from web/plots.js
extern const char* const kPlotsStyle;    // generated from web/plots.css

namespace {

using ojson = nlohmann::ordered_json;

// How many sessions gave each value: what every plot is drawn from.
ojson value_counts(const std::vector<double>& values) {
    // The map yields the values in ascending order: 2, 1, 2 becomes the pairs (1, 1) and (2, 2).
    // NaN is left out because it has no place in the map's ordering.
    std::map<double, std::uint64_t> counts;
    for (const double v : values)
        if (!std::isnan(v)) ++counts[v];
    ojson out = ojson::array();
    for (const auto& [v, n] : counts)
        out.push_back({json_number(v), n});
    return out;
}

} // namespace

std::string plots_html(const std::string& title, const std::vector<PlotSide>& sides,
                       const std::vector<Figure>& figures) {
    // A name found on any side gets a column; when several sides have it, emplace keeps the
    // measure of the first.
    std::map<std::string, Measure> names;
    for (const PlotSide& s : sides)
        for (const auto& [name, c] : s.samples->columns)
            if (c.measure != Measure::Length) names.emplace(name, c.measure);
    ojson columns = ojson::object();
    for (const auto& [name, measure] : names) {
        ojson per_side = ojson::array();
        // One entry for each side, in the order of `sides`, so an index here matches the same
        // index in the page's "sides".
        for (const PlotSide& s : sides)
            per_side.push_back({{"counts", value_counts(s.samples->column(name, measure).values)}});
        columns[name] = {{"measure", measure_name(measure)}, {"sides", std::move(per_side)}};
    }
    ojson side_list = ojson::array();
    for (const PlotSide& s : sides)
        side_list.push_back({{"name", s.name}, {"label", s.label}});
    ojson figure_list = ojson::array();
    for (const Figure& f : figures)
        figure_list.push_back(to_json(f));
    const ojson page = {{"title", title},
                        {"sessions", sides.empty() ? 0 : sides.front().samples->sessions},
                        {"sides", std::move(side_list)},
                        {"columns", std::move(columns)},
                        {"figures", std::move(figure_list)}};
    // The JSON sits inside a script element, so it goes through script_safe rather than HTML
    // escaping, which the browser would not undo there.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + html_escaped(title) +
           "</title>\n<style>\n" + kTimelineStyle + kPlotsStyle + "</style>\n</head>\n<body>\n" +
           "<div id=\"app\"></div>\n<script type=\"application/json\" id=\"adrelay-plots\">" +
           script_safe(page.dump()) + "</script>\n<script>\n" + kPlotsScript + "</script>\n</body>\n</html>\n";
}

} // namespace adrelay::sim
