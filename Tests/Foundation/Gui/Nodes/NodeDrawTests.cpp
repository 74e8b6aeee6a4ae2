// Node drawing: opacity and layers, culling, damage, the child index, style
// state and pins, the CSS transform, metrics and the layout overlay.
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Profiler/Profiler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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


// ---- Kept frames ----

// A part style draws the widget's box with what the part sets laid over it.
// Each part below sets one thing or nothing, over a base that has some of
// everything; held to the base merged field by field here and drawn through
// the box, the frame is the same vertex for vertex and command for command.
TEST(NodeDraw, PartStylesDrawTheirBoxOverTheBase)
{
    NodeBox base;
    base.background = core::Color(0.1f, 0.2f, 0.9f, 1.0f);
    base.borderWidths = vg::BorderWidths{1.0f, 1.0f, 1.0f, 1.0f};
    core::Color const red(0.9f, 0.1f, 0.1f, 1.0f);
    base.borderColors = vg::BorderColors{red, red, red, red};
    base.radii = vg::CornerRadii{3.0f, 3.0f, 3.0f, 3.0f};
    base.shadows.PushBack(BoxShadow{core::Float2(1.0f, 2.0f), 3.0f, 0.0f, core::Color(0.0f, 0.0f, 0.0f, 0.5f), false});

    PartStyle set;
    set.box.background = core::Color(0.2f, 0.8f, 0.3f, 1.0f);
    set.box.borderWidths = vg::BorderWidths{2.0f, 3.0f, 2.0f, 3.0f};
    core::Color const yellow(0.9f, 0.9f, 0.1f, 1.0f);
    set.box.borderColors = vg::BorderColors{yellow, yellow, red, yellow};
    set.box.radii = vg::CornerRadii{6.0f, 0.0f, 6.0f, 0.0f};
    set.box.shadows.PushBack(BoxShadow{core::Float2(-2.0f, 1.0f), 5.0f, 1.0f, core::Color(0.2f, 0.0f, 0.0f, 0.7f), false});

    struct Case
    {
        char const* what;
        bool background, border, borderColor, radius, shadow;
        float opacity;
    };
    Case const cases[] = {
        {"nothing set", false, false, false, false, false, 1.0f},
        {"nothing set, faded", false, false, false, false, false, 0.5f},
        {"nothing set, hidden", false, false, false, false, false, 0.0f},
        {"background", true, false, false, false, false, 1.0f},
        {"border", false, true, false, false, false, 1.0f},
        {"border colour", false, false, true, false, false, 1.0f},
        {"radius", false, false, false, true, false, 1.0f},
        {"shadow", false, false, false, false, true, 1.0f},
        {"all, faded", true, true, false, true, true, 0.5f},
    };
    Rect const rect(4.0f, 6.0f, 40.0f, 12.0f);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        PartStyle part = set;
        part.backgroundSet = c.background;
        part.borderSet = c.border;
        part.borderColorSet = c.borderColor;
        part.radiusSet = c.radius;
        part.shadowSet = c.shadow;
        part.opacity = c.opacity;

        DrawFixture drawn;
        part.Draw(drawn.ctx, rect, base);

        NodeBox merged = base;
        if (c.background)
            merged.background = set.box.background;
        if (c.border)
            merged.borderWidths = set.box.borderWidths;
        if (c.border || c.borderColor)
            merged.borderColors = set.box.borderColors;
        if (c.radius)
            merged.radii = set.box.radii;
        if (c.shadow)
            merged.shadows = set.box.shadows;
        DrawFixture reference;
        DrawContext& referenceContext = reference.ctx;
        if (c.opacity > 0.0f)
        {
            if (c.opacity < 1.0f)
                referenceContext.PushOpacity(c.opacity);
            merged.DrawUnder(referenceContext, rect, false);
            if (c.opacity < 1.0f)
                referenceContext.PopOpacity();
        }
        EXPECT_EQ(c.opacity > 0.0f, reference.Boxes() > 0);
        EXPECT_TRUE(testing::DrawnFrameOf(drawn.Batch()) == testing::DrawnFrameOf(reference.Batch()));
        EXPECT_EQ(drawn.Batch().m_commands.Size(), reference.Batch().m_commands.Size());
    }
}

