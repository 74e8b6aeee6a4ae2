// Rows of controls changed after a layout, against the same rows built
// with the change: boxes and drawn output byte for byte.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Vg/Context.h"

#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// What a row of controls shows; each setter is called, so a row built with
// one state and set to another takes only the changes.
struct ControlsState
{
    // These defaults are the baseline: the live rows are first laid out with them, and a case has
    // to move one field away from them, or the check that the change shows would fail.
    f64 value = 0.25;
    int ticks = 0;
    Orientation orientation = Orientation::Horizontal;
    core::Color fill = core::Color(0.31f, 0.63f, 0.85f, 1.0f);
    bool checked = false;
    std::string button = "Item";
    std::string box = "Check";
    std::string title = "Section";
    bool open = false;
    f64 progress = 0.5;
};

using ControlsFrame = testing::DrawnFrame;

// Appends x, y, width and height of the node, then of its descendants depth first in child order,
// so two trees of the same shape give lists that compare position by position. A hidden node is
// not skipped.
void ControlsBoxes(Node const& node, std::vector<float>& out)
{
    // Bounds in screen space carry the offsets of the parents, so a row that is pushed down shows
    // in the numbers of everything inside it.
    Rect const box = node.GetScreenBounds();
    out.insert(out.end(), {box.x, box.y, box.width, box.height});
    for (u64 i = 0; i < node.ChildCount(); ++i)
        ControlsBoxes(*node.GetChildAt(i), out);
}

// Three rows of the controls a settings page shows, in one column.
struct ControlsRows
{
    // Builds the same tree for a given font, so two instances differ only by what Set gives them.
    // No state is applied here; callers call Set before the first Frame.
    explicit ControlsRows(fonts::CachedFont* font)
    {
        context->SetFontService(testing::TextTestFonts());
        vg.SetAnalyticBoxes(true);
        root->SetViewportSize({320.0f, 900.0f});
        LayoutStyle style;
        // The width matches the viewport's 320, which gives the long check box text an edge to
        // wrap at. No height is set here.
        style.width = LayoutLength::Points(320.0f);
        root->SetLayoutStyle(style);
        for (int i = 0; i < 3; ++i)
        {
            auto button = core::MakeRef<Button>(core::DefaultAllocator());
            button->SetFont(font);
            auto box = core::MakeRef<CheckBox>(core::DefaultAllocator());
            box->SetFont(font);
            auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
            auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
            expander->GetHeader()->SetFont(font);
            // Nothing in these tests advances animations, so an animated expander would be caught
            // partway. Without animation it reaches its final height in the next layout.
            expander->SetAnimated(false);
            LayoutStyle content = expander->GetContent()->GetLayoutStyle();
            // The content has no children, so a fixed 30 points gives it a height and opening the
            // expander moves what lies below it.
            content.height = LayoutLength::Points(30.0f);
            expander->GetContent()->SetLayoutStyle(content);
            auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
            for (Node* node : {static_cast<Node*>(button.Get()), static_cast<Node*>(box.Get()),
                               static_cast<Node*>(slider.Get()), static_cast<Node*>(expander.Get()),
                               static_cast<Node*>(bar.Get())})
                root->AddChild(node);
            // The five lists grow together, so an index means the same row in each of them; Set
            // relies on this.
            buttons.push_back(button);
            boxes.push_back(box);
            sliders.push_back(slider);
            expanders.push_back(expander);
            bars.push_back(bar);
        }
    }

    // The state goes to the middle row; the others keep theirs.
    void Set(ControlsState const& s)
    {
        // Rows 0 and 2 surround the changed one, so a size change has to move the row below it as
        // well as its own boxes.
        u64 const i = 1;
        sliders[i]->SetValue(s.value);
        sliders[i]->SetTicks(s.ticks);
        sliders[i]->SetOrientation(s.orientation);
        sliders[i]->SetFillColor(s.fill);
        boxes[i]->SetChecked(s.checked);
        buttons[i]->SetText(testing::View(s.button));
        boxes[i]->SetText(testing::View(s.box));
        expanders[i]->SetTitle(testing::View(s.title));
        expanders[i]->SetOpen(s.open);
        bars[i]->SetValue(s.progress);
    }

