#pragma once

#include "adrelay/platform/handle.h"
#include "adrelay/platform/symbol.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace adrelay::platform {

class Engine;
class Process;
class ClassInfo;

// A piece of logic attached to a scene object and driven by the engine through
// the lifecycle hooks below. Behaviours never hold pointers to each other; they
// reach other objects through handles and named messages.
class Behaviour {
public:
    Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;
    virtual ~Behaviour() = default;

    [[nodiscard]] virtual const ClassInfo& info() const = 0;

    virtual void on_create() {}     // at creation (first activation)
    virtual void on_start() {}      // once, before the first frame
    virtual void on_frame() {}      // every frame
    virtual void on_late_frame() {} // after all per-frame work of a frame
    virtual void on_gui() {}        // every GUI pass, after the frame's work
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_pause(bool /*paused*/) {}
    virtual void on_quit() {}

    [[nodiscard]] Engine& engine() const { return *engine_; }
    [[nodiscard]] ObjectHandle self() const { return object_; }
    [[nodiscard]] BehaviourRef ref() const { return ref_; }
    [[nodiscard]] Process& process() const;

    // Schedules this behaviour's own method `name` to run once, `seconds` from
    // now. Dropped if the behaviour is destroyed first.
    void invoke(Symbol name, float seconds) const;
    // Sends a named message to every behaviour of `target`.
    void send(ObjectHandle target, Symbol name) const;
    void set_enabled(bool enabled) const;
    [[nodiscard]] bool enabled() const;

private:
    friend struct BehaviourBinding;
    Engine* engine_ = nullptr;
    ObjectHandle object_{};
    BehaviourRef ref_{};
};

// Used by platform implementations to attach a behaviour to its object.
struct BehaviourBinding {
    static void bind(Behaviour& b, Engine& engine, ObjectHandle object, BehaviourRef ref) {
        b.engine_ = &engine;
        b.object_ = object;
        b.ref_ = ref;
    }
};

// ---------------------------------------------------------------------------
// Per-class tables: methods reachable by name (named messages, delayed calls,
// calls from the scene) and fields the scene sets.

using MethodFn = void (*)(Behaviour&, std::string_view arg);

// Choice: a field of an enumeration, which the scene sets by the name of a
// value.
enum class FieldKind { Object, Template, Int, Float, Bool, String, Choice };

using FieldValue = std::variant<ObjectHandle, TemplateHandle, std::int32_t, float, bool, std::string>;

struct FieldEntry {
    std::string_view name;
    FieldKind kind;
    // A choice is set from the index of its name in `choices`, as an integer.
    void (*set)(Behaviour&, const FieldValue&);
    // Choice: the names of the enumeration's values, in their order.
    std::span<const std::string_view> choices = {};
};

class ClassInfo {
public:
    [[nodiscard]] std::string_view name() const { return name_; }
    // The method of that name, or null when the class has none.
    [[nodiscard]] MethodFn method(Symbol s) const { return s.id() < methods_.size() ? methods_[s.id()] : nullptr; }
    [[nodiscard]] const FieldEntry* field(std::string_view name) const;
    [[nodiscard]] std::span<const FieldEntry> fields() const { return fields_; }
    [[nodiscard]] std::span<const Symbol> method_names() const { return method_names_; }
    [[nodiscard]] bool has_frame() const { return has_frame_; }
    [[nodiscard]] bool has_late_frame() const { return has_late_frame_; }
    [[nodiscard]] bool has_gui() const { return has_gui_; }
    [[nodiscard]] std::unique_ptr<Behaviour> make() const { return factory_(); }

private:
    template <class T> friend class ClassBuilder;
    std::string_view name_;
    std::vector<MethodFn> methods_; // indexed by Symbol id
    std::vector<Symbol> method_names_;
    std::vector<FieldEntry> fields_;
    bool has_frame_ = false;
    bool has_late_frame_ = false;
    bool has_gui_ = false;
    std::unique_ptr<Behaviour> (*factory_)() = nullptr;
};

