// The slider: pointer mapping (also right to left and vertical), keys,
// wheel, Escape during a drag, ticks and its drawn pieces; rows of controls
// changed after a layout, against the same rows built with the change.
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

struct SliderRecord
{
    explicit SliderRecord(Slider& slider)
    {
        slider.AddEventListener(EventType::Input, [this](Event const&) { ++inputs; });
        slider.AddEventListener(EventType::Change, [this](Event const&) { ++changes; });
    }
    int inputs = 0;
    int changes = 0;
};

MouseEvent SliderPointer(Slider& slider, EventType type, f32 x, f32 y)
{
    return MouseEvent(type, &slider, core::Float2(x, y), MouseButton::Left, 0);
}

TEST(SliderPointer, PressesMapAlongTheTravel)
{
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    EXPECT_EQ(slider->MeasureContent(core::Float2(0.0f, 0.0f)).x, 160.0f);
    slider->SetSize(core::Float2(200.0f, 24.0f));
    EXPECT_EQ(slider->HandleRadius(slider->GetContentBounds()), 12.0f);
    SliderRecord record(*slider);
    MouseEvent press = SliderPointer(*slider, EventType::MouseDown, 100.0f, 12.0f);
    slider->OnMouseDown(press);
    EXPECT_TRUE(press.m_stopped);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
    EXPECT_EQ(record.inputs, 1);
    MouseEvent release = SliderPointer(*slider, EventType::MouseUp, 100.0f, 12.0f);
    slider->OnMouseUp(release);
    EXPECT_EQ(record.changes, 1);

    MouseEvent before = SliderPointer(*slider, EventType::MouseDown, 5.0f, 12.0f);
    slider->OnMouseDown(before);
    EXPECT_EQ(slider->GetValue(), 0.0) << "before the travel: the minimum";
    slider->OnMouseUp(release);

    slider->SetDirectionName(u8"rtl");
    MouseEvent rtl = SliderPointer(*slider, EventType::MouseDown, 40.0f, 12.0f);
    slider->OnMouseDown(rtl);
    EXPECT_NEAR(slider->GetValue(), 148.0 / 176.0, 1e-6) << "about 0.84 from the right";
    slider->OnMouseUp(release);
    slider->SetDirectionName(u8"ltr");

    slider->SetOrientationName(core::String(u8"Vertical"));
    EXPECT_EQ(slider->GetOrientation(), Orientation::Horizontal);
    slider->SetOrientationName(core::String(u8"vertical"));
    EXPECT_EQ(slider->MeasureContent(core::Float2(0.0f, 0.0f)).y, 160.0f);
    slider->SetSize(core::Float2(24.0f, 200.0f));
    MouseEvent top = SliderPointer(*slider, EventType::MouseDown, 12.0f, 14.0f);
    slider->OnMouseDown(top);
    EXPECT_GT(slider->GetValue(), 0.98);
    slider->OnMouseUp(release);
}

TEST(SliderKeys, StepsPagesBoundsAndEscape)
{
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    slider->SetMax(100.0);
    SliderRecord record(*slider);
    struct Case
    {
        KeyCode key;
        u32 modifiers;
        f64 after;
        bool handled;
    };
    Case const cases[] = {
        {KeyCode::Right, 0, 5.0, true},   {KeyCode::PageUp, 0, 15.0, true}, {KeyCode::Left, 0, 10.0, true},
        {KeyCode::Up, 0, 10.0, false},    {KeyCode::Right, 1, 10.0, false}, {KeyCode::End, 0, 100.0, true},
        {KeyCode::Right, 0, 100.0, true}, {KeyCode::Home, 0, 0.0, true},    {KeyCode::Tab, 0, 0.0, false},
    };
    for (Case const& c : cases)
    {
        KeyEvent key(EventType::KeyDown, slider.Get(), static_cast<u32>(c.key), c.modifiers);
        slider->OnKeyDown(key);
        EXPECT_EQ(slider->GetValue(), c.after) << static_cast<int>(c.key);
        EXPECT_EQ(key.m_stopped, c.handled) << static_cast<int>(c.key);
    }
    slider->SetPage(25.0);
    KeyEvent page(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::PageUp), 0);
    slider->OnKeyDown(page);
    EXPECT_EQ(slider->GetValue(), 25.0);

    WheelEvent notch(slider.Get(), core::Float2(0.0f, 0.0f), core::Float2(0.0f, 1.0f), 0);
    slider->OnMouseWheel(notch);
    EXPECT_EQ(slider->GetValue(), 30.0);
    EXPECT_TRUE(notch.m_stopped);
    slider->SetValue(100.0);
    WheelEvent atEnd(slider.Get(), core::Float2(0.0f, 0.0f), core::Float2(0.0f, 1.0f), 0);
    slider->OnMouseWheel(atEnd);
    EXPECT_FALSE(atEnd.m_stopped) << "the wheel passes on at the end";

    slider->SetMax(1.0);
    slider->SetValue(0.2);
    slider->SetSize(core::Float2(200.0f, 24.0f));
    int cancelled = 0;
    slider->SetOnValueCancelled([&] { ++cancelled; });
    int const changes = record.changes;
    MouseEvent press = SliderPointer(*slider, EventType::MouseDown, 12.0f + 0.2f * 176.0f, 12.0f);
    slider->OnMouseDown(press);
    MouseEvent move = SliderPointer(*slider, EventType::MouseMove, 12.0f + 0.7f * 176.0f, 12.0f);
    slider->OnMouseMove(move);
    EXPECT_NEAR(slider->GetValue(), 0.7, 1e-5);
    KeyEvent other(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::Right), 0);
    slider->OnKeyDown(other);
    EXPECT_FALSE(other.m_stopped) << "keys other than Escape wait while dragging";
    KeyEvent escape(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::Escape), 0);
    slider->OnKeyDown(escape);
    EXPECT_NEAR(slider->GetValue(), 0.2, 1e-5);
    EXPECT_NEAR(slider->GetCommittedValue(), 0.2, 1e-5);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(record.changes, changes) << "no change";
    EXPECT_FALSE(slider->IsDragging());

    slider->SetTicks(-3);
    EXPECT_EQ(slider->GetTicks(), 0);
}

