// Text edits and the colour picker drawn through the root's frame and the
// vector renderer: a focused field's selection in its colour and another
// field's caret, and the picker's plane with white, the pure hue and black
// at its corners.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "GuiGpuScene.h"

namespace foundation::vg::renderer::testing
{
namespace
{

// Draws editing widgets in a small scene and samples single pixels at places worked out from their
// layout. The first test puts two fields in one scene and moves the focus between them, so its
// second frame shows both the new caret and the loss of the old selection. The second test samples
// the picker's plane just inside its corners. Widgets are placed absolutely, which lets the tests
// compute pixel positions from fixed numbers, and each layout is updated before it is measured.
class TextEditGpuTest : public VgGpuTest
{
public:
    // The scenes are loaded at the same 240 x 200, so one layout point is one pixel.
    TextEditGpuTest() : VgGpuTest(240, 200) {}
};

// The 160 x 24 size set here is relied on by the caller, which uses the 24 to find the middle of
// the text line. The field is attached to the scene's root and also returned, so the test can
// drive it.
core::RefPtr<gui::TextField> PlacedField(GuiGpuScene& scene, f32 x, f32 y)
{
    auto field = core::MakeRef<gui::TextField>(core::DefaultAllocator());
    // Starts from the field's own style, so that only the font and the colour change.
    gui::UINode::TextStyle text = field->GetTextStyle();
    text.Font = scene.font;
    text.Color = Color{0.95f, 0.95f, 0.95f, 1.0f};
    field->ChangeTextStyle(text);
    gui::LayoutStyle layout;
    layout.position = gui::Position::Absolute;
    layout.left = gui::LayoutLength::Points(x);
    layout.top = gui::LayoutLength::Points(y);
    layout.width = gui::LayoutLength::Points(160.0f);
    layout.height = gui::LayoutLength::Points(24.0f);
    field->SetLayoutStyle(layout);
    scene.root->AddChild(field.Get());
    return field;
}

// The renderer blends in linear light.
Rgba Blend(Color over, Color under)
{
    // The result is opaque whatever the alpha of the colour beneath.
    return {LinearBlendByte(over.r, over.a, under.r), LinearBlendByte(over.g, over.a, under.g),
            LinearBlendByte(over.b, over.a, under.b), 255};
}

TEST_F(TextEditGpuTest, ASelectionAndACaret)
{
    Color const ground{0.10f, 0.10f, 0.12f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(240.0f, 200.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    // The spaces leave the middle of the selection free of glyphs.
    core::RefPtr<gui::TextField> selected = PlacedField(scene, 20.0f, 20.0f);
    selected->SetText(u8"i                i");
    core::RefPtr<gui::TextField> caret = PlacedField(scene, 20.0f, 80.0f);
    scene.root->UpdateLayout();
    // Focus comes before the selection, since a field without focus shows none, as the last check
    // of this test confirms.
    selected->RequestFocus();
    selected->SelectAll();
    ASSERT_TRUE(selected->HasSelection());

    auto draw = [&](char const* name)
    {
        Frame(
            vg,
            [&](VGContext& c)
            {
                gui::DrawContext dc(c, 1.0f);
                scene.root->DrawFrame(dc);
            },
            name);
    };
    draw("gui-text-selection");
    gui::TextLayout const& layout = selected->EditLayout();
    ASSERT_FALSE(layout.lines.IsEmpty());
    f32 const width = layout.size.x;
    ASSERT_GT(width, 20.0f);
    f32 const top = 20.0f + (24.0f - layout.lines[0].height) * 0.5f;
    u32 const midY = static_cast<u32>(top + layout.lines[0].height * 0.5f);
    // Halfway along the text there are only spaces, so the pixel is the translucent selection over
    // the ground with no glyph in it.
    ExpectNear(At(static_cast<u32>(20.0f + width * 0.5f), midY), Blend({0.25f, 0.45f, 0.85f, 0.6f}, ground), 4,
               "the selection in its colour");
    ExpectNear(At(static_cast<u32>(20.0f + width + 8.0f), midY), GuiGpuColour(ground), 3, "past the selection");

    // Takes the focus from the first field, which the last check below depends on.
    caret->RequestFocus();
    ASSERT_TRUE(caret->IsCaretShown());
    draw("gui-text-caret");
    gui::Rect rect;
    // The area is relative to the field, so the field's origin in root space is added before
    // sampling.
    ASSERT_TRUE(caret->GetFocusArea(rect));
    EXPECT_FLOAT_EQ(rect.width, 1.5f);
    gui::Rect const field = scene.root->InRootSpace(*caret);
    u32 const caretX = static_cast<u32>(field.x + rect.x);
    u32 const caretY = static_cast<u32>(field.y + rect.y + rect.height * 0.5f);
    ExpectNear(At(caretX, caretY), GuiGpuColour({0.95f, 0.95f, 0.95f, 1.0f}), 6, "the caret in the text colour");
    // Four pixels on is clear of a caret 1.5 wide: one starting at x = 20 ends at 21.5, and the
    // sample is at 24.
    ExpectNear(At(caretX + 4, caretY), GuiGpuColour(ground), 3, "beside the caret");
    // The very pixel that showed the blended selection in the first frame.
    ExpectNear(At(static_cast<u32>(20.0f + width * 0.5f), midY), GuiGpuColour(ground), 3,
               "an unfocused field shows no selection");
}

TEST_F(TextEditGpuTest, ThePlanesCornersAreWhiteHueAndBlack)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(240.0f, 200.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    auto picker = core::MakeRef<gui::ColorPicker>(core::DefaultAllocator());
    // Keeps the layout the picker set up for itself and overrides only position and width; the
    // height is left alone.
    gui::LayoutStyle layout = picker->GetLayoutStyle();
    layout.position = gui::Position::Absolute;
    layout.left = gui::LayoutLength::Points(20.0f);
    layout.top = gui::LayoutLength::Points(10.0f);
    layout.width = gui::LayoutLength::Points(200.0f);
    picker->SetLayoutStyle(layout);
    scene.root->AddChild(picker.Get());
    // Hue 120, the marker in the middle of the plane.
    picker->SetColor({0.25f, 0.5f, 0.25f, 1.0f});
    scene.root->UpdateLayout();
    gui::Rect const plane = scene.root->InRootSpace(*picker->GetPlane());
    // The corner samples and the tolerance used for them assume a plane of this size.
    ASSERT_NEAR(plane.width, 200.0f, 0.5f);
    ASSERT_NEAR(plane.height, 140.0f, 0.5f);

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            scene.root->DrawFrame(dc);
        },
        "gui-color-plane");
    // One pixel in from each edge. For a plane at x = 20, 200 wide, the columns are 21 and 218,
    // the last one being 219.
    u32 const left = static_cast<u32>(plane.x + 1.0f);
    u32 const right = static_cast<u32>(plane.x + plane.width - 2.0f);
    u32 const top = static_cast<u32>(plane.y + 1.0f);
    u32 const bottom = static_cast<u32>(plane.y + plane.height - 2.0f);
    // A pixel in from each edge the gradients have one or two percent left,
    // which the sRGB target shows as up to 25 levels.
    ExpectNear(At(left, top), Rgba{255, 255, 255, 255}, 28, "white at the top left");
    ExpectNear(At(right, top), Rgba{0, 255, 0, 255}, 28, "the pure hue at the top right");
    ExpectNear(At(left, bottom), Rgba{0, 0, 0, 255}, 28, "black at the bottom left");
    // The whole bottom edge is black whatever the saturation, so both lower corners expect the
    // same.
    ExpectNear(At(right, bottom), Rgba{0, 0, 0, 255}, 28, "black at the bottom right");
    // Half saturation, at a brightness of 1 - 20 / 140 = 0.86. The marker sits at the plane's
    // centre, 70 down, so a sample 20 down misses it.
    Rgba const middle = At(static_cast<u32>(plane.x + plane.width * 0.5f), static_cast<u32>(plane.y + 20.0f));
    EXPECT_GT(middle.g, middle.r + 40) << "halfway to the hue, greenish";
}

} // namespace
} // namespace foundation::vg::renderer::testing
