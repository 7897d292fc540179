/*
 * Turns scenario and configuration JSON into checked Scenario and Configuration values, and throws
 * ScenarioError with the place of the first problem found. Reader walks the parsed tree from the
 * root and hands each value down together with its JSON pointer, so that a failure at any depth
 * can name its place. Templates and scenes may be named before they are defined, so those names
 * are checked last, once the whole scenario has been read. Loading from a path adds reading the
 * file and, for scenarios, resolving relative file names. Configurations go through the same
 * reader of identifier strings as a scenario's inline config.
 */
#include "adrelay/sim/scenario.h"

#include "adrelay/sim/policy_input.h"
#include "adrelay/sim/reference_game.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;

// Wider screens are surely a typing error, and keep sizes far from overflow.
constexpr int kMaxScreenSide = 100000;

// The month indexes the table, so it must already be known to lie in 1 to 12. February of 2024
// gives 29, of 1900 gives 28 (divisible by 100 but not by 400) and of 2000 gives 29.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The object of identifier strings at `at`, into `config`: each key with
// its place, for the layer's messages about it.
void read_configuration(const JsonText& doc, const std::string& at, const json& object,
                        platform::Configuration& config) {
    // With an empty `at` the object is the whole document, which is how a configuration file is
    // read; a scenario passes "/config".
    if (!object.is_object()) throw ScenarioError(doc.message(at, "expected an object of identifier strings"));
    // Fetched once for the whole object rather than once per key.
    const auto places = doc.member_places(at);
    for (const auto& [k, v] : object.items()) {
        // Numbers are refused, not converted, so an identifier made of digits must still be quoted
        // in the JSON.
        if (!v.is_string()) throw ScenarioError(doc.message(child(at, k), "expected a string"));
        // A key without a known place is still set, with an empty place.
        const auto place = places.find(k);
        config.set(k, v.get<std::string>(), place == places.end() ? std::string() : place->second);
    }
}

// --- conversion with checks ------------------------------------------------------------

class Reader {
public:
    // `doc_` copies `source` before `source_` takes it by move. This holds because members are
    // initialised in the order of their declaration, so `doc_` must stay declared ahead of
    // `source_`.
    Reader(const std::string& text, std::string source, const platform::ClassRegistry& classes)
        : doc_(text, source), source_(std::move(source)), classes_(classes) {}

    // Serves one scenario: `template_fields_` gathers entries during the read and is not cleared,
    // so parse_scenario makes a new Reader for each call.
    Scenario read() { return scenario(doc_.root()); }

private:
    // Being [[noreturn]], it lets methods that return a value end in a call to it, as
    // known_network and field_value do, and lets code after a failed check rely on that check.
    [[noreturn]] void fail(const std::string& pointer, const std::string& expected) const {
        throw ScenarioError(doc_.message(pointer, expected));
    }
    // A member of the object at `object` that must not be there.
    [[noreturn]] void fail_key(const std::string& object, const std::string& key, const std::string& what,
                               const std::string& more) const {
        throw ScenarioError(doc_.key_message(object, key, what, more));
    }

    using Keys = std::initializer_list<const char*>;
    // Makes a misspelt field an error instead of something silently ignored. It also proves that
    // `obj` is an object, so callers can go straight on to contains(). Missing fields are not its
    // concern; callers test for those themselves.
    void only(const json& obj, const std::string& at, Keys keys) const {
        if (!obj.is_object()) fail(at, "expected an object");
        for (const auto& [k, v] : obj.items()) {
            bool known = false;
            for (const char* key : keys)
                known = known || k == key;
            // The list of accepted names is put together just for the message, so a valid document
            // does not pay for it.
            if (!known) {
                std::string list;
                for (const char* key : keys)
                    list += std::string(list.empty() ? "" : ", ") + key;
                fail_key(at, k, "unknown field", "; expected one of: " + list);
            }
        }
    }