// One row of a replay scene: a bar in a row with a background of its own
// (so its boxes join the row's command), a label, and a bar whose boxes the
// next row's join.
struct ReplayRow
{
    int id = 0;
    std::string text;
    double bar = 0.0;
    bool visible = true;
    bool clips = false;
    // A bar between the label and the last one, flushing the label's text ahead of it.
    bool middle = false;
};

// The whole frame as a renderer reads it: every vertex and index byte for
// byte, every command field by field, the texture table.
struct ReplayFrame
{
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> boxVertices;
    std::vector<u32> indices;
    std::vector<double> commands;
    std::vector<void const*> textures;

    bool operator==(ReplayFrame const&) const = default;
};

struct ReplayTree
{
    struct Row
    {
        int id = 0;
        core::RefPtr<TestNode> row;
        core::RefPtr<Label> label;
        core::RefPtr<ProgressBar> bar;
        core::RefPtr<ProgressBar> middle;
        core::RefPtr<ProgressBar> tail;
    };

    // `rootAllocator`, when given, makes the root (and so its kept frame)
    // through another allocator than the context's batch, as a tagged one.
    explicit ReplayTree(fonts::CachedFont* font, core::IAllocator* rootAllocator = nullptr) : font(font)
    {
        if (rootAllocator != nullptr)
            root = core::MakeRef<SceneRoot>(*rootAllocator, context);
        context->SetFontService(testing::TextTestFonts());
        root->SetViewportSize({300.0f, 600.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(300.0f);
        root->SetLayoutStyle(style);
        vg.SetAnalyticBoxes(true);
        // Text alone, empty unless a test gives it some.
        title = core::MakeRef<Label>(core::DefaultAllocator());
        title->SetFont(font);
        root->AddChild(title.Get());
        // A row ahead of the others that never changes: the first stretch stays in place.
        auto header = MakeTestNode();
        NodeBox box;
        box.background = core::Color(0.2f, 0.3f, 0.4f, 1.0f);
        header->SetBox(box, false);
        LayoutStyle tall;
        tall.height = LayoutLength::Points(12.0f);
        header->SetLayoutStyle(tall);
        root->AddChild(header.Get());
    }

    Row& RowOf(int id)
    {
        for (Row& row : rows)
            if (row.id == id)
                return row;
        Row row;
        row.id = id;
        row.row = MakeTestNode();
        NodeBox box;
        box.background = core::Color(0.1f * float(id % 10), 0.5f, 0.25f, 1.0f);
        row.row->SetBox(box, false);
        row.bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
        row.row->AddChild(row.bar.Get());
        row.label = core::MakeRef<Label>(core::DefaultAllocator());
        row.label->SetFont(font);
        // Of one size whatever it shows, so the bar after it stays where it is.
        LayoutStyle fixed;
        fixed.width = LayoutLength::Points(250.0f);
        fixed.height = LayoutLength::Points(20.0f);
        row.label->SetLayoutStyle(fixed);
        row.row->AddChild(row.label.Get());
        row.middle = core::MakeRef<ProgressBar>(core::DefaultAllocator());
        row.middle->SetValue(0.25);
        row.row->AddChild(row.middle.Get());
        row.tail = core::MakeRef<ProgressBar>(core::DefaultAllocator());
        row.tail->SetValue(0.5);
        row.row->AddChild(row.tail.Get());
        rows.push_back(row);
        return rows.back();
    }

    // The rows, in the scene's order after the title and the header, as the scene leaves them.
    void Show(std::vector<ReplayRow> const& scene)
    {
        title->SetText(testing::View(titleText));
        for (u64 i = 0; i < rows.size();)
        {
            bool const kept = std::any_of(scene.begin(), scene.end(), [&](ReplayRow const& r) { return r.id == rows[i].id; });
            if (kept)
            {
                ++i;
                continue;
            }
            root->RemoveChild(rows[i].row.Get());
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (u64 i = 0; i < scene.size(); ++i)
        {
            ReplayRow const& want = scene[i];
            Row& row = RowOf(want.id);
            if (row.row->GetParent() == nullptr)
                root->AddChildAt(row.row.Get(), i + 2);
            else if (root->GetChildAt(i + 2) != row.row.Get())
                root->SetChildIndex(row.row.Get(), i + 2);
            row.label->SetText(testing::View(want.text));
            row.bar->SetValue(want.bar);
            row.row->SetVisible(want.visible);
            row.row->SetClipChildren(want.clips);
            row.middle->SetVisible(want.middle);
        }
    }

    ReplayFrame Frame(std::vector<ReplayRow> const& scene)
    {
        Show(scene);
        root->UpdateLayout();
        vg.Clear();
        if (boxAllocator != nullptr)
            vg.GetBatch().m_boxVertices = core::Array<vg::VGBoxVertex>(*boxAllocator);
        DrawInto(vg);
        return Capture(vg);
    }

    // The scene as shown drawn on into `into`, after what it holds.
    void DrawInto(vg::VGContext& into)
    {
        root->UpdateLayout();
        DrawContext draw(into, 1.0f);
        root->DrawFrame(draw);
    }

    ReplayFrame Capture(vg::VGContext& from) const
    {
        vg::VGBatch const& batch = from.GetBatch();
        ReplayFrame frame{testing::BatchBytes(batch.m_vertices), testing::BatchBytes(batch.m_boxVertices),
                          std::vector<u32>(batch.m_indices.begin(), batch.m_indices.end()), {}, {}};
        for (vg::VGCommand const& c : batch.m_commands)
            frame.commands.insert(frame.commands.end(),
                                  {double(c.first), double(c.count), double(c.texture), c.clipRect.x, c.clipRect.y,
                                   c.clipRect.width, c.clipRect.height, double(c.clipMode),
                                   double(c.scissorWithStencil), double(c.blendMode), double(c.stencilRef),
                                   double(c.drawMode), double(c.fillPhase), double(c.fillRule), double(c.spread),
                                   double(c.layer), double(c.compositeLayer), double(c.compositeBlurred)});
        // The font's atlas by its address; the context's own images are each context's.
        image::ImageData const* const atlas = testing::TextTestFonts()->GetAtlasTexture(font);
        for (image::ImageData const* texture : batch.m_textures)
            frame.textures.push_back(texture == atlas ? static_cast<void const*>(texture) : nullptr);
        return frame;
    }

    int Draws(int id) { return RowOf(id).row->draws; }

    fonts::CachedFont* font;
    // When set, the batch's box list allocates through it.
    core::IAllocator* boxAllocator = nullptr;
    std::string titleText;
    core::RefPtr<Label> title;
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<Row> rows;
    vg::VGContext vg{testing::TextTestFonts()};
};

std::vector<ReplayRow> ReplayRows(int count, char const* tail)
{
    std::vector<ReplayRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({i, "Row " + std::to_string(i) + tail, double(i) / double(count), true, i == 2});
    return rows;
}

// Every vertex, index, command and texture of a frame as the reference has them.
void ExpectSameFrame(ReplayFrame const& drawn, ReplayFrame const& reference)
{
    EXPECT_TRUE(drawn.vertices == reference.vertices);
    EXPECT_TRUE(drawn.boxVertices == reference.boxVertices);
    EXPECT_EQ(drawn.indices, reference.indices);
    EXPECT_EQ(drawn.commands, reference.commands);
    EXPECT_EQ(drawn.textures, reference.textures);
}

// One tree and one context drawn frame after frame, its kept stretches
// copied in place or moved where the rows ahead drew more or less, draw what
// a tree built fresh in the same state draws into a fresh context.
TEST(NodeDrawReplay, MovedStretchesDrawAsAFreshTreeDoes)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 14.0f);
    ASSERT_NE(font, nullptr);

    struct Step
    {
        char const* what;
        void (*change)(std::vector<ReplayRow>& rows);
        // A row drawn after the change that nothing touched: copied, not drawn again.
        int copiedRow;
    };
    Step const steps[] = {
        {"first frame", [](std::vector<ReplayRow>&) {}, -1},
        {"all texts grow", [](std::vector<ReplayRow>& rows) { rows = ReplayRows(6, " .."); }, -1},
        {"one text shrinks", [](std::vector<ReplayRow>& rows) { rows[1].text = "Row 1"; }, 4},
        {"nothing changes", [](std::vector<ReplayRow>&) {}, 5},
        {"a text grows again", [](std::vector<ReplayRow>& rows) { rows[1].text = "Row 1 ......"; }, 3},
        {"a row hidden", [](std::vector<ReplayRow>& rows) { rows[3].visible = false; }, 5},
        {"shown again", [](std::vector<ReplayRow>& rows) { rows[3].visible = true; }, 5},
        {"a row added", [](std::vector<ReplayRow>& rows) { rows.insert(rows.begin() + 2, {6, "Row 6 new", 0.5, true, false}); }, -1},
        {"a row removed", [](std::vector<ReplayRow>& rows) { rows.erase(rows.begin() + 1); }, -1},
        {"rows reordered", [](std::vector<ReplayRow>& rows) { std::swap(rows[0], rows[4]); }, -1},
        {"clips change", [](std::vector<ReplayRow>& rows) { for (ReplayRow& r : rows) r.clips = !r.clips; }, -1},
        {"a bar and a text", [](std::vector<ReplayRow>& rows) { rows[0].bar = 0.9; rows[0].text = "Row"; }, 5},
        {"the first row empty", [](std::vector<ReplayRow>& rows) { rows[0].text = ""; }, 3},
        // The bar after it then draws after no text.
        {"a text blank", [](std::vector<ReplayRow>& rows) { rows[1].text = "   "; }, 4},
        {"the text back", [](std::vector<ReplayRow>& rows) { rows[1].text = "Row 1 back"; }, 4},
        {"a middle bar shown", [](std::vector<ReplayRow>& rows) { rows[3].middle = true; }, 5},
        {"and hidden", [](std::vector<ReplayRow>& rows) { rows[3].middle = false; }, 5},
    };
    std::vector<ReplayRow> scene = ReplayRows(6, " .");
    ReplayTree live(font);
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change(scene);
        int const copiedBefore = step.copiedRow >= 0 ? live.Draws(step.copiedRow) : 0;
        ReplayFrame const drawn = live.Frame(scene);
        ReplayTree fresh(font);
        ReplayFrame const reference = fresh.Frame(scene);
        ASSERT_FALSE(reference.vertices.empty());
        ASSERT_FALSE(reference.boxVertices.empty());
        ExpectSameFrame(drawn, reference);
        if (step.copiedRow >= 0)
        {
            EXPECT_EQ(live.Draws(step.copiedRow), copiedBefore) << "the row was drawn again";
        }
        // The same scene again copies the frame just made.
        EXPECT_TRUE(live.Frame(scene) == reference);
    }
}

