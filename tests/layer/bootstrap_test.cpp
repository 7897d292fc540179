// The bootstrap of the loader objects, and the identifier configuration.
#include "fixture.h"

#include "adrelay/core/config.h"
#include "adrelay/layer.h"

namespace adrelay::testing {
namespace {

const char* const kLoaderNames[] = {"loadReward",         "loadReward2",        "loadReward3",
                                    "loadReward4",        "loadReward5",        "loadReward6",
                                    "AdMob_Interstitial", "Ogury_Interstitial", "Interstitial_fillshow",
                                    "AppBrainload",       "FBInterstitial",     "loadReward7"};

using Bootstrap = LayerTest;

TEST_F(Bootstrap, CreatesTheTwelveLoaderObjectsUnderTheirNamesAndKeepsThemAcrossScenes) {
    boot();
    for (const char* name : kLoaderNames)
        EXPECT_FALSE(obj(name).empty()) << name;
    // The swapped numbers: "loadReward7" comes from loadReward12, loadReward7 gives "AdMob_Interstitial".
    EXPECT_TRUE(saw("name", "loadReward12 template", "-> loadReward7"));
    EXPECT_TRUE(saw("name", "loadReward7 template", "-> AdMob_Interstitial"));
    // Handles are registered at creation, before the next step.
    EXPECT_EQ(fields<shared::zanthadsload>().zanthOB, obj("loadReward"));
    EXPECT_EQ(state().fillz, obj("Interstitial_fillshow"));

    const ObjectHandle zanth = obj("loadReward");
    const auto from = mark();
    world.load_scene("Game"); // carries its own Create_load
    world.run_for(0.1);
    EXPECT_EQ(count("create", "Bootstrap", "", from), 1);
    for (const auto& line : lines(from))
        EXPECT_EQ(line.find(" template"), std::string::npos) << line;
    EXPECT_EQ(obj("loadReward"), zanth);
    for (const char* name : kLoaderNames)
        EXPECT_FALSE(obj(name).empty()) << name;
}

TEST_F(Bootstrap, AnExistingObjectSuppressesOnlyItsOwnStep) {
    sim::GameSpec game = sim::reference_game();
    game.scenes[0].objects.insert(game.scenes[0].objects.begin(), sim::object("AppBrainload"));
    sim::World w(sim::all_classes(), game, {}, sample_configuration());
    w.boot();
    w.run_for(0.1);
    int made = 0;
    for (const auto& r : w.trace().records())
        made += r.kind == "name" ? 1 : 0;
    EXPECT_EQ(made, 11);
    for (const char* name : kLoaderNames)
        EXPECT_FALSE(w.find(name).empty()) << name;
}

TEST_F(Bootstrap, AnEmptyTemplateIsReportedAndItsStepSkipped) {
    sim::GameSpec game = sim::reference_game();
    auto& fields = game.scenes[0].objects[0].behaviours[0].fields;
    std::erase_if(fields, [](const auto& f) { return f.first == "loadReward10"; });
    sim::World w(sim::all_classes(), game, {}, sample_configuration());
    w.boot();
    w.run_for(0.1);
    EXPECT_TRUE(w.find("AppBrainload").empty());
    EXPECT_FALSE(w.find("FBInterstitial").empty());
    int logged = 0;
    for (const auto& r : w.trace().records())
        logged += r.kind == "log" && r.details.find("loadReward10 is empty") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1);
}

TEST(Configuration, AClassFirstUsedBeforeAdsAllStillGetsTheConfiguredValues) {
    const platform::Configuration config = sample_configuration();
    platform::ClassRegistry none;
    sim::World w(none, {}, {}, config);
    // Nothing has touched Ads_ALL in this process yet.
    EXPECT_EQ(w.process().get<shared::zanthadsload>().ZanthID, *config.get("ZanthID"));
    EXPECT_EQ(w.process().get<shared::Vungleload>().VungleID3, *config.get("VungleID3"));
    EXPECT_EQ(w.process().get<shared::FBload>().FBRewarded2, *config.get("FBRewarded2"));
    EXPECT_EQ(w.process().get<shared::Constants>().AdViewZoneID, *config.get("Constants.AdViewZoneID"));
}

// Values are found by an index into the configuration's own keys: a copy,
// an assignment and a move each find their own values, old and new.
TEST(Configuration, CopiesAssignmentsAndMovesFindTheirOwnValues) {
    platform::Configuration a;
    a.set("AppID", "first");
    a.set("ZoneID", "zone");
    platform::Configuration copy = a;
    a.set("AppID", "changed");
    a.set("Later", "x");
    EXPECT_EQ(copy.get("AppID"), "first");
    EXPECT_FALSE(copy.get("Later"));
    platform::Configuration assigned;
    assigned.set("Other", "o");
    assigned = a;
    a = platform::Configuration();
    EXPECT_EQ(assigned.get("AppID"), "changed");
    EXPECT_EQ(assigned.get("Later"), "x");
    EXPECT_FALSE(assigned.get("Other"));
    EXPECT_FALSE(a.get("AppID"));
    platform::Configuration moved = std::move(assigned);
    EXPECT_EQ(moved.get("ZoneID"), "zone");
    moved.set("ZoneID", "again");
    EXPECT_EQ(moved.get("ZoneID"), "again");
    EXPECT_EQ(moved.values().size(), 3u);
}

TEST(Configuration, TheSampleIsUsable) {
    EXPECT_EQ(check_configuration(sample_configuration()), std::vector<std::string>{});
}

TEST(Configuration, EveryBadFieldIsNamedWithItsFormAndNoValueInFull) {
    platform::Configuration config = sample_configuration();
    const std::string secret = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    config.set("TapjoyID", secret);                                       // wrong length
    config.set("ZanthID", "12345a7");                                     // a letter among digits
    config.set("OgInterstitial", "0123ABCD-0000-0000-0000-000000000000"); // upper-case hex
    config.set("Colour", "blue");                                         // not a field
    config.set("TapjoyRewardedload.consent", std::string(34, 'a') + "_"); // URL-safe symbols are fine
    const auto problems = check_configuration(config);
    ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind("OgInterstitial: wrong form", 0), 0u);
    EXPECT_EQ(problems[1].rfind("TapjoyID: wrong form", 0), 0u);
    EXPECT_NE(problems[1].find("expected 60 characters"), std::string::npos);
    EXPECT_EQ(problems[2].rfind("ZanthID: wrong form", 0), 0u);
    EXPECT_EQ(problems[3], "unknown configuration field \"Colour\""); // set by code: no place
    for (const auto& p : problems)
        EXPECT_EQ(p.find(secret.substr(0, 8)), std::string::npos) << p;

