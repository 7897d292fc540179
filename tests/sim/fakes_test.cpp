/*
 * Checks the fake ad networks against the world's simulated clock. A small network defined here
 * turns each request, opening and end into a line of text with its time, so most timing tests set
 * a policy or viewer, call the network, run the world and compare one list. A policy has to be set
 * before the request it is meant for, since the request takes the one in force at that moment.
 * Further tests hold two ways of reading the same data against each other, callback arguments and
 * policy rows, and the last one follows AdMob banners from creation to destruction.
 */
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// A network of the test's own, built on the shared fake framework.
class TestNet final : public FakeNetwork {
public:
    explicit TestNet(World& w) : FakeNetwork(w, describe()) {}
    // The static local gives one description for all instances, built at the first call. Its
    // single row has the trace text "{placement}", so a delivery with the placement video is
    // recorded as "loaded video".
    static const NetworkInfo& describe() {
        static const NetworkInfo info{
            "testnet",
            {"interstitial"},
            {row<TestNet>("loaded", {text_arg("placement", "")}, "{placement}", [](TestNet& n, const Delivery&) {
                n.heard.push_back("delivered");
                return true;
            })}};
        return info;
    }

    std::vector<std::string> heard;

    // The call is recorded before the load is asked for, which makes it the first record of the
    // trace. The policy then decides which of the two closures runs, or that neither does; each
    // reads the clock when it runs, so the text carries the time of the answer and not of the
    // request.
    void request(const std::string& ad_unit) {
        record_call("request_interstitial");
        answer_load(
            ad_unit, "interstitial", [this] { heard.push_back("fill@" + format_seconds(world().now_us())); },
            [this] { heard.push_back("nofill@" + format_seconds(world().now_us())); });
    }
    // The second closure is told how the ad ended, so one list shows both the time and the manner
    // of the end.
    void show() {
        record_call("show_interstitial");
        play(
            "interstitial", [this] { heard.push_back("open@" + format_seconds(world().now_us())); },
            [this](AdEnd end) {
                heard.push_back(std::string(to_string(end)) + "@" + format_seconds(world().now_us()));
            });
    }
};

class FakeFramework : public ::testing::Test {
protected:
    platform::ClassRegistry classes;
    World world{classes, GameSpec{}};
    // Stands after `world`, which its initialiser uses. The fakes take over the unique pointer,
    // and the reference is cast back to TestNet because the object just added is one.
    TestNet& net = static_cast<TestNet&>(world.fakes().add(std::make_unique<TestNet>(world)));
};

// Three requests at time 0 under three policies: a fills after 2.5 s, b fails after 1 s, c gets no
// answer. The list is in order of time, so b comes before a.
TEST_F(FakeFramework, LoadsAnswerFromThePolicyAfterItsLatency) {
    world.fakes().set_policy("testnet", "interstitial", {AdPolicy::Answer::Fill, 2.5});
    net.request("a");
    world.fakes().set_policy("testnet", "interstitial", {AdPolicy::Answer::NoFill, 1.0});
    net.request("b");
    world.fakes().set_policy("testnet", "interstitial", {AdPolicy::Answer::Never, 0.0});
    net.request("c");
    // Long past both latencies, so that an answer to c would have shown up.
    world.run_for(600);
    EXPECT_EQ(net.heard, (std::vector<std::string>{"nofill@1.000", "fill@2.500"}));
    EXPECT_EQ(world.trace().records().front().kind, "sdk");
    EXPECT_EQ(world.trace().records().front().details, "request_interstitial");
}

TEST_F(FakeFramework, ANewerRequestForTheSameAdUnitSupersedesTheOlderAnswer) {
    world.fakes().set_policy("testnet", "interstitial", {AdPolicy::Answer::Fill, 5.0});
    net.request("a");
    world.run_for(1);
    world.fakes().set_policy("testnet", "interstitial", {AdPolicy::Answer::NoFill, 1.0});
    // Asked at 1 s with a latency of 1 s, so the answer comes at 2 s. The first request's fill was
    // due at 5 s, well inside the run, and must stay away.
    net.request("a");
    world.run_for(600);
    EXPECT_EQ(net.heard, (std::vector<std::string>{"nofill@2.000"}));
}

