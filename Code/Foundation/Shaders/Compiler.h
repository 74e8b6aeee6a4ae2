#pragma once
// Turns one HLSL source into a SPIR-V or DXIL module for one stage. The
// DirectX Shader Compiler library is loaded at run time; where the machine
// has none, shaderc (glslang's HLSL front end) stands in behind the same
// interface and produces SPIR-V 1.3. Effect blocks are expanded before the
// text reaches either, and includes are served through the engine's resolver.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Shaders/EffectLibrary.h"
#include "Foundation/Shaders/IncludeResolver.h"

namespace foundation::shaders
{

namespace detail
{
class ICompilerBackend;
}

struct CompilerDesc
{
    // Empty: the library's bare name through the loader's normal search.
    StringView libraryPath;
};

// Any value but 0 means Dxil.
enum class ShaderTarget : u8
{
    SpirV = 0,
    Dxil = 1,
};

struct CompileOptions
{
    // Suffix of the target profile ("vs_6_0").
    StringView shaderModel = u8"6_0";
    StringView targetEnv = u8"vulkan1.3";
    // 0, 1, 2; anything else is 3.
    u32 optimization = 3;
    u8 debugInfo = 0;
    u8 rowMajor = 0;
    core::Span<ShaderDefine const> defines;
    // Used only without a resolver.
    core::Span<StringView const> includeDirs;
    IShaderIncludeResolver* includeResolver = nullptr;
    u32 bindingShiftB = 0;
    u32 bindingShiftT = 0;
    u32 bindingShiftS = 0;
    u32 bindingShiftU = 0;
    // The shifts apply to register spaces 0 to shiftSpaces - 1.
    u32 shiftSpaces = 1;
    u8 preserveInterface = 0;
    // Names the source in diagnostics and `#line` directives; may be empty.
    StringView sourceName;
    // The register of each effect's constant buffer, as the material layout
    // binds them (AssignEffectRegisters); effects not listed get b1.
    core::Span<ShaderEffectRegister const> effectRegisters;
};

// Filled by compile, released by freeResult; `errors` is null only before
// the first compile or after freeResult.
struct CompileResult
{
    u8* code = nullptr;
    u64 codeSize = 0;
    // NUL-terminated UTF-8; warnings arrive here too.
    char8_t* errors = nullptr;
    u64 errorsLength = 0;
    u8 succeeded = 0;
};

// Made only by createCompiler and destroyed only by Destroy. Keeps no
// per-call state: one compiler may serve compiles one after another.
class Compiler
{
public:
    Compiler(Compiler const&) = delete;
    Compiler& operator=(Compiler const&) = delete;

    // 0 when the module was produced; `result` is cleared first (buffers it
    // still holds from this compiler are freed) and always filled.
    i32 compile(u8 const* source, u64 size, ShaderStage stage, StringView entryPoint, ShaderTarget target,
                CompileOptions const& options, CompileResult& result);
    // Frees the code and the errors and zeroes every field.
    void freeResult(CompileResult& result);
    // Releases the library and frees the compiler; the caller drops its pointer.
    void Destroy();

    // What compiles: the library's path, or "shaderc" for the stand-in.
    StringView LibraryName() const noexcept;
    // Whether DXIL can be produced (only the DirectX Shader Compiler can).
    bool SupportsDxil() const noexcept;

private:
    friend i32 createCompiler(CompilerDesc const& desc, Compiler*& out, core::IAllocator& allocator);
    Compiler(core::IAllocator& allocator, detail::ICompilerBackend* backend) noexcept
        : m_allocator(&allocator), m_backend(backend)
    {
    }
    ~Compiler() = default;

    core::IAllocator* m_allocator;
    detail::ICompilerBackend* m_backend;
};

// 0 with `out` set; 1 with `out` null, after one line on the standard error
// stream. The DirectX Shader Compiler is tried first; when it cannot be
// loaded (its line is written) the shaderc stand-in is used.
i32 createCompiler(CompilerDesc const& desc, Compiler*& out, core::IAllocator& allocator);

// "vs", "ps", "cs", "ms", "as", "lib" for 5 to 10, "vs" for anything else.
StringView ProfilePrefix(ShaderStage stage) noexcept;

// The DirectX Shader Compiler's argument list for one compile, in UTF-8
// (widened when handed over); the source text is not part of it.
void BuildCompileArguments(ShaderStage stage, StringView entryPoint, ShaderTarget target,
                           CompileOptions const& options, core::Array<String>& arguments);

// Backslashes become slashes and leading "./" pairs go while the name is
// longer than one byte.
String NormalizeIncludeName(StringView name);

} // namespace foundation::shaders
