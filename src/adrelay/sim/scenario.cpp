#include "adrelay/sim/scenario.h"

#include "adrelay/sim/reference_game.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;

// --- where each value stands in the text -----------------------------------------

// Input iterator that tells how far the parser has read.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char* base, std::size_t* furthest)
        : p_(p), base_(base), furthest_(furthest) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        *furthest_ = static_cast<std::size_t>(p_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char* base_;
    std::size_t* furthest_;
};

// Records where every value starts, by JSON pointer. The parser reports a
// token only after reading it, so each token is found by skipping separators
// from where the previous one ended.
class PositionIndex final : public nlohmann::json_sax<json> {
public:
    PositionIndex(const std::string& text, const std::size_t* read) : text_(text), read_(read) {}

    std::map<std::string, std::size_t> at;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        stack_.back().key = k;
        at[stack_.back().pointer + "/" + escape(k)] = token_start();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Frame {
        bool array;
        std::size_t index;
        std::string key;
        std::string pointer;
    };
    static std::string escape(const std::string& k) {
        std::string out;
        for (char c : k) {
            if (c == '~')
                out += "~0";
            else if (c == '/')
                out += "~1";
            else
                out += c;
        }
        return out;
    }
    std::size_t token_start() {
        std::size_t p = last_end_;
        while (p < text_.size() && std::strchr(" \t\r\n,:", text_[p]) != nullptr)
            ++p;
        last_end_ = *read_;
        return p;
    }
    std::string record_value() {
        const std::size_t start = token_start();
        std::string p;
        if (!stack_.empty()) {
            Frame& f = stack_.back();
            p = f.pointer + "/" + (f.array ? std::to_string(f.index++) : escape(f.key));
        }
        at[p] = start;
        return p;
    }
    bool value() {
        record_value();
        return true;
    }
    bool open(bool array) {
        std::string p = record_value();
        stack_.push_back({array, 0, "", std::move(p)});
        return true;
    }
    bool close() {
        stack_.pop_back();
        last_end_ = *read_;
        return true;
    }

    const std::string& text_;
    const std::size_t* read_;
    std::size_t last_end_ = 0;
    std::vector<Frame> stack_;
};