    // Shared by run lengths, script times, viewer times and latencies, so they all have the same
    // limits.
    double seconds(const json& v, const std::string& at) const {
        if (!v.is_number()) fail(at, "expected a number of seconds");
        const double s = v.get<double>();
        // The test for a finite value is needed because NaN would pass `s < 0` as false.
        if (!std::isfinite(s) || s < 0) fail(at, "expected a time of zero seconds or more");
        // The cap keeps later conversions to whole units far from overflow: 1e9 seconds are 1e12
        // milliseconds, which fit easily in 64 bits.
        if (s > 1e9) fail(at, "expected a time below 1e9 seconds");
        return s;
    }
    std::string text(const json& v, const std::string& at) const {
        if (!v.is_string()) fail(at, "expected a string");
        return v.get<std::string>();
    }
    bool flag(const json& v, const std::string& at) const {
        if (!v.is_boolean()) fail(at, "expected true or false");
        return v.get<bool>();
    }
    // Without bounds it accepts the whole range of int. The bounds are ints themselves, so a value
    // found between them survives the narrowing cast unchanged.
    int integer(const json& v, const std::string& at, int low = std::numeric_limits<int>::min(),
                int high = std::numeric_limits<int>::max()) const {
        const auto i = integer_in(v, low, high);
        if (!i) fail(at, expected_integer(low, high));
        return static_cast<int>(*i);
    }
    // The range is tested while the value is still a double, because converting a double that is
    // out of range for float is undefined behaviour.
    float number(const json& v, const std::string& at) const {
        if (!v.is_number()) fail(at, "expected a number");
        const double d = v.get<double>();
        if (std::abs(d) > std::numeric_limits<float>::max()) fail(at, "expected a number within the range of a float");
        return static_cast<float>(d);
    }

