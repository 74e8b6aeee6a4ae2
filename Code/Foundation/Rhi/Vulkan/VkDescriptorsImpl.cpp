/*
 * Turns binding descriptions into Vulkan set layouts, descriptor pools, descriptor sets and
 * pipeline layouts. A layout is built first and keeps its entries; a bind group then takes a set
 * for that layout from the pool manager and walks the same entries to write its resources.
 * Bindless arrays take their own path: flagged layouts, matching pools, and elements filled later
 * through UpdateBindless. Layouts and writes both run binding numbers through the shifts, so a
 * group must be made with the shifts its layout was made with. The init functions return 0 on
 * success.
 */
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"

#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

// Vulkan has one binding number space per set, while HLSL numbers its b, t, u and s registers
// separately, so each class is moved by its own shift to keep them from colliding. With
// shaderResource at 100 and sampler at 200, texture 3 becomes 103 and sampler 3 becomes 203. The
// SPIR-V has to be built with the same shifts, or its bindings will not meet the layout's.
u32 BindingShifts::apply(BindingType type, u32 binding) const noexcept
{
    switch (type)
    {
    case BindingType::UniformBuffer: return binding + constantBuffer;
    case BindingType::ReadOnlyStorageBuffer:
    case BindingType::SampledTexture:
    case BindingType::BindlessTextures:
    case BindingType::AccelStruct: return binding + shaderResource;
    case BindingType::StorageBuffer:
    // A read-only storage texture is still a storage image to Vulkan, so it moves with
    // unorderedAccess, although a read-only storage buffer moves with shaderResource.
    case BindingType::ReadOnlyStorageTexture:
    case BindingType::StorageTexture:
    case BindingType::BindlessStorageBuffers:
    case BindingType::BindlessStorageTextures: return binding + unorderedAccess;
    case BindingType::Sampler:
    case BindingType::ComparisonSampler:
    case BindingType::BindlessSamplers: return binding + sampler;
    }
    return binding;
}

