// The input overlays of a scene root drawn into a 160 x 120 target: the tab
// order's numbered circles, the focus chain's outlines with its label, and
// the hovered node's outline with its size label below it, and the last
// directional move's origin, chosen candidate and joining line.
#include "../../Fonts/TrueType/TestFonts.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Input/Navigation.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include <algorithm>
#include <optional>

namespace foundation::vg::renderer::testing
{
namespace
{

core::RefPtr<gui::UIWidget> OverlayBox(gui::Node& parent, float width, float height, bool stop)
{
    auto widget = core::MakeRef<gui::UIWidget>(core::DefaultAllocator());
    gui::LayoutStyle style;
    style.width = gui::LayoutLength::Points(width);
    style.height = gui::LayoutLength::Points(height);
    style.margin.left = 20.0f;
    style.margin.top = 20.0f;
    widget->SetLayoutStyle(style);
    widget->SetTabFocusable(stop);
    parent.AddChild(widget.Get());
    return widget;
}

class DebugOverlayGpuTest : public VgGpuTest
{
public:
    DebugOverlayGpuTest() : VgGpuTest(160, 120) {}

protected:
    // Roboto at 12 px, the renderer, and a 160 x 120 scene root over `ground`
    // holding a panel with two tab stops in a column; false without Roboto
    // (or when the font fails to load, which is a failure).
    bool Build(Color ground)
    {
        std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
        if (bytes.empty())
            return false;
        fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
        options.pixelHeight = 12.0f;
        if (m_service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options) !=
            core::ErrorCode::Ok)
        {
            ADD_FAILURE() << "Roboto did not load";
            return false;
        }
        MakeRenderer(false);
        m_vg.emplace(&m_service);
        Configure(*m_vg);

        m_context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
        root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), m_context);
        root->SetViewportSize({160.0f, 120.0f});
        gui::LayoutStyle style;
        style.width = gui::LayoutLength::Points(160.0f);
        style.height = gui::LayoutLength::Points(120.0f);
        root->SetLayoutStyle(style);
        gui::NodeBox box;
        box.background = ground;
        root->SetBox(box, false);
        panel = OverlayBox(*root, 120.0f, 80.0f, false);
        first = OverlayBox(*panel, 30.0f, 20.0f, true);
        second = OverlayBox(*panel, 30.0f, 20.0f, true);
        root->UpdateLayout();
        root->SetDebugFont(m_service.GetFont(12.0f));
        return true;
    }

    void Draw(char const* picture)
    {
        Frame(
            *m_vg,
            [&](VGContext& c)
            {
                gui::DrawContext dc(c, 1.0f);
                root->DrawFrame(dc);
            },
            picture);
    }

    fonts::TrueTypeFontService m_service{core::DefaultAllocator(), nullptr};
    std::optional<VGContext> m_vg;
    core::RefPtr<gui::GUIContext> m_context;
    core::RefPtr<gui::SceneRoot> root;
    core::RefPtr<gui::UIWidget> panel;
    core::RefPtr<gui::UIWidget> first;
    core::RefPtr<gui::UIWidget> second;
};