    // Every section is optional, and one left out keeps the default of its Scenario member. The
    // contains() test before each root[...] is required: on a const json object, operator[] with
    // an absent key is undefined behaviour, not an insertion.
    Scenario scenario(const json& root) {
        only(root, "",
             {"seed", "authoring_tool", "start_utc", "frame_rate", "screen", "run_seconds", "settings", "settings_file",
              "config", "config_file", "policies", "networks", "viewer", "faults", "messages", "game", "script"});
        Scenario s;
        s.source = source_;
        // The JSON parser stores a non-negative integer as unsigned, so -1 fails this test, and so
        // does 42.0, which is stored as a floating-point number.
        if (root.contains("seed")) {
            // Every unsigned 64-bit value is a seed; nothing else is.
            if (!root["seed"].is_number_unsigned())
                fail("/seed",
                     "expected an integer from 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()));
            s.options.seed = root["seed"].get<std::uint64_t>();
        }
        if (root.contains("authoring_tool")) s.options.authoring_tool = flag(root["authoring_tool"], "/authoring_tool");
        if (root.contains("start_utc")) s.options.start_utc_ticks = utc(root["start_utc"], "/start_utc");
        if (root.contains("frame_rate")) s.options.frame_rate = integer(root["frame_rate"], "/frame_rate", 1, 1000);
        if (root.contains("screen")) {
            const json& sc = root["screen"];
            only(sc, "/screen", {"width", "height"});
            if (sc.contains("width")) s.options.screen.width = integer(sc["width"], "/screen/width", 1, kMaxScreenSide);
            if (sc.contains("height"))
                s.options.screen.height = integer(sc["height"], "/screen/height", 1, kMaxScreenSide);
        }
        if (root.contains("run_seconds")) s.run_seconds = seconds(root["run_seconds"], "/run_seconds");
        // Setting names are free, so the keys do not go through only(); just the values are
        // checked.
        if (root.contains("settings")) {
            if (!root["settings"].is_object()) fail("/settings", "expected an object of integers");
            for (const auto& [k, v] : root["settings"].items())
                s.settings[k] = integer(v, child("/settings", k));
        }
        if (root.contains("settings_file")) s.settings_file = text(root["settings_file"], "/settings_file");
        if (root.contains("config_file")) s.config_file = text(root["config_file"], "/config_file");
        // An inline config and a config_file may both be given. Both are kept in the Scenario and
        // no choice between them is made here.
        if (root.contains("config")) read_configuration(doc_, "/config", root["config"], s.config);
        if (root.contains("policies")) s.mediation_policies = read_policies(doc_, "/policies");
        if (root.contains("networks")) networks(root["networks"], s);
        if (root.contains("viewer")) {
            only(root["viewer"], "/viewer", {"watch_seconds"});
            if (root["viewer"].contains("watch_seconds"))
                s.viewer.watch_seconds = seconds(root["viewer"]["watch_seconds"], "/viewer/watch_seconds");
        }
        if (root.contains("faults")) {
            only(root["faults"], "/faults", {"callbacks_twice"});
            if (root["faults"].contains("callbacks_twice"))
                s.faults.callbacks_twice = flag(root["faults"]["callbacks_twice"], "/faults/callbacks_twice");
        }
        if (root.contains("messages")) s.trace_messages = flag(root["messages"], "/messages");
        if (root.contains("game")) game(root["game"], s);
        if (root.contains("script")) script(root["script"], s);
        // Has to come after game() and script(): it compares the names they gathered with the
        // templates and scenes they added to `s`.
        check_names(s);
        return s;
    }

    // Templates and scenes named by the script or by scene data exist in the
    // reference game or in the scenario's own scene data.
    void check_names(const Scenario& s) const {
        // Fetched once, then used by both lambdas below, which look in the reference game first
        // and in the scenario's own lists second.
        const GameSpec base = reference_game();
        const auto has_template = [&](const std::string& name) {
            if (base.template_id(name)) return true;
            return std::any_of(s.templates.begin(), s.templates.end(), [&](const auto& t) { return t.name == name; });
        };
        const auto has_scene = [&](const std::string& name) {
            if (base.scene(name) != nullptr) return true;
            return std::any_of(s.scenes.begin(), s.scenes.end(), [&](const auto& sc) { return sc.name == name; });
        };
        // The index of an action is also its index in the JSON array, because script() appends
        // exactly one action per element; the pointer in the message depends on that. Names of
        // objects and buttons are not checked here.
        for (std::size_t i = 0; i < s.script.size(); ++i) {
            const ScriptAction& a = s.script[i];
            const std::string at = "/script/" + std::to_string(i);
            if (a.action == "bring" && !has_template(a.target))
                fail(at + "/template", "unknown template " + in_quotes(a.target));
            if (a.action == "load_scene" && !has_scene(a.target))
                fail(at + "/scene", "unknown scene " + in_quotes(a.target));
        }
        // These names come from any depth of nested objects, so each was stored with its full
        // pointer. Checking them now lets one template refer to another that stands later in the
        // list.
        for (const auto& [at, name] : template_fields_)
            if (!has_template(name)) fail(at, "unknown template " + in_quotes(name));
        if (s.first_scene && !has_scene(*s.first_scene))
            fail("/game/first_scene", "unknown scene " + in_quotes(*s.first_scene));
    }

    // Works in two passes: first the shape of the text, then the range of each part. The second
    // pass can therefore read digits without checking them again.
    std::int64_t utc(const json& v, const std::string& at) const {
        const std::string t = text(v, at);
        // Digits exactly where the form has them: no signs, no spaces.
        static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
        // The length is compared first, so the loop can index both strings by the same `i`; it
        // stops at the first character that does not match.
        bool formed = t.size() == kForm.size();
        for (std::size_t i = 0; formed && i < t.size(); ++i)
            formed = kForm[i] == 'd' ? t[i] >= '0' && t[i] <= '9' : t[i] == kForm[i];
        if (!formed) fail(at, "expected a UTC time such as \"2026-01-01T00:00:00Z\"");
        // Relies on the shape check for the characters being digits. For "2026", n goes 2, 20,
        // 202, 2026; at most four digits are read, so an int cannot overflow.
        const auto digits = [&](std::size_t from, std::size_t count) {
            int n = 0;
            for (std::size_t i = from; i < from + count; ++i)
                n = n * 10 + (t[i] - '0');
            return n;
        };
        // The offsets follow the form above: the year starts at 0, the month at 5, the day at 8,
        // the hour at 11, the minute at 14 and the second at 17, with one separator skipped
        // between parts.
        const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
                  se = digits(17, 2);
        const auto range = [&](const char* what, int value, int low, int high) {
            if (value < low || value > high)
                fail(at, std::string("expected ") + what + " from " + std::to_string(low) + " to " +
                             std::to_string(high) + " in " + in_quotes(t));
        };
        range("a year", y, 1, 9999);
        // Must run before the check of the day, since days_in_month uses the month as an index. A
        // month of 13 ends here.
        range("a month", mo, 1, 12);
        range("a day", d, 1, days_in_month(y, mo));
        range("an hour", h, 0, 23);
        range("a minute", mi, 0, 59);
        // A leap second written as 23:59:60 is refused.
        range("a second", se, 0, 59);
        return platform::ticks_of(y, mo, d, h, mi, se);
    }

    // The tail of the messages about unknown networks, built from the catalogue so that it follows
    // the networks that exist. An empty catalogue gives "(none yet)" rather than a list with
    // nothing in it.
    static std::string network_list() {
        std::string list;
        for (const NetworkInfo* n : FakeSdks::catalogue())
            list += (list.empty() ? "" : ", ") + n->name;
        return "; expected one of: " + (list.empty() ? "(none yet)" : list);
    }
    // Returns a reference to the entry that FakeSdks holds, not a copy. An unknown name throws, so
    // callers need no null check.
    const NetworkInfo& known_network(const std::string& name, const std::string& at) const {
        if (const NetworkInfo* n = FakeSdks::find(name)) return *n;
        fail(at, "unknown network " + in_quotes(name) + network_list());
    }

    // Appends one policy for each pair of network and ad kind. nlohmann::json keeps object members
    // sorted by key, so the policies come out in key order and not in the order of the file; "*"
    // sorts before kinds that start with a letter.
    void networks(const json& nets, Scenario& s) const {
        if (!nets.is_object()) fail("/networks", "expected an object of networks");
        for (const auto& [name, kinds] : nets.items()) {
            const std::string at = child("/networks", name);
            const NetworkInfo* info = FakeSdks::find(name);
            // Uses fail_key because the offending text is the key itself, not the value that
            // stands under it.
            if (info == nullptr) fail_key("/networks", name, "unknown network", network_list());
            if (!kinds.is_object()) fail(at, "expected an object of ad kinds");
            for (const auto& [kind, p] : kinds.items()) {
                const std::string kat = child(at, kind);
                // "*" is accepted for every network, beside the kinds the network itself declares.
                bool known = kind == "*";
                for (const auto& k : info->kinds)
                    known = known || k == kind;
                if (!known) {
                    std::string list = "*";
                    for (const auto& k : info->kinds)
                        list += ", " + k;
                    fail_key(at, kind, "unknown ad kind", " of " + name + "; expected one of: " + list);
                }
                only(p, kat, {"answer", "latency", "fill", "never", "ecpm"});
                AdPolicy policy;
                if (p.contains("answer") && (p.contains("fill") || p.contains("never")))
                    fail_key(kat, "fill", "a share beside \"answer\"",
                             "; expected either \"answer\" or the shares \"fill\" and \"never\"");
                if (p.contains("fill") || p.contains("never")) {
                    // A share of 0.0 is stored even when just "never" is given. That leaves the
                    // optional filled, and the sum below dereferences it.
                    policy.fill_share = p.contains("fill") ? share(p["fill"], kat + "/fill") : 0.0;
                    if (p.contains("never")) policy.never_share = share(p["never"], kat + "/never");
                    // Each share alone may reach 1, so the sum needs its own check: 0.8 and 0.3
                    // are both valid shares but make 1.1 and are refused.
                    if (*policy.fill_share + policy.never_share > 1)
                        fail(kat + "/never", "expected \"fill\" and \"never\" to add up to 1 at most");
                }
                if (p.contains("answer")) {
                    const std::string a = text(p["answer"], kat + "/answer");
                    if (a == "fill")
                        policy.answer = AdPolicy::Answer::Fill;
                    else if (a == "no_fill")
                        policy.answer = AdPolicy::Answer::NoFill;
                    else if (a == "never")
                        policy.answer = AdPolicy::Answer::Never;
                    else
                        fail(kat + "/answer", "expected \"fill\", \"no_fill\" or \"never\"");
                }
                if (p.contains("latency")) latency(p["latency"], kat + "/latency", policy);
                if (p.contains("ecpm")) ecpm(p["ecpm"], kat + "/ecpm", policy);
                s.policies.push_back({name, kind, policy});
            }
        }
    }

    // Written as a negated "inside the range" test, so that a NaN, for which both comparisons are
    // false, is refused too.
    double share(const json& v, const std::string& at) const {
        if (!v.is_number() || !(v.get<double>() >= 0 && v.get<double>() <= 1)) fail(at, "expected a share from 0 to 1");
        return v.get<double>();
    }
    // Rounds to the nearest whole millisecond: 0.2504 seconds become 250. Has the same signature
    // as cents(), so bands() can take either one as its unit.
    std::int64_t millis(const json& v, const std::string& at) const {
        return static_cast<std::int64_t>(std::llround(seconds(v, at) * 1000));
    }
    // Rounding matters here: 1.15 * 100 comes out just below 115 in binary floating point, and a
    // plain cast would cut it to 114.
    std::int64_t cents(const json& v, const std::string& at) const {
        if (!v.is_number() || !(v.get<double>() >= 0) || v.get<double>() > 100000)
            fail(at, "expected a price of 0 to 100000 per thousand impressions");
        return static_cast<std::int64_t>(std::llround(v.get<double>() * 100));
    }

    // The drawn forms of a quantity, in whole units of `unit` (milliseconds,
    // hundredths): {"min", "max"} drawn evenly, or an array of such ranges,
    // or of {`single`: a value}, each with a "weight". `Band` holds one range.
    template <class Band, std::int64_t Band::*Min, std::int64_t Band::*Max>
    std::vector<Band> bands(const json& v, const std::string& at, const char* single,
                            std::int64_t (Reader::*unit)(const json&, const std::string&) const, const char* forms,
                            const char* shorter) const {
        // Reads one range. `weighted` is true for elements of an array, where "weight" is required
        // and the `single` form is allowed; a lone object may hold just "min" and "max" and keeps
        // the default weight of Band.
        const auto band = [&](const json& b, const std::string& bat, bool weighted) {
            if (weighted)
                only(b, bat, {"weight", single, "min", "max"});
            else
                only(b, bat, {"min", "max"});
            Band out;
            if (weighted) {
                if (!b.contains("weight")) fail(bat, "expected a field \"weight\"");
                // The lower bound of 1 rules out negative weights, so the cast to unsigned cannot
                // wrap.
                out.weight = static_cast<std::uint32_t>(integer(b["weight"], bat + "/weight", 1, 1000000));
            }
            if (b.contains(single)) {
                if (b.contains("min") || b.contains("max"))
                    fail(bat, std::string("expected either \"") + single + "\" or \"min\" and \"max\"");
                // A single value becomes a range with equal ends, so the result has one form
                // throughout: {"weight": 3, "seconds": 2} gives 2000 for both min and max.
                out.*Min = out.*Max = (this->*unit)(b[single], bat + "/" + single);
                return out;
            }
            if (!b.contains("min") || !b.contains("max")) fail(bat, "expected the fields \"min\" and \"max\"");
            out.*Min = (this->*unit)(b["min"], bat + "/min");
            out.*Max = (this->*unit)(b["max"], bat + "/max");
            // Compares the converted values, so ends that round to the same unit count as equal:
            // 1.0004 and 1.0001 seconds are both 1000 milliseconds and pass.
            if (out.*Max < out.*Min) fail(bat + "/max", shorter);
            return out;
        };
        std::vector<Band> out;
        if (v.is_object()) {
            out.push_back(band(v, at, false));
        } else if (v.is_array() && !v.empty()) {
            // An empty array does not get here; it fails below, as there would be no range to draw
            // from. A returned vector therefore has at least one band.
            for (std::size_t i = 0; i < v.size(); ++i)
                out.push_back(band(v[i], at + "/" + std::to_string(i), true));
        } else {
            fail(at, forms);
        }
        return out;
    }

    // Seconds; {"min", "max"} drawn evenly in whole milliseconds; or an
    // array of such ranges (or {"seconds"}) each with a "weight".
    void latency(const json& v, const std::string& at, AdPolicy& policy) const {
        // A plain number goes to `latency` as seconds and leaves `latencies` untouched; the drawn
        // forms do the reverse and hold milliseconds.
        if (v.is_number()) {
            policy.latency = seconds(v, at);
            return;
        }
        policy.latencies = bands<LatencyBand, &LatencyBand::min_ms, &LatencyBand::max_ms>(
            v, at, "seconds", &Reader::millis, "expected seconds, {\"min\", \"max\"} or an array of weighted ranges",
            "expected a time no shorter than \"min\"");
    }

    // A price per thousand impressions, or the drawn forms of latency with
    // "value" for "seconds", drawn in hundredths.
    void ecpm(const json& v, const std::string& at, AdPolicy& policy) const {
        // Unlike a latency, a fixed price has no field of its own. It becomes one band of weight 1
        // with equal ends: 2.5 gives {1, 250, 250}.
        if (v.is_number()) {
            const std::int64_t c = cents(v, at);
            policy.ecpm = {PriceBand{1, c, c}};
            return;
        }
        policy.ecpm = bands<PriceBand, &PriceBand::min_cents, &PriceBand::max_cents>(
            v, at, "value", &Reader::cents, "expected a price, {\"min\", \"max\"} or an array of weighted ranges",
            "expected a price no lower than \"min\"");
    }

    // Appends to the scenario's own templates and scenes without comparing names, so a name used
    // twice, or one the reference game has too, is kept as a further entry.
    void game(const json& g, Scenario& s) const {
        only(g, "/game", {"first_scene", "templates", "scenes"});
        if (g.contains("first_scene")) s.first_scene = text(g["first_scene"], "/game/first_scene");
        if (g.contains("templates")) {
            if (!g["templates"].is_array()) fail("/game/templates", "expected an array of objects");
            for (std::size_t i = 0; i < g["templates"].size(); ++i)
                s.templates.push_back(object(g["templates"][i], "/game/templates/" + std::to_string(i)));
        }
        if (g.contains("scenes")) {
            if (!g["scenes"].is_array()) fail("/game/scenes", "expected an array of scenes");
            for (std::size_t i = 0; i < g["scenes"].size(); ++i) {
                const std::string at = "/game/scenes/" + std::to_string(i);
                const json& sc = g["scenes"][i];
                only(sc, at, {"name", "objects"});
                // A scene needs a name but no objects; without the field "objects" it is an empty
                // scene.
                SceneSpec scene;
                if (!sc.contains("name")) fail(at, "expected a field \"name\"");
                scene.name = text(sc["name"], at + "/name");
                if (sc.contains("objects")) {
                    if (!sc["objects"].is_array()) fail(at + "/objects", "expected an array of objects");
                    for (std::size_t j = 0; j < sc["objects"].size(); ++j)
                        scene.objects.push_back(object(sc["objects"][j], at + "/objects/" + std::to_string(j)));
                }
                s.scenes.push_back(std::move(scene));
            }
        }
    }

    // Serves templates, objects of scenes and children alike. It calls itself for children and
    // extends the pointer at each level, as in "/game/scenes/0/objects/1/children/0". Just the
    // name is required; other absent fields keep the defaults of ObjectSpec.
    ObjectSpec object(const json& o, const std::string& at) const {
        only(o, at, {"name", "active", "state_machine", "position", "rotation", "behaviours", "children"});
        ObjectSpec spec;
        if (!o.contains("name")) fail(at, "expected a field \"name\"");
        spec.name = text(o["name"], at + "/name");
        if (o.contains("active")) spec.active = flag(o["active"], at + "/active");
        if (o.contains("state_machine")) spec.state_machine = flag(o["state_machine"], at + "/state_machine");
        if (o.contains("position")) {
            const json& p = o["position"];
            // The size alone would not do, since a JSON object with three members also has size 3.
            if (!p.is_array() || p.size() != 3) fail(at + "/position", "expected [x, y, z]");
            spec.position = {number(p[0], at + "/position/0"), number(p[1], at + "/position/1"),
                             number(p[2], at + "/position/2")};
        }
        if (o.contains("rotation")) {
            const json& r = o["rotation"];
            if (!r.is_array() || r.size() != 4) fail(at + "/rotation", "expected a quaternion [x, y, z, w]");
            spec.rotation = {number(r[0], at + "/rotation/0"), number(r[1], at + "/rotation/1"),
                             number(r[2], at + "/rotation/2"), number(r[3], at + "/rotation/3")};
        }
        if (o.contains("behaviours")) {
            if (!o["behaviours"].is_array()) fail(at + "/behaviours", "expected an array of behaviours");
            for (std::size_t i = 0; i < o["behaviours"].size(); ++i)
                spec.behaviours.push_back(behaviour(o["behaviours"][i], at + "/behaviours/" + std::to_string(i)));
        }
        if (o.contains("children")) {
            if (!o["children"].is_array()) fail(at + "/children", "expected an array of objects");
            for (std::size_t i = 0; i < o["children"].size(); ++i)
                spec.children.push_back(object(o["children"][i], at + "/children/" + std::to_string(i)));
        }
        return spec;
    }

    // The class comes first because its ClassInfo decides which field names exist and how each
    // value has to be written.
    BehaviourSpec behaviour(const json& b, const std::string& at) const {
        only(b, at, {"class", "enabled", "fields"});
        BehaviourSpec spec;
        if (!b.contains("class")) fail(at, "expected a field \"class\"");
        spec.class_name = text(b["class"], at + "/class");
        const platform::ClassInfo* info = classes_.find(spec.class_name);
        if (info == nullptr) fail(at + "/class", "unknown behaviour class " + in_quotes(spec.class_name));
        if (b.contains("enabled")) spec.enabled = flag(b["enabled"], at + "/enabled");
        // Leaves early, so a behaviour without "fields" has an empty list and takes nothing from
        // the scene data.
        if (!b.contains("fields")) return spec;
        if (!b["fields"].is_object()) fail(at + "/fields", "expected an object of fields");
        for (const auto& [name, v] : b["fields"].items()) {
            const std::string fat = child(at + "/fields", name);
            const platform::FieldEntry* f = info->field(name);
            if (f == nullptr) fail_key(at + "/fields", name, "unknown field", " of class " + spec.class_name);
            spec.fields.emplace_back(name, field_value(*f, v, fat));
        }
        return spec;
    }

    // The declared kind of the field, not the JSON type, chooses the reading. ObjectRef and
    // TemplateRef wrap their names so that the result stays distinct from that of a plain string
    // field.
    FieldSpec field_value(const platform::FieldEntry& f, const json& v, const std::string& at) const {
        switch (f.kind) {
        case platform::FieldKind::Object:
            // Requiring a size of exactly 1 refuses extra members, which only() does elsewhere.
            if (!v.is_object() || !v.contains("object") || v.size() != 1)
                fail(at, "expected {\"object\": \"<name or path>\"}");
            return ObjectRef{text(v["object"], at + "/object")};
        case platform::FieldKind::Template:
            if (!v.is_object() || !v.contains("template") || v.size() != 1)
                fail(at, "expected {\"template\": \"<template name>\"}");
            // Noted for check_names instead of checked now, because templates that stand later in
            // the document have not been read yet. The list is mutable because the reading methods
            // are const.
            template_fields_.emplace_back(at + "/template", text(v["template"], at + "/template"));
            return TemplateRef{template_fields_.back().second};
        case platform::FieldKind::Int: return static_cast<std::int32_t>(integer(v, at));
        case platform::FieldKind::Float: return number(v, at);
        case platform::FieldKind::Bool: return flag(v, at);
        case platform::FieldKind::String: return text(v, at);
        case platform::FieldKind::Choice: {
            // Kept as the name; the world turns it into the value.
            std::string name = text(v, at);
            if (std::find(f.choices.begin(), f.choices.end(), name) == f.choices.end())
                fail(at, expected_one_of(f.choices));
            return name;
        }
        }
        // Reached when the kind matches none of the cases above, so a kind added to FieldKind
        // fails with its place until it gets a case here.
        fail(at, "unsupported field");
    }

    // Keeps the actions in the order of the list; their times need not ascend and nothing is
    // sorted here.
    void script(const json& list, Scenario& s) const {
        if (!list.is_array()) fail("/script", "expected an array of actions");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "/script/" + std::to_string(i);
            const json& a = list[i];
            if (!a.is_object()) fail(at, "expected an action object");
            // "at" and "action" are tested before only() runs, since the set of allowed fields
            // depends on which action it is.
            if (!a.contains("at")) fail(at, "expected a field \"at\" (seconds)");
            if (!a.contains("action")) fail(at, "expected a field \"action\"");
            ScriptAction act;
            act.at_us = World::to_us(seconds(a["at"], at + "/at"));
            act.action = text(a["action"], at + "/action");
            // Reads a field the current action requires. It captures `act` by reference, so
            // act.action must be set before the first call for the message to name it.
            const auto need = [&](const char* key) {
                if (!a.contains(key)) fail(at, std::string("expected a field \"") + key + "\" for " + act.action);
                return text(a[key], at + "/" + key);
            };
            if (act.action == "load_scene") {
                only(a, at, {"at", "action", "scene"});
                act.target = need("scene");
            } else if (act.action == "bring") {
                only(a, at, {"at", "action", "template"});
                act.target = need("template");
            } else if (act.action == "activate" || act.action == "deactivate" || act.action == "destroy") {
                only(a, at, {"at", "action", "object"});
                act.target = need("object");
            } else if (act.action == "send") {
                only(a, at, {"at", "action", "object", "message"});
                act.target = need("object");
                act.name = need("message");
            } else if (act.action == "deliver") {
                only(a, at, {"at", "action", "network", "callback", "args"});
                act.target = need("network");
                // The network is resolved before the callback, because callback names are looked
                // up in the NetworkInfo of that network.
                const NetworkInfo& info = known_network(act.target, at + "/network");
                act.name = need("callback");
                const CallbackSpec* spec = info.callback(act.name);
                if (spec == nullptr) {
                    std::string list;
                    for (const auto& c : info.callbacks)
                        list += (list.empty() ? "" : ", ") + std::string(c.name);
                    fail(at + "/callback", "unknown callback " + in_quotes(act.name) + " of " + act.target +
                                               "; expected one of: " + list);
                }
                if (a.contains("args")) {
                    if (!a["args"].is_object()) fail(at + "/args", "expected an object of strings");
                    // Values must be strings even where they stand for numbers; check_args then
                    // judges them against the callback's spec.
                    for (const auto& [k, v] : a["args"].items())
                        act.args[k] = text(v, child(at + "/args", k));
                    // check_args reports through `key` which argument the problem concerns, and
                    // the pointer of the message is built from it.
                    std::string key;
                    if (const auto problem = check_args(*spec, act.args, &key))
                        fail(child(at + "/args", key), *problem);
                }
            } else if (act.action == "press") {
                only(a, at, {"at", "action", "button"});
                act.target = need("button");
            } else if (act.action == "close_ad" || act.action == "skip_ad" || act.action == "finish_ad" ||
                       act.action == "pause" || act.action == "resume" || act.action == "quit" ||
                       act.action == "kill") {
                // These actions take no operand, so `target`, `name` and `args` stay empty.
                only(a, at, {"at", "action"});
            } else {
                fail(at + "/action", "unknown action " + in_quotes(act.action) +
                                         "; expected one of: load_scene, bring, activate, deactivate, destroy, "
                                         "send, deliver, press, close_ad, skip_ad, finish_ad, pause, resume, quit, "
                                         "kill");
            }
            s.script.push_back(std::move(act));
        }
    }

