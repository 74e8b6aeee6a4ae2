// A stand-in for the DirectX Shader Compiler library, for the tests of the
// compiler's loading and calling path on machines without the library. It
// implements the interfaces as the engine declares them and records what
// the engine handed over. Compile:
// - serves every `#include "name"` line through the include handler and
//   appends what it got to the recorded include texts;
// - a source containing "HRESULT_FAIL" fails the call itself;
// - one containing "#error" fails with that line as its errors;
// - anything else succeeds with the object "SPIRV" + the source size, and
//   the warning "fake: warning".
#include "FakeDxcRecord.h"
#include "Foundation/Shaders/Dxc/DxcApi.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace foundation::shaders::dxc;

namespace
{

// Counts the objects of all Counted classes that exist right now, so a value above its start once
// a caller has let go of its pointers means a lost Release.
std::atomic<int> g_live{0};

using Record = foundation::shaders::testing::FakeDxcRecord;
// Compile starts this one record anew and fills it without a lock, so Compile calls must not
// overlap and a reader must wait until the call is over.
Record g_record;

// Turns each wide character, taken as one whole code point, into UTF-8; null gives an empty
// string. U+00E9 becomes two bytes: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string Narrow(LPCWSTR text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
    {
        char32_t const c = static_cast<char32_t>(*text);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

template <class Interface>
class Counted : public Interface
{
public:
    Counted() { ++g_live; }
    // Virtual because Release deletes through this base: the strings of Blob and Result are freed
    // only if the derived destructor runs.
    virtual ~Counted() { --g_live; }
    // The identifier is not looked at: the answer is the object itself, with one more reference
    // that the caller has to release.
    HRESULT QueryInterface(Guid const&, void** object) override
    {
        *object = this;
        AddRef();
        return kOk;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        // Kept in a local because the member is gone after "delete this".
        ULONG const left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1, the reference of whoever receives the new object through an out parameter; that
    // is why no creating method calls AddRef.
    ULONG m_references = 1;
};

// Owns its bytes, so the pointers it hands out hold until the last Release. The length leaves out
// the terminating zero that c_str adds.
class Blob final : public Counted<IDxcBlobUtf8>
{
public:
    explicit Blob(std::string bytes) : m_bytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    std::size_t GetBufferSize() override { return m_bytes.size(); }
    HRESULT GetEncoding(BOOL* known, UINT32* codePage) override
    {
        *known = 1;
        *codePage = kCodePageUtf8;
        return kOk;
    }
    char const* GetStringPointer() override { return m_bytes.c_str(); }
    std::size_t GetStringLength() override { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// Serves "default.hlsli" and "effect.hlsli" (the latter declaring an effect,
// after a byte-order mark); everything else is missing.
class DefaultHandler final : public Counted<IDxcIncludeHandler>
{
public:
    // Compares the whole name, so a path before it is a miss. A miss leaves *out alone; the caller
    // has to set it to null beforehand to tell the cases apart.
    HRESULT LoadSource(LPCWSTR fileName, IDxcBlob** out) override
    {
        std::string const name = Narrow(fileName);
        if (name == "default.hlsli")
            *out = new Blob("float4 fromDefault;\n");
        else if (name == "effect.hlsli")
            *out = new Blob("\xEF\xBB\xBF"
                            "effect Glow : EMISSIVE\n{\n    float on (gate);\n}\n");
        else
            return kFileNotFound;
        return kOk;
    }
};

// Keeps the outcome of the compilation apart from that of the calls: GetStatus returns kOk even
// when the status it writes is kFail.
class Result final : public Counted<IDxcResult>
{
public:
    Result(HRESULT status, std::string errors, std::string object)
        : m_status(status), m_errors(std::move(errors)), m_object(std::move(object))
    {
    }
    HRESULT GetStatus(HRESULT* status) override
    {
        *status = m_status;
        return kOk;
    }
    HRESULT GetResult(IDxcBlob** result) override
    {
        *result = nullptr;
        return kFail;
    }
    HRESULT GetErrorBuffer(IDxcBlobEncoding** errors) override
    {
        *errors = nullptr;
        return kFail;
    }
    BOOL HasOutput(UINT32 kind) override { return kind == kOutErrors || kind == kOutObject; }
    // Each call makes a new blob that the caller owns. An empty object gives kOk with a null
    // pointer, so the pointer has to be tested too. The cast before the void* fixes which
    // interface the address stands for.
    HRESULT GetOutput(UINT32 kind, Guid const&, void** object, IUnknown** name) override
    {
        if (name != nullptr)
            *name = nullptr;
        if (kind == kOutErrors)
            *object = static_cast<IDxcBlobUtf8*>(new Blob(m_errors));
        else if (kind == kOutObject && !m_object.empty())
            *object = static_cast<IDxcBlob*>(new Blob(m_object));
        else
            *object = nullptr;
        return kOk;
    }

private:
    HRESULT m_status;
    std::string m_errors;
    std::string m_object;
};

class Utils final : public Counted<IDxcUtils>
{
public:
    HRESULT CreateBlobFromBlob(IDxcBlob*, UINT32, UINT32, IDxcBlob**) override { return kFail; }
    HRESULT CreateBlobFromPinned(void const*, UINT32, UINT32, IDxcBlobEncoding**) override { return kFail; }
    HRESULT MoveToBlob(void const*, void*, UINT32, UINT32, IDxcBlobEncoding**) override { return kFail; }
    // Copies exactly size bytes, zeros among them included, so the caller's buffer may go away
    // afterwards.
    HRESULT CreateBlob(void const* data, UINT32 size, UINT32, IDxcBlobEncoding** blob) override
    {
        *blob = new Blob(std::string(static_cast<char const*>(data), size));
        return kOk;
    }
    HRESULT LoadFile(LPCWSTR, UINT32*, IDxcBlobEncoding**) override { return kFail; }
    HRESULT CreateReadOnlyStreamFromBlob(IDxcBlob*, void**) override { return kFail; }
    HRESULT CreateDefaultIncludeHandler(IDxcIncludeHandler** result) override
    {
        *result = new DefaultHandler();
        return kOk;
    }
};

class CompilerObject final : public Counted<IDxcCompiler3>
{
public:
    HRESULT Compile(DxcBuffer const* source, LPCWSTR* arguments, UINT32 count, IDxcIncludeHandler* includes,
                    Guid const&, void** result) override
    {
        // Cleared first, so nothing of an earlier call remains, and filled before the outcome is
        // chosen, so failing calls are recorded as well.
        g_record = Record{};
        for (UINT32 i = 0; i < count; ++i)
            g_record.arguments.push_back(Narrow(arguments[i]));
        g_record.source.assign(static_cast<char const*>(source->ptr), source->size);
        std::string const& text = g_record.source;
        // The opening text is 10 characters long, so the name starts at at + 10: for #include
        // "a.h" at 0 the closing quote is at 13 and the length is 13 - 0 - 10 = 3. Served text is
        // not searched for further includes.
        for (std::size_t at = text.find("#include \""); at != std::string::npos; at = text.find("#include \"", at + 1))
        {
            std::size_t const close = text.find('"', at + 10);
            std::string const name = text.substr(at + 10, close - at - 10);
            std::wstring wide(name.begin(), name.end());
            IDxcBlob* blob = nullptr;
            HRESULT const served = includes->LoadSource(wide.c_str(), &blob);
            // Recorded for misses too: includeResults has one entry per include line, includes
            // just one per served file.
            g_record.includeResults.push_back(served);
            if (blob != nullptr)
            {
                g_record.includes.emplace_back(static_cast<char const*>(blob->GetBufferPointer()),
                                               blob->GetBufferSize());
                blob->Release();
            }
        }
        if (text.find("HRESULT_FAIL") != std::string::npos)
            return kFail;
        // The message runs up to the line feed. Without one, find gives npos and substr stops at
        // the end of the text.
        std::size_t const error = text.find("#error");
        if (error != std::string::npos)
            *result = static_cast<IDxcResult*>(new Result(kFail, text.substr(error, text.find('\n', error) - error), ""));
        else
            *result = static_cast<IDxcResult*>(new Result(kOk, "fake: warning", "SPIRV" + std::to_string(text.size())));
        return kOk;
    }
};

} // namespace

// Both identifiers have to match. Another pair leaves *object untouched, so the return code must
// be checked before the pointer is used.
extern "C" __attribute__((visibility("default"))) HRESULT DxcCreateInstance(Guid const& clsid, Guid const& iid,
                                                                              void** object)
{
    if (clsid == kClsidCompiler && iid == kIidCompiler3)
        *object = static_cast<IDxcCompiler3*>(new CompilerObject());
    else if (clsid == kClsidUtils && iid == kIidUtils)
        *object = static_cast<IDxcUtils*>(new Utils());
    else
        return kNoInterface;
    return kOk;
}

// Points at the record itself, not a copy: the next Compile changes what the caller sees.
extern "C" __attribute__((visibility("default"))) Record const* FakeDxcLastCall()
{
    return &g_record;
}

extern "C" __attribute__((visibility("default"))) int FakeDxcLiveObjects()
{
    return g_live.load();
}
