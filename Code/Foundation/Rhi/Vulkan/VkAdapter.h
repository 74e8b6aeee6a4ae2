#pragma once
// One physical device as the back end sees it: what it can do, read once,
// and the choices the device makes from that (queue families, memory types).
// Internal to the Vulkan back end and its tests.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkAdapterImpl final : public Adapter
{
public:
    VkAdapterImpl(VkInstance instance, VkPhysicalDevice physicalDevice, bool validationEnabled,
                  core::IAllocator& allocator);

    void GetInfo(AdapterInfo& out) override;
    ErrorCode CreateDevice(DeviceDesc const& desc, Device*& out) override;

    // -1 when there is none.
    i32 findQueueFamily(QueueType type) const;
    // The first allowed type whose flags hold every wanted flag; -1 when none.
    i32 findMemoryType(u32 allowedTypeBits, u32 wantedFlags) const;
    u32 getMemoryFlags(MemoryLocation location) const;
    AdapterInfo::Features buildFeatures() const;

    VkPhysicalDevice physicalDevice() const noexcept { return m_physicalDevice; }
    VkInstance instance() const noexcept { return m_instance; }
    VkPhysicalDeviceProperties const& properties() const noexcept { return m_properties; }
    VkPhysicalDeviceFeatures const& features() const noexcept { return m_features; }
    VkPhysicalDeviceMemoryProperties const& memoryProperties() const noexcept { return m_memoryProperties; }
    core::Array<VkQueueFamilyProperties> const& queueFamilies() const noexcept { return m_queueFamilies; }
    core::IAllocator& allocator() const noexcept { return *m_allocator; }
    bool validationEnabled() const noexcept { return m_validationEnabled; }
    // Where devices made from this adapter keep their pipeline cache; empty for none.
    void setPipelineCacheFile(StringView path) { m_pipelineCacheFile = core::BasicString<char8_t>(path); }
    StringView pipelineCacheFile() const noexcept { return m_pipelineCacheFile.View(); }

    // What the device can turn on, each checked against what it lists.
    bool descriptorIndexing = false;
    bool meshShader = false;
    bool rayTracing = false;
    bool memoryBudget = false;
    bool swapchainMutableFormat = false;
    // Null when neither calibrated-timestamps extension is usable.
    char const* calibratedTimestampsExtension = nullptr;
    VkTimeDomainEXT hostTimeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;

private:
    void readDescriptorIndexingSupport();
    void readCalibrationSupport();

    core::IAllocator* m_allocator;
    VkInstance m_instance;
    VkPhysicalDevice m_physicalDevice;
    bool m_validationEnabled;
    VkPhysicalDeviceProperties m_properties{};
    VkPhysicalDeviceFeatures m_features{};
    VkPhysicalDeviceMemoryProperties m_memoryProperties{};
    core::Array<VkQueueFamilyProperties> m_queueFamilies;
    core::BasicString<char8_t> m_pipelineCacheFile;
    // Read with meshShader only.
    VkPhysicalDeviceMeshShaderPropertiesEXT m_meshProperties{};
};

} // namespace foundation::rhi::vk
