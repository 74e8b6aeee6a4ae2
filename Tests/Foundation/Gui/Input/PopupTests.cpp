// The popup stack: placement against anchors, replacement on opening,
// nested closing, modality, leave transitions, removal and focus restore.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

using Log = std::vector<std::string>;

TEST(Popups, PlacementAgainstAnAnchor)
{
    // PlacePopup is called without a rig or a layout, so the expected numbers follow from the
    // anchor, the size, the placement and these 200 by 200 bounds.
    Rect const bounds(0, 0, 200, 200);
    auto place = [](PopupSide side, PopupAlign align, float offset, bool fit)
    {
        PopupPlacement p;
        p.side = side;
        p.align = align;
        // A shift along the anchor's edge, not away from it: for a popup on the End side it moves
        // y from 50 to 55. The distance away from the anchor is the gap, checked at the end.
        p.offset = offset;
        // With fitting, the size is cut to the room on the chosen side. Without it the size is
        // kept and the popup is pushed back into the bounds instead.
        p.fitToSpace = fit;
        return p;
    };
    struct Case
    {
        char const* name;
        Rect anchor;
        core::Float2 size;
        PopupPlacement placement;
        // Right-to-left text swaps what start and end mean. End then lies left of the anchor, at x
        // = 100 - 30 = 70, and start lines up the right edges: 120 - 30 = 90, less the mirrored
        // offset of 5, gives 85.
        bool rtl;
        core::Float2 position;
        core::Float2 placedSize;
        // The logical side in use after a possible flip. In right-to-left text End is still
        // reported as End, though the popup lies to the left.
        PopupSide side;
    };
    // With the anchor from 150 to 170 there are 30 units below and 150 above, so a height of 60
    // flips to y = 150 - 60 = 90. With the anchor from 90 to 110 both sides have 90, and a tie
    // does not flip: a height of 100 shrinks to 90, or without fitting moves from y = 110 up to
    // 100 so that it ends at 200. Centring gives x = 100 + 10 - 15 = 95.
    Case const cases[] = {
        {"below when it fits", {10, 10, 40, 20}, {50, 60}, place(PopupSide::Below, PopupAlign::Start, 0, true), false,
         {10, 30}, {50, 60}, PopupSide::Below},
        {"flips above with strictly more room", {10, 150, 40, 20}, {50, 60},
         place(PopupSide::Below, PopupAlign::Start, 0, true), false, {10, 90}, {50, 60}, PopupSide::Above},
        {"equal room stays below and shrinks", {10, 90, 40, 20}, {50, 100},
         place(PopupSide::Below, PopupAlign::Start, 0, true), false, {10, 110}, {50, 90}, PopupSide::Below},
        {"equal room without fitting is clamped up", {10, 90, 40, 20}, {50, 100},
         place(PopupSide::Below, PopupAlign::Start, 0, false), false, {10, 100}, {50, 100}, PopupSide::Below},
        {"no room left shrinks to 0", {10, 0, 40, 200}, {50, 30}, place(PopupSide::Below, PopupAlign::Start, 0, true),
         false, {10, 200}, {50, 0}, PopupSide::Below},
        {"end opens right", {100, 50, 20, 20}, {30, 40}, place(PopupSide::End, PopupAlign::Start, 5, true), false,
         {120, 55}, {30, 40}, PopupSide::End},
        {"end opens left in right-to-left text, offset not mirrored", {100, 50, 20, 20}, {30, 40},
         place(PopupSide::End, PopupAlign::Start, 5, true), true, {70, 55}, {30, 40}, PopupSide::End},
        {"start aligns the right edges in right-to-left text, offset mirrored", {100, 50, 20, 20}, {30, 40},
         place(PopupSide::Below, PopupAlign::Start, 5, true), true, {85, 70}, {30, 40}, PopupSide::Below},
        {"offset moves right in left-to-right text", {100, 50, 20, 20}, {30, 40},
         place(PopupSide::Below, PopupAlign::Start, 5, true), false, {105, 70}, {30, 40}, PopupSide::Below},
        {"centred", {100, 50, 20, 20}, {30, 40}, place(PopupSide::Above, PopupAlign::Center, 0, true), false,
         {95, 10}, {30, 40}, PopupSide::Above},
        {"larger than the root sticks to its top-left", {50, 50, 10, 10}, {300, 300},
         place(PopupSide::Below, PopupAlign::Start, 0, false), false, {0, 0}, {300, 300}, PopupSide::Below},
    };
    for (Case const& c : cases)
    {
        PlacedPopup const placed = PlacePopup(c.anchor, c.size, bounds, c.placement, c.rtl);
        EXPECT_FLOAT_EQ(placed.position.x, c.position.x) << c.name;
        EXPECT_FLOAT_EQ(placed.position.y, c.position.y) << c.name;
        EXPECT_FLOAT_EQ(placed.size.x, c.placedSize.x) << c.name;
        EXPECT_FLOAT_EQ(placed.size.y, c.placedSize.y) << c.name;
        EXPECT_EQ(placed.side, c.side) << c.name;
    }
    // A default placement opens below, so y is the anchor's bottom edge plus the gap: 10 + 20 + 4
    // = 34.
    PopupPlacement gap;
    gap.gap = 4;
    EXPECT_FLOAT_EQ(PlacePopup({10, 10, 40, 20}, {50, 60}, bounds, gap, false).position.y, 34.0f);
}

