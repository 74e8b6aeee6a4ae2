#pragma once
// The font service over TrueType and OpenType files: families loaded from
// files (through a file system, else native paths) or from bytes, and any
// further pixel size baked on its first request from the family's first
// source. Every cached size is a CachedFont with an RGBA8 atlas image; all of
// them stay until the service is destroyed.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::image
{
class OwnedImageData;
}

namespace foundation::vfs
{
class IFileSystem;
}

namespace foundation::fonts
{

class TrueTypeFontService final : public IFontService
{
public:
    struct FontEntry
    {
        core::BasicString<char8_t> family;
        float pixelHeight = 0.0f;
        CachedFont* font = nullptr;
        // Shared with the entry it was scaled from when synthesized.
        image::OwnedImageData* image = nullptr;
        bool synthesized = false;
    };

    struct FamilySource
    {
        core::BasicString<char8_t> family;
        // Empty for fonts from memory.
        core::BasicString<char8_t> path;
        // Empty for fonts from files.
        core::Array<core::u8> data;
        FontLoadOptions options;
    };

    // Registers the TrueType parser and baker. A null file system means
    // native paths.
    TrueTypeFontService(core::IAllocator& allocator, vfs::IFileSystem* fileSystem);
    ~TrueTypeFontService() override;
    TrueTypeFontService(TrueTypeFontService const&) = delete;
    TrueTypeFontService& operator=(TrueTypeFontService const&) = delete;

    // A failed load leaves the service as it was.
    core::ErrorCode LoadFont(core::BasicStringView<char8_t> family, core::BasicStringView<char8_t> path,
                             FontLoadOptions options);
    core::ErrorCode LoadFontUnremembered(core::BasicStringView<char8_t> family, core::BasicStringView<char8_t> path,
                                         FontLoadOptions const& options);
    // The bytes are copied.
    core::ErrorCode LoadFontFromMemory(core::BasicStringView<char8_t> family, core::Span<core::u8 const> data,
                                       FontLoadOptions options);
    core::ErrorCode BakeFromMemory(core::BasicStringView<char8_t> family, core::Span<core::u8 const> data,
                                   FontLoadOptions const& options);
    // The first source of a family stays for good.
    void Remember(core::BasicStringView<char8_t> family, core::BasicString<char8_t> path, core::Array<core::u8> data,
                  FontLoadOptions const& options);

    void SetDefaultFamily(core::BasicStringView<char8_t> family);
    core::BasicStringView<char8_t> DefaultFontFamily() const override { return m_defaultFamily.View(); }
    bool HasFamily(core::BasicStringView<char8_t> family) const override;
    // ASCII letters without regard to case.
    static bool FamilyEquals(core::BasicStringView<char8_t> a, core::BasicStringView<char8_t> b);

    CachedFont* GetFont(float size) override { return GetFont(m_defaultFamily.View(), size); }
    // The exact size, else a new one baked or scaled, else the closest
    // loaded one, else the first font ever loaded.
    CachedFont* GetFont(core::BasicStringView<char8_t> family, float size) override;
    FontEntry* FindExact(core::BasicStringView<char8_t> family, float size) const;
    FontEntry* FindClosest(core::BasicStringView<char8_t> family, float size) const;
    CachedFont* SynthesizeScaled(FontEntry const& entry, core::BasicStringView<char8_t> family, float size);
    // Sizes rounded and kept within 4 to 256; null for a size that is not a
    // number or cannot be baked.
    CachedFont* BakeSize(core::BasicStringView<char8_t> family, float size);

    image::ImageData* GetAtlasTexture(CachedFont* font) override;
    image::ImageData* GetAtlasTexture(core::BasicStringView<char8_t> family, float size) override;
    // Cached fonts stay until the service is destroyed.
    void ReleaseFont(CachedFont*) override {}

    ITextShaper* MakeShaper();
    core::ErrorCode CacheFont(core::BasicStringView<char8_t> family, IFont* font, FontLoadOptions options);
    void DeleteEntry(FontEntry* entry);

private:
    core::IAllocator& m_allocator;
    vfs::IFileSystem* m_fileSystem;
    core::Array<FontEntry*> m_entries;
    core::Array<FamilySource> m_sources;
    core::BasicString<char8_t> m_defaultFamily;
    CachedFont* m_defaultFont = nullptr;
};

} // namespace foundation::fonts
