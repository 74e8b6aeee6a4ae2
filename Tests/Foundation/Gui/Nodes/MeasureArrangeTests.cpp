// The node's two layout passes: measuring with its cache, arranging on the
// pixel grid, the dirty marks and the default container layout.
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::AddBox;
using testing::BoundsOf;
using testing::LayoutBox;
using testing::MakeBox;
using testing::MakeContainer;
using testing::SameRect;

struct MeasureCase
{
    char const* what;
    void (*setup)(LayoutBox&);
    LayoutConstraints constraints;
    core::Float2 expected;
};

void SetStyle(LayoutBox& box, void (*edit)(LayoutStyle&))
{
    LayoutStyle style = box.GetLayoutStyle();
    edit(style);
    box.SetLayoutStyle(style);
}

TEST(MeasureArrange, MeasureTable)
{
    LayoutConstraints const free;
    LayoutConstraints fixed300;
    fixed300.min = {300.0f, 0.0f};
    fixed300.fixedWidth = true;
    LayoutConstraints max300;
    max300.max = {300.0f, 1e30f};
    MeasureCase const cases[] = {
        {"aspect ratio from the height",
         [](LayoutBox& b) { SetStyle(b, [](LayoutStyle& s) { s.aspectRatio = 2.0f; s.height = LayoutLength::Points(100.0f); }); },
         free, {200.0f, 100.0f}},
        {"aspect ratio, content box with padding",
         [](LayoutBox& b)
         {
             SetStyle(b, [](LayoutStyle& s)
                      {
                          s.aspectRatio = 2.0f;
                          s.height = LayoutLength::Points(100.0f);
                          s.boxSizing = BoxSizing::ContentBox;
                      });
             b.SetPadding({10.0f, 10.0f, 10.0f, 10.0f});
         },
         free, {220.0f, 120.0f}},
        {"explicit width passes the maximum",
         [](LayoutBox& b) { SetStyle(b, [](LayoutStyle& s) { s.width = LayoutLength::Points(500.0f); }); }, max300,
         {500.0f, 10.0f}},
        {"a fixed width wins over the explicit one",
         [](LayoutBox& b) { SetStyle(b, [](LayoutStyle& s) { s.width = LayoutLength::Points(500.0f); }); }, fixed300,
         {300.0f, 10.0f}},
        {"the minimum wins over a smaller maximum",
         [](LayoutBox& b)
         {
             SetStyle(b, [](LayoutStyle& s)
                      {
                          s.minWidth = LayoutLength::Points(80.0f);
                          s.maxWidth = LayoutLength::Points(40.0f);
                      });
         },
         free, {80.0f, 10.0f}},
        {"a percentage without base is auto",
         [](LayoutBox& b) { SetStyle(b, [](LayoutStyle& s) { s.width = LayoutLength::Percent(50.0f); }); }, free,
         {30.0f, 10.0f}},
        {"display none",
         [](LayoutBox& b) { SetStyle(b, [](LayoutStyle& s) { s.display = Display::None; }); }, free, {0.0f, 0.0f}},
        {"content limited by the maximum, rounded up to the grid",
         [](LayoutBox& b) { b.content = {30.2f, 10.0f}; }, max300, {31.0f, 10.0f}},
    };
    for (MeasureCase const& c : cases)
    {
        auto box = MakeBox({30.0f, 10.0f});
        c.setup(*box);
        core::Float2 const size = box->Measure(c.constraints);
        EXPECT_FLOAT_EQ(size.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(size.y, c.expected.y) << c.what;
        EXPECT_EQ(box->MeasureCacheCount(), 1) << c.what;
    }
}

TEST(MeasureArrange, CacheAnswersAndEvictsInTurn)
{
    auto box = MakeBox({30.0f, 10.0f});
    auto offer = [](float w)
    {
        LayoutConstraints c;
        c.max = {w, 1e30f};
        return c;
    };
    for (int i = 0; i < 4; ++i)
        box->Measure(offer(100.0f + i));
    box->Measure(offer(100.0f));
    EXPECT_EQ(box->contentMeasures, 4) << "a repeated constraint is answered from the cache";
    // Each further distinct constraint replaces the oldest entry: 0, 1, 2, 3.
    for (int i = 0; i < 4; ++i)
    {
        box->Measure(offer(200.0f + i));
        EXPECT_EQ(box->MeasureCacheEntry(static_cast<u32>(i)).constraints.max.x, 200.0f + i) << i;
        if (i < 3)
        {
            EXPECT_EQ(box->MeasureCacheEntry(static_cast<u32>(i + 1)).constraints.max.x, 101.0f + i) << i;
        }
    }
    box->RequestLayout();
    EXPECT_EQ(box->MeasureCacheCount(), 0);
}

// Sequences of measures against a plain model of the cache: an entry asked
// exactly as now answers; else the first differing only in the height's
// base answers, under a width base and with no relative height, taking the
// width base for the padding; else the box measures as a fresh twin of the
// same width base does.
TEST(MeasureArrange, CacheAnswersAsItsModel)
{
    struct Ask
    {
        float maxWidth;
        core::Float2 base;
    };
    struct CacheCase
    {
        char const* what;
        bool relativeHeight;
        std::vector<Ask> asks;
    };
    CacheCase const cases[] = {
        {"another height base answers and takes the width base",
         false,
         {{300.0f, {100.0f, 50.0f}}, {300.0f, {200.0f, 50.0f}}, {300.0f, {100.0f, 60.0f}}, {300.0f, {200.0f, 70.0f}}}},
        {"a relative height asks again",
         true,
         {{300.0f, {100.0f, 50.0f}}, {300.0f, {100.0f, 60.0f}}, {300.0f, {100.0f, 50.0f}}, {300.0f, {100.0f, 60.0f}}}},
        {"without a width base every height base asks again",
         false,
         {{300.0f, {-1.0f, 50.0f}}, {300.0f, {-1.0f, 60.0f}}, {300.0f, {-1.0f, 50.0f}}, {300.0f, {100.0f, 50.0f}}}},
        {"the first of several entries answers, past evictions",
         false,
         {{300.0f, {100.0f, 10.0f}},
          {250.0f, {100.0f, 10.0f}},
          {300.0f, {150.0f, 10.0f}},
          {200.0f, {100.0f, 10.0f}},
          {150.0f, {100.0f, 10.0f}},
          {300.0f, {150.0f, 30.0f}},
          {300.0f, {100.0f, 40.0f}},
          {250.0f, {100.0f, 20.0f}},
          {300.0f, {-1.0f, 10.0f}},
          {200.0f, {100.0f, 90.0f}}}},
    };
    auto setUp = [](LayoutBox& box, bool relativeHeight)
    {
        box.SetPaddingPercent({10.0f, 0.0f, 10.0f, 0.0f});
        if (relativeHeight)
            SetStyle(box, [](LayoutStyle& s) { s.height = LayoutLength::Percent(50.0f); });
    };
    for (CacheCase const& c : cases)
    {
        auto box = MakeBox({30.0f, 10.0f});
        setUp(*box, c.relativeHeight);
        struct Entry
        {
            LayoutConstraints constraints;
            core::Float2 size;
        };
        std::vector<Entry> model;
        u64 next = 0;
        float widthBase = -1.0f;
        for (u64 step = 0; step < c.asks.size(); ++step)
        {
            LayoutConstraints asked;
            asked.max = {c.asks[step].maxWidth, 1e30f};
            asked.percentBase = c.asks[step].base;
            Entry const* answer = nullptr;
            for (Entry const& e : model)
            {
                if (answer == nullptr && e.constraints == asked)
                    answer = &e;
            }
            if (answer == nullptr && asked.percentBase.x >= 0.0f && !c.relativeHeight)
            {
                for (Entry const& e : model)
                {
                    LayoutConstraints other = e.constraints;
                    other.percentBase.y = asked.percentBase.y;
                    if (answer == nullptr && other == asked)
                        answer = &e;
                }
                if (answer != nullptr)
                    widthBase = asked.percentBase.x;
            }
            core::Float2 expected;
            if (answer != nullptr)
                expected = answer->size;
            else
            {
                // Without a width base of its own the box keeps the last one.
                auto twin = MakeBox({30.0f, 10.0f});
                setUp(*twin, c.relativeHeight);
                if (widthBase >= 0.0f)
                {
                    LayoutConstraints primed;
                    primed.percentBase = {widthBase, -1.0f};
                    twin->Measure(primed);
                    twin->RequestLayout();
                }
                expected = twin->Measure(asked);
                if (asked.percentBase.x >= 0.0f)
                    widthBase = asked.percentBase.x;
                if (model.size() < 4)
                    model.push_back({asked, expected});
                else
                {
                    model[next] = {asked, expected};
                    next = (next + 1) % 4;
                }
            }
            int const before = box->contentMeasures;
            core::Float2 const size = box->Measure(asked);
            std::string const what = std::string(c.what) + ", ask " + std::to_string(step);
            EXPECT_EQ(size.x, expected.x) << what;
            EXPECT_EQ(size.y, expected.y) << what;
            EXPECT_EQ(box->contentMeasures - before, answer != nullptr ? 0 : 1) << what;
            EXPECT_EQ(box->GetPadding().left, widthBase > 0.0f ? widthBase * 0.1f : 0.0f) << what;
        }
    }
}

// Borders, padding and padding against the width base around the content,
// as the box's own chrome sums them, with a size of its own or without.
TEST(MeasureArrange, MeasureAddsTheChromeAsTheBoxSumsIt)
{
    struct ChromeCase
    {
        char const* what;
        vg::BorderWidths borders;
        Thickness padding;
        Thickness paddingPercent;
        float widthBase;
        bool ownWidth;
    };
    ChromeCase const cases[] = {
        {"borders alone", {1.5f, 2.25f, 3.0f, 0.75f}, {}, {}, -1.0f, false},
        {"padding alone", {}, {4.0f, 0.3f, 2.0f, 0.7f}, {}, 200.0f, false},
        {"padding against the width base",
         {0.5f, 0.0f, 0.25f, 1.0f},
         {1.0f, 2.0f, 3.0f, 4.0f},
         {7.0f, 3.0f, 1.1f, 2.9f},
         130.0f,
         false},
        {"padding percentages without a width base",
         {},
         {1.0f, 2.0f, 3.0f, 4.0f},
         {7.0f, 3.0f, 1.1f, 2.9f},
         -1.0f,
         false},
        {"one side of percentages", {0.1f, 0.2f, 0.3f, 0.4f}, {}, {0.0f, 0.0f, 3.3f, 0.0f}, 77.7f, false},
        {"a content-box width of its own",
         {1.5f, 2.25f, 3.0f, 0.75f},
         {1.0f, 2.0f, 3.0f, 4.0f},
         {7.0f, 3.0f, 1.1f, 2.9f},
         130.0f,
         true},
    };
    for (ChromeCase const& c : cases)
    {
        auto box = MakeBox({30.0f, 10.0f});
        NodeBox look = box->GetBox();
        look.borderWidths = c.borders;
        box->SetBox(look, false);
        box->SetPadding(c.padding);
        box->SetPaddingPercent(c.paddingPercent);
        if (c.ownWidth)
        {
            SetStyle(*box,
                     [](LayoutStyle& s)
                     {
                         s.width = LayoutLength::Points(50.0f);
                         s.boxSizing = BoxSizing::ContentBox;
                     });
        }
        LayoutConstraints asked;
        asked.percentBase = {c.widthBase, -1.0f};
        core::Float2 const size = box->Measure(asked);
        Thickness const ch = box->GetChrome();
        EXPECT_EQ(size.x, (c.ownWidth ? 50.0f : 30.0f) + (ch.left + ch.right)) << c.what;
        EXPECT_EQ(size.y, 10.0f + (ch.top + ch.bottom)) << c.what;
    }
}

// Border widths reach layout from each box set, a later one replacing an
// earlier one: a 30 x 10 content with borders of 1 (top), 2 (right),
// 3 (bottom) and 4 (left) measures 36 x 14, and its content box inside an
// arrangement of that size starts at (4, 1) and is 30 x 10 again.
// Percentage padding resolves against the containing block's width, as in
// CSS: a box of 10 % padding, stretched across a root that goes from 400 to
// 200 and back, places its stretched child 40, 20 and 40 from its edge and
// reads that padding back, whether or not its measure comes from its cache.
TEST(MeasureArrange, PercentPaddingFollowsTheContainerBackToAnEarlierWidth)
{
    auto root = MakeContainer(400.0f, 100.0f, [](LayoutStyle&) {});
    LayoutBox* padded = AddBox(*root, {0.0f, 0.0f});
    padded->SetPaddingPercent({10.0f, 0.0f, 0.0f, 0.0f});
    LayoutBox* leaf = AddBox(*padded, {30.0f, 10.0f});
    for (float const width : {400.0f, 200.0f, 400.0f, 200.0f, 300.0f, 400.0f})
    {
        LayoutStyle style = root->GetLayoutStyle();
        style.width = LayoutLength::Points(width);
        root->SetLayoutStyle(style);
        root->UpdateLayout();
        EXPECT_FLOAT_EQ(padded->GetPadding().left, 0.1f * width) << "root " << width;
        EXPECT_TRUE(SameRect(BoundsOf(*leaf), Rect(0.1f * width, 0.0f, 0.9f * width, 10.0f))) << "root " << width;
    }
}

TEST(MeasureArrange, EachBoxSetGivesLayoutItsBorderWidths)
{
    struct BorderCase
    {
        vg::BorderWidths borders;
        core::Float2 measured;
        Rect content;
    };
    BorderCase const cases[] = {
        {{1.0f, 2.0f, 3.0f, 4.0f}, {36.0f, 14.0f}, Rect(4.0f, 1.0f, 30.0f, 10.0f)},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {30.0f, 10.0f}, Rect(0.0f, 0.0f, 30.0f, 10.0f)},
        {{5.0f, 0.0f, 0.0f, 2.0f}, {32.0f, 15.0f}, Rect(2.0f, 5.0f, 30.0f, 10.0f)},
    };
    auto box = MakeBox({30.0f, 10.0f});
    for (BorderCase const& c : cases)
    {
        NodeBox look = box->GetBox();
        look.borderWidths = c.borders;
        box->SetBox(look, false);
        // Setting a box asks for no layout of its own.
        box->RequestLayout();
        box->UpdateLayout();
        EXPECT_EQ(box->GetSize().x, c.measured.x);
        EXPECT_EQ(box->GetSize().y, c.measured.y);
        EXPECT_TRUE(SameRect(box->GetContentBounds(), c.content));
        EXPECT_EQ(box->BaselineAt(c.measured), c.measured.y - c.borders.bottom);
    }
}

