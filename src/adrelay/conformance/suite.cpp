// The platform conformance suite: what the layer relies on from any engine
// port, written against platform/ and the Harness only.
//
// The test behaviours write every hook and method they run into a journal
// that lives in their own process (platform::Process), so that two processes
// side by side keep separate journals. A test gives a behaviour extra work by
// attaching a script to one of its journal entries.

#include "adrelay/conformance/harness.h"

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/callback.h"
#include "adrelay/platform/clock.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/settings.h"
#include "adrelay/platform/state_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace adrelay::conformance {
namespace {

using platform::Behaviour;
using platform::BehaviourRef;
using platform::Engine;
using platform::ObjectHandle;
using platform::Symbol;
using platform::TemplateHandle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace msg {
const Symbol ping{"ping"};
const Symbol pong{"pong"};
const Symbol due{"due"};
const Symbol later{"later"};
// No test class registers this name, so a message or a delayed call with it finds no method to
// run.
const Symbol unknown{"no_behaviour_has_this"};
} // namespace msg

using Script = std::function<void(Behaviour& self, std::string_view arg)>;

// Journal entries read "<object>.<what>" for the plain probe and
// "<object>/<tag>.<what>" for the tagged ones, e.g. "A.create", "A/b.ping(x)".
struct Journal {
    std::vector<std::string> lines;
    // The key leaves out the argument, so a script for "A.ping" runs for "A.ping(x)" too. The
    // script receives the argument separately.
    std::map<std::string, Script, std::less<>> scripts;    // by entry, without the argument
    // Holds the newest behaviour of each key: a second object named "A" takes over the entry of
    // the first.
    std::map<std::string, BehaviourRef, std::less<>> refs; // by object/tag, set at creation
    // Lets a script that binds a callback inside a behaviour hand it to the test, which calls it
    // from outside as an SDK would.
    platform::Callback<int> callback;
    // A scratch value that two behaviours write in turn, to show whether a nested call finished
    // before its sender read it.
    int shared = 0;
};

// Goes through the current process each time. After a restart the same call gives the new
// process's journal, without the old lines, scripts or references.
Journal& journal(Engine& engine) { return engine.process().get<Journal>(); }
void note(Engine& engine, std::string line) { journal(engine).lines.push_back(std::move(line)); }

// Turns each hook and message into a journal line and then runs the script attached to that line,
// if there is one. Self supplies `tag`, which tells several behaviours on one object apart, and a
// describe() that names the class through describe_as.
template <class Self> class Recorder : public platform::BehaviourOf<Self> {
public:
    void on_create() override {
        key_ = make_key();
        // Stored before "create" is recorded, so a script on the creation entry can already find
        // its own behaviour by key.
        journal(this->engine()).refs[key_] = this->ref();
        record("create");
    }
    void on_start() override { record("start"); }
    void on_frame() override { record("frame"); }
    void on_late_frame() override { record("late"); }
    void on_enable() override { record("enable"); }
    void on_disable() override { record("disable"); }
    void on_destroy() override { record("destroy"); }
    void on_quit() override { record("quit"); }

    // An argument shows in the line, as in "A.ping(x)"; an empty one leaves plain "A.ping".
    void ping(std::string_view arg) { record("ping", arg); }
    void pong(std::string_view arg) { record("pong", arg); }
    void due() { record("due"); }
    void later() { record("later"); }

protected:
    static platform::ClassInfo describe_as(std::string_view name) {
        return platform::ClassBuilder<Self>(name)
            .template method<&Self::ping>(msg::ping)
            .template method<&Self::pong>(msg::pong)
            .template method<&Self::due>(msg::due)
            .template method<&Self::later>(msg::later)
            .build();
    }

private:
    // An object "A" gives "A" for the untagged probe and "A/b" for the one tagged "b". The name is
    // read once, so renaming an object later does not change its entries.
    [[nodiscard]] std::string make_key() const {
        std::string key(this->engine().name(this->self()));
        if (!Self::tag.empty()) {
            key += '/';
            key += Self::tag;
        }
        return key;
    }

    void record(std::string_view what, std::string_view arg = {}) {
        // The name is kept from creation: hooks that run while the object is
        // going away must still be told apart.
        if (key_.empty()) key_ = make_key();
        // The line is written before the script runs, so anything the script notes or causes comes
        // after the entry that triggered it. Tests read nesting from this order.
        Journal& j = journal(this->engine());
        const std::string entry = key_ + "." + std::string(what);
        j.lines.push_back(arg.empty() ? entry : entry + "(" + std::string(arg) + ")");
        if (auto it = j.scripts.find(entry); it != j.scripts.end()) {
            const Script script = it->second; // the script may replace itself
            // Nothing of this behaviour is touched after the script returns, as the script may
            // have destroyed the object it belongs to.
            script(*this, arg);
        }
    }

    std::string key_;
};

// With an empty tag its entries carry the bare object name. An object in these tests has at most
// one behaviour of each probe class, since two of the same class would share a key.
class Probe final : public Recorder<Probe> {
public:
    static constexpr std::string_view tag = "";
    static platform::ClassInfo describe() { return describe_as("probe"); }
};
class ProbeB final : public Recorder<ProbeB> {
public:
    static constexpr std::string_view tag = "b";
    static platform::ClassInfo describe() { return describe_as("probe_b"); }
};
class ProbeC final : public Recorder<ProbeC> {
public:
    static constexpr std::string_view tag = "c";
    static platform::ClassInfo describe() { return describe_as("probe_c"); }
};
// Has no hooks and no methods: a message must pass it by.
class Quiet final : public platform::BehaviourOf<Quiet> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Quiet>("quiet").build(); }
};

// Has to run on a new harness before any template is defined, because a class must be known before
// a template names it.
void register_classes(Harness& h) {
    h.register_class<Probe>();
    h.register_class<ProbeB>();
    h.register_class<ProbeC>();
    h.register_class<Quiet>();
}

// --- helpers -----------------------------------------------------------------------

ObjectHandle make(Harness& h, const TemplateSpec& spec) { return h.engine().create(h.define_template(spec)); }

// Replaces any script already set for the entry. The script lives in the current process and is
// lost with it, and whatever it captures by reference must last until it is cleared, replaced or
// no longer triggered.
void on(Harness& h, const std::string& entry, Script script) { journal(h.engine()).scripts[entry] = std::move(script); }

// The journal so far, which is then cleared.
std::vector<std::string> take(Harness& h) { return std::exchange(journal(h.engine()).lines, {}); }

BehaviourRef ref_of(Harness& h, const std::string& key) {
    const auto& refs = journal(h.engine()).refs;
    const auto it = refs.find(key);
    // A missing key is reported as a test failure and answered with an empty reference, so the
    // test goes on to its other checks instead of reading past the end of the map.
    if (it == refs.end()) {
        ADD_FAILURE() << "no behaviour " << key << " was created";
        return {};
    }
    return it->second;
}

// Drops frame and late-frame entries, whose number depends on how many frames a stretch of time
// holds. An entry such as "A.later" stays, as it does not end in ".late".
std::vector<std::string> without_frames(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.ends_with(".frame") && !l.ends_with(".late")) out.push_back(l);
    return out;
}

// Starts at the first occurrence of the entry; when it is missing the result is empty, which a
// comparison with expected lines then reports.
std::vector<std::string> from(const std::vector<std::string>& lines, const std::string& entry) {
    const auto it = std::find(lines.begin(), lines.end(), entry);
    return {it, lines.end()};
}

