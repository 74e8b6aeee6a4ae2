// Row drag and drop between item views and their models.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/ListView.h"
#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::ModelText;

// Two list views side by side, 24-point rows, each over its own items text.
struct DragRig
{
    DragRig()
    {
        // Loops over the addresses of the members, so both views get the same setup and the
        // references are filled in place.
        for (auto* view : {&left, &right})
        {
            *view = core::MakeRef<ListView>(core::DefaultAllocator());
            LayoutStyle style = (*view)->GetLayoutStyle();
            style.width = LayoutLength::Points(200.0f);
            style.height = LayoutLength::Points(200.0f);
            (*view)->SetLayoutStyle(style);
            (*view)->SetDragType(core::String(u8"rows"));
            rig.root->AddChild(view->Get());
        }
        left->SetItemsText(core::String(u8"a|b|c|d"));
        right->SetItemsText(core::String(u8"x|y"));
        // The rows need a layout before RowPoint can ask for their bounds.
        rig.root->UpdateLayout();
    }
    // A point in `view`'s coordinates at `fraction` of the row's height.
    static core::Float2 RowPoint(ItemView& view, int item, float fraction)
    {
        Rect const bounds = view.ItemBounds(item);
        // Item bounds are in content coordinates, so the scroll offset is taken off. Row 2 at a
        // fraction of 0.5 gives 48 + 12 = 60 in an unscrolled list.
        return {10.0f, bounds.y + bounds.height * fraction - view.GetScrollOffset().y};
    }
    // Calls the target directly, without the dispatcher, and returns the query with the target's
    // answer in it. The query only points to the payload, which has to outlive it. An accepted
    // query also leaves its place in the view, where a following OnDrop finds it.
    DropQuery Query(ItemView& target, DragPayload const& payload, core::Float2 at, DropEffect proposed)
    {
        DropQuery query;
        query.m_payload = &payload;
        query.m_position = at;
        query.m_proposed = proposed;
        target.OnDragQuery(query);
        return query;
    }
    std::string Texts(ItemView& view) { return ModelText(view.GetItemsText()); }

    // Declared before the views, so it is constructed first and destroyed after their references
    // are released.
    testing::DispatcherRig rig{200.0f, 500.0f};
    core::RefPtr<ListView> left;
    core::RefPtr<ListView> right;
};

