/*
 * Switches slot indicators, creates reward objects and hands payout amounts to state machines,
 * keeping no state of its own.
 */
#include "adrelay/core/slots.h"

#include "adrelay/core/messages.h"
#include "adrelay/platform/engine.h"

namespace adrelay::slots {

void show(const platform::Behaviour& self, platform::ObjectHandle O, platform::ObjectHandle X, bool available) {
    self.engine().set_active(O, available);
    self.engine().set_active(X, !available);
}

void place(const platform::Behaviour& self, platform::TemplateHandle reward, std::string_view name) {
    platform::Engine& e = self.engine();
    const platform::ObjectHandle placed = e.create(reward);
    // Named while not yet activated here, so code that activation runs can already see the name.
    if (!name.empty()) e.set_name(placed, name);
    e.set_active(placed, true);
}

void place_for_slot(const platform::Behaviour& self, std::int32_t slot, platform::TemplateHandle Reward,
                    platform::TemplateHandle Reward2, std::string_view name) {
    // Slot 2 creates from `Reward2`; 0 or 3 matches neither branch and creates nothing.
    if (slot == A)
        place(self, Reward, name);
    else if (slot == B)
        place(self, Reward2, name);
}

platform::ObjectHandle pay_out(const platform::Behaviour& self, std::string_view object, std::int32_t amount) {
    platform::Engine& e = self.engine();
    const platform::ObjectHandle target = e.find(object);
    // The amount is set before the event, so a reaction to the event reads this payout's value.
    e.state_machines().set_int(target, events::wallint, amount);
    e.state_machines().send_event(target, events::wallevent);
    return target;
}

} // namespace adrelay::slots
