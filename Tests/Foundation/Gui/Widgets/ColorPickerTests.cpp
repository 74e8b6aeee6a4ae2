// The colour swatch and picker: colour conversions, the fields as views of
// the colour, typed hex and channels, dragging the areas, and drawing
// bounded for any box.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Support/PythonPeer.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Reads channels 0 to 3 in the order red, green, blue, alpha, as the fields show them on a 0 to
// 255 scale. The index must stay in that range, because GetChannelField returns null outside it
// and the result is dereferenced here.
std::vector<f64> PickerChannels(ColorPicker& picker)
{
    std::vector<f64> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(picker.GetChannelField(i)->GetValue());
    return values;
}

// Returns the text as displayed, so its length depends on the picker's state: #RRGGBB for an
// opaque colour or while alpha is hidden, #RRGGBBAA for a translucent one while alpha is shown.
std::string PickerHex(ColorPicker& picker)
{
    return Text(picker.GetHexField()->GetText());
}

TEST(ColorConversion, HsvAndRgbBothWays)
{
    // One colour in both forms, used in both directions. In hsv, x is the hue in degrees, y the
    // saturation and z the value, both 0 to 1, and w the alpha.
    struct Case
    {
        core::Color rgb;
        core::Float4 hsv;
    };
    // Worked row: for (1, 0, 0.5) red is the largest channel, so the hue is 60 * (0 - 0.5) / 1 =
    // -30, which wraps to 330. For (0.5, 0.25, 0.25) the value is 0.5 and the saturation (0.5 -
    // 0.25) / 0.5 = 0.5.
    Case const cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}},
        {{1.0f, 1.0f, 0.0f, 0.5f}, {60.0f, 1.0f, 1.0f, 0.5f}},
        {{0.0f, 0.5f, 0.0f, 1.0f}, {120.0f, 1.0f, 0.5f, 1.0f}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, {240.0f, 1.0f, 1.0f, 1.0f}},
        {{1.0f, 0.0f, 0.5f, 1.0f}, {330.0f, 1.0f, 1.0f, 1.0f}},
        {{0.5f, 0.25f, 0.25f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}},
    };
    for (Case const& c : cases)
    {
        // The second argument is the hue to use when the colour has none. No row here is grey, so
        // 77 must not show up in a result.
        core::Float4 const hsv = detail::RgbToHsv(c.rgb, 77.0f);
        // Hue spans 360 degrees, so it gets a wider tolerance than the 0 to 1 components.
        EXPECT_NEAR(hsv.x, c.hsv.x, 1e-3f) << c.hsv.x;
        EXPECT_NEAR(hsv.y, c.hsv.y, 1e-5f);
        EXPECT_NEAR(hsv.z, c.hsv.z, 1e-5f);
        EXPECT_TRUE(NearColor(detail::HsvToRgb(c.hsv), c.rgb)) << c.hsv.x;
    }
    EXPECT_EQ(detail::RgbToHsv({0.5f, 0.5f, 0.5f, 1.0f}, 77.0f).x, 77.0f) << "grey keeps the hue";
    // Black is the other case without a hue. Its largest channel is 0, so the saturation has no
    // divisor either.
    EXPECT_EQ(detail::RgbToHsv({0.0f, 0.0f, 0.0f, 1.0f}, 12.0f).x, 12.0f);
    // Hues outside the circle wrap instead of clamping: 360 is red like 0, and -120 is blue like
    // 240.
    EXPECT_TRUE(NearColor(detail::HsvToRgb({360.0f, 1.0f, 1.0f, 1.0f}), {1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(NearColor(detail::HsvToRgb({-120.0f, 1.0f, 1.0f, 1.0f}), {0.0f, 0.0f, 1.0f, 1.0f}));

    // Non-finite channels read as 0; a non-finite hue converts as 0.
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    f32 const inf = std::numeric_limits<f32>::infinity();
    // With NaN and infinity read as 0 the colour is (0, 0, 0.5), hence hue 240 and value 0.5. Had
    // infinity been clamped to 1 instead, green would lead and the value would be 1.
    core::Float4 const odd = detail::RgbToHsv({nan, inf, 0.5f, 1.0f}, 30.0f);
    EXPECT_NEAR(odd.x, 240.0f, 1e-3f) << "only blue is left";
    EXPECT_EQ(odd.z, 0.5f);
    // Hue 0 at full saturation and value is pure red, which tells a hue read as 0 apart from one
    // that spreads NaN into the channels.
    for (f32 hue : {nan, inf, -inf})
    {
        core::Color const c = detail::HsvToRgb({hue, 1.0f, 1.0f, 1.0f});
        EXPECT_TRUE(NearColor(c, {1.0f, 0.0f, 0.0f, 1.0f}));
    }
}

// Python's colorsys converts the same colours: every 8-bit triple of a grid
// to hue, saturation and value, and hues around and past both ends of the
// circle, at no, some and full saturation, back to red, green and blue.
constexpr char const* kColorReference = R"PY(
import colorsys, sys
out = open(sys.argv[1], 'w')
levels = sorted(set(range(0, 256, 17)) | {1, 2, 127, 128, 129, 253, 254})
for r in levels:
    for g in levels:
        for b in levels:
            h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
            grey = max(r, g, b) == min(r, g, b)
            out.write('R %d %d %d %d %r %r %r\n' % (r, g, b, grey, h * 360, s, v))
hues = [x * 7.5 for x in range(-96, 97)] + [359.99, 0.001, -0.001, 1079.5, -1e-4, 719.9999]
for hue in hues:
    for s in (0.0, 0.2, 0.5, 1.0):
        for v in (0.0, 0.35, 0.5, 1.0):
            r, g, b = colorsys.hsv_to_rgb((hue / 360) % 1.0, s, v)
            out.write('H %r %r %r %r %r %r\n' % (hue, s, v, r, g, b))
)PY";

// Builds the expected field text for an opaque colour. The channels must be 0 to 255, since a
// larger number would need more than two digits and be cut off by the buffer.
std::string Hex8(int r, int g, int b)
{
    // Exactly '#', six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", r, g, b);
    return text;
}

TEST(ColorConversion, MatchesPythonColorsysOverAGrid)
{
    if (!::foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> const lines = ::foundation::testing::PythonPeerLines(kColorReference, {});
    // The script writes 23 levels cubed = 12167 R lines and 199 hues * 4 * 4 = 3184 H lines.
    // Without this check an empty or badly truncated output would let the loop below pass with
    // little or nothing compared.
    ASSERT_GT(lines.size(), 10000u);
    // One picker serves the whole grid, so state left by the previous line, such as the hue kept
    // for a grey, must not leak into the next triple.
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    int failures = 0;
    // Counts all failures but prints the first five, so that a broken conversion does not flood
    // the log with thousands of lines.
    auto fail = [&](std::string const& line, char const* what)
    {
        if (++failures <= 5)
            ADD_FAILURE() << what << ": " << line;
    };
    for (std::string const& line : lines)
    {
        std::istringstream in(line);
        char kind = 0;
        in >> kind;
        if (kind == 'R')
        {
            int r = 0, g = 0, b = 0, grey = 0;
            f64 h = 0, s = 0, v = 0;
            in >> r >> g >> b >> grey >> h >> s >> v;
            core::Color const color(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
            core::Float4 const hsv = detail::RgbToHsv(color, 77.0f);
            // colorsys reports hue 0 for a grey, whereas RgbToHsv hands back the fallback, so
            // greys are compared with 77.
            f64 const hue = grey ? 77.0 : h;
            if (std::fabs(hsv.x - hue) > 1e-3 || std::fabs(hsv.y - s) > 1e-6 || std::fabs(hsv.z - v) > 1e-6)
                fail(line, "to hsv");
            // Through the picker and back to eight bits: the same triple.
            picker->SetColor(color);
            if (PickerHex(*picker) != Hex8(r, g, b) ||
                PickerChannels(*picker) != std::vector<f64>{f64(r), f64(g), f64(b), 255})
                fail(line, "8-bit round trip");
            // Typing one channel keeps the other two.
            int const typed = (r * 7 + g * 3 + b + 11) % 256;
            int const channel = (r + g + b) % 3;
            picker->TypedChannel(channel, typed, true);
            int rgb[3] = {r, g, b};
            rgb[channel] = typed;
            if (PickerHex(*picker) != Hex8(rgb[0], rgb[1], rgb[2]))
                fail(line, "typed channel");
        }
        else if (kind == 'H')
        {
            f64 hue = 0, s = 0, v = 0, r = 0, g = 0, b = 0;
            in >> hue >> s >> v >> r >> g >> b;
            // The hue goes in unwrapped although the script wrapped it before converting, so
            // HsvToRgb has to do the wrapping itself over -720 to 1079.5 degrees. For example,
            // 1079.5 must give the same colour as 359.5.
            core::Color const c = detail::HsvToRgb({f32(hue), f32(s), f32(v), 1.0f});
            if (std::fabs(c.r - r) > 2e-6 || std::fabs(c.g - g) > 2e-6 || std::fabs(c.b - b) > 2e-6)
                fail(line, "to rgb");
        }
    }
    // Fails the test on the total, including the mismatches that were not printed.
    EXPECT_EQ(failures, 0);
}

TEST(ColorPicker, FieldsShowTheColour)
{
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    // A new picker starts as opaque white, and no alpha digits appear because the alpha is full.
    EXPECT_EQ(PickerHex(*picker), "#FFFFFF");
    EXPECT_EQ(PickerChannels(*picker), (std::vector<f64>{255, 255, 255, 255}));
    EXPECT_EQ(picker->GetChannelField(4), nullptr);
    EXPECT_EQ(picker->GetChannelField(-1), nullptr);
    // The swatch for the original colour does not exist until SetOriginal is called.
    EXPECT_EQ(picker->GetOriginalSwatch(), nullptr);

    struct Case
    {
        core::Color color;
        bool showsAlpha;
        char const* hex;
        std::vector<f64> channels;
    };
    // Alpha 0.5 is 127.5 of 255 and rounds up to 128, or 80 in hex. Hiding alpha drops those
    // digits from the text but leaves 128 in the alpha field. Alpha 1.5 shows as 255 and counts as
    // opaque.
    Case const cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, true, "#000000", {0, 0, 0, 255}},
        {{1.0f, 0.0f, 0.0f, 0.5f}, true, "#FF000080", {255, 0, 0, 128}},
        {{1.0f, 0.0f, 0.0f, 0.5f}, false, "#FF0000", {255, 0, 0, 128}},
        {{0.0f, 1.0f, 0.0f, 1.5f}, true, "#00FF00", {0, 255, 0, 255}},
    };
    for (Case const& c : cases)
    {
        // The flag outlives a row and decides the hex form, so each row sets it anew.
        picker->SetShowsAlpha(c.showsAlpha);
        picker->SetColor(c.color);
        EXPECT_EQ(PickerHex(*picker), c.hex);
        EXPECT_EQ(PickerChannels(*picker), c.channels) << c.hex;
    }
    // The last row left alpha at 1.5. Clamping happens for display, not in the stored value.
    EXPECT_EQ(picker->GetHsv().w, 1.5f) << "alpha is stored unclamped";

    // Grey, black and white keep the hue, so the plane still gives reds.
    picker->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    picker->SetColor({0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_EQ(picker->GetHsv().x, 0.0f);
    EXPECT_EQ(picker->GetHsv().y, 0.0f);
    EXPECT_EQ(picker->GetHsv().z, 0.5f);
    // The two numbers are fractions from the left and top edges: x 1 is full saturation and y 0 is
    // full value. Together with the kept hue 0 this gives pure red, where a lost hue would give
    // some other colour.
    picker->Dragged(ColorPickerArea::Kind::Plane, 1.0f, 0.0f, false);
    EXPECT_TRUE(NearColor(picker->GetColor(), {1.0f, 0.0f, 0.0f, 1.0f}));
    picker->SetColor({0.0f, 0.0f, 0.0f, 1.0f});
    picker->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(picker->GetHsv().x, 0.0f);
}

TEST(ColorPicker, TypedHexAndChannels)
{
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    std::vector<std::string> log;
    // The callbacks and listeners share one log, so the comparisons check their order as well as
    // their number. The input listener is there to prove that typed entries do not raise Input.
    picker->SetOnColorChanged([&](core::Color) { log.push_back("changed"); });
    picker->AddEventListener(EventType::Change, [&](Event const&) { log.push_back("change"); });
    picker->AddEventListener(EventType::Input, [&](Event const&) { log.push_back("input"); });

    picker->SetShowsAlpha(false);
    // The spaces around the text are ignored, and the 80 at the end is dropped because alpha is
    // hidden.
    picker->TypedHex(u8" #00FF0080 ");
    EXPECT_TRUE(NearColor(picker->GetColor(), {0.0f, 1.0f, 0.0f, 1.0f})) << "opaque while alpha is off";
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "change"}));
    picker->SetShowsAlpha(true);
    picker->TypedHex(u8"#00FF0080");
    EXPECT_TRUE(NearColor(picker->GetColor(), {0.0f, 1.0f, 0.0f, 128.0f / 255.0f}));
    log.clear();
    picker->TypedHex(u8"blue");
    EXPECT_EQ(PickerHex(*picker), "#0000FF") << "every colour form is read";
    picker->TypedHex(u8"#12");
    EXPECT_EQ(PickerHex(*picker), "#0000FF") << "a refused text is put back";
    // The two entries are "changed" and "change" from "blue". The refused "#12" adds none.
    EXPECT_EQ(log.size(), 2u) << "only the accepted text reports";

    // The hex field commits through its own text events.
    picker->GetHexField()->SetText(u8"#FF0000");
    // The text is placed in the model and Commit then passes it to the picker, so this covers the
    // link between field and picker that the direct TypedHex calls above bypass.
    picker->GetHexField()->GetModel().SetText(u8"#00FFFF");
    picker->GetHexField()->Commit();
    EXPECT_TRUE(NearColor(picker->GetColor(), {0.0f, 1.0f, 1.0f, 1.0f}));

    // G 128 on red.
    picker->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    NumberField* const green = picker->GetChannelField(1);
    green->RequestFocus();
    green->SelectAll();
    green->GetModel().SetText(u8"128");
    // Cleared just before the commit, so that what setting the colour, focusing and editing may
    // log is not counted.
    log.clear();
    green->Commit();
    EXPECT_TRUE(NearColor(picker->GetColor(), {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}));
    EXPECT_NEAR(picker->GetColor().g, 0.502f, 0.001f);
    EXPECT_EQ(Text(green->GetText()), "128") << "the typed field keeps its text";
    // The other views follow the typed channel: 128 is 80 in hex, between the untouched FF and 00.
    EXPECT_EQ(PickerHex(*picker), "#FF8000");
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "change"}));
}