// Texts that flip every frame move the text after them but not the boxes:
// what follows is copied moved with its boxes where they were, and the kept
// frame is left alone there. Frame after frame, with boxes ahead that change,
// appear and go between the flips, and with another root drawn into the
// context between two frames (so the batch's room holds its bytes, not the
// kept frame's), the frame is the one a fresh tree draws into a fresh
// context, so the kept frame each copy reads holds what was drawn. The same
// holds for a root made through an allocator of its own, whose kept arrays
// are not the batch's allocator's.
TEST(NodeDrawReplay, StretchesWithBoxesInPlaceDrawAsAFreshTreeDoes)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 14.0f);
    ASSERT_NE(font, nullptr);

    struct Step
    {
        char const* what;
        void (*change)(std::vector<ReplayRow>& rows);
        char const* title;
        // Another root drawn alone between the frames, with a clear each side.
        bool between = false;
    };
    Step const steps[] = {
        {"texts only", [](std::vector<ReplayRow>&) {}, ""},
        {"a bar ahead changes", [](std::vector<ReplayRow>& rows) { rows[0].bar = 0.75; }, ""},
        {"a middle bar shown ahead", [](std::vector<ReplayRow>& rows) { rows[1].middle = true; }, ""},
        {"and hidden", [](std::vector<ReplayRow>& rows) { rows[1].middle = false; }, ""},
        {"a row hidden", [](std::vector<ReplayRow>& rows) { rows[2].visible = false; }, ""},
        {"shown again", [](std::vector<ReplayRow>& rows) { rows[2].visible = true; }, ""},
        {"another root between", [](std::vector<ReplayRow>&) {}, "", true},
        {"a title ahead", [](std::vector<ReplayRow>&) {}, "Title"},
    };
    for (bool const ownAllocator : {false, true})
    {
        SCOPED_TRACE(ownAllocator ? "the root's own allocator" : "the default allocator");
        core::testing::CountingAllocator counting;
        std::vector<ReplayRow> scene = ReplayRows(6, " .");
        ReplayTree live(font, ownAllocator ? &counting : nullptr);
        // Rows of other colours and values over the same places.
        ReplayTree other(font);
        std::vector<ReplayRow> otherScene = ReplayRows(6, " other");
        for (ReplayRow& row : otherScene)
            row.bar = 1.0 - row.bar;
        other.Show(otherScene);
        live.Frame(scene);
        bool longTexts = false;
        for (Step const& step : steps)
        {
            SCOPED_TRACE(step.what);
            step.change(scene);
            live.titleText = step.title;
            // Four flips after each change: the later ones copy from frames whose
            // boxes End left alone.
            for (int flip = 0; flip < 4; ++flip)
            {
                SCOPED_TRACE(flip);
                // The even rows flip; the odd ones are copied whole, moved.
                longTexts = !longTexts;
                for (ReplayRow& row : scene)
                    if (row.id % 2 == 0)
                        row.text = "Row " + std::to_string(row.id) + (longTexts ? " .." : " .");
                int const copiedBefore = live.Draws(5);
                if (step.between)
                {
                    live.vg.Clear();
                    other.DrawInto(live.vg);
                }
                ReplayFrame const drawn = live.Frame(scene);
                ReplayTree fresh(font);
                fresh.titleText = live.titleText;
                ReplayFrame const reference = fresh.Frame(scene);
                ASSERT_FALSE(reference.vertices.empty());
                ASSERT_FALSE(reference.boxVertices.empty());
                ExpectSameFrame(drawn, reference);
                if (flip > 0)
                {
                    EXPECT_EQ(live.Draws(5), copiedBefore) << "the last row was drawn again";
                }
            }
        }
        // The kept frame lives in the root's allocator.
        EXPECT_EQ(ownAllocator, counting.allocations > 0);
    }
}