std::pair<std::size_t, std::size_t> line_column(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// --- conversion with checks ------------------------------------------------------------

class Reader {
public:
    Reader(const std::string& text, std::string source, const platform::ClassRegistry& classes)
        : text_(text), source_(std::move(source)), classes_(classes) {}

    Scenario read() {
        json root;
        try {
            root = json::parse(text_);
        } catch (const json::parse_error& e) {
            const auto [line, col] = line_column(text_, e.byte == 0 ? 0 : e.byte - 1);
            std::string what = e.what();
            // Drop the library's "[json.exception.parse_error.101] parse error at line 1, column 2: " prefix;
            // the position is given our way.
            if (auto cut = what.find(": "); cut != std::string::npos) what = what.substr(cut + 2);
            throw ScenarioError(source_ + ":" + std::to_string(line) + ":" + std::to_string(col) +
                                ": malformed JSON: " + what);
        }
        std::size_t furthest = 0;
        PositionIndex index(text_, &furthest);
        const char* base = text_.data();
        json::sax_parse(CountingIterator(base, base, &furthest), CountingIterator(base + text_.size(), base, &furthest),
                        &index);
        positions_ = std::move(index.at);
        return scenario(root);
    }

private:
    [[noreturn]] void fail(const std::string& pointer, const std::string& expected) const {
        std::size_t offset = 0;
        // The nearest recorded position at or above the pointer.
        std::string p = pointer;
        while (true) {
            if (auto it = positions_.find(p); it != positions_.end()) {
                offset = it->second;
                break;
            }
            const auto cut = p.rfind('/');
            if (cut == std::string::npos) break;
            p = p.substr(0, cut);
        }
        const auto [line, col] = line_column(text_, offset);
        throw ScenarioError(source_ + ":" + std::to_string(line) + ":" + std::to_string(col) + ": at " +
                            (pointer.empty() ? "/" : pointer) + ": " + expected);
    }

    using Keys = std::initializer_list<const char*>;
    void only(const json& obj, const std::string& at, Keys keys) const {
        if (!obj.is_object()) fail(at, "expected an object");
        for (const auto& [k, v] : obj.items()) {
            bool known = false;
            for (const char* key : keys)
                known = known || k == key;
            if (!known) {
                std::string list;
                for (const char* key : keys)
                    list += std::string(list.empty() ? "" : ", ") + key;
                fail(at + "/" + k, "unknown field \"" + k + "\"; expected one of: " + list);
            }
        }
    }

    double seconds(const json& v, const std::string& at) const {
        if (!v.is_number()) fail(at, "expected a number of seconds");
        const double s = v.get<double>();
        if (!std::isfinite(s) || s < 0) fail(at, "expected a time of zero seconds or more");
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
    int integer(const json& v, const std::string& at) const {
        if (!v.is_number_integer()) fail(at, "expected an integer");
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            fail(at, "expected a 32-bit integer");
        return static_cast<int>(i);
    }
    float number(const json& v, const std::string& at) const {
        if (!v.is_number()) fail(at, "expected a number");
        return v.get<float>();
    }

    Scenario scenario(const json& root) {
        only(root, "",
             {"seed", "authoring_tool", "start_utc", "frame_rate", "screen", "run_seconds", "settings", "settings_file",
              "config", "config_file", "networks", "viewer", "messages", "game", "script"});
        Scenario s;
        s.source = source_;
        if (root.contains("seed")) {
            if (!root["seed"].is_number_unsigned()) fail("/seed", "expected an unsigned integer");
            s.options.seed = root["seed"].get<std::uint64_t>();
        }
        if (root.contains("authoring_tool")) s.options.authoring_tool = flag(root["authoring_tool"], "/authoring_tool");
        if (root.contains("start_utc")) s.options.start_utc_ticks = utc(root["start_utc"], "/start_utc");
        if (root.contains("frame_rate")) {
            s.options.frame_rate = integer(root["frame_rate"], "/frame_rate");
            if (s.options.frame_rate < 1 || s.options.frame_rate > 1000) fail("/frame_rate", "expected 1 to 1000");
        }
        if (root.contains("screen")) {
            const json& sc = root["screen"];
            only(sc, "/screen", {"width", "height"});
            if (sc.contains("width")) s.options.screen.width = integer(sc["width"], "/screen/width");
            if (sc.contains("height")) s.options.screen.height = integer(sc["height"], "/screen/height");
        }
        if (root.contains("run_seconds")) s.run_seconds = seconds(root["run_seconds"], "/run_seconds");
        if (root.contains("settings")) {
            if (!root["settings"].is_object()) fail("/settings", "expected an object of integers");
            for (const auto& [k, v] : root["settings"].items())
                s.settings[k] = integer(v, "/settings/" + k);
        }
        if (root.contains("settings_file")) s.settings_file = text(root["settings_file"], "/settings_file");
        if (root.contains("config_file")) s.config_file = text(root["config_file"], "/config_file");
        if (root.contains("config")) {
            if (!root["config"].is_object()) fail("/config", "expected an object of strings");
            for (const auto& [k, v] : root["config"].items())
                s.config[k] = text(v, "/config/" + k);
        }
        if (root.contains("networks")) networks(root["networks"], s);
        if (root.contains("viewer")) {
            only(root["viewer"], "/viewer", {"watch_seconds"});
            if (root["viewer"].contains("watch_seconds"))
                s.viewer.watch_seconds = seconds(root["viewer"]["watch_seconds"], "/viewer/watch_seconds");
        }
        if (root.contains("messages")) s.trace_messages = flag(root["messages"], "/messages");
        if (root.contains("game")) game(root["game"], s);
        if (root.contains("script")) script(root["script"], s);
        check_names(s);
        return s;
    }

    // Templates and scenes named by the script exist in the reference game
    // or in the scenario's own scene data.
    void check_names(const Scenario& s) const {
        const GameSpec base = reference_game();
        const auto has_template = [&](const std::string& name) {
            if (base.template_id(name)) return true;
            return std::any_of(s.templates.begin(), s.templates.end(), [&](const auto& t) { return t.name == name; });
        };
        const auto has_scene = [&](const std::string& name) {
            if (base.scene(name) != nullptr) return true;
            return std::any_of(s.scenes.begin(), s.scenes.end(), [&](const auto& sc) { return sc.name == name; });
        };
        for (std::size_t i = 0; i < s.script.size(); ++i) {
            const ScriptAction& a = s.script[i];
            const std::string at = "/script/" + std::to_string(i);
            if (a.action == "bring" && !has_template(a.target))
                fail(at + "/template", "unknown template \"" + a.target + "\"");
            if (a.action == "load_scene" && !has_scene(a.target))
                fail(at + "/scene", "unknown scene \"" + a.target + "\"");
        }
        if (s.first_scene && !has_scene(*s.first_scene))
            fail("/game/first_scene", "unknown scene \"" + *s.first_scene + "\"");
    }

    std::int64_t utc(const json& v, const std::string& at) const {
        const std::string t = text(v, at);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
        char z = 0;
        if (t.size() != 20 || std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) != 7 ||
            z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59 || y < 1)
            fail(at, "expected a UTC time such as \"2026-01-01T00:00:00Z\"");
        return platform::ticks_of(y, mo, d, h, mi, se);
    }

    const NetworkInfo& known_network(const std::string& name, const std::string& at) const {
        if (const NetworkInfo* n = FakeSdks::find(name)) return *n;
        std::string list;
        for (const NetworkInfo* n : FakeSdks::catalogue())
            list += (list.empty() ? "" : ", ") + n->name;
        fail(at, "unknown network \"" + name + "\"; expected one of: " + (list.empty() ? "(none yet)" : list));
    }

    void networks(const json& nets, Scenario& s) const {
        if (!nets.is_object()) fail("/networks", "expected an object of networks");
        for (const auto& [name, kinds] : nets.items()) {
            const std::string at = "/networks/" + name;
            const NetworkInfo& info = known_network(name, at);
            if (!kinds.is_object()) fail(at, "expected an object of ad kinds");
            for (const auto& [kind, p] : kinds.items()) {
                const std::string kat = at + "/" + kind;
                bool known = kind == "*";
                for (const auto& k : info.kinds)
                    known = known || k == kind;
                if (!known) {
                    std::string list = "*";
                    for (const auto& k : info.kinds)
                        list += ", " + k;
                    fail(kat, "unknown ad kind \"" + kind + "\" of " + name + "; expected one of: " + list);
                }
                only(p, kat, {"answer", "latency"});
                AdPolicy policy;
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
                if (p.contains("latency")) policy.latency = seconds(p["latency"], kat + "/latency");
                s.policies.push_back({name, kind, policy});
            }
        }
    }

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

    ObjectSpec object(const json& o, const std::string& at) const {
        only(o, at, {"name", "active", "state_machine", "position", "rotation", "behaviours", "children"});
        ObjectSpec spec;
        if (!o.contains("name")) fail(at, "expected a field \"name\"");
        spec.name = text(o["name"], at + "/name");
        if (o.contains("active")) spec.active = flag(o["active"], at + "/active");
        if (o.contains("state_machine")) spec.state_machine = flag(o["state_machine"], at + "/state_machine");
        if (o.contains("position")) {
            const json& p = o["position"];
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

    BehaviourSpec behaviour(const json& b, const std::string& at) const {
        only(b, at, {"class", "enabled", "fields"});
        BehaviourSpec spec;
        if (!b.contains("class")) fail(at, "expected a field \"class\"");
        spec.class_name = text(b["class"], at + "/class");
        const platform::ClassInfo* info = classes_.find(spec.class_name);
        if (info == nullptr) fail(at + "/class", "unknown behaviour class \"" + spec.class_name + "\"");
        if (b.contains("enabled")) spec.enabled = flag(b["enabled"], at + "/enabled");
        if (!b.contains("fields")) return spec;
        if (!b["fields"].is_object()) fail(at + "/fields", "expected an object of fields");
        for (const auto& [name, v] : b["fields"].items()) {
            const std::string fat = at + "/fields/" + name;
            const platform::FieldEntry* f = info->field(name);
            if (f == nullptr) fail(fat, "unknown field \"" + name + "\" of class " + spec.class_name);
            spec.fields.emplace_back(name, field_value(*f, v, fat));
        }
        return spec;
    }

    FieldSpec field_value(const platform::FieldEntry& f, const json& v, const std::string& at) const {
        switch (f.kind) {
        case platform::FieldKind::Object:
            if (!v.is_object() || !v.contains("object") || v.size() != 1)
                fail(at, "expected {\"object\": \"<name or path>\"}");
            return ObjectRef{text(v["object"], at + "/object")};
        case platform::FieldKind::Template:
            if (!v.is_object() || !v.contains("template") || v.size() != 1)
                fail(at, "expected {\"template\": \"<template name>\"}");
            return TemplateRef{text(v["template"], at + "/template")};
        case platform::FieldKind::Int: return static_cast<std::int32_t>(integer(v, at));
        case platform::FieldKind::Float: return number(v, at);
        case platform::FieldKind::Bool: return flag(v, at);
        case platform::FieldKind::String: return text(v, at);
        }
        fail(at, "unsupported field");
    }

    void script(const json& list, Scenario& s) const {
        if (!list.is_array()) fail("/script", "expected an array of actions");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "/script/" + std::to_string(i);
            const json& a = list[i];
            if (!a.is_object()) fail(at, "expected an action object");
            if (!a.contains("at")) fail(at, "expected a field \"at\" (seconds)");
            if (!a.contains("action")) fail(at, "expected a field \"action\"");
            ScriptAction act;
            act.at_us = World::to_us(seconds(a["at"], at + "/at"));
            act.action = text(a["action"], at + "/action");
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
                const NetworkInfo& info = known_network(act.target, at + "/network");
                act.name = need("callback");
                const CallbackSpec* spec = info.callback(act.name);
                if (spec == nullptr) {
                    std::string list;
                    for (const auto& c : info.callbacks)
                        list += (list.empty() ? "" : ", ") + std::string(c.name);
                    fail(at + "/callback",
                         "unknown callback \"" + act.name + "\" of " + act.target + "; expected one of: " + list);
                }
                if (a.contains("args")) {
                    if (!a["args"].is_object()) fail(at + "/args", "expected an object of strings");
                    for (const auto& [k, v] : a["args"].items())
                        act.args[k] = text(v, at + "/args/" + k);
                    std::string key;
                    if (const auto problem = check_args(*spec, act.args, &key)) fail(at + "/args/" + key, *problem);
                }
            } else if (act.action == "press") {
                only(a, at, {"at", "action", "button"});
                act.target = need("button");
            } else if (act.action == "close_ad" || act.action == "skip_ad" || act.action == "pause" ||
                       act.action == "resume" || act.action == "quit" || act.action == "kill") {
                only(a, at, {"at", "action"});
            } else {
                fail(at + "/action", "unknown action \"" + act.action +
                                         "\"; expected one of: load_scene, bring, activate, deactivate, destroy, "
                                         "send, deliver, press, close_ad, skip_ad, pause, resume, quit, kill");
            }
            s.script.push_back(std::move(act));
        }
    }

    const std::string& text_;
    std::string source_;
    const platform::ClassRegistry& classes_;
    std::map<std::string, std::size_t> positions_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path + ": cannot read the file: " + std::strerror(errno));
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw ScenarioError(path + ": cannot read the file");
    return out.str();
}

} // namespace

