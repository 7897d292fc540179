/*
 * One behaviour pins its object's pose, read once at creation and written back each late frame;
 * another draws numbers at start.
 */
#include "adrelay/shell/display.h"

#include "adrelay/core/draw.h"

#include <span>

namespace adrelay {

platform::ClassInfo LabelLock::describe() { return platform::ClassBuilder<LabelLock>("LabelLock").build(); }

void LabelLock::on_create() {
    position = engine().world_position(self());
    rotation = engine().world_rotation(self());
}

void LabelLock::on_late_frame() {
    engine().set_world_position(self(), position);
    engine().set_world_rotation(self(), rotation);
}

platform::ClassInfo Random_Not_Repeat_example::describe() {
    return platform::ClassBuilder<Random_Not_Repeat_example>("Random_Not_Repeat_example").build();
}

void Random_Not_Repeat_example::on_start() {
    // With `j` at 0 and `k` at 1 this runs once; `j` then equals `k`, so a second start draws
    // nothing.
    while (j != k) {
        ++j;
        // `num` must not exceed the size of `a`, 6.
        draw_not_repeating(engine(), std::span(a).first(static_cast<std::size_t>(num)), min, max, true);
    }
}

platform::ClassInfo Load123::describe() { return platform::ClassBuilder<Load123>("Load123").build(); }

} // namespace adrelay
