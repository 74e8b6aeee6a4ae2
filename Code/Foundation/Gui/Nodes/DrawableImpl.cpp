#include "Foundation/Gui/Nodes/Drawable.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <cmath>

namespace foundation::gui
{

core::TypeInfo const& Drawable::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Drawable> builder("Drawable", "rtti::gui", &core::Object::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void Drawable::DrawTinted(DrawContext& ctx, Rect const& rect, core::Color)
{
    Draw(ctx, rect);
}

SvgDrawable::SvgDrawable(vg::svg::SVGDocument const* document) : m_document(document)
{
    m_color = core::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

SvgDrawable::SvgDrawable(vg::svg::SVGDocument document) : m_owned(std::move(document)), m_document(&m_owned)
{
    m_color = core::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

core::RefPtr<SvgDrawable> SvgDrawable::FromText(core::IAllocator& allocator, core::BasicStringView<char8_t> text)
{
    core::Result<vg::svg::SVGDocument, core::ErrorCode> document = vg::svg::SVGLoader::Load(text);
    if (!document)
        return {};
    return core::MakeRef<SvgDrawable>(allocator, std::move(document).Value());
}

core::TypeInfo const& SvgDrawable::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<SvgDrawable> builder("SvgDrawable", "rtti::gui", &Drawable::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void SvgDrawable::Draw(DrawContext& ctx, Rect const& rect)
{
    DrawTinted(ctx, rect, core::Color(1.0f, 1.0f, 1.0f, 1.0f));
}

void SvgDrawable::DrawTinted(DrawContext& ctx, Rect const& rect, core::Color tint)
{
    if (m_document == nullptr || !(rect.width > 0.0f) || !(rect.height > 0.0f))
        return;
    bool const white = tint.r >= 1.0f && tint.g >= 1.0f && tint.b >= 1.0f && tint.a >= 1.0f;
    if (IPictureBaker* baker = ctx.PictureBaker())
    {
        float const scale = ctx.DeviceScale();
        float const w = std::round(rect.width * scale);
        float const h = std::round(rect.height * scale);
        float const limit = static_cast<float>(kAtlasLimit);
        if (w >= 1.0f && w <= limit && h >= 1.0f && h <= limit)
        {
            IPictureBaker::Region const region =
                baker->AtlasRegion(*m_document, static_cast<u32>(w), static_cast<u32>(h), !white);
            if (region.found && region.image != nullptr)
            {
                ctx.VG().DrawImagePremultiplied(region.image, rect, region.rect,
                                                white ? core::Color(1.0f, 1.0f, 1.0f, 1.0f) : tint);
                return;
            }
        }
    }
    // Larger pictures, or ones not baked yet, are drawn as vectors.
    vg::svg::SVGRenderer::Render(ctx.VG(), *m_document, rect,
                                 white ? core::Optional<core::Color>() : core::Optional<core::Color>(tint));
}

core::Optional<core::Float2> SvgDrawable::IntrinsicSize() const
{
    if (m_document == nullptr || !(m_document->width > 0.0f) || !(m_document->height > 0.0f))
        return {};
    return core::Float2(m_document->width, m_document->height);
}

} // namespace foundation::gui
