#include "adrelay/core/slots.h"

#include "adrelay/platform/engine.h"

namespace adrelay::slots {

void show(const platform::Behaviour& self, platform::ObjectHandle O, platform::ObjectHandle X, bool available) {
    self.engine().set_active(O, available);
    self.engine().set_active(X, !available);
}

void place(const platform::Behaviour& self, platform::TemplateHandle reward) {
    platform::Engine& e = self.engine();
    e.set_active(e.create(reward), true);
}

void place_for_slot(const platform::Behaviour& self, std::int32_t slot, platform::TemplateHandle Reward,
                    platform::TemplateHandle Reward2) {
    if (slot == A)
        place(self, Reward);
    else if (slot == B)
        place(self, Reward2);
}

} // namespace adrelay::slots