    // Lays out first, because both the drawing and the boxes read the results of the layout. The
    // context is cleared before drawing, so a second call on the same rows does not add to the
    // output of the first. The boxes are added last, to a frame made from the drawn batch.
    ControlsFrame Frame()
    {
        root->UpdateLayout();
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        vg::VGBatch& batch = vg.GetBatch();
        ControlsFrame frame = testing::DrawnFrameOf(batch);
        ControlsBoxes(*root, frame.boxes);
        return frame;
    }

    // Both flags are needed: a pending layout may be marked on the root itself or just on some
    // node below it.
    bool Dirty() const { return root->IsLayoutDirty() || root->HasLayoutDirtyDescendant(); }

    // Members are initialised in the order they are declared, so the context has to stand before
    // the root that is built from it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Button>> buttons;
    std::vector<core::RefPtr<CheckBox>> boxes;
    std::vector<core::RefPtr<Slider>> sliders;
    std::vector<core::RefPtr<Expander>> expanders;
    std::vector<core::RefPtr<ProgressBar>> bars;
    vg::VGContext vg{testing::TextTestFonts()};
};

// A change to a laid-out row, left to its own request or followed by a
// whole-tree one, lays out and draws as the rows built with it do; a change
// that cannot alter a size asks for no layout at all.
TEST(ControlChanges, LayOutAndDrawAsRowsBuiltWithThem)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    // The skip comes before the first ControlsRows, whose constructor and drawing context take the
    // same font service.
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(font, nullptr);
    struct Case
    {
        char const* what;
        // True when the change can alter a size. False adds a demand: after the setters have run,
        // no node may be waiting for a layout.
        bool sizes;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*change)(ControlsState&);
    };
    Case const cases[] = {
        {"the slider's value moves its thumb", false, [](ControlsState& s) { s.value = 0.75; }},
        {"the slider shows ticks", false, [](ControlsState& s) { s.ticks = 5; }},
        {"the slider's fill takes another colour", false,
         [](ControlsState& s) { s.fill = core::Color(0.9f, 0.2f, 0.1f, 1.0f); }},
        {"the box is checked", false, [](ControlsState& s) { s.checked = true; }},
        {"the bar fills further", false, [](ControlsState& s) { s.progress = 0.9; }},
        {"the slider turns upright", true, [](ControlsState& s) { s.orientation = Orientation::Vertical; }},
        {"the button's text grows", true, [](ControlsState& s) { s.button = "A much longer item"; }},
        {"the box's text wraps onto more lines", true,
         [](ControlsState& s) { s.box = "Check this box to keep every setting of the page as it is now"; }},
        {"the expander's title grows", true, [](ControlsState& s) { s.title = "A section of many settings"; }},
        {"the expander opens", true, [](ControlsState& s) { s.open = true; }},
    };
    for (Case const& c : cases)
    {
        // Each change runs twice with new rows: once with just the layout it asks for by itself,
        // once with a layout of the whole tree. Both have to reach the same reference, so a
        // request that covers too few nodes fails the first pass.
        for (bool const wholeTree : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (wholeTree ? ", then the whole tree asked" : ""));
            ControlsState changed;
            c.change(changed);
            ControlsRows fresh(font);
            // The reference has its state before its first layout, so no result of an earlier
            // layout can linger in it.
            fresh.Set(changed);
            ControlsFrame const reference = fresh.Frame();
            // Two empty frames would compare equal and prove nothing, so the test stops here if
            // the reference drew no boxes.
            ASSERT_FALSE(reference.boxVertices.empty());

            ControlsRows live(font);
            live.Set(ControlsState{});
            // This frame lays the rows out in the default state and settles the requests made
            // while building them. The check for a dirty layout below depends on that.
            ControlsFrame const before = live.Frame();
            EXPECT_FALSE(before == reference) << "the change shows";
            // All setters run again although one value differs, so a setter that asks for a layout
            // on an unchanged value fails the cases that expect none.
            live.Set(changed);
            if (!c.sizes)
            {
                EXPECT_FALSE(live.Dirty());
            }
            if (wholeTree)
                live.root->RequestLayoutTree();
            ControlsFrame const after = live.Frame();
            // The parts are compared one by one, so a failure tells whether the layout or the
            // drawing went astray.
            EXPECT_EQ(after.boxes, reference.boxes);
            EXPECT_EQ(after.boxVertices, reference.boxVertices);
            EXPECT_EQ(after.vertices, reference.vertices);
            EXPECT_EQ(after.indices, reference.indices);
        }
    }
}

} // namespace
} // namespace foundation::gui
