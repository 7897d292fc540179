#pragma once

#include "adrelay/platform/handle.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/sim/scene_graph.h"
#include "adrelay/sim/trace.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace adrelay::sim {

// Writes the world's records into its trace: at the clock's time, nested
// under the messages that caused them, with objects and behaviours named as
// the trace names them.
class TraceRecorder {
public:
    TraceRecorder(const SceneGraph& graph, const std::int64_t& now_us) : graph_(graph), now_us_(now_us) {}

    Trace& trace() { return trace_; }
    [[nodiscard]] const Trace& trace() const { return trace_; }
    [[nodiscard]] bool messages() const { return trace_.messages(); }

    // Inline: a sweep's records go from here straight to its reader.
    [[gnu::always_inline]] void record(std::string_view kind, std::string_view subject, std::string_view details = {}) {
        // Nesting is shown only when the messages it nests under are shown too.
        trace_.add(now_us_, kind, subject, details, trace_.messages() ? depth_ : 0);
    }
    // A `drop` record, counted: something found no live receiver.
    void drop(std::string_view what, std::string_view details);
    void log(std::string_view text) { record("log", "", text); }
    // "object path/Class"; "?" for a slot never used.
    [[nodiscard]] std::string describe(platform::BehaviourRef ref) const;
    [[nodiscard]] std::uint64_t dropped() const { return dropped_; }

    // How deep in named messages what is recorded now happened.
    [[nodiscard]] int depth() const { return depth_; }
    void set_depth(int depth) { depth_ = depth; }

    // Out of line, so that the send every layer call makes keeps a small frame.
    [[gnu::cold, gnu::noinline]] void drop_message(platform::ObjectHandle target, platform::Symbol name);
    [[gnu::cold, gnu::noinline]] void trace_message(platform::ObjectHandle target, platform::Symbol name,
                                                    std::string_view arg);

private:
    const SceneGraph& graph_;
    const std::int64_t& now_us_;
    Trace trace_;
    int depth_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace adrelay::sim
