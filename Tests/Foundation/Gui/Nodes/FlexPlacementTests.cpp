// Flex placement kept between layouts: a tree laid out, changed and laid out
// again places every box exactly where the same tree built from scratch in
// its changed state does, on every pixel grid.
#include "LayoutTestSupport.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

// Named apart: these helpers share a translation unit with other layout tests.
namespace foundation::gui::flex_placement
{
namespace
{

using testing::AddBox;
using testing::LayoutBox;
using testing::MakeBox;

// Text of a fixed width that wraps into lines 10 high in a narrower box.
class WrappingBox : public LayoutBox
{
public:
    core::Float2 MeasureContent(core::Float2 available) override
    {
        float const width = core::Min(textWidth, available.x);
        float const lines = width > 0.0f ? std::ceil(textWidth / width) : 1.0f;
        return {width, lines * 10.0f};
    }
    float textWidth = 0.0f;
};

void NoColumn(LayoutStyle&) {}
void NoRow(LayoutStyle&, int) {}
void NoLeaf(LayoutStyle&, int, int) {}

struct PlacementCase
{
    char const* what;
    void (*column)(LayoutStyle&);
    void (*row)(LayoutStyle&, int row);
    void (*leaf)(LayoutStyle&, int row, int leaf);
    // Row and box of the box whose content changes, and by how much.
    int changedRow;
    int changedLeaf;
    core::Float2 grow;
    // The row that holds wrapping text instead of its first box, or -1.
    int textRow;
    // A box in a row below that changes instead of the first every second
    // step, so that a kept run starts below the first, or -1.
    int secondRow = -1;
    // Applied to the tree once built: rows hidden, listeners and the like.
    void (*edit)(Node& root) = nullptr;
    // The changed box of every row changes, not of the changed row alone:
    // more children than a container lists change at once.
    bool everyRow = false;
};

bool Changes(PlacementCase const& c, int r)
{
    return c.everyRow || r == c.changedRow || r == c.secondRow;
}

// A row of no kind but its own: its moves go through the node's calls, as
// every move once did.
class HeardRow : public Node
{
};

constexpr int kRows = 14;

core::Float2 StartContent(int r, int l)
{
    return {13.25f + static_cast<float>((r * 5 + l * 3) % 9) * 1.3f, 6.5f + static_cast<float>((r + l) % 4) * 0.7f};
}

// A column of rows of three boxes at the given pixel scale and direction;
// `steps` content changes of the case's box have happened.
core::RefPtr<LayoutBox> BuildTree(PlacementCase const& c, float scale, bool rightToLeft, int steps,
                                  bool heardRows = false)
{
    core::RefPtr<LayoutBox> root = MakeBox();
    root->scale = scale;
    root->rightToLeft = rightToLeft;
    LayoutStyle cs;
    cs.width = LayoutLength::Points(180.5f);
    cs.height = LayoutLength::Points(300.0f);
    c.column(cs);
    root->SetLayoutStyle(cs);
    for (int r = 0; r < kRows; ++r)
    {
        core::RefPtr<Node> line = heardRows ? core::RefPtr<Node>(core::MakeRef<HeardRow>(core::DefaultAllocator()))
                                            : core::MakeRef<Node>(core::DefaultAllocator());
        LayoutStyle rs;
        rs.flexDirection = Direction::Row;
        rs.columnGap = 2.5f;
        rs.alignItems = Align::Center;
        c.row(rs, r);
        line->SetLayoutStyle(rs);
        for (int l = 0; l < 3; ++l)
        {
            core::Float2 content = StartContent(r, l);
            if (Changes(c, r) && l == c.changedLeaf)
            {
                int const grown = c.secondRow < 0 || c.everyRow ? steps : r == c.changedRow ? (steps + 1) / 2 : steps / 2;
                content = {content.x + c.grow.x * static_cast<float>(grown),
                           content.y + c.grow.y * static_cast<float>(grown)};
            }
            if (r == c.textRow && l == 0)
            {
                auto text = core::MakeRef<WrappingBox>(core::DefaultAllocator());
                text->textWidth = 60.0f + content.x * 3.0f;
                LayoutStyle ls;
                ls.minWidth = LayoutLength::Points(0.0f);
                c.leaf(ls, r, l);
                text->SetLayoutStyle(ls);
                line->AddChild(text.Get());
                continue;
            }
            AddBox(*line, content, [&](LayoutStyle& s) { c.leaf(s, r, l); });
        }
        root->AddChild(line.Get());
    }
    if (c.edit != nullptr)
        c.edit(*root);
    return root;
}

// The box of the case's changed child for this step brought one step
// further; asked to lay out again unless a whole-tree request follows.
void GrowChanged(PlacementCase const& c, Node& root, int step, bool request = true)
{
    for (int r = 0; r < kRows; ++r)
    {
        if (!Changes(c, r) || (!c.everyRow && c.secondRow >= 0 && (r == c.secondRow) != (step % 2 == 0)))
            continue;
        Node& child = *root.GetChildAt(static_cast<u64>(r))->GetChildAt(static_cast<u64>(c.changedLeaf));
        if (r == c.textRow && c.changedLeaf == 0)
            static_cast<WrappingBox&>(child).textWidth += c.grow.x * 3.0f;
        else
        {
            core::Float2& content = static_cast<LayoutBox&>(child).content;
            content = {content.x + c.grow.x, content.y + c.grow.y};
        }
        if (request)
            child.RequestLayout();
    }
}

::testing::AssertionResult SameExactly(Node const& a, Node const& b, std::string const& path)
{
    core::Float2 const pa = a.GetPosition(), pb = b.GetPosition();
    if (pa.x != pb.x || pa.y != pb.y || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return ::testing::AssertionFailure() << "node " << path << ": (" << pa.x << ", " << pa.y << ", " << a.GetWidth()
                                             << ", " << a.GetHeight() << ") against (" << pb.x << ", " << pb.y << ", "
                                             << b.GetWidth() << ", " << b.GetHeight() << ")";
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "node " << path << ": child counts differ";
    for (u64 i = 0; i < a.ChildCount(); ++i)
    {
        ::testing::AssertionResult const same = SameExactly(*a.GetChildAt(i), *b.GetChildAt(i), path + "/" + std::to_string(i));
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

// Each case lays out alike kept and from scratch, at every scale, in both
// directions.
PlacementCase const kPlacementCases[] = {
        {"a scrolling column: the rows below the changed one move", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         NoRow, NoLeaf, 5, 1, {1.7f, 2.35f}, -1},
        {"a scrolling column where the first row changes", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         NoLeaf, 0, 2, {0.6f, 1.15f}, -1},
        {"a scrolling column where the last row shrinks", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         NoLeaf, kRows - 1, 0, {-0.9f, -1.3f}, -1},
        {"a column of fixed height", NoColumn, NoRow, NoLeaf, 6, 0, {2.2f, 1.45f}, -1},
        {"a reversed column", [](LayoutStyle& s) { s.flexDirection = Direction::ColumnReverse; }, NoRow, NoLeaf, 4, 1,
         {1.1f, 0.85f}, -1},
        {"rows that wrap", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int) { s.flexWrap = Wrap::Wrap; }, NoLeaf, 3, 2, {31.7f, 0.4f}, -1},
        {"reversed rows aligned to the end", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int)
         {
             s.flexDirection = Direction::RowReverse;
             s.alignItems = Align::End;
         },
         NoLeaf, 7, 0, {3.3f, 2.05f}, -1},
        {"growing boxes held by their limits",
         [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         [](LayoutStyle& s, int, int l)
         {
             s.flexGrow = static_cast<float>(l) * 0.5f;
             if (l == 0)
                 s.maxWidth = LayoutLength::Points(22.5f);
             if (l == 2)
                 s.minWidth = LayoutLength::Points(37.25f);
         },
         8, 2, {4.1f, 1.9f}, -1},
        {"a column of fixed height whose rows share the space left", NoColumn,
         [](LayoutStyle& s, int r) { s.flexGrow = static_cast<float>(r % 3) * 0.75f; }, NoLeaf, 5, 1, {1.2f, 2.65f},
         -1},
        {"boxes that must shrink", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         [](LayoutStyle& s, int, int l) { s.flexBasis = LayoutLength::Points(70.0f + 3.5f * static_cast<float>(l)); }, 2,
         1, {0.0f, 3.6f}, -1},
        {"boxes in percent, with margins, in padded rows", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int r) { s.margin = {1.5f, 0.75f * static_cast<float>(r % 3), 2.25f, 1.0f}; },
         [](LayoutStyle& s, int, int l)
         {
             s.width = LayoutLength::Percent(12.5f + 6.0f * static_cast<float>(l));
             s.margin = {0.5f, 1.25f, 0.25f, 0.5f};
         },
         9, 0, {0.0f, 2.7f}, -1},
        {"stretched rows of a fixed height", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int) { s.alignItems = Align::Stretch; },
         [](LayoutStyle& s, int, int l)
         {
             if (l == 1)
                 s.height = LayoutLength::Points(9.5f);
         },
         10, 0, {1.3f, 0.0f}, -1},
        {"a baseline row", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int) { s.alignItems = Align::Baseline; }, NoLeaf, 4, 2, {0.8f, 1.6f}, -1},
        {"wrapping text that takes another line", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int) { s.flexWrap = Wrap::NoWrap; }, NoLeaf, 6, 0, {14.3f, 0.0f}, 6},
        {"a box with a relative offset", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         [](LayoutStyle& s, int r, int l)
         {
             if (r == 9 && l == 1)
             {
                 s.position = Position::Relative;
                 s.left = LayoutLength::Points(3.25f);
                 s.top = LayoutLength::Points(1.5f);
             }
         },
         5, 0, {0.9f, 1.75f}, -1},
            {"a second row that grows below the changed one", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         NoRow, NoLeaf, 3, 1, {1.35f, 2.6f}, -1, 9},
        {"hidden rows below the change, and the changed row hidden",
         [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf, 4, 2, {0.7f, 2.45f}, -1, -1,
         [](Node& root)
         {
             for (u64 r : {4u, 5u, 7u, 11u})
                 root.GetChildAt(r)->SetVisible(false);
         }},
        {"a hidden column", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf, 2, 0,
         {1.15f, 1.05f}, -1, -1, [](Node& root) { root.SetVisible(false); }},
        {"rows out of the display between the moved ones", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
         [](LayoutStyle& s, int r)
         {
             if (r == 7 || r == 10)
                 s.display = Display::None;
         },
         NoLeaf, 5, 1, {0.95f, 1.55f}, -1},
        {"rows with margins and a gap between them",
         [](LayoutStyle& s)
         {
             s.overflowY = Overflow::Scroll;
             s.rowGap = 1.75f;
         },
         [](LayoutStyle& s, int r) { s.margin = {0.5f * static_cast<float>(r % 2), 1.25f, 0.0f, 0.5f}; }, NoLeaf, 3, 0,
         {0.5f, 1.35f}, -1},
        {"a reversed scrolling column", [](LayoutStyle& s)
         {
             s.overflowY = Overflow::Scroll;
             s.flexDirection = Direction::ColumnReverse;
         },
         NoRow, NoLeaf, 6, 1, {1.6f, 0.9f}, -1},
        {"a column that wraps into a second", [](LayoutStyle& s)
         {
             s.flexWrap = Wrap::Wrap;
             s.height = LayoutLength::Points(140.0f);
         },
         NoRow, NoLeaf, 2, 2, {0.85f, 3.1f}, -1},
        {"a column of rows centred across it", [](LayoutStyle& s)
         {
             s.overflowY = Overflow::Scroll;
             s.alignItems = Align::Center;
         },
         NoRow, NoLeaf, 4, 0, {2.3f, 2.2f}, -1},
        {"a column as high as its rows", [](LayoutStyle& s) { s.height = LayoutLength{}; }, NoRow, NoLeaf, 5, 1,
         {1.4f, 1.85f}, -1},
        {"a box that grows across only, in a column as high as its rows",
         [](LayoutStyle& s) { s.height = LayoutLength{}; }, NoRow, NoLeaf, 5, 0, {1.6f, 0.0f}, -1, 10},
        {"every row's box grows, in a column as high as its rows", [](LayoutStyle& s) { s.height = LayoutLength{}; },
         NoRow, NoLeaf, 0, 1, {1.05f, 0.95f}, -1, -1, nullptr, true},
        {"every row's box grows, in a scrolling column", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow,
         NoLeaf, 0, 2, {0.75f, 1.25f}, -1, -1, nullptr, true},
        {"every row's box grows across only, in a column as high as its rows",
         [](LayoutStyle& s) { s.height = LayoutLength{}; }, NoRow, NoLeaf, 0, 0, {2.15f, 0.0f}, -1, -1, nullptr, true},
        {"every row's box grows, in a column of fixed height whose rows share the space left", NoColumn,
         [](LayoutStyle& s, int r) { s.flexGrow = static_cast<float>(r % 3) * 0.75f; }, NoLeaf, 0, 1, {0.65f, 1.7f},
         -1, -1, nullptr, true},
        {"every row's wrapping text grows, with hidden rows", [](LayoutStyle& s) { s.height = LayoutLength{}; },
         [](LayoutStyle& s, int r)
         {
             if (r == 3 || r == 8)
                 s.display = Display::None;
         },
         NoLeaf, 0, 0, {9.6f, 0.0f}, 6, -1, nullptr, true},
};

float const kScales[] = {1.0f, 1.25f, 1.5f, 2.0f};

TEST(FlexPlacement, KeptPlacementMatchesTheTreeFromScratchExactly)
{
    for (PlacementCase const& c : kPlacementCases)
    {
        for (float scale : kScales)
        {
            for (bool rightToLeft : {false, true})
            {
                std::string const what = std::string(c.what) + " at scale " + std::to_string(scale) +
                                         (rightToLeft ? ", right to left" : "");
                core::RefPtr<LayoutBox> kept = BuildTree(c, scale, rightToLeft, 0);
                kept->UpdateLayout();
                for (int step = 1; step <= 3; ++step)
                {
                    GrowChanged(c, *kept, step);
                    kept->UpdateLayout();
                    core::RefPtr<LayoutBox> fresh = BuildTree(c, scale, rightToLeft, step);
                    fresh->UpdateLayout();
                    EXPECT_TRUE(SameExactly(*kept, *fresh, "root")) << what << ", step " << step;
                }
            }
        }
    }
}

// A column laid out under another width in between: what changed in it
// meanwhile, laid out then, is still seen when the first width comes back,
// as in the column built from scratch. Each step changes another row; the
// widths lie on every pixel grid, so that a measure and an arrangement ask
// the column alike.
TEST(FlexPlacement, AColumnBackUnderAWidthItHadSeesTheChangesMadeMeanwhile)
{
    PlacementCase const column{"a column as wide as its place",
                               [](LayoutStyle& s) { s.width = LayoutLength{}; },
                               NoRow,
                               NoLeaf,
                               5,
                               1,
                               {1.4f, 1.85f},
                               -1,
                               10};
    auto place = [](core::RefPtr<LayoutBox> const& tree, float scale, float width)
    {
        core::RefPtr<LayoutBox> outer = MakeBox();
        outer->scale = scale;
        LayoutStyle os;
        os.width = LayoutLength::Points(width);
        outer->SetLayoutStyle(os);
        outer->AddChild(tree.Get());
        return outer;
    };
    for (float scale : kScales)
    {
        core::RefPtr<LayoutBox> const keptColumn = BuildTree(column, scale, false, 0);
        core::RefPtr<LayoutBox> const kept = place(keptColumn, scale, 180.0f);
        kept->UpdateLayout();
        for (int step = 1; step <= 4; ++step)
        {
            float const width = step % 2 == 1 ? 152.0f : 180.0f;
            LayoutStyle os = kept->GetLayoutStyle();
            os.width = LayoutLength::Points(width);
            kept->SetLayoutStyle(os);
            GrowChanged(column, *keptColumn, step);
            kept->UpdateLayout();
            core::RefPtr<LayoutBox> const freshColumn = BuildTree(column, scale, false, step);
            core::RefPtr<LayoutBox> const fresh = place(freshColumn, scale, width);
            fresh->UpdateLayout();
            EXPECT_TRUE(SameExactly(*kept, *fresh, "outer")) << "scale " << scale << ", step " << step;
        }
    }
}

// What a layout leaves on every node for drawing and accessibility, with
// the boxes.
::testing::AssertionResult SameMarks(Node const& a, Node const& b, std::string const& path)
{
    if (a.NeedsRedraw() != b.NeedsRedraw() || a.IsAccessDirty() != b.IsAccessDirty() ||
        a.HasAccessDirtyDescendant() != b.HasAccessDirtyDescendant())
        return ::testing::AssertionFailure()
               << "node " << path << ": redraw " << a.NeedsRedraw() << ", access " << a.IsAccessDirty() << ", below "
               << a.HasAccessDirtyDescendant() << " against " << b.NeedsRedraw() << ", " << b.IsAccessDirty() << ", "
               << b.HasAccessDirtyDescendant();
    core::Float2 const pa = a.GetPosition(), pb = b.GetPosition();
    if (pa.x != pb.x || pa.y != pb.y || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return ::testing::AssertionFailure() << "node " << path << ": boxes differ";
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "node " << path << ": child counts differ";
    for (u64 i = 0; i < a.ChildCount(); ++i)
    {
        ::testing::AssertionResult const same =
            SameMarks(*a.GetChildAt(i), *b.GetChildAt(i), path + "/" + std::to_string(i));
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

void ClearMarks(Node& node)
{
    node.ClearNeedsRedraw();
    node.ClearAccessMarks();
    for (u64 i = 0; i < node.ChildCount(); ++i)
        ClearMarks(*node.GetChildAt(i));
}

// The scene changes a layout counts.
u64 LayOut(Node& root)
{
    u64 const before = Node::SceneChangeCount();
    root.UpdateLayout();
    return Node::SceneChangeCount() - before;
}

// Rows of the node's own kind move without the calls a move makes; rows of
// another kind move through them. Both leave the same boxes, marks and
// count of scene changes.
TEST(FlexPlacement, QuietMovesMarkTheTreeAsHeardMovesDo)
{
    for (PlacementCase const& c : kPlacementCases)
    {
        for (float scale : kScales)
        {
            for (bool rightToLeft : {false, true})
            {
                std::string const what =
                    std::string(c.what) + " at scale " + std::to_string(scale) + (rightToLeft ? ", right to left" : "");
                core::RefPtr<LayoutBox> quiet = BuildTree(c, scale, rightToLeft, 0);
                core::RefPtr<LayoutBox> heard = BuildTree(c, scale, rightToLeft, 0, true);
                quiet->UpdateLayout();
                heard->UpdateLayout();
                for (int step = 1; step <= 3; ++step)
                {
                    ClearMarks(*quiet);
                    ClearMarks(*heard);
                    GrowChanged(c, *quiet, step);
                    GrowChanged(c, *heard, step);
                    u64 const quietChanges = LayOut(*quiet);
                    u64 const heardChanges = LayOut(*heard);
                    EXPECT_TRUE(SameMarks(*quiet, *heard, "root")) << what << ", step " << step;
                    EXPECT_EQ(quietChanges, heardChanges) << what << ", step " << step;
                }
            }
        }
    }
}

// A listener on one moved row hears where every row is as it is told, and
// what it changes reaches the rows moved after it as it would if every
// row were heard.
TEST(FlexPlacement, AListenerOnAMovedRowChangesWhatTheRowsAfterItDo)
{
    constexpr u64 kHeard = 6;
    struct ListenerCase
    {
        char const* what;
        void (*act)(Node& root, std::vector<std::string>& log);
    };
    ListenerCase const cases[] = {
        {"only listens", [](Node&, std::vector<std::string>&) {}},
        {"clears the column's marks", [](Node& root, std::vector<std::string>&) { ClearMarks(root); }},
        {"hides the next row",
         [](Node& root, std::vector<std::string>&) { root.GetChildAt(kHeard + 1)->SetVisible(false); }},
        {"hides the column", [](Node& root, std::vector<std::string>&) { root.SetVisible(false); }},
        {"grows a box further down and asks for layout",
         [](Node& root, std::vector<std::string>& log)
         {
             auto& box = static_cast<LayoutBox&>(*root.GetChildAt(kHeard + 3)->GetChildAt(0));
             box.content.y += 2.25f;
             box.RequestLayout();
             log.push_back("asked");
         }},
    };
    PlacementCase const column{"a scrolling column",
                               [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; },
                               NoRow,
                               NoLeaf,
                               2,
                               1,
                               {1.45f, 2.15f},
                               -1};
    for (ListenerCase const& lc : cases)
    {
        for (float scale : kScales)
        {
            std::string const what = std::string(lc.what) + " at scale " + std::to_string(scale);
            auto build = [&](bool heardRows, std::vector<std::string>& log)
            {
                core::RefPtr<LayoutBox> root = BuildTree(column, scale, false, 0, heardRows);
                root->UpdateLayout();
                Node* const row = root->GetChildAt(kHeard);
                Node* const tree = root.Get();
                ListenerCase const* const act = &lc;
                row->AddEventListener(EventType::PositionChange,
                                      [&log, tree, act](Event const&)
                                      {
                                          std::string line = "moved:";
                                          for (u64 r = 0; r < tree->ChildCount(); ++r)
                                              line += " " + std::to_string(tree->GetChildAt(r)->GetY());
                                          log.push_back(line);
                                          act->act(*tree, log);
                                      });
                ClearMarks(*root);
                return root;
            };
            std::vector<std::string> quietLog, heardLog;
            core::RefPtr<LayoutBox> quiet = build(false, quietLog);
            core::RefPtr<LayoutBox> heard = build(true, heardLog);
            GrowChanged(column, *quiet, 1);
            GrowChanged(column, *heard, 1);
            u64 const quietChanges = LayOut(*quiet);
            u64 const heardChanges = LayOut(*heard);
            EXPECT_FALSE(heardLog.empty()) << what;
            EXPECT_EQ(quietLog, heardLog) << what;
            EXPECT_TRUE(SameMarks(*quiet, *heard, "root")) << what;
            EXPECT_EQ(quietChanges, heardChanges) << what;
            // Whatever was asked for is laid out as the tree from scratch.
            quiet->UpdateLayout();
            heard->UpdateLayout();
            EXPECT_TRUE(SameExactly(*quiet, *heard, "root")) << what;
        }
    }
}

// Rows drawn before they move give the scene root the same damage, in the
// same order, whether their moves are quiet or heard; so do the undrawn
// rows above the view.
TEST(FlexPlacement, QuietMovesDamageAsHeardMovesDo)
{
    for (float scale : {1.0f, 1.5f})
    {
        auto frame = [&](bool heardRows)
        {
            auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
            auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
            root->SetDisplayScale(scale);
            root->SetViewportSize({180.0f * scale, 40.0f * scale});
            root->SetClipChildren(true);
            LayoutStyle cs;
            cs.width = LayoutLength::Points(180.0f);
            cs.height = LayoutLength::Points(40.0f);
            cs.overflowY = Overflow::Scroll;
            root->SetLayoutStyle(cs);
            NodeBox painted;
            painted.background = core::Color(0.2f, 0.4f, 0.6f, 1.0f);
            std::vector<LayoutBox*> changed;
            for (int r = 0; r < kRows; ++r)
            {
                core::RefPtr<Node> line = heardRows
                                              ? core::RefPtr<Node>(core::MakeRef<HeardRow>(core::DefaultAllocator()))
                                              : core::MakeRef<Node>(core::DefaultAllocator());
                LayoutStyle rs;
                rs.flexDirection = Direction::Row;
                rs.columnGap = 2.5f;
                rs.alignItems = Align::Center;
                line->SetLayoutStyle(rs);
                line->SetBox(painted, false);
                for (int l = 0; l < 3; ++l)
                {
                    LayoutBox* box = AddBox(*line, StartContent(r, l));
                    box->SetBox(painted, false);
                    if (r == 0 && l == 1)
                        changed.push_back(box);
                }
                root->AddChild(line.Get());
            }
            // The first rows below the change are far enough above the view
            // to be left undrawn; the rest were drawn.
            root->UpdateLayout();
            root->SetScrollOffset({0.0f, 60.0f});
            std::vector<Rect> damage;
            for (int f = 0; f < 4; ++f)
            {
                if (f >= 2)
                {
                    changed[0]->content.y += 1.35f;
                    changed[0]->RequestLayout();
                }
                root->UpdateLayout();
                testing::DrawFixture d;
                root->DrawFrame(d.ctx);
                if (f >= 2)
                {
                    for (Rect const& r : root->GetLastDamage())
                        damage.push_back(r);
                    damage.push_back(root->GetLastDamageBounds());
                }
            }
            return damage;
        };
        std::vector<Rect> const quiet = frame(false);
        std::vector<Rect> const heard = frame(true);
        // The moved rows in view were damaged where they were.
        EXPECT_GT(heard.size(), 4u) << "scale " << scale;
        ASSERT_EQ(quiet.size(), heard.size()) << "scale " << scale;
        for (u64 i = 0; i < quiet.size(); ++i)
            EXPECT_TRUE(quiet[i] == heard[i]) << "scale " << scale << ", rectangle " << i;
    }
}

// A new pixel grid snaps every kept box again: nothing placed on the old
// grid survives the change of scale.
TEST(FlexPlacement, KeptPlacementFollowsANewPixelScale)
{
    PlacementCase const c{"a scrolling column", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf, 3,
                          1, {1.45f, 2.15f}, -1};
    core::RefPtr<LayoutBox> kept = BuildTree(c, 1.5f, false, 0);
    kept->UpdateLayout();
    GrowChanged(c, *kept, 1);
    kept->UpdateLayout();
    kept->scale = 1.25f;
    kept->RequestLayoutTree();
    kept->UpdateLayout();
    GrowChanged(c, *kept, 2);
    kept->UpdateLayout();
    core::RefPtr<LayoutBox> fresh = BuildTree(c, 1.25f, false, 2);
    fresh->UpdateLayout();
    EXPECT_TRUE(SameExactly(*kept, *fresh, "root"));
}

// The column's width as laid out from now on.
void SetColumnWidth(Node& root, float width)
{
    LayoutStyle s = root.GetLayoutStyle();
    s.width = LayoutLength::Points(width);
    root.SetLayoutStyle(s);
}

// A container measured under a few constraints keeps a run for each, and
// takes the one asked for back in place of its own; after a whole-tree
// request a run taken back is asked of the children again, and stands only
// if they answer as before. Widths that come round again, with boxes
// changed under whole-tree requests or their own between them, leave every
// box, and the column's extent, where the same tree built from scratch at
// that width puts them.
TEST(FlexPlacement, KeptRunsTakenBackLayOutAsTheTreeFromScratch)
{
    // A width held for a frame or two is laid out under the runs of the
    // frame before; one come back after others finds its runs gone.
    float const widths[] = {180.5f, 180.5f, 180.5f, 152.25f, 152.25f, 211.0f, 180.5f, 180.5f, 97.75f, 97.75f, 97.75f};
    for (PlacementCase const& c : kPlacementCases)
    {
        for (float scale : kScales)
        {
            for (bool rightToLeft : {false, true})
            {
                std::string const what =
                    std::string(c.what) + " at scale " + std::to_string(scale) + (rightToLeft ? ", right to left" : "");
                core::RefPtr<LayoutBox> kept = BuildTree(c, scale, rightToLeft, 0);
                SetColumnWidth(*kept, widths[0]);
                kept->UpdateLayout();
                int steps = 0;
                for (u64 frame = 1; frame < std::size(widths); ++frame)
                {
                    SetColumnWidth(*kept, widths[frame]);
                    // A box changed and the whole tree asked; a box that asks
                    // itself; only the width.
                    if (frame % 3 == 1)
                    {
                        GrowChanged(c, *kept, ++steps, false);
                        kept->RequestLayoutTree();
                    }
                    else if (frame % 3 == 2)
                        GrowChanged(c, *kept, ++steps);
                    kept->UpdateLayout();
                    core::RefPtr<LayoutBox> fresh = BuildTree(c, scale, rightToLeft, steps);
                    SetColumnWidth(*fresh, widths[frame]);
                    fresh->UpdateLayout();
                    EXPECT_TRUE(SameExactly(*kept, *fresh, "root")) << what << ", frame " << frame;
                    EXPECT_EQ(kept->GetContentExtent().x, fresh->GetContentExtent().x) << what << ", frame " << frame;
                    EXPECT_EQ(kept->GetContentExtent().y, fresh->GetContentExtent().y) << what << ", frame " << frame;
                }
            }
        }
    }
}

// A container without children lays out as one whose only child is out of
// the display: no extent, or the content width when it scrolls from the
// right.
TEST(FlexPlacement, ChildlessContainerLaysOutAsOneWithNothingShown)
{
    struct Case
    {
        bool rightToLeft;
        Overflow overflowX;
    };
    Case const cases[] = {{false, Overflow::Visible}, {true, Overflow::Visible}, {false, Overflow::Scroll},
                          {true, Overflow::Scroll}, {true, Overflow::Auto}};
    for (Case const& c : cases)
    {
        auto build = [&](bool hiddenChild)
        {
            core::RefPtr<LayoutBox> root = MakeBox();
            root->rightToLeft = c.rightToLeft;
            LayoutStyle s;
            s.width = LayoutLength::Points(120.0f);
            s.height = LayoutLength::Points(40.0f);
            s.overflowX = c.overflowX;
            root->SetLayoutStyle(s);
            root->SetPadding({3.0f, 2.0f, 5.0f, 1.0f});
            if (hiddenChild)
                AddBox(*root, {30.0f, 10.0f}, [](LayoutStyle& cs) { cs.display = Display::None; });
            root->UpdateLayout();
            return root;
        };
        core::RefPtr<LayoutBox> const childless = build(false);
        core::RefPtr<LayoutBox> const reference = build(true);
        std::string const what = std::string(c.rightToLeft ? "right to left" : "left to right") + ", overflow " +
                                 std::to_string(static_cast<int>(c.overflowX));
        EXPECT_EQ(childless->GetContentExtent().x, reference->GetContentExtent().x) << what;
        EXPECT_EQ(childless->GetContentExtent().y, reference->GetContentExtent().y) << what;
        EXPECT_EQ(childless->GetScrollRange().x, reference->GetScrollRange().x) << what;
        // The content box is 112 wide; it counts only when scrolling from
        // the right.
        bool const fromRight = c.rightToLeft && c.overflowX != Overflow::Visible;
        EXPECT_EQ(childless->GetContentExtent().x, fromRight ? 112.0f : 0.0f) << what;
        EXPECT_EQ(childless->GetContentExtent().y, 0.0f) << what;
    }
}

} // namespace
} // namespace foundation::gui::flex_placement
