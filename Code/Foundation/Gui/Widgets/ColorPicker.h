#pragma once
// Colour widgets: a swatch that shows one colour (over a checkerboard when
// partly transparent, hatched for mixed values), and a picker that keeps a
// colour as hue, saturation, value and alpha, edited through a plane, a hue
// strip, an alpha strip, a hexadecimal field and four channel fields.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::vg
{
class Path;
}

namespace foundation::gui
{

class Label;
class NumberField;
class TextField;
class ColorPicker;

namespace detail
{
// Hue in degrees, saturation and value 0 to 1; alpha passes through.
core::Color HsvToRgb(core::Float4 hsv);
// The hue of a grey stays `hue`; channels are clamped to 0 to 1 and
// non-finite ones read as 0.
core::Float4 RgbToHsv(core::Color color, f32 hue);
// A closed path around the rectangle.
vg::Path RectPath(Rect const& rect);
// Cells of `cell` units in `color`, the first row starting at the box's
// left; only the cells inside the clip are drawn, none for a non-finite box.
void FillCheckerboard(DrawContext& ctx, Rect const& box, f32 cell, core::Color color);
// Which part of the box the drawing can reach: the clip, and no more than
// 4096 units a side when there is none. False when nothing is left.
bool ReachableBox(DrawContext& ctx, Rect const& box, Rect& out);
} // namespace detail

class ColorSwatch : public UIWidget
{
public:
    ColorSwatch();
    ~ColorSwatch() override;

    // "ColorSwatch" in "rtti::gui", base UIWidget; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetColor(core::Color color);
    core::Color GetColor() const { return m_color; }
    void SetMixed(bool mixed);
    bool IsMixed() const { return m_mixed; }
    void SetShowsAlpha(bool shows);
    bool ShowsAlpha() const { return m_showsAlpha; }
    void SetOnClick(core::Function<void()> f);
    void Click();

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseClick(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;

private:
    core::Color m_color = core::Color::White;
    bool m_mixed = false;
    bool m_showsAlpha = true;
    core::Function<void()> m_onClick;
};

// One of the picker's draggable areas.
class ColorPickerArea : public UIWidget
{
public:
    enum class Kind : u8
    {
        Plane = 0,
        Hue = 1,
        Alpha = 2,
    };

    ColorPickerArea(ColorPicker& picker, Kind kind);
    ~ColorPickerArea() override;

    // "ColorPickerArea" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Kind GetKind() const { return m_kind; }
    bool IsDragging() const { return m_dragging; }

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;

private:
    void ApplyPointer(MouseEvent const& event);
    void DrawStripMarker(DrawContext& ctx, Rect const& box, f32 t) const;

    ColorPicker& m_picker;
    Kind m_kind;
    bool m_dragging = false;
};

class ColorPicker : public UIWidget
{
public:
    ColorPicker();
    ~ColorPicker() override;

    // "ColorPicker" in "rtti::gui", base UIWidget; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Silent: no callback, no event.
    void SetColor(core::Color color);
    core::Color GetColor() const;
    core::Float4 GetHsv() const { return m_hsv; }
    void SetOriginal(core::Color color);
    // The "was" swatch once an original colour is set.
    ColorSwatch* GetOriginalSwatch() const;
    void Revert();
    void SetShowsAlpha(bool on);
    bool ShowsAlpha() const { return m_showsAlpha; }
    void SetOnColorChanging(core::Function<void(core::Color)> f);
    void SetOnColorChanged(core::Function<void(core::Color)> f);

    ColorPickerArea* GetPlane() const { return m_plane.Get(); }
    ColorPickerArea* GetHueStrip() const { return m_hueStrip.Get(); }
    ColorPickerArea* GetAlphaStrip() const { return m_alphaStrip.Get(); }
    TextField* GetHexField() const { return m_hexField.Get(); }
    // Null outside 0 to 3.
    NumberField* GetChannelField(int index) const;
    ColorSwatch* GetNowSwatch() const { return m_nowSwatch.Get(); }

    // Writes the colour into every view but channel field `except`.
    void ShowFields(int except);
    void Report(bool final);
    // A position in an area, as fractions of its content box.
    void Dragged(ColorPickerArea::Kind kind, f32 x, f32 y, bool final);
    void TypedHex(core::StringView text);
    void TypedChannel(int index, f64 value, bool final);
    // For the areas, which set components directly.
    void SetHsv(core::Float4 hsv) { m_hsv = hsv; }

private:
    core::Float4 m_hsv{0.0f, 0.0f, 1.0f, 1.0f};
    bool m_showsAlpha = true;
    bool m_updating = false;
    core::RefPtr<UIWidget> m_compareRow;
    core::RefPtr<ColorSwatch> m_wasSwatch;
    core::RefPtr<ColorSwatch> m_nowSwatch;
    core::Color m_original{0.0f, 0.0f, 0.0f, 1.0f};
    core::RefPtr<ColorPickerArea> m_plane;
    core::RefPtr<ColorPickerArea> m_hueStrip;
    core::RefPtr<ColorPickerArea> m_alphaStrip;
    core::RefPtr<UIWidget> m_channelRow;
    core::RefPtr<TextField> m_hexField;
    core::RefPtr<NumberField> m_channelFields[4];
    core::RefPtr<Label> m_channelLabels[4];
    core::Function<void(core::Color)> m_onColorChanging;
    core::Function<void(core::Color)> m_onColorChanged;
};

} // namespace foundation::gui