// Both the layout and the writes take their descriptor type from here, because Vulkan requires the
// two to agree for a binding. The dynamic-offset flag matters for uniform and non-bindless storage
// buffers; images, samplers, acceleration structures and bindless buffers ignore it.
VkDescriptorType toVkDescriptorType(BindingType type, bool hasDynamicOffset) noexcept
{
    switch (type)
    {
    case BindingType::UniformBuffer:
        return hasDynamicOffset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Vulkan has no descriptor type for read-only storage buffers: that restriction is expressed
    // in the shader.
    case BindingType::ReadOnlyStorageBuffer:
    case BindingType::StorageBuffer:
        return hasDynamicOffset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case BindingType::SampledTexture:
    case BindingType::BindlessTextures: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingType::ReadOnlyStorageTexture:
    case BindingType::StorageTexture:
    case BindingType::BindlessStorageTextures: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case BindingType::Sampler:
    case BindingType::ComparisonSampler:
    case BindingType::BindlessSamplers: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case BindingType::BindlessStorageBuffers: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case BindingType::AccelStruct: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

VkShaderStageFlags toVkShaderStages(ShaderStage stages) noexcept
{
    // The index is the bit position in ShaderStage, so the order must follow that enum and the
    // loop bound must follow the table's length. Bits 0 and 1 (value 3) give VERTEX 0x1 | FRAGMENT
    // 0x10 = 0x11. Bits from 11 up are ignored, and an empty mask gives 0.
    static constexpr VkShaderStageFlagBits kStages[] = {
        VK_SHADER_STAGE_VERTEX_BIT,         VK_SHADER_STAGE_FRAGMENT_BIT,        VK_SHADER_STAGE_COMPUTE_BIT,
        VK_SHADER_STAGE_MESH_BIT_EXT,       VK_SHADER_STAGE_TASK_BIT_EXT,        VK_SHADER_STAGE_RAYGEN_BIT_KHR,
        VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,       VK_SHADER_STAGE_ANY_HIT_BIT_KHR,
        VK_SHADER_STAGE_INTERSECTION_BIT_KHR, VK_SHADER_STAGE_CALLABLE_BIT_KHR,
    };
    VkShaderStageFlags flags = 0;
    for (u32 bit = 0; bit < 11; ++bit)
    {
        if ((u32(stages) & (1u << bit)) != 0)
            flags |= kStages[bit];
    }
    return flags;
}

bool isBindlessType(BindingType type) noexcept
{
    // A range test, so it depends on enum order: a new bindless kind must be declared between
    // these two, and an ordinary kind must not be.
    return type >= BindingType::BindlessTextures && type <= BindingType::BindlessStorageTextures;
}

// Vets one update before UpdateBindless turns it into a Vulkan write; null means skip it. With
// arrays of 16,384 elements, arrayElement 16,383 is accepted and 16,384 is refused. The result
// points into the caller's layout entries, so it lives only as long as they do.
BindGroupLayoutEntry const* bindlessUpdateTarget(Span<BindGroupLayoutEntry const> layoutEntries,
                                                 BindlessUpdateEntry const& update) noexcept
{
    if (update.entryIndex >= layoutEntries.Size())
        return nullptr;
    BindGroupLayoutEntry const& entry = layoutEntries[update.entryIndex];
    // Writing past the array is undefined behaviour in the driver.
    if (!isBindlessType(entry.type) || update.arrayElement >= kBindlessDescriptorCount)
        return nullptr;
    return &entry;
}

// No pool is made here: the first allocate finds the list empty and creates one. Pass
// poolAccelStructs only when the acceleration-structure extension is enabled, since that
// descriptor type is not valid without it.
VkDescriptorPoolManager::VkDescriptorPoolManager(VkDevice device, u32 setsPerPool, bool poolAccelStructs,
                                                 core::IAllocator& allocator)
    : m_device(device), m_pools(allocator), m_setsPerPool(setsPerPool), m_poolAccelStructs(poolAccelStructs)
{
}

// A false result is no error in itself: the pool may just be full or fragmented, and allocate
// moves on to the next. The new set is handed over through m_lastSet, which keeps its former value
// on failure.
bool VkDescriptorPoolManager::tryAllocate(VkDescriptorPool pool, VkDescriptorSetAllocateInfo const& info)
{
    // Copied so that the caller can offer the same info to one pool after another.
    VkDescriptorSetAllocateInfo allocate = info;
    allocate.descriptorPool = pool;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(m_device, &allocate, &set) != VK_SUCCESS)
        return false;
    m_lastSet = set;
    return true;
}

VkDescriptorPool VkDescriptorPoolManager::createPool(bool bindless)
{
    u32 const n = m_setsPerPool;
    // Widens the types that bindless arrays use. With 256 sets per pool, a bindless pool holds 256
    // * 64 = 16,384 samplers and 65,536 sampled images, against 256 and 1,024 in a plain one. That
    // is room for one full bindless sampler array or four full texture arrays, so bindless pools
    // usually run out of descriptors long before they reach maxSets.
    u32 const wide = bindless ? 64 : 1;
    VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_SAMPLER, n * wide},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4 * n * wide},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, n * wide},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * n},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * n * wide},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, n},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, n},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4 * n * wide},
        {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, n},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, n},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, n},
        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, n},
    };
    VkDescriptorPoolCreateInfo create{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Lets free return a single set. Without this flag Vulkan only allows resetting the whole
    // pool.
    create.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    if (bindless)
        create.flags |= VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    create.maxSets = n;
    // The acceleration-structure entry sits last in the table so that a count of 11 leaves it out.
    // A new type must go before it, with both counts raised.
    create.poolSizeCount = m_poolAccelStructs ? 12 : 11;
    create.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(m_device, &create, nullptr, &pool) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    m_pools.PushBack(Pool{pool, bindless});
    return pool;
}

