/*
 * Compiles a shader folder into a pack held in memory and, as a tool, saves that pack under the
 * data root. Effects are collected from the sources first, because the registers of each stage
 * file are assigned from the full effect library. Each file is then compiled once per subset of
 * its declared flags. Failures gather as texts while the work goes on, and a single one keeps the
 * tool from writing the pack.
 */
#include "Tools/ShaderCook/ShaderCook.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/FileProvider.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Vfs/NativeFileSystem.h"

#include <cstdio>

namespace tools::shadercook
{

namespace core = foundation::core;
namespace shaders = foundation::shaders;
using shaders::ShaderFlags;
using shaders::ShaderStage;

namespace
{

constexpr StringView kVariantsDirective = u8"variants:";

// Text without the directive gives mask 0, so such a file still gets exactly one variant, the one
// with no flags.
ShaderFlags DeclaredMask(StringView text)
{
    core::Optional<ShaderFlags> const declared = shaders::ParseVariantDirective(text, kVariantsDirective);
    return declared.HasValue() ? declared.Value() : ShaderFlags(0);
}

// The runtime places effect buffers by the vertex stage's declared flags
// (a compute shader by its own); the cook must place them alike.
ShaderFlags RegisterMask(shaders::FileShaderSourceProvider& provider, StringView name, ShaderStage stage)
{
    // Pixel work thus uses the mask of the vertex file of the same name, not its own. When that
    // file cannot be fetched the mask is 0.
    ShaderStage const maskStage = stage == ShaderStage::Compute ? ShaderStage::Compute : ShaderStage::Vertex;
    String text;
    String entryPoint;
    return provider.FetchSource(name, maskStage, text, entryPoint) ? DeclaredMask(text.View()) : ShaderFlags(0);
}

// Makes texts of the form "path (flags 5): reason". The prefix takes at most 21 characters for a
// 32-bit value, so it fits the buffer and the returned length can be used as it is.
void AppendFailure(core::Array<String>& errors, StringView path, ShaderFlags flags, StringView message)
{
    String error(path);
    char prefix[64];
    int const length = std::snprintf(prefix, sizeof(prefix), " (flags %u): ", flags);
    error.Append(reinterpret_cast<char8_t const*>(prefix), static_cast<core::usize>(length));
    error.Append(message.IsEmpty() ? StringView(u8"the compiler gave no reason") : message);
    errors.PushBack(static_cast<String&&>(error));
}

} // namespace

// The result is read from `errors` at the end, so the array must be empty on entry; a text left
// from an earlier call would turn success into Internal.
ErrorCode CookShaderFolder(foundation::vfs::IFileSystem& fileSystem, StringView folder, Compiler& compiler,
                           CookedShaderPack& pack, core::Array<String>& errors, CookSummary& summary)
{
    shaders::FileShaderSourceProvider provider;
    if (provider.Initialize(fileSystem, folder) != ErrorCode::Ok)
        return ErrorCode::NotFound;

    shaders::ShaderEffectLibrary library;
    shaders::CollectSourceEffects(provider, provider, library);
    for (shaders::ShaderEffect const& effect : library.All())
    {
        String refused;
        // A refused effect does not stop the cook, but its text makes the final result Internal.
        if (!pack.AddEffect(shaders::ShaderEffect(effect), refused))
            errors.PushBack(static_cast<String&&>(refused));
    }

    core::Array<String> names;
    provider.CollectShaderNames(names);
    // Counts shader names, while the loop below visits entries, each a name with one stage.
    summary.shaders = static_cast<u32>(names.Size());
    for (shaders::FileShaderSourceProvider::Entry const& entry : provider.Entries())
    {
        String text;
        String entryPoint;
        if (!provider.FetchSource(entry.name.View(), entry.stage, text, entryPoint))
        {
            AppendFailure(errors, entry.path.View(), 0, u8"the file cannot be read");
            continue;
        }
        ShaderFlags const declared = DeclaredMask(text.View());
        // The mask and entry point are stored once per entry, before any compiling, so they are in
        // the pack even when variants fail.
        pack.AddDeclaredMask(entry.name.View(), entry.stage, declared);
        pack.AddEntryPoint(entry.name.View(), entry.stage, entryPoint.View());
        core::Array<shaders::ShaderEffectRegister> registers;
        // The registers depend on the declared mask and not on the current subset, so one
        // assignment serves all variants of the entry.
        shaders::AssignEffectRegisters(library.All(), RegisterMask(provider, entry.name.View(), entry.stage),
                                       registers);

        // Every subset of the declared flags, the empty one last.
        for (ShaderFlags flags = declared;; flags = (flags - 1) & declared)
        {
            core::Array<shaders::ShaderDefine> defines;
            shaders::AppendDefines(flags, defines);
            shaders::CompileOptions const options =
                shaders::ShaderSystemCompileOptions(foundation::rhi::DeviceBackend::Vulkan, defines, &provider,
                                                    registers, text.View());
            shaders::CompileResult result;
            foundation::shaders::i32 const status =
                compiler.compile(reinterpret_cast<foundation::shaders::u8 const*>(text.Data()), text.Size(),
                                 entry.stage, entryPoint.View(), shaders::ShaderTarget::SpirV, options, result);
            // Both the call's status and the result's own flag must report success before the code
            // is stored and counted.
            if (status == 0 && result.succeeded != 0)
            {
                pack.Add(entry.name.View(), entry.stage, flags, shaders::CookedShaderFormat::SpirV,
                         core::Span<foundation::shaders::u8 const>(result.code, static_cast<core::usize>(result.codeSize)));
                ++summary.variants;
            }
            else
            {
                AppendFailure(errors, entry.path.View(), flags,
                              result.errors != nullptr ? StringView(result.errors, static_cast<core::usize>(result.errorsLength)) : StringView());
            }
            // Both branches read buffers of the result, so it is freed after them, on failure as
            // on success.
            compiler.freeResult(result);
            // Declared flags 5 give the subsets 5, 4, 1 and 0. The test stands after the work so
            // that 0 is compiled too; going on from 0 would wrap round to the full mask and never
            // end.
            if (flags == 0)
                break;
        }
    }
    return errors.IsEmpty() ? ErrorCode::Ok : ErrorCode::Internal;
}

int RunShaderCook(int argumentCount, char const* const* arguments)
{
    // The count includes the program's name, so 2 means one data root.
    if (argumentCount != 2)
    {
        std::fprintf(stderr, "usage: ShaderCook <data root>\n");
        return 1;
    }
    StringView const dataRoot(reinterpret_cast<char8_t const*>(arguments[1]));
    foundation::vfs::NativeFileSystem fileSystem(dataRoot, core::DefaultAllocator());
    Compiler* compiler = nullptr;
    if (shaders::createCompiler(shaders::CompilerDesc{}, compiler, core::DefaultAllocator()) != 0)
        return 1;

    CookedShaderPack pack;
    core::Array<String> errors;
    CookSummary summary;
    ErrorCode const cooked =
        CookShaderFolder(fileSystem, shaders::ShaderSystemHost::kShaderFolder, *compiler, pack,
                         errors, summary);
    // Destroyed before the result is looked at, so the returns below need no cleanup of their own.
    compiler->Destroy();
    if (cooked == ErrorCode::NotFound)
    {
        std::fprintf(stderr, "ShaderCook: no Engine/Shaders folder in '%s'\n", arguments[1]);
        return 1;
    }
    for (String const& error : errors)
        std::fprintf(stderr, "ShaderCook: %s\n", reinterpret_cast<char const*>(error.CStr()));
    if (cooked != ErrorCode::Ok)
        return 1;

    // The pack is written to memory first, so Save gets all the bytes at once and is not called
    // when writing fails.
    core::MemoryStream bytes(core::DefaultAllocator());
    if (pack.Write(bytes) != ErrorCode::Ok ||
        fileSystem.Save(shaders::ShaderSystemHost::kPackPath, bytes.Bytes()) != ErrorCode::Ok)
    {
        std::fprintf(stderr, "ShaderCook: could not write Engine/Shaders/shaders.dpak in '%s'\n", arguments[1]);
        return 1;
    }
    std::printf("ShaderCook: %u variants of %u shaders in %s/Engine/Shaders/shaders.dpak\n", summary.variants,
                summary.shaders, arguments[1]);
    return 0;
}

} // namespace tools::shadercook
