// The Pollfish adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/adapters/pollfish/pollfish.h"
#include "adrelay/core/slots.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

constexpr const char* kInit = "init api_key=\"6c...\" (36 characters) offerwall_mode=true indicator_padding=10 "
                              "release_mode=true reward_mode=true indicator_position=middle right "
                              "request_id=(5 characters)";
constexpr const char* kNothingPaid =
    "PollfishLoad: survey completed without a usable reward in its sixth field; nothing paid";

class Pollfish : public LayerTest {
protected:
    void SetUp() override {
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        policy("pollfish", "survey", Answer::Fill, 1.0);
        world.fakes().set_viewer({8.0});
        boot();
        world.run_for(1);
    }
    shared::PollfishLoad& status() { return fields<shared::PollfishLoad>(); }
    // By lookup, not find: some tests switch the loader off.
    ObjectHandle loader() { return world.lookup("loadReward6"); }
    PollfishLoad& behaviour() { return *world.find_behaviour<PollfishLoad>(loader()); }
    bool active(const char* name) { return child_active(loader(), name); }
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("pollfish", callback, args);
    }
    int inits(std::size_t from = 0) { return count("sdk", "pollfish", kInit, from); }
    int payouts(std::size_t from) { return count("event", "Reward7", "wallevent", from); }
    // surveyOnDevice, surveyCompl, surveyRejected.
    std::string flags() {
        const auto b = [](bool v) { return v ? '1' : '0'; };
        return {b(status().isSurveyReceived()), b(status().isSurveyCompleted()), b(status().isSurveyRejected())};
    }
};

// The loader is made under its template's name and named by the bootstrap
// afterwards: the SDK, which reaches it by name, must hear the final name or
// every survey event goes nowhere.
TEST_F(Pollfish, StartsItsSdkOnceAndTheSdkReachesTheLoaderByItsFinalName) {
    EXPECT_EQ(inits(), 1);
    EXPECT_EQ(count("sdk", "pollfish", "set_event_object loadReward6"), 1);
    EXPECT_TRUE(saw("callback-run", "loadReward6/PollfishLoad", "pollfish survey_received"));
    EXPECT_EQ(flags(), "100");
    EXPECT_TRUE(active("O"));
    EXPECT_FALSE(active("X"));
    EXPECT_EQ(status().oldGridInt, 0);
    EXPECT_EQ(status().apiKey, *sample_configuration().get("apiKey"));
}

TEST_F(Pollfish, EachStatusEventSetsTheFlagsAndTheIndicator) {
    struct Case {
        const char* callback;
        const char* flags; // surveyOnDevice, surveyCompl, surveyRejected afterwards
        int available;     // the indicator afterwards: 1 O on and X off, 0 the other way, -1 as it was
    };
    for (const Case c : {Case{"survey_received", "100", 1}, Case{"survey_not_available", "000", 0},
                         Case{"user_not_eligible", "000", 0}, Case{"user_rejected_survey", "001", 0},
                         Case{"survey_completed", "010", -1}}) {
        for (const bool shown : {true, false}) {
            status().set_status(true, true, true);
            slots::show(behaviour(), behaviour().O, behaviour().X, shown);
            deliver(c.callback);
            EXPECT_EQ(flags(), c.flags) << c.callback;
            const bool expected = c.available < 0 ? shown : c.available == 1;
            EXPECT_EQ(active("O"), expected) << c.callback;
            EXPECT_EQ(active("X"), !expected) << c.callback;
        }
    }
}

// The completion text comes from outside the app.
TEST_F(Pollfish, ACompletionPaysItsSixthFieldAndAnythingElsePaysNothing) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> paid;
    };
    for (const Case& c : {
             Case{"90,45,8,Pollfish ,Coins,900", 900},
             Case{"1,2,3,4,5,120", 120},
             Case{"1,2,3,4,5, +120\t", 120},
             Case{"1,2,3,4,5,-7", -7},
             Case{"1,2,3,4,5,120,more", 120},
             Case{"1,2,3,4,5,2147483647", 2147483647},
             Case{"1,2,3,4,5,-2147483648", -2147483647 - 1},
             Case{"", {}},
             Case{"1,2,3,4,5", {}},
             Case{"1,2,3,4,5,", {}},
             Case{"1,2,3,4,5,  ", {}},
             Case{"1,2,3,4,5,12x", {}},
             Case{"1,2,3,4,5,1.5", {}},
             Case{"1,2,3,4,5,+-5", {}},
             Case{"1,2,3,4,5,- 5", {}},
             Case{"1,2,3,4,5,2147483648", {}},
             Case{"1,2,3,4,5,4294967416", {}}, // 2^32 + 120: wrapped, it would pay 120
             Case{"1,2,3,4,5,-99999999999", {}},
         }) {
        status().oldGridInt = 0;
        const auto from = mark();
        deliver("survey_completed", {{"text", c.text}});
        EXPECT_EQ(payouts(from), c.paid ? 1 : 0) << c.text;
        if (c.paid)
            EXPECT_TRUE(saw("var", "Reward7", "wallint=" + std::to_string(*c.paid), from)) << c.text;
        else
            EXPECT_EQ(count("log", "", kNothingPaid, from), 1) << c.text;
        EXPECT_EQ(behaviour().Reward3int, 0) << c.text;
        // Paid or not, the survey counts as completed.
        EXPECT_EQ(flags(), "010") << c.text;
        EXPECT_EQ(status().oldGridInt, -1) << c.text;
    }
}

