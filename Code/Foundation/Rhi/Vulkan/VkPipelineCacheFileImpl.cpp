/*
 * Packs the driver's pipeline cache blob behind a 52-byte header, and checks that header and the
 * blob before giving the blob back. WrapPipelineCacheBlob and UnwrapPipelineCacheBlob work on
 * bytes in memory and must agree on every offset; ReadPipelineCacheFile and WritePipelineCacheFile
 * add the file access. Writing adds no header, so the bytes have to come from
 * WrapPipelineCacheBlob for a later read to accept them.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkPipelineCacheFile.h"

#include <cstring>
#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

namespace
{

using core::u32;
using core::u64;
using core::u8;
using core::usize;

constexpr u8 kMagic[4] = {'Q', 'V', 'P', 'C'};
// Has to change whenever the header's layout does, so that files in the old layout are turned
// away.
constexpr u32 kFormatVersion = 1;
// Magic, format version, vendor, device, driver version, UUID, blob size, hash.
constexpr usize kHeaderSize = 4 + 4 + 4 + 4 + 4 + 16 + 8 + 8;
// The driver's own blob header (VkPipelineCacheHeaderVersionOne).
constexpr usize kDriverHeaderSize = 32;
// A blob this large is not a pipeline cache of this program.
constexpr u64 kMaxFileSize = u64(256) << 20;

// Least significant byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01. Get32 reverses it.
void Put32(u8* at, u32 value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = u8(value >> (8 * i));
}

void Put64(u8* at, u64 value) noexcept
{
    for (int i = 0; i < 8; ++i)
        at[i] = u8(value >> (8 * i));
}

u32 Get32(u8 const* at) noexcept
{
    u32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= u32(at[i]) << (8 * i);
    return value;
}

u64 Get64(u8 const* at) noexcept
{
    u64 value = 0;
    // The byte is widened before the shift; shifting a promoted int by 32 or more would be
    // undefined.
    for (int i = 0; i < 8; ++i)
        value |= u64(at[i]) << (8 * i);
    return value;
}

char const* CText(core::String const& text) noexcept
{
    return reinterpret_cast<char const*>(text.CStr());
}

} // namespace

u64 HashPipelineCacheBlob(core::Span<u8 const> blob) noexcept
{
    // Covers the blob only; the header's fields are compared one by one instead.
    return core::Fnv1a64(blob.Data(), blob.Size());
}

core::Array<u8> WrapPipelineCacheBlob(PipelineCacheIdentity const& identity, core::Span<u8 const> blob,
                                      core::IAllocator& allocator)
{
    core::Array<u8> file(allocator);
    file.Resize(kHeaderSize + blob.Size());
    u8* at = file.Data();
    std::memcpy(at, kMagic, 4);
    Put32(at + 4, kFormatVersion);
    Put32(at + 8, identity.vendorId);
    Put32(at + 12, identity.deviceId);
    Put32(at + 16, identity.driverVersion);
    std::memcpy(at + 20, identity.uuid, 16);
    // The size sits at 36, after the 16 UUID bytes that start at 20, and the hash at 44, which
    // puts the blob at 52.
    Put64(at + 36, blob.Size());
    Put64(at + 44, HashPipelineCacheBlob(blob));
    if (blob.Size() != 0)
        std::memcpy(at + kHeaderSize, blob.Data(), blob.Size());
    return file;
}

core::Span<u8 const> UnwrapPipelineCacheBlob(core::Span<u8 const> file, PipelineCacheIdentity const& identity,
                                             char const*& reason) noexcept
{
    reason = nullptr;
    u8 const* at = file.Data();
    // The size test comes first, so every header read further down this chain stays inside the
    // file. Each reason is a string literal and remains valid after the return.
    if (file.Size() < kHeaderSize || std::memcmp(at, kMagic, 4) != 0)
        reason = "not a pipeline cache file";
    else if (Get32(at + 4) != kFormatVersion)
        reason = "written by another version";
    else if (Get32(at + 8) != identity.vendorId || Get32(at + 12) != identity.deviceId ||
             std::memcmp(at + 20, identity.uuid, 16) != 0)
        reason = "made on another device";
    else if (Get32(at + 16) != identity.driverVersion)
        reason = "made by another driver version";
    else if (Get64(at + 36) != file.Size() - kHeaderSize)
        reason = "its size does not match";
    // Leaves before the blob is hashed when the header has already failed.
    if (reason != nullptr)
        return {};
    // A view into file, not a copy, so the result is usable only while the file's bytes live. A
    // 1052-byte file gives a 1000-byte blob.
    core::Span<u8 const> const blob(at + kHeaderSize, file.Size() - kHeaderSize);
    if (HashPipelineCacheBlob(blob) != Get64(at + 44))
        reason = "damaged";
    else if (blob.Size() < kDriverHeaderSize || Get32(blob.Data()) < kDriverHeaderSize ||
             Get32(blob.Data()) > blob.Size() || Get32(blob.Data() + 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE ||
             Get32(blob.Data() + 8) != identity.vendorId || Get32(blob.Data() + 12) != identity.deviceId ||
             std::memcmp(blob.Data() + 16, identity.uuid, 16) != 0)
        reason = "the driver's header does not match";
    if (reason != nullptr)
        return {};
    // At least 32 bytes long, so an empty span means rejection. A wrapped empty blob is therefore
    // refused here.
    return blob;
}

core::Array<u8> ReadPipelineCacheFile(core::StringView path, PipelineCacheIdentity const& identity,
                                      core::IAllocator& allocator)
{
    core::Array<u8> blob(allocator);
    core::String const name(path);
    if (!core::sys::FileExists(CText(name)))
        return blob;
    char const* reason = nullptr;
    core::Array<u8> file(allocator);
    int64_t const handle = core::sys::FileOpen(CText(name), core::sys::FileMode::Read);
    // A failed open also becomes -1, so one test below covers both failures.
    int64_t const size = handle != core::sys::kInvalidFile ? core::sys::FileSize(handle) : -1;
    if (size < 0)
        reason = "it cannot be read";
    else if (u64(size) > kMaxFileSize)
        reason = "it is too large";
    else
    {
        file.Resize(usize(size));
        // A short read counts as a failure. An empty file skips the read and is then rejected by
        // UnwrapPipelineCacheBlob.
        if (size > 0 && core::sys::FileRead(handle, file.Data(), u64(size)) != size)
            reason = "it cannot be read";
    }
    // Reached on every path after the open, including the failed ones, so the handle is not
    // leaked.
    if (handle != core::sys::kInvalidFile)
        core::sys::FileClose(handle);
    core::Span<u8 const> found;
    if (reason == nullptr)
        found = UnwrapPipelineCacheBlob(file, identity, reason);
    if (reason != nullptr)
    {
        LogWarningf("[RHI] pipeline cache '%s' ignored: %s", CText(name), reason);
        return blob;
    }
    // The copy is needed because found points into file, which is freed on return.
    blob.Resize(found.Size());
    std::memcpy(blob.Data(), found.Data(), found.Size());
    return blob;
}

bool WritePipelineCacheFile(core::StringView path, core::Span<u8 const> bytes)
{
    // Every error code becomes false, so the caller learns that the write failed but not why.
    return core::WriteCacheFile(path, {reinterpret_cast<std::byte const*>(bytes.Data()), bytes.Size()},
                                core::DefaultAllocator()) == core::ErrorCode::Ok;
}

} // namespace foundation::rhi::vk