TEST_F(DebugOverlayGpuTest, TabStopsGetNumberedCirclesAndTheFocusChainItsOutlines)
{
    if (!Build(Color{0.0f, 0.0f, 0.0f, 1.0f}))
    {
        if (!HasFailure())
            GTEST_SKIP() << "Roboto is not installed";
        return;
    }
    gui::DebugOverlay overlay;
    overlay.showTabOrder = true;
    overlay.showFocus = true;
    root->SetDebugOverlay(overlay);
    second->RequestFocus();
    ASSERT_TRUE(second->IsFocused());

    Draw("gui-input-overlay");

    gui::Rect const a = root->InRootSpace(*first);
    gui::Rect const b = root->InRootSpace(*second);
    ASSERT_GT(b.y, a.y + 10.0f);
    Rgba const gold{255, ToByte(0.85f), ToByte(0.2f), 255};
    // Left of the corner, clear of the number drawn in the circle.
    ExpectNear(At(static_cast<u32>(a.x - 7.0f), static_cast<u32>(a.y)), gold, 6, "the first stop's circle");
    ExpectNear(At(static_cast<u32>(b.x - 7.0f), static_cast<u32>(b.y)), gold, 6, "the second stop's circle");
    // The number is drawn in black inside the circle.
    int dark = 0;
    for (u32 y = static_cast<u32>(a.y - 5.0f); y < static_cast<u32>(a.y + 5.0f); ++y)
        for (u32 x = static_cast<u32>(a.x - 4.0f); x < static_cast<u32>(a.x + 4.0f); ++x)
            dark += At(x, y).r < 160 ? 1 : 0;
    EXPECT_GT(dark, 2) << "the stop's number";
    // The focused node's outline, two pixels wide, at the middle of its right edge.
    Rgba const cyan{ToByte(0.2f), ToByte(0.85f), 255, 255};
    ExpectNear(At(static_cast<u32>(b.x + b.width - 1.0f), static_cast<u32>(b.y + b.height * 0.5f)), cyan, 6,
               "the focus outline");
    // The panel's outline at alpha 0.7 over black: the brightest row across
    // its bottom edge.
    gui::Rect const p = root->InRootSpace(*panel);
    Rgba brightest{0, 0, 0, 255};
    for (int dy = -2; dy <= 2; ++dy)
    {
        Rgba const pixel = At(static_cast<u32>(p.x + p.width * 0.75f), static_cast<u32>(p.y + p.height + dy));
        if (pixel.g > brightest.g)
            brightest = pixel;
    }
    EXPECT_NEAR(brightest.g, LinearBlendByte(0.85f, 0.7f, 0.0f), 40) << "the parent's outline";
    EXPECT_LT(brightest.g, 230) << "fainter than the focus outline";
}

TEST_F(DebugOverlayGpuTest, TheHoveredNodeGetsItsOutlineAndASizeLabelBelowIt)
{
    // A grey ground, so the label's dark box shows.
    float const grey = 0.5f;
    if (!Build(Color{grey, grey, grey, 1.0f}))
    {
        if (!HasFailure())
            GTEST_SKIP() << "Roboto is not installed";
        return;
    }
    gui::DebugOverlay overlay;
    overlay.showHover = true;
    root->SetDebugOverlay(overlay);
    gui::Rect const a = root->InRootSpace(*first);
    root->GetEventDispatcher()->InjectMouseMove({a.x + a.width * 0.5f, a.y + a.height * 0.5f}, 0);
    core::Span<gui::Node* const> const hover = root->GetEventDispatcher()->GetHoverPath();
    ASSERT_GT(hover.Size(), 0u);
    ASSERT_EQ(hover[hover.Size() - 1], first.Get());

    Draw("gui-hover-overlay");

    int const groundByte = ToByte(grey);
    Rgba const ground{groundByte, groundByte, groundByte, 255};
    // The outline, two pixels wide, at the middle of the right edge.
    Rgba const pink{255, ToByte(0.3f), ToByte(0.85f), 255};
    ExpectNear(At(static_cast<u32>(a.x + a.width - 1.0f), static_cast<u32>(a.y + a.height * 0.5f)), pink, 6,
               "the hover outline");
    // The label "<name> 30x20": 7 px a byte plus 8 wide, 16 high, its top at
    // the node's bottom edge.
    core::String const name = first->DebugName();
    float const labelWidth = 7.0f * static_cast<float>(name.Size() + 6) + 8.0f;
    ASSERT_LT(a.x + labelWidth + 4.0f, 160.0f);
    float const top = a.y + a.height;
    int const shade = LinearBlendByte(0.0f, 0.75f, grey);
    Rgba const dark{shade, shade, shade, 255};
    ExpectNear(At(static_cast<u32>(a.x + labelWidth - 2.0f), static_cast<u32>(top + 1.0f)), dark, 6,
               "the label's box near its top right");
    ExpectNear(At(static_cast<u32>(a.x + labelWidth - 2.0f), static_cast<u32>(top + 14.0f)), dark, 6,
               "the label's box near its bottom right");
    ExpectNear(At(static_cast<u32>(a.x + labelWidth + 3.0f), static_cast<u32>(top + 8.0f)), ground, 6,
               "right of the label");
    ExpectNear(At(static_cast<u32>(a.x + labelWidth - 2.0f), static_cast<u32>(top + 18.0f)), ground, 6,
               "below the label");
    // The text is drawn in pink inside the box.
    int lit = 0;
    for (u32 y = static_cast<u32>(top + 2.0f); y < static_cast<u32>(top + 14.0f); ++y)
        for (u32 x = static_cast<u32>(a.x + 4.0f); x < static_cast<u32>(a.x + labelWidth - 4.0f); ++x)
            lit += At(x, y).r > 160 ? 1 : 0;
    EXPECT_GT(lit, 10) << "the label's text";
    // The other stop is not outlined.
    ExpectNear(At(static_cast<u32>(root->InRootSpace(*second).x + 29.0f),
                  static_cast<u32>(root->InRootSpace(*second).y + 10.0f)),
               ground, 6, "the other stop");
}

