// Node drawing: opacity and layers, culling, damage, the child index, style
// state and pins, the CSS transform, metrics and the layout overlay.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Profiler/Profiler.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::DrawFixture;
using testing::MakeTestNode;
using testing::TestNode;

core::RefPtr<TestNode> MakeFilled(Rect rect)
{
    auto node = MakeTestNode();
    node->SetPosition({rect.x, rect.y});
    node->SetSize({rect.width, rect.height});
    NodeBox box;
    box.background = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    node->SetBox(box, false);
    return node;
}

// A column of 10-high children at y = 10 i.
core::RefPtr<TestNode> MakeColumn(int count, std::vector<core::RefPtr<TestNode>>& children)
{
    auto column = MakeTestNode();
    column->SetSize({100.0f, 10.0f * static_cast<float>(count)});
    for (int i = 0; i < count; ++i)
    {
        children.push_back(MakeFilled(Rect(0.0f, 10.0f * static_cast<float>(i), 100.0f, 10.0f)));
        column->AddChild(children.back().Get());
    }
    return column;
}

TEST(NodeDraw, OpacityUsesLayersOnlyForParents)
{
    DrawFixture f;
    auto leaf = MakeFilled(Rect(0.0f, 0.0f, 10.0f, 10.0f));
    leaf->SetAlpha(0.5f);
    leaf->Draw(f.ctx);
    EXPECT_EQ(f.Batch().m_layers.Size(), 0u);
    ASSERT_EQ(f.Boxes(), 1u);
    EXPECT_FLOAT_EQ(f.Batch().m_boxVertices[0].fill.a, 0.5f);

    DrawFixture g;
    leaf->AddChild(MakeFilled(Rect(2.0f, 2.0f, 4.0f, 4.0f)).Get());
    leaf->Draw(g.ctx);
    EXPECT_EQ(g.Batch().m_layers.Size(), 1u);
    EXPECT_FLOAT_EQ(g.Batch().m_layers[0].opacity, 0.5f);

    // Alpha 0: nothing drawn, no damage, but the frame is noted.
    DrawFixture h;
    core::Array<Rect> damage;
    h.ctx.SetDamageRecorder(&damage);
    h.ctx.SetFrame(7);
    leaf->SetAlpha(0.0f);
    leaf->Draw(h.ctx);
    EXPECT_EQ(h.Boxes(), 0u);
    EXPECT_EQ(damage.Size(), 0u);
    EXPECT_EQ(leaf->GetDrawnFrame(), 7u);
    EXPECT_TRUE(leaf->IsStylePinned(0));
}

TEST(NodeDraw, ClipsTextEffectsAndBackdrops)
{
    // Rounded corners clip through a clip path, square ones through the
    // clip rectangle.
    for (bool rounded : {false, true})
    {
        DrawFixture f;
        f.vg.SetStencilFills(true);
        auto parent = MakeFilled(Rect(0.0f, 0.0f, 40.0f, 40.0f));
        NodeBox box = parent->GetBox();
        box.radii = rounded ? vg::CornerRadii{8, 8, 8, 8} : vg::CornerRadii{};
        parent->SetBox(box, false);
        parent->SetClipChildren(true);
        parent->AddChild(MakeFilled(Rect(20.0f, 20.0f, 40.0f, 40.0f)).Get());
        parent->Draw(f.ctx);
        bool resolved = false;
        for (vg::VGCommand const& command : f.Batch().m_commands)
            resolved = resolved || command.fillPhase == vg::VGFillPhase::ClipResolve;
        EXPECT_EQ(resolved, rounded);
        vg::VGCommand const& last = f.Batch().m_commands[f.Batch().m_commands.Size() - 1];
        if (!rounded)
        {
            EXPECT_EQ(last.clipRect, Rect(0.0f, 0.0f, 40.0f, 40.0f));
        }
    }

    // The box's text effects hold for the node's content and its subtree,
    // and end with it.
    DrawFixture f;
    auto parent = MakeTestNode();
    parent->SetSize({10.0f, 10.0f});
    NodeBox box;
    box.outlineWidth = 2.0f;
    box.textEffectFlags = TextEffectFlag::Outline;
    parent->SetBox(box, false);
    auto child = MakeTestNode();
    child->SetSize({5.0f, 5.0f});
    parent->AddChild(child.Get());
    float seen = -1.0f;
    child->onDraw = [&](DrawContext& ctx) { seen = ctx.VG().GetTextEffects().outlineWidth; };
    parent->Draw(f.ctx);
    EXPECT_EQ(seen, 2.0f);
    EXPECT_EQ(f.vg.GetTextEffects().outlineWidth, 0.0f);

    // The default modal backdrop: black at 45 percent.
    DrawFixture g;
    child->DrawBackdrop(g.ctx, Rect(0.0f, 0.0f, 100.0f, 100.0f));
    ASSERT_EQ(g.Boxes(), 1u);
    EXPECT_TRUE(testing::NearColor(g.Batch().m_boxVertices[0].fill, core::Color(0.0f, 0.0f, 0.0f, 0.45f)));
}

