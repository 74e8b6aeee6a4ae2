#pragma once
// The raster drawable: one image stretched over a rectangle. PictureDrawable
// turns a resource name into a raster or an SVG drawable.
#include "Foundation/Gui/Nodes/Drawable.h"

namespace foundation::image
{
class ImageData;
}

namespace foundation::gui
{

class IResourceProvider;

class ImageDrawable : public Drawable
{
public:
    // The image is not owned: the resource provider keeps it alive.
    ImageDrawable(image::ImageData const* image, core::Color tint) : m_image(image), m_tint(tint) {}
    ~ImageDrawable() override;

    // "ImageDrawable" in "rtti::gui", base Drawable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Draw(DrawContext& ctx, Rect const& rect) override;
    void DrawTinted(DrawContext& ctx, Rect const& rect, core::Color tint) override;
    core::Optional<core::Float2> IntrinsicSize() const override;
    image::ImageData const* GetImage() const { return m_image; }

private:
    image::ImageData const* m_image = nullptr;
    core::Color m_tint;
};

// An SVG data URL or a name ending in ".svg"/".SVG" is read as SVG; other
// names load as images, and one without an extension falls back to SVG.
// Null when nothing was found.
core::RefPtr<Drawable> PictureDrawable(IResourceProvider& provider, core::StringView name,
                                       core::IAllocator& allocator);

} // namespace foundation::gui
