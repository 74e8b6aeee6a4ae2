// The scene root's debug overlay switches and its redraw flashes.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui::testing
{
namespace
{

// A 100 by 100 root with one filled 20 by 20 box, so that invalidating the box gives the next
// frame something to repaint.
struct OverlayScene
{
    OverlayScene()
    {
        root->SetSize({100.0f, 100.0f});
        box->SetPosition({10.0f, 10.0f});
        box->SetSize({20.0f, 20.0f});
        NodeBox fill;
        fill.background = core::Color(0.0f, 0.0f, 1.0f, 1.0f);
        box->SetBox(fill, false);
        root->AddChild(box.Get());
    }
    // Layout runs before drawing, and each frame gets a fresh fixture, so nothing drawn earlier is
    // left in it.
    void DrawOnce()
    {
        root->UpdateLayout();
        DrawFixture f;
        root->DrawFrame(f.ctx);
    }
    // The context is declared before the root, whose initialiser uses it; members are built in
    // this order, before the constructor body.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<TestNode> box = MakeTestNode();
};

TEST(DebugOverlay, OnlyAChangedFlagInvalidates)
{
    OverlayScene s;
    // The first frame settles the redraw that a new scene asks for. Without it the checks below
    // could not tell what SetDebugOverlay caused.
    s.DrawOnce();
    ASSERT_FALSE(s.root->NeedsRedraw());
    // These switches equal the current ones, so no redraw is asked for.
    s.root->SetDebugOverlay(DebugOverlay{});
    EXPECT_FALSE(s.root->NeedsRedraw());
    DebugOverlay overlay;
    overlay.showHover = true;
    s.root->SetDebugOverlay(overlay);
    EXPECT_TRUE(s.root->NeedsRedraw());
    EXPECT_TRUE(s.root->GetDebugOverlay() == overlay);
}

TEST(DebugOverlay, RepaintedRectanglesFlashAndKeepFramesComing)
{
    OverlayScene s;
    s.DrawOnce();
    EXPECT_EQ(s.root->RedrawFlashCount(), 0u);
    EXPECT_FALSE(s.root->NeedsFrame());
    DebugOverlay overlay;
    overlay.flashRedraws = true;
    s.root->SetDebugOverlay(overlay);
    s.box->Invalidate();
    s.DrawOnce();
    EXPECT_GT(s.root->RedrawFlashCount(), 0u);
    // The flash outlives the frame that recorded it, so the scene asks for more frames although
    // nothing else changes.
    EXPECT_TRUE(s.root->NeedsFrame());
    EXPECT_TRUE(s.root->GetLastFrameStats().reasons.overlay);
    // Without the switch nothing is recorded.
    OverlayScene quiet;
    quiet.DrawOnce();
    quiet.box->Invalidate();
    quiet.DrawOnce();
    EXPECT_EQ(quiet.root->RedrawFlashCount(), 0u);
}

} // namespace
} // namespace foundation::gui::testing