// A child that, measured, asks its own container for a measure under other
// constraints: the run started inside the container's run answers as a
// fresh twin container does, and leaves the outer run's boxes as a tree
// whose child asks nothing.
class AskingBox : public LayoutBox
{
public:
    core::Float2 MeasureContent(core::Float2 available) override
    {
        if (container != nullptr && !asked)
        {
            asked = true;
            answered = container->Measure(question);
        }
        return LayoutBox::MeasureContent(available);
    }

    Node* container = nullptr;
    LayoutConstraints question;
    bool asked = false;
    core::Float2 answered{0.0f, 0.0f};
};

TEST(MeasureArrange, RunInsideItsOwnRunLeavesItAsItWas)
{
    struct NestedCase
    {
        char const* what;
        Direction direction;
        Wrap wrap;
        float askedWidth;
    };
    NestedCase const cases[] = {
        {"a column asked for a narrower measure", Direction::Column, Wrap::NoWrap, 150.0f},
        {"a wrapping row asked for a narrower measure", Direction::Row, Wrap::Wrap, 90.0f},
        {"a row asked for a wider measure", Direction::Row, Wrap::NoWrap, 900.0f},
    };
    for (NestedCase const& c : cases)
    {
        // The tree twice, the second without the question; and the
        // container alone, to answer it.
        std::vector<Rect> boxes[2];
        core::Float2 answered{0.0f, 0.0f};
        core::Float2 expected{0.0f, 0.0f};
        LayoutConstraints question;
        question.max = {c.askedWidth, 1e30f};
        for (int tree = 0; tree < 3; ++tree)
        {
            auto root = MakeBox();
            LayoutStyle style = root->GetLayoutStyle();
            style.width = LayoutLength::Points(400.0f);
            style.flexDirection = c.direction;
            style.flexWrap = c.wrap;
            root->SetLayoutStyle(style);
            AddBox(*root, {120.0f, 20.0f});
            auto asking = core::MakeRef<AskingBox>(core::DefaultAllocator());
            asking->content = {70.0f, 30.0f};
            if (tree == 0)
            {
                asking->container = root.Get();
                asking->question = question;
            }
            root->AddChild(asking.Get());
            AddBox(*root, {230.0f, 10.0f});
            if (tree == 2)
            {
                expected = root->Measure(question);
                continue;
            }
            root->UpdateLayout();
            if (tree == 0)
            {
                EXPECT_TRUE(asking->asked) << c.what;
                answered = asking->answered;
            }
            boxes[tree].push_back(BoundsOf(*root));
            for (u64 i = 0; i < root->ChildCount(); ++i)
                boxes[tree].push_back(BoundsOf(*root->GetChildAt(i)));
        }
        EXPECT_EQ(answered.x, expected.x) << c.what;
        EXPECT_EQ(answered.y, expected.y) << c.what;
        ASSERT_EQ(boxes[0].size(), boxes[1].size()) << c.what;
        for (u64 i = 0; i < boxes[0].size(); ++i)
            EXPECT_TRUE(SameRect(boxes[0][i], boxes[1][i])) << c.what << ", box " << i;
    }
}

TEST(MeasureArrange, ArrangeSnapsEdgesToThePixelGrid)
{
    auto root = MakeBox();
    root->scale = 2.0f;
    root->Arrange(Rect(0.3f, 0.0f, 10.2f, 5.0f));
    // Position 0.5; the right edge 10.5 rounds to 21 device pixels.
    EXPECT_TRUE(SameRect(BoundsOf(*root), Rect(0.5f, 0.0f, 10.0f, 5.0f)));
    EXPECT_FLOAT_EQ(root->GetPixelScale(), 2.0f);
    EXPECT_FALSE(root->IsPlacedByCode()) << "a layout placement is not a placement by code";
    root->Arrange(Rect(-0.25f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(root->GetX(), -0.5f) << "halves round away from zero";
}

// Every edge lands where the library's rounding (halves away from zero) puts
// it on the device grid, bit for bit: whole and signed-zero coordinates, the
// halves either side of them, and values past where floats are all whole.
TEST(MeasureArrange, SnappedEdgesMatchTheLibraryRounding)
{
    float const scales[] = {1.0f, 2.0f, 1.5f, 0.75f};
    float const edges[] = {0.0f,         -0.0f,       3.0f,   -3.0f,      2.5f,       -2.5f,      0.49999997f,
                           -0.49999997f, 7.25f,       -7.75f, 4194304.0f, 4194303.5f, 8388607.0f, 8388608.0f,
                           -8388609.0f,  16777216.0f, 1.0e9f, -1.0e9f,    123.0f,     -123.5f};
    auto bits = [](float v) { return std::bit_cast<u32>(v); };
    for (float scale : scales)
    {
        for (float x : edges)
        {
            for (float width : {0.0f, 2.0f, 0.5f})
            {
                auto box = MakeBox();
                box->scale = scale;
                // From elsewhere: a position equal to the one held (zero to
                // zero of either sign) is not stored again.
                box->Arrange(Rect(50.0f, 50.0f, 1.0f, 1.0f));
                box->Arrange(Rect(x, -x, width, width));
                auto snap = [scale](float v) { return scale == 1.0f ? std::round(v) : std::round(v * scale) / scale; };
                EXPECT_EQ(bits(box->GetX()), bits(snap(x))) << "scale " << scale << ", x " << x;
                EXPECT_EQ(bits(box->GetY()), bits(snap(-x))) << "scale " << scale << ", y " << -x;
                EXPECT_EQ(box->GetSize().x, std::max(snap(x + width) - snap(x), 0.0f))
                    << "scale " << scale << ", x " << x;
            }
        }
    }
}

TEST(MeasureArrange, UpdateLayoutRunsOnlyDirtyContainers)
{
    auto root = MakeContainer(200.0f, 100.0f, [](LayoutStyle&) {});
    LayoutBox* a = AddBox(*root, {10.0f, 10.0f});
    LayoutBox* inner = AddBox(*root, {0.0f, 0.0f});
    LayoutBox* leaf = AddBox(*inner, {20.0f, 20.0f});
    EXPECT_EQ(root->UpdateLayout(), 2);
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(0.0f, 0.0f, 200.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*inner), Rect(0.0f, 10.0f, 200.0f, 20.0f)));
    EXPECT_FALSE(root->IsLayoutDirty());
    int const measures = a->contentMeasures + leaf->contentMeasures;
    EXPECT_EQ(root->UpdateLayout(), 0) << "a clean tree does nothing";
    EXPECT_EQ(a->contentMeasures + leaf->contentMeasures, measures);

    // A fixed-size container keeps the request to itself.
    LayoutStyle s = inner->GetLayoutStyle();
    s.width = LayoutLength::Points(100.0f);
    s.height = LayoutLength::Points(50.0f);
    inner->SetLayoutStyle(s);
    root->UpdateLayout();
    leaf->content = {30.0f, 30.0f};
    leaf->RequestLayout();
    EXPECT_TRUE(inner->IsLayoutDirty());
    EXPECT_FALSE(root->IsLayoutDirty());
    EXPECT_TRUE(root->HasLayoutDirtyDescendant());
    int const before = a->contentMeasures;
    EXPECT_EQ(root->UpdateLayout(), 1) << "only the inner container lays out";
    EXPECT_EQ(a->contentMeasures, before);
    EXPECT_FLOAT_EQ(leaf->GetHeight(), 30.0f);
}

TEST(MeasureArrange, AbsoluteAndRelativeChildren)
{
    struct Case
    {
        char const* what;
        LayoutLength left, right;
        Position position;
        float x, width;
    };
    LayoutLength const none;
    Case const cases[] = {
        {"absolute left and right fix the width", LayoutLength::Points(10.0f), LayoutLength::Points(10.0f),
         Position::Absolute, 10.0f, 180.0f},
        {"absolute right only", none, LayoutLength::Points(10.0f), Position::Absolute, 160.0f, 30.0f},
        {"relative left wins over right", LayoutLength::Points(5.0f), LayoutLength::Points(7.0f), Position::Relative,
         5.0f, 200.0f},
        {"relative right only moves left", none, LayoutLength::Points(7.0f), Position::Relative, -7.0f, 200.0f},
    };
    for (Case const& c : cases)
    {
        auto root = MakeContainer(200.0f, 100.0f, [](LayoutStyle&) {});
        LayoutBox* child = AddBox(*root, {30.0f, 10.0f},
                                  [&](LayoutStyle& s)
                                  {
                                      s.position = c.position;
                                      s.left = c.left;
                                      s.right = c.right;
                                  });
        root->UpdateLayout();
        EXPECT_FLOAT_EQ(child->GetX(), c.x) << c.what;
        EXPECT_FLOAT_EQ(child->GetWidth(), c.width) << c.what;
    }
}

TEST(MeasureArrange, RightToLeftMirrorsFlowChildren)
{
    auto root = MakeContainer(300.0f, 100.0f, [](LayoutStyle& s) { s.flexDirection = Direction::Row; });
    root->rightToLeft = true;
    LayoutBox* child = AddBox(*root, {0.0f, 10.0f}, [](LayoutStyle& s) { s.width = LayoutLength::Points(100.0f); });
    root->UpdateLayout();
    EXPECT_TRUE(root->IsRightToLeft());
    EXPECT_FLOAT_EQ(child->GetX(), 200.0f);
    // An explicit left-to-right child turns the context's direction back.
    child->SetLayoutDirection(LayoutDirection::Ltr);
    EXPECT_FALSE(child->IsRightToLeft());
    root->SetLayoutDirection(LayoutDirection::Ltr);
    EXPECT_TRUE(root->IsLayoutDirty());
    root->UpdateLayout();
    EXPECT_FLOAT_EQ(child->GetX(), 0.0f);
}

TEST(MeasureArrange, CodePlacementSurvivesLayout)
{
    auto root = MakeContainer(200.0f, 100.0f, [](LayoutStyle&) {});
    LayoutBox* placed = AddBox(*root, {30.0f, 10.0f});
    LayoutBox* flow = AddBox(*root, {30.0f, 10.0f});
    root->UpdateLayout();
    placed->SetPosition({40.0f, 50.0f});
    EXPECT_TRUE(placed->IsPlacedByCode());
    root->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*placed), Rect(40.0f, 50.0f, 30.0f, 10.0f)));
    EXPECT_FLOAT_EQ(flow->GetY(), 0.0f) << "the placed child left the flow";
    EXPECT_FLOAT_EQ(root->GetContentExtent().y, 60.0f);
}

// Plain nodes lay out a column of rows of boxes; after some boxes change,
// the tree laid out again matches the same tree laid out from scratch.
struct Column
{
    core::RefPtr<Node> root;
    core::Array<LayoutBox*> leaves;
};

struct RelayoutCase
{
    char const* what;
    void (*column)(LayoutStyle&);
    void (*row)(LayoutStyle&, int index);
    std::vector<int> changed;
    core::Float2 grow;
    int expectedRuns;
};