TEST_F(DebugOverlayGpuTest, TheLastNavigationShowsItsOriginAndTheChosenCandidate)
{
    if (!Build(Color{0.0f, 0.0f, 0.0f, 1.0f}))
    {
        if (!HasFailure())
            GTEST_SKIP() << "Roboto is not installed";
        return;
    }
    gui::DebugOverlay overlay;
    overlay.showNavigation = true;
    root->SetDebugOverlay(overlay);
    first->RequestFocus();
    gui::EventDispatcher& dispatcher = *root->GetEventDispatcher();
    ASSERT_TRUE(dispatcher.MoveFocus(gui::NavDirection::Down));
    ASSERT_TRUE(second->IsFocused());
    gui::NavTrace const& trace = dispatcher.GetLastNavigation();
    ASSERT_TRUE(trace.valid);
    bool chosen = false;
    for (gui::NavCandidate const& candidate : trace.candidates)
        chosen = chosen || candidate.verdict == 0;
    ASSERT_TRUE(chosen);

    Draw("gui-navigation-overlay");

    gui::Rect const a = root->InRootSpace(*first);
    gui::Rect const b = root->InRootSpace(*second);
    // The origin in white at alpha 0.9, two pixels wide.
    int const white = LinearBlendByte(1.0f, 0.9f, 0.0f);
    ExpectNear(At(static_cast<u32>(a.x + a.width - 1.0f), static_cast<u32>(a.y + a.height * 0.5f)),
               Rgba{white, white, white, 255}, 8, "the origin's outline");
    // The chosen candidate in green, two pixels wide.
    Rgba const green{ToByte(0.3f), 255, ToByte(0.4f), 255};
    ExpectNear(At(static_cast<u32>(b.x + b.width - 1.0f), static_cast<u32>(b.y + b.height * 0.5f)), green, 8,
               "the chosen candidate's outline");
    // The green line joining their centres, half-way between them.
    u32 const middle = static_cast<u32>((a.y + a.height + b.y) * 0.5f);
    Rgba brightest{0, 0, 0, 255};
    for (int dx = -2; dx <= 2; ++dx)
    {
        Rgba const pixel = At(static_cast<u32>(a.x + a.width * 0.5f + static_cast<float>(dx)), middle);
        if (pixel.g > brightest.g)
            brightest = pixel;
    }
    ExpectNear(brightest, green, 12, "the line to the chosen candidate");
    // The candidate's score, right-aligned at its bottom-right corner.
    int scored = 0;
    for (u32 y = static_cast<u32>(b.y + b.height - 14.0f); y < static_cast<u32>(b.y + b.height - 3.0f); ++y)
        for (u32 x = static_cast<u32>(b.x + b.width - 16.0f); x < static_cast<u32>(b.x + b.width - 3.0f); ++x)
            scored += At(x, y).g > 160 ? 1 : 0;
    EXPECT_GT(scored, 5) << "the chosen candidate's score";
    // Nothing drawn beside the line.
    ExpectNear(At(static_cast<u32>(a.x + a.width - 4.0f), middle), Rgba{0, 0, 0, 255}, 6, "beside the line");
}

