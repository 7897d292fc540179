#pragma once

// The adapter kit: the shapes that several networks' behaviours share,
// written once. A network's use of one is a few lines.

#include "adrelay/core/shared.h"
#include "adrelay/core/show_policies.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/symbol.h"

#include <cstdint>

namespace adrelay::kit {

// The scene-set fields of reward slot A: its indicator pair and template.
struct SlotA {
    platform::ObjectHandle O, X;
    platform::TemplateHandle Reward;
};
// Those of slot B.
struct SlotB {
    platform::ObjectHandle O2, X2;
    platform::TemplateHandle Reward2;
};
// Those of an offerwall's indicator pair.
struct Offerwall {
    platform::ObjectHandle O3, X3;
};

template <class T> void slot_a(platform::ClassBuilder<T>& b) {
    b.template field<&T::O>("O").template field<&T::X>("X").template field<&T::Reward>("Reward");
}
template <class T> void slot_b(platform::ClassBuilder<T>& b) {
    b.template field<&T::O2>("O2").template field<&T::X2>("X2").template field<&T::Reward2>("Reward2");
}
template <class T> void offerwall(platform::ClassBuilder<T>& b) {
    b.template field<&T::O3>("O3").template field<&T::X3>("X3");
}

// A show trigger of a network that serves both slots from one ad unit: when
// it starts it records its slot in the network's slot field, then asks the
// loader to show.
template <class Self, class Owner, shared::Reported<std::int32_t> Owner::*SlotField,
          platform::ObjectHandle Owner::*Loader, const platform::Symbol& Message, std::int32_t Slot>
class SlotShowTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override {
        Owner& o = this->process().template get<Owner>();
        o.*SlotField = Slot;
        this->send(o.*Loader, Message);
    }
};

// A show trigger of a network whose show is an SDK call made by the trigger
// itself: when it starts it records its slot, then makes the call.
template <class Self, class Owner, shared::Reported<std::int32_t> Owner::*SlotField,
          void (*Show)(const platform::Behaviour&), std::int32_t Slot>
class SlotSdkShowTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override {
        this->process().template get<Owner>().*SlotField = Slot;
        Show(*this);
    }
};

// A show trigger that only asks a loader: when it starts it sends `Message`
// to the loader's handle.
template <class Self, class Owner, platform::ObjectHandle Owner::*Loader, const platform::Symbol& Message>
class ShowTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override { this->send(this->process().template get<Owner>().*Loader, Message); }
};

// The same for an interstitial, held back by pacing and the cap as every
// interstitial show trigger is.
template <class Self, class Owner, platform::ObjectHandle Owner::*Loader, const platform::Symbol& Message>
class InterstitialShowTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override {
        if (interstitial_trigger(*this)) this->send(this->process().template get<Owner>().*Loader, Message);
    }
};

} // namespace adrelay::kit
