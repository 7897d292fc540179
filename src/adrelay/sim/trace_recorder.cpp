/*
 * Turns drops, behaviour references and message sends into the texts of trace records, all passed
 * on through record(), which adds the clock's time and the nesting depth.
 */
#include "adrelay/sim/trace_recorder.h"

namespace adrelay::sim {

void TraceRecorder::drop(std::string_view what, std::string_view details) {
    ++dropped_;
    record("drop", what, details);
}

std::string TraceRecorder::describe(platform::BehaviourRef ref) const {
    // Only the slot is checked, not the generation, so a behaviour already destroyed can still be
    // named in a drop record.
    if (ref.slot == 0 || ref.slot >= graph_.behaviour_slots()) return "?";
    const BehaviourRec& b = graph_.behaviour(ref.slot);
    std::string out = graph_.path(b.object);
    if (b.info != nullptr) {
        out += '/';
        out += b.info->name();
    }
    return out;
}

void TraceRecorder::drop_message(platform::ObjectHandle target, platform::Symbol name) {
    drop("message", std::string(name.text()) + (target.empty() ? " to an empty handle" : " to a destroyed object"));
}

void TraceRecorder::trace_message(platform::ObjectHandle target, platform::Symbol name, std::string_view arg) {
    record("message", graph_.path(target.slot),
           arg.empty() ? std::string(name.text()) : std::string(name.text()) + " " + std::string(arg));
}

} // namespace adrelay::sim
