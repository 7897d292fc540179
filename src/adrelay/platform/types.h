/*
 * Plain value types passed between the engine and its behaviours: a default `Vec3` is the origin,
 * and a default `Quat` has `w` at 1, so it is the identity rotation, not all zeros.
 */
#pragma once

#include <cstdint>

namespace adrelay::platform {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend constexpr bool operator==(const Quat&, const Quat&) = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

// The platform's value for "the screen never sleeps".
inline constexpr int kNeverSleep = -1;

} // namespace adrelay::platform
