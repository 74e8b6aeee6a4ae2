// The colour swatch and the colour picker, with the colour conversions and
// the checkerboard both draw.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Vg/Context.h"

#include <cmath>
#include <limits>

namespace foundation::gui
{

namespace
{
// Converts between RGB and HSV, draws swatches, and runs the picker that ties its fields, strips
// and swatches to one colour. The picker's HSV value is the single source: every edit updates it,
// calls ShowFields to rewrite the views from it, and then Report to tell the listeners.
// Conversions from RGB pass in the current hue, because a grey has none of its own and the hue
// strip would otherwise jump. Drawing helpers limit their work to the part of a box that can be
// seen, so huge or non-finite boxes stay cheap. ShowFields touches every child, so it can run only
// once the constructor has built them all.
f32 ColorUnit(f32 channel)
{
    // NaN and the negatives fail the first test; only +infinity reads as 0
    // above 1.
    if (!(channel >= 0.0f))
        return 0.0f;
    if (channel <= 1.0f)
        return channel;
    return channel < std::numeric_limits<f32>::infinity() ? 1.0f : 0.0f;
}

bool ColorBoxFinite(Rect const& box)
{
    return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height);
}

// Caps the reachable width and height, which in turn bounds the number of cells and hatch lines
// drawn.
constexpr f32 kColorReachWithoutClip = 4096.0f;
} // namespace