    JsonText doc_;
    std::string source_;
    // Held by reference, so the registry must outlive the Reader. The Scenario does not refer to
    // it: a behaviour keeps the name of its class.
    const platform::ClassRegistry& classes_;
    // Template fields of scene data, checked once every template is known.
    mutable std::vector<std::pair<std::string, std::string>> template_fields_; // where, name
};

// A file that cannot be read raises the same ScenarioError as bad content, with the path and the
// system's reason, so callers handle one type for both.
std::string read_input(const std::string& path) {
    std::string text;
    if (const std::error_code e = read_whole_file(path, text))
        throw ScenarioError(path + ": cannot read the file: " + e.message());
    return text;
}

} // namespace

// Works on text alone: `source` serves as the name in messages and as Scenario::source, and file
// names inside the scenario stay as written. The registry is needed just for the length of the
// call.
Scenario parse_scenario(const std::string& text, const std::string& source, const platform::ClassRegistry& classes) {
    return Reader(text, source, classes).read();
}

// `text` may be null. Otherwise it receives the raw file contents, and not before parsing has
// succeeded, so it is left untouched when this throws.
Scenario load_scenario(const std::string& path, const platform::ClassRegistry& classes, std::string* text) {
    std::string read = read_input(path);
    Scenario s = parse_scenario(read, path, classes);
    if (text != nullptr) *text = std::move(read);
    // Relative names are taken from the scenario's directory, not from the working directory:
    // "cfg.json" named in "runs/a.json" becomes "runs/cfg.json". Absolute names stay as they are.
    const auto dir = std::filesystem::path(path).parent_path();
    if (s.config_file && std::filesystem::path(*s.config_file).is_relative())
        s.config_file = (dir / *s.config_file).string();
    if (s.settings_file && std::filesystem::path(*s.settings_file).is_relative())
        s.settings_file = (dir / *s.settings_file).string();
    return s;
}

// The path also serves as the source name, so messages about the contents lead back to the file.
platform::Configuration load_configuration(const std::string& path) {
    return parse_configuration(read_input(path), path);
}

// Reads the document in two parts that end up in one Configuration: the identifier strings with
// their places, then the entries read_policies makes from "policies". A scenario keeps its
// policies apart instead, in mediation_policies.
platform::Configuration parse_configuration(std::string text, const std::string& source) {
    const JsonText doc(std::move(text), source);
    platform::Configuration config;
    // The policies are no identifiers: read by the layer's rules.
    json identifiers = doc.root();
    // Erases from a copy, because the document must keep "policies" for the second part. The guard
    // is needed since erasing by key throws a JSON type error on anything but an object;
    // read_configuration then reports such a root as a ScenarioError.
    if (identifiers.is_object()) identifiers.erase("policies");
    read_configuration(doc, "", identifiers, config);
    if (doc.root().contains("policies"))
        for (const auto& [k, v] : read_policies(doc, "/policies"))
            config.set(k, v);
    return config;
}

} // namespace adrelay::sim
