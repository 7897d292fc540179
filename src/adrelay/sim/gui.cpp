/*
 * Records the controls drawn in a GUI pass as laid-out rows, then turns a finished pass into trace
 * text or an SVG picture. begin() opens a pass, place() stacks each control under the last by
 * moving a cursor, and end() hands the rows over. A requested press outlives passes until a button
 * with its text answers it or it is taken back. Rows stay in GUI units; the matrix is applied to
 * them only when bounds and picture are worked out.
 */
#include "adrelay/sim/gui.h"

#include "adrelay/sim/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace adrelay::sim {
namespace {

// Six significant digits without trailing zeros: 20.0 reads as 20, and 1234567 as 1.23457e+06.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A pure scale reads as one or two numbers; any other matrix in full.
std::string matrix_text(const platform::GuiMatrix& g) {
    // Rebuilt from the diagonal alone, so the two are equal only if the matrix holds nothing but a
    // scale.
    const platform::GuiMatrix pure = platform::GuiMatrix::scale(g.m[0], g.m[5], g.m[10]);
    // Appended piece by piece: `"text" + std::string&&` draws a false
    // -Wrestrict from GCC 12 at -O3.
    std::string out = g == pure ? "scale=" : "matrix=";
    // Scales 2 and 2 read as "scale=2", 2 and 3 as "scale=2,3". The third scale must match for the
    // short form but is not shown.
    const std::size_t shown = g == pure ? (g.m[0] == g.m[5] ? 1 : 2) : g.m.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) out += ',';
        out += number(g == pure ? g.m[i * 5] : g.m[i]);
    }
    return out;
}

} // namespace

// Rows compare field by field, so a button that was pressed in one pass and not in the other makes
// them differ.
bool GuiPass::same_drawing(const GuiPass& other) const {
    return screen.width == other.screen.width && screen.height == other.screen.height && matrix == other.matrix &&
           rows == other.rows;
}

void SimGui::begin(std::string owner, std::int64_t time_us, platform::ScreenSize screen) {
    // Replacing the whole pass also resets the matrix, so one set by the previous owner does not
    // carry over.
    pass_ = GuiPass{std::move(owner), time_us, screen, {}, {}};
    // Panels draw every frame, most of them the same rows as the frame
    // before: room for the largest pass yet, not a vector grown row by row.
    pass_.rows.reserve(most_rows_);
    cursor_ = 0;
    in_pass_ = true;
}

GuiPass SimGui::end() {
    in_pass_ = false;
    // The count must be read before the move below takes the rows away.
    most_rows_ = std::max(most_rows_, pass_.rows.size());
    return std::move(pass_);
}

std::optional<std::string> SimGui::take_press() { return std::exchange(press_, std::nullopt); }

void SimGui::set_matrix(const platform::GuiMatrix& matrix) {
    // The picture applies the last matrix set to the whole pass, while a label takes its width
    // from the one in force when it is drawn.
    if (in_pass_) pass_.matrix = matrix;
}

// Two labels get y 4 and 28 and leave the cursor at 48; a space of 10 then sits at 48, and the
// next label at 62.
void SimGui::place(GuiRow row) {
    if (!in_pass_) return;
    if (row.kind != GuiRow::Kind::Space) {
        row.x = kMargin;
        row.y = cursor_ + kMargin;
    } else {
        row.y = cursor_;
    }
    cursor_ = row.y + row.height;
    pass_.rows.push_back(std::move(row));
}

void SimGui::label(std::string_view text) {
    // A screen 1920 wide at scale 2 is 960 units, so the label gets 952. A zero or negative scale
    // falls back to the pixel width, which avoids dividing by zero.
    const float layout_width = pass_.matrix.m[0] > 0 ? static_cast<float>(pass_.screen.width) / pass_.matrix.m[0]
                                                     : static_cast<float>(pass_.screen.width);
    place({GuiRow::Kind::Label, std::string(text), 0, 0, layout_width - 2 * kMargin, kLineHeight, false});
}

void SimGui::label(platform::GuiImage image, float width, float height) {
    // Ids start at 1, hence the step down. An empty image or an id past the table still takes its
    // room in the layout, with no name.
    const std::string name = image.empty() || image.id > image_names_.size() ? "" : image_names_[image.id - 1];
    place({GuiRow::Kind::Image, name, 0, 0, width, height, false});
}

