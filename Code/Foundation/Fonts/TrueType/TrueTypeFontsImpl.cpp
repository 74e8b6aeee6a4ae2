/*
 * Creates one parser and one atlas baker from the default allocator, registers them with the
 * static factories, and withdraws and deletes them on shutdown. Each lives in a slot that is null
 * while nothing is registered, so repeated calls do nothing and a start after a shutdown builds
 * new objects.
 */
#include "Foundation/Fonts/Factories.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontParser.h"
#include "Foundation/Fonts/TrueType/TrueTypeFonts.h"

namespace foundation::fonts
{

namespace
{

TrueTypeFontParser*& ParserSlot()
{
    static TrueTypeFontParser* parser = nullptr;
    return parser;
}

TrueTypeFontAtlasBaker*& BakerSlot()
{
    static TrueTypeFontAtlasBaker* baker = nullptr;
    return baker;
}

} // namespace

void TrueTypeFonts::Initialize()
{
    if (ParserSlot() == nullptr)
    {
        ParserSlot() = core::DefaultAllocator().New<TrueTypeFontParser>();
        FontParserFactory::RegisterParser(ParserSlot());
    }
    if (BakerSlot() == nullptr)
    {
        BakerSlot() = core::DefaultAllocator().New<TrueTypeFontAtlasBaker>();
        FontAtlasBakerFactory::RegisterBaker(BakerSlot());
    }
}

void TrueTypeFonts::Shutdown()
{
    if (ParserSlot() != nullptr)
    {
        // The object leaves the factory while it is still alive; deleting it first would leave a
        // dangling pointer registered.
        FontParserFactory::UnregisterParser(ParserSlot());
        core::DefaultAllocator().Delete(ParserSlot());
        ParserSlot() = nullptr;
    }
    if (BakerSlot() != nullptr)
    {
        FontAtlasBakerFactory::UnregisterBaker(BakerSlot());
        core::DefaultAllocator().Delete(BakerSlot());
        BakerSlot() = nullptr;
    }
}

bool TrueTypeFonts::IsInitialized()
{
    return ParserSlot() != nullptr && BakerSlot() != nullptr;
}

} // namespace foundation::fonts
