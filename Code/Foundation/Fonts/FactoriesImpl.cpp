/*
 * Keeps one list of parsers, one list of bakers and one cache pointer for the whole process, and
 * routes each request to the first entry that accepts it. Both factories share the list templates
 * below, so registration, lookup by extension and shutdown behave alike for parsers and bakers.
 * Registration order is the priority order. Parsing picks its entry by extension; Bake picks by
 * font and options and consults the cache before doing any work.
 */
#include "Foundation/Fonts/Factories.h"

namespace foundation::fonts
{

namespace
{

using StringView = core::BasicStringView<char8_t>;

// Being local to the function, the list is built on the first call, so a back end may register
// from a static initializer of another source file.
core::Array<IFontParser*>& ParserStore()
{
    static core::Array<IFontParser*> parsers(core::DefaultAllocator());
    return parsers;
}

core::Array<IFontAtlasBaker*>& BakerStore()
{
    static core::Array<IFontAtlasBaker*> bakers(core::DefaultAllocator());
    return bakers;
}

// Returns a reference to the pointer itself, so that SetAtlasCache can assign through it. The
// cache is not owned here: Shutdown neither deletes it nor resets the slot.
IFontAtlasCache*& CacheSlot()
{
    static IFontAtlasCache* cache = nullptr;
    return cache;
}

template <class T>
void RegisterIn(core::Array<T*>& list, T* entry)
{
    if (entry == nullptr)
        return;
    // An entry listed twice would be deleted twice by DestroyAll.
    for (T* registered : list)
    {
        if (registered == entry)
            return;
    }
    list.PushBack(entry);
}

template <class T>
void UnregisterFrom(core::Array<T*>& list, T* entry)
{
    for (core::usize index = 0; index < list.Size(); ++index)
    {
        if (list[index] == entry)
        {
            list.RemoveAt(index);
            // RegisterIn keeps entries unique, so there is no second match to look for.
            return;
        }
    }
}

template <class T>
T* ForExtension(core::Array<T*> const& list, StringView extension)
{
    for (T* entry : list)
    {
        if (entry->SupportsExtension(extension))
            return entry;
    }
    return nullptr;
}

// Entries still listed here must have come from the default allocator. One that is owned elsewhere
// has to be unregistered first, which leaves it alive.
template <class T>
void DestroyAll(core::Array<T*>& list)
{
    for (T* entry : list)
        core::DefaultAllocator().Delete(entry);
    // Without this the list would keep dangling pointers; with it a second shutdown finds nothing
    // to delete, and new entries can be registered afterwards.
    list.Clear();
}

} // namespace

// The result points into the path's own storage and is valid only as long as that is.
// "fonts/v1.2/Sans.ttf" gives ".ttf", "a.tar.gz" gives ".gz", ".hidden" gives an empty view, and
// "name." gives just ".".
StringView PathExtension(StringView path)
{
    core::usize nameStart = 0;
    for (core::usize index = 0; index < path.Size(); ++index)
    {
        if (path.Data()[index] == u8'/' || path.Data()[index] == u8'\\')
            nameStart = index + 1;
    }
    // The path's size stands for "no dot found". Searching from nameStart keeps a dot in a folder
    // name, as in "v1.2/Sans", from counting.
    core::usize dot = path.Size();
    for (core::usize index = nameStart; index < path.Size(); ++index)
    {
        if (path.Data()[index] == u8'.')
            dot = index;
    }
    if (dot == path.Size() || dot == nameStart)
        return StringView();
    return StringView(path.Data() + dot, path.Size() - dot);
}

void FontParserFactory::RegisterParser(IFontParser* parser)
{
    RegisterIn(ParserStore(), parser);
}

void FontParserFactory::UnregisterParser(IFontParser* parser)
{
    UnregisterFrom(ParserStore(), parser);
}

IFontParser* FontParserFactory::GetParserForExtension(StringView extension)
{
    return ForExtension(ParserStore(), extension);
}

// Only the extension picks the parser; the file itself is first touched by the parser chosen. A
// failure there is returned as it is, and no other parser is tried.
core::Result<IFont*, core::ErrorCode> FontParserFactory::ParseFromFile(StringView path, FontLoadOptions options,
                                                                       core::IAllocator& allocator)
{
    IFontParser* parser = GetParserForExtension(PathExtension(path));
    if (parser == nullptr)
        return core::ErrorCode::OutOfRange;
    return parser->ParseFromFile(path, options, allocator);
}

core::Result<IFont*, core::ErrorCode> FontParserFactory::ParseFromMemory(core::Span<core::u8 const> data,
                                                                         StringView extension, FontLoadOptions options,
                                                                         core::IAllocator& allocator)
{
    IFontParser* parser = GetParserForExtension(extension);
    if (parser == nullptr)
        return core::ErrorCode::OutOfRange;
    return parser->ParseFromMemory(data, options, allocator);
}

core::Result<IFont*, core::ErrorCode> FontParserFactory::ParseFromStream(core::IStream& stream, StringView extension,
                                                                         FontLoadOptions options,
                                                                         core::IAllocator& allocator)
{
    IFontParser* parser = GetParserForExtension(extension);
    if (parser == nullptr)
        return core::ErrorCode::OutOfRange;
    return parser->ParseFromStream(stream, options, allocator);
}

core::u64 FontParserFactory::ParserCount()
{
    return ParserStore().Size();
}

void FontParserFactory::Shutdown()
{
    DestroyAll(ParserStore());
}

void FontAtlasBakerFactory::RegisterBaker(IFontAtlasBaker* baker)
{
    RegisterIn(BakerStore(), baker);
}

void FontAtlasBakerFactory::UnregisterBaker(IFontAtlasBaker* baker)
{
    UnregisterFrom(BakerStore(), baker);
}

IFontAtlasBaker* FontAtlasBakerFactory::GetBakerForExtension(StringView extension)
{
    return ForExtension(BakerStore(), extension);
}

IFontAtlasBaker* FontAtlasBakerFactory::GetBakerForFont(IFont const& font)
{
    for (IFontAtlasBaker* baker : BakerStore())
    {
        if (baker->CanBake(font))
            return baker;
    }
    return nullptr;
}

// Asks CanBake with the options as well, so the answer can differ from the overload that sees the
// font alone. Bake uses this one.
IFontAtlasBaker* FontAtlasBakerFactory::GetBakerForFont(IFont const& font, FontLoadOptions const& options)
{
    for (IFontAtlasBaker* baker : BakerStore())
    {
        if (baker->CanBake(font, options))
            return baker;
    }
    return nullptr;
}

void FontAtlasBakerFactory::SetAtlasCache(IFontAtlasCache* cache)
{
    CacheSlot() = cache;
}

IFontAtlasCache* FontAtlasBakerFactory::AtlasCache()
{
    return CacheSlot();
}

core::Result<IFontAtlas*, core::ErrorCode> FontAtlasBakerFactory::Bake(IFont& font, FontLoadOptions options,
                                                                       core::IAllocator& allocator)
{
    // The baker is looked up before the cache, so a font that no baker accepts gives OutOfRange
    // even if the cache holds an atlas for it.
    IFontAtlasBaker* baker = GetBakerForFont(font, options);
    if (baker == nullptr)
        return core::ErrorCode::OutOfRange;
    IFontAtlasCache* cache = CacheSlot();
    if (cache != nullptr)
    {
        if (IFontAtlas* cached = cache->Find(font, options, allocator))
            return cached;
    }
    core::Result<IFontAtlas*, core::ErrorCode> baked = baker->Bake(font, options, allocator);
    // Failed bakes are not stored, so the next request tries again.
    if (baked.HasValue() && cache != nullptr)
        cache->Store(font, options, baked.Value());
    return baked;
}

core::Result<IFontAtlas*, core::ErrorCode> FontAtlasBakerFactory::BakeFromExtension(StringView extension, IFont& font,
                                                                                    FontLoadOptions options,
                                                                                    core::IAllocator& allocator)
{
    IFontAtlasBaker* baker = GetBakerForExtension(extension);
    if (baker == nullptr)
        return core::ErrorCode::OutOfRange;
    return baker->Bake(font, options, allocator);
}

core::u64 FontAtlasBakerFactory::BakerCount()
{
    return BakerStore().Size();
}

void FontAtlasBakerFactory::Shutdown()
{
    DestroyAll(BakerStore());
}

} // namespace foundation::fonts