TEST(Popups, PlacedRectanglesSnapOutwardToDevicePixels)
{
    DispatcherRig rig;
    rig.root->SetDisplayScale(2.0f);
    auto& popup = rig.Box(*rig.root, "popup", 0, 0, 50, 20);
    // Called for its side effect: the hit test brings the layout up to date, which the pixel scale
    // and the popup's size depend on.
    rig.dispatcher.HitTest({0, 0});
    ASSERT_FLOAT_EQ(popup.GetPixelScale(), 2.0f);
    PopupOptions options;
    options.useAnchorRect = true;
    // At scale 2 a device pixel is 0.5 units. The left edge 10.3 goes down to 10.0 and the right
    // edge 10.3 + 50 = 60.3 goes up to 60.5, so the popup ends up 50.5 wide.
    options.anchorRect = Rect(10.3f, 40.0f, 10, 10);
    rig.dispatcher.OpenPopup(*rig.root, popup, std::move(options));
    EXPECT_FLOAT_EQ(popup.GetX(), 10.0f);
    EXPECT_FLOAT_EQ(popup.GetX() + popup.GetWidth(), 60.5f);
    EXPECT_FLOAT_EQ(popup.GetY(), 50.0f);
    // The anchor node's box in root space; without anchor the code's place stays.
    auto& anchor = rig.Box(*rig.root, "anchor", 30, 60, 20, 10);
    // The new anchor node needs a layout before its box can be used. It then gives x = 30 and y =
    // 60 + 10 = 70.
    rig.dispatcher.HitTest({0, 0});
    rig.dispatcher.ClosePopup(popup, PopupCloseReason::Explicit);
    PopupOptions anchored;
    anchored.anchor = &anchor;
    rig.dispatcher.OpenPopup(*rig.root, popup, std::move(anchored));
    EXPECT_FLOAT_EQ(popup.GetX(), 30.0f);
    EXPECT_FLOAT_EQ(popup.GetY(), 70.0f);
    auto& loose = rig.Box(*rig.root, "loose", 0, 0, 10, 10);
    rig.dispatcher.OpenPopup(*rig.root, loose, PopupOptions{});
    loose.SetPosition({77, 88});
    // Runs the placement again to show that it does not move a popup without an anchor.
    rig.dispatcher.PlacePopups();
    EXPECT_FLOAT_EQ(loose.GetX(), 77.0f);
}

// A rig whose popups write their close callbacks into the same log as the events, so one
// comparison checks the order of both.
struct MenuRig : DispatcherRig
{
    Log closes;

    PopupOptions Options(std::string name, PopupKind kind = PopupKind::Auto)
    {
        PopupOptions options;
        options.kind = kind;
        // The callback runs after this function has returned, so it holds its own copy of name. It
        // also holds this, so the rig has to outlive the callbacks. The reason is logged as a
        // number; Explicit gives 0.
        options.onClose = [this, name](PopupCloseReason reason)
        { log.push_back("onClose " + name + " " + std::to_string(static_cast<unsigned>(reason))); };
        return options;
    }
};