constexpr int kColumnRows = 8;

core::Float2 BoxContent(int row, int leaf, RelayoutCase const& c, bool changed)
{
    core::Float2 size{20.0f + static_cast<float>((row * 3 + leaf * 5) % 7), 8.0f + static_cast<float>(row % 3)};
    for (int i : c.changed)
    {
        if (changed && i == row * 2 + leaf)
            size = {size.x + c.grow.x, size.y + c.grow.y};
    }
    return size;
}

core::RefPtr<Node> MakeContainerNode(bool widget)
{
    if (widget)
        return core::MakeRef<UIWidget>(core::DefaultAllocator());
    return core::MakeRef<Node>(core::DefaultAllocator());
}

Column BuildColumn(RelayoutCase const& c, bool changed, bool widgets)
{
    Column out;
    out.root = MakeContainerNode(widgets);
    LayoutStyle column;
    column.width = LayoutLength::Points(200.0f);
    column.height = LayoutLength::Points(400.0f);
    c.column(column);
    out.root->SetLayoutStyle(column);
    for (int r = 0; r < kColumnRows; ++r)
    {
        core::RefPtr<Node> line = MakeContainerNode(widgets);
        LayoutStyle row;
        row.flexDirection = Direction::Row;
        row.columnGap = 3.0f;
        row.alignItems = Align::Center;
        c.row(row, r);
        line->SetLayoutStyle(row);
        for (int l = 0; l < 2; ++l)
            out.leaves.PushBack(AddBox(*line, BoxContent(r, l, c, changed)));
        out.root->AddChild(line.Get());
    }
    return out;
}