TEST(ColorPicker, AreasDragTheColour)
{
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    std::vector<std::string> log;
    picker->SetOnColorChanging([&](core::Color) { log.push_back("changing"); });
    picker->SetOnColorChanged([&](core::Color) { log.push_back("changed"); });
    picker->AddEventListener(EventType::Change, [&](Event const&) { log.push_back("change"); });
    picker->AddEventListener(EventType::Input, [&](Event const&) { log.push_back("input"); });
    // Gives the areas a known size without a layout pass. At 100 by 50, a pointer at x 50 is the
    // fraction 0.5.
    for (ColorPickerArea* area : {picker->GetPlane(), picker->GetHueStrip(), picker->GetAlphaStrip()})
        area->Arrange(Rect(0.0f, 0.0f, 100.0f, 50.0f));
    // Calls the handlers directly, without event dispatch, and returns whether the area stopped
    // the event, which is how it marks the event as handled.
    auto mouse = [](ColorPickerArea& area, EventType type, f32 x, f32 y, MouseButton button = MouseButton::Left)
    {
        MouseEvent event(type, &area, core::Float2(x, y), button, 0);
        if (type == EventType::MouseDown)
            area.OnMouseDown(event);
        else if (type == EventType::MouseMove)
            area.OnMouseMove(event);
        else if (type == EventType::MouseUp)
            area.OnMouseUp(event);
        else
            area.OnPointerCancel(event);
        return event.m_stopped;
    };

    ColorPickerArea& plane = *picker->GetPlane();
    // The pointer is above the area, so y clamps to the top edge, while x gives 50 / 100 = 0.5
    // saturation.
    EXPECT_TRUE(mouse(plane, EventType::MouseDown, 50.0f, -10.0f));
    EXPECT_EQ(picker->GetHsv().y, 0.5f);
    EXPECT_EQ(picker->GetHsv().z, 1.0f) << "above the plane: value 1";
    mouse(plane, EventType::MouseMove, 150.0f, 80.0f);
    EXPECT_EQ(picker->GetHsv().y, 1.0f);
    EXPECT_EQ(picker->GetHsv().z, 0.0f) << "below: value 0";
    mouse(plane, EventType::MouseUp, 150.0f, 80.0f);
    // The press and the move each report "changing" then "input". The release adds the final
    // "changed" and "change" once, with no further "changing".
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "input", "changing", "input", "changed", "change"}));
    log.clear();
    mouse(plane, EventType::MouseMove, 10.0f, 10.0f);
    EXPECT_TRUE(log.empty()) << "moves without a press";

    ColorPickerArea& hue = *picker->GetHueStrip();
    // The plane drag left the value at 0, so the colour is black and its RGB form carries no hue.
    // The strip still works because the picker stores HSV and does not derive it from RGB.
    mouse(hue, EventType::MouseDown, 0.0f, 5.0f);
    EXPECT_EQ(picker->GetHsv().x, 0.0f);
    mouse(hue, EventType::MouseMove, 100.0f, 5.0f);
    // The right end is stored as 360, not wrapped to 0, although both are red.
    EXPECT_EQ(picker->GetHsv().x, 360.0f);
    mouse(hue, EventType::MouseMove, 50.0f, 5.0f);
    log.clear();
    mouse(hue, EventType::PointerCancel, 50.0f, 5.0f);
    EXPECT_EQ(picker->GetHsv().x, 180.0f) << "a cancel keeps the dragged colour";
    EXPECT_TRUE(log.empty()) << "and reports no change";
    // A right press is left unhandled and starts no drag. Had it been taken, x 30 would have set
    // the hue to 108.
    EXPECT_FALSE(mouse(hue, EventType::MouseDown, 30.0f, 5.0f, MouseButton::Right));
    EXPECT_EQ(picker->GetHsv().x, 180.0f);

    ColorPickerArea& alpha = *picker->GetAlphaStrip();
    alpha.SetDirectionName(u8"rtl");
    mouse(alpha, EventType::MouseDown, 100.0f, 5.0f);
    // Mirroring turns the fraction into 1 - 100 / 100 = 0.
    EXPECT_EQ(picker->GetHsv().w, 0.0f) << "right to left: the right edge is transparent";
    mouse(alpha, EventType::MouseUp, 100.0f, 5.0f);
    // With no width, 40 / 0 has no usable result. The fraction is taken as 0, and mirroring then
    // makes it 1 - 0 = 1.
    alpha.Arrange(Rect(0.0f, 0.0f, 0.0f, 14.0f));
    mouse(alpha, EventType::MouseDown, 40.0f, 5.0f);
    EXPECT_EQ(picker->GetHsv().w, 1.0f) << "no width, mirrored: 1";
    mouse(alpha, EventType::MouseUp, 40.0f, 5.0f);
    // The hue strip was not given a direction, so its zero-width fraction stays 0.
    hue.Arrange(Rect(0.0f, 0.0f, 0.0f, 14.0f));
    mouse(hue, EventType::MouseDown, 40.0f, 5.0f);
    EXPECT_EQ(picker->GetHsv().x, 0.0f) << "no width: 0";
    mouse(hue, EventType::MouseUp, 40.0f, 5.0f);

    // The original colour and putting it back.
    picker->SetColor({0.2f, 0.4f, 0.6f, 1.0f});
    log.clear();
    picker->Revert();
    EXPECT_TRUE(log.empty()) << "no original yet";
    picker->SetOriginal({1.0f, 0.0f, 0.0f, 0.5f});
    ASSERT_NE(picker->GetOriginalSwatch(), nullptr);
    // Clicking the original swatch restores the colour, alpha included. The exact log below also
    // shows that SetOriginal reports nothing and that restoring sends no "changing" or "input".
    picker->GetOriginalSwatch()->Click();
    EXPECT_TRUE(NearColor(picker->GetColor(), {1.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "change"}));
}