namespace detail {
template <class M> struct member_traits;
template <class C, class V> struct member_traits<V C::*> { using value_type = V; };

template <class V> constexpr FieldKind field_kind() {
    if constexpr (std::is_same_v<V, ObjectHandle>)
        return FieldKind::Object;
    else if constexpr (std::is_same_v<V, TemplateHandle>)
        return FieldKind::Template;
    else if constexpr (std::is_same_v<V, std::int32_t>)
        return FieldKind::Int;
    else if constexpr (std::is_same_v<V, float>)
        return FieldKind::Float;
    else if constexpr (std::is_same_v<V, bool>)
        return FieldKind::Bool;
    else {
        static_assert(std::is_same_v<V, std::string>, "unsupported field type");
        return FieldKind::String;
    }
}
} // namespace detail

// Describes a behaviour class once:
//   ClassBuilder<more>("more").method<&more::moreload>(msg::moreload)
//       .field<&more::more_game>("more_game").build();
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(std::string_view name) {
        info_.name_ = name;
        info_.factory_ = []() -> std::unique_ptr<Behaviour> { return std::make_unique<T>(); };
        // A class whose every-frame hook is inherited unchanged is never
        // called per frame.
        info_.has_frame_ = !std::is_same_v<decltype(&T::on_frame), void (Behaviour::*)()>;
        info_.has_late_frame_ = !std::is_same_v<decltype(&T::on_late_frame), void (Behaviour::*)()>;
        info_.has_gui_ = !std::is_same_v<decltype(&T::on_gui), void (Behaviour::*)()>;
    }

    template <auto M> ClassBuilder& method(Symbol name) {
        if (info_.methods_.size() <= name.id()) info_.methods_.resize(name.id() + 1, nullptr);
        if constexpr (std::is_invocable_v<decltype(M), T&, std::string_view>) {
            info_.methods_[name.id()] = [](Behaviour& b, std::string_view arg) { (static_cast<T&>(b).*M)(arg); };
        } else {
            info_.methods_[name.id()] = [](Behaviour& b, std::string_view) { (static_cast<T&>(b).*M)(); };
        }
        info_.method_names_.push_back(name);
        return *this;
    }

    template <auto F> ClassBuilder& field(std::string_view name) {
        using V = typename detail::member_traits<decltype(F)>::value_type;
        info_.fields_.push_back(FieldEntry{name, detail::field_kind<V>(), [](Behaviour& b, const FieldValue& v) {
                                               if (const V* p = std::get_if<V>(&v)) static_cast<T&>(b).*F = *p;
                                           }});
        return *this;
    }

    // A field of an enumeration, set by the name of its value: `Choices` (a
    // constant array of names) names the values in their order (0, 1, ...).
    // An index out of range changes nothing.
    template <auto F, const auto& Choices> ClassBuilder& field(std::string_view name) {
        using V = typename detail::member_traits<decltype(F)>::value_type;
        static_assert(std::is_enum_v<V>, "a choice field is an enumeration");
        info_.fields_.push_back(FieldEntry{name, FieldKind::Choice,
                                           [](Behaviour& b, const FieldValue& v) {
                                               const std::int32_t* i = std::get_if<std::int32_t>(&v);
                                               if (i != nullptr && *i >= 0 && *i < std::ssize(Choices))
                                                   static_cast<T&>(b).*F = static_cast<V>(*i);
                                           },
                                           Choices});
        return *this;
    }

    // Lets a shared description (a slot's fields, say) add itself:
    // `.with(kit::slot_a<T>)`.
    template <class F> ClassBuilder& with(F&& describe_more) {
        describe_more(*this);
        return *this;
    }

    ClassInfo build() { return std::move(info_); }

private:
    ClassInfo info_;
};

// Convenience base: `class more : public BehaviourOf<more>` needs only a
// static `describe()` returning its ClassBuilder result.
template <class T> class BehaviourOf : public Behaviour {
public:
    [[nodiscard]] const ClassInfo& info() const override { return class_info(); }
    static const ClassInfo& class_info() {
        static const ClassInfo info = T::describe();
        return info;
    }
};

} // namespace adrelay::platform
