// The default scroll bars of a scrolled column on the GPU: the thumb's
// colour at its three alphas (at rest, hovered, dragged) over the column.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::vg::renderer::testing
{
namespace
{

// One scene is laid out and scrolled once, then drawn three times on a square target with pointer
// input injected between the draws. The thumb's rectangle, read from the column after scrolling,
// gives both the pixel to sample and the point where the mouse goes. Pointer state carries over
// from one case to the next, so the table must keep its order: rest, hover, drag.
constexpr u32 kScrollBarPixels = 64;

class ScrollBarGpuTest : public VgGpuTest
{
public:
    ScrollBarGpuTest() : VgGpuTest(kScrollBarPixels) {}
};

TEST_F(ScrollBarGpuTest, TheDefaultThumbShowsRestHoverAndDrag)
{
    MakeRenderer(false);
    VGContext vg(nullptr);
    Configure(vg);

    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    float const side = float(kScrollBarPixels);
    root->SetViewportSize({side, side});
    gui::LayoutStyle rootStyle;
    rootStyle.width = gui::LayoutLength::Points(side);
    rootStyle.height = gui::LayoutLength::Points(side);
    root->SetLayoutStyle(rootStyle);
    Color const ground{0.1f, 0.2f, 0.3f, 1.0f};
    gui::NodeBox rootBox;
    rootBox.background = ground;
    root->SetBox(rootBox, false);

    auto column = core::MakeRef<gui::Node>(core::DefaultAllocator());
    gui::LayoutStyle columnStyle;
    columnStyle.width = gui::LayoutLength::Points(side);
    columnStyle.height = gui::LayoutLength::Points(side);
    columnStyle.overflowY = gui::Overflow::Auto;
    column->SetLayoutStyle(columnStyle);
    root->AddChild(column.Get());
    auto content = core::MakeRef<gui::Node>(core::DefaultAllocator());
    gui::LayoutStyle contentStyle;
    contentStyle.height = gui::LayoutLength::Points(4.0f * side);
    // Without this the layout could squeeze the content into the column and leave nothing to
    // scroll. At 4 * 64 = 256 points it overflows by 192, and the offset of 96 set below is half
    // of that.
    contentStyle.flexShrink = 0.0f;
    content->SetLayoutStyle(contentStyle);
    column->AddChild(content.Get());
    context->Update(0);
    column->ScrollTo({0.0f, 96.0f});
    ASSERT_FLOAT_EQ(column->GetScrollOffset().y, 96.0f);
    gui::Rect const thumb = column->ScrollBarThumb(1);
    // The plain proportion would be 64 * 64 / 256 = 16, so the expected 20 is more than the
    // viewport's share of the content.
    ASSERT_FLOAT_EQ(thumb.height, 20.0f);
    u32 const x = u32(thumb.x + thumb.width * 0.5f);
    u32 const y = u32(thumb.y + thumb.height * 0.5f);

    gui::EventDispatcher& dispatcher = *root->GetEventDispatcher();
    struct Case
    {
        char const* name;
        float alpha;
    };
    Case const cases[] = {{"gui-scrollbar-rest", 0.55f}, {"gui-scrollbar-hovered", 0.72f}, {"gui-scrollbar-dragged", 0.85f}};
    for (Case const& c : cases)
    {
        // The alpha doubles as the key of the case. Comparing floats with == holds because the
        // table uses the same literals; an alpha changed there must be changed here too, or its
        // input is not sent.
        if (c.alpha == 0.72f)
            dispatcher.InjectMouseMove({float(x), float(y)}, 0);
        if (c.alpha == 0.85f)
            dispatcher.InjectMouseDown({float(x), float(y)}, gui::MouseButton::Left, 0);
        Frame(vg,
              [&](VGContext& v)
              {
                  gui::DrawContext dc(v, 1.0f);
                  root->DrawFrame(dc);
              },
              c.name);
        Rgba const expected{LinearBlendByte(0.62f, c.alpha, ground.r), LinearBlendByte(0.66f, c.alpha, ground.g),
                            LinearBlendByte(0.72f, c.alpha, ground.b), 255};
        ExpectNear(At(x, y), expected, 3, c.name);
        // Halfway through the scroll range the thumb lies around the middle of the 64 rows, well
        // clear of row 4.
        ExpectNear(At(x, 4), {ToByte(ground.r), ToByte(ground.g), ToByte(ground.b), 255}, 3, "the track above the thumb");
        ExpectNear(At(20, y), {ToByte(ground.r), ToByte(ground.g), ToByte(ground.b), 255}, 3, "the content");
    }
    // No mouse-up is injected, so the capture from the last case's press is still held here.
    EXPECT_EQ(dispatcher.GetPointerCapture(), column.Get()) << "the thumb drag holds the pointer";
}

} // namespace
} // namespace foundation::vg::renderer::testing
