#pragma once
// Installs the HarfBuzz shaper in the shaper factory, so that the font
// services hand it out with every cached font.

#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class HarfBuzzShaping
{
public:
    static void Install();
    // Shapers made earlier keep working.
    static void Uninstall();
    // The flag, not the factory list.
    static bool IsInstalled();
    // Null when the allocation fails; the owner destroys it with the same
    // allocator.
    static ITextShaper* CreateShaper(core::IAllocator& allocator);
};

} // namespace foundation::fonts