TEST(SliderDrawing, FillRunsFromTheMinimumEdgeToTheThumb)
{
    Slider slider;
    slider.SetSize(core::Float2(200.0f, 24.0f));
    slider.SetValue(0.5);
    slider.SetTicks(2);
    testing::DrawFixture draw;
    slider.OnDraw(draw.ctx, slider.GetLocalBounds());
    auto const& vertices = draw.Batch().m_boxVertices;
    // Track, fill, two ticks, thumb.
    ASSERT_EQ(vertices.Size(), 30u);
    core::Float2 const fillHalf = vertices[6].halfSize;
    EXPECT_NEAR(fillHalf.x * 2.0f, 100.0f, 0.01f);
    EXPECT_TRUE(testing::NearColor(vertices[6].fill, core::Color(0.31f, 0.63f, 0.85f, 1.0f)));
    EXPECT_NEAR(vertices[24].halfSize.x, 12.0f, 0.01f) << "the thumb, last";
}

// What a row of controls shows; each setter is called, so a row built with
// one state and set to another takes only the changes.
struct ControlsState
{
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

struct ControlsFrame
{
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> boxVertices;
    std::vector<u32> indices;
    std::vector<float> boxes;

    bool operator==(ControlsFrame const&) const = default;
};

template <class T>
std::vector<unsigned char> ControlsBytes(core::Array<T> const& values)
{
    auto const* data = reinterpret_cast<unsigned char const*>(values.Data());
    return std::vector<unsigned char>(data, data + values.Size() * sizeof(T));
}

void ControlsBoxes(Node const& node, std::vector<float>& out)
{
    Rect const box = node.GetScreenBounds();
    out.insert(out.end(), {box.x, box.y, box.width, box.height});
    for (u64 i = 0; i < node.ChildCount(); ++i)
        ControlsBoxes(*node.GetChildAt(i), out);
}

// Three rows of the controls a settings page shows, in one column.
struct ControlsRows
{
    explicit ControlsRows(fonts::CachedFont* font)
    {
        context->SetFontService(testing::TextTestFonts());
        vg.SetAnalyticBoxes(true);
        root->SetViewportSize({320.0f, 900.0f});
        LayoutStyle style;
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
            expander->SetAnimated(false);
            LayoutStyle content = expander->GetContent()->GetLayoutStyle();
            content.height = LayoutLength::Points(30.0f);
            expander->GetContent()->SetLayoutStyle(content);
            auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
            for (Node* node : {static_cast<Node*>(button.Get()), static_cast<Node*>(box.Get()),
                               static_cast<Node*>(slider.Get()), static_cast<Node*>(expander.Get()),
                               static_cast<Node*>(bar.Get())})
                root->AddChild(node);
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

    ControlsFrame Frame()
    {
        root->UpdateLayout();
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        vg::VGBatch& batch = vg.GetBatch();
        ControlsFrame frame{ControlsBytes(batch.m_vertices), ControlsBytes(batch.m_boxVertices),
                            std::vector<u32>(batch.m_indices.begin(), batch.m_indices.end()), {}};
        ControlsBoxes(*root, frame.boxes);
        return frame;
    }

    bool Dirty() const { return root->IsLayoutDirty() || root->HasLayoutDirtyDescendant(); }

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
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(font, nullptr);
    struct Case
    {
        char const* what;
        bool sizes;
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
        for (bool const wholeTree : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (wholeTree ? ", then the whole tree asked" : ""));
            ControlsState changed;
            c.change(changed);
            ControlsRows fresh(font);
            fresh.Set(changed);
            ControlsFrame const reference = fresh.Frame();
            ASSERT_FALSE(reference.boxVertices.empty());

            ControlsRows live(font);
            live.Set(ControlsState{});
            ControlsFrame const before = live.Frame();
            EXPECT_FALSE(before == reference) << "the change shows";
            live.Set(changed);
            if (!c.sizes)
                EXPECT_FALSE(live.Dirty());
            if (wholeTree)
                live.root->RequestLayoutTree();
            ControlsFrame const after = live.Frame();
            EXPECT_EQ(after.boxes, reference.boxes);
            EXPECT_EQ(after.boxVertices, reference.boxVertices);
            EXPECT_EQ(after.vertices, reference.vertices);
            EXPECT_EQ(after.indices, reference.indices);
        }
    }
}

} // namespace
} // namespace foundation::gui
