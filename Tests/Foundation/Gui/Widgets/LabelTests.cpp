// Labels: mnemonics with a "for" target, overflow names, measuring, links
// and activation of the target.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Vg/Context.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{


// Counts the notifications it receives, so a test can tell how many text writes reached an
// observer that had read the text.
class CountingObserver final : public Observer
{
public:
    void Invalidate() override { ++invalidations; }
    int invalidations = 0;
};

// Runs the parser alone on a table first, then through a label, where the same markers are parsed
// once the label has a target.
TEST(LabelMnemonics, ParsedOnlyWithATarget)
{
    // Expected result of one parse. A zero mnemonic means none was found, and start and end are
    // then both zero.
    struct Case
    {
        char const* text;
        char const* shown;
        // The mnemonic comes back in lower case: "&File" shows "File" but gives 'f'.
        char32_t mnemonic;
        // Half-open range of the mnemonic in the shown text, counted in bytes after the markers
        // are gone. In "A&&B&c&d" the shown text is "A&Bc&d", so 'c' sits at 3 to 4 although it is
        // at index 5 in the raw text.
        u64 start;
        u64 end;
    };
    // A doubled marker folds to one ampersand and gives no mnemonic. The first single marker wins,
    // so the one before 'd' stays visible, as does a marker with nothing after it. A two-byte
    // letter gives the range 0 to 2. A byte that is not valid UTF-8 gives the replacement
    // character over one byte, and the byte itself stays in the shown text.
    Case const cases[] = {
        {"Save && Exit", "Save & Exit", 0, 0, 0},
        {"&File", "File", U'f', 0, 1},
        {"A&&B&c&d", "A&Bc&d", U'c', 3, 4},
        {"Ends&", "Ends&", 0, 0, 0},
        {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", U'\u00E9', 0, 2},
        {"&\xC3", "\xC3", 0xFFFD, 0, 1},
        {"&\xFFx", "\xFFx", 0xFFFD, 0, 1},
    };
    for (Case const& c : cases)
    {
        ParsedMnemonic const parsed = ParseMnemonic(testing::View(c.text));
        EXPECT_EQ(testing::Text(parsed.Text), c.shown) << c.text;
        EXPECT_EQ(parsed.Mnemonic, c.mnemonic) << c.text;
        EXPECT_EQ(parsed.Start, c.start) << c.text;
        EXPECT_EQ(parsed.End, c.end) << c.text;
    }

    Label label;
    label.SetText(u8"Save && Exit");
    EXPECT_EQ(testing::Text(label.GetText()), "Save && Exit") << "no target: shown as given";
    EXPECT_EQ(label.GetMnemonic(), 0u);
    label.SetText(u8"&Open");
    EXPECT_EQ(testing::Text(label.GetText()), "&Open");
    // The target arrives after the text, so the label has to keep the raw "&Open" to be able to
    // parse it now. Had it stored just what it showed under some earlier parse, the order of the
    // two setters would change the result.
    label.SetFor(core::String(u8"name"));
    EXPECT_EQ(testing::Text(label.GetText()), "Open") << "SetFor parses the raw text again";
    EXPECT_EQ(label.GetMnemonic(), U'o');
}

// Covers the label's setters: which writes notify, which attribute values and names are accepted,
// and what the defaults of a label and a rich text are.
TEST(LabelText, SameTextNotifiesOnceAndAttributesAreExact)
{
    Label label;
    CountingObserver observer;
    {
        // Reading the text while the scope is open is what ties the observer to it; the value
        // itself is not needed. The scope closes before the writes, so the counts come from the
        // setter.
        Observer::Scope const scope(&observer);
        (void)label.GetText();
    }
    // The first write changes the text and notifies. The second repeats it and must add nothing,
    // which keeps the count at one.
    label.SetText(u8"Loading");
    label.SetText(u8"Loading");
    EXPECT_EQ(observer.invalidations, 1);

    // The return value says whether the attribute name is known to the label, not whether the
    // value had an effect: "True" returns true yet leaves rich off, while "color" returns false.
    EXPECT_TRUE(label.SetMarkupAttribute(u8"rich", u8"True"));
    EXPECT_FALSE(label.IsRich()) << "only \"true\" turns rich on";
    EXPECT_TRUE(label.SetMarkupAttribute(u8"rich", u8"true"));
    EXPECT_TRUE(label.IsRich());
    EXPECT_FALSE(label.SetMarkupAttribute(u8"color", u8"red"));

    struct Case
    {
        char const* name;
        TextOverflow overflow;
    };
    // Names are trimmed but matched by case, and an unknown or empty name means Clip. Both Clip
    // rows follow a row that set another mode, so they show that a bad name resets the mode
    // instead of leaving the previous one.
    for (Case const c : {Case{" ellipsis ", TextOverflow::Ellipsis}, {"Ellipsis", TextOverflow::Clip},
                         {"ellipsis-middle", TextOverflow::EllipsisMiddle}, {"", TextOverflow::Clip}})
    {
        label.SetTextOverflowName(core::String(testing::View(c.name)));
        EXPECT_EQ(label.GetTextOverflow(), c.overflow) << c.name;
    }
    label.SetTextOverflowName(core::String(u8"ellipsis-start"));
    EXPECT_EQ(testing::Text(label.GetTextOverflowName()), "ellipsis-start");
    // A negative clamp is stored as zero, so readers of the value need not handle negatives.
    label.SetLineClamp(-2);
    EXPECT_EQ(label.GetLineClamp(), 0);
    label.SetLineClamp(3);
    EXPECT_EQ(label.GetLineClamp(), 3);

    EXPECT_EQ(testing::Text(label.GetTag()), "label");
    EXPECT_EQ(label.GetTextAlignV(), TextVAlign::Middle);
    EXPECT_FALSE(label.IsStylePinned(57)) << "the constructor's alignment is a style write";
    // A rich text starts with rich already on and has a tag of its own, where the plain label
    // above had to be switched on by attribute.
    RichText rich;
    EXPECT_TRUE(rich.IsRich());
    EXPECT_EQ(testing::Text(rich.GetTag()), "richtext");
}

// A new label's text holds its text style as copying the style into it
// (OnTextStyleChange, what the constructor's alignment used to run) gives.
TEST(LabelText, ANewTextHoldsWhatCopyingTheStyleGives)
{
    // Runs the style copy on the second label alone, then compares the two layouts field by field.
    // A field that a new label fails to initialise as the copy would shows up as a difference. It
    // takes Label references so that RichText goes through the same checks, and `kind` names the
    // pair in a failure.
    auto const check = [](Label& fresh, Label& copied, char const* kind)
    {
        copied.OnTextStyleChange();
        Text const& a = fresh.GetTextLayout();
        Text const& b = copied.GetTextLayout();
        EXPECT_EQ(a.GetFont(), b.GetFont()) << kind;
        EXPECT_EQ(a.GetFontService(), b.GetFontService()) << kind;
        EXPECT_EQ(a.GetColor(), b.GetColor()) << kind;
        EXPECT_EQ(a.GetHAlign(), b.GetHAlign()) << kind;
        EXPECT_EQ(a.GetVAlign(), b.GetVAlign()) << kind;
        EXPECT_EQ(a.GetDirection().mode, b.GetDirection().mode) << kind;
        EXPECT_EQ(a.GetDirection().rtlContext, b.GetDirection().rtlContext) << kind;
        EXPECT_EQ(a.GetWhiteSpace(), b.GetWhiteSpace()) << kind;
        EXPECT_EQ(a.GetLineHeightSetting(), b.GetLineHeightSetting()) << kind;
        EXPECT_EQ(a.GetLetterSpacing(), b.GetLetterSpacing()) << kind;
        EXPECT_EQ(a.GetBreakWords(), b.GetBreakWords()) << kind;
        EXPECT_EQ(a.IsRich(), b.IsRich()) << kind;
        EXPECT_EQ(fresh.GetTextAlignH(), copied.GetTextAlignH()) << kind;
        EXPECT_EQ(fresh.GetTextAlignV(), copied.GetTextAlignV()) << kind;
        // Checked on the new label by itself: neither alignment slot may count as pinned before
        // anyone sets an alignment.
        EXPECT_EQ(fresh.IsStylePinned(56) || fresh.IsStylePinned(57), false) << kind;
        // The copy must not leave the label in a different dirty state from one that skipped it.
        EXPECT_EQ(fresh.IsStyleDirty(), copied.IsStyleDirty()) << kind;
    };
    {
        Label fresh;
        Label copied;
        check(fresh, copied, "Label");
        // Pins the actual value as well, since the comparison alone would pass if both labels held
        // the same wrong alignment.
        EXPECT_EQ(fresh.GetTextLayout().GetVAlign(), TextVAlign::Middle);
    }
    {
        RichText fresh;
        RichText copied;
        check(fresh, copied, "RichText");
    }

    // Placed the same: the font goes to the text alone, so no later style
    // change copies the style in again.
    testing::BlockFace face;
    // Builds a whole tree per call and returns the text's origin and baseline. The two calls
    // differ in nothing but whether the style was copied in before the label joined the tree.
    auto const frame = [&](bool copy)
    {
        testing::DispatcherRig rig;
        auto label = core::MakeRef<Label>(core::DefaultAllocator());
        if (copy)
            label->OnTextStyleChange();
        rig.root->AddChild(label.Get());
        label->GetTextObject().SetFont(&face.cached);
        label->SetText(u8"abc");
        LayoutStyle style;
        // The box is taller than one line of text, so vertical centring has room to move the
        // origin down from zero.
        style.width = LayoutLength::Points(120.0f);
        style.height = LayoutLength::Points(40.0f);
        label->SetLayoutStyle(style);
        // Layout has to run before the content bounds are read, because the text's origin is
        // computed from them.
        rig.root->UpdateLayout();
        Text const& text = label->GetTextLayout();
        Rect const content = label->GetContentBounds();
        core::Float2 const origin = text.Origin(content);
        return std::vector<float>{origin.x, origin.y, label->BaselineAt(core::Float2(120.0f, 40.0f))};
    };
    std::vector<float> const fresh = frame(false);
    // The floats are compared exactly: both paths are expected to do the same arithmetic, not
    // merely land close to each other.
    EXPECT_EQ(fresh, frame(true));
    EXPECT_GT(fresh[1], 0.0f) << "centred in the box's height";
}

// An empty label takes no height without a font, but with one it keeps a line's height at zero
// width, so a row does not collapse when its text is cleared.
TEST(LabelText, EmptyLabelsKeepOneLineWithAFont)
{
    testing::BlockFace face;
    Label label;
    EXPECT_EQ(label.MeasureContent(core::Float2(100.0f, 100.0f)).y, 0.0f) << "no font";
    label.SetFont(&face.cached);
    core::Float2 const empty = label.MeasureContent(core::Float2(100.0f, 100.0f));
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_GT(empty.y, 0.0f);
    label.SetText(u8"abc");
    // Three glyphs measure 30, so this face advances 10 points per glyph. The offered width of 100
    // leaves the line unconstrained.
    EXPECT_EQ(label.MeasureContent(core::Float2(100.0f, 100.0f)).x, 30.0f);
}

// Activation must find the node named by the target and move the focus to it. Refusals are then
// tried one cause at a time: disabled, not tab focusable, and no target at all.
TEST(LabelActivation, FocusesAnEnabledFocusableTargetOnly)
{
    testing::DispatcherRig rig;
    // The box's name is the same string later given to SetFor; that match is how the label finds
    // it.
    auto& field = rig.Box(*rig.root, "name", 0.0f, 40.0f, 50.0f, 20.0f, true);
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    rig.root->AddChild(label.Get());
    label->SetFor(core::String(u8"name"));
    label->SetText(u8"&Name");
    EXPECT_TRUE(label->OnActivate());
    EXPECT_EQ(rig.FocusName(), "name");

    // Clears the focus left by the successful activation. Without this the later check for "none"
    // could not tell a refusal from a focus that had stayed where it was.
    rig.dispatcher.SetFocusNode(nullptr);
    field.SetEnabled(false);
    EXPECT_FALSE(label->OnActivate());
    // Enabled again first, so that the next refusal can come from tab focusability alone.
    field.SetEnabled(true);
    field.SetTabFocusable(false);
    EXPECT_FALSE(label->OnActivate());
    EXPECT_EQ(rig.FocusName(), "none");
    label->SetFor(core::String());
    EXPECT_FALSE(label->OnActivate());
}

// Clicks beside and on a link, checking that one passes through unstopped while the other is
// stopped and raises a link event with the link's target.
TEST(LabelLinks, AClickOutsideALinkStaysUnhandled)
{
    testing::BlockFace face;
    testing::DispatcherRig rig;
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    rig.root->AddChild(label.Get());
    label->SetFont(&face.cached);
    label->SetRich(true);
    // The markup is not drawn: "Go away" is seven glyphs, about 70 points at this face's 10 per
    // glyph, with the link covering the first 20. The box is 200 wide, so there is empty room to
    // click in after the text.
    label->SetText(u8"[link=home]Go[/link] away");
    LayoutStyle style;
    style.width = LayoutLength::Points(200.0f);
    style.height = LayoutLength::Points(20.0f);
    label->SetLayoutStyle(style);
    rig.root->UpdateLayout();
    std::vector<std::string> links;
    // The cast to LinkEvent relies on the listener being registered for Link events and no other
    // type.
    label->AddEventListener(EventType::Link, [&](Event const& event) {
        links.push_back(testing::Text(static_cast<LinkEvent const&>(event).m_link));
    });

    // At x = 150 the point is inside the label's box but past the end of the text. The event must
    // stay unstopped so that other handlers can still take it.
    MouseEvent outside(EventType::Click, label.Get(), core::Float2(150.0f, 10.0f), MouseButton::Left, 0);
    label->OnMouseClick(outside);
    EXPECT_FALSE(outside.m_stopped);
    // At x = 5 the point is in the first glyph of the link. The same event object then goes
    // through the move, the click and the leave.
    MouseEvent on(EventType::Click, label.Get(), core::Float2(5.0f, 10.0f), MouseButton::Left, 0);
    label->OnMouseMove(on);
    EXPECT_EQ(label->GetCursorNow(), Cursor::Pointer);
    label->OnMouseClick(on);
    EXPECT_TRUE(on.m_stopped);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "home");
    // Leaving has to drop the link's pointer cursor, or it would remain after the mouse is gone.
    label->OnMouseLeave(on);
    EXPECT_NE(label->GetCursorNow(), Cursor::Pointer);
}

