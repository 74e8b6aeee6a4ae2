#pragma once
// The resolved paint of a node's box: background colour and layers, border
// image, borders, radii, shadows, blurs, blend mode and text effects; and the
// style of a widget part, which overrides groups of a base box.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Gui/Nodes/LayoutStyle.h"
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Shapes.h"

namespace foundation::image
{
class ImageData;
}

namespace foundation::vg::svg
{
class SVGDocument;
}

namespace foundation::gui
{

class DrawContext;

struct LayerLength
{
    f32 px = 0.0f;
    f32 percent = 0.0f;

    f32 Resolve(f32 base) const { return base * percent * 0.01f + px; }
};

enum class BorderLine : u8
{
    Solid = 0,
    Dashed = 1,
    Dotted = 2,
};

enum class BorderImageRepeat : u8
{
    Stretch = 0,
    Repeat = 1,
    Round = 2,
};

struct BoxLayer
{
    bool image = false;
    // 0 linear, 1 radial, 2 conic.
    u32 gradientKind = 0;
    // 0 points up, clockwise; the default points down.
    f32 angle = 3.14159265358979f;
    bool repeating = false;
    core::Array<vg::GradientStop> stops;
    image::ImageData const* picture = nullptr;
    vg::svg::SVGDocument const* document = nullptr;
    // Zero size: the whole picture.
    core::Rectangle source;
    // 0 fill the box, 1 natural size, 2 cover, 3 contain, 4 explicit lengths.
    u8 sizeMode = 0;
    LayerLength width;
    bool widthAuto = true;
    LayerLength height;
    bool heightAuto = true;
    LayerLength x;
    LayerLength y;
};

struct BoxShadow
{
    core::Float2 offset{0.0f, 0.0f};
    f32 blur = 0.0f;
    f32 spread = 0.0f;
    core::Color color;
    bool inset = false;
};

struct BorderImage
{
    image::ImageData const* image = nullptr;
    vg::svg::SVGDocument const* document = nullptr;
    core::Rectangle source;
    // Top, right, bottom, left, in source pixels or document units.
    f32 slices[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Same order; a negative width stands for that side's border width.
    f32 widths[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    bool fill = false;
    BorderImageRepeat repeatX = BorderImageRepeat::Stretch;
    BorderImageRepeat repeatY = BorderImageRepeat::Stretch;

    bool HasPicture() const { return image != nullptr || document != nullptr; }
};

// Which text effects the box sets (bits of NodeBox::textEffectFlags).
namespace TextEffectFlag
{
inline constexpr u8 Shadow = 1;
inline constexpr u8 Outline = 2;
inline constexpr u8 Glow = 4;
} // namespace TextEffectFlag

struct NodeBox
{
    // What drawing a plain box and the chrome read come first.
    core::Color background{0.0f, 0.0f, 0.0f, 0.0f};
    vg::BorderWidths borderWidths;
    vg::CornerRadii radii;
    f32 filterBlur = 0.0f;
    f32 backdropBlur = 0.0f;
    vg::VGBlendMode blendMode = vg::VGBlendMode::Normal;
    u8 textEffectFlags = 0;
    // The first layer is the top-most.
    core::Array<BoxLayer> layers;
    core::Array<BoxShadow> shadows;
    BorderImage borderImage;
    // Top, right, bottom, left.
    BorderLine borderLines[4] = {BorderLine::Solid, BorderLine::Solid, BorderLine::Solid, BorderLine::Solid};
    vg::BorderColors borderColors;
    f32 outlineWidth = 0.0f;
    core::Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    core::Float2 shadowOffset{0.0f, 0.0f};
    f32 shadowBlur = 0.0f;
    core::Color shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    f32 glowRadius = 0.0f;
    core::Color glowColor{1.0f, 1.0f, 1.0f, 1.0f};

    bool IsEmpty() const;
    bool NeedsLayer() const;
    vg::TextEffects MergeTextEffects(vg::TextEffects base) const;

    // Everything of the box under the node's content. backdrop is false when
    // the caller drew the backdrop itself, outside the node's layer.
    void DrawUnder(DrawContext& ctx, Rect const& rect, bool backdrop) const;
    void DrawBackdrop(DrawContext& ctx, Rect const& rect) const;

    static vg::CornerRadii Grown(vg::CornerRadii const& radii, f32 delta);

    void DrawLayer(DrawContext& ctx, BoxLayer const& layer, Rect const& rect) const;
    // The fills of gradient layers of at least two stops over the rectangle.
    static vg::VGLinearGradientFill LinearFill(BoxLayer const& layer, Rect const& rect);
    static vg::VGRadialGradientFill RadialFill(BoxLayer const& layer, Rect const& rect);
    static void DrawImageLayer(vg::VGContext& vg, BoxLayer const& layer, Rect const& rect,
                               vg::CornerRadii const& radii);
    static void DrawSvgLayer(DrawContext& ctx, BoxLayer const& layer, Rect const& rect);
    void DrawSkin(DrawContext& ctx, Rect const& rect) const;
    image::ImageData const* BakedSkin(DrawContext& ctx, f32 const (&widths)[4], f32 const (&slices)[4]) const;
    void DrawTiled(DrawContext& ctx, Rect const& dest, Rect const& src, BorderImageRepeat repeatX,
                   BorderImageRepeat repeatY, f32 tileWidth, f32 tileHeight, image::ImageData const* baked) const;
    void DrawSvgPart(DrawContext& ctx, Rect const& part, Rect const& source) const;
    void DrawLinedBorder(vg::VGContext& vg, Rect const& rect) const;
};

// The tiles one axis of a border-image cell is cut into.
struct TileRun
{
    u32 count = 0;
    f32 length = 0.0f;
    f32 offset = 0.0f;
};
TileRun TilesAlong(f32 cell, f32 tile, BorderImageRepeat repeat);

// The dash pattern of a dashed or dotted border side of that length; false
// when the side draws solid.
struct BorderDashes
{
    f32 dash = 0.0f;
    f32 gap = 0.0f;
    bool roundCaps = false;
};
bool BorderDashesFor(BorderLine line, f32 width, f32 length, BorderDashes& out);

struct PartStyle
{
    NodeBox box;
    f32 opacity = 1.0f;
    bool backgroundSet = false;
    bool borderSet = false;
    bool borderColorSet = false;
    bool radiusSet = false;
    bool shadowSet = false;
    core::Color color;
    bool colorSet = false;
    f32 width = 0.0f;
    f32 height = 0.0f;
    bool widthSet = false;
    bool heightSet = false;

    NodeBox Over(NodeBox base) const;
    void Draw(DrawContext& ctx, Rect const& rect, NodeBox const& base) const;
};

} // namespace foundation::gui
