/*
 * Answers the compiler's request for an include with a blob of UTF-8 text. LoadSource converts and
 * normalizes the name, then takes the text from exactly one source: the resolver if one is set,
 * otherwise the default handler. Resolver text always passes through Serve, which expands effects
 * and builds a new blob; a default handler's blob does so only if it holds an effect. Two
 * conversions between wide and UTF-8 text complete the code.
 */
#include "Foundation/Shaders/Dxc/EngineIncludeHandler.h"

#include "Foundation/Shaders/Compiler.h"
#include "Foundation/Shaders/CompilerBackend.h"

namespace foundation::shaders::dxc
{

HRESULT EngineIncludeHandler::QueryInterface(Guid const& iid, void** object)
{
    if (object == nullptr)
        return kPointer;
    if (iid == kIidUnknown || iid == kIidIncludeHandler)
    {
        *object = static_cast<IDxcIncludeHandler*>(this);
        AddRef();
        return kOk;
    }
    *object = nullptr;
    return kNoInterface;
}

HRESULT EngineIncludeHandler::LoadSource(LPCWSTR fileName, IDxcBlob** includeSource)
{
    if (includeSource == nullptr)
        return kPointer;
    *includeSource = nullptr;
    String const name = NormalizeIncludeName(WideToUtf8(fileName));
    // A set resolver has the last word: when it misses a name, the result is kFileNotFound and the
    // default handler is not asked.
    if (m_resolver != nullptr)
    {
        String text;
        if (!m_resolver->LoadInclude(name, text))
            return kFileNotFound;
        return Serve(text, name, includeSource);
    }
    if (m_defaultHandler == nullptr)
        return kFileNotFound;
    IDxcBlob* blob = nullptr;
    HRESULT const loaded = m_defaultHandler->LoadSource(fileName, &blob);
    if (!Succeeded(loaded))
        return loaded;
    if (blob == nullptr)
        return kFileNotFound;
    StringView bytes(static_cast<char8_t const*>(blob->GetBufferPointer()), blob->GetBufferSize());
    if (bytes.Size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes = bytes.SubStr(3, bytes.Size() - 3);
    // Without an effect the blob goes out as loaded, byte order mark included, and its reference
    // passes to the caller, hence no Release here.
    if (!HasShaderEffect(bytes))
    {
        *includeSource = blob;
        return kOk;
    }
    HRESULT const served = Serve(bytes, name, includeSource);
    // Released only after Serve, because `bytes` views this blob's memory.
    blob->Release();
    return served;
}

HRESULT EngineIncludeHandler::Serve(StringView text, StringView fileName, IDxcBlob** out)
{
    String expanded;
    // `text` may now view `expanded`, which has to outlive the CreateBlob call that copies it.
    if (shaders::detail::ExpandIncludeText(text, fileName, m_registers, expanded))
        text = expanded.View();
    IDxcBlobEncoding* blob = nullptr;
    HRESULT const created = m_utils->CreateBlob(text.Data(), static_cast<UINT32>(text.Size()), kCodePageUtf8, &blob);
    if (!Succeeded(created))
        return created;
    if (blob == nullptr)
        return kFail;
    *out = blob;
    return kOk;
}

String WideToUtf8(LPCWSTR text)
{
    String out;
    if (text == nullptr)
        return out;
    for (usize i = 0; text[i] != 0; ++i)
    {
        u32 codePoint = static_cast<u32>(text[i]);
        u32 const next = static_cast<u32>(text[i + 1]);
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. For the last unit `next` is the
            // terminator, so no pair forms.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        core::AppendUtf8(out, codePoint);
    }
    return out;
}

void Utf8ToWide(StringView text, core::Array<wchar_t>& out)
{
    u8 const* bytes = reinterpret_cast<u8 const*>(text.Data());
    usize const size = text.Size();
    for (usize i = 0; i < size;)
    {
        u8 const lead = bytes[i];
        usize length = 0;
        u32 codePoint = 0;
        if (lead < 0x80)
            length = 1, codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, codePoint = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, codePoint = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, codePoint = lead & 0x07;
        // A continuation byte as lead matches no branch and leaves length 0.
        bool valid = length != 0 && i + length <= size;
        for (usize k = 1; valid && k < length; ++k)
        {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            // E2 82 AC: 0x2, then 0x82, then 0x20AC.
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        if (!valid)
        {
            out.PushBack(static_cast<wchar_t>(0xFFFD));
            // Skips one byte only, so E2 82 41 yields U+FFFD twice and then 'A'.
            ++i;
            continue;
        }
        out.PushBack(static_cast<wchar_t>(codePoint));
        i += length;
    }
    // The terminator counts in the array's size.
    out.PushBack(0);
}

} // namespace foundation::shaders::dxc