TEST_F(DebugOverlayGpuTest, AWrappedMoveIsLabelledAtItsOrigin)
{
    float const grey = 0.5f;
    if (!Build(Color{grey, grey, grey, 1.0f}))
    {
        if (!HasFailure())
            GTEST_SKIP() << "Roboto is not installed";
        return;
    }
    panel->SetNavScope(gui::NavScope::Wrap);
    gui::DebugOverlay overlay;
    overlay.showNavigation = true;
    root->SetDebugOverlay(overlay);
    second->RequestFocus();
    gui::EventDispatcher& dispatcher = *root->GetEventDispatcher();
    ASSERT_TRUE(dispatcher.MoveFocus(gui::NavDirection::Down));
    ASSERT_TRUE(first->IsFocused());
    ASSERT_TRUE(dispatcher.GetLastNavigation().wrapped);

    Draw("gui-wrapped-overlay");

    // "wrapped" in green on a dark box 7 x 7 + 8 wide, 16 high, standing on
    // the origin's top edge; the line to the chosen stop runs up through its
    // middle, so the text is looked for beside it.
    gui::Rect const b = root->InRootSpace(*second);
    float const width = 7.0f * 7.0f + 8.0f;
    int const shade = LinearBlendByte(0.0f, 0.75f, grey);
    ExpectNear(At(static_cast<u32>(b.x + width - 2.0f), static_cast<u32>(b.y - 14.0f)), Rgba{shade, shade, shade, 255},
               6, "the label's box");
    int const groundByte = ToByte(grey);
    ExpectNear(At(static_cast<u32>(b.x + width + 3.0f), static_cast<u32>(b.y - 8.0f)),
               Rgba{groundByte, groundByte, groundByte, 255}, 6, "right of the label");
    int lit = 0;
    for (u32 y = static_cast<u32>(b.y - 14.0f); y < static_cast<u32>(b.y - 2.0f); ++y)
        for (u32 x = static_cast<u32>(b.x + 20.0f); x < static_cast<u32>(b.x + width - 4.0f); ++x)
            lit += At(x, y).g > 180 && At(x, y).r < 160 ? 1 : 0;
    EXPECT_GT(lit, 10) << "the label's green text";
}

TEST_F(DebugOverlayGpuTest, EachFocusAncestorIsOutlinedFainterThanTheOneBelowIt)
{
    if (!Build(Color{0.0f, 0.0f, 0.0f, 1.0f}))
    {
        if (!HasFailure())
            GTEST_SKIP() << "Roboto is not installed";
        return;
    }
    // A stop inside the second stop: its chain is the second stop at alpha
    // 0.7, then the panel at 0.525.
    core::RefPtr<gui::UIWidget> const deep = OverlayBox(*second, 5.0f, 5.0f, true);
    root->UpdateLayout();
    gui::DebugOverlay overlay;
    overlay.showFocus = true;
    root->SetDebugOverlay(overlay);
    deep->RequestFocus();
    ASSERT_TRUE(deep->IsFocused());

    Draw("gui-focus-chain-overlay");

    // The left edges, clear of the chain's label to the right of the focus.
    auto brightest = [&](float x, float y)
    {
        int best = 0;
        for (int dx = -2; dx <= 2; ++dx)
            best = std::max(best,
                            static_cast<int>(At(static_cast<u32>(x + static_cast<float>(dx)), static_cast<u32>(y)).g));
        return best;
    };
    gui::Rect const b = root->InRootSpace(*second);
    gui::Rect const p = root->InRootSpace(*panel);
    int const parent = brightest(b.x, b.y + b.height * 0.5f);
    int const grandparent = brightest(p.x, p.y + p.height * 0.5f);
    EXPECT_NEAR(parent, LinearBlendByte(0.85f, 0.7f, 0.0f), 40) << "the parent's outline";
    EXPECT_NEAR(grandparent, LinearBlendByte(0.85f, 0.525f, 0.0f), 40) << "the grandparent's outline";
    EXPECT_GT(parent, grandparent + 8) << "each ancestor fainter than the one below";
    EXPECT_GT(grandparent, 40) << "but still drawn";
}

} // namespace
} // namespace foundation::vg::renderer::testing