    platform::Configuration empty;
    EXPECT_EQ(check_configuration(empty).size(), 40u);
}

// An unknown key is outside text: it reaches the terminal quoted, with its
// control bytes escaped and cut, after where it stands. A configured
// identifier pasted into a key shows no more than any other name.
TEST(Configuration, AnUnknownKeyIsQuotedEscapedCutAndPlaced) {
    std::string sample;
    ASSERT_FALSE(sim::read_whole_file(sim::default_config_path(), sample));
    ASSERT_EQ(sample.rfind("{\n", 0), 0u);
    const std::string identifier(*sample_configuration().get("TapjoyID")); // 60 characters
    const std::string text =
        "{\n  \"\\u001b[2Jcolour\\u0007\": \"blue\",\n  \"" + identifier + "\": \"x\",\n" + sample.substr(2);
    const auto problems = check_configuration(sim::parse_configuration(text, "c.json"));
    const std::vector<std::string> expected = {
        "c.json:2:28: at /: unknown configuration field \"\\x1b[2Jcolour\\x07\"",
        "c.json:3:67: at /: unknown configuration field \"" + identifier.substr(0, 40) + "...\"",
    };
    EXPECT_EQ(problems, expected);

    // A key of the scenario's "config" is placed in the scenario.
    const sim::Scenario s =
        sim::parse_scenario("{\"config\": {\n  \"Colour\": \"blue\"}}", "s.json", sim::all_classes());
    try {
        (void)sim::make_world(s, sim::all_classes());
        FAIL();
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("\n  s.json:2:13: at /config: unknown configuration field \"Colour\""),
                  std::string::npos)
            << e.what();
    }
}