TEST_F(Pollfish, AnOpenSurveyCoversTheGameAndOnlyAClosedCompletedOneStartsTheSdkAgain) {
    deliver("survey_opened");
    EXPECT_TRUE(behaviour().ispaused);
    EXPECT_TRUE(active("Pollfish_Pause"));
    EXPECT_FALSE(active("sound"));

    auto from = mark();
    deliver("survey_closed");
    EXPECT_FALSE(behaviour().ispaused);
    EXPECT_FALSE(active("Pollfish_Pause"));
    EXPECT_TRUE(active("sound"));
    EXPECT_EQ(count("create", "Pollfish_Pause2", "", from), 1);
    EXPECT_EQ(inits(from), 0);
    EXPECT_EQ(flags(), "100"); // the received survey is still there

    deliver("survey_completed");
    from = mark();
    deliver("survey_closed");
    deliver("survey_closed"); // twice, as an SDK may
    EXPECT_EQ(inits(from), 1);
    EXPECT_EQ(flags(), "000");
    EXPECT_EQ(status().oldGridInt, 0);
    EXPECT_EQ(count("create", "Pollfish_Pause2", "", from), 2);
}

TEST_F(Pollfish, DisablingStopsListeningAndEnablingStartsTheSdkAgain) {
    status().oldGridInt = -1;
    world.set_active(loader(), false);
    auto from = mark();
    deliver("survey_completed");
    EXPECT_EQ(payouts(from), 0);
    EXPECT_EQ(world.trace().records().back().kind, "drop");

    from = mark();
    world.set_active(loader(), true);
    EXPECT_EQ(inits(from), 1);
    EXPECT_EQ(status().oldGridInt, 0);
    deliver("survey_completed");
    EXPECT_EQ(payouts(from), 1); // subscribed once again, not twice
}

// Through the SDK: the button shows the survey, which pays when completed;
// a rejected survey is gone, so the next press shows nothing.
TEST_F(Pollfish, TheButtonShowsTheSurveyAndWhatTheViewerDoesDecides) {
    auto from = mark();
    world.spawn("PollfishShow");
    world.run_for(9);
    EXPECT_TRUE(saw("var", "Reward7", "wallint=900", from));
    EXPECT_EQ(inits(from), 1);
    world.run_for(1); // the new survey
    EXPECT_EQ(flags(), "100");

    from = mark();
    world.spawn("PollfishShow");
    world.run_for(1);
    ASSERT_TRUE(world.fakes().end_ad(sim::AdEnd::Skipped));
    world.run_for(1);
    EXPECT_EQ(flags(), "001");
    EXPECT_EQ(inits(from), 0);
    EXPECT_EQ(payouts(from), 0);
    world.spawn("PollfishShow");
    world.run_for(0.05);
    EXPECT_TRUE(saw("sdk", "pollfish", "show (no survey)", from));
}

// The example scenario: a completed survey paid in each ad scene, a rejected
// one, a bad completion text and the loader switched off and on.
TEST(PollfishScenario, SurveysPayInBothScenesAndABadTextPaysNothing) {
    const auto world = run_example("pollfish.json");
    const std::vector<std::string> wanted = {
        "26.000 var Reward7 wallint=900",
        "28.000 callback pollfish survey_received \"\"",
        "43.000 callback pollfish user_rejected_survey",
        "50.000 log " + std::string(kNothingPaid),
        "55.000 sdk pollfish show (no survey)",
        "60.000 deactivate loadReward6",
        "62.000 activate loadReward6/O",
        "81.000 var Reward7 wallint=900",
    };
    EXPECT_EQ(printed(*world, wanted), wanted);
}

} // namespace
} // namespace adrelay::testing
