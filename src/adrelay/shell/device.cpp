/*
 * Small behaviours that each turn one engine callback into a call or two on the engine: saving
 * settings, fixing the orientation, keeping the screen awake or sending an event. They neither
 * call each other nor share fields, so what one does depends only on its own callback.
 */
#include "adrelay/shell/device.h"

#include "adrelay/core/messages.h"
#include "adrelay/platform/engine.h"

namespace adrelay {

platform::ClassInfo ESC::describe() { return platform::ClassBuilder<ESC>("ESC").build(); }

void ESC::on_quit() {
    platform::Engine& e = engine();
    // Saving has to come first: `end_process()` leaves no later chance to write settings still
    // unsaved.
    e.settings().save();
    if (!e.in_authoring_tool()) e.end_process();
}

platform::ClassInfo ESC2::describe() { return platform::ClassBuilder<ESC2>("ESC2").build(); }

void ESC2::on_start() { engine().settings().save(); }

platform::ClassInfo portrait2::describe() { return platform::ClassBuilder<portrait2>("portrait2").build(); }

void portrait2::on_enable() { engine().set_orientation(platform::Orientation::Portrait); }

platform::ClassInfo portrait3::describe() { return platform::ClassBuilder<portrait3>("portrait3").build(); }

void portrait3::on_enable() { engine().set_orientation(platform::Orientation::LandscapeLeft); }

platform::ClassInfo Sleep::describe() { return platform::ClassBuilder<Sleep>("Sleep").build(); }

void Sleep::on_start() { engine().set_sleep_timeout(platform::kNeverSleep); }

platform::ClassInfo Touch_isEditor::describe() {
    return platform::ClassBuilder<Touch_isEditor>("Touch_isEditor").build();
}

void Touch_isEditor::on_start() {
    platform::Engine& e = engine();
    // Outside the tool nothing is looked up, so `fsm` keeps its default value.
    if (!e.in_authoring_tool()) return;
    fsm = e.find(names::box_Touch_test);
    e.state_machines().send_event(fsm, events::box_Touch_test);
}

} // namespace adrelay
