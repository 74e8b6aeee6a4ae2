// The device's own pipeline cache: every pipeline made without a cache of its
// own goes through it, so a later run finds what this one built.
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Rhi/Vulkan/VkPipelineCacheFile.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

#include <cstring>

namespace foundation::rhi::vk
{

namespace
{
// Both open and close build the identity here from the adapter's properties, so the file written
// at close carries the same identity the next open passes to the reader.
PipelineCacheIdentity IdentityOf(VkPhysicalDeviceProperties const& properties) noexcept
{
    PipelineCacheIdentity identity;
    identity.vendorId = properties.vendorID;
    identity.deviceId = properties.deviceID;
    identity.driverVersion = properties.driverVersion;
    std::memcpy(identity.uuid, properties.pipelineCacheUUID, sizeof identity.uuid);
    return identity;
}
} // namespace

// Without a path, or with a cache already open, this does nothing. On failure m_pipelineCache
// stays null, which closePipelineCache takes as nothing to save.
void VkDeviceImpl::openPipelineCache()
{
    StringView const path = m_adapter->pipelineCacheFile();
    if (path.Size() == 0 || m_pipelineCache != nullptr)
        return;
    core::Array<u8> const seed = ReadPipelineCacheFile(path, IdentityOf(m_adapter->properties()), m_allocator);
    PipelineCacheDesc desc;
    // This is only a view, so seed has to outlive the init call that reads it.
    desc.initialData = Span<u8 const>(seed.Data(), seed.Size());
    auto* cache = m_allocator.New<VkPipelineCacheImpl>();
    if (cache->init(m_device, desc) != 0)
    {
        // A driver that refuses the seed still gets an empty cache.
        cache->cleanup(m_device);
        desc.initialData = {};
        // With an empty seed the first init already tried an empty cache, so there is no second
        // attempt.
        if (seed.Size() == 0 || cache->init(m_device, desc) != 0)
        {
            cache->cleanup(m_device);
            m_allocator.Delete(cache);
            return;
        }
    }
    m_pipelineCache = cache;
    m_pipelineCacheFile = core::BasicString<char8_t>(path);
    // Size and hash describe the seed even if the driver refused it. After a refused 4096-byte
    // seed, a 900-byte blob at close differs in size and replaces the file.
    m_pipelineCacheSeedSize = seed.Size();
    m_pipelineCacheSeedHash = HashPipelineCacheBlob(Span<u8 const>(seed.Data(), seed.Size()));
}

void VkDeviceImpl::closePipelineCache()
{
    if (m_pipelineCache == nullptr)
        return;
    auto* cache = static_cast<VkPipelineCacheImpl*>(m_pipelineCache);
    core::Array<u8> blob(m_allocator);
    blob.Resize(cache->GetDataSize());
    bool const read = blob.Size() != 0 && cache->GetData(Span<u8>(blob.Data(), blob.Size())) == ErrorCode::Ok;
    Span<u8 const> const bytes(blob.Data(), blob.Size());
    // The hash is computed only when the sizes match; an unchanged blob skips the write.
    if (read && (bytes.Size() != m_pipelineCacheSeedSize || HashPipelineCacheBlob(bytes) != m_pipelineCacheSeedHash))
    {
        core::Array<u8> const file = WrapPipelineCacheBlob(IdentityOf(m_adapter->properties()), bytes, m_allocator);
        if (!WritePipelineCacheFile(m_pipelineCacheFile.View(), Span<u8 const>(file.Data(), file.Size())))
            LogWarningf("[RHI] pipeline cache '%s' could not be written",
                        reinterpret_cast<char const*>(m_pipelineCacheFile.CStr()));
    }
    // A failed write only logs, so the cache is released either way.
    cache->cleanup(m_device);
    m_allocator.Delete(cache);
    // Null makes a second close a no-op and lets openPipelineCache run again.
    m_pipelineCache = nullptr;
}

} // namespace foundation::rhi::vk
