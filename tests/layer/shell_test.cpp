// The app shell: share and privacy buttons, the device and lifecycle chores,
// and the display helpers.
#include "fixture.h"

#include "adrelay/layer.h"
#include "adrelay/sim/math.h"
#include "adrelay/sim/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace adrelay::testing {
namespace {

using platform::Quat;
using platform::Vec3;
using sim::operator+;
using sim::operator*;

// Logs its quit notification, to show whether the process went on after ESC's.
class QuitProbe : public platform::BehaviourOf<QuitProbe> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<QuitProbe>("QuitProbe").build(); }
    void on_quit() override { engine().log("probe: quit"); }
};

// Moves and turns the object in `target` every frame.
class Mover : public platform::BehaviourOf<Mover> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Mover>("Mover").field<&Mover::target>("target").build();
    }
    // Thirty calls add up to a move of (15, -7.5, 30), far outside the tolerance of near, so a
    // child that merely followed its parent would be noticed.
    void on_frame() override {
        platform::Engine& e = engine();
        e.set_world_position(target, e.world_position(target) + Vec3{0.5f, -0.25f, 1.0f});
        // About 6 degrees around a slanted axis.
        const Quat turn{0.0114208f, 0.0456832f, 0.0228416f, 0.9986295f};
        e.set_world_rotation(target, e.world_rotation(target) * turn);
    }
    // Filled by the field name when the object is spawned, from an ObjectRef that names the object
    // to move.
    ObjectHandle target;
};

// The world keeps a reference to its classes: they outlive every test.
const platform::ClassRegistry& classes() {
    // Built once, on the first call. The two classes above join the test classes here, which lets
    // a spec spawn them by name.
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r = test_classes();
        r.add<QuitProbe>();
        r.add<Mover>();
        return r;
    }();
    return registry;
}

sim::WorldOptions in_tool(bool tool) {
    sim::WorldOptions o;
    o.authoring_tool = tool;
    return o;
}

// Gives one entry per record of the kind, in trace order and from the world's very beginning. An
// entry is the subject, or the details when the subject is empty, so records without either still
// count towards the size.
std::vector<std::string> records_of(const sim::World& w, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& r : w.trace().records())
        if (r.kind == kind) out.emplace_back(r.subject.empty() ? r.details : r.subject);
    return out;
}

// --- sharing ---------------------------------------------------------------------

const std::string kStore = "https://store.example.com/store/apps/details?id=com.example.adrelaygame";

// Each case has a world of its own, so the list of opened addresses starts empty.
TEST(Sharing, EachButtonOpensItsAddressOnceWhenItStarts) {
    struct Case {
        const char* cls;
        std::string url;
    };
    // The store page goes in as it stands: its "://" and its "?id=" unescaped.
    const Case cases[] = {
        {"FB", "https://facebook.share.example.com/sharer/sharer.php?u=" + kStore},
        {"FB2", "https://line.share.example.com/lineit/share?url=" + kStore},
        {"FB3", "http://weibo.share.example.com/share/share.php?title=" + kStore},
        {"FB4", "https://plurk.share.example.com/?qualifier=shares&status=" + kStore},
        {"FB5", "https://twitter.share.example.com/intent/tweet?status=" + kStore},
        {"PrivacyPolicy", "https://adrelay-game.pages.example.org/privacy-policy"},
    };
    for (const Case& c : cases) {
        sim::World w(classes(), {}, {}, sample_configuration());
        // Spawning alone must open nothing; the start comes with the short run below.
        const ObjectHandle button = w.spawn(sim::object("button", {sim::behaviour(c.cls)}));
        EXPECT_TRUE(records_of(w, "url").empty()) << c.cls << " opened before it started";
        w.run_for(0.05);
        // However long it lives, and however often it is switched off and on.
        w.set_active(button, false);
        // A behaviour that opened its address on being enabled, not on its start, would add a
        // second record here.
        w.set_active(button, true);
        w.run_for(30);
        // Comparing the whole list checks the address and that it was opened exactly once.
        EXPECT_EQ(records_of(w, "url"), std::vector<std::string>{c.url}) << c.cls;
    }
}