using LabelFrame = testing::DrawnFrame;

// Six labels in one tree with a drawing context of its own. Both last across calls to Frame, so
// whatever the labels or the context retain from one frame is present in the next; that is what
// the comparison with a new column tests.
struct LabelColumn
{
    // Plain, centred in a wider box, and one narrow enough to be shortened by
    // an ellipsis.
    explicit LabelColumn(fonts::CachedFont* font)
    {
        context->SetFontService(testing::TextTestFonts());
        root->SetViewportSize({300.0f, 400.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(300.0f);
        root->SetLayoutStyle(style);
        // The remainder by three picks the shape: labels 0 and 3 are plain, 1 and 4 centred in 200
        // points, 2 and 5 cut to 60 points. Each shape thus occurs twice with different texts.
        for (int i = 0; i < 6; ++i)
        {
            auto label = core::MakeRef<Label>(core::DefaultAllocator());
            label->SetFont(font);
            if (i % 3 == 1)
            {
                LayoutStyle wide;
                wide.width = LayoutLength::Points(200.0f);
                label->SetLayoutStyle(wide);
                label->SetTextAlignment(TextHAlign::Center, TextVAlign::Middle);
            }
            if (i % 3 == 2)
            {
                LayoutStyle narrow;
                narrow.width = LayoutLength::Points(60.0f);
                label->SetLayoutStyle(narrow);
                label->SetTextOverflow(TextOverflow::Ellipsis);
            }
            root->AddChild(label.Get());
            labels.push_back(label);
        }
    }

    // Sets the texts, lays out, draws and collects the result. `texts` needs at least one entry
    // per label, six here, because the index is not checked.
    LabelFrame Frame(std::vector<std::string> const& texts)
    {
        for (u64 i = 0; i < labels.size(); ++i)
            labels[i]->SetText(testing::View(texts[i]));
        // Layout must follow the new texts and precede the drawing, or the labels would be drawn
        // in the boxes of the previous frame.
        root->UpdateLayout();
        // Empties the batch left by the previous frame; otherwise the geometry would pile up and
        // no later frame could equal a first one.
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        vg::VGBatch& batch = vg.GetBatch();
        LabelFrame frame = testing::DrawnFrameOf(batch);
        for (auto const& label : labels)
        {
            // Appends four floats per label, so 24 for the column. A label that draws nothing,
            // such as one with empty text, still has its box compared.
            Rect const box = label->GetScreenBounds();
            frame.boxes.insert(frame.boxes.end(), {box.x, box.y, box.width, box.height});
        }
        return frame;
    }

    // The order of these members matters: root is initialised with context, and members are
    // initialised in the order they are declared.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Label>> labels;
    vg::VGContext vg{testing::TextTestFonts()};
};

// Labels whose texts change from frame to frame, back and forth and in
// part, lay out and draw byte for byte as a tree built fresh for each frame
// draws into a fresh context.
TEST(LabelFrames, ChangingTextsDrawAsAFreshTreeDoes)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(font, nullptr);
    // One row per frame, one text per label. The third row returns to the first, the fourth
    // changes some labels, leaves others and empties one, and the last moves the words about
    // within the line.
    std::vector<std::vector<std::string>> const frames = {
        {"Loading 1 .", "Loading 2 .", "Loading 3 .", "Loading 4 .", "Loading 5 .", "Loading 6 ."},
        {"Loading 1 ..", "Loading 2 ..", "Loading 3 ..", "Loading 4 ..", "Loading 5 ..", "Loading 6 .."},
        {"Loading 1 .", "Loading 2 .", "Loading 3 .", "Loading 4 .", "Loading 5 .", "Loading 6 ."},
        {"Loaded 1", "Loading 2 .", "Saving 3 .", "Loading 4 ..", "", "Loading 6"},
        {"Loading 1 .", "Loading 2 .", "Loading 3 .", "Loading 4 .", "Loading 5 .", "Loading 6 ."},
        {"1 Loading", "Loading 2 . .", ". Loading 3", "Loading", "Loading 5 . .", "6 Loading ."},
    };
    // Built once outside the loop so that it carries its history along, while the reference column
    // is built anew for each frame.
    LabelColumn live(font);
    for (u64 f = 0; f < frames.size(); ++f)
    {
        SCOPED_TRACE(f);
        LabelFrame const drawn = live.Frame(frames[f]);
        LabelColumn fresh(font);
        LabelFrame const reference = fresh.Frame(frames[f]);
        // Two empty frames would compare equal and prove nothing, so the reference has to contain
        // geometry first.
        ASSERT_FALSE(reference.vertices.empty());
        EXPECT_TRUE(drawn.vertices == reference.vertices);
        EXPECT_TRUE(drawn.boxVertices == reference.boxVertices);
        EXPECT_EQ(drawn.indices, reference.indices);
        EXPECT_EQ(drawn.boxes, reference.boxes);
        // A second frame of the same texts draws the same again.
        EXPECT_TRUE(live.Frame(frames[f]) == reference);
    }
}

// The whole frame: its vertices, indices and commands field by field, as a
// renderer would read them.
struct RecolourFrame
{
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> boxVertices;
    std::vector<u32> indices;
    // Eighteen numbers per command in a fixed order: for a mismatch at index n, n / 18 is the
    // command and n % 18 the field.
    std::vector<double> commands;
    // The number of textures in the batch; their contents are not compared.
    u64 textures = 0;
};

// Copies everything out of the batch, so the frame stays valid when the context is cleared for the
// next one. The braces fill the fields by position and must follow their order of declaration;
// commands start empty and are added below.
RecolourFrame TakeFrame(vg::VGBatch const& batch)
{
    RecolourFrame frame{testing::BatchBytes(batch.m_vertices),
                        testing::BatchBytes(batch.m_boxVertices),
                        std::vector<u32>(batch.m_indices.begin(), batch.m_indices.end()),
                        {},
                        batch.m_textures.Size()};
    for (vg::VGCommand const& c : batch.m_commands)
        frame.commands.insert(frame.commands.end(),
                              {double(c.first), double(c.count), double(c.texture), c.clipRect.x, c.clipRect.y,
                               c.clipRect.width, c.clipRect.height, double(c.clipMode), double(c.scissorWithStencil),
                               double(c.blendMode), double(c.stencilRef), double(c.drawMode), double(c.fillPhase),
                               double(c.fillRule), double(c.spread), double(c.layer), double(c.compositeLayer),
                               double(c.compositeBlurred)});
    return frame;
}

// A plain label, a centred one and a rich one with a run of its own colour;
// `state` says how each frame leaves them.
struct RecolourColumn
{
    using Apply = void (*)(std::vector<core::RefPtr<Label>>& labels, int state);

