/*
 * Loads fonts, bakes each into an atlas with an RGBA8 image, and finds or makes the size a caller
 * asks for. Loads from files and from memory both end in CacheFont, which adds an entry to
 * m_entries; after a successful load the family's source is remembered in m_sources. GetFont looks
 * for an exact entry, then scales a distance field font or has BakeSize go back to the remembered
 * source, and otherwise settles for the closest size. Entries are allocated one by one, so
 * pointers to them stay valid while the list grows.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/Factories.h"
#include "Foundation/Fonts/ScaledViews.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeFonts.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vfs/IFileSystem.h"

#include <cmath>

namespace foundation::fonts
{

namespace
{

using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

// Sizes less than this apart count as equal: 16.0004 finds 16, but 16.002 does not.
constexpr float kSizeTolerance = 0.001f;
constexpr float kSmallestBakedSize = 4.0f;
constexpr float kLargestBakedSize = 256.0f;
constexpr core::i32 kLargestAtlasSide = 4096;

char8_t Folded(char8_t byte)
{
    return byte >= u8'A' && byte <= u8'Z' ? static_cast<char8_t>(byte - u8'A' + u8'a') : byte;
}

bool SameSize(float a, float b)
{
    return std::fabs(a - b) < kSizeTolerance;
}

} // namespace

TrueTypeFontService::TrueTypeFontService(core::IAllocator& allocator, vfs::IFileSystem* fileSystem)
    : m_allocator(allocator), m_fileSystem(fileSystem), m_defaultFamily(u8"Default")
{
    TrueTypeFonts::Initialize();
}

TrueTypeFontService::~TrueTypeFontService()
{
    for (FontEntry* entry : m_entries)
        DeleteEntry(entry);
}

// Sizes are compared first, so the loop can index both names. Bytes outside A to Z must match
// exactly, accented letters included.
bool TrueTypeFontService::FamilyEquals(StringView a, StringView b)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize index = 0; index < a.Size(); ++index)
    {
        if (Folded(a.Data()[index]) != Folded(b.Data()[index]))
            return false;
    }
    return true;
}

// Leaves m_sources alone, so BakeSize can call it while holding a pointer into that array.
core::ErrorCode TrueTypeFontService::LoadFontUnremembered(StringView family, StringView path,
                                                          FontLoadOptions const& options)
{
    core::Result<IFont*, core::ErrorCode> parsed = core::ErrorCode::Unknown;
    if (m_fileSystem != nullptr)
    {
        core::UniquePtr<core::IStream> stream = m_fileSystem->Open(path, core::sys::FileMode::Read);
        if (!stream || !stream->IsValid())
            return core::ErrorCode::Unknown;
        parsed = FontParserFactory::ParseFromStream(*stream, PathExtension(path), options, m_allocator);
    }
    else
    {
        parsed = FontParserFactory::ParseFromFile(path, options, m_allocator);
    }
    if (!parsed.HasValue())
        return parsed.Error();
    return CacheFont(family, parsed.Value(), options);
}

core::ErrorCode TrueTypeFontService::LoadFont(StringView family, StringView path, FontLoadOptions options)
{
    core::ErrorCode const status = LoadFontUnremembered(family, path, options);
    // Remembered only once the load worked, so a file that failed cannot become the source of
    // later sizes.
    if (status == core::ErrorCode::Ok)
        Remember(family, String(path), core::Array<core::u8>(), options);
    return status;
}

core::ErrorCode TrueTypeFontService::BakeFromMemory(StringView family, core::Span<core::u8 const> data,
                                                    FontLoadOptions const& options)
{
    core::Array<core::u8> copy;
    copy.Resize(data.Size());
    for (core::usize index = 0; index < data.Size(); ++index)
        copy[index] = data[index];
    TrueTypeFont* font = m_allocator.New<TrueTypeFont>();
    if (font == nullptr)
        return core::ErrorCode::OutOfMemory;
    core::ErrorCode const status = font->Initialize(std::move(copy), options.pixelHeight);
    if (status != core::ErrorCode::Ok)
    {
        m_allocator.Delete(font);
        return status;
    }
    return CacheFont(family, font, options);
}

core::ErrorCode TrueTypeFontService::LoadFontFromMemory(StringView family, core::Span<core::u8 const> data,
                                                        FontLoadOptions options)
{
    core::ErrorCode const status = BakeFromMemory(family, data, options);
    if (status != core::ErrorCode::Ok)
        return status;
    // The first copy went into the font; this one stays with the family, so that BakeSize can make
    // further sizes from it.
    core::Array<core::u8> copy;
    copy.Resize(data.Size());
    for (core::usize index = 0; index < data.Size(); ++index)
        copy[index] = data[index];
    Remember(family, String(), std::move(copy), options);
    return core::ErrorCode::Ok;
}

// If "Sans" is loaded from one file and "sans" from another, the second load adds its own size,
// but further sizes are still baked from the first file.
void TrueTypeFontService::Remember(StringView family, String path, core::Array<core::u8> data,
                                   FontLoadOptions const& options)
{
    for (FamilySource const& source : m_sources)
    {
        if (FamilyEquals(source.family.View(), family))
            return;
    }
    FamilySource& source = m_sources.EmplaceBack();
    source.family = String(family);
    source.path = std::move(path);
    source.data = std::move(data);
    source.options = options;
}

ITextShaper* TrueTypeFontService::MakeShaper()
{
    ITextShaper* shaper = TextShaperFactory::Create(m_allocator);
    return shaper != nullptr ? shaper : m_allocator.New<TrueTypeTextShaper>();
}

// Owns font from the call on: a failed bake or image deletes it here, so callers must not delete
// it again. On success font and atlas are handed to the CachedFont.
core::ErrorCode TrueTypeFontService::CacheFont(StringView family, IFont* font, FontLoadOptions options)
{
    core::Result<IFontAtlas*, core::ErrorCode> baked = FontAtlasBakerFactory::Bake(*font, options, m_allocator);
    if (!baked.HasValue())
    {
        m_allocator.Delete(font);
        return baked.Error();
    }
    IFontAtlas* atlas = baked.Value();
    image::OwnedImageData* image = nullptr;
    // Distance field pixels are taken over as RGBA8 and marked linear, since they hold distances
    // and not colours. Other atlases have one byte a pixel and are expanded to four.
    if (atlas->Mode() == AtlasMode::DistanceField)
        image = m_allocator.New<image::OwnedImageData>(atlas->Width(), atlas->Height(), image::PixelFormat::RGBA8,
                                                       atlas->PixelData(), image::ImageColorSpace::Linear);
    else
        image = FontAtlasTexture::ExpandR8ToRGBA8(atlas, m_allocator);
    if (image == nullptr)
    {
        m_allocator.Delete(atlas);
        m_allocator.Delete(font);
        return core::ErrorCode::NotFound;
    }
    CachedFont* cached = m_allocator.New<CachedFont>(m_allocator, font, atlas, MakeShaper());
    FontEntry* entry = m_allocator.New<FontEntry>();
    entry->family = String(family);
    entry->pixelHeight = options.pixelHeight;
    entry->font = cached;
    entry->image = image;
    m_entries.PushBack(entry);
    // The first font also replaces the default family, even one set earlier through
    // SetDefaultFamily. Later loads change neither.
    if (m_defaultFont == nullptr)
    {
        m_defaultFont = cached;
        m_defaultFamily = String(family);
    }
    return core::ErrorCode::Ok;
}

void TrueTypeFontService::SetDefaultFamily(StringView family)
{
    m_defaultFamily = String(family);
}

bool TrueTypeFontService::HasFamily(StringView family) const
{
    for (FontEntry const* entry : m_entries)
    {
        if (FamilyEquals(entry->family.View(), family))
            return true;
    }
    return false;
}

// A size that is not a number matches nothing, as its comparison is false. Of several matches the
// one added first answers.
TrueTypeFontService::FontEntry* TrueTypeFontService::FindExact(StringView family, float size) const
{
    for (FontEntry* entry : m_entries)
    {
        if (FamilyEquals(entry->family.View(), family) && SameSize(entry->pixelHeight, size))
            return entry;
    }
    return nullptr;
}

TrueTypeFontService::FontEntry* TrueTypeFontService::FindClosest(StringView family, float size) const
{
    FontEntry* best = nullptr;
    float bestDistance = 0.0f;
    for (FontEntry* entry : m_entries)
    {
        // Scaled entries are passed over, so a new size is scaled from a baked font and not from
        // another view.
        if (entry->synthesized || !FamilyEquals(entry->family.View(), family))
            continue;
        // With 16 and 32 loaded, 24 is 8 away from both; the strict comparison keeps the one
        // loaded first.
        float const distance = std::fabs(entry->pixelHeight - size);
        // A size that is not a number is as far from all of them: the first
        // entry answers.
        if (best == nullptr || distance < bestDistance)
        {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

// A size that was made once is found by the first lookup and reused. With no font loaded yet the
// result is null.
CachedFont* TrueTypeFontService::GetFont(StringView family, float size)
{
    if (FontEntry* exact = FindExact(family, size))
        return exact->font;
    FontEntry* closest = FindClosest(family, size);
    if (closest == nullptr)
        return m_defaultFont;
    // A size that is not a finite number bakes and synthesizes nothing.
    if (!std::isfinite(size))
        return closest->font;
    if (closest->font->atlas != nullptr && closest->font->atlas->Mode() == AtlasMode::DistanceField &&
        !SameSize(closest->pixelHeight, size))
        return SynthesizeScaled(*closest, family, size);
    if (CachedFont* baked = BakeSize(family, size))
        return baked;
    return closest->font;
}

// Adds a view of the entry's font and atlas without baking. The size is kept as asked, not
// rounded, so a second request for 20.5 is answered by FindExact. The font view has to be made
// before the atlas view, which takes its scale.
CachedFont* TrueTypeFontService::SynthesizeScaled(FontEntry const& entry, StringView family, float size)
{
    ScaledFontView* font = m_allocator.New<ScaledFontView>(*entry.font->font, size);
    ScaledFontAtlasView* atlas = m_allocator.New<ScaledFontAtlasView>(*entry.font->atlas, font->Scale());
    CachedFont* cached = m_allocator.New<CachedFont>(m_allocator, font, atlas, MakeShaper());
    FontEntry* scaled = m_allocator.New<FontEntry>();
    scaled->family = String(family);
    scaled->pixelHeight = size;
    scaled->font = cached;
    scaled->image = entry.image;
    scaled->synthesized = true;
    m_entries.PushBack(scaled);
    return cached;
}

// Nearby sizes share one bake: 16.8 and 17.3 both become 17. The limits turn 2 into 4 and 300 into
// 256.
CachedFont* TrueTypeFontService::BakeSize(StringView family, float size)
{
    // NaN would pass both the rounding and the clamp.
    if (!std::isfinite(size))
        return nullptr;
    FamilySource const* source = nullptr;
    for (FamilySource const& candidate : m_sources)
    {
        if (FamilyEquals(candidate.family.View(), family))
        {
            source = &candidate;
            break;
        }
    }
    if (source == nullptr || source->options.distanceField)
        return nullptr;
    float rounded = std::round(size);
    rounded = rounded < kSmallestBakedSize ? kSmallestBakedSize : rounded;
    rounded = rounded > kLargestBakedSize ? kLargestBakedSize : rounded;
    // 17.3 is stored as 17, so a second request for it misses in GetFont's exact lookup and is
    // caught here before another bake.
    if (FontEntry* existing = FindExact(family, rounded))
        return existing->font;

    FontLoadOptions options = source->options;
    options.pixelHeight = rounded;
    float const sourceHeight = source->options.pixelHeight > 1.0f ? source->options.pixelHeight : 1.0f;
    // Growth is at least 1, so smaller sizes keep the source's atlas side. For a 16 pixel source
    // with a 512 by 512 atlas, size 40 gives growth 2.5 and need 1280, and side goes from 512 over
    // 1024 to 2048.
    float const growth = rounded / sourceHeight > 1.0f ? rounded / sourceHeight : 1.0f;
    float const need = static_cast<float>(source->options.atlasWidth) * growth;
    core::i32 side = source->options.atlasWidth > source->options.atlasHeight ? source->options.atlasWidth
                                                                              : source->options.atlasHeight;
    while (side <= kLargestAtlasSide - 1 && need > static_cast<float>(side))
        side *= 2;
    // AlreadyExists is the one failure that is tried again, with side doubled. The loop ends
    // because a failure at 4096 or above returns null.
    for (;;)
    {
        options.atlasWidth = side;
        options.atlasHeight = side;
        core::ErrorCode status = core::ErrorCode::Unknown;
        // LoadFont remembers a path and LoadFontFromMemory remembers bytes, so the field that is
        // filled tells how to load the family again.
        if (!source->data.IsEmpty())
            status =
                BakeFromMemory(family, core::Span<core::u8 const>(source->data.Data(), source->data.Size()), options);
        else if (!source->path.IsEmpty())
            status = LoadFontUnremembered(family, source->path.View(), options);
        else
            return nullptr;
        if (status == core::ErrorCode::Ok)
        {
            // CacheFont stored the new entry under options.pixelHeight, which is the rounded size,
            // so that is the one to look up.
            FontEntry* made = FindExact(family, rounded);
            return made != nullptr ? made->font : nullptr;
        }
        if (status != core::ErrorCode::AlreadyExists || side >= kLargestAtlasSide)
            return nullptr;
        side *= 2;
    }
}

image::ImageData* TrueTypeFontService::GetAtlasTexture(CachedFont* font)
{
    for (FontEntry const* entry : m_entries)
    {
        if (entry->font == font)
            return entry->image;
    }
    return nullptr;
}

image::ImageData* TrueTypeFontService::GetAtlasTexture(StringView family, float size)
{
    // Called for its effect, as it may add the entry the lookups below find. With only 16 loaded,
    // 17.3 can bake 17; FindExact then misses, and FindClosest picks 17, which is 0.3 away and not
    // 1.3.
    GetFont(family, size);
    if (FontEntry const* exact = FindExact(family, size))
        return exact->image;
    if (FontEntry const* closest = FindClosest(family, size))
        return closest->image;
    return m_defaultFont != nullptr ? GetAtlasTexture(m_defaultFont) : nullptr;
}

void TrueTypeFontService::DeleteEntry(FontEntry* entry)
{
    if (entry == nullptr)
        return;
    m_allocator.Delete(entry->font);
    // A scaled entry borrows its image from the entry it was scaled from; deleting it here too
    // would free it twice.
    if (!entry->synthesized)
        m_allocator.Delete(entry->image);
    m_allocator.Delete(entry);
}

} // namespace foundation::fonts