namespace detail
{

core::Color HsvToRgb(core::Float4 hsv)
{
    // A NaN or infinite hue has no sector: it draws as hue 0.
    f32 turns = std::isfinite(hsv.x) ? hsv.x * (1.0f / 360.0f) : 0.0f;
    // The whole turns go by a cast where one holds them (floor is a library
    // call on plain x86-64), by floor beyond.
    if (std::fabs(turns) < 1e9f)
    {
        // The cast truncates towards zero, so a negative hue needs one more turn taken off. Hue
        // -90 is -0.25 turns: whole is 0, greater than turns, so -1 is subtracted and 0.75
        // remains. The 1e9 limit above keeps the value within i32.
        f32 const whole = static_cast<f32>(static_cast<i32>(turns));
        turns -= whole > turns ? whole - 1.0f : whole;
    }
    else
        turns -= std::floor(turns);
    f32 const h = turns * 6.0f;
    int sector = static_cast<int>(h);
    // Rounding can leave exactly one full turn, for example from a tiny negative hue, which would
    // be sector 6. Clamped to 5, its fraction becomes 1, falling equals m, and the result is still
    // the red of hue 0.
    sector = sector < 0 ? 0 : (sector > 5 ? 5 : sector);
    // The sector's fraction gives the rising and the falling channel.
    f32 const f = h - static_cast<f32>(sector);
    // One channel is at v, one at m, and the third moves between them. Hue 90 with full saturation
    // and value gives h = 1.5, so sector 1 with f = 0.5: falling is 0.5 and the result is (0.5, 1,
    // 0).
    f32 const v = hsv.z;
    f32 const k = v * hsv.y;
    f32 const m = v - k;
    f32 const rising = m + k * f;
    f32 const falling = v - k * f;
    switch (sector)
    {
    case 0: return core::Color(v, rising, m, hsv.w);
    case 1: return core::Color(falling, v, m, hsv.w);
    case 2: return core::Color(m, v, rising, hsv.w);
    case 3: return core::Color(m, falling, v, hsv.w);
    case 4: return core::Color(rising, m, v, hsv.w);
    default: return core::Color(v, m, falling, hsv.w);
    }
}

core::Float4 RgbToHsv(core::Color color, f32 hue)
{
    f32 const r = ColorUnit(color.r);
    f32 const g = ColorUnit(color.g);
    f32 const b = ColorUnit(color.b);
    f32 const max = core::Max(r, core::Max(g, b));
    f32 const min = core::Min(r, core::Min(g, b));
    f32 const d = max - min;
    // For a grey, d is 0 and the caller's hue is returned untouched, which also avoids dividing by
    // zero.
    if (d > 0.0f)
    {
        // The largest channel selects the sector pair. (1, 0.5, 0) gives 0.5 * 60 = 30; (1, 0,
        // 0.5) gives -30, and the added 360 brings it to 330. Comparing with == is exact because
        // max is a copy of one of the three.
        if (r == max)
            hue = (g - b) / d * 60.0f + (g < b ? 360.0f : 0.0f);
        else if (g == max)
            hue = ((b - r) / d + 2.0f) * 60.0f;
        else
            hue = ((r - g) / d + 4.0f) * 60.0f;
    }
    // Black has max 0 and gets saturation 0 instead of a division by zero. Alpha is passed on as
    // it came, without the clamping the other channels get.
    return core::Float4(hue, max > 0.0f ? d / max : 0.0f, max, color.a);
}

vg::Path RectPath(Rect const& rect)
{
    vg::PathBuilder builder;
    builder.MoveTo(rect.x, rect.y);
    builder.LineTo(rect.x + rect.width, rect.y);
    builder.LineTo(rect.x + rect.width, rect.y + rect.height);
    builder.LineTo(rect.x, rect.y + rect.height);
    builder.Close();
    return builder.ToPath();
}

bool ReachableBox(DrawContext& ctx, Rect const& box, Rect& out)
{
    // The negated comparisons reject zero and negative sizes. `out` is written only further down,
    // so a caller must not read it after this early false.
    if (!ColorBoxFinite(box) || !(box.width > 0.0f) || !(box.height > 0.0f))
        return false;
    Rect reach = box;
    Rect clip;
    if (ctx.VG().GetLocalClipBounds(clip))
    {
        if (!ColorBoxFinite(clip))
            return false;
        reach = Rect::Intersect(box, clip);
    }
    // The cap applies with or without a clip and keeps the top left corner, so a larger visible
    // area is cut at its right and bottom.
    reach.width = core::Min(reach.width, kColorReachWithoutClip);
    reach.height = core::Min(reach.height, kColorReachWithoutClip);
    out = reach;
    return reach.width > 0.0f && reach.height > 0.0f;
}

void FillCheckerboard(DrawContext& ctx, Rect const& box, f32 cell, core::Color color)
{
    Rect reach;
    if (!ReachableBox(ctx, box, reach))
        return;
    // Whole cells counted from the box's corner in doubles, so a box of 2^27
    // units or more still steps; only the cells that reach the clip are
    // visited, a bounded number.
    f64 const c = cell;
    // Rows are numbered from the box's own top, not from the clip, so the pattern stays still
    // while the clip moves. With 6-unit cells and a reach from 20 to 30 below the top, rows 3 and
    // 4 are visited. The cell size is a divisor and must be positive.
    f64 const firstRow = core::Max(0.0, std::floor((static_cast<f64>(reach.y) - box.y) / c));
    f64 const rows = std::ceil(static_cast<f64>(box.height) / c);
    f64 const lastRow = core::Min(rows, std::ceil((static_cast<f64>(reach.y) + reach.height - box.y) / c));
    f64 const pairs = std::ceil(static_cast<f64>(box.width) / (2.0 * c));
    // Columns are counted in pairs, one painted cell and one gap. Starting a pair early leaves
    // some slack at the left edge; cells outside the clip cost a fill but do not show.
    f64 const firstPair = core::Max(0.0, std::floor((static_cast<f64>(reach.x) - box.x) / (2.0 * c)) - 1.0);
    f64 const lastPair = core::Min(pairs, std::ceil((static_cast<f64>(reach.x) + reach.width - box.x) / (2.0 * c)));
    i64 const rowCount = static_cast<i64>(lastRow - firstRow);
    i64 const pairCount = static_cast<i64>(lastPair - firstPair);
    for (i64 i = 0; i < rowCount; ++i)
    {
        f64 const row = firstRow + static_cast<f64>(i);
        f64 const t = row * c;
        // Parity comes from the absolute row number, not from the loop counter, so scrolling by
        // one row does not swap the colours.
        bool const odd = std::fmod(row, 2.0) != 0.0;
        f64 const height = core::Min(static_cast<f64>(box.height) - t, c);
        for (i64 j = 0; j <= pairCount; ++j)
        {
            // Odd rows shift by one cell, which makes the checks alternate. In a box 40 wide with
            // 6-unit cells, even rows paint at 0, 12, 24 and 36, the last cut to 4 units; odd rows
            // paint at 6, 18 and 30. The inclusive loop bound relies on the break below to stop at
            // the right edge.
            f64 const offset = (firstPair + static_cast<f64>(j)) * 2.0 * c + (odd ? c : 0.0);
            if (!(offset < box.width))
                break;
            f64 const width = core::Min(static_cast<f64>(box.width) - offset, c);
            ctx.VG().FillRect(Rect(static_cast<f32>(box.x + offset), static_cast<f32>(box.y + t), static_cast<f32>(width),
                                   static_cast<f32>(height)),
                              color);
        }
    }
}

} // namespace detail

