#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/gui.h"
#include "adrelay/platform/registry.h"

#include <string>
#include <string_view>

namespace adrelay {

// Gives a panel class its own class description, as BehaviourOf does for a
// behaviour deriving straight from Behaviour.
template <class T, class Base> class PanelOf : public Base {
public:
    using Base::Base;
    [[nodiscard]] const platform::ClassInfo& info() const override { return class_info(); }
    static const platform::ClassInfo& class_info() {
        static const platform::ClassInfo info = T::describe();
        return info;
    }
};

// The Zanth Ads test panels: readiness labels, a status text and buttons that
// drive the SDK directly, bypassing the mediation entirely. Their rows are
// the same; what a button does, and what the panel asks every frame, differs.
class ZanthPanel : public platform::Behaviour {
public:
    void on_gui() override;

    bool hasInterstitial = false;
    bool hasRewardedAd = false;
    std::string text222 = "000000000";

protected:
    [[nodiscard]] platform::GuiImage head() const { return head_; }
    void load_head();
    virtual void load_banner() = 0;
    virtual void show_banner() = 0;
    virtual void show_video() = 0;
    virtual void show_rewarded() = 0;

private:
    platform::GuiImage head_;
};

// Through the plain advertisement interface; `zanth_ads_example3` also shows
// the state of "rewardedVideo" in place of the status text, every frame.
class ZanthPlainPanel : public ZanthPanel {
public:
    void on_start() override;
    void on_frame() override;

protected:
    explicit ZanthPlainPanel(bool state_in_status) : state_in_status_(state_in_status) {}
    virtual std::string_view game_id() const = 0;
    void load_banner() override;
    void show_banner() override;
    void show_video() override;
    void show_rewarded() override;

private:
    bool state_in_status_;
};

class zanth_ads_example : public PanelOf<zanth_ads_example, ZanthPlainPanel> {
public:
    zanth_ads_example() : PanelOf(false) {}
    static platform::ClassInfo describe();

protected:
    std::string_view game_id() const override;
};

class zanth_ads_example3 : public PanelOf<zanth_ads_example3, ZanthPlainPanel> {
public:
    zanth_ads_example3() : PanelOf(true) {}
    static platform::ClassInfo describe();

protected:
    std::string_view game_id() const override;
};

// Through the placement-content interface; its banner buttons do nothing.
class zanth_ads_example2 : public PanelOf<zanth_ads_example2, ZanthPanel> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
    void on_frame() override;

protected:
    void load_banner() override {}
    void show_banner() override {}
    void show_video() override;
    void show_rewarded() override;

private:
    void show_content(std::string_view placement, bool with_callback);
};

} // namespace adrelay
