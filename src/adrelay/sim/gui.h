#pragma once

#include "adrelay/platform/gui.h"
#include "adrelay/platform/types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// One control of a GUI pass, where the layout put it, in GUI units.
struct GuiRow {
    enum class Kind { Label, Image, Button, Space };
    Kind kind = Kind::Label;
    std::string text; // the label's or button's text, the image's name
    float x = 0, y = 0, width = 0, height = 0;
    bool pressed = false; // a button that answered true
    friend bool operator==(const GuiRow&, const GuiRow&) = default;
};

// What one behaviour drew in one GUI pass.
struct GuiPass {
    std::string owner; // "object/Class", as the trace names behaviours
    std::int64_t time_us = 0;
    platform::ScreenSize screen{};
    platform::GuiMatrix matrix{};
    std::vector<GuiRow> rows;
    // Whether another pass drew the same (its time and owner aside).
    [[nodiscard]] bool same_drawing(const GuiPass& other) const;
};

// The simulated immediate-mode GUI. It lays out each pass as a vertical
// layout of fixed metrics: every control sits kMargin below the one above
// it and kMargin from the left edge; a text label is one line of
// kLineHeight as wide as the screen in GUI units less both margins; a button
// is kLineHeight high; a space is its own height with no margin.
class SimGui final : public platform::Gui {
public:
    static constexpr float kMargin = 4;
    static constexpr float kLineHeight = 20;

    // A pass drawn by `owner`; controls drawn outside a pass are ignored.
    void begin(std::string owner, std::int64_t time_us, platform::ScreenSize screen);
    GuiPass end();
    // The first button of this text drawn from now on answers true, once.
    void press(std::string text) { press_ = std::move(text); }
    // The press that no button has answered yet, taken back.
    std::optional<std::string> take_press();

    void set_matrix(const platform::GuiMatrix& matrix) override;
    void label(std::string_view text) override;
    void label(platform::GuiImage image, float width, float height) override;
    bool button(std::string_view text, float width) override;
    void space(float height) override;
    platform::GuiImage load_image(std::string_view name) override;

private:
    void place(GuiRow row);

    bool in_pass_ = false;
    GuiPass pass_;
    float cursor_ = 0;
    std::size_t most_rows_ = 0; // of any pass so far
    std::optional<std::string> press_;
    std::map<std::string, std::uint32_t, std::less<>> images_;
    std::vector<std::string> image_names_; // by id - 1
};

// The trace's text of a pass: its header, then one text per row.
std::string describe_pass(const GuiPass& pass);
std::vector<std::string> describe_rows(const GuiPass& pass);
// A picture of a pass as a person would see it on the screen: one SVG
// document, the screen's size in pixels, grown to hold the controls drawn
// past its edges, with each edge they cross marked.
std::string to_svg(const GuiPass& pass);

} // namespace adrelay::sim
