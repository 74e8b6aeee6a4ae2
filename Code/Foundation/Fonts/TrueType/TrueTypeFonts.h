#pragma once
// Registers the TrueType parser and atlas baker with their registries, once.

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