::testing::AssertionResult precedes(const std::vector<std::string>& lines, const std::string& first,
                                    const std::string& second) {
    // Compares first occurrences only. For "A.start" and "A.frame" over several frames this checks
    // the first frame and says nothing about later ones. A missing entry is a failure of its own,
    // so the order cannot pass by default.
    const auto a = std::find(lines.begin(), lines.end(), first);
    const auto b = std::find(lines.begin(), lines.end(), second);
    if (a == lines.end()) return ::testing::AssertionFailure() << first << " missing";
    if (b == lines.end()) return ::testing::AssertionFailure() << second << " missing";
    if (a > b) return ::testing::AssertionFailure() << second << " came before " << first;
    return ::testing::AssertionSuccess();
}

// The entries of the behaviour `key` ("A" or "A/b").
std::vector<std::string> entries_of(const std::vector<std::string>& lines, const std::string& key) {
    // The dot after the key matters: "A." does not match "A/b.frame", nor a free note such as "A
    // made B".
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.starts_with(key + ".")) out.push_back(l);
    return out;
}

long count(const std::vector<std::string>& lines, const std::string& entry) {
    return std::count(lines.begin(), lines.end(), entry);
}

// The cast cuts off any fraction of a tick. Times that tests compare exactly are multiples of an
// eighth of a second, which a double holds without rounding.
constexpr std::int64_t ticks(double seconds) {
    return static_cast<std::int64_t>(seconds * static_cast<double>(platform::kTicksPerSecond));
}

void expect_near(platform::Vec3 actual, platform::Vec3 expected) {
    // Allows for single-precision rounding after a rotation, while the coordinates tested differ
    // by whole units.
    constexpr float kTolerance = 1e-4f;
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// Quaternions q and -q are the same rotation.
void expect_same_rotation(platform::Quat actual, platform::Quat expected) {
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, and its sign is dropped. A deviation of 1e-4 from 1 lets through a difference of
    // about 1.6 degrees.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
}

} // namespace

void PlatformConformance::SetUp() {
    harness_ = GetParam()();
    register_classes(*harness_);
}

// The scripts go first because ending the process may still run hooks, and those would look their
// scripts up in the journal.
void PlatformConformance::TearDown() {
    // Scripts may hold references to the test's locals, which are gone by now.
    if (harness_) journal(harness_->engine()).scripts.clear();
    harness_.reset();
}

// TearDown knows nothing of this harness. A test that gives it scripts holding references to
// locals has to clear them itself or keep those locals alive longer than the harness.
std::unique_ptr<Harness> PlatformConformance::make_harness() const {
    auto h = GetParam()();
    register_classes(*h);
    return h;
}

// --- lifecycle -----------------------------------------------------------------------------

TEST_P(PlatformConformance, CreateRunsCreationAndEnableAtOnceAndStartBeforeTheFirstFrame) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(
        h, {.name = "A", .behaviours = {"probe", "probe_b"}, .children = {{.name = "C", .behaviours = {"probe"}}}});

    const auto created = take(h);
    // Unordered on purpose: a port may create and enable behaviour by behaviour, or create all of
    // them first. Only create before enable within one behaviour is required, which the loop below
    // checks.
    EXPECT_THAT(created,
                UnorderedElementsAre("A.create", "A.enable", "A/b.create", "A/b.enable", "C.create", "C.enable"));
    for (const std::string key : {"A", "A/b", "C"})
        EXPECT_TRUE(precedes(created, key + ".create", key + ".enable"));
    EXPECT_TRUE(e.alive(a));
    EXPECT_EQ(e.find("A"), a);
    EXPECT_EQ(e.parent(e.find("C")), a);

    h.run_frames(1);
    const auto first = take(h);
    for (const std::string key : {"A", "A/b", "C"}) {
        // Start must come exactly once and before the behaviour's own first frame. The order
        // between different behaviours is left to the port.
        EXPECT_EQ(count(first, key + ".start"), 1) << key;
        EXPECT_TRUE(precedes(first, key + ".start", key + ".frame"));
        EXPECT_TRUE(precedes(first, key + ".frame", key + ".late"));
    }

    h.run_frames(2);
    const auto later = take(h);
    for (const std::string key : {"A", "A/b", "C"}) {
        EXPECT_EQ(count(later, key + ".start"), 0) << key;
        EXPECT_EQ(count(later, key + ".frame"), 2) << key;
        EXPECT_EQ(count(later, key + ".late"), 2) << key;
    }
}

// Whether B starts in the frame that made it or in the next is left open. What is fixed is that
// start does not run inside create() and does run before B's first frame hook.
TEST_P(PlatformConformance, ObjectMadeDuringAFrameStartsLaterButBeforeItsOwnFirstFrame) {
    Harness& h = harness();
    const TemplateHandle b = h.define_template({.name = "B", .behaviours = {"probe"}});
    make(h, {.name = "A", .behaviours = {"probe"}});
    bool made = false;
    on(h, "A.frame", [&](Behaviour& self, std::string_view) {
        // The script runs on each of the three frames, and without the flag each would make
        // another B and the count of one start would fail.
        if (made) return;
        made = true;
        self.engine().create(b);
        note(self.engine(), "A made B");
    });

    h.run_frames(3);
    const auto lines = take(h);
    // Creation happened inside create(); start waited until after it.
    EXPECT_TRUE(precedes(lines, "B.enable", "A made B"));
    EXPECT_TRUE(precedes(lines, "A made B", "B.start"));
    EXPECT_TRUE(precedes(lines, "B.start", "B.frame"));
    EXPECT_EQ(count(lines, "B.start"), 1);
}

TEST_P(PlatformConformance, SetEnabledSwitchesOneBehavioursHooks) {
    Harness& h = harness();
    Engine& e = h.engine();
    make(h, {.name = "A", .behaviours = {"probe", "probe_b"}});
    h.run_frames(1);
    take(h);
    const BehaviourRef a = ref_of(h, "A");

    // The repeated call must change nothing, so a single "A.disable" is expected afterwards.
    e.set_enabled(a, false);
    e.set_enabled(a, false);
    EXPECT_FALSE(e.enabled(a));
    EXPECT_THAT(take(h), ElementsAre("A.disable"));

    h.run_frames(2);
    const auto disabled = take(h);
    EXPECT_THAT(entries_of(disabled, "A"), IsEmpty());
    // The other behaviour on the same object goes on getting frames, which shows that the switch
    // belongs to one behaviour and not to the object.
    EXPECT_EQ(count(disabled, "A/b.frame"), 2);

    e.set_enabled(a, true);
    EXPECT_TRUE(e.enabled(a));
    EXPECT_THAT(take(h), ElementsAre("A.enable"));
    h.run_frames(1);
    const auto again = take(h);
    // Start belongs to the behaviour's life, not to each enabling, so switching it back on does
    // not run it again.
    EXPECT_EQ(count(again, "A.start"), 0);
    EXPECT_EQ(count(again, "A.frame"), 1);
}

TEST_P(PlatformConformance, BehaviourDisabledBeforeItsFirstFrameStartsOnlyOnceEnabled) {
    Harness& h = harness();
    Engine& e = h.engine();
    make(h, {.name = "A", .behaviours = {"probe"}});
    make(h, {.name = "C", .behaviours = {"probe"}});
    e.set_enabled(ref_of(h, "C"), false);
    h.run_frames(2);
    // Creation and enabling ran inside make(), before the switch-off. Two frames then pass without
    // a start, because a disabled behaviour is not started.
    EXPECT_THAT(entries_of(take(h), "C"), ElementsAre("C.create", "C.enable", "C.disable"));

    // Switched on in the middle of a frame: it must still start before its
    // first frame hook, whichever frame that is.
    bool enabled = false;
    on(h, "A.frame", [&enabled](Behaviour& self, std::string_view) {
        // Only the first frame switches C on; both frames are then read together, since C may
        // start in either.
        if (enabled) return;
        enabled = true;
        self.engine().set_enabled(journal(self.engine()).refs.at("C"), true);
    });
    h.run_frames(2);
    const auto lines = take(h);
    EXPECT_TRUE(precedes(lines, "C.enable", "C.start"));
    EXPECT_TRUE(precedes(lines, "C.start", "C.frame"));
    EXPECT_EQ(count(lines, "C.start"), 1);
}