// Replaces the host of one button, two pieces of the store address and the whole privacy address.
// The paths and the http scheme are not set here, yet must still appear in the result.
TEST(Sharing, TheAddressesAreBuiltFromTheConfiguredPieces) {
    platform::Configuration config = sample_configuration();
    config.set("FB3.host", "other.example.net");
    config.set("store.host", "apps.example.org");
    config.set("store.package", "org.example.other");
    config.set("PrivacyPolicy.url", "https://site.example.org/game/privacy-policy");
    // An empty list means the check found nothing to complain of, so a mismatch below comes from
    // how the addresses are built.
    ASSERT_EQ(check_configuration(config), std::vector<std::string>{});
    sim::World w(classes(), {}, {}, config);
    // Both behaviours sit on one object, and the expected list has their addresses in the order
    // given here.
    w.spawn(sim::object("buttons", {sim::behaviour("FB3"), sim::behaviour("PrivacyPolicy")}));
    w.run_for(0.05);
    EXPECT_EQ(
        records_of(w, "url"),
        (std::vector<std::string>{"http://other.example.net/share/share.php?title=https://apps.example.org/store/apps/"
                                  "details?id=org.example.other",
                                  "https://site.example.org/game/privacy-policy"}));
}

// --- device and lifecycle -------------------------------------------------------

TEST(Quit, OnADeviceSavesThenEndsAtOnceInTheToolOnlySaves) {
    struct Case {
        bool tool;
        std::vector<std::string> after_quit;
    };
    const Case cases[] = {
        // No other quit work runs once the process is ended.
        {false, {"quit notification", "save", "end process ended by the app"}},
        {true, {"quit notification", "save", "log probe: quit", "end process ended after quit"}},
    };
    for (const Case& c : cases) {
        sim::World w(classes(), {}, in_tool(c.tool), sample_configuration());
        // ESC is spawned ahead of the probe. In the tool its save is expected before the probe's
        // log line; on a device the process ends in between, so that line must be missing.
        w.spawn(sim::object("Device", {sim::behaviour("ESC")}));
        w.spawn(sim::object("probe", {sim::behaviour("QuitProbe")}));
        w.run_for(1);
        // Marks the end of the trace before the quit, so records from the first second stay out of
        // the comparison.
        const std::size_t from = w.trace().records().size();
        w.quit();
        std::vector<std::string> seen;
        for (std::size_t i = from; i < w.trace().records().size(); ++i) {
            const std::string line = sim::format_text(w.trace().records()[i]);
            // Cuts the time off the front, up to and including the first space: "1.000 save"
            // becomes "save".
            seen.push_back(line.substr(line.find(' ') + 1));
        }
        EXPECT_EQ(seen, c.after_quit) << (c.tool ? "tool" : "device");
        EXPECT_TRUE(w.ended());
    }
}

