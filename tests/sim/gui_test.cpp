#include "adrelay/sim/gui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The picture holds every control wherever the matrix puts it, the screen
// drawn at its own size inside, and each edge of the screen that something
// lies past marked and named; a panel that fits is the screen alone (a
// space draws nothing, so it grows nothing).
TEST(GuiPicture, GrowsToHoldEveryControlAndMarksTheScreensEdges) {
    using Kind = GuiRow::Kind;
    platform::GuiMatrix moved; // up and to the left, unscaled
    moved.m[3] = -10;
    moved.m[7] = -20;
    struct Case {
        const char* what;
        platform::GuiMatrix matrix;
        GuiRow row;
        const char* head;
        std::vector<std::string> edges;
    };
    const Case cases[] = {
        {"within the screen",
         platform::GuiMatrix::scale(2, 2, 1),
         {Kind::Button, "Load", 4, 4, 100, 20, false},
         R"(width="480" height="420" viewBox="0 0 480 420")",
         {}},
        {"below its bottom",
         platform::GuiMatrix::scale(2, 2, 1),
         {Kind::Label, "zz", 4, 200, 232, 20, false},
         R"(width="480" height="440" viewBox="0 0 480 440")",
         {"screen bottom, 420 px"}},
        {"past its right edge",
         platform::GuiMatrix::scale(2, 2, 1),
         {Kind::Image, "head", 4, 4, 316, 150, false},
         R"(width="640" height="420" viewBox="0 0 640 420")",
         {"screen right, 480 px"}},
        {"above and left of it",
         moved,
         {Kind::Button, "Load", 4, 4, 100, 20, false},
         R"(width="486" height="436" viewBox="-6 -16 486 436")",
         {"screen top", "screen left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuiPass pass{"Panel/test", 0, {480, 420}, c.matrix, {c.row, {Kind::Space, {}, 0, 0, 0, 500, false}}};
        const std::string svg = to_svg(pass);
        EXPECT_NE(svg.find(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.head + ">"), std::string::npos)
            << svg;
        EXPECT_EQ(count(svg, R"(<rect width="480" height="420" fill="#20242c"/>)"), 1U) << svg;
        EXPECT_EQ(count(svg, "class=\"screen-edge\""), c.edges.size()) << svg;
        for (const std::string& edge : c.edges)
            EXPECT_EQ(count(svg, ">" + edge + "</text>"), 1U) << svg;
    }
}

} // namespace
} // namespace adrelay::sim