TEST_P(PlatformConformance, SetActiveSwitchesTheObjectAndItsChildren) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a =
        make(h, {.name = "A", .behaviours = {"probe"}, .children = {{.name = "C", .behaviours = {"probe"}}}});
    const ObjectHandle c = e.find("C");
    h.run_frames(1);
    take(h);

    e.set_active(a, false);
    EXPECT_THAT(take(h), UnorderedElementsAre("A.disable", "C.disable"));
    // An object's own switch and its state in the hierarchy are separate. With A off, C keeps its
    // own switch on, yet it counts as inactive and gets no frames.
    EXPECT_FALSE(e.active_self(a));
    EXPECT_TRUE(e.active_self(c));
    EXPECT_FALSE(e.active_in_hierarchy(c));
    h.run_frames(2);
    EXPECT_THAT(take(h), IsEmpty());

    // Switching a child while its parent is off changes nothing yet, and a
    // child switched off on its own stays off when its parent comes back.
    e.set_active(c, false);
    // Ends with C's own switch off, which is what decides below that only A is enabled when A
    // comes back.
    e.set_active(c, true);
    e.set_active(c, false);
    EXPECT_THAT(take(h), IsEmpty());
    EXPECT_FALSE(e.active_in_hierarchy(c));
    e.set_active(a, true);
    EXPECT_THAT(take(h), ElementsAre("A.enable"));
    h.run_frames(1);
    // A had its start before it was switched off, so coming back brings only frame hooks.
    EXPECT_THAT(take(h), ElementsAre("A.frame", "A.late"));

    e.set_active(c, true);
    EXPECT_THAT(take(h), ElementsAre("C.enable"));
    EXPECT_TRUE(e.active_in_hierarchy(c));
}

TEST_P(PlatformConformance, InactiveObjectIsCreatedOnlyAtItsFirstActivation) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .active = false, .behaviours = {"probe"}});
    EXPECT_TRUE(e.alive(a));
    EXPECT_FALSE(e.active_self(a));
    h.run_frames(2);
    // Not even the creation hook has run, though the object is alive and its handle works.
    EXPECT_THAT(take(h), IsEmpty());

    e.set_active(a, true);
    EXPECT_THAT(take(h), ElementsAre("A.create", "A.enable"));
    h.run_frames(1);
    EXPECT_THAT(take(h), ElementsAre("A.start", "A.frame", "A.late"));
}

TEST_P(PlatformConformance, ObjectSwitchedOffByItsOwnCreationHookIsNotEnabled) {
    Harness& h = harness();
    Engine& e = h.engine();
    // Attached before the object exists, because the creation hook runs inside make() and would be
    // missed otherwise.
    on(h, "A.create", [](Behaviour& self, std::string_view) { self.engine().set_active(self.self(), false); });
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe", "probe_b"}});
    h.run_frames(2);
    // Neither behaviour is enabled, starts or gets frames; the second is not
    // even created until the object comes back.
    EXPECT_THAT(take(h), ElementsAre("A.create"));
    journal(e).scripts.erase("A.create");
    e.set_active(a, true);
    // A has its creation behind it and is only enabled now, whereas A/b still needs both. The two
    // behaviours are taken in turn, in the order the template lists them.
    EXPECT_THAT(take(h), ElementsAre("A.enable", "A/b.create", "A/b.enable"));
}

TEST_P(PlatformConformance, ObjectDestroyedBeforeItsFirstFrameNeverStarts) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    // Never activated, so never created: it has nothing to tear down either.
    const ObjectHandle dormant = make(h, {.name = "D", .active = false, .behaviours = {"probe"}});
    e.destroy(a);
    e.destroy(dormant);
    h.run_frames(2);
    // A was enabled, so it is disabled before it is destroyed, and no start is made up for on the
    // way out. Nothing at all is recorded for D.
    EXPECT_THAT(take(h), ElementsAre("A.create", "A.enable", "A.disable", "A.destroy"));
}

TEST_P(PlatformConformance, LateFrameHooksFollowEveryFrameHookOfTheFrame) {
    Harness& h = harness();
    for (const char* name : {"A", "B", "C"})
        make(h, {.name = name, .behaviours = {"probe"}});
    // The first frame also brings the start entries; taking it off leaves exactly two entries per
    // object in each frame that follows.
    h.run_frames(1);
    take(h);
    for (int frame = 0; frame < 2; ++frame) {
        h.run_frames(1);
        const auto lines = take(h);
        // Three objects with a frame and a late-frame hook each make six lines. This has to stop
        // the test when it fails, as the slices below cut at the third line.
        ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
        EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 3),
                    UnorderedElementsAre("A.frame", "B.frame", "C.frame"));
        EXPECT_THAT(std::vector(lines.begin() + 3, lines.end()), UnorderedElementsAre("A.late", "B.late", "C.late"));
    }
}