TEST(Popups, ASubmenuClosesBeforeItsMenuAndSiblingsReplaceEachOther)
{
    MenuRig rig;
    auto& menu = rig.Box(*rig.root, "menu", 0, 0, 50, 100);
    auto& item = rig.Box(menu, "item", 0, 0, 50, 20);
    auto& sub = rig.Box(*rig.root, "sub", 0, 0, 50, 50);
    auto& sibling = rig.Box(*rig.root, "sibling", 0, 0, 50, 50);
    rig.dispatcher.OpenPopup(*rig.root, menu, rig.Options("menu"));
    // The owner decides what may stay open: item lies inside menu, so opening sub does not replace
    // menu. Opening also moves sub from the root to item.
    rig.dispatcher.OpenPopup(item, sub, rig.Options("sub"));
    EXPECT_EQ(rig.dispatcher.PopupCount(), 2u) << "the menu holds the owner, so it stays";
    EXPECT_EQ(sub.GetParent(), &item);
    EXPECT_TRUE(sub.IsInTopLayer());
    rig.Take();
    // The new popup has the same owner as sub, so it replaces sub but leaves the menu that holds
    // their owner. The toggle and onClose of the old popup come before the new one opens; 3 is the
    // reason logged for a replacement.
    rig.dispatcher.OpenPopup(item, sibling, rig.Options("sibling"));
    EXPECT_EQ(rig.Take(), (Log{"toggle sub close 3", "onClose sub 3", "entered sibling", "toggle sibling open"}));
    EXPECT_FALSE(sub.IsInTopLayer());
    EXPECT_EQ(sub.GetParent(), nullptr) << "closed without a home to return to";
    // Closing the menu first closes the popup that was opened from inside it, and hands it the
    // same reason, 0.
    rig.dispatcher.ClosePopup(menu, PopupCloseReason::Explicit);
    EXPECT_EQ(rig.Take(), (Log{"toggle sibling close 0", "onClose sibling 0", "toggle menu close 0", "onClose menu 0"}));
    EXPECT_EQ(rig.dispatcher.PopupCount(), 0u);
    EXPECT_FALSE(rig.dispatcher.ClosePopup(menu, PopupCloseReason::Explicit));
}

TEST(Popups, TooltipsReplaceOnlyTooltipsAndManualOrModalPopupsShieldWhatIsBelow)
{
    struct Case
    {
        char const* name;
        PopupKind below;
        bool belowModal;
        PopupKind opened;
        bool belowStays;
    };
    Case const cases[] = {
        {"an auto popup replaces an auto popup", PopupKind::Auto, false, PopupKind::Auto, false},
        {"a tooltip leaves an auto popup", PopupKind::Auto, false, PopupKind::Tooltip, true},
        {"a tooltip replaces a tooltip", PopupKind::Tooltip, false, PopupKind::Tooltip, false},
        {"a manual popup closes nothing", PopupKind::Auto, false, PopupKind::Manual, true},
        {"a manual popup shields", PopupKind::Manual, false, PopupKind::Auto, true},
        {"a modal auto popup shields", PopupKind::Auto, true, PopupKind::Auto, true},
    };
    for (Case const& c : cases)
    {
        MenuRig rig;
        auto& first = rig.Box(*rig.root, "first", 0, 0, 50, 50);
        auto& second = rig.Box(*rig.root, "second", 60, 0, 50, 50);
        PopupOptions options = rig.Options("first", c.below);
        // Modality is set apart from the kind: an auto popup that another auto popup would replace
        // stays open when it is modal.
        options.modal = c.belowModal;
        rig.dispatcher.OpenPopup(*rig.root, first, std::move(options));
        // Both popups are owned by the root and neither holds the other's owner, so the kinds and
        // the modal flag decide the outcome.
        rig.dispatcher.OpenPopup(*rig.root, second, rig.Options("second", c.opened));
        EXPECT_EQ(rig.dispatcher.IsPopupOpen(first), c.belowStays) << c.name;
        EXPECT_TRUE(rig.dispatcher.IsPopupOpen(second)) << c.name;
    }
}

