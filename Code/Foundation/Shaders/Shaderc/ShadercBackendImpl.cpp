// The stand-in for the DirectX Shader Compiler where the machine has none:
// shaderc with glslang's HLSL front end, producing SPIR-V 1.3 (glslang emits
// an invalid decoration for structured buffers at 1.5 and 1.6). What differs
// from the library it stands in for:
// - the register shifts apply in every register space, not only in spaces 0
//   to shiftSpaces - 1 (the engine's shaders use spaces 0 to 3);
// - unused stage inputs and outputs are always dropped; locations still
//   follow declaration order;
// - glslang mangles `#error` text, so each `#error effect: ` line is reported
//   here, verbatim, and fails the compile;
// - only SPIR-V: DXIL and library profiles fail with a message.
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Shaders/CompilerBackend.h"

#include <shaderc/shaderc.h>

#include <cstdio>
#include <cstring>

namespace foundation::shaders::detail
{

namespace
{

// The trailing space is part of the prefix, so the reported message starts at its first word.
constexpr StringView kErrorEffect = u8"#error effect: ";

// The size test runs first, so memcmp never reads past a text shorter than the prefix.
bool StartsWith(StringView text, StringView prefix) noexcept
{
    return text.Size() >= prefix.Size() && std::memcmp(text.Data(), prefix.Data(), prefix.Size()) == 0;
}

// Plain search at each offset. The size test returns early when the part cannot fit; an empty part
// is found in any text.
bool Contains(StringView text, StringView part) noexcept
{
    if (part.Size() > text.Size())
        return false;
    for (usize i = 0; i + part.Size() <= text.Size(); ++i)
        if (std::memcmp(text.Data() + i, part.Data(), part.Size()) == 0)
            return true;
    return false;
}

// Appends "<file>:<line>: error: effect: <message>" for every `#error effect: `
// line, numbering lines as the preprocessor does after `#line` directives.
void ReportEffectErrors(StringView text, StringView fileName, String& out)
{
    // Most texts hold no such line; this skips the line scan for them.
    if (!Contains(text, kErrorEffect))
        return;
    String file(fileName);
    u32 line = 1;
    usize start = 0;
    while (start < text.Size())
    {
        usize end = start;
        while (end < text.Size() && text.Data()[end] != u8'\n')
            ++end;
        StringView const content = text.SubStr(start, end - start);
        // A normal line is followed by line + 1; a `#line` directive overrides this below.
        u32 next = line + 1;
        if (StartsWith(content, u8"#line "))
        {
            usize i = 6;
            u32 number = 0;
            while (i < content.Size() && content.Data()[i] >= u8'0' && content.Data()[i] <= u8'9')
                number = number * 10 + static_cast<u32>(content.Data()[i++] - u8'0');
            next = number;
            while (i < content.Size() && content.Data()[i] == u8' ')
                ++i;
            if (i < content.Size() && content.Data()[i] == u8'"')
            {
                // First character after the opening quote; last then runs to the closing quote, or
                // to the end of the line if there is none.
                usize const close = i + 1;
                usize last = close;
                while (last < content.Size() && content.Data()[last] != u8'"')
                    ++last;
                file = String(content.SubStr(close, last - close));
            }
        }
        else if (StartsWith(content, kErrorEffect))
        {
            out.Append(file);
            out.PushBack(u8':');
            core::AppendValue(out, line);
            out.Append(u8": error: effect: ");
            out.Append(content.SubStr(kErrorEffect.Size(), content.Size() - kErrorEffect.Size()));
            out.PushBack(u8'\n');
        }
        line = next;
        // Steps over the newline. After a last line without one, start passes the text's size and
        // the loop ends.
        start = end + 1;
    }
}

// glslang's own report of an `#error` line, which ReportEffectErrors replaces.
void AppendWithoutErrorDirectives(StringView messages, String& out)
{
    usize start = 0;
    while (start < messages.Size())
    {
        usize end = start;
        while (end < messages.Size() && messages.Data()[end] != u8'\n')
            ++end;
        StringView const line = messages.SubStr(start, end - start);
        // Drops whole message lines that quote the directive name and keeps everything else,
        // warnings included.
        if (!Contains(line, u8"'#error'"))
        {
            out.Append(line);
            // Adds the newline only where the input had one, so an unterminated last line stays
            // unterminated.
            if (end < messages.Size())
                out.PushBack(u8'\n');
        }
        start = end + 1;
    }
}

// Keeps an include alive for as long as shaderc uses it. The result holds raw pointers into name
// and content, so neither string may change once it has been returned.
struct ServedInclude
{
    shaderc_include_result result{};
    String name;
    String content;
};

// State of one compile, seen by the include callbacks.
struct CompileContext
{
    core::IAllocator* allocator;
    CompileOptions const* options;
    // Collects errors from the main text first and then from includes in the order they are
    // served; if it is not empty, the compile fails.
    String effectErrors;
};

// Tries the directories in their given order and then the bare name; the first file that can be
// read wins. On failure the text is left untouched.
bool LoadFromDirectories(CompileOptions const& options, StringView name, core::IAllocator& allocator,
                         String& text)
{
    auto const tryPath = [&](StringView path) {
        core::Result<core::Array<std::byte>, core::ErrorCode> file = core::ReadFile(path, allocator);
        if (!file.HasValue())
            return false;
        core::Array<std::byte> const& bytes = file.Value();
        text.Clear();
        text.Append(reinterpret_cast<char8_t const*>(bytes.Data()), bytes.Size());
        return true;
    };
    for (StringView directory : options.includeDirs)
    {
        String path(directory);
        // "inc" and "a.hlsl" give "inc/a.hlsl". An empty directory gets no slash, which would turn
        // the name into an absolute path.
        if (!path.IsEmpty() && path[path.Size() - 1] != u8'/')
            path.PushBack(u8'/');
        path.Append(name);
        if (tryPath(path))
            return true;
    }
    return tryPath(name);
}

// Called by shaderc for each include during the compile. The include kind, the including file and
// the depth are ignored, so quoted and angle-bracket forms resolve alike and never relative to the
// including file.
shaderc_include_result* ResolveInclude(void* userData, char const* requested, int, char const*, size_t)
{
    auto& context = *static_cast<CompileContext*>(userData);
    core::IAllocator& allocator = *context.allocator;
    ServedInclude* served = allocator.New<ServedInclude>();
    if (served == nullptr)
        return nullptr;
    served->name = NormalizeIncludeName(StringView(reinterpret_cast<char8_t const*>(requested)));
    String text(allocator);
    bool found = false;
    // A resolver replaces the directory search entirely: when it does not find the file,
    // includeDirs are not tried.
    if (context.options->includeResolver != nullptr)
        found = context.options->includeResolver->LoadInclude(served->name, text);
    else
        found = LoadFromDirectories(*context.options, served->name, allocator, text);

    if (!found)
    {
        // An empty source name tells glslang that the include failed.
        served->content = String(u8"cannot open include file '");
        served->content.Append(served->name);
        served->content.Append(u8"'");
        served->result.source_name = "";
        served->result.source_name_length = 0;
    }
    else
    {
        // A leading UTF-8 byte order mark is three bytes and is cut off, so that it does not land
        // in the middle of the including text.
        StringView body = text.View();
        if (body.Size() > 2 && StartsWith(body, u8"\xEF\xBB\xBF"))
            body = body.SubStr(3, body.Size() - 3);
        // Expansion writes straight into served->content. When it returns false, the body is
        // copied there instead, because text is a local that ends with this call.
        if (ExpandIncludeText(body, served->name, context.options->effectRegisters, served->content))
            ReportEffectErrors(served->content, served->name, context.effectErrors);
        else
            served->content = String(body);
        served->result.source_name = reinterpret_cast<char const*>(served->name.Data());
        served->result.source_name_length = served->name.Size();
    }
    // Set last, for both outcomes, because the branches above still write to content. user_data
    // leads ReleaseInclude back to the whole object.
    served->result.content = reinterpret_cast<char const*>(served->content.Data());
    served->result.content_length = served->content.Size();
    served->result.user_data = served;
    return &served->result;
}

// Counterpart of ResolveInclude: frees the object through the allocator that made it, which takes
// the strings along with the embedded result.
void ReleaseInclude(void* userData, shaderc_include_result* result)
{
    if (result == nullptr)
        return;
    auto& context = *static_cast<CompileContext*>(userData);
    context.allocator->Delete(static_cast<ServedInclude*>(result->user_data));
}

// Maps the two-letter HLSL profile prefix to shaderc's kind. Any other prefix returns false and
// leaves kind unchanged.
bool StageKind(ShaderStage stage, shaderc_shader_kind& kind)
{
    StringView const prefix = ProfilePrefix(stage);
    if (prefix == StringView(u8"vs"))
        kind = shaderc_vertex_shader;
    else if (prefix == StringView(u8"ps"))
        kind = shaderc_fragment_shader;
    else if (prefix == StringView(u8"cs"))
        kind = shaderc_compute_shader;
    else if (prefix == StringView(u8"ms"))
        kind = shaderc_mesh_shader;
    else if (prefix == StringView(u8"as"))
        kind = shaderc_task_shader;
    else
        return false;
    return true;
}

// Versions 1.1 to 1.3 share the 1.1 environment, which Compile pairs with SPIR-V 1.3. Names must
// match exactly; anything else returns false.
bool TargetEnvironment(StringView name, shaderc_env_version& version)
{
    if (name == StringView(u8"vulkan1.0"))
        version = shaderc_env_version_vulkan_1_0;
    else if (name == StringView(u8"vulkan1.1") || name == StringView(u8"vulkan1.2") ||
             name == StringView(u8"vulkan1.3"))
        version = shaderc_env_version_vulkan_1_1;
    else
        return false;
    return true;
}

class ShadercBackend final : public ICompilerBackend
{
public:
    // Takes over the compiler handle, which the destructor releases. The allocator is held by
    // reference and must outlive the backend.
    ShadercBackend(core::IAllocator& allocator, shaderc_compiler_t compiler) noexcept
        : m_allocator(allocator), m_compiler(compiler)
    {
    }
    ~ShadercBackend() override { shaderc_compiler_release(m_compiler); }

