/*
 * Drives the scope table by direct calls and by mouse events, and compares the rows, cells,
 * sorting, folding and scrolling that result. The table has two forms: sorted by name it is a tree
 * of threads and call paths, and sorted by a number it is a flat list with one row per name. Tests
 * record scopes, call Show to connect table, focus and source, and then read the rows back. Clicks
 * act on the table and on the shared focus, so both are checked. Pixel positions rest on a 24 px
 * header, 22 px rows and number columns 72 px wide.
 */
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation::profiler::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using profiler::testing::FixedSource;
using profiler::testing::Scope;

// Turns the table's text into a plain string that can be compared with ordinary literals.
std::string TableText(core::String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A table 600 x 200 over a source at 1 kHz (a tick is a millisecond).
struct TableRig
{
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<ScopeTable> table = core::MakeRef<ScopeTable>(core::DefaultAllocator());

    TableRig()
    {
        // Ticks are milliseconds, so the tick counts in the tests appear unchanged in the cells,
        // with decimals added.
        source.frequency = 1000;
        source.AddThreadInfo("Main");
    }

    // The default height leaves 200 - 24 = 176 px for rows, which the scrolling test depends on.
    void Show(u64 first, u64 last, float height = 200.0f)
    {
        table->SetSize(core::Float2{600.0f, height});
        table->SetProfileFocus(focus);
        focus->SetSource(&source);
        focus->SetFrames(FrameRange{first, last, false});
    }

    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (ScopeTable::Row const& row : table->Rows())
            labels.push_back(TableText(row.label));
        return labels;
    }

    // Calls the handler directly, without going through event dispatch. The table is expected to
    // stop the event wherever it is hit, also on a heading or below the last row.
    void Click(float x, float y)
    {
        fgui::MouseEvent event(fgui::EventType::MouseDown, table.Get(), core::Float2{x, y}, fgui::MouseButton::Left, 0);
        table->OnMouseDown(event);
        EXPECT_TRUE(event.m_stopped);
    }

    // A negative delta moves down the list. The pointer is at y 50, below the header.
    void Wheel(float delta)
    {
        fgui::WheelEvent event(table.Get(), core::Float2{10.0f, 50.0f}, core::Float2{0.0f, delta}, 0);
        table->OnMouseWheel(event);
    }
};

// Main: A > B > C > D > E, one call each of 10, 8, 6, 4, 2 ms.
void TableChain(TableRig& rig)
{
    FrameRecord& frame = rig.source.AddFrame(0, 0, 100);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    char const* const names[5] = {"A", "B", "C", "D", "E"};
    // Goes from the innermost scope outwards, since a child is added before its parent. With d = 5
    // this adds E at depth 4 lasting 2 ms, and with d = 1 it adds A at depth 0 lasting 10 ms.
    for (u32 d = 5; d > 0; --d)
        main.events.PushBack(Scope(rig.source.Name(names[d - 1]), d - 1, 0, 2 * (6 - d)));
}

TEST(ScopeTable, TheTreeOpensThreeLevelsAndFoldingSurvivesRebuilds)
{
    TableRig rig;
    TableChain(rig);
    rig.Show(0, 0);
    EXPECT_EQ(rig.table->SortColumn(), ScopeColumn::Name);
    EXPECT_TRUE(rig.table->SortsDescending());
    // Main, A and B start open and C starts folded, so D and E are not listed yet.
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "A", "B", "C"}));
    // A copy, because the clicks below rebuild the rows while c is still used to compare the
    // chosen name and to unfold the scope.
    ScopeTable::Row const c = rig.table->Rows()[3];
    EXPECT_TRUE(c.foldable);
    EXPECT_FALSE(c.open);
    EXPECT_EQ(c.depth, 3u);
    // C's arrow is the 16 px at its indentation: x 6 + 3 * 16 = 54 to 70.
    rig.Click(60.0f, 24.0f + 3.0f * 22.0f + 5.0f);
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "A", "B", "C", "D"}));
    EXPECT_FALSE(rig.focus->Name().chosen) << "the arrow folds, it does not choose";
    rig.Click(60.0f, 24.0f + 3.0f * 22.0f + 5.0f);
    EXPECT_EQ(rig.table->Rows().Size(), 4u);
    // The same row as before, but x 80 lies right of the arrow.
    rig.Click(80.0f, 24.0f + 3.0f * 22.0f + 5.0f);
    EXPECT_TRUE(rig.focus->Name().Is(c.name, false)) << "beside the arrow the row chooses";
    rig.table->SetOpen(c, true);
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "A", "B", "C", "D"}));

    // Folding A and rebuilding the tree keeps it folded, by path.
    rig.table->SetOpen(rig.table->Rows()[1], false);
    rig.table->Dirty();
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "A"}));
    rig.table->SetOpen(rig.table->Rows()[1], true);
    // C was opened before A was folded and is still open now: the state of hidden rows is kept. D
    // stays folded, so E is missing.
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "A", "B", "C", "D"}));
    // A flat row is no tree row.
    ScopeTable::Row flat;
    rig.table->SetOpen(flat, false);
    EXPECT_EQ(rig.table->Rows().Size(), 5u);
}

