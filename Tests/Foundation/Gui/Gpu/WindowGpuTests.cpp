// A window, a modal message box over it and three toast cards, built in code,
// drawn through the root's frame and the vector renderer into a 480 x 320
// target: the modal's backdrop shades the window's body and title bar and the
// cards alike, the message box sits centred and unshaded above the window and
// the cards stack at the bottom right with their text's width.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "GuiGpuScene.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class WindowGpuTest : public VgGpuTest
{
public:
    WindowGpuTest() : VgGpuTest(480, 320) {}
};

void WindowGpuFont(gui::UINode& node, fonts::CachedFont* font)
{
    gui::UINode::TextStyle text = node.GetTextStyle();
    text.Font = font;
    node.ChangeTextStyle(text);
}

TEST_F(WindowGpuTest, AWindowAModalBoxAndThreeToastsShowTheirColours)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(480.0f, 320.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    fonts::CachedFont* const font = scene.font;
    gui::GUIContext* const context = scene.context.Get();
    core::RefPtr<gui::SceneRoot> const& root = scene.root;
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    auto window = core::MakeRef<gui::Window>(core::DefaultAllocator());
    WindowGpuFont(*window, font);
    window->SetTitle(u8"Inspector");
    window->SetSize({200.0f, 150.0f});
    window->Open(*root);
    window->SetPosition({16.0f, 16.0f});

    auto box = core::MakeRef<gui::MessageBox>(core::DefaultAllocator());
    WindowGpuFont(*box, font);
    root->AddChild(box.Get());
    box->Configure(u8"Delete", u8"Delete the scene?", gui::MessageBox::Buttons::YesNo);
    ASSERT_TRUE(box->Show());
    ASSERT_TRUE(box->IsModal());

    auto host = core::MakeRef<gui::ToastHost>(core::DefaultAllocator());
    WindowGpuFont(*host, font);
    root->AddChild(host.Get());
    Color const cardColour{0.10f, 0.45f, 0.30f, 1.0f};
    u64 ids[3];
    for (int i = 0; i < 3; ++i)
    {
        gui::ToastRequest request;
        request.Title = core::String(u8"Saved");
        request.Message = core::String(u8"scene.xml");
        ids[i] = host->Post(std::move(request));
        // The theme's card background, set here as a style sheet would.
        gui::ToastCard* const card = host->GetCard(ids[i]);
        ASSERT_NE(card, nullptr);
        gui::NodeBox cardBox = card->GetBox();
        cardBox.background = cardColour;
        card->SetBox(cardBox, false);
    }
    context->Update(16'000'000);
    root->UpdateLayout();

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-window-box-toasts");

    // Everything behind the modal box lies under the backdrop: the ground
    // far from every window gives its shade.
    Rgba const shaded = At(470, 20);
    Rgba const plain = GuiGpuColour(ground);
    ASSERT_LT(shaded.r, plain.r) << "the backdrop darkens the root";
    float const shade = static_cast<float>(shaded.r) / static_cast<float>(plain.r);
    auto behind = [shade](Color c) { return GuiGpuColour(Color{c.r * shade, c.g * shade, c.b * shade, 1.0f}); };

    // The window's body below its title bar, and the title bar right of its text.
    gui::Rect const win = root->InRootSpace(*window);
    EXPECT_NEAR(win.x, 16.0f, 0.5f);
    EXPECT_NEAR(win.width, 200.0f, 0.5f);
    ExpectNear(At(static_cast<u32>(win.x + 10.0f), static_cast<u32>(win.y + 120.0f)), behind(window->GetBodyColor()), 5,
               "the window's body");
    gui::Rect const title = root->InRootSpace(*window->GetTitleBar());
    ExpectNear(At(static_cast<u32>(title.x + title.width - 40.0f), static_cast<u32>(title.y + 3.0f)),
               behind(window->GetTitleColor()), 5, "the window's title bar");

    // The message box centred in the root, over the window.
    gui::Rect const modal = root->InRootSpace(*box);
    EXPECT_NEAR(modal.x + modal.width * 0.5f, 240.0f, 1.0f);
    EXPECT_NEAR(modal.y + modal.height * 0.5f, 160.0f, 1.0f);
    ExpectNear(At(static_cast<u32>(modal.x + 4.0f), static_cast<u32>(modal.y + modal.height - 4.0f)),
               GuiGpuColour(box->GetBodyColor()), 4, "the message box's body");

    // Three cards at the right edge, the newest lowest, none overlapping.
    float lastBottom = -1.0f;
    for (u64 const id : ids)
    {
        gui::Rect const card = root->InRootSpace(*host->GetCard(id));
        EXPECT_NEAR(card.x + card.width, 480.0f - 16.0f, 0.5f);
        EXPECT_GE(card.y, lastBottom);
        EXPECT_GT(card.width, 60.0f) << "the host's font reaches the card's text";
        lastBottom = card.y + card.height;
        ExpectNear(At(static_cast<u32>(card.x + 2.0f), static_cast<u32>(card.y + card.height - 2.0f)),
                   behind(cardColour), 5, "a toast card, under the backdrop too");
    }
    EXPECT_NEAR(lastBottom, 320.0f - 16.0f, 0.5f);
    ExpectNear(At(240, 300), shaded, 2, "the root below the message box");
}

} // namespace
} // namespace foundation::vg::renderer::testing