TEST(ColorSwatch, ClicksAndKeys)
{
    auto swatch = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
    auto child = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // The child gives a key event a target inside the swatch that is not the swatch itself.
    swatch->AddChild(child.Get());
    int clicks = 0;
    swatch->SetOnClick([&] { ++clicks; });
    struct Case
    {
        KeyCode key;
        u32 modifiers;
        Node* target;
        bool handled;
    };
    // Enter and Space click when pressed without modifiers on the swatch itself. A modifier,
    // another key or a child as target leaves the event unstopped, so other handlers can still use
    // it.
    Case const cases[] = {{KeyCode::Enter, 0, swatch.Get(), true},
                          {KeyCode::Space, 0, swatch.Get(), true},
                          {KeyCode::Enter, 1, swatch.Get(), false},
                          {KeyCode::Space, 0, child.Get(), false},
                          {KeyCode::A, 0, swatch.Get(), false}};
    int expected = 0;
    for (Case const& c : cases)
    {
        KeyEvent event(EventType::KeyDown, c.target, static_cast<u32>(c.key), c.modifiers);
        swatch->OnKeyDown(event);
        EXPECT_EQ(event.m_stopped, c.handled);
        expected += c.handled ? 1 : 0;
    }
    EXPECT_EQ(clicks, expected);
    MouseEvent right(EventType::Click, swatch.Get(), core::Float2(1.0f, 1.0f), MouseButton::Right, 0);
    swatch->OnMouseClick(right);
    EXPECT_EQ(clicks, expected);
    swatch->SetEnabled(false);
    MouseEvent left(EventType::Click, swatch.Get(), core::Float2(1.0f, 1.0f), MouseButton::Left, 0);
    swatch->OnMouseClick(left);
    // The disabled swatch still stops the click, though its callback is not run.
    EXPECT_TRUE(left.m_stopped);
    EXPECT_EQ(clicks, expected) << "a disabled swatch does not click";
}