TEST(ScopeTable, HeadingClicksSortAndFlip)
{
    TableRig rig;
    FrameRecord& frame = rig.source.AddFrame(0, 0, 100);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    u32 const zed = rig.source.Name("Zed");
    u32 const alpha = rig.source.Name("Alpha");
    u32 const many = rig.source.Name("Many");
    main.events.PushBack(Scope(zed, 0, 0, 10));
    main.events.PushBack(Scope(alpha, 0, 10, 20));
    // Four calls of 1 ms give Many the most calls but the smallest CPU total, so sorting by either
    // column gives a different first row.
    for (u64 i = 0; i < 4; ++i)
        main.events.PushBack(Scope(many, 0, 20 + i, 21 + i));
    frame.gpuPasses.PushBack(GpuPassEvent{many, 0, 0, 0, 30});
    rig.Show(0, 0);
    // Column right edges: the table is 600 wide, numbers 72 apart from 168.
    float const totalX = 600.0f - 5.0f * 72.0f + 10.0f;
    rig.Click(totalX, 5.0f);
    EXPECT_EQ(rig.table->SortColumn(), ScopeColumn::Total);
    EXPECT_TRUE(rig.table->SortsDescending());
    EXPECT_EQ(TableText(rig.table->HeadingText(ScopeColumn::Total)), "Total ms ▾");
    EXPECT_EQ(TableText(rig.table->HeadingText(ScopeColumn::Calls)), "Calls");
    // The GPU "Many" is a row of its own; equal totals go by label.
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Many", "Alpha", "Zed", "Many"}));
    EXPECT_TRUE(rig.table->Rows()[0].gpu);
    rig.Click(totalX, 5.0f);
    EXPECT_FALSE(rig.table->SortsDescending());
    EXPECT_EQ(TableText(rig.table->HeadingText(ScopeColumn::Total)), "Total ms ▴");
    // Flipping reverses the totals but not the tie between Alpha and Zed. The labels therefore
    // read the same both ways, and only the GPU flag shows that the two rows named Many changed
    // places.
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Many", "Alpha", "Zed", "Many"}));
    EXPECT_FALSE(rig.table->Rows()[0].gpu);
    rig.Click(600.0f - 6.0f * 72.0f + 10.0f, 5.0f);
    EXPECT_EQ(rig.table->SortColumn(), ScopeColumn::Calls);
    // A newly clicked column starts out descending; the direction left by the previous column is
    // not carried over.
    EXPECT_TRUE(rig.table->SortsDescending());
    EXPECT_EQ(rig.table->Rows()[0].calls, 4u);
    rig.Click(20.0f, 5.0f);
    EXPECT_EQ(rig.table->SortColumn(), ScopeColumn::Name);
    // The name heading has no arrow, since sorting by name brings back the tree, with the thread
    // as its first row.
    EXPECT_EQ(TableText(rig.table->HeadingText(ScopeColumn::Name)), "Name");
    EXPECT_TRUE(rig.table->Rows()[0].root);

    struct Case
    {
        float x;
        ScopeColumn column;
    };
    // The edge at x 168 still belongs to Name and 169 is the first of Calls. Positions beyond the
    // right edge also give Name, and 460 falls in Max, which starts at 456.
    for (Case const c : {Case{599.0f, ScopeColumn::Frame}, Case{600.0f - 432.0f, ScopeColumn::Name},
                         Case{600.0f - 431.0f, ScopeColumn::Calls}, Case{601.0f, ScopeColumn::Name},
                         Case{600.0f - 140.0f, ScopeColumn::Max}})
        EXPECT_EQ(rig.table->ColumnAt(c.x), c.column) << c.x;
    fgui::Rect const cell = rig.table->CellBounds(ScopeColumn::Mean, 30.0f, 22.0f);
    // Mean is the third column from the right. Its cell is 8 px narrower than the column, and the
    // name cell is 12 px narrower than its 168.
    EXPECT_EQ(cell.x, 600.0f - 3.0f * 72.0f);
    EXPECT_EQ(cell.width, 64.0f);
    EXPECT_EQ(rig.table->CellBounds(ScopeColumn::Name, 0.0f, 22.0f).width, 156.0f);
}