TEST_F(FakeFramework, ShownAdOpensThenEndsAfterTheWatchTimeOrWhenClosed) {
    // The viewer watches for 12 s, so the ad shown at 0 completes at 12.
    world.fakes().set_viewer({12.0});
    net.show();
    world.run_for(20);
    EXPECT_EQ(net.heard, (std::vector<std::string>{"open@0.000", "completed@12.000"}));

    net.heard.clear();
    // Shown at 20 s and skipped 3 s later, at 23. Its own end would have come at 32, which the run
    // to 43 s covers.
    net.show();
    world.run_for(3);
    EXPECT_TRUE(world.fakes().ad_on_screen());
    EXPECT_TRUE(world.fakes().end_ad(AdEnd::Skipped));
    world.run_for(20); // the watch-time end of the skipped ad must not fire too
    EXPECT_EQ(net.heard, (std::vector<std::string>{"open@20.000", "skipped@23.000"}));
    // With the ad already over there is nothing to end, and the call says so.
    EXPECT_FALSE(world.fakes().end_ad(AdEnd::Closed));
}

TEST_F(FakeFramework, ScriptDeliversCallbacksByName) {
    EXPECT_TRUE(net.deliver("loaded", {{"placement", "video"}}));
    // An unknown callback name is refused, runs no handler and leaves the earlier delivery as the
    // trace's last record.
    EXPECT_FALSE(net.deliver("nonsense", {}));
    EXPECT_EQ(net.heard, (std::vector<std::string>{"delivered"}));
    EXPECT_EQ(world.trace().records().back().details, "loaded video");
}

// A row reads its arguments from the giver's views and its own fallbacks;
// a seam is handed them as a map. Both must be what `with_fallbacks` makes.
TEST(Delivery, ReadsWhatWithFallbacksMakes) {
    // The handler is a stub: only the names and fallbacks of the two arguments matter here, coins
    // for item and 1 for amount.
    const CallbackSpec spec = row<TestNet>("reward", {text_arg("item", "coins"), int_arg("amount", "1", 0, 9)}, "",
                                           [](TestNet&, const Delivery&) { return true; });
    const std::vector<std::vector<Arg>> cases = {
        {},
        {{"item", "gems"}},
        {{"amount", "5"}, {"item", ""}},
        {{"id", "7"}},                  // a key outside the row, as a fake's own answer may give
        {{"item", "a"}, {"item", "b"}}, // the first of a key wins, as in a map made from the list
    };
    for (const std::vector<Arg>& given : cases) {
        // try_emplace keeps the value already there, so of two items a and b the map holds a, the
        // same choice the delivery must make.
        CallbackArgs as_map;
        for (const Arg& a : given)
            as_map.try_emplace(std::string(a.key), a.value);
        const CallbackArgs expected = with_fallbacks(spec, as_map);
        const Delivery d(spec, given);
        EXPECT_EQ(d.args(), expected);
        for (const auto& [key, value] : expected) {
            ASSERT_NE(d.find(key), nullptr) << key;
            EXPECT_EQ(*d.find(key), value) << key;
        }
        // A key that is neither given nor in the row yields a null pointer.
        EXPECT_EQ(d.find("nonsense"), nullptr);
    }
}