Scenario parse_scenario(const std::string& text, const std::string& source, const platform::ClassRegistry& classes) {
    return Reader(text, source, classes).read();
}

Scenario load_scenario(const std::string& path, const platform::ClassRegistry& classes) {
    if (std::filesystem::is_directory(path)) throw ScenarioError(path + ": is a directory, expected a scenario file");
    Scenario s = parse_scenario(read_file(path), path, classes);
    const auto dir = std::filesystem::path(path).parent_path();
    if (s.config_file && std::filesystem::path(*s.config_file).is_relative())
        s.config_file = (dir / *s.config_file).string();
    if (s.settings_file && std::filesystem::path(*s.settings_file).is_relative())
        s.settings_file = (dir / *s.settings_file).string();
    return s;
}

platform::Configuration load_configuration(const std::string& path) {
    const std::string text = read_file(path);
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        const auto [line, col] = line_column(text, e.byte == 0 ? 0 : e.byte - 1);
        throw ScenarioError(path + ":" + std::to_string(line) + ":" + std::to_string(col) +
                            ": malformed JSON in the configuration");
    }
    if (!j.is_object()) throw ScenarioError(path + ":1:1: expected an object of identifier strings");
    platform::Configuration config;
    for (const auto& [k, v] : j.items()) {
        if (!v.is_string()) throw ScenarioError(path + ": field \"" + k + "\": expected a string");
        config.set(k, v.get<std::string>());
    }
    return config;
}

} // namespace adrelay::sim