TEST_P(PlatformConformance, ObjectDestroyedDuringAFrameGetsNoFurtherHooks) {
    Harness& h = harness();
    Engine& e = h.engine();
    make(h, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle b = make(h, {.name = "B", .behaviours = {"probe"}});
    h.run_frames(1);
    take(h);
    // Runs in both frames; the second time b is already stale, and destroying it again must do
    // nothing.
    on(h, "A.frame", [b](Behaviour& self, std::string_view) { self.engine().destroy(b); });

    h.run_frames(2);
    const auto lines = take(h);
    EXPECT_FALSE(e.alive(b));
    // B may or may not have had its frame hook before A destroyed it, as the order between objects
    // is open. The check therefore starts at "B.disable" and requires that nothing but "B.destroy"
    // follows.
    EXPECT_THAT(from(entries_of(lines, "B"), "B.disable"), ElementsAre("B.disable", "B.destroy"));
    EXPECT_EQ(count(lines, "A.late"), 2);
}

// --- named messages ---------------------------------------------------------------------------

TEST_P(PlatformConformance, NestedMessageRunsToCompletionBeforeTheSenderGoesOn) {
    Harness& h = harness();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle b = make(h, {.name = "B", .behaviours = {"probe"}});
    take(h);
    on(h, "A.ping", [b](Behaviour& self, std::string_view) {
        Journal& j = journal(self.engine());
        // Set to 1 before sending; B's method overwrites it with 2. Reading 2 afterwards proves
        // that B ran during send() and was not queued for later.
        j.shared = 1;
        self.send(b, msg::pong);
        note(self.engine(), "A saw " + std::to_string(j.shared));
    });
    on(h, "B.pong", [a](Behaviour& self, std::string_view) {
        journal(self.engine()).shared = 2;
        self.send(a, msg::pong); // back into the sender, which is still in its own method
        note(self.engine(), "B done");
    });

    h.engine().send(a, msg::ping);
    // The order shows full nesting: A's ping is open while B's pong runs, and B's pong is open
    // while A's pong runs. Each sender's note follows everything it caused.
    EXPECT_THAT(take(h), ElementsAre("A.ping", "B.pong", "A.pong", "B done", "A saw 2"));
}

// Messages of other names to the same object, from inside one of its
// behaviours' methods, run first; the outer message then goes on with the
// behaviours after the one that sent them. Two other names are more than an
// engine may keep ready at once.
TEST_P(PlatformConformance, MessagesToItsOwnObjectFromAMethodLeaveTheOuterMessageWhole) {
    struct Case {
        const char* what;
        std::vector<Symbol> inner;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"one other name", {msg::pong}, {"A.ping", "A/b.ping", "A.pong", "A/b.pong", "A/c.pong", "A/c.ping"}},
        {"two other names",
         {msg::pong, msg::later},
         {"A.ping", "A/b.ping", "A.pong", "A/b.pong", "A/c.pong", "A.later", "A/b.later", "A/c.later", "A/c.ping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a process in which no message has been sent yet, so its first round also
        // tests names the engine meets for the first time.
        auto h = make_harness();
        const ObjectHandle a = make(*h, {.name = "A", .behaviours = {"probe", "probe_b", "probe_c"}});
        take(*h);
        // The middle one of three behaviours sends, so that the outer ping has one behaviour
        // behind it and one still to come. Each inner message must reach all three before A/c gets
        // its ping.
        on(*h, "A/b.ping", [a, &c](Behaviour& self, std::string_view) {
            for (const Symbol name : c.inner)
                self.send(a, name);
        });
        for (int round = 0; round < 2; ++round) { // the second round finds the names seen before
            SCOPED_TRACE(round);
            h->engine().send(a, msg::ping);
            EXPECT_EQ(take(*h), c.expected);
        }
        journal(h->engine()).scripts.clear();
    }
}

TEST_P(PlatformConformance, MessageReachesEveryBehaviourOfTheTargetInOrder) {
    Harness& h = harness();
    Engine& e = h.engine();
    // The behaviour without methods stands between the others, so a port that stops at the first
    // one lacking the method would never reach A/b and A/c.
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe", "quiet", "probe_b", "probe_c"}});
    // Disabled behaviours still take messages; only hooks are switched off.
    e.set_enabled(ref_of(h, "A/b"), false);
    take(h);

    e.send(a, msg::ping, "x");
    EXPECT_THAT(take(h), ElementsAre("A.ping(x)", "A/b.ping(x)", "A/c.ping(x)"));
    e.send(a, msg::unknown);
    // A name that no behaviour has is passed over silently and leaves no entry.
    EXPECT_THAT(take(h), IsEmpty());
}

// Whoever destroys the target mid-message, the method in progress finishes and
// nothing more of the target runs.
TEST_P(PlatformConformance, DestroyingTheTargetDuringAMessage) {
    struct Case {
        const char* what;
        bool by_itself;
    };
    for (const Case c : {Case{"the target destroys itself", true}, Case{"the object it calls destroys it", false}}) {
        SCOPED_TRACE(c.what);
        auto h = make_harness();
        Engine& e = h->engine();
        const ObjectHandle a = make(
            *h,
            {.name = "A", .behaviours = {"probe", "probe_b"}, .children = {{.name = "C", .behaviours = {"probe"}}}});
        const ObjectHandle b = make(*h, {.name = "B", .behaviours = {"probe"}});
        const ObjectHandle child = e.find("C");
        const BehaviourRef first = ref_of(*h, "A");
        // Leaves a call due in one second on A. The end of the test checks that destroying A drops
        // it.
        on(*h, "A.pong", [](Behaviour& self, std::string_view) { self.invoke(msg::due, 1.0f); });
        e.send(a, msg::pong);

        // Each case destroys A while its ping is still running: once directly, once through B,
        // whose pong method destroys A and returns into A's method. The note after that shows that
        // the method goes on to its end.
        on(*h, "A.ping", [&c, b](Behaviour& self, std::string_view) {
            if (c.by_itself)
                self.engine().destroy(self.self());
            else
                self.send(b, msg::pong);
            note(self.engine(), self.engine().alive(self.self()) ? "A still alive" : "A gone");
        });
        on(*h, "B.pong", [a](Behaviour& self, std::string_view) { self.engine().destroy(a); });
        take(*h);

        e.send(a, msg::ping);
        const auto lines = take(*h);
        // The destroy hooks of A, its second behaviour and its child must all have run inside
        // destroy(), since the note is written directly after it returns.
        for (const std::string key : {"A", "A/b", "C"})
            EXPECT_TRUE(precedes(lines, key + ".destroy", "A gone")) << key;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "A gone");
        // A/b stood next in line for the ping, but its object was gone by then, so the message
        // must not be carried on to it.
        EXPECT_EQ(count(lines, "A/b.ping"), 0);

        EXPECT_FALSE(e.alive(a));
        EXPECT_FALSE(e.alive(child));
        EXPECT_FALSE(e.find("A"));
        EXPECT_FALSE(e.find("C"));
        // A reference to the behaviour gives null as soon as the object is destroyed, even though
        // its method was still running at that moment.
        EXPECT_EQ(e.resolve(first), nullptr);
        EXPECT_TRUE(e.alive(b));

        // Goes well past the one second of the pending call, so a call that survived its object
        // would show.
        h->advance(2);
        EXPECT_EQ(count(take(*h), "A.due"), 0);
        journal(h->engine()).scripts.clear();
    }
}

TEST_P(PlatformConformance, FindGivesTheEarliestLiveObjectOfAName) {
    Harness& h = harness();
    Engine& e = h.engine();
    const TemplateHandle t = h.define_template({.name = "A", .behaviours = {"probe"}});
    const ObjectHandle first = e.create(t);
    const ObjectHandle second = e.create(t);
    // Two objects from one template share a name but not a handle, so kept handles tell them apart
    // where the name cannot.
    EXPECT_NE(first, second);
    EXPECT_EQ(e.find("A"), first);
    e.destroy(first);
    EXPECT_EQ(e.find("A"), second);
    EXPECT_FALSE(e.find("nothing of that name"));
}

// The game's lookup by name sees only what is shown: an object switched off,
// or under a parent that is, is not found, though it lives on and its kept
// handle still reaches it. The layer relies on this to find the one more-game
// object on screen while an earlier one, closed, is still about.
TEST_P(PlatformConformance, FindSeesOnlyObjectsActiveInTheHierarchy) {
    Harness& h = harness();
    Engine& e = h.engine();
    const TemplateHandle t = h.define_template({.name = "A", .behaviours = {"probe"}, .children = {{.name = "C"}}});
    const ObjectHandle first = e.create(t);
    const ObjectHandle first_child = e.find("C");
    const ObjectHandle second = e.create(t);
    // Never active, so a lookup that searches all living objects instead of the active ones would
    // find it.
    make(h, {.name = "D", .active = false});
    EXPECT_FALSE(e.find("D"));

    e.set_active(first, false);
    EXPECT_EQ(e.find("A"), second);
    // Both objects have a child "C". The first one's child has its own switch on but lies under an
    // inactive parent, so the lookup must pass it by and give the second's.
    const ObjectHandle second_child = e.find("C");
    EXPECT_NE(second_child, first_child);
    EXPECT_EQ(e.parent(second_child), second);

    // Switching off a child leaves its parent findable; the state goes down the hierarchy and not
    // up.
    e.set_active(second_child, false);
    EXPECT_EQ(e.find("A"), second);
    EXPECT_FALSE(e.find("C"));
    e.set_active(second, false);
    EXPECT_FALSE(e.find("A"));

    take(h);
    // An inactive object still takes messages through its handle. Only the lookup by name and the
    // hooks depend on being active.
    e.send(first, msg::ping);
    EXPECT_THAT(take(h), ElementsAre("A.ping"));
    EXPECT_TRUE(e.alive(first_child));
    // The second object is inactive by now, so the first, with its child, is found again under the
    // same handles as before.
    e.set_active(first, true);
    EXPECT_EQ(e.find("A"), first);
    EXPECT_EQ(e.find("C"), first_child);
}

// Every operation through an empty or a stale handle is a harmless no-op: the
// caller's next steps run, and no other object is touched, not even one made
// after the stale handle's object was gone.
TEST_P(PlatformConformance, EmptyAndStaleHandlesAreHarmless) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle sender = make(h, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle gone = make(h, {.name = "S", .behaviours = {"probe"}});
    const BehaviourRef gone_ref = ref_of(h, "S");
    e.destroy(gone);
    // Takes the name of the destroyed object and is made right after it. If the port reused the
    // old object's place without telling the handles apart, the operations below would land on
    // this one and its checks would fail.
    const ObjectHandle bystander = make(h, {.name = "S", .behaviours = {"probe"}});
    // Gives it a position other than the default, so that an unwanted move or a reset shows.
    e.set_world_position(bystander, {1, 2, 3});
    h.run_frames(1);
    take(h);

    struct Target {
        ObjectHandle object;
        BehaviourRef behaviour;
    };
    using Op = std::function<void(Engine&, Target)>;
    const std::vector<std::pair<const char*, Op>> ops = {
        {"send", [](Engine& en, Target t) { en.send(t.object, msg::ping, "x"); }},
        {"event", [](Engine& en, Target t) { en.state_machines().send_event(t.object, "go"); }},
        {"variable", [](Engine& en, Target t) { en.state_machines().set_int(t.object, "n", 1); }},
        {"destroy", [](Engine& en, Target t) { en.destroy(t.object); }},
        {"deactivate", [](Engine& en, Target t) { en.set_active(t.object, false); }},
        {"keep alive", [](Engine& en, Target t) { en.keep_alive(t.object); }},
        {"rename", [](Engine& en, Target t) { en.set_name(t.object, "renamed"); }},
        {"move",
         [](Engine& en, Target t) {
             en.set_world_position(t.object, {9, 9, 9});
         }},
        {"parent it", [](Engine& en, Target t) { en.set_parent(t.object, en.find("S")); }},
        {"parent to it", [](Engine& en, Target t) { en.set_parent(en.find("S"), t.object); }},
        {"disable behaviour", [](Engine& en, Target t) { en.set_enabled(t.behaviour, false); }},
        {"delayed call", [](Engine& en, Target t) { en.invoke(t.behaviour, msg::due, 0.0f); }},
        {"read back",
         [](Engine& en, Target t) {
             EXPECT_FALSE(en.alive(t.object));
             EXPECT_TRUE(en.name(t.object).empty());
             EXPECT_FALSE(en.parent(t.object));
             EXPECT_FALSE(en.active_self(t.object));
             EXPECT_FALSE(en.active_in_hierarchy(t.object));
             EXPECT_EQ(en.resolve(t.behaviour), nullptr);
             EXPECT_FALSE(en.enabled(t.behaviour));
         }},
    };
    // Thirteen operations run with an empty and with a stale target, so 26 rounds. All are started
    // from inside a method of A, the way the layer's own code would call them.
    for (const auto& [what, target] : {std::pair{"empty", Target{}}, std::pair{"stale", Target{gone, gone_ref}}}) {
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(std::string(what) + " handle: " + name);
            on(h, "A.ping", [&run = op, t = target](Behaviour& self, std::string_view) {
                run(self.engine(), t);
                // Reached only if the operation came back normally, so the note proves that the
                // caller's next step ran.
                note(self.engine(), "A went on");
            });
            e.send(sender, msg::ping);
            // The delayed call has a delay of zero, so one frame is enough for a wrongly accepted
            // one to run and leave an entry.
            h.run_frames(1);
            EXPECT_THAT(without_frames(take(h)), ElementsAre("A.ping", "A went on"));
            EXPECT_TRUE(e.alive(bystander));
            EXPECT_TRUE(e.active_self(bystander));
            // Also catches the operation that parents the bystander to the stale handle: it must
            // leave the bystander without a parent.
            EXPECT_FALSE(e.parent(bystander));
            EXPECT_EQ(e.name(bystander), "S");
            expect_near(e.world_position(bystander), {1, 2, 3});
        }
    }
    journal(e).scripts.clear();
    // Creating from an empty template gives an empty handle, not an object without behaviours.
    EXPECT_FALSE(e.create(TemplateHandle{}));
}