// ---- ColorSwatch ----

ColorSwatch::ColorSwatch()
{
    SetTag(u8"colorswatch");
    SetTabFocusable(true);
}

ColorSwatch::~ColorSwatch() = default;

core::TypeInfo const& ColorSwatch::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ColorSwatch> builder("ColorSwatch", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"button"));
        builder.Attribute("accessActivate", true);
        builder.creator = core::TypeBuilder<ColorSwatch>::Creator();
        builder.AccessorProperty<&ColorSwatch::GetColor, &ColorSwatch::SetColor>("color")
            .PropAttribute("css", core::String(u8"color-value"));
        builder.Method<&ElementCast<ColorSwatch>, ColorSwatch, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void ColorSwatch::SetColor(core::Color color)
{
    m_color = color;
    Invalidate();
}

void ColorSwatch::SetMixed(bool mixed)
{
    m_mixed = mixed;
    Invalidate();
}

void ColorSwatch::SetShowsAlpha(bool shows)
{
    m_showsAlpha = shows;
    Invalidate();
}

void ColorSwatch::SetOnClick(core::Function<void()> f)
{
    // Guards against moving the stored function into itself, which could leave it empty.
    if (&f != &m_onClick)
        m_onClick = std::move(f);
}

void ColorSwatch::Click()
{
    // Mouse and keyboard both end up here, so this one test keeps a disabled swatch from acting.
    // They still stop the event in that case.
    if (m_onClick && IsTreeEnabled())
        m_onClick();
}

void ColorSwatch::OnMouseClick(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    Click();
}

void ColorSwatch::OnKeyDown(KeyEvent const& event)
{
    // Only keys aimed at the swatch itself count, and a held modifier leaves the event unhandled
    // for others.
    if (event.m_target != this || event.m_modifiers != 0)
        return;
    if (event.m_key != static_cast<u32>(KeyCode::Enter) && event.m_key != static_cast<u32>(KeyCode::Space))
        return;
    event.m_stopped = true;
    Click();
}

void ColorSwatch::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const box = GetContentBounds();
    // The fills below use the box directly, before or without ReachableBox, so non-finite sizes
    // have to be turned away here.
    if (!ColorBoxFinite(box))
        return;
    vg::VGContext& vg = ctx.VG();
    if (m_mixed)
    {
        // The mixed state shows no colour at all: m_color is kept but ignored until the flag is
        // cleared.
        vg.FillRect(box, core::Color(0.30f, 0.32f, 0.36f, 1.0f));
        Rect reach;
        if (!detail::ReachableBox(ctx, box, reach))
            return;
        // Hatch lines run past the left and right edges of the box, so they need the clip. It is
        // pushed after the early return above, so every push meets its PopClip.
        ctx.PushClip(box);
        // Lines x + y = x0 + d + y0 + h, d = -h + 6k: only those that cross the
        // reachable part, drawn across it.
        f64 const h = box.height;
        // sumLow and sumHigh are the values of d for the lines through the top left and bottom
        // right corners of the reachable part; lines outside that range cannot touch it.
        f64 const sumLow = static_cast<f64>(reach.x) + reach.y - box.x - box.y - h;
        f64 const sumHigh = sumLow + reach.width + reach.height;
        f64 const first = core::Max(0.0, std::ceil((sumLow + h) / 6.0));
        // The first limit leaves out a line that would only touch the box's bottom right corner.
        // For a fully reachable 60 by 20 box, first is 0 and last is min(14 - 1, 13) = 13, so 14
        // lines are drawn, with d from -20 to 58.
        f64 const last = core::Min(std::ceil((static_cast<f64>(box.width) + h) / 6.0) - 1.0, std::floor((sumHigh + h) / 6.0));
        vg::PathBuilder path;
        i64 const count = static_cast<i64>(last - first);
        for (i64 i = 0; i <= count && first + static_cast<f64>(i) <= last; ++i)
        {
            f64 const d = -h + 6.0 * (first + static_cast<f64>(i));
            // Points of the line at the top and bottom of the reachable part.
            f64 const constant = box.x + d + box.y + h;
            f64 const top = reach.y;
            f64 const bottom = static_cast<f64>(reach.y) + reach.height;
            // Solves x + y = constant at the two horizontal edges. In that 60 by 20 box at the
            // origin, d = -20 gives constant 0 and a line from (-20, 20) to (0, 0).
            path.MoveTo(static_cast<f32>(constant - bottom), static_cast<f32>(bottom));
            path.LineTo(static_cast<f32>(constant - top), static_cast<f32>(top));
        }
        vg::StrokeStyle style;
        style.width = 1.0f;
        vg.StrokePath(path.ToPath(), GetTextColor(), style, {}, true);
        ctx.PopClip();
        return;
    }
    // The checkerboard is painted only where it can show through; an opaque colour takes the
    // single fill at the end.
    if (m_showsAlpha && m_color.a < 1.0f)
    {
        vg.FillRect(box, core::Color(0.85f, 0.85f, 0.85f, 1.0f));
        detail::FillCheckerboard(ctx, box, 6.0f, core::Color(0.6f, 0.6f, 0.6f, 1.0f));
        vg.FillRect(box, m_color);
        return;
    }
    // Reached with a translucent colour only when alpha is not to be shown; it is drawn opaque
    // then, while m_color keeps its alpha.
    core::Color opaque = m_color;
    opaque.a = 1.0f;
    vg.FillRect(box, opaque);
}