// Returns 0 with `pool` set, or 1 with `pool` untouched. The set itself is read through
// lastAllocatedSet. The caller must remember the pool, because free needs it.
u32 VkDescriptorPoolManager::allocate(VkDescriptorSetLayout layout, VkDescriptorPool& pool, bool bindless,
                                      u32 variableCount)
{
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSetVariableDescriptorCountAllocateInfo variable{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO};
    // Zero means the layout has no variable-sized binding. If it has one and this struct is left
    // out, Vulkan takes the count as zero and the array gets no elements.
    if (variableCount != 0)
    {
        variable.descriptorSetCount = 1;
        variable.pDescriptorCounts = &variableCount;
        info.pNext = &variable;
    }
    // First fit from the oldest pool, so room given back by free is used again before a new pool
    // is made. Plain sets may also land in a bindless pool, which Vulkan permits.
    for (usize i = 0; i < m_pools.Size(); ++i)
    {
        // Vulkan takes update-after-bind sets only from update-after-bind pools.
        if (bindless && !m_pools[i].bindless)
            continue;
        if (tryAllocate(m_pools[i].handle, info))
        {
            pool = m_pools[i].handle;
            return 0;
        }
    }
    // Reached when no existing pool could serve the request. The new pool stays in the list even
    // if this set cannot be allocated from it, so Destroy still releases it.
    VkDescriptorPool const created = createPool(bindless);
    if (created == VK_NULL_HANDLE || !tryAllocate(created, info))
        return 1;
    pool = created;
    return 0;
}

void VkDescriptorPoolManager::free(VkDescriptorPool pool, VkDescriptorSet set)
{
    vkFreeDescriptorSets(m_device, pool, 1, &set);
}

// Destroying a pool also frees its sets, so bind groups must not use theirs afterwards, and the
// GPU must have finished with them.
void VkDescriptorPoolManager::Destroy()
{
    for (usize i = 0; i < m_pools.Size(); ++i)
        vkDestroyDescriptorPool(m_device, m_pools[i].handle, nullptr);
    m_pools.Clear();
}