bool SimGui::button(std::string_view text, float width) {
    // Leaves before the press is looked at, so a button drawn outside a pass cannot use it up.
    if (!in_pass_) return false;
    const bool pressed = press_ && *press_ == text;
    // Cleared at the first match: a second button with the same text in this pass answers false.
    if (pressed) press_.reset();
    place({GuiRow::Kind::Button, std::string(text), 0, 0, width, kLineHeight, pressed});
    return pressed;
}

void SimGui::space(float height) { place({GuiRow::Kind::Space, {}, 0, 0, 0, height, false}); }

// The simulated game has every image it is asked for: each is drawn as a
// placeholder with its name.
platform::GuiImage SimGui::load_image(std::string_view name) {
    // The new id is used only if the name is new; a known name keeps its first id. Map and vector
    // must grow together, as the id is also the name's place plus one.
    auto [it, added] = images_.try_emplace(std::string(name), static_cast<std::uint32_t>(image_names_.size() + 1));
    if (added) image_names_.emplace_back(name);
    return {it->second};
}

// Gives, for example, "pass screen=1920x1080 scale=2 rows=3"; owner and time are left to the
// caller.
std::string describe_pass(const GuiPass& pass) {
    return "pass screen=" + std::to_string(pass.screen.width) + "x" + std::to_string(pass.screen.height) + " " +
           matrix_text(pass.matrix) + " rows=" + std::to_string(pass.rows.size());
}

std::vector<std::string> describe_rows(const GuiPass& pass) {
    std::vector<std::string> out;
    int n = 0;
    for (const GuiRow& r : pass.rows) {
        // Spaces are numbered too, so the numbers match the places in pass.rows, counted from 1.
        std::string text = std::to_string(++n) + " ";
        const std::string box = number(r.x) + "," + number(r.y) + " " + number(r.width) + "x" + number(r.height);
        switch (r.kind) {
        case GuiRow::Kind::Space: text += "space " + number(r.height); break;
        case GuiRow::Kind::Image: text += "image " + box + " " + r.text; break;
        case GuiRow::Kind::Label: text += "label " + box + " \"" + r.text + "\""; break;
        case GuiRow::Kind::Button:
            text += "button " + box + " \"" + r.text + "\"" + (r.pressed ? " pressed" : "");
            break;
        }
        out.push_back(std::move(text));
    }
    return out;
}

namespace {

// The picture's bounds in pixels: the screen, grown to hold every control
// the matrix puts past one of its edges. A real screen would cut those
// controls off; the picture shows them, and where the screen ends.
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Bounds bounds_of(const GuiPass& pass) {
    const auto& m = pass.matrix.m;
    // Starting from the screen means the bounds can grow but never shrink below it.
    Bounds b{0, 0, static_cast<double>(pass.screen.width), static_cast<double>(pass.screen.height)};
    for (const GuiRow& r : pass.rows) {
        if (r.kind == GuiRow::Kind::Space) continue; // draws nothing
        // All four corners are mapped, since a matrix that flips or turns can make any of them the
        // outermost.
        for (const float x : {r.x, r.x + r.width}) {
            for (const float y : {r.y, r.y + r.height}) {
                const double px = double{m[0]} * x + double{m[1]} * y + double{m[3]};
                const double py = double{m[4]} * x + double{m[5]} * y + double{m[7]};
                // Rounded outwards to whole pixels: a right edge at 120.3 gives 121, a left one at
                // -0.5 gives -1.
                b.left = std::min(b.left, std::floor(px));
                b.right = std::max(b.right, std::ceil(px));
                b.top = std::min(b.top, std::floor(py));
                b.bottom = std::max(b.bottom, std::ceil(py));
            }
        }
    }
    return b;
}

} // namespace