// ---- ColorPicker ----

namespace
{
LayoutStyle ColorLayout()
{
    return LayoutStyle();
}
} // namespace

ColorPicker::ColorPicker()
{
    SetTag(u8"colorpicker");
    core::IAllocator& allocator = MemoryAllocator();
    LayoutStyle own = GetLayoutStyle();
    own.flexDirection = Direction::Column;
    own.rowGap = 8.0f;
    SetLayoutStyle(own);

    m_compareRow = core::MakeRef<UIWidget>(allocator);
    m_compareRow->AddClass(u8"compare");
    LayoutStyle row = ColorLayout();
    row.flexDirection = Direction::Row;
    row.height = LayoutLength::Points(20.0f);
    m_compareRow->SetLayoutStyle(row);
    // Hidden until SetOriginal supplies a colour. Revert and GetOriginalSwatch use this visibility
    // as their test for whether there is one.
    m_compareRow->SetDisplayed(false);
    AddChild(m_compareRow.Get());
    LayoutStyle half = ColorLayout();
    half.flexGrow = 1.0f;
    // A zero basis with equal growth gives the two swatches the same width whatever their content.
    half.flexBasis = LayoutLength::Points(0.0f);
    m_wasSwatch = core::MakeRef<ColorSwatch>(allocator);
    m_wasSwatch->AddClass(u8"was");
    m_wasSwatch->SetLayoutStyle(half);
    m_wasSwatch->SetTooltip(u8"The colour it had: click to put it back");
    m_wasSwatch->SetOnClick([this] { Revert(); });
    m_compareRow->AddChild(m_wasSwatch.Get());
    m_nowSwatch = core::MakeRef<ColorSwatch>(allocator);
    m_nowSwatch->AddClass(u8"now");
    m_nowSwatch->SetLayoutStyle(half);
    m_nowSwatch->SetHitTestVisible(false);
    m_compareRow->AddChild(m_nowSwatch.Get());

    struct AreaEntry
    {
        core::RefPtr<ColorPickerArea>* field;
        ColorPickerArea::Kind kind;
        f32 height;
    };
    // Pointers to the members let one loop create, size and add the three areas; the array order
    // is also their order from top to bottom.
    AreaEntry const areas[] = {{&m_plane, ColorPickerArea::Kind::Plane, 140.0f},
                               {&m_hueStrip, ColorPickerArea::Kind::Hue, 14.0f},
                               {&m_alphaStrip, ColorPickerArea::Kind::Alpha, 14.0f}};
    for (AreaEntry const& entry : areas)
    {
        *entry.field = core::MakeRef<ColorPickerArea>(allocator, *this, entry.kind);
        LayoutStyle style = ColorLayout();
        style.height = LayoutLength::Points(entry.height);
        (*entry.field)->SetLayoutStyle(style);
        AddChild(entry.field->Get());
    }

    m_hexField = core::MakeRef<TextField>(allocator);
    m_hexField->AddClass(u8"hex");
    m_hexField->SetOnTextChanged([this](core::StringView text) { TypedHex(text); });
    AddChild(m_hexField.Get());

    m_channelRow = core::MakeRef<UIWidget>(allocator);
    LayoutStyle channels = ColorLayout();
    channels.flexDirection = Direction::Row;
    channels.columnGap = 4.0f;
    channels.alignItems = Align::Center;
    m_channelRow->SetLayoutStyle(channels);
    AddChild(m_channelRow.Get());
    char8_t const* const names[] = {u8"R", u8"G", u8"B", u8"A"};
    for (int i = 0; i < 4; ++i)
    {
        m_channelLabels[i] = core::MakeRef<Label>(allocator);
        m_channelLabels[i]->SetText(names[i]);
        m_channelLabels[i]->SetHitTestVisible(false);
        m_channelRow->AddChild(m_channelLabels[i].Get());
        core::RefPtr<NumberField>& field = m_channelFields[i];
        field = core::MakeRef<NumberField>(allocator);
        LayoutStyle grow = ColorLayout();
        grow.flexGrow = 1.0f;
        grow.flexBasis = LayoutLength::Points(0.0f);
        // A zero minimum lets the four fields shrink below their content width, so the row can fit
        // a narrow picker.
        grow.minWidth = LayoutLength::Points(0.0f);
        field->SetLayoutStyle(grow);
        field->SetInteger(true);
        field->SetMin(0.0);
        field->SetMax(255.0);
        field->SetStep(1.0);
        // The index is captured by value, so each field keeps its own channel after the loop ends.
        // Both handlers share TypedChannel and differ only in whether the edit is final.
        field->SetOnValueChanging([this, i](f64 value) { TypedChannel(i, value, false); });
        field->SetOnValueChanged([this, i](f64 value) { TypedChannel(i, value, true); });
        m_channelRow->AddChild(field.Get());
    }
    // Must stay last: it writes to the hex field, all four channel fields, the swatch and the
    // three areas without testing them for null.
    ShowFields(-1);
}

