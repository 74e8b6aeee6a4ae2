#pragma once
// The runtime product of a cooked font asset: the family, the source font
// bytes and one entry per baked pixel height, each with its baked font, its
// atlas and the atlas's RGBA8 image. FontFactory builds it from a stored
// FontResource, on a task-pool worker when the resource manager decodes
// asynchronously.

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Coverage/BakedFont.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::fonts
{

class FontResource;

class Font final : public core::Object
{
public:
    // Move-only; every entry of a built font has all three set.
    struct Entry
    {
        float pixelHeight = 0.0f;
        core::UniquePtr<BakedFont> font;
        core::UniquePtr<IFontAtlas> atlas;
        core::UniquePtr<image::OwnedImageData> atlasImage;
    };

    // "Font" in "rtti::fonts", based on Object, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetFamily(core::BasicStringView<char8_t> family) { m_family = core::BasicString<char8_t>(family); }
    core::BasicStringView<char8_t> Family() const { return m_family.View(); }
    void SetSourceData(core::Array<core::u8>&& data);
    core::Span<core::u8 const> SourceData() const { return {m_sourceData.Data(), m_sourceData.Size()}; }
    void AddEntry(Entry&& entry) { m_entries.PushBack(std::move(entry)); }
    core::u64 EntryCount() const { return m_entries.Size(); }
    Entry const& EntryAt(core::u64 index) const { return m_entries[index]; }
    // The nearest pixel height, the earliest of equally near ones; null
    // without entries.
    Entry const* ClosestEntry(float pixelHeight) const;

private:
    core::BasicString<char8_t> m_family;
    core::Array<core::u8> m_sourceData;
    core::Array<Entry> m_entries;
};

class FontFactory final : public resource::IResourceFactory
{
public:
    explicit FontFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return Font::StaticType(); }
    core::TypeInfo const& CookedType() const override;
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override;
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& /*manager*/,
                                             core::RefPtr<core::Object> decoded) override
    {
        return decoded;
    }

    // Null when no size survives: sizes whose pixels lie outside the "data"
    // stream, or whose atlas image cannot be made, are dropped.
    core::RefPtr<Font> BuildFont(content::Instance& instance) const;
    // The build from a record and the bytes of its two streams (empty when a
    // stream is missing or short).
    core::RefPtr<Font> BuildFontFrom(FontResource const& resource, core::Array<core::u8> const& data,
                                     core::Array<core::u8>&& source) const;

private:
    core::IAllocator& m_allocator;
};

extern resource::ResourceFactoryDesc const kFontsResourceFactories[1];
// "fonts", registering with RegisterFontResource.
extern resource::ResourceModule const kFontsResourceModule;

} // namespace foundation::fonts
