#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/types.h"

#include <array>
#include <cstdint>

namespace adrelay {
namespace shell {

// Puts its object at the height `Self::y` once, when it is created, keeping
// its x and z; later moves are the scene's own.
template <class Self> class FixedHeight : public platform::BehaviourOf<Self> {
public:
    void on_create() override {
        platform::Engine& e = this->engine();
        NumberCurrentPosition = e.world_position(this->self());
        NumberCurrentPosition.y = Self::y;
        e.set_world_position(this->self(), NumberCurrentPosition);
    }

protected:
    static platform::ClassInfo describe_as(const char* name) { return platform::ClassBuilder<Self>(name).build(); }

private:
    platform::Vec3 NumberCurrentPosition{};
};

} // namespace shell

// Eleven number labels, each placed at its own height.
class zzNumber_GUI_1 : public shell::FixedHeight<zzNumber_GUI_1> {
public:
    static constexpr float y = 0.8285f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_1"); }
};
class zzNumber_GUI_2 : public shell::FixedHeight<zzNumber_GUI_2> {
public:
    static constexpr float y = 0.93287f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_2"); }
};
class zzNumber_GUI_3 : public shell::FixedHeight<zzNumber_GUI_3> {
public:
    static constexpr float y = 0.819f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_3"); }
};
class zzNumber_GUI_4 : public shell::FixedHeight<zzNumber_GUI_4> {
public:
    static constexpr float y = 0.805f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_4"); }
};
class zzNumber_GUI_5 : public shell::FixedHeight<zzNumber_GUI_5> {
public:
    static constexpr float y = 0.82f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_5"); }
};
class zzNumber_GUI_6 : public shell::FixedHeight<zzNumber_GUI_6> {
public:
    static constexpr float y = 0.812f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_6"); }
};
class zzNumber_GUI_7 : public shell::FixedHeight<zzNumber_GUI_7> {
public:
    static constexpr float y = 0.79f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_7"); }
};
class zzNumber_GUI_8 : public shell::FixedHeight<zzNumber_GUI_8> {
public:
    static constexpr float y = 0.7905f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_8"); }
};
class zzNumber_GUI_9 : public shell::FixedHeight<zzNumber_GUI_9> {
public:
    static constexpr float y = 0.8f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_9"); }
};
class zzNumber_GUI_10 : public shell::FixedHeight<zzNumber_GUI_10> {
public:
    static constexpr float y = 0.8225f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_10"); }
};
class zzNumber_GUI_11 : public shell::FixedHeight<zzNumber_GUI_11> {
public:
    static constexpr float y = 0.83f;
    static platform::ClassInfo describe() { return describe_as("zzNumber_GUI_11"); }
};

// Holds its object at the world position and rotation it had when created,
// whatever its parents do: the correction runs after every frame's other
// work, so a parent moved or turned during the frame is already undone when
// the frame is shown.
class LabelLock : public platform::BehaviourOf<LabelLock> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_late_frame() override;

private:
    platform::Vec3 position{};
    platform::Quat rotation{};
};

// Draws the numbers 2 to 7 in a shuffled order when it starts, by the
// waterfall's drawing rule, logging each as it is drawn.
class Random_Not_Repeat_example : public platform::BehaviourOf<Random_Not_Repeat_example> {
public:
    static platform::ClassInfo describe();
    void on_start() override;

private:
    std::int32_t j = 0;
    std::int32_t k = 1;
    std::int32_t num = 6;
    std::int32_t min = 2;
    std::int32_t max = 8;
    std::array<std::int32_t, 6> a{};
};

// A marker the scene data relies on; it does nothing itself.
class Load123 : public platform::BehaviourOf<Load123> {
public:
    static platform::ClassInfo describe();
};

} // namespace adrelay
