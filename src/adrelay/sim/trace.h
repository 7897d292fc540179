#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// One observable effect of a run. Kinds are fixed words (see docs/trace.md);
// `depth` is the nesting of named messages the effect happened in.
struct TraceRecord {
    std::int64_t time_us = 0;
    std::string kind;
    std::string subject;
    std::string details;
    int depth = 0;
};

class Trace {
public:
    // With messages on, named messages and delayed calls are recorded too.
    void set_messages(bool on) { messages_ = on; }
    [[nodiscard]] bool messages() const { return messages_; }

    void add(std::int64_t time_us, std::string_view kind, std::string_view subject, std::string_view details,
             int depth);
    [[nodiscard]] const std::vector<TraceRecord>& records() const { return records_; }
    // Called for every record as it is added (the CLI streams with it).
    void set_sink(std::function<void(const TraceRecord&)> sink) { sink_ = std::move(sink); }
    void clear() { records_.clear(); }
    // Off: records go only to the sink (long runs, many sessions).
    void set_keep(bool keep) { keep_ = keep; }

private:
    std::vector<TraceRecord> records_;
    std::function<void(const TraceRecord&)> sink_;
    bool messages_ = false;
    bool keep_ = true;
};

// "<seconds, 3 decimals> <kind> <subject> <details>", nested messages indented.
std::string format_text(const TraceRecord& r);
// One JSON object, no newline.
std::string format_json(const TraceRecord& r);
std::string format_seconds(std::int64_t time_us);

} // namespace adrelay::sim
