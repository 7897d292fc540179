#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/platform/types.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace adrelay::sim {

// A field value as the scene data gives it. Object and template references
// are names, resolved when the object is made: an object name is looked up
// first among the new object's own descendants (by path "a/b"), then in the
// scene.
struct ObjectRef {
    std::string path;
};
struct TemplateRef {
    std::string name;
};
using FieldSpec = std::variant<ObjectRef, TemplateRef, std::int32_t, float, bool, std::string>;

// An object path ("a/b") as the names it goes down by, compared as numbers:
// a name never interned is no object's, and stays empty. A one-name path
// finds that name at any depth, unless a '/' follows it.
struct ObjectPath {
    std::vector<platform::Symbol> names;
    bool direct_last = false; // the last name is followed by '/'

    // `intern`: names new to the process are interned rather than left
    // empty, for objects that may take them later.
    static ObjectPath of(std::string_view path, bool intern) {
        ObjectPath out;
        while (!path.empty()) {
            const auto cut = path.find('/');
            const std::string_view part = path.substr(0, cut);
            out.names.push_back(intern ? platform::Symbol(part) : platform::Symbol::find(part));
            out.direct_last = cut != std::string_view::npos;
            path = out.direct_last ? path.substr(cut + 1) : std::string_view{};
        }
        return out;
    }
};

struct BehaviourSpec {
    std::string class_name;
    bool enabled = true;
    std::vector<std::pair<std::string, FieldSpec>> fields;
    // Looked up ahead of time in one registry (GameSpec::resolve), for
    // every world of that registry to read: the class, and each field's
    // entry (null: the class has no such field).
    std::uint64_t resolved_for = 0; // the registry's version; 0: not resolved
    const platform::ClassInfo* info = nullptr;
    std::vector<const platform::FieldEntry*> entries;
    // And what each field's value names, beside its entry: an object's path,
    // and a template's id, which is checked against the name where it is
    // used (the templates may have changed since).
    struct Target {
        ObjectPath path;
        std::uint32_t template_id = 0;
    };
    std::vector<Target> targets;
};

struct ObjectSpec {
    std::string name;
    // `name` interned ahead of time (GameSpec::intern_names), as a world
    // would at each object it makes; empty, the world interns it.
    platform::Symbol symbol;
    bool active = true;
    bool state_machine = false;
    platform::Vec3 position{};
    platform::Quat rotation{};
    std::vector<BehaviourSpec> behaviours;
    std::vector<ObjectSpec> children;
};

// Builders for scene data written in code (the reference game, tests).
inline BehaviourSpec behaviour(std::string class_name, std::vector<std::pair<std::string, FieldSpec>> fields = {}) {
    BehaviourSpec b;
    b.class_name = std::move(class_name);
    b.fields = std::move(fields);
    return b;
}
inline ObjectSpec object(std::string name, std::vector<BehaviourSpec> behaviours = {},
                         std::vector<ObjectSpec> children = {}) {
    ObjectSpec o;
    o.name = std::move(name);
    o.behaviours = std::move(behaviours);
    o.children = std::move(children);
    return o;
}

struct SceneSpec {
    std::string name;
    std::vector<ObjectSpec> objects;
};

// The scenes and templates of a game, as data.
struct GameSpec {
    std::string first_scene;
    std::vector<ObjectSpec> templates; // TemplateHandle id = index + 1
    std::vector<SceneSpec> scenes;

    [[nodiscard]] std::optional<std::uint32_t> template_id(std::string_view name) const {
        for (std::size_t i = 0; i < templates.size(); ++i)
            if (templates[i].name == name) return static_cast<std::uint32_t>(i + 1);
        return std::nullopt;
    }
    [[nodiscard]] const SceneSpec* scene(const std::string& name) const {
        for (const auto& s : scenes)
            if (s.name == name) return &s;
        return nullptr;
    }
    // Interns every object's name once, for all the worlds that read the
    // game; a spec changed afterwards must have its symbol cleared.
    void intern_names() {
        for_each_object([](ObjectSpec& spec) { spec.symbol = platform::Symbol(spec.name); });
    }
    // Looks up every behaviour's class and fields in `classes` once, for all
    // the worlds of that registry; like the names, a spec changed afterwards
    // must have its `resolved_for` cleared.
    void resolve(const platform::ClassRegistry& classes) {
        for_each_object([this, &classes](ObjectSpec& spec) {
            for (BehaviourSpec& b : spec.behaviours) {
                b.info = classes.find(b.class_name);
                b.entries.clear();
                b.targets.clear();
                if (b.info != nullptr)
                    for (const auto& [name, value] : b.fields) {
                        b.entries.push_back(b.info->field(name));
                        BehaviourSpec::Target& target = b.targets.emplace_back();
                        if (const auto* o = std::get_if<ObjectRef>(&value)) target.path = ObjectPath::of(o->path, true);
                        if (const auto* t = std::get_if<TemplateRef>(&value))
                            target.template_id = template_id(t->name).value_or(0);
                    }
                b.resolved_for = classes.version();
            }
        });
    }
    // Every object of every template and scene, children too.
    template <class F> void for_each_object(F&& f) {
        const auto walk = [&f](auto& self, ObjectSpec& spec) -> void {
            f(spec);
            for (ObjectSpec& child : spec.children)
                self(self, child);
        };
        for (ObjectSpec& t : templates)
            walk(walk, t);
        for (SceneSpec& s : scenes)
            for (ObjectSpec& o : s.objects)
                walk(walk, o);
    }
    ObjectSpec& add_template(ObjectSpec spec) {
        for (auto& t : templates)
            if (t.name == spec.name) return t = std::move(spec);
        return templates.emplace_back(std::move(spec));
    }
};

} // namespace adrelay::sim
