// The DirectX Shader Compiler, loaded at run time. Only a configured path or
// the library's bare name is loaded: a fixed absolute path would let any
// file placed there run inside the engine.
#include "Foundation/Core/System/System.h"
#include "Foundation/Shaders/CompilerBackend.h"
#include "Foundation/Shaders/Dxc/DxcApi.h"
#include "Foundation/Shaders/Dxc/EngineIncludeHandler.h"

#include <cstdio>
#include <dlfcn.h>

namespace foundation::shaders::detail
{

namespace
{

constexpr StringView kLibraryName = u8"libdxcompiler.so";

template <class T>
void ReleaseInterface(T*& object) noexcept
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

class DxcBackend final : public ICompilerBackend
{
public:
    explicit DxcBackend(core::IAllocator& allocator) noexcept : m_allocator(allocator), m_path(allocator) {}
    ~DxcBackend() override
    {
        ReleaseInterface(m_includeHandler);
        ReleaseInterface(m_utils);
        ReleaseInterface(m_compiler);
        if (m_library != nullptr)
            core::sys::LibraryClose(m_library);
    }

    bool Open(StringView libraryPath)
    {
        m_path = String(libraryPath.IsEmpty() ? kLibraryName : libraryPath, m_allocator);
        m_library = core::sys::LibraryOpen(reinterpret_cast<char const*>(m_path.CStr()));
        if (m_library == nullptr && m_path.View() != kLibraryName)
        {
            m_path = String(kLibraryName, m_allocator);
            m_library = core::sys::LibraryOpen(reinterpret_cast<char const*>(m_path.CStr()));
        }
        if (m_library == nullptr)
        {
            char const* reason = dlerror();
            std::fprintf(stderr, "foundation.shaders: dlopen(libdxcompiler.so) failed: %s\n",
                         reason != nullptr ? reason : "unknown error");
            return false;
        }
        auto const create = reinterpret_cast<dxc::DxcCreateInstanceProc>(
            core::sys::LibrarySymbol(m_library, "DxcCreateInstance"));
        if (create == nullptr)
        {
            std::fputs("foundation.shaders: DXC library missing DxcCreateInstance\n", stderr);
            return false;
        }
        if (!dxc::Succeeded(create(dxc::kClsidCompiler, dxc::kIidCompiler3, reinterpret_cast<void**>(&m_compiler))) ||
            m_compiler == nullptr)
        {
            std::fputs("foundation.shaders: DxcCreateInstance(IDxcCompiler3) failed\n", stderr);
            return false;
        }
        if (!dxc::Succeeded(create(dxc::kClsidUtils, dxc::kIidUtils, reinterpret_cast<void**>(&m_utils))) ||
            m_utils == nullptr)
        {
            std::fputs("foundation.shaders: DxcCreateInstance(IDxcUtils) failed\n", stderr);
            return false;
        }
        if (!dxc::Succeeded(m_utils->CreateDefaultIncludeHandler(&m_includeHandler)) || m_includeHandler == nullptr)
        {
            std::fputs("foundation.shaders: CreateDefaultIncludeHandler failed\n", stderr);
            return false;
        }
        return true;
    }

    i32 Compile(StringView text, ShaderStage stage, StringView entryPoint, ShaderTarget target,
                CompileOptions const& options, CompileResult& result) override
    {
        core::Array<String> arguments(m_allocator);
        BuildCompileArguments(stage, entryPoint, target, options, arguments);
        core::Array<core::Array<wchar_t>> wide(m_allocator);
        core::Array<dxc::LPCWSTR> pointers(m_allocator);
        wide.Reserve(arguments.Size());
        for (String const& argument : arguments)
        {
            core::Array<wchar_t>& converted = wide.EmplaceBack(m_allocator);
            dxc::Utf8ToWide(argument, converted);
            pointers.PushBack(converted.Data());
        }

        dxc::DxcBuffer const buffer{text.Data(), text.Size(), dxc::kCodePageUtf8};
        dxc::EngineIncludeHandler handler(m_utils, options.includeResolver, m_includeHandler,
                                          options.effectRegisters);
        dxc::IDxcResult* compiled = nullptr;
        dxc::HRESULT const status =
            m_compiler->Compile(&buffer, pointers.Data(), static_cast<dxc::UINT32>(pointers.Size()), &handler,
                                dxc::kIidResult, reinterpret_cast<void**>(&compiled));
        if (!dxc::Succeeded(status) || compiled == nullptr)
        {
            char message[64];
            int const length = std::snprintf(message, sizeof(message), "IDxcCompiler3::Compile returned HRESULT 0x%08X",
                                             static_cast<unsigned>(status));
            SetResultErrors(result, StringView(reinterpret_cast<char8_t const*>(message), static_cast<usize>(length)),
                            m_allocator);
            ReleaseInterface(compiled);
            return 1;
        }

        dxc::IDxcBlobUtf8* errors = nullptr;
        compiled->GetOutput(dxc::kOutErrors, dxc::kIidBlobUtf8, reinterpret_cast<void**>(&errors), nullptr);
        if (errors != nullptr && errors->GetStringLength() != 0)
            SetResultErrors(result,
                            StringView(reinterpret_cast<char8_t const*>(errors->GetStringPointer()),
                                       errors->GetStringLength()),
                            m_allocator);
        else
            SetResultErrors(result, StringView(), m_allocator);
        ReleaseInterface(errors);

        dxc::HRESULT compileStatus = dxc::kFail;
        if (dxc::Succeeded(compiled->GetStatus(&compileStatus)) && dxc::Succeeded(compileStatus))
        {
            dxc::IDxcBlob* object = nullptr;
            compiled->GetOutput(dxc::kOutObject, dxc::kIidBlob, reinterpret_cast<void**>(&object), nullptr);
            if (object != nullptr && object->GetBufferSize() != 0)
                SetResultCode(result, object->GetBufferPointer(), object->GetBufferSize(), m_allocator);
            ReleaseInterface(object);
        }
        ReleaseInterface(compiled);
        return result.succeeded != 0 ? 0 : 1;
    }

    StringView Name() const noexcept override { return m_path.View(); }
    bool SupportsDxil() const noexcept override { return true; }

private:
    core::IAllocator& m_allocator;
    String m_path;
    core::sys::LibraryHandle m_library = nullptr;
    dxc::IDxcCompiler3* m_compiler = nullptr;
    dxc::IDxcUtils* m_utils = nullptr;
    dxc::IDxcIncludeHandler* m_includeHandler = nullptr;
};

} // namespace

ICompilerBackend* CreateDxcBackend(StringView libraryPath, core::IAllocator& allocator)
{
    DxcBackend* backend = allocator.New<DxcBackend>(allocator);
    if (backend == nullptr)
        return nullptr;
    if (!backend->Open(libraryPath))
    {
        allocator.Delete(backend);
        return nullptr;
    }
    return backend;
}

} // namespace foundation::shaders::detail
