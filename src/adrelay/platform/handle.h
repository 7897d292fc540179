#pragma once

#include <cstdint>

namespace adrelay::platform {

// Weak reference to a scene object: a slot and the generation the slot had
// when the object was made. Destroying the object bumps the generation, so an
// old handle turns stale instead of dangling. Slot 0 is the empty handle.
struct ObjectHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    [[nodiscard]] constexpr bool empty() const { return slot == 0; }
    constexpr explicit operator bool() const { return slot != 0; }
    friend constexpr bool operator==(ObjectHandle, ObjectHandle) = default;
};

// Weak reference to a behaviour, used by delayed calls and SDK callbacks so
// that nothing ever calls into a destroyed behaviour.
struct BehaviourRef {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    [[nodiscard]] constexpr bool empty() const { return slot == 0; }
    friend constexpr bool operator==(BehaviourRef, BehaviourRef) = default;
};

// An object template supplied by the scene. Empty when the scene left the
// field unset.
struct TemplateHandle {
    std::uint32_t id = 0;

    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(TemplateHandle, TemplateHandle) = default;
};

} // namespace adrelay::platform