TEST(NodeDraw, CullingDamageAndFrames)
{
    auto root = MakeTestNode();
    root->SetSize({200.0f, 200.0f});
    auto child = MakeFilled(Rect(10.0f, 10.0f, 20.0f, 20.0f));
    auto far = MakeFilled(Rect(500.0f, 0.0f, 20.0f, 20.0f));
    root->AddChild(child.Get());
    root->AddChild(far.Get());
    core::Array<Rect> damage;
    core::Array<Rect> redraws;
    auto frame = [&](u32 number)
    {
        DrawFixture f;
        f.ctx.PushClip(Rect(0.0f, 0.0f, 200.0f, 200.0f));
        f.ctx.SetFrame(number);
        f.ctx.SetDamageRecorder(&damage);
        f.ctx.SetRedrawRecorder(&redraws);
        root->rootFrame = number;
        root->Draw(f.ctx);
        f.ctx.PopClip();
        return f.ctx.NodesCulled();
    };
    EXPECT_EQ(frame(1), 1);
    EXPECT_FALSE(child->WasOutOfView());
    EXPECT_TRUE(far->WasOutOfView());
    EXPECT_EQ(far->GetDrawnFrame(), 0u);
    // Root and child report their areas; the child's first draw is a redraw.
    ASSERT_EQ(damage.Size(), 2u);
    EXPECT_EQ(damage[1], Rect(10.0f, 10.0f, 20.0f, 20.0f));
    ASSERT_EQ(redraws.Size(), 1u);

    // Unchanged: nothing to report.
    damage.Clear();
    redraws.Clear();
    frame(2);
    EXPECT_EQ(damage.Size(), 0u);
    EXPECT_EQ(redraws.Size(), 0u);

    // A move reports the old area at once and the new one when drawn.
    root->damage.clear();
    child->SetPosition({50.0f, 10.0f});
    ASSERT_EQ(root->damage.size(), 1u);
    EXPECT_EQ(root->damage[0], Rect(10.0f, 10.0f, 20.0f, 20.0f));
    child->SetPosition({60.0f, 10.0f}); // already reported: not again
    EXPECT_EQ(root->damage.size(), 1u);
    frame(3);
    bool newArea = false;
    for (Rect const& r : damage)
        newArea = newArea || r == Rect(60.0f, 10.0f, 20.0f, 20.0f);
    EXPECT_TRUE(newArea);

    // Removing a drawn child reports the area it covered first (the root's
    // own old area follows, as it is invalidated too).
    root->damage.clear();
    root->RemoveChild(child.Get());
    ASSERT_GE(root->damage.size(), 1u);
    EXPECT_EQ(root->damage[0], Rect(60.0f, 10.0f, 20.0f, 20.0f));
}

TEST(NodeDraw, LargeListsDrawOnlyWhatReachesTheView)
{
    std::vector<core::RefPtr<TestNode>> children;
    auto column = MakeColumn(100, children);
    // Child 40 reaches up into the view through its shadow's ink.
    NodeBox shadowed = children[40]->GetBox();
    shadowed.shadows.PushBack(BoxShadow{{0.0f, -160.0f}, 0.0f, 0.0f, core::Color(0, 0, 0, 1), false});
    children[40]->SetBox(shadowed, false);

    DrawFixture f;
    // Grown by 32 for culling, the view covers y 68 to 242: children 6 to 24.
    f.ctx.PushClip(Rect(0.0f, 100.0f, 100.0f, 110.0f));
    column->Draw(f.ctx);
    f.ctx.PopClip();
    std::vector<int> drawn;
    for (int i = 0; i < 100; ++i)
    {
        if (children[i]->draws != 0)
            drawn.push_back(i);
    }
    std::vector<int> expected;
    for (int i = 6; i <= 24; ++i)
        expected.push_back(i);
    expected.push_back(40);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(column->GetChildIndexBuilds(), 1u);

    // Hit testing asks the same index.
    EXPECT_EQ(column->OverFind({5.0f, 555.0f}), children[55].Get());
}