// --- delayed calls -------------------------------------------------------------------------

// Due times here fall between frames, so that running calls only at frames,
// or reading the clock of the frame, shows.
TEST_P(PlatformConformance, DelayedCallRunsAtItsDueTimeAndNotBefore) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    std::vector<std::int64_t> seen;
    on(h, "A.ping", [](Behaviour& self, std::string_view) { self.invoke(msg::due, 10.125f); });
    on(h, "A.due", [&seen](Behaviour& self, std::string_view) { seen.push_back(self.engine().utc_now_ticks()); });

    h.advance(0.5);
    // The call is scheduled at this moment, half a second into the run, so its due time differs
    // from the delay counted from the start of the process.
    const std::int64_t scheduled_at = e.utc_now_ticks();
    e.send(a, msg::ping);
    // Ten seconds pass, an eighth short of the delay of 10.125, so nothing may have run. The next
    // step of 0.125 reaches the due time exactly.
    h.advance(10);
    EXPECT_THAT(seen, IsEmpty());
    h.advance(0.125);
    // The clock read inside the call must equal the due time to the tick; a call run at the next
    // frame with that frame's time would read later.
    EXPECT_THAT(seen, ElementsAre(scheduled_at + ticks(10.125)));
    h.advance(20);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_P(PlatformConformance, CallsDueAtTheSameTimeRunInTheOrderTheyWereScheduled) {
    Harness& h = harness();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle b = make(h, {.name = "B", .behaviours = {"probe"}});
    on(h, "A.ping", [b](Behaviour& self, std::string_view) {
        self.invoke(msg::later, 1.0f);
        self.send(b, msg::pong);
        self.invoke(msg::due, 1.0f);
        self.invoke(msg::due, 0.5f); // scheduled last, due first
    });
    on(h, "B.pong", [](Behaviour& self, std::string_view) { self.invoke(msg::due, 1.0f); });
    h.run_frames(1);
    h.engine().send(a, msg::ping);
    take(h);

    h.advance(2);
    // The half-second call comes first. The three calls due at one second follow in the order they
    // were made, A.later, B.due, A.due, although they belong to two objects.
    EXPECT_THAT(without_frames(take(h)), ElementsAre("A.due", "A.later", "B.due", "A.due"));
}

