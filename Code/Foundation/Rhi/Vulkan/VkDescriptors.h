#pragma once
// Bind group layouts, bind groups and pipeline layouts as descriptor set
// layouts, sets and pipeline layouts. HLSL register classes b, t, u and s
// land in separate binding ranges of one set through the binding shifts.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// Elements of every bindless array.
inline constexpr u32 kBindlessDescriptorCount = 16384;

struct BindingShifts
{
    u32 constantBuffer = 0;
    u32 shaderResource = 100;
    u32 unorderedAccess = 200;
    u32 sampler = 300;

    u32 apply(BindingType type, u32 binding) const noexcept;
};

VkDescriptorType toVkDescriptorType(BindingType type, bool hasDynamicOffset) noexcept;
VkShaderStageFlags toVkShaderStages(ShaderStage stages) noexcept;
bool isBindlessType(BindingType type) noexcept;
// The layout entry a bindless update writes into; null when the update names
// no bindless entry of the layout or an element at or past the array's end.
BindGroupLayoutEntry const* bindlessUpdateTarget(Span<BindGroupLayoutEntry const> layoutEntries,
                                                 BindlessUpdateEntry const& update) noexcept;

// Sets come from a growing list of fixed-size pools; sets are freed one by one.
class VkDescriptorPoolManager
{
public:
    VkDescriptorPoolManager(VkDevice device, u32 setsPerPool, bool poolAccelStructs, core::IAllocator& allocator);

    // 0 with the set in lastAllocatedSet() and its pool in `pool`; 1 on failure.
    // Sets of update-after-bind layouts come only from update-after-bind pools.
    u32 allocate(VkDescriptorSetLayout layout, VkDescriptorPool& pool, bool bindless, u32 variableCount);
    void free(VkDescriptorPool pool, VkDescriptorSet set);
    void Destroy();

    VkDescriptorSet lastAllocatedSet() const noexcept { return m_lastSet; }
    usize poolCount() const noexcept { return m_pools.Size(); }

private:
    struct Pool
    {
        VkDescriptorPool handle = VK_NULL_HANDLE;
        bool bindless = false;
    };
    bool tryAllocate(VkDescriptorPool pool, VkDescriptorSetAllocateInfo const& info);
    VkDescriptorPool createPool(bool bindless);

    VkDevice m_device;
    core::Array<Pool> m_pools;
    u32 m_setsPerPool;
    bool m_poolAccelStructs;
    VkDescriptorSet m_lastSet = VK_NULL_HANDLE;
};

class VkBindGroupLayoutImpl final : public BindGroupLayout
{
public:
    explicit VkBindGroupLayoutImpl(core::IAllocator& allocator) : m_entries(allocator) {}

    // 0 success, 1 failure.
    int init(VkDevice device, BindGroupLayoutDesc const& desc, BindingShifts const& shifts);
    void cleanup(VkDevice device);

    Span<BindGroupLayoutEntry const> Entries() const override
    {
        return Span<BindGroupLayoutEntry const>(m_entries.Data(), m_entries.Size());
    }
    VkDescriptorSetLayout handle() const noexcept { return m_layout; }
    bool hasBindless() const noexcept { return m_hasBindless; }
    u32 bindlessCount() const noexcept { return m_bindlessCount; }
    // The highest binding is a bindless array whose size each set chooses.
    bool hasVariableCount() const noexcept { return m_variableCount; }
    core::IAllocator& allocator() const noexcept { return m_entries.GetAllocator(); }

private:
    VkDescriptorSetLayout m_layout = VK_NULL_HANDLE;
    bool m_variableCount = false;
    core::Array<BindGroupLayoutEntry> m_entries;
    bool m_hasBindless = false;
    u32 m_bindlessCount = 0;
};

class VkBindGroupImpl final : public BindGroup
{
public:
    int init(VkDevice device, VkDescriptorPoolManager* pools, BindGroupDesc const& desc, BindingShifts const& shifts);
    void writeDescriptors(VkDevice device, BindGroupDesc const& desc);
    // Elements at or past the array's end are ignored.
    void UpdateBindless(Span<BindlessUpdateEntry const> entries) override;
    void cleanup(VkDevice device, VkDescriptorPoolManager* pools);

    BindGroupLayout* Layout() override { return m_layout; }
    VkDescriptorSet handle() const noexcept { return m_set; }
    VkDescriptorPool pool() const noexcept { return m_pool; }

private:
    VkDevice m_device = VK_NULL_HANDLE;
    VkDescriptorSet m_set = VK_NULL_HANDLE;
    VkDescriptorPool m_pool = VK_NULL_HANDLE;
    VkBindGroupLayoutImpl* m_layout = nullptr;
    BindingShifts m_shifts;
};

class VkPipelineLayoutImpl final : public PipelineLayout
{
public:
    int init(VkDevice device, PipelineLayoutDesc const& desc);
    void cleanup(VkDevice device);
    VkPipelineLayout handle() const noexcept { return m_layout; }

private:
    VkPipelineLayout m_layout = VK_NULL_HANDLE;
};

} // namespace foundation::rhi::vk
