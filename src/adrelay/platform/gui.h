#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace adrelay::platform {

// An image of the game's resources, as the GUI draws it; empty when the game
// has none of that name.
struct GuiImage {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(GuiImage, GuiImage) = default;
};

// The GUI transformation matrix, row-major: a point (x, y) in GUI units is
// drawn at (m[0]x + m[1]y + m[3], m[4]x + m[5]y + m[7]) pixels.
struct GuiMatrix {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr GuiMatrix scale(float x, float y, float z) {
        GuiMatrix g;
        g.m[0] = x;
        g.m[5] = y;
        g.m[10] = z;
        return g;
    }
    friend constexpr bool operator==(const GuiMatrix&, const GuiMatrix&) = default;
};

// The immediate-mode GUI: a behaviour draws its whole panel in each GUI pass
// (`Behaviour::on_gui`), and nothing persists between passes. Controls are
// laid out one under the other, from the top left, in GUI units; the matrix
// maps them to pixels. Set the matrix before the first control of a pass.
class Gui {
public:
    virtual ~Gui() = default;
    virtual void set_matrix(const GuiMatrix& matrix) = 0;
    // A line of text as wide as the layout.
    virtual void label(std::string_view text) = 0;
    // An image of a fixed size in GUI units.
    virtual void label(GuiImage image, float width, float height) = 0;
    // A button of a fixed width: true in the pass in which it was pressed.
    [[nodiscard]] virtual bool button(std::string_view text, float width) = 0;
    // An empty gap of a fixed height.
    virtual void space(float height) = 0;
    virtual GuiImage load_image(std::string_view name) = 0;
};

} // namespace adrelay::platform
