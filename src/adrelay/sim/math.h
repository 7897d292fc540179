/*
 * Adds and subtracts vectors, multiplies quaternions and turns vectors by them.
 */
#pragma once

#include "adrelay/platform/types.h"

namespace adrelay::sim {

using platform::Quat;
using platform::Vec3;

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// In a product the right-hand rotation acts first, so swapping the operands changes the result.
inline Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotations are unit quaternions, so the conjugate is the inverse.
inline Quat inverse(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// Needs a unit q: any other length would also scale v by its square.
inline Vec3 rotate(Quat q, Vec3 v) {
    const Quat p{v.x, v.y, v.z, 0};
    const Quat r = q * p * inverse(q);
    return {r.x, r.y, r.z};
}

} // namespace adrelay::sim
