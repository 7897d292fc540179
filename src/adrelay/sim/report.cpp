/*
 * Turns the records of a run into two views of it: an HTML page and a JSON event list for trace
 * viewers. The page carries the raw records and leaves the drawing to its inline script, while the
 * event list takes its bars from the stretches that are paired up here. That pairing needs the
 * records in time order, because the last one marks where the run ends.
 */
#include "adrelay/sim/report.h"

#include <algorithm>
#include <map>
#include <optional>

namespace adrelay::sim {

extern const char* const kTimelineScript; // generated from web/timeline.js
extern const char* const kTimelineStyle;  // generated from web/timeline.css

namespace {

using ojson = nlohmann::ordered_json;

// The kinds whose subject is taken as a network's name, which is what gives it a track in
// trace_events.
bool is_network_record(const TraceRecord& r) {
    return r.kind == "sdk" || r.kind == "callback" || r.kind == "ad" || r.kind == "banner";
}

} // namespace

// JSON reads an escaped slash as a plain one, so the parsed text is unchanged while a closing
// script tag inside the data no longer ends the element. The search resumes three characters on,
// past the two that became three.
std::string script_safe(std::string json) {
    for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3))
        json.replace(at, 2, "<\\/");
    return json;
}

// Single quotes pass through, so an attribute that takes the result has to be in double quotes.
std::string html_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One pass with at most one ad and one waterfall run open at a time. Stretches come out in the
// order they close, then those still open, then the start-up bar, which even an empty trace gets,
// from 0 to 0.
std::vector<Span> spans_of(const std::vector<TraceRecord>& records) {
    std::vector<Span> out;
    const std::int64_t end = records.empty() ? 0 : records.back().time_us;
    std::string last_actor;
    std::optional<Span> ad, run;
    std::optional<std::int64_t> load_gone;
    for (const TraceRecord& r : records) {
        if (r.kind == "ad") {
            if (r.details.ends_with(" on screen")) {
                ad = Span{std::string(r.subject), std::string(r.details), r.time_us, r.time_us};
            } else if (ad) {
                // The next ad record that doesn't end in "on screen" closes the open stretch,
                // whatever its subject.
                ad->to_us = r.time_us;
                out.push_back(*ad);
                ad.reset();
            }
        }
        if (r.kind == "sdk" || r.kind == "callback" || r.kind == "ad") last_actor = r.subject;
        // Just the first removal counts: a later "Load" that goes too doesn't stretch the bar.
        if ((r.kind == "destroy" || r.kind == "deactivate") && r.subject == "Load" && !load_gone) load_gone = r.time_us;
        if (r.kind == "message" && r.subject == "more" && r.details == "moreload" && !run)
            run = Span{"waterfall", "waterfall run", r.time_us, r.time_us};
        // The run is named after whoever acted last: with admob's callback just before, it reads
        // "waterfall run: admob". A further moreload while it was open didn't restart it.
        if (r.kind == "create" && r.subject == "more game" && run) {
            run->to_us = r.time_us;
            run->name += ": " + last_actor;
            out.push_back(*run);
            run.reset();
        }
    }
    for (auto* open : {&ad, &run})
        if (*open) {
            (*open)->to_us = end;
            out.push_back(**open);
        }
    out.push_back({"start-up", load_gone ? "start-up relay" : "start-up relay (\"Load\" never removed)", 0,
                   load_gone.value_or(end)});
    return out;
}

std::string html_report(const std::vector<TraceRecord>& records, const std::string& title) {
    ojson rows = ojson::array();
    for (const TraceRecord& r : records)
        rows.push_back({r.time_us, r.kind, r.subject, r.details, r.depth});
    const ojson page = {{"title", title}, {"records", std::move(rows)}};
    // The title is escaped for markup here but goes raw into the JSON, which has its own escaping.
    // The data element stands before the renderer's script, so it is already parsed when that
    // runs.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       html_escaped(title) + "</title>\n<style>\n" + kTimelineStyle + "</style>\n</head>\n<body>\n" +
                       "<div id=\"app\"></div>\n<script type=\"application/json\" id=\"adrelay-trace\">" +
                       script_safe(page.dump()) + "</script>\n<script>\n" + kTimelineScript +
                       "</script>\n</body>\n</html>\n";
    return html;
}

ojson trace_events(const std::vector<TraceRecord>& records) {
    // Track ids in order of first appearance: the two bars first, then the networks.
    std::map<std::string, int> tracks{{"start-up", 1}, {"waterfall", 2}};
    std::vector<std::string> order{"start-up", "waterfall"};
    const auto track = [&](std::string_view name) {
        // The size is read before the insertion, so the first network after the two bars gets 3. A
        // known name keeps its id.
        auto [it, added] = tracks.emplace(name, static_cast<int>(tracks.size()) + 1);
        if (added) order.emplace_back(name);
        return it->second;
    };
    ojson events = ojson::array();
    const auto base = [](std::string_view name, const char* phase, std::int64_t ts, int tid) {
        return ojson{{"name", name}, {"cat", "adrelay"}, {"ph", phase}, {"ts", ts}, {"pid", 1}, {"tid", tid}};
    };
    for (const TraceRecord& r : records) {
        if (!is_network_record(r)) continue;
        // Done before the next filter, so a network with nothing but sdk calls still gets its
        // named track.
        const int tid = track(r.subject);
        if (r.kind != "callback" && r.kind != "banner") continue;
        ojson e = base(r.details.empty() ? r.kind : r.details, "i", r.time_us, tid);
        e["s"] = "t";
        e["args"] = {{"kind", r.kind}, {"network", r.subject}};
        events.push_back(std::move(e));
    }
    for (const Span& s : spans_of(records)) {
        ojson e = base(s.name, "X", s.from_us, track(s.track));
        e["dur"] = s.to_us - s.from_us;
        events.push_back(std::move(e));
    }
    ojson meta = ojson::array();
    meta.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", 1}, {"tid", 0}, {"args", {{"name", "adrelay"}}}});
    // Walks the vector because the map would give the names in alphabetical order.
    for (const std::string& name : order)
        meta.push_back(
            {{"name", "thread_name"}, {"ph", "M"}, {"pid", 1}, {"tid", tracks[name]}, {"args", {{"name", name}}}});
    for (auto& e : events)
        meta.push_back(std::move(e));
    return {{"traceEvents", std::move(meta)}, {"displayTimeUnit", "ms"}};
}

} // namespace adrelay::sim