// A session's loads read the table a scenario's rows were resolved into
// once; it must say what searching the rows says.
TEST(PolicyTable, FindsWhatSearchingTheRowsFinds) {
    using A = AdPolicy::Answer;
    // Chosen to overlap: a wildcard beside rows for one kind, the same kind twice, the same
    // wildcard twice, and a network with a row for a single kind.
    const std::vector<PolicyEntry> rows = {
        {"admob", "*", {A::Fill, 1}},    {"admob", "banner", {A::NoFill, 2}}, {"admob", "banner", {A::Never, 3}},
        {"ogury", "*", {A::Fill, 4}},    {"ogury", "*", {A::NoFill, 5}},      {"tapjoy", "video", {A::Fill, 6}},
        {"nonsense", "*", {A::Fill, 7}},
    };
    PolicyTable table;
    table.build(rows);
    platform::ClassRegistry classes;
    World world{classes, GameSpec{}};
    // A span owns nothing, so `rows` has to stay alive and unchanged while the world reads
    // policies from it.
    world.fakes().set_policies(std::span<const PolicyEntry>(rows));
    // Addresses are compared, so both searches must arrive at the same policy object and not
    // merely at equal values.
    for (const NetworkInfo* n : FakeSdks::catalogue())
        for (std::size_t k = 0; k < n->kinds.size(); ++k)
            EXPECT_EQ(table.find(*n, k), &world.fakes().policy(n->name, n->kinds[k])) << n->name << " " << n->kinds[k];

    // A test's own policy still wins over the table.
    world.fakes().set_policies(table);
    const NetworkInfo& admob = *FakeSdks::find("admob");
    // Latency 1 is that of the admob wildcard row; the policy set next replaces it with 9 for this
    // kind.
    EXPECT_EQ(world.fakes().policy(admob, 0).latency, 1);
    world.fakes().set_policy("admob", admob.kinds[0], {A::NoFill, 9});
    EXPECT_EQ(world.fakes().policy(admob, 0).latency, 9);
}

TEST_F(FakeFramework, AdMobBannersShowThemselvesOnLoadKeepEveryHandlerUntilReleasedAndGoSilentWhenDestroyed) {
    using View = platform::sdk::AdMobBannerView;
    platform::sdk::AdMob& admob = world.fakes().admob();
    world.fakes().set_policy("admob", "banner", {AdPolicy::Answer::Fill, 1.0});
    const View shown =
        admob.create_banner(platform::sdk::AdMob::Anchor::UpperLeft, platform::sdk::AdMob::BannerSize::Banner);
    const View kept =
        admob.create_banner(platform::sdk::AdMob::Anchor::LowerRight, platform::sdk::AdMob::BannerSize::Leaderboard);
    // Has to come before the load is answered at 1 s, or the banner would already have shown
    // itself.
    admob.clear_show_on_load(kept);
    world.run_for(1);
    EXPECT_TRUE(admob.is_banner_loaded(shown) && admob.is_banner_on_screen(shown));
    EXPECT_TRUE(admob.is_banner_loaded(kept));
    EXPECT_FALSE(admob.is_banner_on_screen(kept));

    std::vector<std::string> heard;
    const auto handler = [&](const char* who) {
        return platform::Callback<View>::process_wide(
            world, "test", [&heard, who](View v) { heard.push_back(std::string(who) + " " + std::to_string(v.id)); });
    };
    admob.add_banner_failed_handler(shown, handler("a"));
    platform::Connection second = admob.add_banner_failed_handler(shown, handler("b"));
    // The same handler text a second time: both subscriptions count, so after b is released one
    // failure is heard as two "a 1" entries.
    admob.add_banner_failed_handler(shown, handler("a"));
    second.release();
    // Banner 1 is `shown`, the first one created. Its failure also takes it off the screen.
    EXPECT_TRUE(world.fakes().network("admob")->deliver("banner_failed", {{"banner", "1"}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"a 1", "a 1"}));
    EXPECT_FALSE(admob.is_banner_on_screen(shown));

    admob.destroy_banner(admob.banner_id(shown));
    world.fakes().network("admob")->deliver("banner_failed", {{"banner", "1"}});
    // Still the two entries from before: the callback for the destroyed banner is traced as a drop
    // instead of reaching the handlers.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(world.trace().records().back().kind, "drop");
    admob.show_banner(shown);
    EXPECT_FALSE(admob.is_banner_on_screen(shown));
}

} // namespace
} // namespace adrelay::sim
