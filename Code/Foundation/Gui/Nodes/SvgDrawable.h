#pragma once
// The drawable of an SVG picture: small pictures come from the picture
// baker's atlas as one quad, others are drawn as vectors.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Nodes/Drawable.h"
#include "Foundation/Vg/Svg/Types.h"

namespace foundation::gui
{

class SvgDrawable : public Drawable
{
public:
    // Borrows a document that must outlive the drawable.
    explicit SvgDrawable(vg::svg::SVGDocument const* document);
    // Takes the document over.
    explicit SvgDrawable(vg::svg::SVGDocument document);

    // Null when the reader rejects the text.
    static core::RefPtr<SvgDrawable> FromText(core::IAllocator& allocator, core::BasicStringView<char8_t> text);

    // "SvgDrawable" in "rtti::gui".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    vg::svg::SVGDocument const* Document() const { return m_document; }

    void Draw(DrawContext& ctx, Rect const& rect) override;
    void DrawTinted(DrawContext& ctx, Rect const& rect, core::Color tint) override;
    core::Optional<core::Float2> IntrinsicSize() const override;

    // Both device-pixel sides within this come from the baker's atlas.
    static constexpr u32 kAtlasLimit = 128;

private:
    vg::svg::SVGDocument m_owned;
    vg::svg::SVGDocument const* m_document = nullptr;
};

} // namespace foundation::gui
