#pragma once
// The shader pack cook: compiles every stage file of a shader folder for
// every subset of the flags it declares, with the options and effect
// registers the runtime compiler would use on a Vulkan device, and stores
// the variants, the declared masks, the entry points and the includes'
// effects in a cooked pack. The build runs it over the data root whenever a
// shader file changes.
#include "Foundation/Shaders/Compiler.h"
#include "Foundation/Shaders/Pack.h"

namespace foundation::vfs
{
class IFileSystem;
}

namespace tools::shadercook
{

using foundation::core::ErrorCode;
using foundation::shaders::Compiler;
using foundation::shaders::CookedShaderPack;
using foundation::shaders::String;
using foundation::shaders::StringView;
using foundation::shaders::u32;

struct CookSummary
{
    u32 shaders = 0;
    u32 variants = 0;
};

// Fills `pack` from the stage files of `folder`. NotFound when the folder
// cannot be listed; Internal when a variant fails to compile, with one text
// per failure in `errors` (every variant is still tried).
ErrorCode CookShaderFolder(foundation::vfs::IFileSystem& fileSystem, StringView folder, Compiler& compiler,
                           CookedShaderPack& pack, foundation::core::Array<String>& errors, CookSummary& summary);

// The tool: "ShaderCook <data root>" cooks "Engine/Shaders" into
// "Engine/Shaders/shaders.dpak" (written whole, then moved into place).
// 0 on success; 1 with the reasons on the standard error stream.
int RunShaderCook(int argumentCount, char const* const* arguments);

} // namespace tools::shadercook
