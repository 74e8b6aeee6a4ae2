#pragma once
// The device's pipeline cache as a file between runs: the driver's blob behind
// a header naming the device and driver it came from, its size and a hash, so
// a blob from another driver, a cut file or a damaged one never reaches the
// driver. Internal to the Vulkan back end and its tests.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::rhi::vk
{

// Who made a blob: the physical device's ids, driver version and cache UUID.
struct PipelineCacheIdentity
{
    core::u32 vendorId = 0;
    core::u32 deviceId = 0;
    core::u32 driverVersion = 0;
    core::u8 uuid[16] = {};
};

// The hash the file keeps of a blob.
core::u64 HashPipelineCacheBlob(core::Span<core::u8 const> blob) noexcept;

// The file's bytes for `blob`.
core::Array<core::u8> WrapPipelineCacheBlob(PipelineCacheIdentity const& identity, core::Span<core::u8 const> blob,
                                      core::IAllocator& allocator);

// The blob inside `file` when the header, the identity, the size, the hash and
// the driver's own blob header all agree; otherwise empty with `reason` set
// to a short text for the warning.
core::Span<core::u8 const> UnwrapPipelineCacheBlob(core::Span<core::u8 const> file, PipelineCacheIdentity const& identity,
                                       char const*& reason) noexcept;

// The blob kept in `path`; empty when there is no file (silently) or when it
// does not check out (with a warning naming the file and why).
core::Array<core::u8> ReadPipelineCacheFile(core::StringView path, PipelineCacheIdentity const& identity,
                                      core::IAllocator& allocator);

// Writes beside the file and renames over it, making missing folders first, so
// a run that ends halfway leaves the old file or none. False when it could not.
bool WritePipelineCacheFile(core::StringView path, core::Span<core::u8 const> bytes);

} // namespace foundation::rhi::vk
