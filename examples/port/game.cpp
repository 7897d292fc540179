/*
 * Describes a small game as plain data: templates, one scene, and the behaviours, fields and state
 * machines on its objects. Short helpers build object specs and field lists from the same slot
 * suffixes, so that a loader's fields and its indicator children carry matching names. The reward,
 * more-game and cover templates are added first because the loaders' fields need their handles.
 * The loaders become templates next, and their handles fill the bootstrap's fields. The scene
 * comes last, since its objects take both the bootstrap fields and the more-game handle.
 */
#include "game.h"

#include "adrelay/layer.h"

#include <string>
#include <utility>
#include <vector>

namespace port {
namespace {

ObjectSpec object(std::string name, std::vector<BehaviourSpec> behaviours = {}, std::vector<ObjectSpec> children = {}) {
    return {.name = std::move(name), .behaviours = std::move(behaviours), .children = std::move(children)};
}

// Takes no behaviours or children, so anything built here is a bare, inactive leaf. In a loader
// that suits things which must not be seen until an ad state calls for them.
ObjectSpec hidden(std::string name) { return {.name = std::move(name), .active = false}; }

// A state machine that waits for one event.
StateMachineSpec waits_for(std::string event, std::string then) {
    // The single transition leaves "waiting", and the target state has none of its own, so hearing
    // the event a second time changes nothing.
    return {.initial = "waiting", .transitions = {{"waiting", std::move(event), std::move(then)}}};
}

// One that pays out whatever "wallint" holds each time it hears "wallevent".
StateMachineSpec pays_out() { return {.initial = "ready", .transitions = {{"ready", "wallevent", "ready"}}}; }

// Takes the spec by value and hands it back, so it can wrap an object() or loader() call inside an
// initialiser list. A machine already on the object would be replaced.
ObjectSpec with_machine(ObjectSpec o, StateMachineSpec machine) {
    o.state_machine = std::move(machine);
    return o;
}

// A slot's indicators, "O" shown when its ad is ready and "X" when it is not:
// every slot starts out unavailable.
std::vector<ObjectSpec> indicators(std::vector<std::string> slots) {
    std::vector<ObjectSpec> out;
    for (const std::string& n : slots) {
        out.push_back(hidden("O" + n));
        out.push_back(object("X" + n));
    }
    return out;
}

using Fields = std::vector<std::pair<std::string, FieldSetting>>;

// Must be given the same suffixes as indicators(), because the fields refer to the children by
// name. For {"", "2"} it yields O, X, O2 and X2, each pointing at the object of the same name.
Fields indicator_fields(std::vector<std::string> slots) {
    Fields out;
    for (const std::string& n : slots) {
        out.emplace_back("O" + n, ObjectNamed{"O" + n});
        out.emplace_back("X" + n, ObjectNamed{"X" + n});
    }
    return out;
}

// The left list is a copy, so shared lists such as both_slots stay unchanged when a loader extends
// them. Order is kept and repeated names are not merged.
Fields operator+(Fields a, const Fields& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A loader: kept alive across scene loads, with its indicators as children.
ObjectSpec loader(std::string name, std::vector<BehaviourSpec> behaviours, std::vector<ObjectSpec> children) {
    // Added here rather than at each call, so that no loader in the table can be left without it.
    // It comes after the loader's own behaviours.
    behaviours.push_back({"KeepAlive2"});
    return object(std::move(name), std::move(behaviours), std::move(children));
}

} // namespace

Game example_game() {
    Game game;
    // The specs below name behaviours by string only; this call gives the game the layer's classes
    // that those names refer to.
    adrelay::register_layer_classes(game.classes);

    // What a slot places when its reward is earned, and what the waterfall
    // offers when it finds a reserve ad.
    const platform::TemplateHandle reward_a = game.add_template(object("RewardA"));
    const platform::TemplateHandle reward_b = game.add_template(object("RewardB"));
    const platform::TemplateHandle more_game =
        game.add_template(object("more game", {}, {object("close", {{"close_more"}})}));
    const platform::TemplateHandle pause_cover = game.add_template(object("Pollfish_Pause2"));

    const Fields rewards = {{"Reward", reward_a}, {"Reward2", reward_b}};
    // Six entries: O, X, O2, X2, Reward and Reward2.
    const Fields both_slots = indicator_fields({"", "2"}) + rewards;
    // Eight entries: the third slot adds O3 and X3 but no reward template.
    const Fields with_offerwall = both_slots + indicator_fields({"3"});

    // The bootstrap's twelve templates, in the order of its fields.
    const std::vector<ObjectSpec> loaders = {
        loader("loadReward template", {{"zanthadsload", both_slots}}, indicators({"", "2"})),
        loader("loadReward2 template", {{"AdMobRewardload", indicator_fields({""}) + Fields{{"Reward", reward_a}}}},
               indicators({""})),
        loader("loadReward3 template", {{"IronSourceload", with_offerwall}}, indicators({"", "2", "3"})),
        loader("loadReward4 template",
               {{"Applovinload", both_slots + Fields{{"More_BannerFail", ObjectNamed{"More_BannerFail"}},
                                                     {"More_BannerFail2", ObjectNamed{"More_BannerFail2"}}}}},
               [] {
                   // The children have to be a single expression inside the table, hence a lambda
                   // called on the spot. It extends the four indicators with the two objects that
                   // this loader's extra fields name.
                   auto children = indicators({"", "2"});
                   children.push_back(hidden("More_BannerFail"));
                   children.push_back(hidden("More_BannerFail2"));
                   return children;
               }()),
        loader("loadReward5 template", {{"Vungleload", both_slots}}, indicators({"", "2"})),
        loader("loadReward6 template",
               {{"PollfishLoad", indicator_fields({""}) + Fields{{"Pollfish_Pause", ObjectNamed{"Pollfish_Pause"}},
                                                                 {"sound", ObjectNamed{"sound"}},
                                                                 {"Pollfish_Pause2", pause_cover}}}},
               {hidden("O"), object("X"), hidden("Pollfish_Pause"), object("sound")}),
        loader("loadReward7 template", {{"AdMobBannerInterstitial"}}, {}),
        with_machine(
            loader("loadReward8 template",
                   {{"Ogury_Interstitial"}, {"OguryLoadreward", indicator_fields({""}) + Fields{{"Reward", reward_b}}}},
                   indicators({""})),
            waits_for("haveload", "ad loaded")),
        loader("loadReward9 template", {{"Interstitial_fillshow"}, {"TapjoyRewardedload", with_offerwall}},
               indicators({"", "2", "3"})),
        loader("loadReward10 template", {{"AppBrainload", {{"aaa2", ObjectNamed{"aaa2"}}}}}, {hidden("aaa2")}),
        // Facebook's own machine hears whether its second and third
        // interstitial placements have an ad.
        with_machine(loader("loadReward11 template", {{"FBload", both_slots}}, indicators({"", "2"})),
                     {.initial = "no ads",
                      .transitions = {{"no ads", "FB2true", "placement 2 ready"},
                                      {"no ads", "FB3true", "placement 3 ready"},
                                      {"placement 2 ready", "FB2false", "no ads"},
                                      {"placement 3 ready", "FB3false", "no ads"}}}),
        loader("loadReward12 template", {{"AdColonyload", both_slots}}, indicators({"", "2"})),
    };
    Fields bootstrap;
    // Position in the table decides the field name: index 0 gives "loadReward", index 1
    // "loadReward2" and index 11 "loadReward12". Inserting or moving a loader therefore shifts the
    // fields of those after it, while the template's own name stays as written.
    for (std::size_t i = 0; i < loaders.size(); ++i)
        bootstrap.emplace_back(i == 0 ? "loadReward" : "loadReward" + std::to_string(i + 1),
                               game.add_template(loaders[i]));

    // The first scene. "CreateBanner" hears when the start-up interstitial
    // has ended; "Reward14" and "Reward7" take the offerwall's and the
    // surveys' payouts into their variable "wallint".
    game.first_scene = "Start";
    // Objects named by a field here, such as "start2" or "MoreBannerESC", must exist in the scene
    // under exactly that name. The two banner objects carry theirs as hidden children.
    game.add_scene({"Start",
                    {
                        object("Bootstrap", {{"Create_load", bootstrap}}),
                        object("Load"),
                        with_machine(object("CreateBanner"), waits_for("CreateBanner", "banners")),
                        with_machine(object("Reward14"), pays_out()),
                        with_machine(object("Reward7"), pays_out()),
                        object("start2"),
                        object("more", {{"more", {{"more_game", more_game}, {"start2", ObjectNamed{"start2"}}}}}),
                        object("Banner", {{"AdMobBanner", {{"MoreBannerESC", ObjectNamed{"MoreBannerESC"}}}}},
                               {hidden("MoreBannerESC")}),
                        object("Banner2", {{"AdMobBanner2", {{"MoreBannerESC2", ObjectNamed{"MoreBannerESC2"}}}}},
                               {hidden("MoreBannerESC2")}),
                    }});
    return game;
}

} // namespace port