// A value the game writes and never saves itself survives the quit only when
// ESC saved it, and the next run of the app reads it from the stored file.
TEST(Quit, AValueSavedAtQuitIsWhatTheNextRunReads) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("adrelay_quit_" + std::to_string(::getpid()));
    struct Case {
        const char* behaviours;
        int next_run_reads;
    };
    // With ESC the next run reads the 7; without it the file holds no score and the default of -1
    // comes back.
    const Case cases[] = {{R"([{"class": "ESC"}])", 7}, {"[]", -1}};
    for (const Case& c : cases) {
        // Cleared for each case, or the 7 stored by the first would be read in the second.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string file = (dir / "settings.json").string();
        // The text leaves its outermost object open. The first run adds a script with a quit and
        // then closes it; the next run closes it at once. Both name the same settings file.
        const std::string scene = std::string(R"({"game": {"first_scene": "Quit", "scenes": [{"name": "Quit",
            "objects": [{"name": "Device", "behaviours": )") +
                                  c.behaviours + R"(}]}]}, "settings_file": ")" + file + "\"";
        const sim::Scenario first =
            sim::parse_scenario(scene + R"(, "script": [{"at": 2, "action": "quit"}]})", "first", sim::all_classes());
        auto run = sim::make_world(first, sim::all_classes());
        run->run_for(1);
        // Written at 1 s, before the scripted quit at 2 s. The run that follows goes past the
        // quit, and the world must have ended by then.
        run->settings().set_int("score", 7);
        run->run_for(5);
        ASSERT_TRUE(run->ended());

        // A second world made from the same file stands for the next launch; it is never run, so
        // the value has to be there from the time it is made.
        const auto next =
            sim::make_world(sim::parse_scenario(scene + "}", "next", sim::all_classes()), sim::all_classes());
        EXPECT_EQ(next->settings().get_int("score", -1), c.next_run_reads) << c.behaviours;
    }
    fs::remove_all(dir);
}

// Expects three records: one from the start, one after the object is switched off and on, and one
// after the behaviour alone is.
TEST(Orientation, IsFixedAgainEachTimeItsBehaviourIsEnabled) {
    struct Case {
        const char* cls;
        const char* orientation;
    };
    for (const Case& c : {Case{"portrait2", "portrait"}, Case{"portrait3", "landscape-left"}}) {
        sim::World w(classes(), {}, {}, sample_configuration());
        const ObjectHandle h = w.spawn(sim::object("screen", {sim::behaviour(c.cls)}));
        w.run_for(1);
        EXPECT_EQ(records_of(w, "orientation").size(), 1u) << c.cls;
        w.set_active(h, false);
        w.set_active(h, true);
        // Taken from the object because enabling works on a behaviour, not on an object; the spec
        // gave it just one, at index 0.
        const platform::BehaviourRef b = w.behaviours_of(h).at(0)->ref();
        w.set_enabled(b, false);
        w.set_enabled(b, true);
        w.run_for(1);
        EXPECT_EQ(records_of(w, "orientation"), std::vector<std::string>(3, c.orientation)) << c.cls;
    }
}

// The three cases separate a signal that arrives, one that finds no receiver and one that is never
// sent. The last two both leave the event list empty, and only the dropped count, 1 against 0,
// tells them apart.
TEST(StartHelpers, SaveKeepTheScreenAwakeAndSignalTheToolOnly) {
    struct Case {
        bool tool;
        bool box;
        std::vector<std::string> box_events;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {false, true, {}, 0},
        {true, true, {"box_Touch_test"}, 0},
        // A scene without the box: the event is dropped, the other chores done.
        {true, false, {}, 1},
    };
    for (const Case& c : cases) {
        sim::World w(classes(), {}, in_tool(c.tool), sample_configuration());
        ObjectHandle box;
        if (c.box) {
            sim::ObjectSpec spec = sim::object("box_Touch_test");
            // Gives the box a state machine, whose inputs are read back below by name. Without a
            // box the handle stays unset and is not used.
            spec.state_machine = true;
            box = w.spawn(spec);
        }
        w.spawn(
            sim::object("Device", {sim::behaviour("ESC2"), sim::behaviour("Sleep"), sim::behaviour("Touch_isEditor")}));
        EXPECT_TRUE(records_of(w, "save").empty()) << "saved before the start";
        w.run_for(2);
        EXPECT_EQ(records_of(w, "save").size(), 1u);
        EXPECT_EQ(records_of(w, "sleep"), std::vector<std::string>{"never"});
        std::vector<std::string> events;
        if (c.box)
            for (const auto& in : *w.machine(box))
                events.push_back(in.name);
        EXPECT_EQ(events, c.box_events) << "tool " << c.tool << " box " << c.box;
        EXPECT_EQ(w.dropped(), c.dropped);
    }
}

// --- display helpers -------------------------------------------------------------