// A root reusing its kept frame draws into the room of the arrays it kept,
// where a copy in place finds its bytes already. With another root drawing
// into the same context after it, between two clears or ahead of it, and
// with rows changed, added and removed, each frame holds what fresh trees
// draw into a fresh context in the same order; also for a root made through
// an allocator of its own, whose kept arrays are not traded with the batch's.
TEST(NodeDrawReplay, FramesAfterOtherDrawingInTheContextDrawAsFreshTreesDo)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 14.0f);
    ASSERT_NE(font, nullptr);

    enum class Other
    {
        None,
        // Drawn on after the root's frame, before the next clear.
        After,
        // Drawn alone between the root's frame and the next, with a clear each side.
        Between,
        // Drawn first in the root's frame.
        Ahead,
    };
    struct Step
    {
        char const* what;
        void (*change)(std::vector<ReplayRow>& rows);
        Other other;
    };
    Step const steps[] = {
        {"first frame", [](std::vector<ReplayRow>&) {}, Other::None},
        {"nothing changes", [](std::vector<ReplayRow>&) {}, Other::None},
        {"one text changes", [](std::vector<ReplayRow>& rows) { rows[3].text = "Row 3 changed"; }, Other::None},
        {"another root after", [](std::vector<ReplayRow>&) {}, Other::After},
        {"nothing after it", [](std::vector<ReplayRow>&) {}, Other::None},
        {"another root between", [](std::vector<ReplayRow>& rows) { rows[1].bar = 0.8; }, Other::Between},
        {"nothing after that", [](std::vector<ReplayRow>&) {}, Other::None},
        {"another root between, nothing changed", [](std::vector<ReplayRow>&) {}, Other::Between},
        {"another root ahead", [](std::vector<ReplayRow>&) {}, Other::Ahead},
        {"nothing after ahead", [](std::vector<ReplayRow>&) {}, Other::None},
        {"many change", [](std::vector<ReplayRow>& rows) { rows = ReplayRows(6, " .."); }, Other::None},
        {"a row added", [](std::vector<ReplayRow>& rows) { rows.insert(rows.begin() + 2, {6, "Row 6 new", 0.5, true, false}); }, Other::None},
        {"a row removed", [](std::vector<ReplayRow>& rows) { rows.erase(rows.begin() + 4); }, Other::None},
        {"the last row's text", [](std::vector<ReplayRow>& rows) { rows.back().text = "Last"; }, Other::None},
        {"nothing at the end", [](std::vector<ReplayRow>&) {}, Other::None},
    };
    // The other root draws rows of its own that never change, over the same places.
    std::vector<ReplayRow> const otherScene = ReplayRows(4, " other");
    for (bool const ownAllocator : {false, true})
    {
        SCOPED_TRACE(ownAllocator ? "the root's own allocator" : "the default allocator");
        core::testing::CountingAllocator counting;
        std::vector<ReplayRow> scene = ReplayRows(6, " .");
        ReplayTree live(font, ownAllocator ? &counting : nullptr);
        ReplayTree other(font);
        other.Show(otherScene);
        for (Step const& step : steps)
        {
            SCOPED_TRACE(step.what);
            step.change(scene);
            if (step.other == Other::Between)
            {
                live.vg.Clear();
                other.DrawInto(live.vg);
            }
            live.Show(scene);
            live.vg.Clear();
            if (step.other == Other::Ahead)
                other.DrawInto(live.vg);
            live.DrawInto(live.vg);
            ReplayFrame const drawn = live.Capture(live.vg);
            if (step.other == Other::After)
                other.DrawInto(live.vg);

            ReplayTree fresh(font);
            ReplayTree freshOther(font);
            freshOther.Show(otherScene);
            fresh.Show(scene);
            if (step.other == Other::Ahead)
                freshOther.DrawInto(fresh.vg);
            fresh.DrawInto(fresh.vg);
            ReplayFrame const reference = fresh.Capture(fresh.vg);
            ASSERT_FALSE(reference.vertices.empty());
            ASSERT_FALSE(reference.boxVertices.empty());
            ExpectSameFrame(drawn, reference);
        }
        EXPECT_EQ(ownAllocator, counting.allocations > 0);
    }
}

