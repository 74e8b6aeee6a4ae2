#pragma once
// How the compiler and the effect scan reach the engine's include files.
#include "Foundation/Shaders/Flags.h"

namespace foundation::shaders
{

class IShaderIncludeResolver
{
public:
    virtual ~IShaderIncludeResolver() = default;
    // The whole text of the named include; false when it does not exist.
    virtual bool LoadInclude(StringView name, String& text) = 0;
};

} // namespace foundation::shaders