std::string to_svg(const GuiPass& pass) {
    const auto& m = pass.matrix.m;
    const Bounds b = bounds_of(pass);
    const double width = b.right - b.left, height = b.bottom - b.top;
    const double screen_w = pass.screen.width, screen_h = pass.screen.height;
    // The view starts at the bounds' corner, which may be negative, so everything inside can keep
    // the screen's own pixel coordinates.
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" viewBox=\"" + number(b.left) + " " + number(b.top) + " " + number(width) +
                      " " + number(height) + "\">\n";
    // Owner and row texts are escaped, as a bare "<" or "&" would break the document.
    out += "<title>" + html_escaped(pass.owner) + "</title>\n";
    // A darker ground is laid first, only when the bounds outgrew the screen, so that the area
    // outside it stands out.
    if (width > screen_w || height > screen_h) {
        out += "<rect x=\"" + number(b.left) + "\" y=\"" + number(b.top) + "\" width=\"" + number(width) +
               "\" height=\"" + number(height) + "\" fill=\"#101217\"/>\n";
    }
    out += "<rect width=\"" + number(screen_w) + "\" height=\"" + number(screen_h) + "\" fill=\"#20242c\"/>\n";
    // SVG takes the matrix column by column, hence the order 0, 4, 1, 5, 3, 7. The rows inside the
    // group can then be written in GUI units.
    out += "<g transform=\"matrix(" + number(m[0]) + " " + number(m[4]) + " " + number(m[1]) + " " + number(m[5]) +
           " " + number(m[3]) + " " + number(m[7]) + ")\" font-family=\"sans-serif\" font-size=\"13\">\n";
    for (const GuiRow& r : pass.rows) {
        const std::string box = "x=\"" + number(r.x) + "\" y=\"" + number(r.y) + "\" width=\"" + number(r.width) +
                                "\" height=\"" + number(r.height) + "\"";
        // SVG places text by its baseline, so this sits a little under the row's middle: y 4 and
        // height 20 give 18.5.
        const std::string baseline = number(r.y + r.height / 2 + 4.5f);
        switch (r.kind) {
        case GuiRow::Kind::Space: break;
        case GuiRow::Kind::Image:
            out += "<rect " + box + " fill=\"#3a4150\" stroke=\"#8a93a6\" stroke-dasharray=\"4 3\"/>\n";
            out += "<text x=\"" + number(r.x + r.width / 2) + "\" y=\"" + baseline +
                   "\" fill=\"#c8cfdc\" text-anchor=\"middle\">image " + html_escaped(r.text) + "</text>\n";
            break;
        case GuiRow::Kind::Label:
            out += "<text x=\"" + number(r.x + 2) + "\" y=\"" + baseline + "\" fill=\"#e8ecf2\">" +
                   html_escaped(r.text) + "</text>\n";
            break;
        case GuiRow::Kind::Button:
            out += "<rect " + box + " rx=\"3\" fill=\"" + (r.pressed ? "#5b7bd5" : "#4a5263") +
                   "\" stroke=\"#9aa3b5\"/>\n";
            out += "<text x=\"" + number(r.x + r.width / 2) + "\" y=\"" + baseline +
                   "\" fill=\"#ffffff\" text-anchor=\"middle\">" + html_escaped(r.text) + "</text>\n";
            break;
        }
    }
    // The group closes before the edges are drawn, so their lines and names are in pixels and not
    // scaled.
    out += "</g>\n";
    // Each edge of the screen that something lies past: a dashed line across
    // the picture, named on its outer side.
    const auto edge = [&](bool past, double x1, double y1, double x2, double y2, double text_x, double text_y,
                          const char* anchor, const std::string& name) {
        if (!past) return;
        out += "<line class=\"screen-edge\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
               "\" y2=\"" + number(y2) + "\" stroke=\"#f0b429\" stroke-dasharray=\"6 4\"/>\n";
        out += "<text x=\"" + number(text_x) + "\" y=\"" + number(text_y) + "\" text-anchor=\"" + anchor +
               "\" fill=\"#f0b429\" font-family=\"sans-serif\" font-size=\"12\">" + name + "</text>\n";
    };
    // On a screen 1080 high with a control reaching 1100, the line is at 1080 and its name at
    // 1094, ending 4 pixels short of the picture's right side.
    edge(b.bottom > screen_h, b.left, screen_h, b.right, screen_h, b.right - 4, screen_h + 14, "end",
         "screen bottom, " + number(screen_h) + " px");
    edge(b.top < 0, b.left, 0, b.right, 0, b.right - 4, -4, "end", "screen top");
    edge(b.right > screen_w, screen_w, b.top, screen_w, b.bottom, screen_w + 4, b.top + 14, "start",
         "screen right, " + number(screen_w) + " px");
    // Anchored at its end, the name stops 4 pixels left of the edge and runs outwards from it.
    edge(b.left < 0, 0, b.top, 0, b.bottom, -4, b.top + 14, "end", "screen left");
    out += "</svg>\n";
    return out;
}

} // namespace adrelay::sim