int VkBindGroupLayoutImpl::init(VkDevice device, BindGroupLayoutDesc const& desc, BindingShifts const& shifts)
{
    usize const count = desc.entries.Size();
    // The given order is kept because it carries meaning: writeDescriptors pairs resources with
    // entries by position, and BindlessUpdateEntry::entryIndex indexes this list.
    m_entries.Clear();
    for (usize i = 0; i < count; ++i)
        m_entries.PushBack(desc.entries[i]);

    core::Array<VkDescriptorSetLayoutBinding> bindings(m_entries.GetAllocator());
    core::Array<VkDescriptorBindingFlags> flags(m_entries.GetAllocator());
    bindings.Resize(count);
    flags.Resize(count, 0);
    // Vulkan allows a variable descriptor count only on a set's highest
    // binding: only the highest bindless array gets it, the others keep a
    // fixed 16,384 elements.
    usize variableIndex = count;
    for (usize i = 0; i < count; ++i)
    {
        BindGroupLayoutEntry const& entry = m_entries[i];
        VkDescriptorSetLayoutBinding& binding = bindings[i];
        binding = VkDescriptorSetLayoutBinding{};
        binding.binding = shifts.apply(entry.type, entry.binding);
        binding.descriptorType = toVkDescriptorType(entry.type, entry.hasDynamicOffset);
        binding.descriptorCount = entry.count;
        binding.stageFlags = toVkShaderStages(entry.visibility);
        // The special count, not the type, makes a binding bindless here. UPDATE_AFTER_BIND lets
        // elements be written after the set was bound in a command buffer, and PARTIALLY_BOUND
        // lets elements that shaders do not access stay unwritten.
        if (entry.count == kBindlessCount)
        {
            binding.descriptorCount = kBindlessDescriptorCount;
            flags[i] = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
            m_hasBindless = true;
            m_bindlessCount = kBindlessDescriptorCount;
            // A variableIndex equal to count means that no bindless array has been found yet.
            if (variableIndex == count || binding.binding > bindings[variableIndex].binding)
                variableIndex = i;
        }
    }
    // Compares against every binding after shifting, not just the bindless ones. With bindless
    // textures at 1000 and bindless samplers at 2000, the samplers get the variable count; add a
    // plain binding at 3000 and no array does, so m_variableCount is false.
    u32 highest = 0;
    for (usize i = 0; i < count; ++i)
        highest = bindings[i].binding > highest ? bindings[i].binding : highest;
    m_variableCount = variableIndex < count && bindings[variableIndex].binding == highest;
    if (m_variableCount)
        flags[variableIndex] |= VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;

    VkDescriptorSetLayoutCreateInfo create{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    create.bindingCount = u32(count);
    create.pBindings = bindings.Data();
    VkDescriptorSetLayoutBindingFlagsCreateInfo bindingFlags{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    // Vulkan wants one flag per binding, hence the equal counts. The pool bit ties sets of this
    // layout to update-after-bind pools, which is why the bind group passes hasBindless on to
    // allocate.
    if (m_hasBindless)
    {
        bindingFlags.bindingCount = u32(count);
        bindingFlags.pBindingFlags = flags.Data();
        create.pNext = &bindingFlags;
        create.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    if (vkCreateDescriptorSetLayout(device, &create, nullptr, &m_layout) != VK_SUCCESS)
    {
        m_layout = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkBindGroupLayoutImpl::cleanup(VkDevice device)
{
    if (m_layout != VK_NULL_HANDLE)
        vkDestroyDescriptorSetLayout(device, m_layout, nullptr);
    m_layout = VK_NULL_HANDLE;
}

// Keeps the layout pointer: UpdateBindless goes back to the layout's entries and allocator, so the
// layout must outlive the group. A failure here leaves no set allocated, so there is nothing to
// give back.
int VkBindGroupImpl::init(VkDevice device, VkDescriptorPoolManager* pools, BindGroupDesc const& desc,
                          BindingShifts const& shifts)
{
    m_device = device;
    m_shifts = shifts;
    m_layout = static_cast<VkBindGroupLayoutImpl*>(desc.layout);
    if (m_layout == nullptr)
        return 1;
    // Asks for the array at its full size; 0 tells allocate that the layout has no variable-sized
    // binding.
    u32 const variableCount = m_layout->hasVariableCount() ? m_layout->bindlessCount() : 0;
    if (pools->allocate(m_layout->handle(), m_pool, m_layout->hasBindless(), variableCount) != 0)
        return 1;
    // Must be read before the manager allocates again, which would overwrite it.
    m_set = pools->lastAllocatedSet();
    writeDescriptors(device, desc);
    return 0;
}

namespace
{
// Buffer and image infos must stay put until the one update call.
struct WriteList
{
    // Capacity must cover the number of Add calls. The writes hold pointers into the other arrays,
    // so an array that grew and moved would leave them dangling. Both users pass their entry count
    // and make at most one write per entry.
    explicit WriteList(core::IAllocator& allocator, usize capacity)
        : writes(allocator), buffers(allocator), images(allocator), accelStructs(allocator),
          accelStructWrites(allocator)
    {
        writes.Reserve(capacity);
        buffers.Reserve(capacity);
        images.Reserve(capacity);
        accelStructs.Reserve(capacity);
        accelStructWrites.Reserve(capacity);
    }

    VkWriteDescriptorSet& Add(VkDescriptorSet set, u32 binding, u32 element, VkDescriptorType type)
    {
        VkWriteDescriptorSet& write = writes.EmplaceBack();
        write = VkWriteDescriptorSet{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = element;
        write.descriptorCount = 1;
        write.descriptorType = type;
        return write;
    }
    // A size of 0 means the rest of the buffer: offset 256 in a 1,024-byte buffer then covers 768
    // bytes.
    void AddBuffer(VkWriteDescriptorSet& write, Buffer* buffer, u64 offset, u64 size)
    {
        VkDescriptorBufferInfo& info = buffers.EmplaceBack();
        info.buffer = static_cast<VkBufferImpl*>(buffer)->handle();
        info.offset = offset;
        info.range = size == 0 ? VK_WHOLE_SIZE : size;
        write.pBufferInfo = &info;
    }
    void AddImage(VkWriteDescriptorSet& write, VkImageView view, VkSampler sampler, VkImageLayout layout)
    {
        VkDescriptorImageInfo& info = images.EmplaceBack();
        info.imageView = view;
        info.sampler = sampler;
        info.imageLayout = layout;
        write.pImageInfo = &info;
    }
    // Vulkan takes acceleration structures through pNext, so the write points to an info struct,
    // which in turn points to the stored handle. Both must stay in place until Flush.
    void AddAccelStruct(VkWriteDescriptorSet& write, VkAccelerationStructureKHR accelStruct)
    {
        accelStructs.PushBack(accelStruct);
        VkWriteDescriptorSetAccelerationStructureKHR& info = accelStructWrites.EmplaceBack();
        info = VkWriteDescriptorSetAccelerationStructureKHR{
            VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
        info.accelerationStructureCount = 1;
        info.pAccelerationStructures = &accelStructs.Back();
        write.pNext = &info;
    }
    void Flush(VkDevice device)
    {
        if (!writes.IsEmpty())
            vkUpdateDescriptorSets(device, u32(writes.Size()), writes.Data(), 0, nullptr);
    }

    core::Array<VkWriteDescriptorSet> writes;
    core::Array<VkDescriptorBufferInfo> buffers;
    core::Array<VkDescriptorImageInfo> images;
    core::Array<VkAccelerationStructureKHR> accelStructs;
    core::Array<VkWriteDescriptorSetAccelerationStructureKHR> accelStructWrites;
};
} // namespace

// Pairs resources with the layout's non-bindless entries by position, not by binding number. For a
// layout of uniform buffer, bindless textures, sampler, the group passes two entries: the first
// goes to the buffer, the second to the sampler. Surplus entries are ignored, and missing ones
// leave their bindings unwritten.
void VkBindGroupImpl::writeDescriptors(VkDevice device, BindGroupDesc const& desc)
{
    if (desc.entries.Size() == 0)
        return;
    Span<BindGroupLayoutEntry const> const layoutEntries = m_layout->Entries();
    WriteList list(m_layout->allocator(), desc.entries.Size());
    usize cursor = 0;
    for (usize i = 0; i < layoutEntries.Size() && cursor < desc.entries.Size(); ++i)
    {
        BindGroupLayoutEntry const& layoutEntry = layoutEntries[i];
        if (isBindlessType(layoutEntry.type))
            continue;
        // The cursor moves even if the resource turns out to be null, so a null entry leaves its
        // own binding unwritten without shifting the ones after it.
        BindGroupEntry const& entry = desc.entries[cursor++];
        u32 const binding = m_shifts.apply(layoutEntry.type, layoutEntry.binding);
        VkDescriptorType const type = toVkDescriptorType(layoutEntry.type, layoutEntry.hasDynamicOffset);
        switch (layoutEntry.type)
        {
        case BindingType::UniformBuffer:
        case BindingType::ReadOnlyStorageBuffer:
        case BindingType::StorageBuffer:
            if (entry.buffer != nullptr)
                list.AddBuffer(list.Add(m_set, binding, 0, type), entry.buffer, entry.offset, entry.size);
            break;
        case BindingType::SampledTexture:
            if (entry.textureView != nullptr)
            {
                auto* view = static_cast<VkTextureViewImpl*>(entry.textureView);
                TextureDesc const& texture = view->GetTexture()->Desc();
                // The layout stored in the descriptor must match the one the image is in when a
                // shader reads it, so it is derived from the texture's format and usage.
                list.AddImage(list.Add(m_set, binding, 0, type), view->handle(), VK_NULL_HANDLE,
                              sampledLayoutOf(texture.format, texture.usage));
            }
            break;
        case BindingType::ReadOnlyStorageTexture:
        case BindingType::StorageTexture:
            if (entry.textureView != nullptr)
                list.AddImage(list.Add(m_set, binding, 0, type),
                              static_cast<VkTextureViewImpl*>(entry.textureView)->handle(), VK_NULL_HANDLE,
                              VK_IMAGE_LAYOUT_GENERAL);
            break;
        case BindingType::Sampler:
        case BindingType::ComparisonSampler:
            if (entry.sampler != nullptr)
                list.AddImage(list.Add(m_set, binding, 0, type), VK_NULL_HANDLE,
                              static_cast<VkSamplerImpl*>(entry.sampler)->handle(), VK_IMAGE_LAYOUT_UNDEFINED);
            break;
        case BindingType::AccelStruct:
            if (entry.accelStruct != nullptr)
                list.AddAccelStruct(list.Add(m_set, binding, 0, type),
                                    static_cast<VkAccelStructImpl*>(entry.accelStruct)->handle());
            break;
        default: break;
        }
    }
    list.Flush(device);
}

// Writes single array elements of an existing set. Updates that bindlessUpdateTarget refuses, or
// whose resource is null, are skipped while the rest still go through, so a null does not clear an
// element: it keeps what it had.
void VkBindGroupImpl::UpdateBindless(Span<BindlessUpdateEntry const> entries)
{
    if (entries.Size() == 0)
        return;
    Span<BindGroupLayoutEntry const> const layoutEntries = m_layout->Entries();
    WriteList list(m_layout->allocator(), entries.Size());
    for (usize i = 0; i < entries.Size(); ++i)
    {
        BindlessUpdateEntry const& update = entries[i];
        BindGroupLayoutEntry const* target = bindlessUpdateTarget(layoutEntries, update);
        if (target == nullptr)
            continue;
        BindGroupLayoutEntry const& layoutEntry = *target;
        u32 const binding = m_shifts.apply(layoutEntry.type, layoutEntry.binding);
        VkDescriptorType const type = toVkDescriptorType(layoutEntry.type, false);
        switch (layoutEntry.type)
        {
        // Bindless textures are recorded as SHADER_READ_ONLY_OPTIMAL whatever their format, and
        // storage textures as GENERAL, so the images must be in those layouts when shaders access
        // them.
        case BindingType::BindlessTextures:
        case BindingType::BindlessStorageTextures:
            if (update.textureView != nullptr)
                list.AddImage(list.Add(m_set, binding, update.arrayElement, type),
                              static_cast<VkTextureViewImpl*>(update.textureView)->handle(), VK_NULL_HANDLE,
                              layoutEntry.type == BindingType::BindlessTextures
                                  ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                  : VK_IMAGE_LAYOUT_GENERAL);
            break;
        case BindingType::BindlessSamplers:
            if (update.sampler != nullptr)
                list.AddImage(list.Add(m_set, binding, update.arrayElement, type), VK_NULL_HANDLE,
                              static_cast<VkSamplerImpl*>(update.sampler)->handle(), VK_IMAGE_LAYOUT_UNDEFINED);
            break;
        case BindingType::BindlessStorageBuffers:
            if (update.buffer != nullptr)
                list.AddBuffer(list.Add(m_set, binding, update.arrayElement, type), update.buffer, update.offset,
                               update.size);
            break;
        default: break;
        }
    }
    list.Flush(m_device);
}

// Gives the set back to the pool it came from, so it must run before the pool manager is
// destroyed. Clearing both handles makes a second call do nothing.
void VkBindGroupImpl::cleanup(VkDevice device, VkDescriptorPoolManager* pools)
{
    (void)device;
    if (m_set != VK_NULL_HANDLE && m_pool != VK_NULL_HANDLE)
        pools->free(m_pool, m_set);
    m_set = VK_NULL_HANDLE;
    m_pool = VK_NULL_HANDLE;
}

// The position of a layout in the description becomes its set number in shaders. More than 32
// layouts, more than 16 push-constant ranges or a null layout fail before any Vulkan call, as the
// fixed arrays below have no room for more.
int VkPipelineLayoutImpl::init(VkDevice device, PipelineLayoutDesc const& desc)
{
    constexpr usize kMaxSets = 32;
    constexpr usize kMaxRanges = 16;
    usize const setCount = desc.bindGroupLayouts.Size();
    usize const rangeCount = desc.pushConstantRanges.Size();
    if (setCount > kMaxSets || rangeCount > kMaxRanges)
        return 1;
    VkDescriptorSetLayout sets[kMaxSets];
    for (usize i = 0; i < setCount; ++i)
    {
        if (desc.bindGroupLayouts[i] == nullptr)
            return 1;
        sets[i] = static_cast<VkBindGroupLayoutImpl*>(desc.bindGroupLayouts[i])->handle();
    }
    VkPushConstantRange ranges[kMaxRanges];
    for (usize i = 0; i < rangeCount; ++i)
    {
        PushConstantRange const& range = desc.pushConstantRanges[i];
        ranges[i] = VkPushConstantRange{toVkShaderStages(range.stages), range.offset, range.size};
    }
    VkPipelineLayoutCreateInfo create{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    create.setLayoutCount = u32(setCount);
    create.pSetLayouts = sets;
    create.pushConstantRangeCount = u32(rangeCount);
    create.pPushConstantRanges = ranges;
    if (vkCreatePipelineLayout(device, &create, nullptr, &m_layout) != VK_SUCCESS)
    {
        m_layout = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkPipelineLayoutImpl::cleanup(VkDevice device)
{
    if (m_layout != VK_NULL_HANDLE)
        vkDestroyPipelineLayout(device, m_layout, nullptr);
    m_layout = VK_NULL_HANDLE;
}

} // namespace foundation::rhi::vk
