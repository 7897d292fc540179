#include "adrelay/sim/gui.h"

#include "adrelay/sim/report.h"

#include <cstdio>
#include <utility>

namespace adrelay::sim {
namespace {

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// A pure scale reads as one or two numbers; any other matrix in full.
std::string matrix_text(const platform::GuiMatrix& g) {
    const platform::GuiMatrix pure = platform::GuiMatrix::scale(g.m[0], g.m[5], g.m[10]);
    // Appended piece by piece: `"text" + std::string&&` draws a false
    // -Wrestrict from GCC 12 at -O3.
    std::string out = g == pure ? "scale=" : "matrix=";
    const std::size_t shown = g == pure ? (g.m[0] == g.m[5] ? 1 : 2) : g.m.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) out += ',';
        out += number(g == pure ? g.m[i * 5] : g.m[i]);
    }
    return out;
}

} // namespace

bool GuiPass::same_drawing(const GuiPass& other) const {
    return screen.width == other.screen.width && screen.height == other.screen.height && matrix == other.matrix &&
           rows == other.rows;
}

void SimGui::begin(std::string owner, std::int64_t time_us, platform::ScreenSize screen) {
    pass_ = GuiPass{std::move(owner), time_us, screen, {}, {}};
    cursor_ = 0;
    in_pass_ = true;
}

GuiPass SimGui::end() {
    in_pass_ = false;
    return std::move(pass_);
}

std::optional<std::string> SimGui::take_press() { return std::exchange(press_, std::nullopt); }

void SimGui::set_matrix(const platform::GuiMatrix& matrix) {
    if (in_pass_) pass_.matrix = matrix;
}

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
    const float layout_width = pass_.matrix.m[0] > 0 ? static_cast<float>(pass_.screen.width) / pass_.matrix.m[0]
                                                     : static_cast<float>(pass_.screen.width);
    place({GuiRow::Kind::Label, std::string(text), 0, 0, layout_width - 2 * kMargin, kLineHeight, false});
}

void SimGui::label(platform::GuiImage image, float width, float height) {
    const std::string name = image.empty() || image.id > image_names_.size() ? "" : image_names_[image.id - 1];
    place({GuiRow::Kind::Image, name, 0, 0, width, height, false});
}

bool SimGui::button(std::string_view text, float width) {
    if (!in_pass_) return false;
    const bool pressed = press_ && *press_ == text;
    if (pressed) press_.reset();
    place({GuiRow::Kind::Button, std::string(text), 0, 0, width, kLineHeight, pressed});
    return pressed;
}

void SimGui::space(float height) { place({GuiRow::Kind::Space, {}, 0, 0, 0, height, false}); }

// The simulated game has every image it is asked for: each is drawn as a
// placeholder with its name.
platform::GuiImage SimGui::load_image(std::string_view name) {
    auto [it, added] = images_.try_emplace(std::string(name), static_cast<std::uint32_t>(image_names_.size() + 1));
    if (added) image_names_.emplace_back(name);
    return {it->second};
}

std::string describe_pass(const GuiPass& pass) {
    return "pass screen=" + std::to_string(pass.screen.width) + "x" + std::to_string(pass.screen.height) + " " +
           matrix_text(pass.matrix) + " rows=" + std::to_string(pass.rows.size());
}

std::vector<std::string> describe_rows(const GuiPass& pass) {
    std::vector<std::string> out;
    int n = 0;
    for (const GuiRow& r : pass.rows) {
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

std::string to_svg(const GuiPass& pass) {
    const auto& m = pass.matrix.m;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(pass.screen.width) +
                      "\" height=\"" + std::to_string(pass.screen.height) + "\" viewBox=\"0 0 " +
                      std::to_string(pass.screen.width) + " " + std::to_string(pass.screen.height) + "\">\n";
    out += "<title>" + html_escaped(pass.owner) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#20242c\"/>\n";
    out += "<g transform=\"matrix(" + number(m[0]) + " " + number(m[4]) + " " + number(m[1]) + " " + number(m[5]) +
           " " + number(m[3]) + " " + number(m[7]) + ")\" font-family=\"sans-serif\" font-size=\"13\">\n";
    for (const GuiRow& r : pass.rows) {
        const std::string box = "x=\"" + number(r.x) + "\" y=\"" + number(r.y) + "\" width=\"" + number(r.width) +
                                "\" height=\"" + number(r.height) + "\"";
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
    out += "</g>\n</svg>\n";
    return out;
}

} // namespace adrelay::sim