TEST(Popups, ATooltipOwnedInsideTheTooltipItReplacesDoesNotOpen)
{
    DispatcherRig rig;
    core::RefPtr<UIWidget> first = core::MakeRef<UIWidget>(core::DefaultAllocator());
    PopupOptions options;
    options.kind = PopupKind::Tooltip;
    rig.dispatcher.OpenPopup(*rig.root, *first, std::move(options));
    Node& inner = rig.Box(*first, "inner", 0, 0, 10, 10);
    // Drops the rig's references to its boxes. Together with clearing first below, this leaves the
    // tree to keep the tooltip and its inner node alive, so that closing the tooltip can destroy
    // both.
    rig.nodes.clear();
    // A plain pointer, because a counted reference would keep the owner alive and defeat the test.
    Node* const owner = &inner;
    first = {};
    // Opening replaces the first tooltip and with it the owner's tree.
    core::RefPtr<UIWidget> second = core::MakeRef<UIWidget>(core::DefaultAllocator());
    PopupOptions again;
    again.kind = PopupKind::Tooltip;
    // The owner is valid when the call starts, but replacing the first tooltip takes it away
    // halfway through. The opening then gives up: the old tooltip is closed, the new one is not
    // attached, and the count ends at 0.
    rig.dispatcher.OpenPopup(*owner, *second, std::move(again));
    EXPECT_EQ(rig.dispatcher.PopupCount(), 0u);
    EXPECT_EQ(second->GetParent(), nullptr);
}

TEST(Popups, AModalPopupBlocksInputBelowItAndStopsRouting)
{
    MenuRig rig;
    auto& behind = rig.Box(*rig.root, "behind", 0, 0, 200, 200);
    auto& dialog = rig.Box(*rig.root, "dialog", 50, 50, 100, 100);
    auto& ok = rig.Box(dialog, "ok", 10, 10, 30, 20);
    auto& above = rig.Box(*rig.root, "above", 0, 0, 30, 30);
    int ownerClicks = 0;
    // The root becomes the parent of the open dialog, so a click on ok would bubble up to this
    // listener if the route did not stop at the dialog.
    rig.root->AddEventListener(EventType::Click, [&](Event const&) { ++ownerClicks; });
    // Laid out first: a popup without anchor keeps where its code put it.
    rig.dispatcher.HitTest({0, 0});
    PopupOptions options = rig.Options("dialog", PopupKind::Manual);
    options.modal = true;
    rig.dispatcher.OpenPopup(*rig.root, dialog, std::move(options));
    EXPECT_EQ(rig.dispatcher.TopModal(), 0);
    // The point lies on behind, which covers 0 to 200, but outside the dialog at 50 to 150. While
    // the modal popup is open the hit test finds no node there instead of reaching through to the
    // tree.
    EXPECT_EQ(rig.dispatcher.HitTest({10, 180}), nullptr) << "under the popup";
    EXPECT_EQ(rig.dispatcher.HitTest({65, 65}), &ok);
    EXPECT_FALSE(rig.dispatcher.IsLive(&behind));
    EXPECT_TRUE(rig.dispatcher.IsLive(&ok));
    rig.dispatcher.OpenPopup(*rig.root, above, rig.Options("above", PopupKind::Manual));
    EXPECT_EQ(rig.dispatcher.HitTest({5, 5}), &above) << "a popup above the modal one is live";
    rig.Take();
    rig.dispatcher.InjectMouseDown({65, 65}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({65, 65}, MouseButton::Left, 0);
    EXPECT_EQ(ownerClicks, 0) << "the route stops at the modal popup";
    EXPECT_EQ(rig.dispatcher.FocusScopeRoot(), &dialog);
    EXPECT_EQ(rig.dispatcher.KeyTarget(), &dialog) << "the root is not live, so the scope takes keys";
    // Blocking and the route stop last as long as the popup is open: after closing, the same point
    // hits behind again and the flag is gone.
    rig.dispatcher.ClosePopup(dialog, PopupCloseReason::Explicit);
    EXPECT_EQ(rig.dispatcher.HitTest({10, 180}), &behind);
    EXPECT_FALSE(dialog.IsRouteStop());
}

TEST(Popups, FocusGoesInAndReturnsToTheNodeFocusedBeforeOrItsNearestEligibleAncestor)
{
    struct Case
    {
        char const* name;
        int change; // 0 none, 1 remove the field, 2 disable it, 3 remove the panel too
        char const* restored;
    };
    Case const cases[] = {
        {"back to the field", 0, "field"},
        {"the field left: its panel", 1, "panel"},
        {"the field disabled: its panel", 2, "panel"},
        {"nothing eligible: cleared", 3, "none"},
    };
    for (Case const& c : cases)
    {
        MenuRig rig;
        auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100, true);
        auto& field = rig.Box(panel, "field", 0, 0, 50, 20, true);
        auto& dialog = rig.Box(*rig.root, "dialog", 0, 0, 100, 100);
        auto& skipped = rig.Box(dialog, "skipped", 0, 0, 20, 20, true);
        // This node comes before first in the dialog, so without the inert flag it would be the
        // one to receive the focus.
        skipped.SetInert(true);
        rig.Box(dialog, "first", 0, 30, 20, 20, true);
        // The focus has to be on field before the popup opens, since the node focused at that
        // moment is the one to return to.
        field.RequestFocus();
        PopupOptions options = rig.Options("dialog");
        // Besides moving the focus inside, this makes the dialog contain navigation while it is
        // open; closing sets the scope back to None.
        options.takeFocus = true;
        rig.dispatcher.OpenPopup(*rig.root, dialog, std::move(options));
        EXPECT_EQ(rig.FocusName(), "first") << c.name << ": the first stop that is not inert";
        EXPECT_EQ(dialog.GetNavScope(), NavScope::Contain) << c.name;
        // The tree changes while the popup is open, so the node to return to may be detached or
        // disabled by the time it closes. The restore then falls back to the ancestors. With the
        // panel removed as well, nothing eligible is left and the focus is cleared.
        if (c.change == 1)
            panel.RemoveChild(&field);
        if (c.change == 2)
            field.SetEnabled(false);
        if (c.change == 3)
            rig.root->RemoveChild(&panel);
        rig.dispatcher.ClosePopup(dialog, PopupCloseReason::Back);
        EXPECT_EQ(rig.FocusName(), c.restored) << c.name;
        EXPECT_EQ(dialog.GetNavScope(), NavScope::None) << c.name;
    }
}