::testing::AssertionResult SameBoxes(Node const& a, Node const& b)
{
    if (!SameRect(BoundsOf(a), BoundsOf(b)))
        return SameRect(BoundsOf(a), BoundsOf(b));
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "child counts differ";
    for (u64 i = 0; i < a.ChildCount(); ++i)
    {
        ::testing::AssertionResult const same = SameBoxes(*a.GetChildAt(i), *b.GetChildAt(i));
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

TEST(MeasureArrange, ChangedBoxesLayOutAsTheTreeFromScratch)
{
    auto noColumn = [](LayoutStyle&) {};
    auto fixedRows = [](LayoutStyle& s, int) { s.height = LayoutLength::Points(20.0f); };
    RelayoutCase const cases[] = {
        {"a stretched row of fixed height keeps its box: only that row lays out", noColumn, fixedRows, {5}, {6.0f, 0.0f},
         1},
        {"a taller box makes its row taller and moves the rows below", noColumn, [](LayoutStyle&, int) {}, {5},
         {0.0f, 7.0f}, 2},
        {"rows that are not stretched are as wide as their boxes",
         [](LayoutStyle& s) { s.alignItems = Align::Center; }, fixedRows, {4}, {9.0f, 0.0f}, 2},
        {"a box centred in its row moves when it grows", noColumn, fixedRows, {3}, {0.0f, 5.0f}, 1},
        {"changed rows placed in reverse order", noColumn,
         [](LayoutStyle& s, int index)
         {
             s.height = LayoutLength::Points(20.0f);
             s.order = -index;
         },
         {2, 9, 14}, {4.0f, 0.0f}, 3},
        {"more changed rows than are listed", noColumn, fixedRows, {0, 2, 4, 6, 8, 10}, {4.0f, 0.0f}, 7},
        {"a scrolling column of fixed rows", [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, fixedRows, {7},
         {5.0f, 0.0f}, 1},
    };
    for (bool const widgets : {false, true})
    {
        for (RelayoutCase const& c : cases)
        {
            Column changed = BuildColumn(c, false, widgets);
            changed.root->UpdateLayout();
            for (int i : c.changed)
            {
                LayoutBox* leaf = changed.leaves[static_cast<u64>(i)];
                leaf->content = {leaf->content.x + c.grow.x, leaf->content.y + c.grow.y};
                leaf->RequestLayout();
            }
            EXPECT_EQ(changed.root->UpdateLayout(), c.expectedRuns) << c.what << (widgets ? " (widgets)" : "");
            Column fresh = BuildColumn(c, true, widgets);
            fresh.root->UpdateLayout();
            EXPECT_TRUE(SameBoxes(*changed.root, *fresh.root)) << c.what << (widgets ? " (widgets)" : "");
            EXPECT_FLOAT_EQ(changed.root->GetContentExtent().y, fresh.root->GetContentExtent().y) << c.what;
        }
    }
}

// Text-like content: its width runs up to the width offered, then wraps into
// lines of ten.
class ReflowBox : public LayoutBox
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

struct RestyleCase
{
    char const* what;
    // Builds the tree as it is before the change (changed false) or after.
    void (*build)(Node& root, bool changed);
    // Brings a tree built unchanged to the changed state.
    void (*change)(Node& root);
};

void EditStyle(Node& node, void (*edit)(LayoutStyle&))
{
    LayoutStyle style = node.GetLayoutStyle();
    edit(style);
    node.SetLayoutStyle(style);
}

// A column of rows of three boxes; `row` styles each row, `leaf` each box.
void BuildRows(Node& root, int rows, void (*column)(LayoutStyle&), void (*row)(LayoutStyle&, int),
               void (*leaf)(LayoutStyle&, int, int))
{
    LayoutStyle c;
    c.width = LayoutLength::Points(200.0f);
    c.height = LayoutLength::Points(400.0f);
    column(c);
    root.SetLayoutStyle(c);
    for (int r = 0; r < rows; ++r)
    {
        core::RefPtr<Node> line = core::MakeRef<Node>(core::DefaultAllocator());
        LayoutStyle rs;
        rs.flexDirection = Direction::Row;
        rs.columnGap = 2.5f;
        rs.alignItems = Align::Center;
        row(rs, r);
        line->SetLayoutStyle(rs);
        for (int l = 0; l < 3; ++l)
            AddBox(*line, {17.0f + static_cast<float>((r * 5 + l * 3) % 9), 7.5f + static_cast<float>((r + l) % 4)},
                   [&](LayoutStyle& s) { leaf(s, r, l); });
        root.AddChild(line.Get());
    }
}

LayoutBox& LeafAt(Node& root, int row, int leaf)
{
    return static_cast<LayoutBox&>(*root.GetChildAt(static_cast<u64>(row))->GetChildAt(static_cast<u64>(leaf)));
}

void NoColumn(LayoutStyle&) {}
void NoRow(LayoutStyle&, int) {}
void NoLeaf(LayoutStyle&, int, int) {}

// As SameBoxes, but a node out of the display keeps whatever box it had.
::testing::AssertionResult SameShownBoxes(Node const& a, Node const& b)
{
    if (a.GetLayoutStyle().display == Display::None && b.GetLayoutStyle().display == Display::None)
        return ::testing::AssertionSuccess();
    if (!SameRect(BoundsOf(a), BoundsOf(b)))
        return SameRect(BoundsOf(a), BoundsOf(b));
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "child counts differ";
    for (u64 i = 0; i < a.ChildCount(); ++i)
    {
        ::testing::AssertionResult const same = SameShownBoxes(*a.GetChildAt(i), *b.GetChildAt(i));
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

TEST(MeasureArrange, KeptFlexRunsLayOutAsTheTreeFromScratch)
{
    RestyleCase const cases[] = {
        {"the column narrows: every row is offered less",
         [](Node& root, bool changed)
         {
             BuildRows(root, 6, changed ? [](LayoutStyle& s) { s.width = LayoutLength::Points(61.0f); } : NoColumn,
                       [](LayoutStyle& s, int) { s.flexWrap = Wrap::Wrap; }, NoLeaf);
         },
         [](Node& root) { EditStyle(root, [](LayoutStyle& s) { s.width = LayoutLength::Points(61.0f); }); }},
        {"a box grows past its row's width and wraps onto a second line",
         [](Node& root, bool changed)
         {
             BuildRows(root, 6, NoColumn, [](LayoutStyle& s, int) { s.flexWrap = Wrap::Wrap; }, NoLeaf);
             if (changed)
                 LeafAt(root, 2, 1).content.x += 150.0f;
         },
         [](Node& root)
         {
             LeafAt(root, 2, 1).content.x += 150.0f;
             LeafAt(root, 2, 1).RequestLayout();
         }},
        {"boxes held by their min and max widths grow in a growing row",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, NoColumn, NoRow,
                       [](LayoutStyle& s, int, int l)
                       {
                           s.flexGrow = static_cast<float>(l);
                           if (l == 0)
                               s.maxWidth = LayoutLength::Points(21.0f);
                           if (l == 2)
                               s.minWidth = LayoutLength::Points(40.0f);
                       });
             if (changed)
             {
                 LeafAt(root, 1, 0).content = {35.0f, 20.0f};
                 LeafAt(root, 3, 2).content = {55.0f, 3.0f};
             }
         },
         [](Node& root)
         {
             LeafAt(root, 1, 0).content = {35.0f, 20.0f};
             LeafAt(root, 1, 0).RequestLayout();
             LeafAt(root, 3, 2).content = {55.0f, 3.0f};
             LeafAt(root, 3, 2).RequestLayout();
         }},
        {"boxes sized in percent of a row that follows a narrower column",
         [](Node& root, bool changed)
         {
             BuildRows(root, 4, changed ? [](LayoutStyle& s) { s.width = LayoutLength::Points(130.0f); } : NoColumn,
                       NoRow, [](LayoutStyle& s, int, int l) { s.width = LayoutLength::Percent(10.0f + 7.5f * l); });
         },
         [](Node& root) { EditStyle(root, [](LayoutStyle& s) { s.width = LayoutLength::Points(130.0f); }); }},
        {"a box leaves the flow and its row closes up",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, NoColumn, NoRow, NoLeaf);
             if (changed)
                 EditStyle(LeafAt(root, 2, 0), [](LayoutStyle& s) { s.display = Display::None; });
         },
         [](Node& root) { EditStyle(LeafAt(root, 2, 0), [](LayoutStyle& s) { s.display = Display::None; }); }},
        {"a row leaves the flow and the rows below move up",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, NoColumn, NoRow, NoLeaf);
             if (changed)
                 EditStyle(*root.GetChildAt(1), [](LayoutStyle& s) { s.display = Display::None; });
         },
         [](Node& root) { EditStyle(*root.GetChildAt(1), [](LayoutStyle& s) { s.display = Display::None; }); }},
        {"a scrolling column where one box grows, twice over",
         [](Node& root, bool changed)
         {
             BuildRows(root, 30, [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf);
             if (changed)
             {
                 LeafAt(root, 12, 1).content = {30.0f, 31.0f};
                 LeafAt(root, 20, 2).content.y += 4.25f;
             }
         },
         [](Node& root)
         {
             root.UpdateLayout();
             LeafAt(root, 12, 1).content = {30.0f, 31.0f};
             LeafAt(root, 12, 1).RequestLayout();
             root.UpdateLayout();
             LeafAt(root, 20, 2).content.y += 4.25f;
             LeafAt(root, 20, 2).RequestLayout();
         }},
        {"a scrolling column where a late box grows, then an early one, then a row moves up the order",
         [](Node& root, bool changed)
         {
             BuildRows(root, 30, [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf);
             if (changed)
             {
                 LeafAt(root, 25, 0).content.y += 9.0f;
                 LeafAt(root, 3, 2).content = {11.0f, 2.5f};
                 EditStyle(*root.GetChildAt(17), [](LayoutStyle& s) { s.order = -1; });
             }
         },
         [](Node& root)
         {
             root.UpdateLayout();
             LeafAt(root, 25, 0).content.y += 9.0f;
             LeafAt(root, 25, 0).RequestLayout();
             root.UpdateLayout();
             LeafAt(root, 3, 2).content = {11.0f, 2.5f};
             LeafAt(root, 3, 2).RequestLayout();
             root.UpdateLayout();
             EditStyle(*root.GetChildAt(17), [](LayoutStyle& s) { s.order = -1; });
         }},
        {"a reversed, centred column where a box shrinks",
         [](Node& root, bool changed)
         {
             BuildRows(root, 6,
                       [](LayoutStyle& s)
                       {
                           s.flexDirection = Direction::ColumnReverse;
                           s.justifyContent = Justify::Center;
                       },
                       NoRow, NoLeaf);
             if (changed)
                 LeafAt(root, 4, 0).content.y = 1.0f;
         },
         [](Node& root)
         {
             LeafAt(root, 4, 0).content.y = 1.0f;
             LeafAt(root, 4, 0).RequestLayout();
         }},
    };
    for (RestyleCase const& c : cases)
    {
        core::RefPtr<Node> changed = core::MakeRef<Node>(core::DefaultAllocator());
        c.build(*changed, false);
        changed->UpdateLayout();
        c.change(*changed);
        changed->UpdateLayout();
        core::RefPtr<Node> fresh = core::MakeRef<Node>(core::DefaultAllocator());
        c.build(*fresh, true);
        fresh->UpdateLayout();
        EXPECT_TRUE(SameShownBoxes(*changed, *fresh)) << c.what;
        EXPECT_FLOAT_EQ(changed->GetContentExtent().y, fresh->GetContentExtent().y) << c.what;
    }
}

// One box changes size, twice, in a flow of forty rows: the rows after it
// only move, along either axis, at every pixel scale, and the tree matches
// one built with the changed sizes and laid out once.
struct MovedRowsCase
{
    char const* what;
    void (*column)(LayoutStyle&);
    void (*row)(LayoutStyle&, int);
    int changedRow;
    int leaf;
    core::Float2 change;
    bool rightToLeft;
};

void Grow(LayoutBox& box, core::Float2 change, float times)
{
    box.content = {box.content.x + change.x * times, box.content.y + change.y * times};
}

TEST(MeasureArrange, MovedRowsLayOutAsTheTreeFromScratch)
{
    auto scrolling = [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; };
    auto across = [](LayoutStyle& s)
    {
        s.flexDirection = Direction::Row;
        s.overflowX = Overflow::Scroll;
        s.alignItems = Align::Start;
    };
    auto stacked = [](LayoutStyle& s, int) { s.flexDirection = Direction::Column; };
    MovedRowsCase const cases[] = {
        {"a box in a middle row grows", scrolling, NoRow, 20, 1, {3.0f, 4.0f}, false},
        {"a box in a middle row shrinks", scrolling, NoRow, 20, 1, {-2.0f, -3.0f}, false},
        {"the first row grows by a fraction", scrolling, NoRow, 0, 0, {0.0f, 1.3f}, false},
        {"the last row grows", scrolling, NoRow, 39, 2, {5.0f, 6.0f}, false},
        {"rows with margins and gaps, one grows by a fraction",
         [](LayoutStyle& s)
         {
             s.overflowY = Overflow::Scroll;
             s.rowGap = 1.5f;
         },
         [](LayoutStyle& s, int r) { s.margin = Thickness{0.5f * static_cast<float>(r % 3), 1.25f, 2.0f, 0.75f}; },
         10, 2, {0.0f, 2.6f}, false},
        {"a hidden row among the moved ones", scrolling,
         [](LayoutStyle& s, int r)
         {
             if (r == 25)
                 s.display = Display::None;
         },
         12, 0, {0.0f, 5.0f}, false},
        {"a column of fixed height that does not scroll", NoColumn, NoRow, 5, 1, {0.0f, 3.0f}, false},
        {"a wrapping column", [](LayoutStyle& s) { s.flexWrap = Wrap::Wrap; }, NoRow, 3, 1, {0.0f, 7.0f}, false},
        {"right to left", scrolling, NoRow, 15, 0, {4.0f, 2.0f}, true},
        {"columns side by side: the ones after move across", across, stacked, 8, 1, {6.5f, 1.0f}, false},
        {"columns side by side, right to left", across, stacked, 8, 1, {6.0f, 1.0f}, true},
    };
    auto build = [](MovedRowsCase const& c, float scale, int changes)
    {
        auto root = MakeBox();
        root->scale = scale;
        root->rightToLeft = c.rightToLeft;
        BuildRows(*root, 40, c.column, c.row, NoLeaf);
        Grow(LeafAt(*root, c.changedRow, c.leaf), c.change, static_cast<float>(changes));
        return root;
    };
    for (float scale : {1.0f, 2.0f, 1.5f})
    {
        for (MovedRowsCase const& c : cases)
        {
            auto changed = build(c, scale, 0);
            changed->UpdateLayout();
            // Grown, then back half way: each time only the rows after it move.
            for (float step : {2.0f, -1.0f})
            {
                Grow(LeafAt(*changed, c.changedRow, c.leaf), c.change, step);
                LeafAt(*changed, c.changedRow, c.leaf).RequestLayout();
                changed->UpdateLayout();
                auto fresh = build(c, scale, step > 0.0f ? 2 : 1);
                fresh->UpdateLayout();
                EXPECT_TRUE(SameShownBoxes(*changed, *fresh)) << c.what << ", scale " << scale << ", step " << step;
                EXPECT_EQ(changed->GetContentExtent().x, fresh->GetContentExtent().x) << c.what << ", scale " << scale;
                EXPECT_EQ(changed->GetContentExtent().y, fresh->GetContentExtent().y) << c.what << ", scale " << scale;
            }
        }
    }
}

// A column of auto height has no height to offer while it is measured and
// offers its own once it is placed: a box whose height, least or greatest
// height is relative takes its share then, as it would in a column of that
// height; any other box keeps the measure it had.
struct HeightBaseCase
{
    char const* what;
    void (*edit)(LayoutStyle&);
    core::Float2 first;
    core::Float2 second;
    Rect expectedSecond;
    float expectedColumn;
    // Times the second box measures its content in one layout: once for each
    // different question, and again under the placed column's height only
    // when that height reaches it.
    int expectedMeasures;
};

TEST(MeasureArrange, HeightBaseReachesOnlyRelativeHeights)
{
    HeightBaseCase const cases[] = {
        {"half of the column's height", [](LayoutStyle& s) { s.height = LayoutLength::Percent(50.0f); },
         {0.0f, 40.0f}, {0.0f, 0.0f}, Rect(0.0f, 40.0f, 400.0f, 20.0f), 40.0f, 4},
        {"at least half of the column's height", [](LayoutStyle& s) { s.minHeight = LayoutLength::Percent(50.0f); },
         {0.0f, 40.0f}, {0.0f, 0.0f}, Rect(0.0f, 40.0f, 400.0f, 20.0f), 40.0f, 4},
        {"at most half of the column's height", [](LayoutStyle& s) { s.maxHeight = LayoutLength::Percent(50.0f); },
         {0.0f, 20.0f}, {0.0f, 30.0f}, Rect(0.0f, 25.0f, 400.0f, 25.0f), 50.0f, 4},
        {"five points and a quarter of the column's height",
         [](LayoutStyle& s) { s.height = LayoutLength{LayoutUnit::Mixed, 5.0f, 25.0f}; }, {0.0f, 40.0f},
         {0.0f, 0.0f}, Rect(0.0f, 40.0f, 400.0f, 15.0f), 40.0f, 4},
        {"a height in points", [](LayoutStyle& s) { s.height = LayoutLength::Points(20.0f); }, {0.0f, 40.0f},
         {0.0f, 0.0f}, Rect(0.0f, 40.0f, 400.0f, 20.0f), 60.0f, 2},
        {"a relative width", [](LayoutStyle& s) { s.width = LayoutLength::Percent(25.0f); }, {0.0f, 40.0f},
         {0.0f, 9.0f}, Rect(0.0f, 40.0f, 100.0f, 9.0f), 49.0f, 2},
    };
    for (HeightBaseCase const& c : cases)
    {
        // Directly in the column, and one column of auto height further in.
        for (bool const nested : {false, true})
        {
            auto root = MakeBox();
            SetStyle(*root, [](LayoutStyle& s) { s.width = LayoutLength::Points(400.0f); });
            Node* parent = root.Get();
            if (nested)
                parent = AddBox(*root, {0.0f, 0.0f}, [](LayoutStyle& s) { s.flexShrink = 0.0f; });
            // It takes whatever the second leaves free.
            AddBox(*parent, c.first,
                   [](LayoutStyle& s)
                   {
                       s.flexShrink = 0.0f;
                       s.flexGrow = 1.0f;
                   });
            LayoutBox* second = AddBox(*parent, c.second,
                                       [&c](LayoutStyle& s)
                                       {
                                           s.flexShrink = 0.0f;
                                           c.edit(s);
                                       });
            root->UpdateLayout();
            std::string const what = std::string(c.what) + (nested ? " (nested)" : "");
            EXPECT_TRUE(SameRect(BoundsOf(*second), c.expectedSecond)) << what;
            EXPECT_TRUE(SameRect(BoundsOf(*root), Rect(0.0f, 0.0f, 400.0f, c.expectedColumn))) << what;
            if (!nested)
            {
                EXPECT_EQ(second->contentMeasures, c.expectedMeasures) << what;
            }
            // Measured afresh, frame after frame, to the same boxes.
            for (int frame = 0; frame < 2; ++frame)
            {
                root->RequestLayoutTree();
                root->UpdateLayout();
                EXPECT_TRUE(SameRect(BoundsOf(*second), c.expectedSecond)) << what << ", frame " << frame;
                EXPECT_TRUE(SameRect(BoundsOf(*root), Rect(0.0f, 0.0f, 400.0f, c.expectedColumn))) << what;
            }
        }
    }
}

// Trees under a column of auto height, laid out frame after frame with every
// measure asked again, against the same tree built as it ends and laid out
// once.
TEST(MeasureArrange, RemeasuredFramesLayOutAsTheTreeFromScratch)
{
    RestyleCase const cases[] = {
        {"wrapping rows where a box grows past its row's width",
         [](Node& root, bool changed)
         {
             BuildRows(root, 6, [](LayoutStyle& s) { s.height = LayoutLength{}; },
                       [](LayoutStyle& s, int) { s.flexWrap = Wrap::Wrap; }, NoLeaf);
             if (changed)
                 LeafAt(root, 2, 1).content.x += 150.0f;
         },
         [](Node& root) { LeafAt(root, 2, 1).content.x += 150.0f; }},
        {"stretched boxes of relative heights and limits in rows of auto height",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, [](LayoutStyle& s) { s.height = LayoutLength{}; },
                       [](LayoutStyle& s, int) { s.alignItems = Align::Stretch; },
                       [](LayoutStyle& s, int r, int l)
                       {
                           if (l == 0)
                               s.height = LayoutLength::Percent(40.0f + 10.0f * r);
                           if (l == 1)
                               s.minHeight = LayoutLength::Percent(80.0f);
                           if (l == 2 && r % 2 == 0)
                               s.maxHeight = LayoutLength{LayoutUnit::Mixed, 2.0f, 50.0f};
                       });
             if (changed)
                 LeafAt(root, 3, 2).content.y = 30.0f;
         },
         [](Node& root) { LeafAt(root, 3, 2).content.y = 30.0f; }},
        {"rows of relative heights in a column of auto height",
         [](Node& root, bool changed)
         {
             BuildRows(root, 4, [](LayoutStyle& s) { s.height = LayoutLength{}; },
                       [](LayoutStyle& s, int r)
                       {
                           s.flexShrink = r % 2 == 0 ? 1.0f : 0.0f;
                           if (r == 1)
                               s.height = LayoutLength::Percent(30.0f);
                           if (r == 2)
                               s.minHeight = LayoutLength::Percent(20.0f);
                       },
                       NoLeaf);
             if (changed)
                 LeafAt(root, 0, 0).content.y = 25.0f;
         },
         [](Node& root) { LeafAt(root, 0, 0).content.y = 25.0f; }},
        {"growing boxes held by their least and greatest widths",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, [](LayoutStyle& s) { s.height = LayoutLength{}; }, NoRow,
                       [](LayoutStyle& s, int, int l)
                       {
                           s.flexGrow = static_cast<float>(l);
                           if (l == 0)
                               s.maxWidth = LayoutLength::Points(21.0f);
                           if (l == 2)
                               s.minWidth = LayoutLength::Points(40.0f);
                       });
             if (changed)
                 LeafAt(root, 1, 0).content = {35.0f, 20.0f};
         },
         [](Node& root) { LeafAt(root, 1, 0).content = {35.0f, 20.0f}; }},
        {"boxes of a given aspect ratio in stretched rows",
         [](Node& root, bool changed)
         {
             BuildRows(root, 4, [](LayoutStyle& s) { s.height = LayoutLength{}; },
                       [](LayoutStyle& s, int) { s.alignItems = Align::Stretch; },
                       [](LayoutStyle& s, int r, int l)
                       {
                           if (l != 1)
                               s.aspectRatio = 1.5f + 0.5f * static_cast<float>(r);
                           if (l == 2)
                               s.width = LayoutLength::Percent(20.0f);
                       });
             if (changed)
                 LeafAt(root, 2, 1).content.y = 44.0f;
         },
         [](Node& root) { LeafAt(root, 2, 1).content.y = 44.0f; }},
        {"a row leaves the flow of a column of auto height",
         [](Node& root, bool changed)
         {
             BuildRows(root, 5, [](LayoutStyle& s) { s.height = LayoutLength{}; }, NoRow, NoLeaf);
             if (changed)
                 EditStyle(*root.GetChildAt(1), [](LayoutStyle& s) { s.display = Display::None; });
         },
         [](Node& root) { EditStyle(*root.GetChildAt(1), [](LayoutStyle& s) { s.display = Display::None; }); }},
        {"wrapping text beside a box, in a column that narrows",
         [](Node& root, bool changed)
         {
             LayoutStyle c;
             c.width = LayoutLength::Points(changed ? 85.0f : 160.0f);
             root.SetLayoutStyle(c);
             for (int r = 0; r < 5; ++r)
             {
                 core::RefPtr<Node> line = core::MakeRef<Node>(core::DefaultAllocator());
                 LayoutStyle rs;
                 rs.flexDirection = r % 2 == 0 ? Direction::Row : Direction::Column;
                 line->SetLayoutStyle(rs);
                 auto label = core::MakeRef<ReflowBox>(core::DefaultAllocator());
                 label->textWidth = 40.0f + 37.0f * static_cast<float>(r);
                 LayoutStyle ls;
                 ls.minWidth = LayoutLength::Points(0.0f);
                 ls.height = r == 3 ? LayoutLength::Percent(60.0f) : LayoutLength{};
                 label->SetLayoutStyle(ls);
                 line->AddChild(label.Get());
                 AddBox(*line, {25.0f, 12.0f});
                 root.AddChild(line.Get());
             }
         },
         [](Node& root) { EditStyle(root, [](LayoutStyle& s) { s.width = LayoutLength::Points(85.0f); }); }},
    };
    for (RestyleCase const& c : cases)
    {
        core::RefPtr<Node> changed = core::MakeRef<Node>(core::DefaultAllocator());
        c.build(*changed, false);
        changed->UpdateLayout();
        changed->RequestLayoutTree();
        changed->UpdateLayout();
        c.change(*changed);
        for (int frame = 0; frame < 2; ++frame)
        {
            changed->RequestLayoutTree();
            changed->UpdateLayout();
        }
        core::RefPtr<Node> fresh = core::MakeRef<Node>(core::DefaultAllocator());
        c.build(*fresh, true);
        fresh->UpdateLayout();
        EXPECT_TRUE(SameShownBoxes(*changed, *fresh)) << c.what;
        EXPECT_FLOAT_EQ(changed->GetContentExtent().y, fresh->GetContentExtent().y) << c.what;
    }
}

