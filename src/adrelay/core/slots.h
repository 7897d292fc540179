#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"

#include <cstdint>
#include <string_view>

// Reward-slot conventions shared by every rewarded loader.
namespace adrelay::slots {

inline constexpr std::int32_t A = 1;
inline constexpr std::int32_t B = 2;

// Shows a slot available (O on, X off) or unavailable (O off, X on); the two
// are always switched together, O first.
void show(const platform::Behaviour& self, platform::ObjectHandle O, platform::ObjectHandle X, bool available);

// Places a reward: a new object from the template, given `name` when there
// is one, then activated.
void place(const platform::Behaviour& self, platform::TemplateHandle reward, std::string_view name = {});

// Places the reward of the slot recorded in a network's slot field: `Reward`
// for slot A, `Reward2` for slot B, nothing for any other value.
void place_for_slot(const platform::Behaviour& self, std::int32_t slot, platform::TemplateHandle Reward,
                    platform::TemplateHandle Reward2, std::string_view name = {});

// Pays an offerwall or survey amount into the state machine on the object of
// that name ("Reward14", "Reward7"): its "wallint" is set to the amount, then
// it hears "wallevent". Returns the object found, empty when there is none.
platform::ObjectHandle pay_out(const platform::Behaviour& self, std::string_view object, std::int32_t amount);

} // namespace adrelay::slots