// The pieces of the addresses the shell opens must not break out of their
// place in an address: a host with a port or path, a package with a query.
TEST(Configuration, AddressPiecesHaveTheirForms) {
    struct Case {
        const char* key;
        std::string value;
        bool usable;
    };
    const std::string label63(63, 'a');
    // Four labels joined by '.': 3 * 63 + 3 + last.
    const auto host_of = [&](std::size_t last) {
        return label63 + "." + label63 + "." + label63 + "." + std::string(last, 'b');
    };
    const Case cases[] = {
        {"FB.host", "share.example.com", true},
        {"FB.host", label63 + ".example.com", true},
        {"FB.host", label63 + "a.example.com", false}, // a label of 64
        {"FB.host", host_of(61), true},                // 253 characters
        {"FB.host", host_of(62), false},               // 254
        {"PrivacyPolicy.url", "https://" + host_of(61) + "/p", true},
        {"PrivacyPolicy.url", "https://" + host_of(62) + "/p", false},
        {"FB.host", "a-1.b2.example", true},
        {"FB.host", "localhost", false},              // one label
        {"FB.host", "share.example.com:8080", false}, // a port
        {"FB.host", "share.example.com/x", false},    // a path
        {"FB.host", "-share.example.com", false},     // a label starting with '-'
        {"FB.host", "share..example.com", false},     // an empty label
        {"FB.host", "share.example.com.", false},
        {"store.host", "store example.com", false},
        {"store.package", "com.example.game_2", true},
        {"store.package", "game", false},            // one part
        {"store.package", "com.2example", false},    // a part starting with a digit
        {"store.package", "com.example&x=1", false}, // would add a query key
        {"PrivacyPolicy.url", "https://pages.example.org/game/privacy-policy", true},
        {"PrivacyPolicy.url", "https://pages.example.org/a%20b?x=1#top", true},
        {"PrivacyPolicy.url", "http://pages.example.org/privacy-policy", false},
        {"PrivacyPolicy.url", "https://pages.example.org", false}, // no page
        {"PrivacyPolicy.url", "https://pages.example.org/", false},
        {"PrivacyPolicy.url", "https://pages.example.org/privacy policy", false},
        {"PrivacyPolicy.url", "https://pages.example.org/%2", false},
        {"PrivacyPolicy.url", "https://user@pages.example.org/privacy-policy", false},
    };
    for (const Case& c : cases) {
        platform::Configuration config = sample_configuration();
        config.set(c.key, c.value);
        const auto problems = check_configuration(config);
        if (c.usable) {
            EXPECT_TRUE(problems.empty()) << c.key << "=" << c.value << ": " << ::testing::PrintToString(problems);
        } else {
            ASSERT_EQ(problems.size(), 1u) << c.key << "=" << c.value;
            EXPECT_EQ(problems[0].rfind(std::string(c.key) + ": wrong form", 0), 0u) << problems[0];
        }
    }
}

TEST(Configuration, AScenarioWithABadConfigurationDoesNotStart) {
    sim::Scenario s = sim::parse_scenario(R"({"config": {"appKey": "XYZ"}})", "s", sim::all_classes());
    try {
        (void)sim::make_world(s, sim::all_classes());
        FAIL();
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("appKey: wrong form"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace adrelay::testing