TEST(NodeDraw, ManyChangesMakeTheIndexStale)
{
    std::vector<core::RefPtr<TestNode>> children;
    auto column = MakeColumn(100, children);
    column->RefreshChildIndex();
    ASSERT_EQ(column->GetChildIndexBuilds(), 1u);

    // A few moved children update their boxes and sort once.
    children[3]->SetPosition({0.0f, 995.0f});
    EXPECT_EQ(column->PendingIndexChanges(), 1u);
    column->RefreshChildIndex();
    EXPECT_EQ(column->GetChildIndexBuilds(), 2u);
    core::Array<Node*> found;
    column->ChildrenReaching(Rect(0.0f, 998.0f, 0.0f, 0.0f), found);
    ASSERT_EQ(found.Size(), 2u);
    EXPECT_EQ(found[0], children[3].Get());
    EXPECT_EQ(found[1], children[99].Get());
    column->RefreshChildIndex();
    EXPECT_EQ(column->GetChildIndexBuilds(), 2u) << "nothing changed since";

    // 40 changes overflow the list (more than 100 / 4 + 8): one full rebuild.
    for (int i = 50; i < 90; ++i)
        children[i]->SetPosition({1.0f, 10.0f * static_cast<float>(i)});
    EXPECT_TRUE(column->IndexStale());
    EXPECT_EQ(column->PendingIndexChanges(), 0u);
    column->RefreshChildIndex();
    EXPECT_EQ(column->GetChildIndexBuilds(), 3u);
    EXPECT_FALSE(column->IndexStale());
}

TEST(NodeDraw, StyleStatesPinsAndCapturedValues)
{
    struct Row
    {
        u32 forced;
        u32 changed;
    };
    Row const rows[] = {{0x10, 0x10 | 0x2}, {0x8, 0x8 | 0x20}, {0x1, 0x1}, {0, 0}};
    for (Row const& row : rows)
    {
        auto parent = MakeTestNode();
        auto n = MakeTestNode();
        parent->AddChild(n.Get());
        parent->ClearStyleDirty();
        n->ClearStyleDirty();
        n->SetForcedStyleStates(row.forced);
        EXPECT_EQ(n->GetChangedStyleStates(), row.changed) << row.forced;
        EXPECT_EQ(n->IsStyleDirty(), row.forced != 0);
        EXPECT_EQ(parent->HasStyleDirtyDescendant(), row.forced != 0);
    }

    auto n = MakeTestNode();
    n->SetAlpha(0.25f);
    EXPECT_EQ(n->CaptureUnstyledValues().alpha, 0.25f);
    n->SetAlpha(0.75f);
    EXPECT_EQ(n->CaptureUnstyledValues().alpha, 0.25f);
    EXPECT_TRUE(n->CaptureUnstyledValues().captured);

    // Pins of the layout style: only the fields that differ.
    LayoutStyle style = n->GetLayoutStyle();
    style.zIndex = 3;
    style.margin.left = 2.0f;
    style.gridAutoRepeat.index = 1;
    {
        Node::StyleWriteScope scope(*n);
        n->SetLayoutStyle(style);
    }
    EXPECT_FALSE(n->IsStylePinned(23));
    style.flexGrow = 1.0f;
    n->SetLayoutStyle(style);
    EXPECT_TRUE(n->IsStylePinned(20));
    EXPECT_FALSE(n->IsStylePinned(23));
    StyleSlotSet const changed = ChangedLayoutSlots(LayoutStyle{}, style);
    for (StyleSlot slot : {20u, 23u, 8u, 41u})
        EXPECT_TRUE(changed.Has(slot)) << slot;
    EXPECT_FALSE(changed.Has(5));
    n->UnpinStyle(StyleSlotSet::Of({20}));
    EXPECT_FALSE(n->IsStylePinned(20));
}