bool near(Vec3 a, Vec3 b) {
    // Each axis may differ by less than 0.001, which leaves room for float rounding in rotated
    // positions.
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.z - b.z) < 1e-3f;
}
// The absolute value is needed because a quaternion and its negative are the same rotation. The
// limit allows about half a degree: the Mover's single turn of 6 degrees gives a product near
// 0.9986 and counts as different.
bool near(Quat a, Quat b) { return std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 1 - 1e-5f; }

TEST(NumberRows, EachPutsItsObjectAtItsHeightOnceKeepingXAndZ) {
    struct Case {
        const char* cls;
        float y;
    };
    const Case cases[] = {
        {"zzNumber_GUI_1", 0.8285f},  {"zzNumber_GUI_2", 0.93287f}, {"zzNumber_GUI_3", 0.819f},
        {"zzNumber_GUI_4", 0.805f},   {"zzNumber_GUI_5", 0.82f},    {"zzNumber_GUI_6", 0.812f},
        {"zzNumber_GUI_7", 0.79f},    {"zzNumber_GUI_8", 0.7905f},  {"zzNumber_GUI_9", 0.8f},
        {"zzNumber_GUI_10", 0.8225f}, {"zzNumber_GUI_11", 0.83f},
    };
    for (const Case& c : cases) {
        sim::World w(classes(), {}, {}, sample_configuration());
        sim::ObjectSpec row = sim::object("row", {sim::behaviour(c.cls)});
        row.position = {3, -2, 5};
        const ObjectHandle h = w.spawn(row);
        // Checked before any time has run, so the row must be in place as soon as it is spawned.
        // The comparison is exact because x and z must not be touched at all.
        EXPECT_EQ(w.world_position(h), (Vec3{3, c.y, 5})) << c.cls;

        // Under a moved and turned parent the height is a world height too.
        sim::ObjectSpec parent = sim::object("panel", {}, {row});
        parent.position = {1, 4, -2};
        // A quarter turn around z. It carries the row's (3, -2, 5) to (2, 3, 5), and the panel's
        // position makes that (3, 7, 3) in the world, so the first row must end at (3, 0.8285, 3).
        // Setting the local height instead would change the world x and leave y at 7.
        parent.rotation = {0, 0, 0.7071068f, 0.7071068f};
        const ObjectHandle panel = w.spawn(parent);
        // Looked up by its path, since the first row, outside the panel, has the same name.
        const ObjectHandle child = w.lookup("panel/row");
        const Vec3 before = Vec3{1, 4, -2} + sim::rotate(parent.rotation, Vec3{3, -2, 5});
        EXPECT_TRUE(near(w.world_position(child), Vec3{before.x, c.y, before.z})) << c.cls;
        // The row must reach its height while still under the panel, not by being detached from
        // it.
        ASSERT_EQ(w.parent(child), panel);

        // Placed once: a later move stands.
        w.run_for(0.05);
        // Moves the first row after its start, so a behaviour that set the height again in a later
        // frame would be caught.
        w.set_world_position(h, {7, 8, 9});
        w.run_for(1);
        EXPECT_EQ(w.world_position(h), (Vec3{7, 8, 9})) << c.cls;
    }
}

