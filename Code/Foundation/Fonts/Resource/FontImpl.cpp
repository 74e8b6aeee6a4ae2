/*
 * Rebuilds a runtime font from its cooked record and two byte streams. Create and DecodeStage both
 * lead to BuildFont, which checks the record's type, reads the streams and leaves the assembly to
 * BuildFontFrom. There each stored size becomes a baked font, an atlas and an RGBA8 image, and
 * joins the font only when all three exist. A bad size is skipped without failing the others. The
 * factory keeps no state between builds beyond its allocator.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/FontResource.h"

#include <algorithm>
#include <cmath>

namespace foundation::fonts
{

namespace
{

// The entry's pixels when their whole range lies within the valid bytes;
// the comparison cannot wrap, whatever the stored numbers.
core::Array<core::u8> EntryPixels(FontResourceEntry const& entry, core::Array<core::u8> const& data)
{
    core::Array<core::u8> pixels;
    core::u64 const length = data.Size();
    // The order matters: the subtraction is valid only once pixelBytes is known to be at most
    // length. With 100 bytes of data, 40 pixel bytes fit at offset 60 but not at 61.
    if (entry.pixelBytes == 0 || entry.pixelBytes > length || entry.pixelOffset > length - entry.pixelBytes)
        return pixels;
    pixels.Resize(entry.pixelBytes);
    for (core::u64 index = 0; index < entry.pixelBytes; ++index)
        pixels[index] = data[entry.pixelOffset + index];
    return pixels;
}

// The end of the furthest pixel range any entry can use. Ranges that wrap
// are dropped whatever the stream holds, so they ask for nothing; bytes past
// this end are never read, so a damaged stream longer than memory costs only
// what the entries name.
core::u64 PixelBytesUsed(FontResource const& resource)
{
    core::u64 used = 0;
    for (FontResourceEntry const& entry : resource.entries)
    {
        // ~0 is the largest 64-bit value, so this tests the sum without computing it. Entries of
        // 100 bytes at offset 0 and 50 bytes at offset 100 give 150.
        if (entry.pixelBytes == 0 || entry.pixelOffset > ~core::u64(0) - entry.pixelBytes)
            continue;
        used = std::max(used, entry.pixelOffset + entry.pixelBytes);
    }
    return used;
}

// A template because the coverage and distance-field atlases are filled through the same two
// setters.
template <class Atlas>
void FillMapping(Atlas& atlas, FontResourceEntry const& entry)
{
    for (FontResourceRegion const& region : entry.regions)
        atlas.SetRegion(region.glyph, region.region);
    for (FontResourceGlyph const& glyph : entry.glyphs)
    {
        // Code points whose glyph index is 0 or negative are left unmapped, while regions are
        // stored whatever their index.
        if (glyph.info.glyphIndex > 0)
            atlas.SetGlyphFor(glyph.codepoint, glyph.info.glyphIndex);
    }
}

} // namespace

core::TypeInfo const& Font::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<Font>("Font", "rtti::fonts", &core::Object::StaticType(), 0);
    return info;
}

void Font::SetSourceData(core::Array<core::u8>&& data)
{
    // Moving an array onto itself could lose its contents, so that case is left alone.
    if (&data != &m_sourceData)
        m_sourceData = std::move(data);
}

Font::Entry const* Font::ClosestEntry(float pixelHeight) const
{
    Entry const* best = nullptr;
    float bestDistance = 0.0f;
    for (Entry const& entry : m_entries)
    {
        float const distance = std::fabs(pixelHeight - entry.pixelHeight);
        // The strict comparison keeps the earlier entry on a tie: with heights 16 and 24 in that
        // order, asking for 20 gives 16. The result points into m_entries, so do not hold it
        // across AddEntry.
        if (best == nullptr || distance < bestDistance)
        {
            best = &entry;
            bestDistance = distance;
        }
    }
    return best;
}

core::TypeInfo const& FontFactory::CookedType() const
{
    return FontResource::StaticType();
}

core::RefPtr<core::Object> FontFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    return core::RefPtr<core::Object>(BuildFont(instance));
}

// Does the whole build without touching the resource manager, which is why it can run on a worker;
// FinalizeStage then just passes the result on.
core::RefPtr<core::Object> FontFactory::DecodeStage(content::Instance& instance)
{
    return core::RefPtr<core::Object>(BuildFont(instance));
}

core::RefPtr<Font> FontFactory::BuildFont(content::Instance& instance) const
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The static_cast below relies on this check, as the instance may hold no object or one of
    // another type.
    if (!record || !core::IsSameOrDerivedFrom(&record->GetType(), FontResource::StaticType()))
        return core::RefPtr<Font>();
    FontResource const& resource = static_cast<FontResource const&>(*record);
    // The pixel stream is read only as far as the entries reach, while the font file is read
    // whole. resource refers into record, which stays alive until the build returns.
    return BuildFontFrom(resource, content::ReadStreamBytesUpTo(instance, u8"data", PixelBytesUsed(resource)),
                         content::ReadStreamBytes(instance, u8"font"));
}

core::RefPtr<Font> FontFactory::BuildFontFrom(FontResource const& resource, core::Array<core::u8> const& data,
                                              core::Array<core::u8>&& source) const
{
    core::RefPtr<Font> font = core::MakeRef<Font>(m_allocator);
    font->SetFamily(resource.family.View());
    // Must come before the loop, because each baked font is handed the bytes held by the new font,
    // and source is empty after the move.
    font->SetSourceData(std::move(source));

    for (FontResourceEntry const& stored : resource.entries)
    {
        core::UniquePtr<BakedFont> baked = core::MakeUnique<BakedFont>(m_allocator);
        baked->SetFamilyName(resource.family.View());
        baked->SetSourceData(font->SourceData());
        baked->SetPixelHeight(stored.pixelHeight);
        baked->SetMetrics(FontMetrics(stored.ascent, stored.descent, stored.lineGap, stored.pixelHeight, stored.scale));
        for (FontResourceGlyph const& glyph : stored.glyphs)
            baked->SetGlyph(glyph.codepoint, glyph.info);
        for (FontResourceKerning const& pair : stored.kerning)
            baked->SetKerning(pair.first, pair.second, pair.amount);

        // Comes back empty for a range outside the data; each branch below deals with that in its
        // own way.
        core::Array<core::u8> pixels = EntryPixels(stored, data);
        core::UniquePtr<IFontAtlas> atlas;
        core::UniquePtr<image::OwnedImageData> image;
        if (resource.pixels == FontPixelKind::DistanceField)
        {
            // The renderer uploads width x height x 4 bytes from the image:
            // an entry holding any other count is dropped. Compared per pixel,
            // since the byte count of two 32-bit sides can pass 2^64.
            core::u64 const area = core::u64(stored.atlasWidth) * stored.atlasHeight;
            // A 256 by 256 atlas has an area of 65536 and needs 262144 bytes. The remainder test
            // is needed because 262145 / 4 also rounds down to 65536. Empty pixels pass only when
            // the area is 0.
            if (pixels.Size() % 4 != 0 || pixels.Size() / 4 != area)
                continue;
            core::UniquePtr<DistanceFieldFontAtlas> field = core::MakeUnique<DistanceFieldFontAtlas>(m_allocator);
            field->SetPixelRange(stored.distanceFieldPixelRange);
            field->SetWhitePixelUV(stored.whitePixelU, stored.whitePixelV);
            FillMapping(*field, stored);
            // Has to be made before SetPixels, since the span reads from pixels and the move below
            // takes its contents away. These texels are distances rather than colours, hence the
            // linear colour space.
            image = core::UniquePtr<image::OwnedImageData>(
                m_allocator.New<image::OwnedImageData>(stored.atlasWidth, stored.atlasHeight, image::PixelFormat::RGBA8,
                                                       core::Span<core::u8 const>(pixels.Data(), pixels.Size()),
                                                       image::ImageColorSpace::Linear),
                &m_allocator);
            field->SetPixels(stored.atlasWidth, stored.atlasHeight, std::move(pixels));
            atlas = core::UniquePtr<IFontAtlas>(std::move(field));
        }
        else
        {
            core::UniquePtr<BakedFontAtlas> coverage = core::MakeUnique<BakedFontAtlas>(m_allocator);
            coverage->SetWhitePixelUV(stored.whitePixelU, stored.whitePixelV);
            coverage->SetOversample(stored.oversampleX, stored.oversampleY);
            FillMapping(*coverage, stored);
            // Here the order is reversed: the image is expanded from the atlas itself, so the
            // atlas needs its pixels first.
            coverage->SetPixels(stored.atlasWidth, stored.atlasHeight, std::move(pixels));
            image = core::UniquePtr<image::OwnedImageData>(
                FontAtlasTexture::ExpandR8ToRGBA8(coverage.Get(), m_allocator), &m_allocator);
            atlas = core::UniquePtr<IFontAtlas>(std::move(coverage));
        }
        // Skipping the size here also frees its baked font and atlas, which are still held by the
        // local unique pointers.
        if (!image)
            continue;
        Font::Entry entry;
        entry.pixelHeight = stored.pixelHeight;
        entry.font = std::move(baked);
        entry.atlas = std::move(atlas);
        entry.atlasImage = std::move(image);
        font->AddEntry(std::move(entry));
    }
    // A record without entries ends here too, so a font that is returned has at least one size and
    // ClosestEntry finds one.
    if (font->EntryCount() == 0)
        return core::RefPtr<Font>();
    return font;
}

resource::ResourceFactoryDesc const kFontsResourceFactories[1] = {
    resource::FactoryWithAllocator<Font, FontResource, FontFactory>(),
};

// The 5 is the length of the name and the 1 the size of the factory array; both must follow any
// change to them.
resource::ResourceModule const kFontsResourceModule{
    core::StringView(u8"fonts", 5), &RegisterFontResource, {kFontsResourceFactories, 1}};

} // namespace foundation::fonts
