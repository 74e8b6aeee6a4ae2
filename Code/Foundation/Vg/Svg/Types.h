#pragma once
// A parsed SVG picture: its size in user units, the element tree with paint
// already resolved and geometry already built, and the gradients by id.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Tessellation.h"

namespace foundation::vg::svg
{

using core::ErrorCode;
using core::Float4x4;
using core::HashMap;
using core::Optional;
using core::Result;
using core::String;
using core::StringView;

enum class SVGElementType : u32
{
    Path = 0,
    Group = 1,
    Rect = 2,
    Circle = 3,
    Ellipse = 4,
    Line = 5,
    Polygon = 6,
    Polyline = 7,
    Text = 8,
};

class SVGElement
{
public:
    explicit SVGElement(SVGElementType type_) : type(type_) {}

    bool IsGroup() const noexcept { return type == SVGElementType::Group && !children.IsEmpty(); }

    SVGElementType type;
    Optional<Path> path;
    Float4x4 transform = Float4x4::Identity();
    Optional<Color> fill;
    String fillGradientId;
    Optional<Color> stroke;
    f32 strokeWidth = 1.0f;
    VGLineCap lineCap = VGLineCap::Butt;
    VGLineJoin lineJoin = VGLineJoin::Miter;
    f32 opacity = 1.0f;
    Array<SVGElement> children;
    String text;
    f32 textX = 0.0f;
    f32 textY = 0.0f;
    f32 fontSize = 16.0f;
    // 0 start, 1 middle, 2 end.
    u32 textAnchor = 0;
    bool bold = false;
};

struct SVGGradient
{
    bool radial = false;
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
    f32 x2 = 1.0f;
    f32 y2 = 0.0f;
    f32 cx = 0.5f;
    f32 cy = 0.5f;
    f32 r = 0.5f;
    // Else the coordinates are fractions of the filled path's bounds.
    bool userSpace = false;
    // A VGGradientSpread value.
    u8 spread = 0;
    // As written: neither sorted nor clamped.
    Array<GradientStop> stops;
};

// Coordinates stay in the file's user units: no view box is kept.
class SVGDocument
{
public:
    SVGDocument() = default;
    SVGDocument(float width_, float height_) : width(width_), height(height_) {}

    float width = 0.0f;
    float height = 0.0f;
    Array<SVGElement> elements;
    HashMap<String, SVGGradient> gradients;
};

} // namespace foundation::vg::svg
