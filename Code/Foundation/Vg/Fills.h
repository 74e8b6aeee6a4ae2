#pragma once
// What colour a filled shape has at each point: solid colours and linear,
// radial and conic gradients over colour stops, with their spread modes.
#include "Foundation/Vg/Batch.h"

namespace foundation::vg
{

// Kept in the order added; the interpolation assumes ascending offsets.
struct GradientStop
{
    f32 offset = 0.0f;
    Color color;
};

class IVGFill
{
public:
    virtual ~IVGFill() = default;

    // In the fill's geometry space; no fill reads the bounds.
    virtual Color GetColorAt(Float2 p, Rectangle bounds) const = 0;
    virtual Color BaseColor() const = 0;
    virtual bool RequiresInterpolation() const = 0;
    // The ramp position before spreading.
    virtual f32 GetParameterAt(Float2 p, Rectangle bounds) const;
    virtual Color SampleRamp(f32 t) const;
    // 0 none, 1 linear, 2 radial, 3 conic; 2 and 3 equal the per-pixel draw
    // modes.
    virtual u32 GradientKind() const;
    virtual VGGradientSpread Spread() const;
    // Per-pixel gradient coordinate, from which the shader recovers the
    // parameter.
    virtual Float2 GradientCoord(Float2 p, Rectangle bounds) const;
};

class VGSolidFill final : public IVGFill
{
public:
    constexpr VGSolidFill() = default;
    explicit constexpr VGSolidFill(Color c) : color(c) {}

    Color GetColorAt(Float2 p, Rectangle bounds) const override;
    Color BaseColor() const override;
    bool RequiresInterpolation() const override;

    static VGSolidFill White() { return VGSolidFill(Color::White); }
    static VGSolidFill Black() { return VGSolidFill(Color::Black); }
    static VGSolidFill Red() { return VGSolidFill(Color::Red); }
    static VGSolidFill Green() { return VGSolidFill(Color::Green); }
    static VGSolidFill Blue() { return VGSolidFill(Color::Blue); }
    static VGSolidFill Transparent() { return VGSolidFill(Color::Transparent); }

    Color color;
};

class VGLinearGradientFill final : public IVGFill
{
public:
    VGLinearGradientFill(Float2 start_, Float2 end_) : start(start_), end(end_) {}

    void AddStop(f32 offset, Color color) { stops.PushBack({offset, color}); }

    Color GetColorAt(Float2 p, Rectangle bounds) const override;
    Color BaseColor() const override;
    bool RequiresInterpolation() const override;
    f32 GetParameterAt(Float2 p, Rectangle bounds) const override;
    Color SampleRamp(f32 t) const override;
    u32 GradientKind() const override;
    VGGradientSpread Spread() const override;

    Float2 start;
    Float2 end;
    Array<GradientStop> stops;
    VGGradientSpread spread = VGGradientSpread::Pad;
};

class VGRadialGradientFill final : public IVGFill
{
public:
    VGRadialGradientFill(Float2 center_, f32 radius_) : center(center_), radius(radius_) {}

    void AddStop(f32 offset, Color color) { stops.PushBack({offset, color}); }

    Color GetColorAt(Float2 p, Rectangle bounds) const override;
    Color BaseColor() const override;
    bool RequiresInterpolation() const override;
    f32 GetParameterAt(Float2 p, Rectangle bounds) const override;
    Color SampleRamp(f32 t) const override;
    u32 GradientKind() const override;
    VGGradientSpread Spread() const override;
    Float2 GradientCoord(Float2 p, Rectangle bounds) const override;

    Float2 center;
    f32 radius;
    Array<GradientStop> stops;
    VGGradientSpread spread = VGGradientSpread::Pad;
};

// Angles grow from +x towards +y (clockwise on a y-down screen); no spread of
// its own.
class VGConicGradientFill final : public IVGFill
{
public:
    VGConicGradientFill(Float2 center_, f32 startAngle_) : center(center_), startAngle(startAngle_) {}

    void AddStop(f32 offset, Color color) { stops.PushBack({offset, color}); }

    Color GetColorAt(Float2 p, Rectangle bounds) const override;
    Color BaseColor() const override;
    bool RequiresInterpolation() const override;
    f32 GetParameterAt(Float2 p, Rectangle bounds) const override;
    Color SampleRamp(f32 t) const override;
    u32 GradientKind() const override;
    Float2 GradientCoord(Float2 p, Rectangle bounds) const override;

    Float2 center;
    f32 startAngle;
    Array<GradientStop> stops;
};

class ColorUtils
{
public:
    // t clamped to [0, 1]; straight colours, alpha included.
    static Color LerpColor(Color a, Color b, f32 t) noexcept;
    // Opaque white without stops.
    static Color InterpolateStops(Span<GradientStop const> stops, f32 t) noexcept;
};

} // namespace foundation::vg
