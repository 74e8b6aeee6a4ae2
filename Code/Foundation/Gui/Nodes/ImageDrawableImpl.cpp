// The raster drawable and the choice between raster and SVG pictures.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/ImageDrawable.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"
#include "Foundation/Gui/Text/TextRuns.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

ImageDrawable::~ImageDrawable() = default;

core::TypeInfo const& ImageDrawable::StaticType()
{
    // Built once, on the first call, and the base type is built before it as an argument. Later
    // calls return the same object, so types can be compared by address.
    static core::TypeData const data = []
    {
        core::TypeBuilder<ImageDrawable> builder("ImageDrawable", "rtti::gui", &Drawable::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void ImageDrawable::Draw(DrawContext& ctx, Rect const& rect)
{
    if (m_image == nullptr)
        return;
    // The source rectangle is the whole image in pixels, so it stretches to fill rect without
    // keeping its proportions.
    ctx.VG().DrawImage(m_image, rect,
                       Rect(0.0f, 0.0f, static_cast<f32>(m_image->Width()), static_cast<f32>(m_image->Height())),
                       m_tint);
}

void ImageDrawable::DrawTinted(DrawContext& ctx, Rect const& rect, core::Color tint)
{
    if (m_image == nullptr)
        return;
    // The caller's tint multiplies the drawable's own instead of replacing it: alpha 0.5 over 0.5
    // draws at 0.25.
    core::Color const mixed(tint.r * m_tint.r, tint.g * m_tint.g, tint.b * m_tint.b, tint.a * m_tint.a);
    ctx.VG().DrawImage(m_image, rect,
                       Rect(0.0f, 0.0f, static_cast<f32>(m_image->Width()), static_cast<f32>(m_image->Height())),
                       mixed);
}

core::Optional<core::Float2> ImageDrawable::IntrinsicSize() const
{
    if (m_image == nullptr)
        return {};
    return core::Float2(static_cast<f32>(m_image->Width()), static_cast<f32>(m_image->Height()));
}

core::RefPtr<Drawable> PictureDrawable(IResourceProvider& provider, core::StringView name, core::IAllocator& allocator)
{
    auto const endsWith = [&](char8_t const* suffix) {
        core::StringView const tail(suffix);
        // The size test comes first because the unsigned subtraction would wrap for a name shorter
        // than the suffix.
        return name.Size() >= tail.Size() && name.SubStr(name.Size() - tail.Size(), tail.Size()) == tail;
    };
    // Five characters means at least one before the suffix: "a.svg" passes, ".svg" alone does not.
    // Mixed case such as ".Svg" is treated as a raster name.
    bool const svg = IsSvgDataUrl(name) || (name.Size() >= 5 && (endsWith(u8".svg") || endsWith(u8".SVG")));
    if (!svg)
    {
        // White leaves the image's colours unchanged when tints are multiplied.
        if (image::ImageData const* data = provider.LoadImage(name))
            return core::MakeRef<ImageDrawable>(allocator, data, core::Color::White);
        // A name whose last component has an extension was meant as a raster.
        for (core::usize i = name.Size(); i-- > 0;)
        {
            char8_t const c = name[i];
            if (c == u8'.')
                return nullptr;
            // A separator ends the last component, so dots in folders do not count: "v1.2/close"
            // goes on to the SVG lookup, while "icons/close.png" has already returned null.
            if (c == u8'/' || c == u8'\\')
                break;
        }
    }
    vg::svg::SVGDocument const* const document = provider.Svg(name);
    if (document == nullptr)
        return nullptr;
    return core::MakeRef<SvgDrawable>(allocator, document);
}

} // namespace foundation::gui