// A kept stretch whose copy cannot grow the batch's box list is drawn
// instead, from a batch left as it was: the frame is the one a fresh tree
// draws into a context whose box list cannot grow either.
TEST(NodeDrawReplay, ACopyThatCannotGrowTheBatchIsDrawnInstead)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 14.0f);
    ASSERT_NE(font, nullptr);
    core::testing::ScopedAssertCapture capture;
    core::testing::CountingAllocator failing;
    failing.failNext = true;
    std::vector<ReplayRow> const scene = ReplayRows(4, " .");
    struct Case
    {
        char const* what;
        char const* title;
    };
    // The whole tree copied in place; the boxes after a longer title moved.
    Case const cases[] = {
        {"nothing changes", nullptr},
        {"the title grows", "Title ...."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReplayTree live(font);
        live.titleText = "Title";
        live.Frame(scene);
        live.Frame(scene);
        if (c.title != nullptr)
            live.titleText = c.title;
        live.boxAllocator = &failing;
        ReplayFrame const drawn = live.Frame(scene);
        ReplayTree fresh(font);
        fresh.titleText = live.titleText;
        fresh.boxAllocator = &failing;
        ReplayFrame const reference = fresh.Frame(scene);
        ASSERT_FALSE(reference.vertices.empty());
        EXPECT_TRUE(reference.boxVertices.empty());
        EXPECT_TRUE(drawn.vertices == reference.vertices);
        EXPECT_EQ(drawn.indices, reference.indices);
        EXPECT_EQ(drawn.commands, reference.commands);
        EXPECT_EQ(drawn.textures, reference.textures);
    }
}

} // namespace
} // namespace foundation::gui