TEST(ColorSwatch, DrawsBoundedForAnyBox)
{
    // One box to draw, with the least and most output allowed. The limits are measured in
    // rectangles' worth of vertices, not in draw calls.
    struct Case
    {
        char const* name;
        Rect box;
        bool mixed;
        f32 alpha;
        bool clip;
        u64 minBoxes;
        u64 maxBoxes;
    };
    f32 const big = 1e30f;
    // The extreme rows target loops over cells. At 2^27 neighbouring floats are 16 apart, so
    // adding a step below 8 changes nothing and a loop that advances by addition would never end.
    // NaN and infinite sizes must draw nothing at all.
    Case const cases[] = {
        {"opaque", {0, 0, 24, 12}, false, 1.0f, false, 1, 1},
        {"checkerboard: ground, 4 cells, colour", {0, 0, 24, 12}, false, 0.3f, false, 6, 6},
        {"hatch: ground and lines", {0, 0, 24, 12}, true, 1.0f, false, 2, 200},
        {"1e30 wide in a clip", {0, 0, big, 12}, false, 0.3f, true, 3, 40},
        {"1e30 square without a clip", {0, 0, big, big}, false, 0.3f, false, 3, 500000},
        {"2^27 tall in a clip", {0, 134217728.0f, 12, 134217728.0f}, false, 0.3f, true, 2, 40},
        {"NaN box", {0, 0, std::numeric_limits<f32>::quiet_NaN(), 12}, false, 0.3f, false, 0, 0},
        {"infinite hatch", {0, 0, std::numeric_limits<f32>::infinity(), 12}, true, 1.0f, true, 0, 0},
    };
    // Measures the vertices of one plain opaque swatch, which draws a single rectangle, to use as
    // the unit below. This avoids fixing a vertex count in the test, and the assertion keeps the
    // later division from being by zero.
    u64 perRect = 0;
    {
        auto one = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
        one->Arrange(Rect(0.0f, 0.0f, 10.0f, 10.0f));
        DrawFixture fixture;
        one->OnDraw(fixture.ctx, one->GetLocalBounds());
        perRect = fixture.Batch().m_vertices.Size();
        ASSERT_GT(perRect, 0u);
    }
    for (Case const& c : cases)
    {
        auto swatch = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
        swatch->Arrange(c.box);
        swatch->SetPosition(core::Float2(0.0f, 0.0f));
        swatch->SetMixed(c.mixed);
        swatch->SetColor({0.2f, 0.4f, 0.6f, c.alpha});
        DrawFixture fixture;
        // The clip is 100 wide and 12 high, so the output should follow the visible part, not the
        // size of the box.
        if (c.clip)
            fixture.ctx.PushClip(Rect(0.0f, c.box.y, 100.0f, 12.0f));
        auto const start = std::chrono::steady_clock::now();
        swatch->OnDraw(fixture.ctx, swatch->GetLocalBounds());
        auto const took = std::chrono::steady_clock::now() - start;
        // Integer division rounds down, and hatch lines need not use as many vertices as a
        // rectangle, so for hatches this is an estimate, hence the wide range.
        u64 const rects = fixture.Batch().m_vertices.Size() / perRect;
        EXPECT_GE(rects, c.minBoxes) << c.name;
        EXPECT_LE(rects, c.maxBoxes) << c.name;
        // The time limit is generous. It catches work that grows with the box even when little is
        // emitted.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
        if (c.clip)
            fixture.ctx.PopClip();
    }
    // The hatch strokes lines over the ground.
    auto hatch = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
    hatch->Arrange(Rect(0.0f, 0.0f, 24.0f, 12.0f));
    hatch->SetMixed(true);
    DrawFixture fixture;
    hatch->OnDraw(fixture.ctx, hatch->GetLocalBounds());
    // A vertex count cannot tell lines from rectangles, so this checks that the hatch adds a draw
    // command besides the one for the ground.
    EXPECT_GT(fixture.Batch().m_commands.Size(), 1u);
}

} // namespace
} // namespace foundation::gui::testing
