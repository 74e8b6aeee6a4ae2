// A rich text object drawn through the draw context and read back from the
// GPU: run colours inside their glyph boxes and a shadow beside its glyph.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Profiler/Profiler.h"

#include <fstream>
#include <set>

namespace foundation::vg::renderer::testing
{
namespace
{

// Only the top band of the square target is drawn on.
constexpr u32 kTextBand = 64;

// A rectangle in target pixels, with fractional edges because it comes from the text layout.
struct TextGpuArea
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool Holds(u32 x, u32 y) const
    {
        // A pixel is judged by its centre, edges included: pixel 10 has its centre at 10.5, so an
        // area starting at 10.5 holds it and one starting at 10.6 does not.
        return float(x) + 0.5f >= left && float(x) + 0.5f <= right && float(y) + 0.5f >= top &&
               float(y) + 0.5f <= bottom;
    }
};

// The boxes of the glyph runs of one byte range, grown by a pixel for
// antialiasing.
TextGpuArea TextGpuRunArea(gui::TextLayout const& layout, core::u64 start, core::u64 end, Float2 origin)
{
    // Starts inside out so that the first run sets all four edges. If no run matches, left stays
    // greater than right, Holds is false for the target's pixels, and the caller's assertions
    // catch it.
    TextGpuArea area{1e9f, 1e9f, -1e9f, -1e9f};
    for (gui::LaidOutGlyphs const& run : layout.glyphRuns)
    {
        // Only runs lying wholly inside the range count. For bytes 5 to 8, a run of 5 to 8 is
        // taken and one of 4 to 8 is not. Runs with a negative index are passed over.
        if (run.start < start || run.end > end || run.run < 0)
            continue;
        gui::LaidOutLine const& line = layout.lines[run.line];
        area.left = std::min(area.left, origin.x + run.x - 1.0f);
        area.right = std::max(area.right, origin.x + run.x + run.width + 1.0f);
        // The height is that of the whole line, not of the glyphs, so the box is looser vertically
        // than horizontally.
        area.top = std::min(area.top, origin.y + line.top - 1.0f);
        area.bottom = std::max(area.bottom, origin.y + line.top + line.height + 1.0f);
    }
    return area;
}

std::set<std::string> TextGpuScopes(profiler::Profiler& profiler)
{
    // A set merges repeated names, so a count of 1 in the test means the scope was recorded at
    // least once. Without a recorded frame the set is empty.
    std::set<std::string> names;
    if (profiler::FrameRecord const* record = profiler.LatestFrame())
        for (profiler::ThreadFrame const& thread : record->threads)
            for (profiler::ScopeEvent const& event : thread.events)
            {
                core::StringView const name = profiler.NameOf(event.nameId);
                // The view carries its own length, so the size is passed along instead of relying
                // on a terminator.
                names.emplace(reinterpret_cast<char const*>(name.Data()), name.Size());
            }
    return names;
}

TEST_F(VgGpuTest, RichTextDrawsRunColoursAndShadows)
{
    char const* const regular = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
    char const* const bold = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf";
    // Both faces are needed, so a missing one skips the test instead of failing it.
    if (!std::ifstream(regular).good() || !std::ifstream(bold).good())
        GTEST_SKIP() << "Roboto is not installed (fonts-roboto-unhinted)";
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
    options.pixelHeight = 24.0f;
    ASSERT_EQ(service.LoadFont(u8"Roboto", core::StringView(reinterpret_cast<char8_t const*>(regular)), options),
              core::ErrorCode::Ok);
    ASSERT_EQ(service.LoadFont(u8"Roboto Bold", core::StringView(reinterpret_cast<char8_t const*>(bold)), options),
              core::ErrorCode::Ok);
    fonts::CachedFont* font = service.GetFont(u8"Roboto", 24.0f);
    ASSERT_NE(font, nullptr);

    gui::Text text(u8"", font, Color{1, 1, 1, 1});
    text.SetFontService(&service);
    // Byte ranges refer to the text without its tags, "Bold red s", which is 10 bytes long.
    text.SetMarkup(u8"[b]Bold[/b] [color=#ff0000]red[/color] [shadow=2 2 0 #0000ff]s[/shadow]");
    Float2 const origin{8.0f, 16.0f};
    // Held by value, so the boxes can still be measured after the text is marked dirty and drawn.
    gui::TextLayout const layout = text.LayoutAt(0.0f);
    // The pixel counts are only meaningful if the text fits the band; otherwise text running past
    // it would be counted as stray ink.
    ASSERT_LE(origin.y + layout.size.y, float(kTextBand));
    ASSERT_LE(origin.x + layout.size.x, float(kSize));

    MakeRenderer(false);
    VGContext context(&service);
    Configure(context);
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    // Drops the layout made above, so that drawing has to lay the text out again inside the
    // profiled frame. The check for the layout scope depends on it.
    text.Dirty();
    Frame(
        context,
        [&](VGContext& c) {
            gui::DrawContext draw(c, 1.0f);
            text.Draw(draw, origin);
        },
        "gui-rich-text");
    profiler.EndFrame();
    // The profiler is reached through a shared accessor, so it is disarmed again before the test
    // goes on. The frame is read only after it has ended.
    profiler.Disarm();
    std::set<std::string> const scopes = TextGpuScopes(profiler);
    EXPECT_EQ(scopes.count("GUI.TextLayout"), 1u);
    EXPECT_EQ(scopes.count("GUI.Draw.Text"), 1u);

    // "Bold " is bytes 0-5, "red" 5-8, " " 8-9 and "s" 9-10.
    TextGpuArea const redArea = TextGpuRunArea(layout, 5, 8, origin);
    TextGpuArea const sArea = TextGpuRunArea(layout, 9, 10, origin);
    // Fails here if the layout has no run for the range, as the area would still be inside out.
    ASSERT_LT(redArea.left, redArea.right);
    ASSERT_LT(sArea.left, sArea.right);
    usize redInside = 0;
    usize redOutside = 0;
    usize drawnBelow = 0;
    double whiteX = 0, whiteY = 0, blueX = 0, blueY = 0;
    usize white = 0;
    usize blue = 0;
    for (u32 y = 0; y < kSize; ++y)
        for (u32 x = 0; x < kSize; ++x)
        {
            Rgba const p = At(x, y);
            if (y >= kTextBand)
            {
                // Anything but black below the band counts as stray ink, and such pixels take no
                // part in the colour counts.
                drawnBelow += p.r + p.g + p.b > 0 ? 1 : 0;
                continue;
            }
            // Strict limits keep antialiased edge pixels out of both counts, so one stray pixel
            // outside the box is a real error.
            if (p.r > 200 && p.g < 60 && p.b < 60)
                (redArea.Holds(x, y) ? redInside : redOutside) += 1;
            // Grown by the shadow's offset.
            TextGpuArea const near{sArea.left, sArea.top, sArea.right + 3.0f, sArea.bottom + 3.0f};
            // Only the right and bottom edges were moved, because the shadow falls that way: by 3,
            // one more than its offset of 2.
            if (!near.Holds(x, y))
                continue;
            // Coordinates are summed by colour, to be divided by the counts into centres later.
            // Pixels where glyph and shadow mix match neither test.
            if (p.r > 200 && p.g > 200 && p.b > 200)
            {
                whiteX += x;
                whiteY += y;
                ++white;
            }
            else if (p.b > 150 && p.r < 60 && p.g < 60)
            {
                blueX += x;
                blueY += y;
                ++blue;
            }
        }
    EXPECT_GT(redInside, 40u);
    EXPECT_EQ(redOutside, 0u);
    EXPECT_EQ(drawnBelow, 0u);
    // Both counts are divisors below, so they must not be zero.
    ASSERT_GT(white, 10u);
    ASSERT_GT(blue, 10u);
    // The shadow shows where the glyph does not cover it, so its centre sits
    // beyond the glyph's by up to the offset along each axis.
    double const dx = blueX / double(blue) - whiteX / double(white);
    double const dy = blueY / double(blue) - whiteY / double(white);
    EXPECT_GT(dx, 0.5);
    EXPECT_LT(dx, 4.0);
    EXPECT_GT(dy, 0.5);
    EXPECT_LT(dy, 4.0);
    // Each visible shadow pixel is the glyph's, moved by (2, 2).
    usize shifted = 0;
    // Starting at 2 keeps x - 2 and y - 2 from wrapping round, as the coordinates are unsigned.
    for (u32 y = 2; y < kTextBand; ++y)
        for (u32 x = 2; x < kSize; ++x)
        {
            Rgba const p = At(x, y);
            bool const shadow = p.b > 150 && p.r < 60 && p.g < 60;
            // A shadow pixel at (40, 30) needs glyph ink at (38, 28). Red above 60 marks that ink,
            // since the glyph is white while ground and shadow have little red; faint edges thus
            // count as well.
            if (shadow && sArea.Holds(x - 2, y - 2) && At(x - 2, y - 2).r > 60)
                ++shifted;
        }
    // A fifth may miss, to allow for antialiased edges: 50 blue pixels need at least 40 matches.
    EXPECT_GE(double(shifted), 0.8 * double(blue));
}

} // namespace
} // namespace foundation::vg::renderer::testing