TEST(ItemDrag, PayloadsCarryTheSelectionInViewOrder)
{
    DragRig rig;
    int changes = 0;
    rig.left->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    DragRequest single;
    single.grabPoint = DragRig::RowPoint(*rig.left, 2, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(single));
    // Nothing was selected before: dragging an unselected row selects it first, with a single
    // Change event.
    EXPECT_EQ(rig.left->GetSelectedItem(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ModelText(single.payload.label), "c");
    EXPECT_EQ(ModelText(single.payload.type), "rows");
    // The payload names its source by handle rather than by pointer, so a receiver has to look the
    // view up.
    EXPECT_EQ(Node::FromHandle(single.payload.value), rig.left.Get());
    rig.left->OnDragEnd(DragResult{});

    rig.left->SetSelectionMode(SelectionMode::Multi);
    // Given out of order on purpose; the dragged ids come back as 0, 1, 3, the order of the rows.
    u64 const ids[] = {3, 0, 1};
    rig.left->SetSelectedIds({ids, 3});
    DragRequest many;
    // Row 0 is already part of the selection, so the drag takes all three rows and leaves the
    // selection as it is.
    many.grabPoint = DragRig::RowPoint(*rig.left, 0, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(many));
    EXPECT_EQ(ModelText(many.payload.label), "3 items");
    EXPECT_EQ(std::vector<u64>(rig.left->GetDraggedIds().begin(), rig.left->GetDraggedIds().end()),
              (std::vector<u64>{0, 1, 3}));
    // No drag type, or a point over no row: no drag.
    DragRequest below;
    // The four rows end at 4 × 24 = 96, so y = 190 is inside the view but over no row.
    below.grabPoint = {10.0f, 190.0f};
    EXPECT_FALSE(rig.left->OnDragRequested(below));
    rig.right->SetDragType(core::String());
    // `many` still points at the middle of row 0, which exists in this list too, so the empty drag
    // type alone causes the refusal.
    EXPECT_FALSE(rig.right->OnDragRequested(many));
}

TEST(ItemDrag, QueriesPlaceByQuarterAndRetrySilentRefusals)
{
    DragRig rig;
    DragRequest request;
    request.grabPoint = DragRig::RowPoint(*rig.left, 0, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(request));
    struct Case
    {
        float fraction;
        DropPlace place;
    };
    // A list refuses On silently: the upper half retries Before, the lower After.
    for (Case c : {Case{0.1f, DropPlace::Before}, Case{0.3f, DropPlace::Before}, Case{0.6f, DropPlace::After},
                   Case{0.9f, DropPlace::After}})
    {
        // 0.1 and 0.9 lie in the outer quarters and give Before and After directly. 0.3 and 0.6
        // lie in the middle half, which means On, and reach the same places only through the
        // retry.
        DropQuery const query =
            rig.Query(*rig.right, request.payload, DragRig::RowPoint(*rig.right, 1, c.fraction), DropEffect::Move);
        EXPECT_EQ(query.m_effect, DropEffect::Move) << c.fraction;
        EXPECT_EQ(query.m_place, static_cast<i32>(c.place)) << c.fraction;
        EXPECT_TRUE(rig.right->IsDropOver());
        EXPECT_EQ(rig.right->GetDropItem(), 1);
    }
    // Below the last row: After the end.
    DropQuery const end = rig.Query(*rig.right, request.payload, {10.0f, 150.0f}, DropEffect::Copy);
    EXPECT_EQ(end.m_effect, DropEffect::Copy);
    // The two rows end at 48, so y = 150 is over none of them, and -1 stands for no row.
    EXPECT_EQ(rig.right->GetDropItem(), -1);
    // A refusal with a reason reaches the dispatcher and hides the indicator.
    DropQuery const link =
        rig.Query(*rig.right, request.payload, DragRig::RowPoint(*rig.right, 0, 0.1f), DropEffect::Link);
    EXPECT_TRUE(link.m_refused);
    EXPECT_FALSE(rig.right->IsDropOver());
    rig.right->OnDragLeave(DragEvent(EventType::DragLeave, rig.right.Get(), request.payload));
    rig.left->OnDragEnd(DragResult{});
}

TEST(ItemDrag, MovesIntoAnotherModelRemoveTheSourceRows)
{
    DragRig rig;
    rig.left->SetSelectionMode(SelectionMode::Multi);
    u64 const ids[] = {1, 2};
    rig.left->SetSelectedIds({ids, 2});
    DragRequest request;
    request.grabPoint = DragRig::RowPoint(*rig.left, 1, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(request));
    // The drop event below carries no position, so this query is what sets the place: before row
    // 0.
    rig.Query(*rig.right, request.payload, DragRig::RowPoint(*rig.right, 0, 0.1f), DropEffect::Move);
    DragEvent drop(EventType::Drop, rig.right.Get(), request.payload);
    drop.m_effect = DropEffect::Move;
    rig.right->OnDrop(drop);
    // The drop only inserts into the target. The source keeps its rows until OnDragEnd learns that
    // the effect was Move and that the target was another view.
    EXPECT_EQ(rig.Texts(*rig.right), "b|c|x|y");
    DragResult result;
    result.effect = DropEffect::Move;
    result.target = rig.right.Get();
    rig.left->OnDragEnd(result);
    EXPECT_EQ(rig.Texts(*rig.left), "a|d");
    EXPECT_TRUE(rig.left->GetDraggedIds().IsEmpty());
    // A drop with no accepted query does nothing.
    rig.right->OnDrop(drop);
    // The same event has no effect the second time, because the first drop used up the accepted
    // place.
    EXPECT_EQ(rig.Texts(*rig.right), "b|c|x|y");
}

TEST(ItemDrag, ReorderingWithinOneListLeavesTheRowsToTheModel)
{
    DragRig rig;
    DragRequest request;
    request.grabPoint = DragRig::RowPoint(*rig.left, 0, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(request));
    rig.rig.root->UpdateLayout();
    // After row 2 means behind "c", so "a" leaves the front and lands between "c" and "d".
    rig.Query(*rig.left, request.payload, DragRig::RowPoint(*rig.left, 2, 0.9f), DropEffect::Move);
    DragEvent drop(EventType::Drop, rig.left.Get(), request.payload);
    drop.m_effect = DropEffect::Move;
    rig.left->OnDrop(drop);
    DragResult result;
    result.effect = DropEffect::Move;
    result.target = rig.left.Get();
    // The target is the source itself, whose model has already moved the row. Removing the dragged
    // rows here as for a foreign target would lose "a".
    rig.left->OnDragEnd(result);
    EXPECT_EQ(rig.Texts(*rig.left), "b|c|a|d");
}

TEST(ItemDrag, ASourceViewDestroyedBeforeTheDropIsNotRead)
{
    DragRig rig;
    DragRequest request;
    request.grabPoint = DragRig::RowPoint(*rig.left, 0, 0.5f);
    ASSERT_TRUE(rig.left->OnDragRequested(request));
    DropQuery const query =
        rig.Query(*rig.right, request.payload, DragRig::RowPoint(*rig.right, 0, 0.1f), DropEffect::Move);
    ASSERT_EQ(query.m_effect, DropEffect::Move);
    // The source and the items model it owned go away.
    rig.left->RemoveFromParent();
    // Releases the rig's reference after the tree's, so the view is destroyed while the payload
    // still carries its handle.
    rig.left = nullptr;
    DragEvent drop(EventType::Drop, rig.right.Get(), request.payload);
    drop.m_effect = DropEffect::Move;
    rig.right->OnDrop(drop);
    // A plain "rows" payload: the list takes neither rows nor text.
    EXPECT_EQ(rig.Texts(*rig.right), "x|y");
    // The drop ends the indicator even though no row was taken.
    EXPECT_FALSE(rig.right->IsDropOver());
}

} // namespace
} // namespace foundation::gui