TEST(NodeDraw, PaddingMarginsAndChrome)
{
    auto n = MakeTestNode();
    n->SetSize({100.0f, 40.0f});
    n->SetPaddingPercent({10.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(n->GetPadding().left, 0.0f) << "no percentage base yet";
    n->SetPercentBase(200.0f);
    EXPECT_EQ(n->GetPadding().left, 20.0f);
    n->ClearRedraw();
    n->SetPaddingPercent({10.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(n->NeedsRedraw()) << "the same percentages change nothing";
    n->SetPadding({1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(n->GetPaddingPercent().left, 0.0f);
    EXPECT_TRUE(n->IsStylePinned(1) && n->IsStylePinned(4));

    NodeBox box;
    box.borderWidths = {1.0f, 2.0f, 3.0f, 4.0f}; // top, right, bottom, left
    n->SetBox(box, true);
    EXPECT_TRUE(n->IsBoxFromStyle());
    Thickness const chrome = n->GetChrome();
    EXPECT_EQ(chrome, (Thickness{5.0f, 3.0f, 5.0f, 7.0f}));
    EXPECT_EQ(n->GetContentBounds(), Rect(5.0f, 3.0f, 90.0f, 30.0f));
    EXPECT_EQ(n->GetBaseline(), 33.0f);

    n->SetMargin({1.0f, 1.0f, 1.0f, 1.0f});
    LayoutStyle style = n->GetLayoutStyle();
    style.marginPercent.left = 50.0f;
    n->SetLayoutStyle(style);
    EXPECT_FLOAT_EQ(n->GetMarginWithin(10.0f).left, 6.0f);
    EXPECT_EQ(n->GetMarginWithin(-1.0f).left, 1.0f);
}

TEST(NodeDraw, StyleTransformFollowsTheSize)
{
    auto n = MakeTestNode();
    n->SetSize({100.0f, 40.0f});
    core::Array<TransformFunction> rotate;
    TransformFunction turn;
    turn.kind = TransformKind::Rotate;
    turn.angleX = 3.14159265f / 2.0f;
    rotate.PushBack(turn);
    LengthValue half;
    half.value = 50.0f;
    half.unit = LengthUnit::Percent;
    n->SetStyleTransform(rotate, half, half, true);
    EXPECT_TRUE(n->IsTransformFromStyle());
    core::Float2 const centre = n->GetTransform().Apply({50.0f, 20.0f});
    EXPECT_NEAR(centre.x, 50.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 20.0f, 1e-4f);
    core::Float2 const corner = n->GetTransform().Apply({0.0f, 0.0f});
    EXPECT_NEAR(corner.x, 70.0f, 1e-4f);
    EXPECT_NEAR(corner.y, -30.0f, 1e-4f);

    n->SetSize({200.0f, 40.0f});
    core::Float2 const moved = n->GetTransform().Apply({100.0f, 20.0f});
    EXPECT_NEAR(moved.x, 100.0f, 1e-4f);
    EXPECT_NEAR(moved.y, 20.0f, 1e-4f);
}

TEST(NodeDraw, ProfilerScopesAndTheLayoutOverlay)
{
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    {
        DrawFixture f;
        auto root = MakeFilled(Rect(0.0f, 0.0f, 50.0f, 50.0f));
        root->AddChild(MakeFilled(Rect(0.0f, 0.0f, 10.0f, 10.0f)).Get());
        root->AddChild(MakeFilled(Rect(20.0f, 0.0f, 10.0f, 10.0f)).Get());
        root->Draw(f.ctx);
        EXPECT_EQ(f.ctx.NodesDrawn(), 3);
    }
    profiler.EndFrame();
    profiler.Disarm();
    int boxes = 0;
    int widgets = 0;
    profiler::FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    for (profiler::ThreadFrame const& thread : frame->threads)
    {
        for (profiler::ScopeEvent const& event : thread.events)
        {
            std::string const name = testing::Text(profiler.NameOf(event.nameId));
            boxes += name == "GUI.Draw.Box";
            widgets += name == "GUI.Draw.Widget";
        }
    }
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(widgets, 3);

    // Bounds in their colour; a baseline only where it is not the content
    // bottom.
    auto colours = [](DrawFixture& f)
    {
        std::vector<core::Color> out;
        for (vg::VGVertex const& v : f.Batch().m_vertices)
        {
            bool seen = false;
            for (core::Color const& c : out)
                seen = seen || (c.r == v.color.r && c.g == v.color.g && c.b == v.color.b && c.a == v.color.a);
            if (!seen)
                out.push_back(v.color);
        }
        return out;
    };
    DebugOverlay overlay;
    overlay.showBounds = true;
    overlay.showBaselines = true;
    auto plain = MakeTestNode();
    plain->SetSize({40.0f, 20.0f});
    DrawFixture f;
    plain->DrawLayoutOverlay(f.ctx, overlay);
    std::vector<core::Color> const boundsOnly = colours(f);
    ASSERT_EQ(boundsOnly.size(), 1u);
    EXPECT_TRUE(testing::NearColor(boundsOnly[0], core::Color(1.0f, 0.25f, 0.25f, 0.8f)));

    plain->baseline = 12.0f;
    DrawFixture g;
    plain->DrawLayoutOverlay(g.ctx, overlay);
    std::vector<core::Color> const withBaseline = colours(g);
    ASSERT_EQ(withBaseline.size(), 2u);
    EXPECT_TRUE(testing::NearColor(withBaseline[1], core::Color(1.0f, 0.2f, 0.9f, 0.9f)));

    overlay = DebugOverlay{};
    overlay.showMargins = true;
    overlay.showPadding = true;
    plain->SetMargin({2.0f, 0.0f, 0.0f, 0.0f});
    plain->SetPadding({0.0f, 3.0f, 0.0f, 0.0f});
    DrawFixture h;
    plain->DrawLayoutOverlay(h.ctx, overlay);
    std::vector<core::Color> const strips = colours(h);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_TRUE(testing::NearColor(strips[0], core::Color(1.0f, 0.6f, 0.2f, 0.35f)));
    EXPECT_TRUE(testing::NearColor(strips[1], core::Color(0.3f, 0.85f, 0.4f, 0.35f)));
}

} // namespace
} // namespace foundation::gui