// A call scheduled by a running call never runs inside it, nor earlier than
// its own due time, even when time is moved on in one step past them all.
TEST_P(PlatformConformance, CallScheduledByARunningCallWaitsForItsOwnDueTime) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    std::vector<std::int64_t> due_at;
    std::vector<std::int64_t> later_at;
    on(h, "A.ping", [](Behaviour& self, std::string_view) { self.invoke(msg::due, 0.125f); });
    on(h, "A.due", [&due_at](Behaviour& self, std::string_view) {
        due_at.push_back(self.engine().utc_now_ticks());
        // The size is read after the push, so the first three runs schedule another and the fourth
        // does not. With the first at 0.125 and steps of 0.25, they fall at 0.125, 0.375, 0.625
        // and 0.875.
        if (due_at.size() < 4) self.invoke(msg::due, 0.25f);
        // A delay of zero is due at the current time, yet it must wait until this method has
        // ended. The note after it shows that.
        self.invoke(msg::later, 0.0f);
        note(self.engine(), "A.due end");
    });
    on(h, "A.later",
       [&later_at](Behaviour& self, std::string_view) { later_at.push_back(self.engine().utc_now_ticks()); });
    h.run_frames(1);
    const std::int64_t t0 = e.utc_now_ticks();
    e.send(a, msg::ping);
    take(h);

    h.advance(1);
    const std::vector<std::int64_t> expected = {t0 + ticks(0.125), t0 + ticks(0.375), t0 + ticks(0.625),
                                                t0 + ticks(0.875)};
    EXPECT_EQ(due_at, expected);
    EXPECT_EQ(later_at, expected);
    const auto calls = without_frames(take(h));
    // Four rounds of three entries: the call, its closing note and the zero-delay call. The loop
    // below cuts the list in threes, so the size has to be right first.
    ASSERT_EQ(calls.size(), 12u) << ::testing::PrintToString(calls);
    for (std::size_t i = 0; i < calls.size(); i += 3)
        EXPECT_THAT(std::vector(calls.begin() + static_cast<long>(i), calls.begin() + static_cast<long>(i) + 3),
                    ElementsAre("A.due", "A.due end", "A.later"));
}

// Code that computes a delay as "deadline - now" can end up a little below
// zero; the call then runs as soon as possible, and time never goes back.
TEST_P(PlatformConformance, DelayBelowZeroRunsNowWithoutTurningTheClockBack) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    std::vector<std::int64_t> seen;
    on(h, "A.ping", [](Behaviour& self, std::string_view) { self.invoke(msg::due, -1.0f); });
    on(h, "A.due", [&seen](Behaviour& self, std::string_view) { seen.push_back(self.engine().utc_now_ticks()); });

    // Moves the clock on first, so that one second before now is a real time in the run that a
    // faulty port could go back to.
    h.advance(5);
    const std::int64_t scheduled_at = e.utc_now_ticks();
    e.send(a, msg::ping);
    h.advance(1);
    ASSERT_EQ(seen.size(), 1u);
    // A tenth of a second leaves room for a port that runs the call at its next frame instead of
    // at once.
    EXPECT_GE(seen[0], scheduled_at);
    EXPECT_LE(seen[0], scheduled_at + ticks(0.1));
    // The clock ends exactly one second on, so the negative delay neither set it back nor cost any
    // time.
    EXPECT_EQ(e.utc_now_ticks(), scheduled_at + ticks(1));
}

TEST_P(PlatformConformance, DelayedCallsOfADestroyedBehaviourAreDropped) {
    Harness& h = harness();
    Engine& e = h.engine();
    const TemplateHandle t = h.define_template({.name = "A", .behaviours = {"probe"}});
    const ObjectHandle a = e.create(t);
    on(h, "A.ping", [](Behaviour& self, std::string_view) {
        self.invoke(msg::due, 1.0f);
        // Scheduled beside the known call and for the same time, to show at the end that a name
        // without a method does not disturb the others.
        self.invoke(msg::unknown, 1.0f);
    });
    e.send(a, msg::ping);
    // Half of the delay has passed, so the call is still waiting when its object is destroyed.
    h.advance(0.5);
    e.destroy(a);
    // A newer object of the same kind must not inherit the call.
    e.create(t);
    take(h);

    h.advance(2);
    EXPECT_EQ(count(take(h), "A.due"), 0);

    // The unknown name is no reason to lose the call beside it.
    e.send(e.find("A"), msg::ping);
    h.advance(2);
    EXPECT_EQ(count(take(h), "A.due"), 1);
}

// --- SDK callbacks ---------------------------------------------------------------------------

TEST_P(PlatformConformance, CallbackToADestroyedBehaviourIsDropped) {
    Harness& h = harness();
    Engine& e = h.engine();
    const TemplateHandle t = h.define_template({.name = "A", .behaviours = {"probe"}});
    const ObjectHandle a = e.create(t);
    on(h, "A.ping", [](Behaviour& self, std::string_view) {
        journal(self.engine()).callback = platform::Callback<int>::bind(
            self, [](Behaviour& owner, int value) { note(owner.engine(), "A got " + std::to_string(value)); });
    });
    e.send(a, msg::ping);
    take(h);
    // Copied out of the journal, as an SDK would keep it, so the test calls the same callback
    // before and after the object is destroyed.
    const platform::Callback<int> callback = journal(e).callback;
    EXPECT_EQ(callback.owner(), ref_of(h, "A"));

    callback("ad loaded", 1);
    EXPECT_THAT(take(h), ElementsAre("A got 1"));

    e.destroy(a);
    // Another "A" is there when the callback runs for the second time. The binding is to one
    // behaviour, not to a name, so the new object must not receive it.
    e.create(t);
    take(h);
    callback("ad loaded", 2);
    EXPECT_THAT(take(h), IsEmpty());
    EXPECT_EQ(e.resolve(callback.owner()), nullptr);
}

TEST_P(PlatformConformance, CallbackThatDestroysItsOwnObjectFinishesSafely) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    // Bound straight to the behaviour and called by the test itself, so no message or frame of the
    // engine is under way that might be keeping the destroyed behaviour in memory.
    const auto callback = platform::Callback<int>::bind(*e.resolve(ref_of(h, "A")), [](Behaviour& owner, int value) {
        owner.engine().destroy(owner.self());
        // Still inside the behaviour's own code: it must still be there.
        note(owner.engine(), "A finished " + std::to_string(value));
    });
    take(h);
    callback("ad closed", 7); // straight from the SDK, outside any engine call
    EXPECT_THAT(take(h), ElementsAre("A.disable", "A.destroy", "A finished 7"));
    EXPECT_FALSE(e.alive(a));
}

TEST_P(PlatformConformance, ProcessWideCallbackRunsAfterTheBehaviourThatMadeItIsGone) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle b = make(h, {.name = "B", .behaviours = {"probe"}});
    // Belongs to the process and has no owner, so the end of A cannot drop it. Destroying B from
    // inside shows that engine calls work there as usual.
    const auto callback = platform::Callback<int>::process_wide(e, "probe", [&e, b](int value) {
        e.destroy(b);
        note(e, "process got " + std::to_string(value));
    });
    EXPECT_TRUE(callback.owner().empty());
    e.destroy(a);
    take(h);
    callback("banner failed", 3);
    EXPECT_THAT(take(h), ElementsAre("B.disable", "B.destroy", "process got 3"));
    EXPECT_FALSE(e.alive(b));
}

// --- answers from other threads -----------------------------------------------------------------

