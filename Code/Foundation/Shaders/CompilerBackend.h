#pragma once
// What compiles behind `Compiler`: the DirectX Shader Compiler loaded at run
// time, or the shaderc stand-in. Both receive the text after effect expansion.
#include "Foundation/Shaders/Compiler.h"

namespace foundation::shaders::detail
{

class ICompilerBackend
{
public:
    virtual ~ICompilerBackend() = default;
    virtual i32 Compile(StringView text, ShaderStage stage, StringView entryPoint, ShaderTarget target,
                        CompileOptions const& options, CompileResult& result) = 0;
    virtual StringView Name() const noexcept = 0;
    virtual bool SupportsDxil() const noexcept = 0;
};

// Null after one line on the standard error stream.
ICompilerBackend* CreateDxcBackend(StringView libraryPath, core::IAllocator& allocator);
ICompilerBackend* CreateShadercBackend(core::IAllocator& allocator);

// Copies into buffers of `allocator`; the errors stay NUL-terminated.
void SetResultCode(CompileResult& result, void const* code, u64 size, core::IAllocator& allocator);
void SetResultErrors(CompileResult& result, StringView text, core::IAllocator& allocator);

// An include's text as the compiler gets it: expanded, with `name` in its
// `#line` directives, when it declares an effect; else unchanged (false).
bool ExpandIncludeText(StringView text, StringView name, core::Span<ShaderEffectRegister const> registers,
                       String& out);

} // namespace foundation::shaders::detail
