/*
 * Scene start-up: one behaviour makes ad loader objects from templates, the other asks the engine
 * to keep its own object. The template handles are published by name through describe(), and
 * on_start() walks a local table that pairs each handle with an object name. The name is looked up
 * before anything is made, so a repeated start does not double an object that is still there.
 */
#include "adrelay/core/bootstrap.h"

#include "adrelay/platform/engine.h"

#include <string>

namespace adrelay {

// A new template field needs a line here and a row in on_start(); neither list is derived from the
// other.
platform::ClassInfo Create_load::describe() {
    return platform::ClassBuilder<Create_load>("Create_load")
        .field<&Create_load::loadReward>("loadReward")
        .field<&Create_load::loadReward2>("loadReward2")
        .field<&Create_load::loadReward3>("loadReward3")
        .field<&Create_load::loadReward4>("loadReward4")
        .field<&Create_load::loadReward5>("loadReward5")
        .field<&Create_load::loadReward6>("loadReward6")
        .field<&Create_load::loadReward7>("loadReward7")
        .field<&Create_load::loadReward8>("loadReward8")
        .field<&Create_load::loadReward9>("loadReward9")
        .field<&Create_load::loadReward10>("loadReward10")
        .field<&Create_load::loadReward11>("loadReward11")
        .field<&Create_load::loadReward12>("loadReward12")
        .build();
}

void Create_load::on_start() {
    // Object names and template fields do not always share a number:
    // "loadReward7" comes from loadReward12, loadReward7 gives "AdMob_Interstitial".
    const struct {
        const char* name;
        // A pointer to member, so the constant table can name a field while the handle itself is
        // read from this object when the row's turn comes.
        platform::TemplateHandle Create_load::*field;
        const char* field_name;
    } steps[] = {
        {"loadReward", &Create_load::loadReward, "loadReward"},
        {"loadReward2", &Create_load::loadReward2, "loadReward2"},
        {"loadReward3", &Create_load::loadReward3, "loadReward3"},
        {"loadReward4", &Create_load::loadReward4, "loadReward4"},
        {"loadReward5", &Create_load::loadReward5, "loadReward5"},
        {"loadReward6", &Create_load::loadReward6, "loadReward6"},
        {"AdMob_Interstitial", &Create_load::loadReward7, "loadReward7"},
        {"Ogury_Interstitial", &Create_load::loadReward8, "loadReward8"},
        {"Interstitial_fillshow", &Create_load::loadReward9, "loadReward9"},
        {"AppBrainload", &Create_load::loadReward10, "loadReward10"},
        {"FBInterstitial", &Create_load::loadReward11, "loadReward11"},
        {"loadReward7", &Create_load::loadReward12, "loadReward12"},
    };
    platform::Engine& e = engine();
    for (const auto& step : steps) {
        if (!e.find(step.name).empty()) continue;
        const platform::TemplateHandle tmpl = this->*step.field;
        // An empty handle costs only its own row; the rows after it are still tried.
        if (tmpl.empty()) {
            e.log(std::string("Create_load: template ") + step.field_name + " is empty; \"" + step.name +
                  "\" not created");
            continue;
        }
        const platform::ObjectHandle made = e.create(tmpl);
        // The lookup above goes by this name, so an object left without it would be made again on
        // the next start.
        e.set_name(made, step.name);
        e.set_active(made, true);
    }
}

platform::ClassInfo KeepAlive2::describe() { return platform::ClassBuilder<KeepAlive2>("KeepAlive2").build(); }

void KeepAlive2::on_start() { engine().keep_alive(self()); }

} // namespace adrelay