TEST(Popups, RemovingAPopupsOwnerDropsItWithoutAToggle)
{
    MenuRig rig;
    auto& owner = rig.Box(*rig.root, "owner", 0, 0, 100, 100);
    auto& menu = rig.Box(*rig.root, "menu", 0, 0, 50, 50);
    PopupOptions options = rig.Options("menu");
    int left = 0;
    options.onLeft = [&] { ++left; };
    rig.dispatcher.OpenPopup(owner, menu, std::move(options));
    rig.Take();
    // Opening made menu a child of owner, so it leaves the tree together with it. The popup is
    // dropped and not closed in the usual way: onClose still runs, with reason 4, but no toggle is
    // sent.
    rig.root->RemoveChild(&owner);
    EXPECT_EQ(rig.Take(), (Log{"onClose menu 4"}));
    EXPECT_EQ(left, 0) << "a drop never reports the popup gone";
    EXPECT_FALSE(menu.IsInTopLayer());
    EXPECT_EQ(menu.GetParent(), &owner) << "dropped popups are neither detached nor re-homed";
}

TEST(Popups, ReturnHomeAndLeaveTransitions)
{
    MenuRig rig;
    auto& list = rig.Box(*rig.root, "list", 0, 0, 100, 100);
    rig.Box(list, "before", 0, 0, 10, 10);
    auto& popup = rig.Box(list, "popup", 0, 0, 10, 10);
    // A sibling behind the popup makes the return exact: popup has to come back to index 1,
    // between before and after, and not be appended at the end.
    rig.Box(list, "after", 0, 0, 10, 10);
    int left = 0;
    // The options are handed over to the popup on opening, so each opening builds a fresh set;
    // they all count into the same left.
    auto options = [&]
    {
        PopupOptions o = rig.Options("popup");
        o.returnHome = true;
        o.animateLeave = true;
        o.onLeft = [&] { ++left; };
        return o;
    };
    rig.dispatcher.OpenPopup(*rig.root, popup, options());
    EXPECT_EQ(popup.GetParent(), rig.root.Get());
    rig.dispatcher.ClosePopup(popup, PopupCloseReason::Explicit);
    EXPECT_EQ(left, 1) << "without a style pass the leave is not animated";
    EXPECT_EQ(popup.GetParent(), &list);
    EXPECT_EQ(list.GetChildIndex(&popup), 1u);

    // Records a style pass on the root. From here on a close with animateLeave keeps the popup on
    // the leaving list instead of finishing at once.
    rig.root->NoteStylePass();
    rig.dispatcher.OpenPopup(*rig.root, popup, options());
    rig.dispatcher.ClosePopup(popup, PopupCloseReason::Explicit);
    EXPECT_EQ(rig.dispatcher.LeavingPopupCount(), 1u);
    EXPECT_TRUE(popup.IsLeaving());
    EXPECT_TRUE(popup.IsInTopLayer()) << "drawn above the tree while it leaves";
    // The popup is closed but not gone yet: onLeft waits for the end of the leave, so the count
    // from the first round stands.
    EXPECT_EQ(left, 1);
    // Reopened while leaving: back home first, the pending report dropped.
    rig.dispatcher.OpenPopup(*rig.root, popup, options());
    EXPECT_EQ(rig.dispatcher.LeavingPopupCount(), 0u);
    EXPECT_TRUE(rig.dispatcher.IsPopupOpen(popup));
    EXPECT_FALSE(popup.IsLeaving());
    rig.dispatcher.ClosePopup(popup, PopupCloseReason::Explicit);
    // The motion settles; the node leaves at the drain, the tick settles it.
    popup.ClearStyleDirty();
    // The test reports the end of the motion itself; the two updates below carry out the rest of
    // the leave.
    popup.MotionSettled();
    // The leave takes two updates. The first removes the node from its parent and reports nothing
    // yet. The second takes it off the leaving list, puts it back home and calls onLeft, which
    // brings left to 2.
    rig.context->Update(0.016f);
    EXPECT_EQ(popup.GetParent(), nullptr) << "removed at the drain";
    EXPECT_EQ(left, 1);
    rig.context->Update(0.016f);
    EXPECT_EQ(rig.dispatcher.LeavingPopupCount(), 0u);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(popup.GetParent(), &list) << "home again";
    EXPECT_FALSE(popup.IsInTopLayer());
}

