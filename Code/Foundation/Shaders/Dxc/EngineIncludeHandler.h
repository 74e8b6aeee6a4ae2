#pragma once
// The object handed to the DirectX Shader Compiler for `#include`: engine
// includes come from the resolver, others from the library's own handler,
// and either is expanded when it declares an effect, so its `#line` and
// `#error` lines name the included file. Lives on the stack of one compile.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Shaders/Dxc/DxcApi.h"
#include "Foundation/Shaders/EffectLibrary.h"
#include "Foundation/Shaders/IncludeResolver.h"

namespace foundation::shaders::dxc
{

class EngineIncludeHandler final : public IDxcIncludeHandler
{
public:
    EngineIncludeHandler(IDxcUtils* utils, IShaderIncludeResolver* resolver, IDxcIncludeHandler* defaultHandler,
                         core::Span<ShaderEffectRegister const> registers = {}) noexcept
        : m_utils(utils), m_resolver(resolver), m_defaultHandler(defaultHandler), m_registers(registers)
    {
    }

    HRESULT QueryInterface(Guid const& iid, void** object) override;
    ULONG AddRef() override { return ++m_references; }
    // Never below 0, and the handler never deletes itself.
    ULONG Release() override { return m_references == 0 ? 0 : --m_references; }
    HRESULT LoadSource(LPCWSTR fileName, IDxcBlob** includeSource) override;

    // A blob of the text, expanded first when it holds an effect block.
    HRESULT Serve(StringView text, StringView fileName, IDxcBlob** out);

    ULONG References() const noexcept { return m_references; }

private:
    IDxcUtils* m_utils;
    IShaderIncludeResolver* m_resolver;
    IDxcIncludeHandler* m_defaultHandler;
    core::Span<ShaderEffectRegister const> m_registers;
    ULONG m_references = 1;
};

// Surrogate pairs combine; a lone surrogate is encoded as its own value.
String WideToUtf8(LPCWSTR text);
// Code point by code point; a byte that cannot start a sequence, or a
// sequence cut short, becomes U+FFFD. The result is NUL-terminated.
void Utf8ToWide(StringView text, core::Array<wchar_t>& out);

} // namespace foundation::shaders::dxc