TEST(ScopeTable, FlatRowsSumEveryPathOfAName)
{
    TableRig rig;
    FrameRecord& frame = rig.source.AddFrame(0, 0, 80);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    u32 const r = rig.source.Name("Recurse");
    // The inner call of 4 ms lies within the outer one of 10 ms and has the same name, which gives
    // two tree paths but one flat row.
    main.events.PushBack(Scope(r, 1, 2, 6));
    main.events.PushBack(Scope(r, 0, 0, 10));
    frame.gpuPasses.PushBack(GpuPassEvent{rig.source.Name("Shadows"), 0, 0, 0, 20});
    rig.Show(0, 0);
    rig.table->SortBy(ScopeColumn::Total, true);
    ASSERT_EQ(rig.table->Rows().Size(), 2u);
    // References are enough here, since nothing changes the rows until after their last use.
    ScopeTable::Row const& gpu = rig.table->Rows()[0];
    ScopeTable::Row const& cpu = rig.table->Rows()[1];
    EXPECT_EQ(cpu.calls, 2u);
    // The total counts the nested time twice, 10 + 4. Self does not: the outer call keeps 10 - 4 =
    // 6 and the inner one 4.
    EXPECT_EQ(cpu.total, 14u);
    EXPECT_EQ(cpu.self, 10u);
    EXPECT_EQ(cpu.max, 10u);
    EXPECT_EQ(cpu.node, -1);
    struct Case
    {
        ScopeColumn column;
        char const* cpu;
        char const* gpu;
    };
    // The Frame column of GPU rows divides by the CPU frame time too.
    for (Case const c : {Case{ScopeColumn::Name, "Recurse", "Shadows"}, Case{ScopeColumn::Calls, "2", "1"},
                         Case{ScopeColumn::Total, "14.00", "20.00"}, Case{ScopeColumn::Self, "10.00", "20.00"},
                         Case{ScopeColumn::Mean, "7.00", "20.00"}, Case{ScopeColumn::Max, "10.00", "20.00"},
                         Case{ScopeColumn::Frame, "17.5%", "25.0%"}})
    {
        EXPECT_EQ(TableText(rig.table->CellText(cpu, c.column)), c.cpu);
        EXPECT_EQ(TableText(rig.table->CellText(gpu, c.column)), c.gpu);
    }
    // A default row has no calls, and the mean must not divide by zero.
    ScopeTable::Row none;
    EXPECT_EQ(TableText(rig.table->CellText(none, ScopeColumn::Mean)), "0.00");
    ScopeTable::Row root;
    root.root = true;
    root.label = core::String(u8"Main");
    // The name cell of a thread row stays empty even though the row has a label.
    EXPECT_EQ(TableText(rig.table->CellText(root, ScopeColumn::Name)), "");

    // An empty range: no rows and a Frame cell of 0.0%.
    rig.focus->SetFrames(FrameRange{5, 5, false});
    EXPECT_TRUE(rig.table->Rows().IsEmpty());
    none.total = 3;
    EXPECT_EQ(TableText(rig.table->CellText(none, ScopeColumn::Frame)), "0.0%");
}

TEST(ScopeTable, AFilterKeepsMatchesAndTheirCallersOpen)
{
    TableRig rig;
    FrameRecord& frame = rig.source.AddFrame(0, 0, 100);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    // Main: Frame > Logic > Deep > Deeper > PHYSICS STEP, and Frame > Audio.
    char const* const chain[5] = {"Frame", "Logic", "Deep", "Deeper", "PHYSICS STEP"};
    for (u32 d = 5; d > 0; --d)
        main.events.PushBack(Scope(rig.source.Name(chain[d - 1]), d - 1, 0, 50 - d));
    main.events.PushBack(Scope(rig.source.Name("Audio"), 1, 60, 61));
    rig.Show(0, 0);
    // Kept for the end of the test, where clearing the filter has to bring back exactly this
    // folding.
    std::vector<std::string> const folded = rig.Labels();
    EXPECT_EQ(folded, (std::vector<std::string>{"Main", "Frame", "Logic", "Deep", "Audio"}));
    // The match ignores case and may lie anywhere in the name, spaces included. Audio goes away
    // because it neither matches nor leads to a match.
    rig.table->SetFilter(u8"physics s");
    EXPECT_EQ(TableText(core::String(rig.table->Filter())), "physics s");
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"Main", "Frame", "Logic", "Deep", "Deeper", "PHYSICS STEP"}));
    for (ScopeTable::Row const& row : rig.table->Rows())
        EXPECT_TRUE(row.open);
    rig.table->SortBy(ScopeColumn::Calls, true);
    // A flat list has no callers to show, so only the match itself remains.
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"PHYSICS STEP"}));
    rig.table->SetFilter(u8"nothing like it");
    EXPECT_TRUE(rig.table->Rows().IsEmpty());
    // Back to the tree with a filter that still matches nothing. Emptying it restores the old
    // folding, so opening rows for a filter does not change what is remembered as open.
    rig.table->SortBy(ScopeColumn::Name, true);
    rig.table->SetFilter(u8"");
    EXPECT_EQ(rig.Labels(), folded);
}