// SDK threads post while the main loop runs frames whose hooks call into the
// engine and post answers of their own: an engine that ran an answer on the
// posting thread, inside one of those calls, twice, or out of a thread's
// order fails here.
TEST_P(PlatformConformance, AnswersPostedFromAnyThreadRunOnceEachInOrderOnTheMainLoop) {
    // Four threads with 500 answers each make 2000. Answers from the main loop carry the thread
    // number -1, which no SDK thread has.
    constexpr int kThreads = 4;
    constexpr int kAnswersEach = 500;
    constexpr int kFromMain = -1;
    struct Seen {
        int thread;
        int seq;
        bool on_main;
        bool inside_layer;
    };
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle a = make(h, {.name = "A", .behaviours = {"probe"}});
    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<Seen> seen; // written by answers only, so on the main loop
    bool inside_layer = false;
    int posted_from_main = 0;
    // Makes an answer that records who posted it, its place in that poster's order, whether it
    // runs on the main thread and whether A's frame hook is open at that moment.
    auto answer = [&seen, &inside_layer, main_thread](int thread, int seq) {
        return [&seen, &inside_layer, main_thread, thread, seq] {
            seen.push_back({thread, seq, std::this_thread::get_id() == main_thread, inside_layer});
        };
    };
    on(h, "A.frame", [&](Behaviour& self, std::string_view) {
        // True for as long as A's hook is running. An answer run from within send() or
        // post_to_main_loop() would see it and be recorded as running inside the layer.
        inside_layer = true;
        self.send(a, msg::ping);
        self.engine().post_to_main_loop(answer(kFromMain, posted_from_main++));
        inside_layer = false;
    });

    std::vector<std::thread> sdks;
    for (int t = 0; t < kThreads; ++t)
        sdks.emplace_back([&e, &answer, t] {
            for (int i = 0; i < kAnswersEach; ++i)
                e.post_to_main_loop(answer(t, i));
        });
    // Counts only the SDK threads' answers. The main loop posts one more on every frame, so a
    // total including those would end the wait too early.
    const auto from_threads = [&seen] {
        return std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.thread != kFromMain; });
    };
    // The cap on frames keeps an engine that loses answers from hanging the test; it then fails at
    // the counts below.
    for (int frame = 0; frame < 100'000 && from_threads() < kThreads * kAnswersEach; ++frame)
        h.run_frames(1);
    // Joined before anything is checked, as the threads use `answer` and the engine by reference.
    for (std::thread& t : sdks)
        t.join();
    h.run_frames(3); // an engine that keeps answers it ran would run them again here
    // Stops A from posting more. The frame after it runs what the last scripted frame posted, so
    // the number posted and the number run can be compared exactly.
    journal(e).scripts.clear();
    h.run_frames(1); // the last frame's own answer

    // Five slots: 0 to 3 for the threads and 4 for the main loop. Each holds the number expected
    // next, so a gap, a repeat or a swap shows at the first wrong answer.
    std::vector<int> next(kThreads + 1, 0); // by thread, the main loop's at the back
    for (const Seen& s : seen) {
        ASSERT_TRUE(s.on_main) << "answer " << s.seq << " of thread " << s.thread << " ran off the main loop";
        ASSERT_FALSE(s.inside_layer) << "answer " << s.seq << " of thread " << s.thread << " ran inside a layer call";
        int& expected = next[s.thread == kFromMain ? kThreads : s.thread];
        ASSERT_EQ(s.seq, expected) << "thread " << s.thread << ": lost, doubled or out of order";
        ++expected;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kAnswersEach) << "thread " << t;
    EXPECT_EQ(next[kThreads], posted_from_main);
    // Guards against an empty proof: had A's hook never posted, the equality above would hold with
    // zero on both sides.
    EXPECT_GT(posted_from_main, 0);
}

// --- scenes ------------------------------------------------------------------------------------

TEST_P(PlatformConformance, SceneLoadReplacesEverythingNotKeptAlive) {
    Harness& h = harness();
    Engine& e = h.engine();
    h.define_scene("level", {h.define_template({.name = "L", .behaviours = {"probe"}})});
    const ObjectHandle old = make(h, {.name = "Old",
                                      .behaviours = {"probe"},
                                      .children = {{.name = "OldChild", .behaviours = {"probe"}},
                                                   {.name = "KeptChild", .behaviours = {"probe"}}}});
    const ObjectHandle old_child = e.find("OldChild");
    // Kept alive itself, under a parent that is not.
    const ObjectHandle kept_child = e.find("KeptChild");
    // Only the child is marked, so the port has to save it from the destruction of its unmarked
    // parent. The sibling OldChild must still go.
    e.keep_alive(kept_child);
    const ObjectHandle keep = make(
        h, {.name = "Keep", .behaviours = {"probe"}, .children = {{.name = "KeepChild", .behaviours = {"probe"}}}});
    const ObjectHandle keep_child = e.find("KeepChild");
    // Marking the parent is enough for its child, which is never marked itself and must stay under
    // it.
    e.keep_alive(keep);
    h.run_frames(1);
    take(h);

    e.load_scene("level");
    // Nothing happens before the next frame.
    EXPECT_TRUE(e.alive(old));
    EXPECT_FALSE(e.find("L"));
    // The load is only noted here; the old scene stays whole until the next frame, so the code
    // that asked for it can finish.
    EXPECT_THAT(take(h), IsEmpty());

    h.run_frames(1);
    const auto lines = take(h);
    EXPECT_EQ(e.scene_name(), "level");
    EXPECT_FALSE(e.alive(old));
    EXPECT_FALSE(e.alive(old_child));
    EXPECT_FALSE(e.find("Old"));
    // The old scene's destroy hooks must have run before the new scene's objects are created, so
    // no new object sees old ones still to be torn down.
    EXPECT_TRUE(precedes(lines, "Old.destroy", "L.create"));
    EXPECT_TRUE(precedes(lines, "OldChild.destroy", "L.create"));
    EXPECT_TRUE(precedes(lines, "L.create", "L.enable"));
    EXPECT_TRUE(e.find("L"));

    EXPECT_TRUE(e.alive(keep));
    EXPECT_TRUE(e.alive(keep_child));
    EXPECT_EQ(e.find("Keep"), keep);
    EXPECT_EQ(e.parent(keep_child), keep);
    EXPECT_TRUE(e.alive(kept_child));
    EXPECT_EQ(e.find("KeptChild"), kept_child);
    for (const char* kept : {"Keep", "KeepChild", "KeptChild"}) {
        EXPECT_EQ(count(lines, std::string(kept) + ".disable"), 0) << kept;
        EXPECT_EQ(count(lines, std::string(kept) + ".destroy"), 0) << kept;
        // The frame that changes the scene is an ordinary frame for kept objects: one frame hook,
        // neither missed nor doubled.
        EXPECT_EQ(count(lines, std::string(kept) + ".frame"), 1) << kept;
    }

    // The scene's own objects are not kept: loading it again makes new ones.
    const ObjectHandle first_l = e.find("L");
    // Loads the scene that is already active. This must not be skipped as a change to the same
    // place.
    e.load_scene("level");
    h.run_frames(1);
    EXPECT_FALSE(e.alive(first_l));
    EXPECT_TRUE(e.find("L"));
    EXPECT_NE(e.find("L"), first_l);
    EXPECT_TRUE(e.alive(keep));
    EXPECT_TRUE(e.alive(keep_child));
    EXPECT_TRUE(e.alive(kept_child));
}

// --- object transforms -----------------------------------------------------------------------------

TEST_P(PlatformConformance, ReparentingKeepsWorldPlacementAndTheParentCarriesItsChildren) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle p = make(h, {.name = "P"});
    const ObjectHandle c = make(h, {.name = "C"});
    e.set_world_position(p, {10, 0, 0});
    e.set_world_position(c, {1, 2, 3});

    e.set_parent(c, p);
    EXPECT_EQ(e.parent(c), p);
    // Under P at (10, 0, 0) the child stays at (1, 2, 3), so its offset from P becomes (-9, 2, 3).
    expect_near(e.world_position(c), {1, 2, 3});

    e.set_world_position(p, {20, 0, 0});
    // The offset (-9, 2, 3) added to (20, 0, 0) gives (11, 2, 3).
    expect_near(e.world_position(c), {11, 2, 3});

    // A quarter turn about z takes the child's offset (-9, 2, 3) to (-2, -9, 3).
    const float s = std::sqrt(0.5f);
    // A turn by an angle about z has sin and cos of half the angle as z and w. For 90 degrees both
    // are the root of one half, about 0.7071.
    const platform::Quat quarter{0, 0, s, s};
    e.set_world_rotation(p, quarter);
    // P at (20, 0, 0) plus the turned offset (-2, -9, 3) gives (18, -9, 3).
    expect_near(e.world_position(c), {18, -9, 3});
    expect_same_rotation(e.world_rotation(c), quarter);

    e.set_parent(c, {});
    EXPECT_FALSE(e.parent(c));
    expect_near(e.world_position(c), {18, -9, 3});
    expect_same_rotation(e.world_rotation(c), quarter);
    e.set_world_position(p, {0, 0, 0});
    // P has just moved to the origin. C stays where it was, which shows that detaching cut the tie
    // to P and did not only clear the parent.
    expect_near(e.world_position(c), {18, -9, 3});

    // Re-parenting under a rotated parent keeps the child's rotation too.
    e.set_world_rotation(c, {});
    // P now stands at the origin but keeps its quarter turn, so the port has to work out both a
    // new offset and a new rotation for C to stay as it was in the world.
    e.set_parent(c, p);
    expect_same_rotation(e.world_rotation(c), {});
    expect_near(e.world_position(c), {18, -9, 3});
}

