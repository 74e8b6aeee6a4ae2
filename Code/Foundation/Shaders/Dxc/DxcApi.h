#pragma once
// The DirectX Shader Compiler's interfaces as this engine calls them,
// declared here from the library's published behaviour (no header of the
// library is used). The layout is COM's: IUnknown's three slots, then each
// interface's methods in order (the library's releases from 1.7.2207 on have
// no virtual destructor on Linux either); wide strings are wchar_t (32-bit)
// texts. Objects are released through Release, never deleted.
#include <cstddef>
#include <cstdint>

namespace foundation::shaders::dxc
{

using HRESULT = std::int32_t;
using ULONG = unsigned long;
using BOOL = int;
using UINT32 = std::uint32_t;
using LPCWSTR = wchar_t const*;

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr UINT32 kCodePageUtf8 = 65001;

constexpr bool Succeeded(HRESULT result) noexcept
{
    return result >= 0;
}

struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend bool operator==(Guid const& a, Guid const& b) noexcept
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};

inline constexpr Guid kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kClsidCompiler = {0x73e22d93, 0xe6ce, 0x47f3, {0xb5, 0xbf, 0xf0, 0x66, 0x4f, 0x39, 0xc1, 0xb0}};
inline constexpr Guid kClsidUtils = {0x6245d6af, 0x66e0, 0x48fd, {0x80, 0xb4, 0x4d, 0x27, 0x17, 0x96, 0x74, 0x8c}};
inline constexpr Guid kIidCompiler3 = {0x228b4687, 0x5a6a, 0x4730, {0x90, 0x0c, 0x97, 0x02, 0xb2, 0x20, 0x3f, 0x54}};
inline constexpr Guid kIidUtils = {0x4605c4cb, 0x2019, 0x492a, {0xad, 0xa4, 0x65, 0xf2, 0x0b, 0xb7, 0xd6, 0x7f}};
inline constexpr Guid kIidResult = {0x58346cda, 0xdde7, 0x4497, {0x94, 0x61, 0x6f, 0x87, 0xaf, 0x5e, 0x06, 0x59}};
inline constexpr Guid kIidIncludeHandler = {0x7f61fc7d, 0x950d, 0x467f, {0xb3, 0xe3, 0x3c, 0x02, 0xfb, 0x49, 0x18, 0x7c}};
inline constexpr Guid kIidBlob = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};
inline constexpr Guid kIidBlobUtf8 = {0x3da636c9, 0xba71, 0x4024, {0xa3, 0x01, 0x30, 0xcb, 0xf1, 0x25, 0x30, 0x5b}};

// Output kinds of a compile result.
inline constexpr UINT32 kOutObject = 1;
inline constexpr UINT32 kOutErrors = 2;

struct IUnknown
{
    virtual HRESULT QueryInterface(Guid const& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDxcBlob : IUnknown
{
    virtual void* GetBufferPointer() = 0;
    virtual std::size_t GetBufferSize() = 0;
};

struct IDxcBlobEncoding : IDxcBlob
{
    virtual HRESULT GetEncoding(BOOL* known, UINT32* codePage) = 0;
};

struct IDxcBlobUtf8 : IDxcBlobEncoding
{
    virtual char const* GetStringPointer() = 0;
    virtual std::size_t GetStringLength() = 0;
};

struct IDxcIncludeHandler : IUnknown
{
    virtual HRESULT LoadSource(LPCWSTR fileName, IDxcBlob** includeSource) = 0;
};

struct DxcBuffer
{
    void const* ptr;
    std::size_t size;
    unsigned encoding;
};

struct IDxcUtils : IUnknown
{
    virtual HRESULT CreateBlobFromBlob(IDxcBlob* blob, UINT32 offset, UINT32 length, IDxcBlob** result) = 0;
    virtual HRESULT CreateBlobFromPinned(void const* data, UINT32 size, UINT32 codePage,
                                         IDxcBlobEncoding** blob) = 0;
    virtual HRESULT MoveToBlob(void const* data, void* memoryAllocator, UINT32 size, UINT32 codePage,
                               IDxcBlobEncoding** blob) = 0;
    // Copies the data.
    virtual HRESULT CreateBlob(void const* data, UINT32 size, UINT32 codePage, IDxcBlobEncoding** blob) = 0;
    virtual HRESULT LoadFile(LPCWSTR fileName, UINT32* codePage, IDxcBlobEncoding** blob) = 0;
    virtual HRESULT CreateReadOnlyStreamFromBlob(IDxcBlob* blob, void** stream) = 0;
    virtual HRESULT CreateDefaultIncludeHandler(IDxcIncludeHandler** result) = 0;
};

struct IDxcOperationResult : IUnknown
{
    virtual HRESULT GetStatus(HRESULT* status) = 0;
    virtual HRESULT GetResult(IDxcBlob** result) = 0;
    virtual HRESULT GetErrorBuffer(IDxcBlobEncoding** errors) = 0;
};

struct IDxcResult : IDxcOperationResult
{
    virtual BOOL HasOutput(UINT32 kind) = 0;
    virtual HRESULT GetOutput(UINT32 kind, Guid const& iid, void** object, IUnknown** outputName) = 0;
};

struct IDxcCompiler3 : IUnknown
{
    virtual HRESULT Compile(DxcBuffer const* source, LPCWSTR* arguments, UINT32 argumentCount,
                            IDxcIncludeHandler* includeHandler, Guid const& iid, void** result) = 0;
};

using DxcCreateInstanceProc = HRESULT (*)(Guid const& clsid, Guid const& iid, void** object);

} // namespace foundation::shaders::dxc
