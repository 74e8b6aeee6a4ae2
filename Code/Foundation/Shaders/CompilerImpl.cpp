#include "Foundation/Shaders/Compiler.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Shaders/CompilerBackend.h"

#include <cstring>
#include <new>

namespace foundation::shaders
{

namespace detail
{

void SetResultCode(CompileResult& result, void const* code, u64 size, core::IAllocator& allocator)
{
    if (size == 0)
        return;
    auto* bytes = static_cast<u8*>(allocator.Allocate(static_cast<usize>(size), 4));
    if (bytes == nullptr)
        return;
    std::memcpy(bytes, code, static_cast<usize>(size));
    result.code = bytes;
    result.codeSize = size;
    result.succeeded = 1;
}

void SetResultErrors(CompileResult& result, StringView text, core::IAllocator& allocator)
{
    auto* errors = static_cast<char8_t*>(allocator.Allocate(text.Size() + 1, 1));
    if (errors == nullptr)
        return;
    if (!text.IsEmpty())
        std::memcpy(errors, text.Data(), text.Size());
    errors[text.Size()] = 0;
    allocator.Free(result.errors);
    result.errors = errors;
    result.errorsLength = text.Size();
}

bool ExpandIncludeText(StringView text, StringView name, core::Span<ShaderEffectRegister const> registers,
                       String& out)
{
    if (!HasShaderEffect(text))
        return false;
    ExpandShaderEffects(text, name, out, registers);
    return true;
}

} // namespace detail

i32 createCompiler(CompilerDesc const& desc, Compiler*& out, core::IAllocator& allocator)
{
    out = nullptr;
    detail::ICompilerBackend* backend = detail::CreateDxcBackend(desc.libraryPath, allocator);
    if (backend == nullptr)
        backend = detail::CreateShadercBackend(allocator);
    if (backend == nullptr)
        return 1;
    void* memory = allocator.Allocate(sizeof(Compiler), alignof(Compiler));
    if (memory == nullptr)
    {
        allocator.Delete(backend);
        return 1;
    }
    out = ::new (memory) Compiler(allocator, backend);
    return 0;
}

i32 Compiler::compile(u8 const* source, u64 size, ShaderStage stage, StringView entryPoint, ShaderTarget target,
                      CompileOptions const& options, CompileResult& result)
{
    freeResult(result);
    StringView text(reinterpret_cast<char8_t const*>(source), static_cast<usize>(size));
    String expanded(*m_allocator);
    if (HasShaderEffect(text))
    {
        ExpandShaderEffects(text, options.sourceName, expanded, options.effectRegisters);
        text = expanded.View();
    }
    i32 const status = m_backend->Compile(text, stage, entryPoint, target, options, result);
    if (result.errors == nullptr)
        detail::SetResultErrors(result, StringView(), *m_allocator);
    return status;
}

void Compiler::freeResult(CompileResult& result)
{
    m_allocator->Free(result.code);
    m_allocator->Free(result.errors);
    result = CompileResult{};
}

void Compiler::Destroy()
{
    core::IAllocator& allocator = *m_allocator;
    allocator.Delete(m_backend);
    this->~Compiler();
    allocator.Free(this);
}

StringView Compiler::LibraryName() const noexcept
{
    return m_backend->Name();
}

bool Compiler::SupportsDxil() const noexcept
{
    return m_backend->SupportsDxil();
}

StringView ProfilePrefix(ShaderStage stage) noexcept
{
    switch (static_cast<u32>(stage))
    {
    case 0: return u8"vs";
    case 1: return u8"ps";
    case 2: return u8"cs";
    case 3: return u8"ms";
    case 4: return u8"as";
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: return u8"lib";
    default: return u8"vs";
    }
}

void BuildCompileArguments(ShaderStage stage, StringView entryPoint, ShaderTarget target,
                           CompileOptions const& options, core::Array<String>& arguments)
{
    auto const add = [&](StringView text) { arguments.PushBack(String(text)); };
    add(u8"-E");
    add(entryPoint.IsEmpty() ? StringView(u8"main") : entryPoint);
    add(u8"-T");
    String profile(ProfilePrefix(stage));
    profile.PushBack(u8'_');
    profile.Append(options.shaderModel);
    arguments.PushBack(std::move(profile));
    if (target == ShaderTarget::SpirV)
    {
        add(u8"-spirv");
        if (options.preserveInterface != 0)
            add(u8"-fspv-preserve-interface");
        String environment(u8"-fspv-target-env=");
        environment.Append(options.targetEnv);
        arguments.PushBack(std::move(environment));
        struct Shift
        {
            StringView option;
            u32 value;
        };
        Shift const shifts[4] = {{u8"-fvk-b-shift", options.bindingShiftB},
                                 {u8"-fvk-t-shift", options.bindingShiftT},
                                 {u8"-fvk-s-shift", options.bindingShiftS},
                                 {u8"-fvk-u-shift", options.bindingShiftU}};
        for (u32 space = 0; space < options.shiftSpaces; ++space)
        {
            for (Shift const& shift : shifts)
            {
                if (shift.value == 0)
                    continue;
                add(shift.option);
                arguments.PushBack(core::Format(u8"{}", shift.value));
                arguments.PushBack(core::Format(u8"{}", space));
            }
        }
    }
    add(options.rowMajor != 0 ? StringView(u8"-Zpr") : StringView(u8"-Zpc"));
    switch (options.optimization)
    {
    case 0: add(u8"-O0"); break;
    case 1: add(u8"-O1"); break;
    case 2: add(u8"-O2"); break;
    default: add(u8"-O3"); break;
    }
    if (options.debugInfo != 0)
        add(u8"-Zi");
    for (ShaderDefine const& define : options.defines)
    {
        String argument(u8"-D");
        argument.Append(define.name);
        if (!define.value.IsEmpty())
        {
            argument.PushBack(u8'=');
            argument.Append(define.value);
        }
        arguments.PushBack(std::move(argument));
    }
    if (options.includeResolver == nullptr)
    {
        for (StringView directory : options.includeDirs)
        {
            add(u8"-I");
            add(directory);
        }
    }
    add(u8"-Wno-ignored-attributes");
    if (!options.sourceName.IsEmpty())
        add(options.sourceName);
}

String NormalizeIncludeName(StringView name)
{
    String normalized(name);
    for (char8_t& unit : normalized)
        if (unit == u8'\\')
            unit = u8'/';
    usize skip = 0;
    while (normalized.Size() - skip > 1 && normalized[skip] == u8'.' && normalized[skip + 1] == u8'/')
        skip += 2;
    if (skip == 0)
        return normalized;
    return String(normalized.View().SubStr(skip, normalized.Size() - skip));
}

} // namespace foundation::shaders
