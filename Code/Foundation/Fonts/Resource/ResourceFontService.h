#pragma once
// The font service over cooked fonts: a family at a pixel height is served by
// a baked size of that family, by a scaled view of a distance-field size, or
// by the default family; nothing is ever rasterised. The service keeps every
// added font alive.

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::image
{
class OwnedImageData;
}

namespace foundation::fonts
{

class Font;

class ResourceFontService final : public IFontService
{
public:
    struct Entry
    {
        core::BasicString<char8_t> family;
        float pixelHeight = 0.0f;
        // Font and atlas point into a Font entry, or at views it owns when
        // synthesized.
        CachedFont* cachedFont = nullptr;
        image::OwnedImageData const* atlasImage = nullptr;
        bool synthesized = false;
    };

    explicit ResourceFontService(core::IAllocator& allocator) : m_allocator(allocator) {}
    ~ResourceFontService() override;
    ResourceFontService(ResourceFontService const&) = delete;
    ResourceFontService& operator=(ResourceFontService const&) = delete;

    // Every size of the font; null is ignored. Adding a font twice registers
    // its sizes twice.
    void AddFont(Font const* font);
    void SetDefaultFamily(core::BasicStringView<char8_t> family);
    core::BasicStringView<char8_t> DefaultFontFamily() const override { return m_defaultFamily.View(); }
    // Byte for byte.
    bool HasFamily(core::BasicStringView<char8_t> family) const override;

    CachedFont* GetFont(float size) override { return GetFont(m_defaultFamily.View(), size); }
    CachedFont* GetFont(core::BasicStringView<char8_t> family, float size) override;
    image::ImageData* GetAtlasTexture(CachedFont* font) override;
    // The closest registered size; nothing is made.
    image::ImageData* GetAtlasTexture(core::BasicStringView<char8_t> family, float size) override;
    void ReleaseFont(CachedFont*) override {}
    // Drops every entry; the fonts stay referenced.
    void Clear();

    Entry const* FindExact(core::BasicStringView<char8_t> family, float size) const;
    Entry const* FindClosest(core::BasicStringView<char8_t> family, float size) const;
    CachedFont* SynthesizeScaled(Entry const& source, float size);
    ITextShaper* MakeShaper();

private:
    core::IAllocator& m_allocator;
    core::Array<Entry> m_entries;
    core::Array<Font const*> m_fonts;
    core::BasicString<char8_t> m_defaultFamily;
};

} // namespace foundation::fonts
