#include "adrelay/sim/trace.h"

#include <nlohmann/json.hpp>

namespace adrelay::sim {

void Trace::add(std::int64_t time_us, std::string_view kind, std::string_view subject, std::string_view details,
                int depth) {
    TraceRecord r{time_us, std::string(kind), std::string(subject), std::string(details), depth};
    if (sink_) sink_(r);
    if (keep_) records_.push_back(std::move(r));
}

std::string format_seconds(std::int64_t time_us) {
    // Round to milliseconds without going through floating point, so the text
    // is the same on every machine.
    const std::int64_t ms = (time_us + 500) / 1000;
    std::string frac = std::to_string(ms % 1000);
    return std::to_string(ms / 1000) + "." + std::string(3 - frac.size(), '0') + frac;
}

std::string format_text(const TraceRecord& r) {
    std::string out = format_seconds(r.time_us);
    out += ' ';
    out.append(static_cast<std::size_t>(r.depth) * 2, ' ');
    out += r.kind;
    if (!r.subject.empty()) {
        out += ' ';
        out += r.subject;
    }
    if (!r.details.empty()) {
        out += ' ';
        out += r.details;
    }
    return out;
}

std::string format_json(const TraceRecord& r) {
    nlohmann::ordered_json j;
    j["t"] = format_seconds(r.time_us);
    j["time_us"] = r.time_us;
    j["kind"] = r.kind;
    j["subject"] = r.subject;
    j["details"] = r.details;
    if (r.depth != 0) j["depth"] = r.depth;
    return j.dump();
}

} // namespace adrelay::sim
