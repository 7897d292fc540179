#pragma once

#include "adrelay/core/messages.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"

#include <array>
#include <cstdint>

namespace adrelay {

// The interstitial waterfall: asks Ogury, AdMob, then six networks in a
// freshly shuffled order, then the AppBrain end step, one per "moreload",
// until one has an ad; then places the scene's more-game object.
class more : public platform::BehaviourOf<more>, public kit::TimesOut<more> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void moreload();
    void Random_notRepeat();
    void more_gameloadSuccess();

    platform::TemplateHandle more_game;
    platform::ObjectHandle start2;

    // The current shuffled order, for diagnostics.
    [[nodiscard]] const std::array<std::int32_t, 10>& order() const { return a; }

private:
    void shuffle();

    std::array<std::int32_t, 10> a{};
    std::int32_t num = 10;
    std::int32_t min = 1;
    std::int32_t max = 11;
    std::int32_t moreNumberStop = 10;
};

// A waterfall trigger, acting once when it starts: shows the reserve ad
// found by the previous run, resets the run, restarts it 10 s later and takes
// its first step 11 s later. `Kind` is what it records in `fillmore`.
template <class Self, std::int32_t Kind> class WaterfallTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override;
    void Random_notRepeat();
    void moreload();

protected:
    static platform::ClassInfo describe_as(const char* name) {
        return platform::ClassBuilder<Self>(name)
            .template method<&Self::Random_notRepeat>(msg::Random_notRepeat)
            .template method<&Self::moreload>(msg::moreload)
            .build();
    }
};

// The end of the reserve ad it shows never runs the post-interstitial hook.
class moreshow : public WaterfallTrigger<moreshow, 1> {
public:
    static platform::ClassInfo describe() { return describe_as("moreshow"); }
};

// The end of the reserve ad it shows runs the post-interstitial hook while its
// own run has not restarted yet.
class moreshow2 : public WaterfallTrigger<moreshow2, 0> {
public:
    static platform::ClassInfo describe() { return describe_as("moreshow2"); }
};

// Deactivates the scene object "more game" when disabled.
class close_more : public platform::BehaviourOf<close_more> {
public:
    static platform::ClassInfo describe();
    void on_disable() override;
};

} // namespace adrelay
