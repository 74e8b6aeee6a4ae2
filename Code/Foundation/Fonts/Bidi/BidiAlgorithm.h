#pragma once
// The engine's bidirectional resolver and its installation in the resolver
// slot. FriBidi stands in for SheenBidi behind it (Debian packages no
// SheenBidi).

#include "Foundation/Fonts/Bidi.h"

namespace foundation::fonts
{

class BidiAlgorithm
{
public:
    static void Install();
    // Only when nothing else was installed in between.
    static void Uninstall();
    static bool IsInstalled();
    // Never null, installed or not; lives for the whole process.
    static IBidiResolver* Resolver();
};

} // namespace foundation::fonts