    // Inside the initialiser the outer name is the member and the inner one the parameter. A plain
    // function pointer is enough because the cases' lambdas capture nothing.
    RecolourColumn(fonts::CachedFont* font, Apply apply) : apply(apply)
    {
        context->SetFontService(testing::TextTestFonts());
        root->SetViewportSize({300.0f, 400.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(300.0f);
        root->SetLayoutStyle(style);
        // The positions are relied on by SetTexts: 0 is plain, 1 centred and 2 rich.
        for (int i = 0; i < 3; ++i)
        {
            auto label = core::MakeRef<Label>(core::DefaultAllocator());
            label->SetFont(font);
            if (i == 1)
            {
                LayoutStyle wide;
                wide.width = LayoutLength::Points(200.0f);
                label->SetLayoutStyle(wide);
                label->SetTextAlignment(TextHAlign::Center, TextVAlign::Middle);
            }
            if (i == 2)
                label->SetRich(true);
            root->AddChild(label.Get());
            labels.push_back(label);
        }
    }

    // `state` describes the whole look, not a step from the last one. A live column reaching state
    // 1 by way of others must therefore match a new column put straight into it, so an Apply has
    // to set whatever it varies on each call.
    RecolourFrame Frame(int state)
    {
        apply(labels, state);
        root->UpdateLayout();
        vg.Clear();
        DrawContext draw(vg, 1.0f);
        root->DrawFrame(draw);
        return TakeFrame(vg.GetBatch());
    }

    Apply apply;
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    std::vector<core::RefPtr<Label>> labels;
    vg::VGContext vg{testing::TextTestFonts()};
};

// Gives the plain text to the first two labels and the markup to the third. Repeating an unchanged
// text is deliberate in the cases below: it leaves the label's text alone while other properties
// change.
void SetTexts(std::vector<core::RefPtr<Label>>& labels, char const* plain, char const* rich)
{
    labels[0]->SetText(testing::View(plain));
    labels[1]->SetText(testing::View(plain));
    labels[2]->SetText(testing::View(rich));
}

// Both colours are opaque and differ in green and blue, so in the cases below opacity varies
// through SetAlpha alone.
core::Color const kRecolourA(1.0f, 1.0f, 1.0f, 1.0f);
core::Color const kRecolourB(1.0f, 0.91f, 0.66f, 1.0f);

// Labels whose colour, opacity or text change between frames of one tree and
// one context, after frames that kept their text's quads, draw every vertex,
// index and command as a fresh tree in the same state draws into a fresh
// context.
TEST(LabelFrames, RecolouredTextDrawsAsAFreshTreeDoes)
{
    fonts::TrueTypeFontService* const service = testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts are not installed";
    fonts::CachedFont* const font = service->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(font, nullptr);
    struct Case
    {
        char const* name;
        RecolourColumn::Apply apply;
    };
    Case const cases[] = {
        {"the colour",
         [](std::vector<core::RefPtr<Label>>& labels, int state)
         {
             // The texts stay constant. The "cd" run names its own green, so a colour change must
             // reach the runs around it without touching it.
             SetTexts(labels, "Button 12", "ab [color=#00ff00]cd[/color] ef");
             for (auto& label : labels)
                 label->SetTextColor(state % 2 == 0 ? kRecolourA : kRecolourB);
         }},
        {"the colour and the text",
         [](std::vector<core::RefPtr<Label>>& labels, int state)
         {
             // The last character changes together with the colour, 12 to 13 and "ef" to "eg", so
             // new glyphs and new colours arrive in one frame.
             SetTexts(labels, state % 2 == 0 ? "Button 12" : "Button 13",
                      state % 2 == 0 ? "ab [color=#00ff00]cd[/color] ef" : "ab [color=#00ff00]cd[/color] eg");
             for (auto& label : labels)
                 label->SetTextColor(state % 2 == 0 ? kRecolourA : kRecolourB);
         }},
        {"a run's own colour, the label's unchanged",
         [](std::vector<core::RefPtr<Label>>& labels, int state)
         {
             // The markup changes from green to red while the visible characters remain "ab cd
             // ef". Nothing but the run's colour tells the two states apart.
             SetTexts(labels, "Button 12",
                      state % 2 == 0 ? "ab [color=#00ff00]cd[/color] ef" : "ab [color=#ff0000]cd[/color] ef");
         }},
        {"the opacity",
         [](std::vector<core::RefPtr<Label>>& labels, int state)
         {
             SetTexts(labels, "Button 12", "ab [color=#00ff00]cd[/color] ef");
             for (auto& label : labels)
                 label->SetAlpha(state % 2 == 0 ? 1.0f : 0.5f);
         }},
        {"the colour and the opacity under a shadow",
         [](std::vector<core::RefPtr<Label>>& labels, int state)
         {
             // The shadow has its own colour in the markup, which has to stay black while the
             // label's colour and opacity both change.
             SetTexts(labels, "Button 12", "[shadow=1 1 #000000]ab[/shadow] [color=#00ff00]cd[/color]");
             for (auto& label : labels)
             {
                 label->SetTextColor(state % 2 == 0 ? kRecolourA : kRecolourB);
                 label->SetAlpha(state % 2 == 0 ? 1.0f : 0.75f);
             }
         }},
    };
    // Two alike to keep the quads, then changes back and forth and a repeat.
    int const states[] = {0, 0, 1, 0, 1, 1, 0};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new live column per case, so no state carries over from the case before.
        RecolourColumn live(font, c.apply);
        for (u64 f = 0; f < std::size(states); ++f)
        {
            SCOPED_TRACE(f);
            RecolourFrame const drawn = live.Frame(states[f]);
            RecolourColumn fresh(font, c.apply);
            RecolourFrame const reference = fresh.Frame(states[f]);
            // Stops the test if nothing was drawn, since the comparisons below would then hold
            // trivially.
            ASSERT_FALSE(reference.vertices.empty());
            EXPECT_TRUE(drawn.vertices == reference.vertices);
            EXPECT_TRUE(drawn.boxVertices == reference.boxVertices);
            EXPECT_EQ(drawn.indices, reference.indices);
            EXPECT_EQ(drawn.commands, reference.commands);
            EXPECT_EQ(drawn.textures, reference.textures);
        }
    }
}

} // namespace
} // namespace foundation::gui
