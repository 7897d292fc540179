#include "adrelay/sim/reference_game.h"

#include "adrelay/sim/runner.h"

#include <string>

namespace adrelay::sim {
namespace {

ObjectSpec with_state_machine(ObjectSpec o) {
    o.state_machine = true;
    return o;
}

ObjectSpec inactive(ObjectSpec o) {
    o.active = false;
    return o;
}

// A loader template: kept alive across scene loads, carrying the loaders
// built so far.
ObjectSpec loader(std::string name, std::vector<BehaviourSpec> behaviours, std::vector<ObjectSpec> children = {}) {
    behaviours.push_back(behaviour("KeepAlive2"));
    return object(std::move(name), std::move(behaviours), std::move(children));
}

// The indicator pairs of the two reward slots, children of their loader;
// every slot starts out unavailable.
std::vector<ObjectSpec> slot_indicators() {
    std::vector<ObjectSpec> out;
    for (const char* n : {"O", "X", "O2", "X2"}) {
        ObjectSpec o = object(n);
        o.active = n[0] == 'X';
        out.push_back(o);
    }
    return out;
}

std::vector<std::pair<std::string, FieldSpec>> slot_fields() {
    return {{"O", ObjectRef{"O"}},
            {"X", ObjectRef{"X"}},
            {"O2", ObjectRef{"O2"}},
            {"X2", ObjectRef{"X2"}},
            {"Reward", TemplateRef{"RewardA"}},
            {"Reward2", TemplateRef{"RewardB"}}};
}

// A loader with a single indicator pair and reward, for whichever slot the
// scene offers it; it starts out unavailable.
std::vector<ObjectSpec> pair_indicators() { return {inactive(object("O")), object("X")}; }

std::vector<std::pair<std::string, FieldSpec>> pair_fields(const char* reward) {
    return {{"O", ObjectRef{"O"}}, {"X", ObjectRef{"X"}}, {"Reward", TemplateRef{reward}}};
}

// A loader with both slots and an offerwall; the offerwall starts out
// unavailable too.
std::vector<ObjectSpec> offerwall_indicators() {
    std::vector<ObjectSpec> out = slot_indicators();
    out.push_back(inactive(object("O3")));
    out.push_back(object("X3"));
    return out;
}

std::vector<std::pair<std::string, FieldSpec>> offerwall_fields() {
    auto out = slot_fields();
    out.emplace_back("O3", ObjectRef{"O3"});
    out.emplace_back("X3", ObjectRef{"X3"});
    return out;
}

std::vector<std::pair<std::string, FieldSpec>> applovin_fields() {
    auto out = slot_fields();
    out.emplace_back("More_BannerFail", ObjectRef{"More_BannerFail"});
    out.emplace_back("More_BannerFail2", ObjectRef{"More_BannerFail2"});
    return out;
}

std::vector<ObjectSpec> applovin_children() {
    std::vector<ObjectSpec> out = slot_indicators();
    out.push_back(inactive(object("More_BannerFail")));
    out.push_back(inactive(object("More_BannerFail2")));
    return out;
}

ObjectSpec bootstrap() {
    std::vector<std::pair<std::string, FieldSpec>> fields;
    fields.emplace_back("loadReward", TemplateRef{"loadReward template"});
    for (int i = 2; i <= 12; ++i)
        fields.emplace_back("loadReward" + std::to_string(i),
                            TemplateRef{"loadReward" + std::to_string(i) + " template"});
    return object("Bootstrap", {behaviour("Create_load", fields)});
}

// The primary banner controller, in mode 1, with the object it shows while
// it runs.
ObjectSpec banner() {
    return object("Banner", {behaviour("AdMobBanner", {{"MoreBannerESC", ObjectRef{"MoreBannerESC"}}})},
                  {inactive(object("MoreBannerESC"))});
}

// The secondary banner controller, with the object it shows while it runs.
ObjectSpec banner2() {
    return object("Banner2", {behaviour("AdMobBanner2", {{"MoreBannerESC2", ObjectRef{"MoreBannerESC2"}}})},
                  {inactive(object("MoreBannerESC2"))});
}

ObjectSpec waterfall() {
    return object("more",
                  {behaviour("more", {{"more_game", TemplateRef{"more game"}}, {"start2", ObjectRef{"start2"}}})});
}

// The score display: one row for each of the eleven heights, side by side.
std::vector<ObjectSpec> number_rows() {
    std::vector<ObjectSpec> out;
    for (int i = 1; i <= 11; ++i) {
        ObjectSpec row = object("number " + std::to_string(i), {behaviour("zzNumber_GUI_" + std::to_string(i))});
        row.position = {0.1f * static_cast<float>(i), 0, 0};
        out.push_back(row);
    }
    return out;
}

} // namespace

GameSpec reference_game() {
    GameSpec game;
    game.first_scene = "Start";

    // The twelve loader templates of the bootstrap. Which loaders each
    // carries is scene data; they grow as networks arrive.
    game.templates = {
        loader("loadReward template", {behaviour("zanthadsload", slot_fields())}, slot_indicators()),
        loader("loadReward2 template", {behaviour("AdMobRewardload", pair_fields("RewardA"))}, pair_indicators()),
        loader("loadReward3 template", {behaviour("IronSourceload", offerwall_fields())}, offerwall_indicators()),
        // AppLovin's loader, with the house banners that its banner's
        // failures switch on for the two banner controllers.
        loader("loadReward4 template", {behaviour("Applovinload", applovin_fields())}, applovin_children()),
        loader("loadReward5 template", {behaviour("Vungleload", slot_fields())}, slot_indicators()),
        // Pollfish: its survey indicator, and the pause cover and sound it
        // switches around an open survey, kept alive with it.
        loader("loadReward6 template",
               {behaviour("PollfishLoad", {{"O", ObjectRef{"O"}},
                                           {"X", ObjectRef{"X"}},
                                           {"Pollfish_Pause", ObjectRef{"Pollfish_Pause"}},
                                           {"sound", ObjectRef{"sound"}},
                                           {"Pollfish_Pause2", TemplateRef{"Pollfish_Pause2"}}})},
               {inactive(object("O")), object("X"), inactive(object("Pollfish_Pause")), object("sound")}),
        loader("loadReward7 template", {behaviour("AdMobBannerInterstitial")}),
        // "Ogury_Interstitial": both Ogury loaders. The opt-in video is offered
        // on slot B's button, so its reward is slot B's.
        with_state_machine(
            loader("loadReward8 template",
                   {behaviour("Ogury_Interstitial"), behaviour("OguryLoadreward", pair_fields("RewardB"))},
                   pair_indicators())),
        // The dispatcher's object also carries Tapjoy's loader: every other
        // loader template already has one.
        loader("loadReward9 template",
               {behaviour("Interstitial_fillshow"), behaviour("TapjoyRewardedload", offerwall_fields())},
               offerwall_indicators()),
        // "aaa2" is what the scene shows when AppBrain has no ad for it.
        loader("loadReward10 template", {behaviour("AppBrainload", {{"aaa2", ObjectRef{"aaa2"}}})},
               {inactive(object("aaa2"))}),
        // "FBInterstitial": the Facebook loader, whose own state machine hears
        // the readiness of its second and third interstitial placements.
        with_state_machine(loader("loadReward11 template", {behaviour("FBload", slot_fields())}, slot_indicators())),
        loader("loadReward12 template", {behaviour("AdColonyload", slot_fields())}, slot_indicators()),
        // Rewards and show triggers the scenes bring in.
        object("RewardA"),
        object("RewardB"),
        object("zanthadsshow", {behaviour("zanthadsshow")}),
        object("zanthadsshow2", {behaviour("zanthadsshow2")}),
        object("IronSourceshow", {behaviour("IronSourceshow")}),
        object("IronSourceshow2", {behaviour("IronSourceshow2")}),
        object("AdColonyshow", {behaviour("AdColonyshow")}),
        object("AdColonyshow2", {behaviour("AdColonyshow2")}),
        object("Vungleshow", {behaviour("Vungleshow")}),
        object("Vungleshow2", {behaviour("Vungleshow2")}),
        object("Applovinshow", {behaviour("Applovinshow")}),
        object("Applovinshow2", {behaviour("Applovinshow2")}),
        object("TapjoyRewardedshow", {behaviour("TapjoyRewardedshow")}),
        object("TapjoyRewardedshow2", {behaviour("TapjoyRewardedshow2")}),
        // The offerwall button: Tapjoy's wall or IronSource's, whichever has
        // the turn.
        object("TapjoyRewardedshow3", {behaviour("TapjoyRewardedshow3")}),
        object("FBshow", {behaviour("FBshow")}),
        object("FBshow2", {behaviour("FBshow2")}),
        object("FBshow3", {behaviour("FBshow3")}),
        object("OguryShowreward", {behaviour("OguryShowreward")}),
        object("PollfishShow", {behaviour("PollfishShow")}),
        object("Pollfish_Pause2"),
        object("moreshow", {behaviour("moreshow")}),
        object("moreshow2", {behaviour("moreshow2")}),
        // Brought in beside a mode-3 banner controller, it moves that
        // controller's banners to the top.
        object("Banner3", {behaviour("Banner3")}),
        // What a found reserve ad offers: the more-game object, with a close
        // button whose disabling takes the object away again.
        object("more game", {}, {object("close", {behaviour("close_more")})}),
        // The menu's buttons: each opens its address once, when brought in.
        object("FB", {behaviour("FB")}),
        object("FB2", {behaviour("FB2")}),
        object("FB3", {behaviour("FB3")}),
        object("FB4", {behaviour("FB4")}),
        object("FB5", {behaviour("FB5")}),
        object("PrivacyPolicy", {behaviour("PrivacyPolicy")}),
    };

    // The first scene: the bootstrap, the loading cover and the object whose
    // state machine starts the banners.
    // Both scenes offer the reserve ad through the waterfall; "start2" comes
    // first so that the waterfall's field can find it.
    // "Reward14" takes offerwall payouts in its state machine, "Reward7"
    // survey rewards. Every scene keeps two banners on screen, the primary
    // one made first.
    game.scenes.push_back(SceneSpec{"Start",
                                    {bootstrap(), object("Load"), with_state_machine(object("CreateBanner")),
                                     with_state_machine(object("Reward14")), with_state_machine(object("Reward7")),
                                     object("start2"), waterfall(), banner(), banner2()}});
    // A later scene: its bootstrap finds every loader and creates nothing.
    game.scenes.push_back(
        SceneSpec{"Game",
                  {bootstrap(), with_state_machine(object("CreateBanner")), with_state_machine(object("Reward14")),
                   with_state_machine(object("Reward7")), object("start2"), waterfall(), banner(), banner2()}});
    // The menu: the device chores (saving at start and at quit, portrait,
    // the screen kept awake, the authoring tool's signal to
    // "box_Touch_test"), a landscape switch a script may turn on, the score
    // rows, a title label that stays put, and the shuffle example. It needs
    // no ad network: loaded after "Start", the kept-alive loaders go on.
    game.scenes.push_back(SceneSpec{"Menu",
                                    {object("Device", {behaviour("ESC"), behaviour("ESC2"), behaviour("portrait2"),
                                                       behaviour("Sleep"), behaviour("Touch_isEditor")}),
                                     inactive(object("Landscape", {behaviour("portrait3")})),
                                     with_state_machine(object("box_Touch_test")), object("Scores", {}, number_rows()),
                                     object("Title", {}, {object("label", {behaviour("LabelLock")})}),
                                     object("Shuffle example", {behaviour("Random_Not_Repeat_example")}),
                                     object("Loading", {behaviour("Load123")})}});
    // One test scene per test panel, on the object "Panel". The panels drive
    // their networks' SDKs themselves; loaded after "Start", the kept-alive
    // loaders go on beside them.
    for (const char* panel :
         {"zanth_ads_example", "zanth_ads_example2", "zanth_ads_example3", "ogury2", "appbraintest"})
        game.scenes.push_back(SceneSpec{std::string("Test ") + panel, {object("Panel", {behaviour(panel)})}});
    return game;
}

const std::vector<std::string>& reference_triggers() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ObjectSpec& t : reference_game().templates)
            if (t.behaviours.size() == 1 && t.children.empty()) out.push_back(t.name);
        return out;
    }();
    return names;
}

const std::shared_ptr<GameSpec>& reference_game_shared() {
    static const std::shared_ptr<GameSpec> game = [] {
        auto made = std::make_shared<GameSpec>(reference_game());
        made->intern_names();
        made->resolve(all_classes());
        return made;
    }();
    return game;
}

} // namespace adrelay::sim