TEST(ScopeTable, WheelScrollsWithinTheRowsAndClicksFoldOrChoose)
{
    TableRig rig;
    FrameRecord& frame = rig.source.AddFrame(0, 0, 1000);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    // Twenty different names and the thread row make the 21 rows.
    for (u32 i = 0; i < 20; ++i)
        main.events.PushBack(Scope(rig.source.Name("S" + std::to_string(i)), 0, i * 10, i * 10 + 20 - i));
    // 21 rows of 22 px under a 24 px header in 200 px: 286 px to scroll.
    rig.Show(0, 0);
    ASSERT_EQ(rig.table->Rows().Size(), 21u);
    rig.Wheel(-1.0f);
    // One notch is three rows: 3 * 22.
    EXPECT_EQ(rig.table->Scroll(), 66.0f);
    rig.Wheel(1.0f);
    EXPECT_EQ(rig.table->Scroll(), 0.0f);
    rig.Wheel(1.0f);
    EXPECT_EQ(rig.table->Scroll(), 0.0f);
    // Ten notches ask for 660 px and are held at the limit of 286.
    for (int i = 0; i < 10; ++i)
        rig.Wheel(-1.0f);
    EXPECT_EQ(rig.table->Scroll(), 21.0f * 22.0f - 176.0f);
    // 286 / 22 is 13, so the row just below the header is number 13. RowAt thus takes the scroll
    // offset into account.
    EXPECT_EQ(rig.table->RowAt(24.0f), 13);
    // Sorting returns to the top even when the column is already the current one.
    rig.table->SortBy(ScopeColumn::Name, true);
    EXPECT_EQ(rig.table->Scroll(), 0.0f);
    // One pixel higher is still the header, which has no row.
    EXPECT_EQ(rig.table->RowAt(23.0f), -1);

    // A scope row chooses its name; the thread row folds wherever it is hit.
    rig.Click(300.0f, 24.0f + 22.0f + 5.0f);
    ScopeTable::Row const first = rig.table->Rows()[1];
    EXPECT_TRUE(rig.focus->Name().Is(first.name, false));
    rig.Click(300.0f, 30.0f);
    EXPECT_EQ(rig.table->Rows().Size(), 1u);
    EXPECT_FALSE(rig.table->Rows()[0].open);
    // Only the thread row is left, so y 150 is below the rows; a click there clears the chosen
    // name.
    rig.Click(300.0f, 150.0f);
    EXPECT_FALSE(rig.focus->Name().chosen);

    // Four rows take 88 px of the 176 available, so the scroll limit must be zero and not
    // negative.
    TableRig small;
    TableChain(small);
    small.Show(0, 0);
    small.Wheel(-3.0f);
    EXPECT_EQ(small.table->Scroll(), 0.0f) << "a table shorter than the view does not scroll";
}

TEST(ScopeTable, AMarkedSpanRebuildsTheTree)
{
    TableRig rig;
    TableChain(rig);
    rig.Show(0, 0);
    EXPECT_EQ(rig.table->Tree().frameTime, 100u);
    // The span takes the place of the frame as the base for the time: 3 ticks rather than 100. The
    // tree follows on the next read, with no call to Dirty.
    rig.focus->SetSpan(0, 3);
    EXPECT_EQ(rig.table->Tree().frameTime, 3u);
    // Clearing the name leaves the span in force, so the tree must keep its 3 ticks until the span
    // itself is cleared.
    rig.focus->ClearName();
    EXPECT_EQ(rig.table->Tree().frameTime, 3u);
    rig.focus->ClearSpan();
    EXPECT_EQ(rig.table->Tree().frameTime, 100u);
}

} // namespace
} // namespace foundation::profiler::gui::testing