TEST(LabelLock, KeepsItsPlaceAfterEveryFrameWhileItsParentMovesAndTurns) {
    sim::ObjectSpec arm = sim::object("arm", {}, {sim::object("label", {sim::behaviour("LabelLock")})});
    arm.position = {1, 2, 3};
    // With this quarter turn around z the label's offset (0, 1, 0) becomes (-1, 0, 0), so its
    // place in the world is (0, 2, 3). The label has a tilt of 30 degrees of its own, so its
    // rotation is tested apart from the parent's.
    arm.rotation = {0, 0, 0.7071068f, 0.7071068f};
    arm.children[0].position = {0, 1, 0};
    arm.children[0].rotation = {0.2588190f, 0, 0, 0.9659258f};
    sim::World w(classes(), {}, {}, sample_configuration());
    const ObjectHandle a = w.spawn(arm);
    const ObjectHandle label = w.lookup("arm/label");
    // Read before the mover exists and before any frame has run; every later step is compared with
    // these two values.
    const Vec3 place = w.world_position(label);
    const Quat turn = w.world_rotation(label);
    // Made after the label, so its every-frame move comes after any
    // every-frame work of the label's own.
    w.spawn(sim::object("mover", {sim::behaviour("Mover", {{"target", sim::ObjectRef{"arm"}}})}));
    // Compares after each short step, not just at the end, so a label that lags and then catches
    // up fails too.
    for (int frame = 0; frame < 30; ++frame) {
        w.run_for(1.0 / 60);
        ASSERT_TRUE(near(w.world_position(label), place)) << "frame " << frame;
        ASSERT_TRUE(near(w.world_rotation(label), turn)) << "frame " << frame;
    }
    // Guards against an empty pass: with a parent that stood still, the loop above would succeed
    // without any lock.
    EXPECT_FALSE(near(w.world_position(a), Vec3{1, 2, 3})) << "the parent never moved";
    EXPECT_FALSE(near(w.world_rotation(a), arm.rotation)) << "the parent never turned";
}

TEST(ShuffleExample, LogsTwoToSevenEachOnceAtStartOnADevice) {
    std::set<std::vector<std::string>> orders;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        sim::WorldOptions o;
        o.seed = seed;
        sim::World w(classes(), {}, o, sample_configuration());
        w.spawn(sim::object("example", {sim::behaviour("Random_Not_Repeat_example")}));
        ASSERT_TRUE(records_of(w, "log").empty()) << "logged before its start";
        w.run_for(5);
        std::vector<std::string> logged = records_of(w, "log");
        // Stored before the sort below, which makes every order look alike. The sort works on
        // text, which is enough for single digits.
        orders.insert(logged);
        std::sort(logged.begin(), logged.end());
        ASSERT_EQ(logged, (std::vector<std::string>{"2", "3", "4", "5", "6", "7"})) << "seed " << seed;
    }
    // Six numbers have 720 orders, and 200 even draws give about 175 different ones, so 150 leaves
    // a margin. One fixed order would give 1. The seeds are fixed, so the count does not vary
    // between runs.
    EXPECT_GT(orders.size(), 150u); // a shuffle, not a fixed order
}

// The example scenario: the start-up ad, then the menu with its chores, two
// share buttons, the privacy policy, the landscape switch and the quit.
TEST(MenuScenario, TheMenuDoesItsChoresAndEndsAtQuit) {
    const auto s = sim::load_scenario(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/menu.json", sim::all_classes());
    const auto world = sim::run_scenario(s, sim::all_classes());
    std::vector<std::string> seen;
    for (const auto& r : world->trace().records()) {
        const std::string line = sim::format_text(r);
        // Keeps only the kinds this test is about; other records may come and go without changing
        // the expected list.
        if (r.kind == "url" || r.kind == "orientation" || r.kind == "sleep" || r.kind == "save" || r.kind == "end")
            seen.push_back(line);
        // Applies to every record, including those the filter leaves out.
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
    }
    // Times are part of the comparison, so a chore done late or in another order fails. The last
    // two lines are the device form of the quit: a save, then an end by the app.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "3.000 save",
                        "15.000 orientation portrait",
                        "15.000 save",
                        "15.000 sleep never",
                        "20.000 url https://facebook.share.example.com/sharer/sharer.php?u=" + kStore,
                        "22.000 url http://weibo.share.example.com/share/share.php?title=" + kStore,
                        "24.000 url https://adrelay-game.pages.example.org/privacy-policy",
                        "30.000 orientation landscape-left",
                        "34.000 orientation landscape-left",
                        "40.000 save",
                        "40.000 end process ended by the app",
                    }));
    EXPECT_EQ(world->dropped(), 0u);
}

} // namespace
} // namespace adrelay::testing
