// A modal popup on the GPU: the root's frame draws the popup stack above
// the tree, the default backdrop over everything below the modal popup and
// the popup itself above its backdrop.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::vg::renderer::testing
{
namespace
{

// Opens a centred modal popup over a coloured root, draws one frame and reads pixels back to check
// what lies above what. The popup is opened through the root's event dispatcher, the context's
// update then gives it its place, and the fixture's Frame draws the root last. The pixel checks
// read the result of that single frame.
constexpr u32 kPopupPixels = 64;

class PopupGpuTest : public VgGpuTest
{
public:
    PopupGpuTest() : VgGpuTest(kPopupPixels) {}
};

TEST_F(PopupGpuTest, AModalPopupDrawsOverTheDefaultBackdrop)
{
    MakeRenderer(false);
    VGContext vg(nullptr);
    Configure(vg);

    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({float(kPopupPixels), float(kPopupPixels)});
    gui::LayoutStyle style;
    style.width = gui::LayoutLength::Points(float(kPopupPixels));
    style.height = gui::LayoutLength::Points(float(kPopupPixels));
    root->SetLayoutStyle(style);
    Color const ground{0.8f, 0.6f, 0.4f, 1.0f};
    gui::NodeBox rootBox;
    rootBox.background = ground;
    root->SetBox(rootBox, false);

    auto dialog = core::MakeRef<gui::Node>(core::DefaultAllocator());
    gui::NodeBox dialogBox;
    dialogBox.background = Color{0.0f, 0.0f, 1.0f, 1.0f};
    dialog->SetBox(dialogBox, false);
    dialog->SetSize({24.0f, 24.0f});
    gui::PopupOptions options;
    options.kind = gui::PopupKind::Manual;
    options.modal = true;
    options.centerInRoot = true;
    root->GetEventDispatcher()->OpenPopup(*root, *dialog, std::move(options));
    context->Update(0.016f);
    // Centring gives (64 - 24) / 2 = 20, so the dialog covers pixels 20 to 43 on both axes. The
    // probes below are chosen from these numbers, so a wrong place ends the test here.
    ASSERT_FLOAT_EQ(dialog->GetX(), 20.0f);
    ASSERT_FLOAT_EQ(dialog->GetY(), 20.0f);

    Frame(vg,
          [&](VGContext& c)
          {
              gui::DrawContext dc(c, 1.0f);
              root->DrawFrame(dc);
          },
          "gui-modal-popup");
    // Colours are sRGB-encoded and blended in linear light.
    auto shaded = [](float c) { return LinearBlendByte(0.0f, 0.45f, c); };
    // Black at alpha 0.45 leaves 55 percent of the ground's linear light in each channel, which is
    // not 0.55 times its sRGB byte.
    Rgba const backdrop{shaded(ground.r), shaded(ground.g), shaded(ground.b), 255};
    for (auto const& [x, y] : {std::pair{4u, 4u}, std::pair{60u, 4u}, std::pair{4u, 60u}, std::pair{60u, 60u},
                              std::pair{32u, 10u}})
        ExpectNear(At(x, y), backdrop, 3, "the root under the backdrop, outside the popup");
    ExpectNear(At(32, 32), {0, 0, 255, 255}, 3, "the popup above its backdrop");
    // One pixel in from the corner at 20: a popup that is too small or shifted could still pass at
    // the centre but not here.
    ExpectNear(At(21, 21), {0, 0, 255, 255}, 3, "the popup's corner");
}

} // namespace
} // namespace foundation::vg::renderer::testing