    i32 Compile(StringView text, ShaderStage stage, StringView entryPoint, ShaderTarget target,
                CompileOptions const& options, CompileResult& result) override
    {
        if (target != ShaderTarget::SpirV)
            return Fail(result, u8"DXIL needs the DirectX Shader Compiler library; shaderc produces SPIR-V only");
        shaderc_shader_kind kind = shaderc_vertex_shader;
        if (!StageKind(stage, kind))
            return Fail(result, u8"library profiles need the DirectX Shader Compiler library");
        shaderc_env_version environment = shaderc_env_version_vulkan_1_1;
        if (!TargetEnvironment(options.targetEnv, environment))
        {
            String message(u8"unsupported SPIR-V target environment '");
            message.Append(options.targetEnv);
            message.Append(u8"'");
            return Fail(result, message);
        }

        // The checks on target, stage and environment come before this allocation, and nothing
        // returns between a successful call and the release below, so the handle cannot leak.
        shaderc_compile_options_t compileOptions = shaderc_compile_options_initialize();
        if (compileOptions == nullptr)
            return Fail(result, u8"shaderc_compile_options_initialize failed");
        shaderc_compile_options_set_source_language(compileOptions, shaderc_source_language_hlsl);
        shaderc_compile_options_set_target_env(compileOptions, shaderc_target_env_vulkan, environment);
        shaderc_compile_options_set_target_spirv(compileOptions, environment == shaderc_env_version_vulkan_1_0
                                                                     ? shaderc_spirv_version_1_0
                                                                     : shaderc_spirv_version_1_3);
        // Only 0 turns optimization off; every other level maps to the performance setting.
        shaderc_compile_options_set_optimization_level(compileOptions, options.optimization == 0
                                                                           ? shaderc_optimization_level_zero
                                                                           : shaderc_optimization_level_performance);
        if (options.debugInfo != 0)
            shaderc_compile_options_set_generate_debug_info(compileOptions);
        // These two make glslang follow HLSL register assignments and HLSL packing rules for
        // member offsets.
        shaderc_compile_options_set_hlsl_io_mapping(compileOptions, true);
        shaderc_compile_options_set_hlsl_offsets(compileOptions, true);
        // The count acts only as a switch here. With bindingShiftT at 100, register t3 becomes
        // binding 103. Storage images share the u registers with other unordered access views, so
        // both kinds get the same shift.
        if (options.shiftSpaces > 0)
        {
            shaderc_compile_options_set_binding_base(compileOptions, shaderc_uniform_kind_buffer,
                                                     options.bindingShiftB);
            shaderc_compile_options_set_binding_base(compileOptions, shaderc_uniform_kind_texture,
                                                     options.bindingShiftT);
            shaderc_compile_options_set_binding_base(compileOptions, shaderc_uniform_kind_sampler,
                                                     options.bindingShiftS);
            shaderc_compile_options_set_binding_base(compileOptions, shaderc_uniform_kind_unordered_access_view,
                                                     options.bindingShiftU);
            shaderc_compile_options_set_binding_base(compileOptions, shaderc_uniform_kind_image,
                                                     options.bindingShiftU);
        }
        for (ShaderDefine const& define : options.defines)
        {
            // As with the library's -D: a define without a value is 1.
            StringView const value = define.value.IsEmpty() ? StringView(u8"1") : define.value;
            // Lengths are passed along, so the views need no terminator.
            shaderc_compile_options_add_macro_definition(
                compileOptions, reinterpret_cast<char const*>(define.name.Data()), define.name.Size(),
                reinterpret_cast<char const*>(value.Data()), value.Size());
        }
        // Lives on the stack and is reached through a raw pointer in the options, so it has to
        // outlast the compile call.
        CompileContext context{&m_allocator, &options, String(m_allocator)};
        shaderc_compile_options_set_include_callbacks(compileOptions, ResolveInclude, ReleaseInclude, &context);

        // shaderc takes the file name and entry point without lengths, as C strings, so they are
        // passed from owned strings instead of the caller's views.
        String const fileName(options.sourceName.IsEmpty() ? StringView(u8"source") : options.sourceName,
                              m_allocator);
        String const entry(entryPoint.IsEmpty() ? StringView(u8"main") : entryPoint, m_allocator);
        String input(m_allocator);
        if (options.rowMajor != 0)
        {
            input.Append(u8"#pragma pack_matrix(row_major)\n#line 1\n");
            input.Append(text);
            text = input.View();
        }
        ReportEffectErrors(text, fileName, context.effectErrors);

        shaderc_compilation_result_t compiled = shaderc_compile_into_spv(
            m_compiler, reinterpret_cast<char const*>(text.Data()), text.Size(), kind,
            reinterpret_cast<char const*>(fileName.Data()), reinterpret_cast<char const*>(entry.Data()),
            compileOptions);
        shaderc_compile_options_release(compileOptions);
        if (compiled == nullptr)
            return Fail(result, u8"shaderc_compile_into_spv returned no result");

        // The messages belong to the compiled result and are copied into errors before it is
        // released.
        char const* messages = shaderc_result_get_error_message(compiled);
        StringView const messageText(reinterpret_cast<char8_t const*>(messages != nullptr ? messages : ""));
        String errors(m_allocator);
        // Effect errors go first, and the compiler's own lines about the same directives are
        // filtered out so that each one appears once.
        bool const effectFailed = !context.effectErrors.IsEmpty();
        if (effectFailed)
        {
            errors.Append(context.effectErrors);
            AppendWithoutErrorDirectives(messageText, errors);
        }
        else
        {
            errors.Append(messageText);
        }
        // Set on success too, so warnings reach the caller.
        SetResultErrors(result, errors, m_allocator);
        // An effect error withholds the code even if shaderc reports success, for example when the
        // directive sits in a branch the preprocessor skips.
        if (!effectFailed && shaderc_result_get_compilation_status(compiled) == shaderc_compilation_status_success)
            SetResultCode(result, shaderc_result_get_bytes(compiled), shaderc_result_get_length(compiled),
                          m_allocator);
        // Only after SetResultCode, which reads the bytes this result owns.
        shaderc_result_release(compiled);
        return result.succeeded != 0 ? 0 : 1;
    }

    StringView Name() const noexcept override { return u8"shaderc"; }
    bool SupportsDxil() const noexcept override { return false; }

private:
    // Stores the message and returns 1, the same failure code as at the end of Compile.
    i32 Fail(CompileResult& result, StringView message)
    {
        SetResultErrors(result, message, m_allocator);
        return 1;
    }

    core::IAllocator& m_allocator;
    shaderc_compiler_t m_compiler;
};

} // namespace

// Returns null, after a line on stderr, when shaderc cannot start, and null without a message when
// the allocation fails.
ICompilerBackend* CreateShadercBackend(core::IAllocator& allocator)
{
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    if (compiler == nullptr)
    {
        std::fputs("foundation.shaders: shaderc_compiler_initialize failed\n", stderr);
        return nullptr;
    }
    // From here the backend owns the compiler. If the allocation fails, no destructor will run, so
    // the handle is released by hand.
    ICompilerBackend* backend = allocator.New<ShadercBackend>(allocator, compiler);
    if (backend == nullptr)
        shaderc_compiler_release(compiler);
    return backend;
}

} // namespace foundation::shaders::detail