// What a tree of rows and nested columns is built with, and changed to.
struct TreeKnobs
{
    float text[3] = {60.0f, 80.0f, 90.0f};
    float nestedText = 120.0f;
    bool boxShown = true;
    float rowPadding = 0.0f;
    float grow = 0.0f;
    float margin = 0.0f;
    float nestedPercent = 0.0f;
    float nestedMinHeight = 0.0f;
};

// A column of auto height holding rows of a text, a box and a column of a
// text and a box: every container is measured under more than one
// constraint a frame, and the root both unbounded and bounded.
void BuildKnobTree(Node& root, TreeKnobs const& k)
{
    LayoutStyle c;
    c.width = LayoutLength::Points(300.0f);
    c.rowGap = 3.0f;
    root.SetLayoutStyle(c);
    for (int r = 0; r < 3; ++r)
    {
        auto line = MakeBox();
        LayoutStyle rs;
        rs.flexDirection = Direction::Row;
        rs.columnGap = 4.0f;
        line->SetLayoutStyle(rs);
        if (r == 0)
            line->SetPadding({k.rowPadding, k.rowPadding * 0.5f, k.rowPadding, k.rowPadding * 0.5f});
        auto text = core::MakeRef<ReflowBox>(core::DefaultAllocator());
        text->textWidth = k.text[r];
        LayoutStyle ts;
        ts.minWidth = LayoutLength::Points(0.0f);
        text->SetLayoutStyle(ts);
        line->AddChild(text.Get());
        AddBox(*line, {25.0f, 12.0f + 3.0f * static_cast<float>(r)},
               [&](LayoutStyle& s)
               {
                   if (r == 1)
                       s.flexGrow = k.grow;
                   if (r == 2)
                       s.margin = {k.margin, k.margin, 0.0f, 0.0f};
               });
        auto nested = MakeBox();
        LayoutStyle ns;
        ns.flexDirection = Direction::Column;
        if (r == 2 && k.nestedPercent > 0.0f)
            ns.width = LayoutLength::Percent(k.nestedPercent);
        nested->SetLayoutStyle(ns);
        auto inner = core::MakeRef<ReflowBox>(core::DefaultAllocator());
        inner->textWidth = r == 1 ? k.nestedText : 40.0f;
        nested->AddChild(inner.Get());
        LayoutBox* const last = AddBox(*nested, {18.0f, 9.0f},
                                       [&](LayoutStyle& s)
                                       {
                                           if (r == 2)
                                               s.minHeight = LayoutLength::Points(k.nestedMinHeight);
                                       });
        if (r == 0 && !k.boxShown)
            last->SetDisplayed(false);
        line->AddChild(nested.Get());
        root.AddChild(line.Get());
    }
}

ReflowBox& TextAt(Node& root, u64 row)
{
    return static_cast<ReflowBox&>(*root.GetChildAt(row)->GetChildAt(0));
}

ReflowBox& NestedTextAt(Node& root, u64 row)
{
    return static_cast<ReflowBox&>(*root.GetChildAt(row)->GetChildAt(2)->GetChildAt(0));
}

// Whole-tree layout requests frame after frame, with changes between them
// told to the tree or, for the texts, only by the request: the boxes are
// those of the same tree built as it ends and laid out once.
TEST(MeasureArrange, TreeRequestsLayOutAsTheTreeFromScratch)
{
    struct Case
    {
        char const* what;
        void (*knobs)(TreeKnobs&);
        // Brings a tree built with the default knobs to those above.
        void (*change)(Node& root);
    };
    Case const cases[] = {
        {"a text grows to wrap, told only by the request", [](TreeKnobs& k) { k.text[0] = 340.0f; },
         [](Node& root) { TextAt(root, 0).textWidth = 340.0f; }},
        {"a text shrinks, told only by the request", [](TreeKnobs& k) { k.text[1] = 20.0f; },
         [](Node& root) { TextAt(root, 1).textWidth = 20.0f; }},
        {"a nested text grows, told only by the request", [](TreeKnobs& k) { k.nestedText = 260.0f; },
         [](Node& root) { NestedTextAt(root, 1).textWidth = 260.0f; }},
        {"a nested box leaves the display", [](TreeKnobs& k) { k.boxShown = false; },
         [](Node& root) { root.GetChildAt(0)->GetChildAt(2)->GetChildAt(1)->SetDisplayed(false); }},
        {"a row takes padding", [](TreeKnobs& k) { k.rowPadding = 6.0f; },
         [](Node& root) { root.GetChildAt(0)->SetPadding({6.0f, 3.0f, 6.0f, 3.0f}); }},
        {"a box grows into its row", [](TreeKnobs& k) { k.grow = 1.0f; },
         [](Node& root) { EditStyle(*root.GetChildAt(1)->GetChildAt(1), [](LayoutStyle& s) { s.flexGrow = 1.0f; }); }},
        {"a box takes margins", [](TreeKnobs& k) { k.margin = 7.0f; },
         [](Node& root) { root.GetChildAt(2)->GetChildAt(1)->SetMargin({7.0f, 7.0f, 0.0f, 0.0f}); }},
        {"a nested column takes a relative width", [](TreeKnobs& k) { k.nestedPercent = 45.0f; },
         [](Node& root)
         { EditStyle(*root.GetChildAt(2)->GetChildAt(2), [](LayoutStyle& s) { s.width = LayoutLength::Percent(45.0f); }); }},
        {"a box two levels down takes a minimum height", [](TreeKnobs& k) { k.nestedMinHeight = 40.0f; },
         [](Node& root)
         {
             EditStyle(*root.GetChildAt(2)->GetChildAt(2)->GetChildAt(1),
                       [](LayoutStyle& s) { s.minHeight = LayoutLength::Points(40.0f); });
         }},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<LayoutBox> changed = MakeBox();
        BuildKnobTree(*changed, TreeKnobs{});
        changed->UpdateLayout();
        for (int frame = 0; frame < 2; ++frame)
        {
            changed->RequestLayoutTree();
            changed->UpdateLayout();
        }
        c.change(*changed);
        for (int frame = 0; frame < 2; ++frame)
        {
            changed->RequestLayoutTree();
            changed->UpdateLayout();
            TreeKnobs k;
            c.knobs(k);
            core::RefPtr<LayoutBox> fresh = MakeBox();
            BuildKnobTree(*fresh, k);
            fresh->UpdateLayout();
            EXPECT_TRUE(SameShownBoxes(*changed, *fresh)) << c.what << ", frame " << frame;
            EXPECT_FLOAT_EQ(changed->GetContentExtent().y, fresh->GetContentExtent().y) << c.what;
        }
    }
}