TEST(Popups, TheTopAutoPopupAndLightPopupsClose)
{
    MenuRig rig;
    auto& window = rig.Box(*rig.root, "window", 0, 0, 50, 50);
    auto& menu = rig.Box(*rig.root, "menu", 0, 0, 50, 50);
    auto& tip = rig.Box(*rig.root, "tip", 0, 0, 50, 50);
    rig.dispatcher.HitTest({0, 0});
    // The opening order builds the stack window, menu, tip at indices 0, 1 and 2. None of them
    // closes another: a manual popup shields itself, and a tooltip leaves an auto popup alone.
    rig.dispatcher.OpenPopup(*rig.root, window, rig.Options("window", PopupKind::Manual));
    rig.dispatcher.OpenPopup(*rig.root, menu, rig.Options("menu"));
    rig.dispatcher.OpenPopup(*rig.root, tip, rig.Options("tip", PopupKind::Tooltip));
    EXPECT_EQ(rig.dispatcher.TopAutoPopup(), 1) << "tooltips are skipped";
    // The three popups overlap at (10, 10) with tip on top, so the search has to pass over tip to
    // reach menu.
    EXPECT_EQ(rig.dispatcher.FindInPopups({10, 10}), &menu) << "tooltips are never hit";
    EXPECT_TRUE(rig.dispatcher.CloseTopAutoPopup(PopupCloseReason::Back));
    EXPECT_FALSE(rig.dispatcher.HasTopAutoPopup()) << "the manual window is next";
    rig.dispatcher.CloseLightPopups(PopupCloseReason::Outside);
    EXPECT_EQ(rig.dispatcher.PopupCount(), 1u) << "the tooltip went, the window stays";
    EXPECT_EQ(rig.dispatcher.TopPopup(), &window);
    // This also closes the manual window, which the light close above spared.
    rig.dispatcher.CloseAllPopups(PopupCloseReason::Explicit);
    EXPECT_EQ(rig.dispatcher.PopupCount(), 0u);
    // With the stack empty, index 0 is out of range, and both lookups answer with null.
    EXPECT_EQ(rig.dispatcher.PopupAt(0), nullptr);
    EXPECT_EQ(rig.dispatcher.PopupOptionsAt(0), nullptr);
}

} // namespace
} // namespace foundation::gui::testing
