#pragma once
// Registers the TrueType parser with the parser registry, once.

namespace foundation::fonts
{

class TrueTypeFonts
{
public:
    static void Initialize();
    static void Shutdown();
    static bool IsInitialized();
};

} // namespace foundation::fonts