TEST_P(PlatformConformance, ChildUnderAnInactiveParentIsInactive) {
    Harness& h = harness();
    Engine& e = h.engine();
    const ObjectHandle p = make(h, {.name = "P", .active = false});
    const ObjectHandle c = make(h, {.name = "C", .behaviours = {"probe"}});
    h.run_frames(1);
    take(h);

    e.set_parent(c, p);
    EXPECT_TRUE(e.active_self(c));
    EXPECT_FALSE(e.active_in_hierarchy(c));
    // Moving an active object under an inactive parent switches it off at once, with the same hook
    // as set_active, and moving it out again brings "C.enable".
    EXPECT_THAT(take(h), ElementsAre("C.disable"));
    h.run_frames(1);
    EXPECT_THAT(take(h), IsEmpty());

    e.set_parent(c, {});
    EXPECT_TRUE(e.active_in_hierarchy(c));
    EXPECT_THAT(take(h), ElementsAre("C.enable"));
}

// --- processes -------------------------------------------------------------------------------

TEST_P(PlatformConformance, TwoProcessesSideBySideShareNothing) {
    struct Counter {
        int value = 0;
    };
    // A process struct may take its Process in the constructor; this one keeps the engine it was
    // made for, so a struct handed to the wrong process would show.
    struct Owner {
        explicit Owner(platform::Process& process) : engine(&process.engine()) {}
        Engine* engine;
    };
    Harness& one = harness();
    const auto two = make_harness();
    Engine& e1 = one.engine();
    Engine& e2 = two->engine();
    ASSERT_NE(&e1, &e2);

    // Seven here and two pings later make nine. The other process starts from zero and gets one
    // ping, so it ends at one.
    e1.process().get<Counter>().value = 7;
    EXPECT_EQ(e2.process().get<Counter>().value, 0);
    EXPECT_EQ(e1.process().get<Owner>().engine, &e1);
    EXPECT_EQ(e2.process().get<Owner>().engine, &e2);

    // Behaviours reach their own process's structs, and run on their own
    // process's clock.
    const ObjectHandle a1 = make(one, {.name = "A", .behaviours = {"probe"}});
    const ObjectHandle a2 = make(*two, {.name = "A", .behaviours = {"probe"}});
    for (Harness* h : {&one, two.get()}) {
        on(*h, "A.ping", [](Behaviour& self, std::string_view) {
            ++self.process().get<Counter>().value;
            self.invoke(msg::due, 1.0f);
        });
    }
    // Sent twice here and once to the other process, so that neither the counters nor the numbers
    // of pending calls can agree by accident.
    e1.send(a1, msg::ping);
    e1.send(a1, msg::ping);
    e2.send(a2, msg::ping);
    EXPECT_EQ(e1.process().get<Counter>().value, 9);
    EXPECT_EQ(e2.process().get<Counter>().value, 1);

    take(one);
    take(*two);
    const std::int64_t t2 = e2.utc_now_ticks();
    // Only the first process's time moves: its two calls run, while the other's clock stands still
    // and its one call goes on waiting.
    one.advance(5);
    EXPECT_EQ(count(take(one), "A.due"), 2);
    EXPECT_EQ(e2.utc_now_ticks(), t2);
    EXPECT_THAT(take(*two), IsEmpty());
    two->advance(5);
    EXPECT_EQ(count(take(*two), "A.due"), 1);

    e1.settings().set_int("shared?", 1);
    // Saved to storage, not only held in memory, so the check below also covers two processes that
    // share one store.
    e1.settings().save();
    EXPECT_EQ(e2.settings().get_int("shared?", -1), -1);
    // This harness was made by the test, so TearDown does not clear its scripts.
    journal(e2).scripts.clear();
}

TEST_P(PlatformConformance, SavedSettingsOutliveTheProcessAndUnsavedOnesDieWithAKill) {
    Harness& h = harness();
    {
        // Each reference to the settings lives in a block of its own, because a restart brings a
        // new engine and the old one's settings must not be used after it.
        platform::Settings& s = h.engine().settings();
        EXPECT_EQ(s.get_int("saved", -1), -1);
        s.set_int("saved", 1);
        s.save();
        // Changed after the save: the running process reads 2 at once, but storage still holds 1,
        // and that is what must come back after the kill.
        s.set_int("saved", 2);
        s.set_int("unsaved", 3);
        EXPECT_EQ(s.get_int("saved", -1), 2);
        EXPECT_EQ(s.get_int("unsaved", -1), 3);
    }
    h.kill_and_restart();
    {
        platform::Settings& s = h.engine().settings();
        EXPECT_EQ(s.get_int("saved", -1), 1);
        // Never saved, so the default given by the caller comes back, the same as for a key that
        // was never set.
        EXPECT_EQ(s.get_int("unsaved", -1), -1);
        s.set_int("next run", 4);
        s.save();
    }
    h.restart();
    {
        platform::Settings& s = h.engine().settings();
        // Written in the first process and read in the third, so it has come through a kill and an
        // ordinary end.
        EXPECT_EQ(s.get_int("saved", -1), 1);
        EXPECT_EQ(s.get_int("next run", -1), 4);
    }
}

// The layer saves its state in the quit hook; a kill gives it no such chance,
// and either way the next process starts with fresh process structs.
TEST_P(PlatformConformance, QuitHooksRunOnAnOrdinaryEndButNotOnAKill) {
    struct Counter {
        int value = 0;
    };
    struct Case {
        const char* what;
        void (Harness::*end)();
        int stored;
    };
    // The two ways of ending a process run through one body by member pointer. After a restart the
    // stored value is 1; after a kill the key is missing and the default of -1 is read.
    for (const Case c : {Case{"restart", &Harness::restart, 1}, Case{"kill", &Harness::kill_and_restart, -1}}) {
        SCOPED_TRACE(c.what);
        auto h = make_harness();
        make(*h, {.name = "A", .behaviours = {"probe"}});
        on(*h, "A.quit", [](Behaviour& self, std::string_view) {
            self.engine().settings().set_int("quit seen", 1);
            // The save is part of the hook, so a 1 in the next process shows that the hook ran and
            // that its write reached storage before the process ended.
            self.engine().settings().save();
        });
        h->engine().process().get<Counter>().value = 5;
        h->run_frames(1);

        ((*h).*c.end)();
        EXPECT_EQ(h->engine().settings().get_int("quit seen", -1), c.stored);
        // Set to 5 before the end and zero here, so the struct was made anew; nothing of the old
        // process is carried over except the saved settings.
        EXPECT_EQ(h->engine().process().get<Counter>().value, 0);
        EXPECT_FALSE(h->engine().find("A"));
    }
}

} // namespace adrelay::conformance