ColorPicker::~ColorPicker()
{
    // Emptied before the members are released; Report tests each callback before it calls it.
    m_onColorChanging = {};
    m_onColorChanged = {};
}

core::TypeInfo const& ColorPicker::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ColorPicker> builder("ColorPicker", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"group"));
        builder.creator = core::TypeBuilder<ColorPicker>::Creator();
        builder.AccessorProperty<&ColorPicker::GetColor, &ColorPicker::SetColor>("color")
            .PropAttribute("css", core::String(u8"color-value"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&ColorPicker::ShowsAlpha, &ColorPicker::SetShowsAlpha>("showsAlpha")
            .PropAttribute("css", core::String(u8"shows-alpha"));
        builder.Method<&ElementCast<ColorPicker>, ColorPicker, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void ColorPicker::SetColor(core::Color color)
{
    // Passing the current hue means that setting a grey keeps the strip's marker and the plane's
    // colour where they were. Unlike the edit handlers, this does not go on to Report.
    m_hsv = detail::RgbToHsv(color, m_hsv.x);
    ShowFields(-1);
    Invalidate();
}

core::Color ColorPicker::GetColor() const
{
    return detail::HsvToRgb(m_hsv);
}

void ColorPicker::SetOriginal(core::Color color)
{
    m_original = color;
    m_wasSwatch->SetColor(color);
    m_compareRow->SetDisplayed(true);
}

ColorSwatch* ColorPicker::GetOriginalSwatch() const
{
    return m_compareRow->IsDisplayed() ? m_wasSwatch.Get() : nullptr;
}

void ColorPicker::Revert()
{
    if (!m_compareRow->IsDisplayed())
        return;
    // Taken from m_original, not from the swatch, and reported as final because putting the colour
    // back counts as an edit by the user.
    m_hsv = detail::RgbToHsv(m_original, m_hsv.x);
    ShowFields(-1);
    Invalidate();
    Report(true);
}

void ColorPicker::SetShowsAlpha(bool on)
{
    m_showsAlpha = on;
    m_wasSwatch->SetShowsAlpha(on);
    m_nowSwatch->SetShowsAlpha(on);
    m_alphaStrip->SetDisplayed(on);
    m_channelFields[3]->SetDisplayed(on);
    m_channelLabels[3]->SetDisplayed(on);
    // The alpha is replaced, not remembered: hiding and showing the strip again leaves the colour
    // opaque. This has to come before ShowFields so that the views show the new value. No report
    // is made.
    if (!on)
        m_hsv.w = 1.0f;
    ShowFields(-1);
}

void ColorPicker::SetOnColorChanging(core::Function<void(core::Color)> f)
{
    if (&f != &m_onColorChanging)
        m_onColorChanging = std::move(f);
}

void ColorPicker::SetOnColorChanged(core::Function<void(core::Color)> f)
{
    if (&f != &m_onColorChanged)
        m_onColorChanged = std::move(f);
}

NumberField* ColorPicker::GetChannelField(int index) const
{
    return index >= 0 && index < 4 ? m_channelFields[index].Get() : nullptr;
}

void ColorPicker::ShowFields(int except)
{
    // TypedChannel returns at once while this is set. If a SetValue below calls back, its value is
    // therefore not converted into m_hsv in the middle of the refresh.
    m_updating = true;
    core::Color const color = GetColor();
    u32 const rgba = color.ToRGBA8();
    // The low byte of the packed value is alpha. It is written only when alpha is shown and not
    // full.
    int const digits = (m_showsAlpha && (rgba & 0xFFu) != 0xFFu) ? 8 : 6;
    core::String hex(u8"#");
    // Takes four bits at a time from the top: 0xFF8000FF gives "#FF8000", stopping at k = 2, while
    // 0xFF800080 runs down to k = 0 and gives "#FF800080".
    for (int k = 7; k >= 8 - digits; --k)
        hex.PushBack(static_cast<char8_t>(u8"0123456789ABCDEF"[(rgba >> (4 * k)) & 0xFu]));
    m_hexField->SetText(hex.View());
    f32 const channels[] = {color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i)
    {
        // The field being typed into is passed over, so its text is not rewritten under the user;
        // callers pass -1 to refresh all four.
        if (i != except)
            m_channelFields[i]->SetValue(static_cast<f64>(ColorUnit(channels[i])) * 255.0);
    }
    m_updating = false;
    m_nowSwatch->SetColor(color);
    m_plane->Invalidate();
    m_hueStrip->Invalidate();
    m_alphaStrip->Invalidate();
}

void ColorPicker::Report(bool final)
{
    // A callback or event handler may drop the last outside reference to the picker; this one
    // keeps it alive until both have run.
    core::RefPtr<Node> const hold(this);
    // Read once before any callback, so the colour handed over is the one being reported. The
    // callback runs before the event is sent, in both branches.
    core::Color const color = GetColor();
    if (final)
    {
        if (m_onColorChanged)
            m_onColorChanged(color);
        SendEvent(Event(EventType::Change, this));
    }
    else
    {
        if (m_onColorChanging)
            m_onColorChanging(color);
        SendEvent(Event(EventType::Input, this));
    }
}

void ColorPicker::Dragged(ColorPickerArea::Kind kind, f32 x, f32 y, bool final)
{
    // Brings x into 0 to 1 and turns NaN into 0, so hue stays within 0 to 360.
    x = ColorUnit(x);
    switch (kind)
    {
    case ColorPickerArea::Kind::Hue: m_hsv.x = 360.0f * x; break;
    case ColorPickerArea::Kind::Alpha: m_hsv.w = x; break;
    case ColorPickerArea::Kind::Plane:
        m_hsv.y = x;
        m_hsv.z = 1.0f - (y < 0.0f ? 0.0f : (y > 1.0f ? 1.0f : y));
        break;
    }
    ShowFields(-1);
    Invalidate();
    Report(final);
}

void ColorPicker::TypedHex(core::StringView text)
{
    core::Optional<core::Color> parsed = ParseColor(core::Trim(text));
    if (!parsed)
    {
        // Text that does not parse leaves the colour unchanged; the refresh puts the current
        // colour's text back and nothing is reported.
        ShowFields(-1);
        return;
    }
    core::Color color = *parsed;
    // With alpha hidden, a typed alpha is overridden, which keeps the picker opaque as
    // SetShowsAlpha left it.
    if (!m_showsAlpha)
        color.a = 1.0f;
    m_hsv = detail::RgbToHsv(color, m_hsv.x);
    ShowFields(-1);
    Invalidate();
    Report(true);
}

void ColorPicker::TypedChannel(int index, f64 value, bool final)
{
    if (m_updating || index < 0 || index > 3)
        return;
    // The other channels come from the current HSV, and only the edited one is replaced. Typing 0
    // for green on white gives (1, 0, 1), which converts to hue 300 with full saturation and
    // value.
    core::Color color = GetColor();
    f32 const unit = static_cast<f32>(value / 255.0);
    if (index == 0)
        color.r = unit;
    else if (index == 1)
        color.g = unit;
    else if (index == 2)
        color.b = unit;
    else
        color.a = unit;
    m_hsv = detail::RgbToHsv(color, m_hsv.x);
    // Passes the edited channel as the exception, then reports last, so listeners find every other
    // view already up to date.
    ShowFields(index);
    Invalidate();
    Report(final);
}

} // namespace foundation::gui
