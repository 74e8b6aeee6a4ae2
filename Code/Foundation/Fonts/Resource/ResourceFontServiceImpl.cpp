/*
 * Answers requests for a font family at a size from a flat list of entries, each pairing a
 * CachedFont with its atlas image. AddFont fills the list with baked sizes, and GetFont searches
 * it for an exact match, then for the closest baked size, then in the default family. When the
 * closest size is a distance field, SynthesizeScaled appends a scaled entry to the same list.
 * Entry pointers from the Find methods therefore last only until the list grows or is cleared.
 */
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/ResourceFontService.h"
#include "Foundation/Fonts/ScaledViews.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"

#include <cmath>

namespace foundation::fonts
{

namespace
{

using StringView = core::BasicStringView<char8_t>;

constexpr float kSizeTolerance = 0.001f;

} // namespace

ResourceFontService::~ResourceFontService()
{
    // Entries go first, because their cached fonts and scaled views point into the fonts released
    // below.
    Clear();
    for (Font const* font : m_fonts)
        font->Release();
}

ITextShaper* ResourceFontService::MakeShaper()
{
    ITextShaper* shaper = TextShaperFactory::Create(m_allocator);
    return shaper != nullptr ? shaper : m_allocator.New<TrueTypeTextShaper>();
}

void ResourceFontService::AddFont(Font const* font)
{
    if (font == nullptr)
        return;
    // The reference is taken before the size check, so a font without sizes is held too and the
    // destructor's releases stay balanced. Such a font never becomes the default family.
    font->AddRef();
    m_fonts.PushBack(font);
    if (font->EntryCount() == 0)
        return;
    for (core::u64 index = 0; index < font->EntryCount(); ++index)
    {
        Font::Entry const& source = font->EntryAt(index);
        Entry& entry = m_entries.EmplaceBack();
        entry.family = core::BasicString<char8_t>(font->Family());
        entry.pixelHeight = source.pixelHeight;
        // The service never changes what the font owns; the cached font only
        // lends it out.
        entry.cachedFont = m_allocator.New<CachedFont>(m_allocator, const_cast<BakedFont*>(source.font.Get()),
                                                       const_cast<IFontAtlas*>(source.atlas.Get()), MakeShaper());
        entry.atlasImage = source.atlasImage.Get();
    }
    if (m_defaultFamily.IsEmpty())
        m_defaultFamily = core::BasicString<char8_t>(font->Family());
}

void ResourceFontService::SetDefaultFamily(StringView family)
{
    m_defaultFamily = core::BasicString<char8_t>(family);
}

bool ResourceFontService::HasFamily(StringView family) const
{
    for (Entry const& entry : m_entries)
    {
        if (entry.family.View() == family)
            return true;
    }
    return false;
}

ResourceFontService::Entry const* ResourceFontService::FindExact(StringView family, float size) const
{
    for (Entry const& entry : m_entries)
    {
        // Scaled entries count here as well, so asking again for the same registered family and
        // size returns the existing view. A request for 16.0005 gets the entry at 16.
        if (entry.family.View() == family && std::fabs(size - entry.pixelHeight) < kSizeTolerance)
            return &entry;
    }
    return nullptr;
}

ResourceFontService::Entry const* ResourceFontService::FindClosest(StringView family, float size) const
{
    Entry const* best = nullptr;
    float bestDistance = 0.0f;
    for (Entry const& entry : m_entries)
    {
        // Skipping scaled entries keeps a view from being built on another view.
        if (entry.synthesized || entry.family.View() != family)
            continue;
        float const distance = std::fabs(size - entry.pixelHeight);
        // Ties keep the earlier entry: with 16 added before 24, a request for 20 gets 16. A size
        // that is not a number fails each comparison, so the first baked entry of the family wins.
        if (best == nullptr || distance < bestDistance)
        {
            best = &entry;
            bestDistance = distance;
        }
    }
    return best;
}

CachedFont* ResourceFontService::GetFont(StringView family, float size)
{
    if (m_entries.IsEmpty())
        return nullptr;
    if (Entry const* exact = FindExact(family, size))
        return exact->cachedFont;
    Entry const* chosen = FindClosest(family, size);
    if (chosen == nullptr)
        chosen = FindClosest(m_defaultFamily.View(), size);
    if (chosen == nullptr)
        return nullptr;
    // A size that is not a finite number would add an entry on every request
    // (no entry is ever within 0.001 of it): it gets the closest size.
    IFontAtlas const* atlas = chosen->cachedFont->atlas;
    if (std::isfinite(size) && atlas != nullptr && atlas->Mode() == AtlasMode::DistanceField &&
        size != chosen->pixelHeight)
        return SynthesizeScaled(*chosen, size);
    return chosen->cachedFont;
}

CachedFont* ResourceFontService::SynthesizeScaled(Entry const& source, float size)
{
    // Copied before the entry list may grow.
    CachedFont const* const base = source.cachedFont;
    core::BasicString<char8_t> const family = source.family;
    image::OwnedImageData const* const image = source.atlasImage;
    ScaledFontView* font = m_allocator.New<ScaledFontView>(*base->font, size);
    // Taking the scale from the font view keeps glyph quads and text measures in step.
    ScaledFontAtlasView* atlas = m_allocator.New<ScaledFontAtlasView>(*base->atlas, font->Scale());
    CachedFont* cached = m_allocator.New<CachedFont>(m_allocator, font, atlas, MakeShaper());
    Entry& entry = m_entries.EmplaceBack();
    entry.family = family;
    entry.pixelHeight = size;
    entry.cachedFont = cached;
    // The image is shared with the baked size, so looking up the texture by the scaled font finds
    // it too.
    entry.atlasImage = image;
    entry.synthesized = true;
    return cached;
}

image::ImageData* ResourceFontService::GetAtlasTexture(CachedFont* font)
{
    for (Entry const& entry : m_entries)
    {
        if (entry.cachedFont == font)
            return const_cast<image::OwnedImageData*>(entry.atlasImage);
    }
    return nullptr;
}

image::ImageData* ResourceFontService::GetAtlasTexture(StringView family, float size)
{
    Entry const* chosen = FindClosest(family, size);
    if (chosen == nullptr)
        chosen = FindClosest(m_defaultFamily.View(), size);
    return chosen != nullptr ? const_cast<image::OwnedImageData*>(chosen->atlasImage) : nullptr;
}

void ResourceFontService::Clear()
{
    for (Entry& entry : m_entries)
    {
        if (entry.cachedFont == nullptr)
            continue;
        if (!entry.synthesized)
        {
            // A baked entry only borrows its font and atlas from a Font, so both pointers are
            // cleared before the delete. A scaled entry keeps them, since its CachedFont owns the
            // two views. CachedFont pointers handed out earlier are invalid afterwards.
            entry.cachedFont->font = nullptr;
            entry.cachedFont->atlas = nullptr;
        }
        m_allocator.Delete(entry.cachedFont);
    }
    m_entries.Clear();
    // With the name empty again, the next added font that has sizes becomes the default.
    m_defaultFamily.Clear();
}

} // namespace foundation::fonts
