/*
 * Forwards a behaviour's calls to its engine and finds a class's scene fields by name.
 */
#include "adrelay/platform/behaviour.h"

#include "adrelay/platform/engine.h"

namespace adrelay::platform {

// engine_ is null until BehaviourBinding::bind runs, so constructors must not call this or the
// forwarders below.
Process& Behaviour::process() const { return engine_->process(); }

void Behaviour::invoke(Symbol name, float seconds) const { engine_->invoke(ref_, name, seconds); }

void Behaviour::send(ObjectHandle target, Symbol name) const { engine_->send(target, name); }

void Behaviour::set_enabled(bool enabled) const { engine_->set_enabled(ref_, enabled); }

bool Behaviour::enabled() const { return engine_->enabled(ref_); }

const FieldEntry* ClassInfo::field(std::string_view name) const {
    // With duplicate names, the first one registered wins.
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

} // namespace adrelay::platform
