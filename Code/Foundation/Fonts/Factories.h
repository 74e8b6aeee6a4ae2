#pragma once
// The process-wide lists of font parsers and atlas bakers. Font back ends
// register themselves; services load and bake through the lists without
// knowing which back end serves a file. The first registered entry that
// accepts a request serves it. One thread; no locks.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

// An atlas from Find is handed to the caller like a freshly baked one (the
// caller owns it), so a cache gives out atlases its callers may own.
class IFontAtlasCache
{
public:
    virtual ~IFontAtlasCache() = default;
    virtual IFontAtlas* Find(IFont const& font, FontLoadOptions const& options, core::IAllocator& allocator) = 0;
    virtual void Store(IFont const& font, FontLoadOptions const& options, IFontAtlas* atlas) = 0;
};

// From the last '.' of the file name (after the last '/' or '\') to its end,
// the dot included; empty when the name has no dot or starts with its only
// one.
core::BasicStringView<char8_t> PathExtension(core::BasicStringView<char8_t> path);

class FontParserFactory
{
public:
    // Null and duplicates are ignored.
    static void RegisterParser(IFontParser* parser);
    // Does not destroy the parser.
    static void UnregisterParser(IFontParser* parser);
    static IFontParser* GetParserForExtension(core::BasicStringView<char8_t> extension);
    // OutOfRange when no parser supports the extension.
    static core::Result<IFont*, core::ErrorCode> ParseFromFile(core::BasicStringView<char8_t> path,
                                                               FontLoadOptions options, core::IAllocator& allocator);
    static core::Result<IFont*, core::ErrorCode> ParseFromMemory(core::Span<core::u8 const> data,
                                                                 core::BasicStringView<char8_t> extension,
                                                                 FontLoadOptions options, core::IAllocator& allocator);
    static core::Result<IFont*, core::ErrorCode> ParseFromStream(core::IStream& stream,
                                                                 core::BasicStringView<char8_t> extension,
                                                                 FontLoadOptions options, core::IAllocator& allocator);
    static core::u64 ParserCount();
    static bool HasParsers() { return ParserCount() != 0; }
    // Destroys every registered parser (freed with the default allocator).
    static void Shutdown();
};

class FontAtlasBakerFactory
{
public:
    static void RegisterBaker(IFontAtlasBaker* baker);
    static void UnregisterBaker(IFontAtlasBaker* baker);
    static IFontAtlasBaker* GetBakerForExtension(core::BasicStringView<char8_t> extension);
    static IFontAtlasBaker* GetBakerForFont(IFont const& font);
    static IFontAtlasBaker* GetBakerForFont(IFont const& font, FontLoadOptions const& options);
    // Null removes it.
    static void SetAtlasCache(IFontAtlasCache* cache);
    static IFontAtlasCache* AtlasCache();
    // The first baker that can bake the font decides, whatever its outcome;
    // a cached atlas is answered without baking. OutOfRange with no baker.
    static core::Result<IFontAtlas*, core::ErrorCode> Bake(IFont& font, FontLoadOptions options,
                                                           core::IAllocator& allocator);
    // No CanBake test and no cache.
    static core::Result<IFontAtlas*, core::ErrorCode> BakeFromExtension(core::BasicStringView<char8_t> extension,
                                                                        IFont& font, FontLoadOptions options,
                                                                        core::IAllocator& allocator);
    static core::u64 BakerCount();
    static bool HasBakers() { return BakerCount() != 0; }
    static void Shutdown();
};

} // namespace foundation::fonts