// Every box and extent of two trees, exactly (a zero of either sign is
// zero: a tree laid out again may leave -0 where a fresh one leaves 0).
::testing::AssertionResult SameBoxesExactly(Node const& a, Node const& b)
{
    Rect const ra = BoundsOf(a), rb = BoundsOf(b);
    if (ra.x != rb.x || ra.y != rb.y || ra.width != rb.width || ra.height != rb.height ||
        a.GetContentExtent().x != b.GetContentExtent().x || a.GetContentExtent().y != b.GetContentExtent().y)
        return ::testing::AssertionFailure() << "got (" << ra.x << ", " << ra.y << ", " << ra.width << ", " << ra.height
                                             << "), expected (" << rb.x << ", " << rb.y << ", " << rb.width << ", "
                                             << rb.height << ") or extents differ";
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "child counts differ";
    for (u64 i = 0; i < a.ChildCount(); ++i)
    {
        ::testing::AssertionResult const same = SameBoxesExactly(*a.GetChildAt(i), *b.GetChildAt(i));
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

// Whole-tree requests keep each flex run's last snapping for the box it was
// of: boxes asked for as before snap as before, and boxes that moved since
// (padding, margins, content, alignment changed between requests) snap
// anew. Either way every box is exactly that of the same tree laid out
// from scratch, at every pixel scale.
TEST(MeasureArrange, TreeRequestsAfterMovesPlaceAsTheTreeFromScratchExactly)
{
    struct Case
    {
        char const* what;
        void (*change)(Node& root);
        // Whether the change reaches the nodes only through the request.
        bool quiet;
        // What the column's own style takes besides the rows' gap.
        void (*column)(LayoutStyle&) = nullptr;
    };
    Case const cases[] = {
        {"nothing changes", [](Node&) {}, true},
        {"a row takes a fractional padding",
         [](Node& root) { root.GetChildAt(3)->SetPadding({0.3f, 0.7f, 1.1f, 0.45f}); }, false},
        {"a box takes fractional margins",
         [](Node& root) { LeafAt(root, 5, 0).SetMargin({0.6f, 1.35f, 0.0f, 0.2f}); }, false},
        {"a box grows by a fraction, told only by the request",
         [](Node& root) { LeafAt(root, 2, 1).content += core::Float2(1.3f, 0.7f); }, true},
        {"the rows centre their boxes along the line",
         [](Node& root)
         {
             for (u64 r = 0; r < root.ChildCount(); ++r)
                 EditStyle(*root.GetChildAt(r), [](LayoutStyle& s) { s.justifyContent = Justify::Center; });
         },
         false},
        {"the column centres its rows",
         [](Node& root) { EditStyle(root, [](LayoutStyle& s) { s.justifyContent = Justify::Center; }); }, false},
        // Measured with its height open and placed within the height found:
        // the rows are asked again under the placing's constraints, where
        // only the widths they answer tell the change.
        {"a box widens in a column of auto height that holds its rows at their own widths, told only by the request",
         [](Node& root) { LeafAt(root, 4, 2).content.x += 6.5f; }, true,
         [](LayoutStyle& s)
         {
             s.height = LayoutLength{};
             s.alignItems = Align::Start;
         }},
    };
    auto column = [](LayoutStyle& s) { s.rowGap = 1.5f; };
    auto row = [](LayoutStyle& s, int r) { s.margin = Thickness{0.25f * static_cast<float>(r % 3), 0.5f, 0.0f, 0.75f}; };
    for (float scale : {1.0f, 1.5f, 2.25f})
    {
        for (Case const& c : cases)
        {
            auto build = [&]
            {
                auto root = MakeBox();
                root->scale = scale;
                BuildRows(*root, 12, column, row, NoLeaf);
                if (c.column != nullptr)
                    EditStyle(*root, c.column);
                return root;
            };
            auto changed = build();
            changed->UpdateLayout();
            for (int frame = 0; frame < 2; ++frame)
            {
                changed->RequestLayoutTree();
                changed->UpdateLayout();
            }
            c.change(*changed);
            if (!c.quiet)
                changed->UpdateLayout();
            auto fresh = build();
            c.change(*fresh);
            fresh->UpdateLayout();
            for (int frame = 0; frame < 2; ++frame)
            {
                changed->RequestLayoutTree();
                changed->UpdateLayout();
                EXPECT_TRUE(SameBoxesExactly(*changed, *fresh)) << c.what << ", scale " << scale << ", frame " << frame;
            }
        }
    }
}

TEST(MeasureArrange, TextReflowsAsTheTreeFromScratch)
{
    auto build = [](Node& root, float width, float text)
    {
        LayoutStyle c;
        c.width = LayoutLength::Points(width);
        c.height = LayoutLength::Points(300.0f);
        root.SetLayoutStyle(c);
        for (int r = 0; r < 6; ++r)
        {
            core::RefPtr<Node> line = core::MakeRef<Node>(core::DefaultAllocator());
            LayoutStyle rs;
            rs.flexDirection = Direction::Row;
            line->SetLayoutStyle(rs);
            auto label = core::MakeRef<ReflowBox>(core::DefaultAllocator());
            label->textWidth = r == 3 ? text : 40.0f + 13.0f * static_cast<float>(r);
            LayoutStyle ls;
            ls.flexShrink = 1.0f;
            ls.minWidth = LayoutLength::Points(0.0f);
            label->SetLayoutStyle(ls);
            line->AddChild(label.Get());
            AddBox(*line, {25.0f, 12.0f});
            root.AddChild(line.Get());
        }
    };
    // Wider text in one row, then a narrower column that wraps every row.
    core::RefPtr<Node> changed = core::MakeRef<Node>(core::DefaultAllocator());
    build(*changed, 160.0f, 50.0f);
    changed->UpdateLayout();
    auto& label = static_cast<ReflowBox&>(*changed->GetChildAt(3)->GetChildAt(0));
    label.textWidth = 240.0f;
    label.RequestLayout();
    changed->UpdateLayout();
    core::RefPtr<Node> wider = core::MakeRef<Node>(core::DefaultAllocator());
    build(*wider, 160.0f, 240.0f);
    wider->UpdateLayout();
    EXPECT_TRUE(SameBoxes(*changed, *wider));
    // The box shrinks no further than its content, so the text gets the
    // other 135 of the 160 and takes two lines of ten.
    EXPECT_TRUE(SameRect(BoundsOf(label), Rect(0.0f, 0.0f, 135.0f, 20.0f)));
    EditStyle(*changed, [](LayoutStyle& s) { s.width = LayoutLength::Points(85.0f); });
    changed->UpdateLayout();
    core::RefPtr<Node> narrower = core::MakeRef<Node>(core::DefaultAllocator());
    build(*narrower, 85.0f, 240.0f);
    narrower->UpdateLayout();
    EXPECT_TRUE(SameBoxes(*changed, *narrower));
    // 60 of the 85: four lines.
    EXPECT_TRUE(SameRect(BoundsOf(label), Rect(0.0f, 0.0f, 60.0f, 40.0f)));
}

// Each node whose box moved tells its listeners once, with its new place;
// the nodes that kept theirs stay quiet.
TEST(MeasureArrange, MovedRowsReportTheirNewPositionsAndNoOthers)
{
    core::RefPtr<Node> root = core::MakeRef<Node>(core::DefaultAllocator());
    BuildRows(*root, 12, [](LayoutStyle& s) { s.overflowY = Overflow::Scroll; }, NoRow, NoLeaf);
    root->UpdateLayout();
    struct Heard
    {
        Node const* node;
        core::Float2 at;
        bool size;
    };
    std::vector<Heard> heard;
    std::vector<Rect> before;
    std::vector<Node*> all;
    for (u64 r = 0; r < root->ChildCount(); ++r)
    {
        all.push_back(root->GetChildAt(r));
        for (u64 l = 0; l < root->GetChildAt(r)->ChildCount(); ++l)
            all.push_back(root->GetChildAt(r)->GetChildAt(l));
    }
    for (Node* n : all)
    {
        before.push_back(BoundsOf(*n));
        n->AddEventListener(EventType::PositionChange, [&heard, n](Event const&)
                            { heard.push_back({n, {n->GetX(), n->GetY()}, false}); });
        n->AddEventListener(EventType::SizeChange, [&heard, n](Event const&)
                            { heard.push_back({n, {n->GetWidth(), n->GetHeight()}, true}); });
    }
    LayoutBox& leaf = LeafAt(*root, 4, 1);
    leaf.content.y += 6.0f;
    leaf.RequestLayout();
    root->UpdateLayout();
    u64 moved = 0, resized = 0;
    for (u64 i = 0; i < all.size(); ++i)
    {
        Rect const after = BoundsOf(*all[i]);
        int positions = 0, sizes = 0;
        for (Heard const& h : heard)
        {
            if (h.node != all[i])
                continue;
            (h.size ? sizes : positions) += 1;
            EXPECT_EQ(h.at.x, h.size ? after.width : after.x);
            EXPECT_EQ(h.at.y, h.size ? after.height : after.y);
        }
        bool const didMove = after.x != before[i].x || after.y != before[i].y;
        bool const didResize = after.width != before[i].width || after.height != before[i].height;
        EXPECT_EQ(positions, didMove ? 1 : 0) << "node " << i;
        EXPECT_EQ(sizes, didResize ? 1 : 0) << "node " << i;
        moved += didMove ? 1 : 0;
        resized += didResize ? 1 : 0;
    }
    // Row 4 and its changed box grow; the seven rows below move, and the
    // three boxes of row 4 move to its new centre.
    EXPECT_EQ(resized, 2u);
    EXPECT_EQ(moved, 7u + 3u);
}

// ---- A whole tree from scratch beside a plain flex ----

// The flex the tree below needs, written out plainly at scale 1: a column
// of fixed width whose rows stretch across it, rows of leaves with content
// of their own that wrap, grow and shrink (ReflowBoxes, as text).
namespace plain
{

constexpr float kNone = 1e30f;

float OnGrid(float v)
{
    return v >= 1e29f ? v : std::ceil(v - 0.001f);
}

core::Float2 Content(Node& leaf, core::Float2 available)
{
    if (auto* text = dynamic_cast<ReflowBox*>(&leaf))
    {
        float const width = core::Min(text->textWidth, available.x);
        return {width, (width > 0.0f ? std::ceil(text->textWidth / width) : 1.0f) * 10.0f};
    }
    return static_cast<LayoutBox&>(leaf).content;
}

float Points(LayoutLength const& l, float base, float none)
{
    if (l.unit == LayoutUnit::Points)
        return l.value;
    if (l.unit == LayoutUnit::Percent)
        return base * l.value / 100.0f;
    return none;
}

struct Item
{
    Node* node;
    LayoutStyle style;
    Thickness m;
    float basis, minMain, maxMain, mainSize = 0.0f, cross = 0.0f;
    bool minResolved, frozen = false, stretch;
    Align align;
};

struct Line
{
    size_t first, count;
    float cross = 0.0f;
};

// Lays the row's leaves out in a content box of width cw and height ch
// (kNone while measuring); the leaves' boxes go to `boxes`, and the lines'
// extent across is returned.
float Row(Node& row, float cw, float ch, std::vector<std::pair<Node*, Rect>>& boxes)
{
    LayoutStyle const& rs = row.GetLayoutStyle();
    Thickness const pad = row.GetPadding();
    bool const bounded = ch < 1e29f;
    std::vector<Item> items;
    for (u64 i = 0; i < row.ChildCount(); ++i)
    {
        Node& leaf = *row.GetChildAt(i);
        LayoutStyle const& ls = leaf.GetLayoutStyle();
        if (ls.display == Display::None)
            continue;
        Item it{&leaf, ls, ls.margin, 0, 0, 0};
        Thickness const& pc = ls.marginPercent;
        float const k = cw * 0.01f;
        it.m = {it.m.left + pc.left * k, it.m.top + pc.top * k, it.m.right + pc.right * k, it.m.bottom + pc.bottom * k};
        it.align = ls.alignSelf != Align::Auto ? ls.alignSelf : rs.alignItems;
        it.stretch = it.align == Align::Stretch && ls.height.unit == LayoutUnit::Auto;
        float const minW = Points(ls.minWidth, cw, 0.0f);
        float const maxW = core::Max(Points(ls.maxWidth, cw, kNone), minW);
        if (ls.flexBasis.unit == LayoutUnit::Points)
            it.basis = ls.flexBasis.value;
        else
        {
            float const own = Points(ls.width, cw, -1.0f);
            float const w = own >= 0.0f ? own : OnGrid(Content(leaf, {maxW, kNone}).x);
            it.basis = w < minW ? minW : core::Min(w, maxW);
        }
        it.minResolved = ls.minWidth.unit == LayoutUnit::Points;
        it.minMain = it.minResolved ? ls.minWidth.value : 0.0f;
        it.maxMain = Points(ls.maxWidth, cw, kNone);
        items.push_back(it);
    }
    float const gap = rs.columnGap;
    std::vector<Line> lines{{0, 0}};
    float extent = 0.0f;
    for (size_t i = 0; i < items.size(); ++i)
    {
        float const mm = items[i].m.left + items[i].m.right;
        if (rs.flexWrap != Wrap::NoWrap && lines.back().count != 0 && extent + gap + items[i].basis + mm > cw + 0.5f)
            lines.push_back({i, 0});
        extent = (lines.back().count != 0 ? extent + gap : 0.0f) + items[i].basis + mm;
        ++lines.back().count;
    }
    for (Line& line : lines)
    {
        Item* first = items.data() + line.first;
        Item* last = first + line.count;
        float const gaps = line.count > 1 ? gap * static_cast<float>(line.count - 1) : 0.0f;
        float sum = gaps;
        for (Item* it = first; it != last; ++it)
        {
            it->mainSize = it->basis;
            sum += it->mainSize + (it->m.left + it->m.right);
        }
        float const free = cw - sum;
        if (free < 0.0f)
        {
            for (u64 round = 0; round <= line.count; ++round)
            {
                float total = 0.0f, used = gaps;
                for (Item* it = first; it != last; ++it)
                {
                    bool const flexible = !it->frozen && it->style.flexShrink > 0.0f;
                    if (flexible)
                        total += it->style.flexShrink * it->basis;
                    used += (it->m.left + it->m.right) + (flexible ? it->basis : it->mainSize);
                }
                float const overflow = used - cw;
                if (overflow <= 0.0f || total <= 0.0f)
                    break;
                bool froze = false;
                for (Item* it = first; it != last; ++it)
                {
                    float const shrink = it->style.flexShrink;
                    if (it->frozen || shrink <= 0.0f)
                        continue;
                    if (!it->minResolved)
                    {
                        // The content's own width: text may break anywhere.
                        it->minMain = OnGrid(Content(*it->node, {0.0f, kNone}).x);
                        float const own = Points(it->style.width, cw, -1.0f);
                        if (own >= 0.0f)
                            it->minMain = core::Min(it->minMain, own);
                        it->minResolved = true;
                    }
                    float const target = it->basis - shrink * overflow * it->basis / total;
                    it->mainSize = target;
                    if (target <= it->minMain)
                    {
                        it->mainSize = it->minMain;
                        it->frozen = froze = true;
                    }
                }
                if (!froze)
                    break;
            }
        }
        else if (free > 0.0f)
        {
            float totalGrow = 0.0f;
            for (Item* it = first; it != last; ++it)
                totalGrow += it->style.flexGrow;
            for (Item* it = first; totalGrow > 0.0f && it != last; ++it)
                it->mainSize += it->style.flexGrow * free / totalGrow;
        }
        for (Item* it = first; it != last; ++it)
        {
            it->mainSize = core::Min(it->mainSize, it->maxMain);
            if (it->style.minWidth.unit == LayoutUnit::Points)
                it->mainSize = core::Max(it->mainSize, it->style.minWidth.value);
            float const cm = it->m.top + it->m.bottom;
            float const capY = it->stretch && bounded ? core::Max(ch - cm, 0.0f) : kNone;
            float const maxW = core::Max(Points(it->style.maxWidth, cw, kNone), Points(it->style.minWidth, cw, 0.0f));
            float const own = Points(it->style.width, cw, -1.0f);
            float const availW = own >= 0.0f ? own : core::Min(maxW, it->mainSize);
            it->cross = core::Min(OnGrid(Content(*it->node, {availW, capY}).y), capY);
            line.cross = core::Max(line.cross, it->cross + cm);
        }
    }
    float total = rs.rowGap * static_cast<float>(lines.size() - 1);
    for (Line const& line : lines)
        total += line.cross;
    if (!bounded)
        return total;
    if (lines.size() == 1)
        lines[0].cross = ch;
    else if (ch - total > 0.0f)
    {
        for (Line& line : lines)
            line.cross += (ch - total) / static_cast<float>(lines.size());
    }
    float crossStart = 0.0f;
    for (Line const& line : lines)
    {
        float offset = 0.0f;
        for (size_t i = line.first; i < line.first + line.count; ++i)
        {
            Item const& it = items[i];
            float const cm = it.m.top + it.m.bottom;
            float crossOffset = 0.0f, cross = it.cross;
            if (it.align == Align::End)
                crossOffset = line.cross - cm - cross;
            else if (it.align == Align::Center)
                crossOffset = (line.cross - cm - cross) * 0.5f;
            else if (it.align == Align::Stretch && it.stretch)
                cross = line.cross - cm;
            float const x = pad.left + (offset + it.m.left);
            float const y = pad.top + (crossStart + crossOffset + it.m.top);
            float const w = core::Max(it.mainSize, 0.0f), h = core::Max(cross, 0.0f);
            float const x0 = std::round(x), y0 = std::round(y);
            boxes.push_back({it.node, Rect(x0, y0, std::round(x + w) - x0, std::round(y + h) - y0)});
            offset += it.mainSize + (it.m.left + it.m.right) + gap + 0.0f;
        }
        crossStart += line.cross + rs.rowGap + 0.0f;
    }
    return total;
}

// Every displayed node's box under the root, the root's first.
std::vector<std::pair<Node*, Rect>> Column(Node& root)
{
    std::vector<std::pair<Node*, Rect>> boxes;
    LayoutStyle const& st = root.GetLayoutStyle();
    Thickness const pad = root.GetPadding();
    boxes.push_back({&root, Rect(0.0f, 0.0f, st.width.value, st.height.value)});
    float const cw = st.width.value - pad.left - pad.right;
    float offset = 0.0f;
    for (u64 i = 0; i < root.ChildCount(); ++i)
    {
        Node& row = *root.GetChildAt(i);
        LayoutStyle const& rs = row.GetLayoutStyle();
        if (rs.display == Display::None)
            continue;
        Thickness const m = rs.margin;
        Thickness const rp = row.GetPadding();
        float const width = core::Max(cw - (m.left + m.right), 0.0f);
        float const inner = width - (rp.left + rp.right);
        std::vector<std::pair<Node*, Rect>> ignored;
        float const height = (rp.top + rp.bottom) + OnGrid(Row(row, inner, kNone, ignored));
        float const x = pad.left + m.left, y = pad.top + (offset + m.top);
        boxes.push_back({&row, Rect(std::round(x), std::round(y), std::round(x + width) - std::round(x),
                                    std::round(y + height) - std::round(y))});
        Row(row, inner, height - (rp.top + rp.bottom), boxes);
        offset += height + (m.top + m.bottom) + st.rowGap + 0.0f;
    }
    return boxes;
}

} // namespace plain

// Rows that wrap, grow and shrink, with and without least widths, greatest
// widths, a basis, relative widths and margins, text, padding, gaps, every
// cross alignment and hidden rows and leaves.
core::RefPtr<LayoutBox> VariedColumn()
{
    auto root = MakeBox();
    SetStyle(*root,
             [](LayoutStyle& s)
             {
                 s.width = LayoutLength::Points(300.0f);
                 s.height = LayoutLength::Points(200.0f);
                 s.overflowY = Overflow::Scroll;
                 s.rowGap = 3.0f;
             });
    root->SetPadding({5.0f, 4.0f, 7.0f, 2.0f});
    Align const aligns[] = {Align::Stretch, Align::Start, Align::Center, Align::End};
    for (int r = 0; r < 24; ++r)
    {
        auto row = MakeBox();
        LayoutStyle rs = row->GetLayoutStyle();
        rs.flexDirection = Direction::Row;
        rs.flexWrap = r % 3 == 0 ? Wrap::NoWrap : Wrap::Wrap;
        rs.columnGap = static_cast<float>(r % 4) * 1.5f;
        rs.rowGap = static_cast<float>(r % 2) * 2.0f;
        rs.alignItems = aligns[r % 4];
        if (r % 5 == 1)
            rs.margin = {3.0f, 2.0f, 6.0f, 1.0f};
        if (r == 7)
            rs.display = Display::None;
        row->SetLayoutStyle(rs);
        if (r % 2 == 0)
            row->SetPadding({2.0f, 3.0f, 1.0f, 4.0f});
        int const leaves = 3 + r % 4;
        for (int l = 0; l < leaves; ++l)
        {
            core::RefPtr<LayoutBox> leaf;
            if ((r + l) % 5 == 2)
            {
                auto text = core::MakeRef<ReflowBox>(core::DefaultAllocator());
                text->textWidth = 70.0f + static_cast<float>((r * 13 + l * 7) % 90);
                leaf = text;
            }
            else
                leaf = MakeBox({20.0f + static_cast<float>((r * 11 + l * 17) % 60), 8.0f + static_cast<float>((r + l) % 6)});
            LayoutStyle ls = leaf->GetLayoutStyle();
            int const kind = (r * 3 + l) % 9;
            ls.flexShrink = kind == 0 ? 0.0f : kind == 1 ? 2.0f : 1.0f;
            ls.flexGrow = kind == 2 || kind == 8 ? 1.0f : kind == 3 ? 2.5f : 0.0f;
            if (kind == 4)
                ls.minWidth = LayoutLength::Points(35.0f);
            if (kind == 5)
                ls.maxWidth = LayoutLength::Points(30.0f + static_cast<float>(l));
            if (kind == 6)
                ls.width = LayoutLength::Percent(22.5f);
            if (kind == 7)
                ls.flexBasis = LayoutLength::Points(60.0f);
            if (kind == 8 || l == 1)
                ls.margin = {2.0f, 1.0f, 3.0f, 2.0f};
            if ((r + l) % 7 == 3)
                ls.marginPercent = {1.5f, 0.0f, 2.0f, 0.0f};
            if ((r + 2 * l) % 11 == 5)
                ls.alignSelf = aligns[(r + l) % 4];
            if ((r * 7 + l) % 13 == 6)
                ls.display = Display::None;
            leaf->SetLayoutStyle(ls);
            row->AddChild(leaf.Get());
        }
        root->AddChild(row.Get());
    }
    return root;
}

TEST(MeasureArrange, WholeTreeFromScratchMatchesPlainFlex)
{
    auto root = VariedColumn();
    auto check = [&](char const* when)
    {
        std::vector<std::pair<Node*, Rect>> const expected = plain::Column(*root);
        size_t shown = 0;
        for (auto const& [node, box] : expected)
        {
            Rect const got = BoundsOf(*node);
            EXPECT_TRUE(got.x == box.x && got.y == box.y && got.width == box.width && got.height == box.height)
                << when << ": node " << shown << " got (" << got.x << ", " << got.y << ", " << got.width << ", "
                << got.height << "), expected (" << box.x << ", " << box.y << ", " << box.width << ", "
                << box.height << ")";
            ++shown;
        }
        // Hidden nodes are never placed.
        for (u64 r = 0; r < root->ChildCount(); ++r)
        {
            Node& row = *root->GetChildAt(r);
            for (u64 l = 0; l <= row.ChildCount(); ++l)
            {
                Node& n = l == row.ChildCount() ? row : *row.GetChildAt(l);
                if (!n.IsDisplayed())
                {
                    EXPECT_TRUE(SameRect(BoundsOf(n), Rect(0.0f, 0.0f, 0.0f, 0.0f))) << when;
                }
            }
        }
        return shown;
    };
    root->UpdateLayout();
    EXPECT_GT(check("first layout"), 100u);
    // From scratch on the laid-out tree, with its runs and caches kept, and
    // again after every leaf's content changed.
    root->RequestLayoutTree();
    root->UpdateLayout();
    check("from scratch");
    for (u64 r = 0; r < root->ChildCount(); ++r)
    {
        Node& row = *root->GetChildAt(r);
        for (u64 l = 0; l < row.ChildCount(); ++l)
        {
            auto& leaf = static_cast<LayoutBox&>(*row.GetChildAt(l));
            leaf.content = {leaf.content.y * 4.0f, leaf.content.x * 0.25f};
            if (auto* text = dynamic_cast<ReflowBox*>(&leaf))
                text->textWidth += 33.0f;
        }
    }
    root->RequestLayoutTree();
    root->UpdateLayout();
    check("changed from scratch");
}

// A tree's shape for the whole-tree request: rows of leaves in a column, the
// k-th row's leaves set by `leaves`, nested `depth` levels under the last row.
struct TreeShape
{
    char const* what;
    int rows;
    int (*leaves)(int row);
    int depth;
    // The path of child indices to the node asked to lay out its tree.
    std::vector<u64> picked;
};

void BuildShape(Node& root, TreeShape const& shape)
{
    EditStyle(root, [](LayoutStyle& s) { s.width = LayoutLength::Points(320.0f); });
    Node* parent = &root;
    for (int level = 0; level <= shape.depth; ++level)
    {
        Node* last = nullptr;
        for (int r = 0; r < shape.rows; ++r)
        {
            last = AddBox(*parent, {0.0f, 0.0f},
                          [](LayoutStyle& s)
                          {
                              s.flexDirection = Direction::Row;
                              s.flexWrap = Wrap::Wrap;
                          });
            for (int l = 0; l < shape.leaves(r); ++l)
                AddBox(*last, {8.0f + static_cast<float>((r * 7 + l * 3 + level) % 23), 5.0f + static_cast<float>(l % 4)});
        }
        if (last == nullptr)
            break;
        parent = last;
    }
}

Node& PickedIn(Node& root, TreeShape const& shape)
{
    Node* n = &root;
    for (u64 i : shape.picked)
        n = n->GetChildAt(i);
    return *n;
}

// Every leaf below `node` grows, told to nobody.
void GrowLeavesQuietly(Node& node)
{
    if (node.ChildCount() == 0)
    {
        auto& leaf = static_cast<LayoutBox&>(node);
        leaf.content = {leaf.content.x + 5.0f, leaf.content.y + 2.0f};
        return;
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
        GrowLeavesQuietly(*node.GetChildAt(i));
}

// A request's marks, against a plain walk: every node below the asked one
// waits to lay out with nothing kept of its measures; the others are as a
// plain request of the asked node alone leaves them.
void ExpectTreeMarks(Node const& got, Node const& plain, bool below, char const* what, std::string const& at)
{
    if (below)
    {
        EXPECT_TRUE(got.IsLayoutDirty()) << what << " at " << at;
        EXPECT_EQ(got.MeasureCacheCount(), 0u) << what << " at " << at;
    }
    else
    {
        EXPECT_EQ(got.IsLayoutDirty(), plain.IsLayoutDirty()) << what << " at " << at;
        EXPECT_EQ(got.MeasureCacheCount(), plain.MeasureCacheCount()) << what << " at " << at;
    }
    ASSERT_EQ(got.ChildCount(), plain.ChildCount()) << what << " at " << at;
    for (u64 i = 0; i < got.ChildCount(); ++i)
        ExpectTreeMarks(*got.GetChildAt(i), *plain.GetChildAt(i), below, what, at + "/" + std::to_string(i));
}

void ExpectTreeMarksAbove(Node const& got, Node const& plain, Node const& picked, char const* what,
                          std::string const& at)
{
    bool const isPicked = &got == &picked;
    if (isPicked)
    {
        ExpectTreeMarks(got, plain, true, what, at);
        EXPECT_EQ(got.HasLayoutDirtyDescendant(), plain.HasLayoutDirtyDescendant()) << what << " at " << at;
        return;
    }
    EXPECT_EQ(got.IsLayoutDirty(), plain.IsLayoutDirty()) << what << " at " << at;
    EXPECT_EQ(got.HasLayoutDirtyDescendant(), plain.HasLayoutDirtyDescendant()) << what << " at " << at;
    EXPECT_EQ(got.MeasureCacheCount(), plain.MeasureCacheCount()) << what << " at " << at;
    ASSERT_EQ(got.ChildCount(), plain.ChildCount()) << what << " at " << at;
    for (u64 i = 0; i < got.ChildCount(); ++i)
        ExpectTreeMarksAbove(*got.GetChildAt(i), *plain.GetChildAt(i), picked, what,
                             at + "/" + std::to_string(i));
}

// Lists longer than the request looks ahead, lists of many grandchildren,
// deep chains, and an asked node anywhere: the request marks the nodes a
// plain walk reaches, and the tree then lays out as one built afresh.
TEST(MeasureArrange, TreeRequestMarksWhatAPlainWalkReaches)
{
    TreeShape const shapes[] = {
        {"a long column of short rows, asked at its root", 40, [](int r) { return r % 4; }, 0, {}},
        {"rows of more children than looked ahead", 3, [](int r) { return r == 1 ? 13 : 2; }, 2, {}},
        {"a nested column, asked at a middle row", 9, [](int r) { return (r * 5) % 7; }, 2, {8}},
        {"a deep chain of single rows", 1, [](int) { return 1; }, 12, {0, 1, 1}},
        {"a row of leaves, asked at a leaf", 5, [](int r) { return r + 1; }, 1, {4, 3}},
        {"an empty row, asked at it", 6, [](int r) { return r == 2 ? 0 : 3; }, 0, {2}},
    };
    for (TreeShape const& shape : shapes)
    {
        core::RefPtr<LayoutBox> tree = MakeBox();
        core::RefPtr<LayoutBox> plain = MakeBox();
        BuildShape(*tree, shape);
        BuildShape(*plain, shape);
        tree->UpdateLayout();
        plain->UpdateLayout();
        // Laid out twice from scratch, so that the caches and runs hold.
        for (int frame = 0; frame < 2; ++frame)
        {
            tree->RequestLayoutTree();
            tree->UpdateLayout();
            plain->RequestLayoutTree();
            plain->UpdateLayout();
        }
        Node& picked = PickedIn(*tree, shape);
        GrowLeavesQuietly(picked);
        picked.RequestLayoutTree();
        PickedIn(*plain, shape).RequestLayout();
        ExpectTreeMarksAbove(*tree, *plain, picked, shape.what, "root");

        tree->UpdateLayout();
        core::RefPtr<LayoutBox> fresh = MakeBox();
        BuildShape(*fresh, shape);
        GrowLeavesQuietly(PickedIn(*fresh, shape));
        fresh->UpdateLayout();
        EXPECT_TRUE(SameShownBoxes(*tree, *fresh)) << shape.what;
    }
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// Counts the scroll changes it is told of.
class ScrollWatch : public testing::LayoutBox
{
public:
    void OnScrollChange() override { ++scrollChanges; }
    int scrollChanges = 0;
};

// A flex of no children lays out to an empty extent (the content width when
// it scrolls sideways from the right) and its offset clamps into a range of
// nothing, whatever it had before: children, an offset set while dirty, a
// stick to its end, any overflow or direction.
TEST(MeasureArrange, ChildlessFlexScrollStateAsItsEmptyExtent)
{
    struct Case
    {
        char const* what;
        Overflow x, y;
        bool rightToLeft, hadChildren, offsetWhileDirty, stickToEnd;
    };
    Case const cases[] = {
        {"plain", Overflow::Visible, Overflow::Visible, false, false, false, false},
        {"had children", Overflow::Visible, Overflow::Visible, false, true, false, false},
        {"hidden, had children", Overflow::Hidden, Overflow::Hidden, false, true, false, false},
        {"offset while dirty", Overflow::Visible, Overflow::Visible, false, false, true, false},
        {"had children, offset", Overflow::Hidden, Overflow::Visible, true, true, true, false},
        {"stick to end", Overflow::Visible, Overflow::Visible, false, true, false, true},
        {"scrolls down", Overflow::Visible, Overflow::Scroll, false, true, true, false},
        {"scrolls sideways", Overflow::Auto, Overflow::Visible, false, true, true, false},
        {"scrolls from the right", Overflow::Scroll, Overflow::Visible, true, true, false, false},
        {"right to left", Overflow::Visible, Overflow::Visible, true, true, false, false},
    };
    for (Case const& c : cases)
    {
        auto root = MakeContainer(120.0f, 100.0f, [](LayoutStyle&) {});
        root->SetPadding({3.0f, 0.0f, 5.0f, 0.0f});
        auto node = core::MakeRef<ScrollWatch>(core::DefaultAllocator());
        LayoutStyle st = node->GetLayoutStyle();
        st.overflowX = c.x;
        st.overflowY = c.y;
        st.width = LayoutLength::Points(50.0f);
        st.height = LayoutLength::Points(30.0f);
        node->SetLayoutStyle(st);
        node->SetPadding({2.0f, 1.0f, 4.0f, 1.0f});
        root->rightToLeft = c.rightToLeft;
        root->AddChild(node.Get());
        if (c.hadChildren)
            AddBox(*node, {70.0f, 45.0f});
        if (c.stickToEnd)
            node->SetStickToEnd(true);
        root->UpdateLayout();
        bool const fromRight = c.rightToLeft && (c.x == Overflow::Scroll || c.x == Overflow::Auto);
        if (c.hadChildren && !fromRight)
        {
            // The child's far edges from the content corner (2, 1).
            Node const& child = *node->GetChildAt(0);
            EXPECT_EQ(node->GetContentExtent().x, child.GetX() + child.GetWidth() - 2.0f) << c.what;
            EXPECT_EQ(node->GetContentExtent().y, child.GetY() + child.GetHeight() - 1.0f) << c.what;
        }
        // Two rounds: the second lays out what the first left.
        for (int round = 0; round < 2; ++round)
        {
            if (c.hadChildren)
                node->RemoveAllChildren();
            node->RequestLayout();
            if (c.offsetWhileDirty)
                node->SetScrollOffset({6.0f, 9.0f});
            core::Float2 const offsetBefore = node->GetScrollOffset();
            int const changesBefore = node->scrollChanges;
            root->UpdateLayout();
            float const contentWidth = 50.0f - 2.0f - 4.0f;
            EXPECT_EQ(node->GetContentExtent().x, fromRight ? contentWidth : 0.0f) << c.what << ", round " << round;
            EXPECT_EQ(node->GetContentExtent().y, 0.0f) << c.what << ", round " << round;
            EXPECT_EQ(node->GetScrollOffset().x, 0.0f) << c.what << ", round " << round;
            EXPECT_EQ(node->GetScrollOffset().y, 0.0f) << c.what << ", round " << round;
            bool const moved = offsetBefore.x != 0.0f || offsetBefore.y != 0.0f;
            EXPECT_EQ(node->scrollChanges - changesBefore, moved ? 1 : 0) << c.what << ", round " << round;
            EXPECT_TRUE(SameRect(BoundsOf(*node), Rect(c.rightToLeft ? 120.0f - 5.0f - 50.0f : 3.0f, 0.0f, 50.0f, 30.0f)))
                << c.what << ", round " << round;
        }
    }
}


// The extent layout leaves, with the offset clamped and the scrolling state
// kept, is one that SetScrollExtent itself then leaves as it is, and it is
// as far as the child reaches: with or without children, any overflow, an
// offset set while dirty, a stick to the end, an extent kept or changed.
TEST(MeasureArrange, LaidOutExtentStandsAsSetScrollExtentLeavesIt)
{
    struct Case
    {
        char const* what;
        Overflow y;
        bool child, offsetWhileDirty, stickToEnd, grow;
    };
    Case const cases[] = {
        {"kept", Overflow::Visible, true, false, false, false},
        {"grown", Overflow::Visible, true, false, false, true},
        {"offset while dirty", Overflow::Visible, true, true, false, false},
        {"hidden, offset", Overflow::Hidden, true, true, false, false},
        {"stick to end", Overflow::Visible, true, false, true, false},
        {"scrolls, grown", Overflow::Auto, true, false, false, true},
        {"scrolls, stick to end", Overflow::Scroll, true, false, true, true},
        {"childless", Overflow::Visible, false, false, false, false},
        {"childless, offset", Overflow::Visible, false, true, false, false},
        {"childless, stick to end", Overflow::Hidden, false, false, true, false},
    };
    for (Case const& c : cases)
    {
        auto root = MakeContainer(120.0f, 100.0f, [](LayoutStyle&) {});
        auto node = core::MakeRef<ScrollWatch>(core::DefaultAllocator());
        LayoutStyle st = node->GetLayoutStyle();
        st.overflowY = c.y;
        st.width = LayoutLength::Points(50.0f);
        st.height = LayoutLength::Points(30.0f);
        node->SetLayoutStyle(st);
        root->AddChild(node.Get());
        LayoutBox* child = c.child ? AddBox(*node, {40.0f, 60.0f}, [](LayoutStyle& s) { s.margin.bottom = 3.0f; })
                                   : nullptr;
        if (c.stickToEnd)
            node->SetStickToEnd(true);
        root->UpdateLayout();
        for (int round = 0; round < 2; ++round)
        {
            if (c.grow && child != nullptr)
                child->content.y += 7.0f;
            if (child != nullptr)
                child->RequestLayout();
            else
                node->RequestLayout();
            if (c.offsetWhileDirty)
                node->SetScrollOffset({6.0f, 9.0f});
            root->UpdateLayout();
            core::Float2 const extent = node->GetContentExtent();
            core::Float2 const offset = node->GetScrollOffset();
            int const changes = node->scrollChanges;
            float const reachX = child != nullptr ? child->GetX() + child->GetWidth() : 0.0f;
            float const reachY = child != nullptr ? child->GetY() + child->GetHeight() + 3.0f : 0.0f;
            EXPECT_EQ(extent.x, reachX) << c.what << ", round " << round;
            EXPECT_EQ(extent.y, reachY) << c.what << ", round " << round;
            node->SetScrollExtent(extent);
            EXPECT_EQ(std::bit_cast<u64>(node->GetContentExtent()), std::bit_cast<u64>(extent))
                << c.what << ", round " << round;
            EXPECT_EQ(std::bit_cast<u64>(node->GetScrollOffset()), std::bit_cast<u64>(offset))
                << c.what << ", round " << round;
            EXPECT_EQ(node->scrollChanges, changes) << c.what << ", round " << round;
        }
    }
}

// A box of no size, limit or ratio of its own measures as its twin whose
// zero minimums send it the general way, under every kind of constraint.
TEST(MeasureArrange, PlainBoxMeasuresAsItsZeroMinimumTwin)
{
    float const kU = 1e30f;
    LayoutConstraints const constraints[] = {
        {},
        {{0.0f, 0.0f}, {kU, kU}, {200.0f, -1.0f}, false, false},
        {{0.0f, 0.0f}, {30.0f, 12.0f}, {200.0f, 100.0f}, false, false},
        {{0.0f, 0.0f}, {5.0f, 3.0f}, {-1.0f, -1.0f}, false, false},
        {{50.0f, 0.0f}, {50.0f, kU}, {200.0f, -1.0f}, true, false},
        {{0.0f, 40.0f}, {kU, 40.0f}, {200.0f, 80.0f}, false, true},
        {{20.0f, 10.0f}, {60.0f, 90.0f}, {-1.0f, -1.0f}, true, true},
        {{45.0f, 25.0f}, {kU, kU}, {-1.0f, -1.0f}, false, false},
        {{1.0f, 2.0f}, {0.0f, 0.0f}, {10.0f, 10.0f}, false, false},
    };
    Thickness const paddings[] = {{}, {3.0f, 2.0f, 5.0f, 4.0f}, {30.0f, 0.0f, 40.0f, 9.0f}};
    core::Float2 const contents[] = {{0.0f, 0.0f}, {37.5f, 14.25f}, {500.0f, 300.0f}};
    for (Thickness const& padding : paddings)
    {
        for (core::Float2 content : contents)
        {
            for (LayoutConstraints const& c : constraints)
            {
                auto plainBox = MakeBox(content);
                auto twin = MakeBox(content);
                SetStyle(*twin,
                         [](LayoutStyle& st)
                         {
                             st.minWidth = LayoutLength::Points(0.0f);
                             st.minHeight = LayoutLength::Points(0.0f);
                         });
                plainBox->SetPadding(padding);
                twin->SetPadding(padding);
                core::Float2 const got = plainBox->Measure(c);
                core::Float2 const expected = twin->Measure(c);
                EXPECT_EQ(got.x, expected.x) << "constraints " << (&c - constraints) << ", padding " << padding.left;
                EXPECT_EQ(got.y, expected.y) << "constraints " << (&c - constraints) << ", padding " << padding.left;
                EXPECT_EQ(plainBox->lastAvailable.x, twin->lastAvailable.x) << "constraints " << (&c - constraints);
                EXPECT_EQ(plainBox->lastAvailable.y, twin->lastAvailable.y) << "constraints " << (&c - constraints);
            }
        }
    }
}


// Content sizes round up onto the root's pixel grid, forgiving a thousandth
// of a pixel, at every scale.
TEST(MeasureArrange, ContentRoundsUpOntoThePixelGrid)
{
    float const scales[] = {1.0f, 2.0f, 1.5f, 0.75f};
    float const sizes[] = {10.0f, 10.0004f, 10.2f, 10.5f, 10.9995f, 0.0f, 0.0003f, 63.25f, 1000.001f};
    for (float scale : scales)
    {
        for (float size : sizes)
        {
            auto box = MakeBox({size, size + 0.5f});
            box->scale = scale;
            core::Float2 const got = box->Measure(LayoutConstraints{});
            auto onGrid = [scale](float v) { return std::ceil(v * scale - 0.001f) / scale; };
            EXPECT_EQ(got.x, onGrid(size)) << "scale " << scale << ", size " << size;
            EXPECT_EQ(got.y, onGrid(size + 0.5f)) << "scale " << scale << ", size " << size;
        }
    }
}

} // namespace
} // namespace foundation::gui
