#include "Foundation/Fonts/Factories.h"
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

} // namespace

// The TrueType atlas baker joins the baker registry here once it exists.
void TrueTypeFonts::Initialize()
{
    if (ParserSlot() != nullptr)
        return;
    ParserSlot() = core::DefaultAllocator().New<TrueTypeFontParser>();
    FontParserFactory::RegisterParser(ParserSlot());
}

void TrueTypeFonts::Shutdown()
{
    if (ParserSlot() == nullptr)
        return;
    FontParserFactory::UnregisterParser(ParserSlot());
    core::DefaultAllocator().Delete(ParserSlot());
    ParserSlot() = nullptr;
}

bool TrueTypeFonts::IsInitialized()
{
    return ParserSlot() != nullptr;
}

} // namespace foundation::fonts
