// Transforms, placement by code, world space, pointer attributes and hit testing.
#include "Foundation/Gui/NodeTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::MakeTestNode;
using testing::TestNode;

// Checks the geometry side of a node on small trees whose expected coordinates are worked out by
// hand: local matrices, placement by layout or by code, world space, touch and cursor attributes,
// redraw marks and hit testing. The tests share no state. Where one reads a dirty or redraw flag,
// it clears that flag first, so that the flag can only come from the step under test. Points are
// compared per component within 1e-4, because a quarter turn held in a float does not land on
// exact numbers, and the label tells which case failed.
void ExpectPoint(core::Float2 actual, core::Float2 expected, char const* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST(NodeGeometry, LocalTransformOrder)
{
    float const quarter = 3.14159265f / 2.0f;
    auto n = MakeTestNode();
    n->SetSize({100.0f, 40.0f});
    // About the centre, a quarter turn takes the top-left corner to (70, -30).
    n->SetRotationOrigin({50.0f, 20.0f});
    n->SetRotation(quarter);
    // Relative to the centre the corner is (-50, -20). The turn maps (x, y) to (-y, x), which
    // gives (20, -50), and adding the centre back gives (70, -30).
    ExpectPoint(n->GetTransform().Apply({0.0f, 0.0f}), {70.0f, -30.0f}, "rotation about the centre");

    // Scale about (0, 0) grows right and down; the position comes last.
    auto s = MakeTestNode();
    s->SetScale(2.0f, 3.0f);
    s->SetPosition({10.0f, 5.0f});
    // x is 2 * 1 + 10 = 12 and y is 3 * 1 + 5 = 8. If the position came before the scale, x would
    // be 2 * (1 + 10) = 22.
    ExpectPoint(s->GetTransform().Apply({1.0f, 1.0f}), {12.0f, 8.0f}, "scale then position");

    // The extra transform applies first: translate (5, 0), then scale 2 gives
    // x = 2 * (1 + 5); in the other order it would be 2 * 1 + 5.
    s->SetExtraTransform(Transform2D::Translation(5.0f, 0.0f), {0.0f, 0.0f});
    // The position still comes last: x is 2 * (1 + 5) + 10 = 22, against 17 in the other order.
    // The matrix was already read before the extra transform was set, so a stale cached one would
    // fail here.
    ExpectPoint(s->GetTransform().Apply({1.0f, 1.0f}), {22.0f, 8.0f}, "extra transform first");
    ExpectPoint(s->GetInverseTransform().Apply({22.0f, 8.0f}), {1.0f, 1.0f}, "inverse");

    // A singular matrix inverts to the identity.
    Transform2D const flat = Transform2D::Scaling(0.0f, 1.0f);
    // A scale of 0 in x makes the determinant 0, so no true inverse exists and dividing by it
    // would give infinities or NaN.
    EXPECT_TRUE(flat.GetInverse().IsIdentity());
    Transform2D about;
    about.Rotate(quarter, 10.0f, 0.0f);
    // The centre of a turn maps to itself. A turn about the origin would send (10, 0) to (0, 10)
    // instead.
    ExpectPoint(about.Apply({10.0f, 0.0f}), {10.0f, 0.0f}, "fixed centre");
}

TEST(NodeGeometry, PositionAndSizeFromCodePinAndRequestLayout)
{
    auto parent = MakeTestNode();
    auto child = MakeTestNode();
    parent->AddChild(child.Get());
    // Adding the child may already have marked the parent, which would hide whether SetPosition
    // requests layout.
    parent->ClearLayoutFlags();

    child->SetPosition({10.0f, 20.0f});
    // One position write pins five style slots together. The loop prints the number of a slot that
    // was left out.
    for (StyleSlot slot : {15u, 16u, 17u, 18u, 27u})
        EXPECT_TRUE(child->IsStylePinned(slot)) << slot;
    LayoutStyle const& style = child->GetLayoutStyle();
    EXPECT_EQ(style.position, Position::Absolute);
    EXPECT_EQ(style.left.unit, LayoutUnit::Points);
    EXPECT_EQ(style.top.value, 20.0f);
    EXPECT_EQ(style.right.unit, LayoutUnit::Auto);
    EXPECT_TRUE(parent->IsLayoutDirty());

    parent->ClearLayoutFlags();
    child->SetPosition({10.0f, 20.0f});
    EXPECT_FALSE(parent->IsLayoutDirty()) << "a repeat requests nothing";

    // Placed by layout: no pins, no absolute placement.
    auto placed = MakeTestNode();
    parent->AddChild(placed.Get());
    // The flag brackets what layout itself writes. Without it these two calls would turn a layout
    // result into fixed style values, as happened to the child above.
    placed->SetBeingPlaced(true);
    placed->SetPosition({3.0f, 4.0f});
    placed->SetSize({30.0f, 40.0f});
    placed->SetBeingPlaced(false);
    EXPECT_EQ(placed->GetLayoutStyle().position, Position::Static);
    EXPECT_FALSE(placed->IsStylePinned(27));
    EXPECT_FALSE(placed->IsStylePinned(9));
    // The node is 30 wide while its style width stays automatic, so the measured size has not
    // become a style value.
    EXPECT_EQ(placed->GetLayoutStyle().width.unit, LayoutUnit::Auto);
    EXPECT_EQ(placed->GetWidth(), 30.0f);

    // From code the current size still pins and requests layout once, as the
    // style changes.
    parent->ClearLayoutFlags();
    placed->ClearLayoutFlags();
    // The size is the same as before, but the style width goes from automatic to a fixed value,
    // and that change dirties the parent. The repeat below finds size and style both unchanged.
    placed->SetSize({30.0f, 40.0f});
    EXPECT_TRUE(placed->IsStylePinned(9));
    EXPECT_TRUE(placed->IsStylePinned(10));
    EXPECT_TRUE(parent->IsLayoutDirty());
    parent->ClearLayoutFlags();
    placed->ClearLayoutFlags();
    placed->SetSize({30.0f, 40.0f});
    EXPECT_FALSE(parent->IsLayoutDirty());

    // Inside a style write nothing is pinned, and the scopes nest.
    auto styled = MakeTestNode();
    {
        Node::StyleWriteScope outer(*styled);
        {
            Node::StyleWriteScope inner(*styled);
            styled->SetPosition({1.0f, 1.0f});
        }
        // The inner scope has ended but the outer one still holds. A plain flag cleared by the
        // inner destructor would fail here.
        EXPECT_TRUE(styled->IsStyleWriting());
        styled->SetVisible(false);
    }
    EXPECT_FALSE(styled->IsStyleWriting());
    EXPECT_TRUE(styled->GetStylePins().IsEmpty());
    styled->SetVisible(false); // unchanged, still pinned
    // The same call inside the scope left slot 52 unpinned. Pinning depends on who writes, not on
    // whether the value changes.
    EXPECT_TRUE(styled->IsStylePinned(52));
}

TEST(NodeGeometry, WorldSpaceAndScrolledParents)
{
    // The scroll offset is rounded to whole device pixels. At scale 1, 10.4 becomes 10; at scale
    // 2, 20.8 becomes 21, which is 10.5 in node units. The sign is negative because scrolling
    // right moves the children left.
    struct Row
    {
        float pixelScale;
        float expectedX;
    };
    Row const rows[] = {{1.0f, -10.0f}, {2.0f, -10.5f}};
    for (Row const& row : rows)
    {
        auto parent = MakeTestNode();
        auto child = MakeTestNode();
        parent->AddChild(child.Get());
        parent->SetScrollState({10.4f, 0.0f}, row.pixelScale);
        EXPECT_NEAR(child->GetScreenPosition().x, row.expectedX, 1e-5f) << row.pixelScale;
        EXPECT_NEAR(parent->GetChildrenTransform().e, row.expectedX, 1e-5f) << row.pixelScale;
    }

    auto root = MakeTestNode();
    root->SetPosition({100.0f, 0.0f});
    auto mid = MakeTestNode();
    mid->SetPosition({10.0f, 10.0f});
    mid->SetScale(2.0f, 2.0f);
    auto leaf = MakeTestNode();
    leaf->SetPosition({5.0f, 5.0f});
    leaf->SetSize({10.0f, 10.0f});
    root->AddChild(mid.Get());
    mid->AddChild(leaf.Get());
    // From the leaf outwards: 1 + 5 = 6, then mid gives 2 * 6 + 10 = 22 on both axes, and the root
    // adds 100 to x only.
    ExpectPoint(leaf->ConvertToWorldSpace({1.0f, 1.0f}), {122.0f, 22.0f}, "to world");
    ExpectPoint(leaf->ConvertToNodeSpace({122.0f, 22.0f}), {1.0f, 1.0f}, "to node");
    // Root space stops before the root's own position, so the 100 is missing from x.
    ExpectPoint(leaf->ConvertToRootSpace({1.0f, 1.0f}), {22.0f, 22.0f}, "to root");
    // The leaf's origin lands at x = 2 * 5 + 10 + 100 = 120 and y = 2 * 5 + 10 = 20. Its size of
    // 10 is doubled by mid's scale.
    Rect const bounds = leaf->GetScreenBounds();
    EXPECT_EQ(bounds, Rect(120.0f, 20.0f, 20.0f, 20.0f));

    // The top layer ignores the ancestors between the root and the node.
    leaf->SetInTopLayer(true);
    // Mid's offset and scale drop out, while the root's position still counts: 100 + 5 and 0 + 5.
    ExpectPoint(leaf->GetScreenPosition(), {105.0f, 5.0f}, "top layer");
}

TEST(NodeGeometry, PointerAttributesAndTheirNames)
{
    struct Parse
    {
        char const* text;
        int bits; // -1: nothing
    };
    // pan-x is bit 1, pan-y is 2 and pinch-zoom is 4, so the first row gives 1 + 2 = 3 and auto
    // has all three, 7. Order and extra spaces do not matter, but case does, and one unknown word
    // rejects the whole text. A text without words gives nothing, which differs from the valid 0
    // of none.
    Parse const parses[] = {
        {" pan-y  pan-x ", 3}, {"pan-x banana", -1}, {"auto", 7}, {"manipulation", 7}, {"none", 0},
        {"", -1},              {"   ", -1},          {"pinch-zoom", 4}, {"Pan-x", -1},
    };
    for (Parse const& row : parses)
    {
        core::Optional<u8> const got = TouchActionsNamed(testing::View(row.text));
        EXPECT_EQ(got.HasValue() ? int(got.Value()) : -1, row.bits) << '"' << row.text << '"';
    }
    struct Name
    {
        u8 bits;
        char const* text;
    };
    // The full set is written as auto, so manipulation parses to 7 but does not come back under
    // its own name.
    Name const names[] = {{0, "none"}, {7, "auto"}, {5, "pan-x pinch-zoom"}, {2, "pan-y"}, {3, "pan-x pan-y"}};
    for (Name const& row : names)
        EXPECT_EQ(testing::Text(TouchActionsName(row.bits).View()), row.text) << int(row.bits);

    auto parent = MakeTestNode();
    auto child = MakeTestNode();
    parent->AddChild(child.Get());
    parent->SetTouchActions(3);
    child->SetTouchActionName(core::String(u8"pan-y pinch-zoom"));
    // The parent allows 3 and the child 2 + 4 = 6. What counts is what both allow: 3 & 6 = 2.
    EXPECT_EQ(child->EffectiveTouchActions(), 2);
    child->SetTouchActionName(core::String(u8"sideways"));
    // The parser finds nothing in an unknown name, and the setter then falls back to the full set
    // instead of keeping the earlier 6.
    EXPECT_EQ(child->GetTouchActions(), 7);

    struct CursorRow
    {
        char const* name;
        Cursor cursor;
    };
    CursorRow const cursors[] = {{"Pointer", Cursor::Auto}, {"pointer", Cursor::Pointer}, {"", Cursor::Auto},
                                 {"none", Cursor::None},    {"ew-resize", Cursor::EwResize}};
    for (CursorRow const& row : cursors)
    {
        // Starting from Wait shows that an unknown or wrongly cased name resets the cursor to
        // Auto; if the name were ignored, Wait would remain.
        child->SetCursor(Cursor::Wait);
        child->SetCursorName(core::String(reinterpret_cast<char8_t const*>(row.name)));
        EXPECT_EQ(child->GetCursor(), row.cursor) << row.name;
    }
    child->SetCursor(Cursor::NotAllowed);
    EXPECT_EQ(testing::Text(child->GetCursorName().View()), "not-allowed");

    child->SetPointerEvents(core::String(u8"none"));
    EXPECT_FALSE(child->IsHitTestVisible());
    // The keyword is case-sensitive. Another spelling does not keep the earlier none but goes back
    // to auto.
    child->SetPointerEvents(core::String(u8"None"));
    EXPECT_TRUE(child->IsHitTestVisible());
    EXPECT_EQ(testing::Text(child->GetPointerEvents().View()), "auto");
}

TEST(NodeGeometry, VisibilityEnabledAndRedrawMarks)
{
    auto root = MakeTestNode();
    auto mid = MakeTestNode();
    auto leaf = MakeTestNode();
    root->AddChild(mid.Get());
    mid->AddChild(leaf.Get());
    root->ClearRedraw();
    mid->ClearRedraw();
    leaf->SetVisible(false);
    EXPECT_TRUE(root->NeedsRedraw()) << "hiding requests a redraw of the ancestors";
    EXPECT_TRUE(mid->NeedsRedraw());
    EXPECT_FALSE(leaf->IsTreeVisible());

    // A hidden node's own changes do not climb.
    root->ClearRedraw();
    mid->ClearRedraw();
    leaf->SetRotation(1.0f);
    EXPECT_FALSE(root->NeedsRedraw());

    mid->SetDisplayed(false);
    EXPECT_FALSE(mid->IsDisplayed());
    EXPECT_TRUE(mid->IsStylePinned(26));
    mid->SetDisplayed(true);
    EXPECT_EQ(mid->GetLayoutStyle().display, Display::Flex);

    leaf->ClearStyleDirty();
    leaf->SetEnabled(false);
    // Disabling leaves one state and enters the other, so both bits are marked as changed.
    EXPECT_EQ(leaf->GetChangedStyleStates(), StyleState::Disabled | StyleState::Enabled);
    EXPECT_TRUE(leaf->IsStylePinned(51));
    mid->SetEnabled(false);
    leaf->SetEnabled(true);
    // The leaf is enabled itself, but a disabled ancestor is enough to disable it in the tree.
    EXPECT_FALSE(leaf->IsTreeEnabled());
}

TEST(NodeGeometry, HitTesting)
{
    auto box = MakeTestNode();
    box->SetSize({100.0f, 50.0f});
    struct Row
    {
        core::Float2 p;
        bool inside;
    };
    // Both edges belong to the box, so (100, 50) is inside. NaN compares false with everything, so
    // a test written as "not outside" would wrongly accept it.
    Row const rows[] = {{{100.0f, 50.0f}, true}, {{0.0f, 0.0f}, true},     {{100.01f, 10.0f}, false},
                        {{-0.01f, 10.0f}, false}, {{NAN, 10.0f}, false}};
    for (Row const& row : rows)
        EXPECT_EQ(box->PointInside(row.p), row.inside) << row.p.x << ", " << row.p.y;
    box->SetHitTestVisible(false);
    EXPECT_FALSE(box->PointInside({5.0f, 5.0f}));
    // WithinBox looks at the rectangle alone, while PointInside also asks whether the node takes
    // hits.
    EXPECT_TRUE(box->WithinBox({5.0f, 5.0f}));

    // Not hit-test visible itself, the root still returns its children; the
    // last child is on top.
    auto under = MakeTestNode();
    under->SetSize({50.0f, 50.0f});
    auto over = MakeTestNode();
    over->SetSize({50.0f, 50.0f});
    box->AddChild(under.Get());
    box->AddChild(over.Get());
    EXPECT_EQ(box->OverFind({10.0f, 10.0f}), over.Get());
    // The point lies in the box but right of both children, which end at x = 50, and the box does
    // not offer itself.
    EXPECT_EQ(box->OverFind({80.0f, 10.0f}), nullptr);

    // z-index decides before child order.
    LayoutStyle raised = under->GetLayoutStyle();
    raised.zIndex = 1;
    under->SetLayoutStyle(raised);
    EXPECT_EQ(box->OverFind({10.0f, 10.0f}), under.Get());

    // Top-layer children are never their parent's answer.
    under->SetInTopLayer(true);
    EXPECT_EQ(box->OverFind({10.0f, 10.0f}), over.Get());
    over->SetInTopLayer(true);
    EXPECT_EQ(box->OverFind({10.0f, 10.0f}), nullptr);

    // A clipping node does not look at children outside its box.
    auto clip = MakeTestNode();
    clip->SetSize({20.0f, 20.0f});
    clip->SetClipChildren(true);
    auto outside = MakeTestNode();
    outside->SetPosition({30.0f, 0.0f});
    outside->SetSize({20.0f, 20.0f});
    clip->AddChild(outside.Get());
    // The child covers x from 30 to 50, so the point hits it, but it lies outside the clipping
    // box, which ends at 20.
    EXPECT_EQ(clip->OverFind({35.0f, 5.0f}), nullptr);
    clip->SetClipChildren(false);
    EXPECT_EQ(clip->OverFind({35.0f, 5.0f}), outside.Get());

    // From 32 children on the child index answers.
    for (int count : {31, 32})
    {
        auto column = MakeTestNode();
        core::RefPtr<TestNode> last;
        for (int i = 0; i < count; ++i)
        {
            last = MakeTestNode();
            last->SetPosition({0.0f, 10.0f * static_cast<float>(i)});
            last->SetSize({100.0f, 10.0f});
            column->AddChild(last.Get());
        }
        // The probe is in the middle of the last row: for 32 rows that row starts at 310 and the
        // probe is at 315. On a shared edge two rows would contain it, as edges are inclusive.
        EXPECT_EQ(column->OverFind({5.0f, 10.0f * static_cast<float>(count - 1) + 5.0f}), last.Get()) << count;
        // The build count tells the two search paths apart, since both must return the same node.
        EXPECT_EQ(column->GetChildIndexBuilds(), count >= 32 ? 1u : 0u) << count;
    }
}

} // namespace
} // namespace foundation::gui
