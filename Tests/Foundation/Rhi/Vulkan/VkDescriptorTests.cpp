/*
 * Checks how the Vulkan backend turns bind group layouts, bind groups and bindless updates into
 * descriptors and pool allocations. The first two tests call pure mapping functions over case
 * tables and need no device. The others use a fixture whose helper builds a layout from a brace
 * list; the tests then create groups from it, or allocate sets directly from the device's pool
 * manager. Objects are made in dependency order and destroyed by hand before the device goes away.
 * Tests that depend on descriptor indexing or on pools filling up skip themselves when the device
 * behaves otherwise.
 */
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"
#include "VulkanTestSupport.h"

namespace foundation::rhi::vk::testing
{
namespace
{

TEST(BindingShifts, PlacesEachRegisterClassInItsOwnRange)
{
    // One row feeds two mappings: the register number goes through the shifts, and the type alone
    // picks the Vulkan descriptor type.
    struct Case
    {
        BindingType type;
        u32 binding;
        u32 expected;
        VkDescriptorType descriptor;
    };
    // The expected numbers are the register plus a base per class: 0 for uniform buffers, 100 for
    // read-only resources, 200 for writable ones and 300 for samplers. So sampled texture 3
    // becomes 100 + 3 = 103. A read-only storage buffer takes the 100 base like a texture, yet its
    // descriptor is still a storage buffer. The last row casts 13, whose expected result is the
    // fallback: no shift and a uniform buffer.
    Case const cases[] = {
        {BindingType::SampledTexture, 3, 103, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
        {BindingType::StorageBuffer, 0, 200, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {BindingType::Sampler, 1, 301, VK_DESCRIPTOR_TYPE_SAMPLER},
        {BindingType::UniformBuffer, 2, 2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
        {BindingType::AccelStruct, 0, 100, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR},
        {BindingType::ReadOnlyStorageBuffer, 4, 104, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {BindingType::StorageTexture, 1, 201, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {BindingType::ComparisonSampler, 0, 300, VK_DESCRIPTOR_TYPE_SAMPLER},
        {BindingType::BindlessTextures, 0, 100, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
        {BindingType::BindlessStorageBuffers, 5, 205, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {BindingType(13), 7, 7, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
    };
    // Default-constructed, so the table pins the default bases; changing one of them moves the
    // expected numbers here.
    BindingShifts const shifts;
    for (Case const& c : cases)
    {
        // Names the failing row by its type's numeric value, since the loop reports the same
        // source line for every row.
        SCOPED_TRACE(u32(c.type));
        EXPECT_EQ(shifts.apply(c.type, c.binding), c.expected);
        EXPECT_EQ(toVkDescriptorType(c.type, false), c.descriptor);
    }
    // A dynamic offset changes the descriptor type, not the binding number, so it is checked apart
    // from the table, whose rows pass false.
    EXPECT_EQ(toVkDescriptorType(BindingType::UniformBuffer, true), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    EXPECT_EQ(toVkDescriptorType(BindingType::StorageBuffer, true), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC);
    // Combined stages must map bit by bit: vertex (0x1) and compute (0x20) together give 0x21.
    EXPECT_EQ(toVkShaderStages(ShaderStage::Vertex | ShaderStage::Compute),
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
}

// Runs without a device: lavapipe has no descriptor indexing, so its bindless
// groups cannot be made there.
TEST(BindlessUpdateTarget, WritesOnlyBindlessEntriesAndElementsInsideTheArray)
{
    // The storage entry copies this one before its type is changed, so both arrays have the same
    // count and differ only in kind.
    BindGroupLayoutEntry bindless;
    bindless.type = BindingType::BindlessTextures;
    bindless.count = kBindlessCount;
    BindGroupLayoutEntry storage = bindless;
    storage.type = BindingType::BindlessStorageBuffers;
    // Index 0 is deliberately an ordinary uniform buffer, which gives the table an entry that
    // exists but must not be updated.
    BindGroupLayoutEntry const entries[] = {BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Fragment), bindless,
                                            storage};
    Span<BindGroupLayoutEntry const> const layout(entries, 3);
    struct Case
    {
        u32 entryIndex;
        u32 arrayElement;
        BindGroupLayoutEntry const* expected;
    };
    // Element 16383 is the last one accepted and 16384 the first refused. Entry 0 is refused for
    // its type, and entry 3 is one past the three-entry layout. The 0xFFFFFFFF rows catch a bounds
    // check that would wrap or go through a signed type.
    Case const cases[] = {
        {1, 0, &entries[1]},     {1, 16383, &entries[1]}, {2, 16383, &entries[2]},
        {1, 16384, nullptr},     {2, 0xFFFFFFFFu, nullptr}, {0, 0, nullptr},
        {3, 0, nullptr},         {0xFFFFFFFFu, 0, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "entry " << c.entryIndex << ", element " << c.arrayElement);
        BindlessUpdateEntry update;
        update.entryIndex = c.entryIndex;
        update.arrayElement = c.arrayElement;
        // Compares addresses, not contents: the function must return a pointer into the caller's
        // array, reached through the span, or null for an update to be ignored.
        EXPECT_EQ(bindlessUpdateTarget(layout, update), c.expected);
    }
}

// Adds layout building to the shared device fixture; the bindless fixture further down inherits
// it.
class VkDescriptorTest : public VulkanTest
{
protected:
    // Returns null if creation left the pointer unset. A fatal ASSERT cannot be used in a function
    // that returns a value, so callers check the result themselves before using it. The caller
    // must also destroy the layout.
    BindGroupLayout* makeLayout(std::initializer_list<BindGroupLayoutEntry> entries)
    {
        // Gives the span storage that lasts for the create call. The vector dies on return, so
        // nothing may keep pointing into it afterwards.
        std::vector<BindGroupLayoutEntry> list(entries);
        BindGroupLayoutDesc desc;
        desc.entries = Span<BindGroupLayoutEntry const>(list.data(), list.size());
        BindGroupLayout* layout = nullptr;
        EXPECT_EQ(m_device->CreateBindGroupLayout(desc, layout), ErrorCode::Ok);
        return layout;
    }
};

TEST_F(VkDescriptorTest, WritesEveryKindOfEntryIntoTheSet)
{
    // Several register numbers repeat across classes on purpose. Under the default shifts, dynamic
    // uniform 1 stays at 1, storage texture 1 moves to 201 and sampler 1 to 301, so they do not
    // collide within one set.
    BindGroupLayoutEntry storage = BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4);
    BindGroupLayoutEntry readOnly = BindGroupLayoutEntry::StorageBuffer(1, ShaderStage::Compute, true, 4);
    BindGroupLayoutEntry storageTexture;
    storageTexture.binding = 1;
    storageTexture.type = BindingType::StorageTexture;
    storageTexture.visibility = ShaderStage::Compute;
    BindGroupLayoutEntry dynamicUniform = BindGroupLayoutEntry::UniformBuffer(1, ShaderStage::Vertex);
    dynamicUniform.hasDynamicOffset = true;
    BindGroupLayout* layout =
        makeLayout({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex | ShaderStage::Fragment),
                    dynamicUniform,
                    BindGroupLayoutEntry::SampledTexture(3, ShaderStage::Fragment, TextureViewDimension::D2),
                    BindGroupLayoutEntry::SampledTexture(4, ShaderStage::Fragment, TextureViewDimension::D2),
                    BindGroupLayoutEntry::Sampler(1, ShaderStage::Fragment), storage, readOnly, storageTexture});
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->Entries().Size(), 8u);
    EXPECT_FALSE(static_cast<VkBindGroupLayoutImpl*>(layout)->hasBindless());

    Buffer* uniform = makeBuffer(512, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* storageBuffer = makeBuffer(512, BufferUsage::Storage, MemoryLocation::GpuOnly);
    TextureDesc colorDesc;
    colorDesc.format = TextureFormat::RGBA8Unorm;
    colorDesc.width = 4;
    colorDesc.height = 4;
    colorDesc.usage = TextureUsage::Sampled | TextureUsage::Storage;
    // Copies size and the other settings from the color texture, then replaces the usage outright,
    // so the depth texture does not inherit storage usage.
    TextureDesc depthDesc = colorDesc;
    depthDesc.format = TextureFormat::Depth32Float;
    depthDesc.usage = TextureUsage::Sampled | TextureUsage::DepthStencil;
    Texture* color = nullptr;
    Texture* depth = nullptr;
    ASSERT_EQ(m_device->CreateTexture(colorDesc, color), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateTexture(depthDesc, depth), ErrorCode::Ok);
    TextureView* colorView = nullptr;
    TextureView* depthView = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(color, TextureViewDesc{}, colorView), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateTextureView(depth, TextureViewDesc{}, depthView), ErrorCode::Ok);
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(SamplerDesc{}, sampler), ErrorCode::Ok);

    // Entries are given in the order of the layout's entries, not by register number. The color
    // view appears twice, once for the sampled slot and once for the storage slot, which is why
    // its texture was created with both usages. The depth view fills the other sampled slot.
    BindGroupEntry const entries[] = {
        BindGroupEntry::BufferEntry(uniform, 0, 256), BindGroupEntry::BufferEntry(uniform, 256, 0),
        BindGroupEntry::TextureEntry(colorView),      BindGroupEntry::TextureEntry(depthView),
        BindGroupEntry::SamplerEntry(sampler),        BindGroupEntry::BufferEntry(storageBuffer, 0, 0),
        BindGroupEntry::BufferEntry(storageBuffer, 256, 256), BindGroupEntry::TextureEntry(colorView),
    };
    BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = Span<BindGroupEntry const>(entries, 8);
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(desc, group), ErrorCode::Ok);
    EXPECT_EQ(group->Layout(), layout);
    EXPECT_NE(static_cast<VkBindGroupImpl*>(group)->handle(), VkDescriptorSet(VK_NULL_HANDLE));

    // A group with fewer entries than the layout leaves the rest unwritten.
    desc.entries = Span<BindGroupEntry const>(entries, 1);
    BindGroup* partial = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(desc, partial), ErrorCode::Ok);

    // The same layout serves two set positions, so a pipeline layout must accept repeated layouts.
    BindGroupLayout* const layouts[] = {layout, layout};
    PushConstantRange const ranges[] = {{ShaderStage::Vertex | ShaderStage::Fragment, 0, 64, 0}};
    PipelineLayoutDesc pipelineDesc;
    pipelineDesc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 2);
    pipelineDesc.pushConstantRanges = Span<PushConstantRange const>(ranges, 1);
    PipelineLayout* pipelineLayout = nullptr;
    ASSERT_EQ(m_device->CreatePipelineLayout(pipelineDesc, pipelineLayout), ErrorCode::Ok);

    // Users go before what they use: groups before their layout, and views before their textures.
    m_device->DestroyPipelineLayout(pipelineLayout);
    m_device->DestroyBindGroup(partial);
    m_device->DestroyBindGroup(group);
    // Destroying takes the pointer by reference and must null it, so the caller is not left with a
    // dangling handle.
    EXPECT_EQ(group, nullptr);
    m_device->DestroyBindGroupLayout(layout);
    m_device->DestroySampler(sampler);
    m_device->DestroyTextureView(colorView);
    m_device->DestroyTextureView(depthView);
    m_device->DestroyTexture(color);
    m_device->DestroyTexture(depth);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(storageBuffer);
}

TEST_F(VkDescriptorTest, RefusesAPipelineLayoutWithANullGroupLayout)
{
    BindGroupLayout* layout = makeLayout({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex)});
    BindGroupLayout* const layouts[] = {layout, nullptr};
    PipelineLayoutDesc desc;
    desc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 2);
    // Starts as a non-null dummy that is never dereferenced. The null check below therefore proves
    // that the failed call cleared the output rather than merely leaving it alone.
    PipelineLayout* pipelineLayout = reinterpret_cast<PipelineLayout*>(this);
    EXPECT_EQ(m_device->CreatePipelineLayout(desc, pipelineLayout), ErrorCode::Unknown);
    EXPECT_EQ(pipelineLayout, nullptr);
    // No layout is set here, so group creation must fail in the same way as the pipeline layout
    // did.
    BindGroupDesc groupDesc;
    BindGroup* group = reinterpret_cast<BindGroup*>(this);
    EXPECT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Unknown);
    EXPECT_EQ(group, nullptr);
    m_device->DestroyBindGroupLayout(layout);
}

TEST_F(VkDescriptorTest, GrowsPoolsAndStillTriesTheFirstPoolFirst)
{
    BindGroupLayout* layout = makeLayout({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex)});
    ASSERT_NE(layout, nullptr);
    VkDescriptorPoolManager& pools = m_device->descriptorPools();
    // One more than 256, so that the last group no longer fits in the first pool on a driver that
    // enforces the pool's set limit.
    std::vector<BindGroup*> groups(257, nullptr);
    BindGroupDesc desc;
    desc.layout = layout;
    for (BindGroup*& group : groups)
        ASSERT_EQ(m_device->CreateBindGroup(desc, group), ErrorCode::Ok);
    // A pool's maxSets is the number an application may rely on, and a driver may allow more. With
    // one pool still in use nothing has filled, so the checks below would not apply. The skip
    // returns at once, so everything is destroyed first.
    if (pools.poolCount() == 1)
    {
        for (BindGroup*& group : groups)
            m_device->DestroyBindGroup(group);
        m_device->DestroyBindGroupLayout(layout);
        GTEST_SKIP() << "this driver hands out more sets than a pool's maxSets, so pools never fill";
    }
    EXPECT_EQ(pools.poolCount(), 2u);
    VkDescriptorPool const first = static_cast<VkBindGroupImpl*>(groups[0])->pool();
    // Index 256 is the 257th group, the first that needs the second pool.
    EXPECT_NE(static_cast<VkBindGroupImpl*>(groups[256])->pool(), first);
    // Opens one slot in the first pool while the second has plenty of room. The replacement must
    // land in the first pool, which shows that allocation searches from the start instead of
    // staying with the newest pool.
    m_device->DestroyBindGroup(groups[10]);
    ASSERT_EQ(m_device->CreateBindGroup(desc, groups[10]), ErrorCode::Ok);
    EXPECT_EQ(static_cast<VkBindGroupImpl*>(groups[10])->pool(), first);
    EXPECT_EQ(pools.poolCount(), 2u);
    for (BindGroup*& group : groups)
        m_device->DestroyBindGroup(group);
    m_device->DestroyBindGroupLayout(layout);
}

TEST_F(VkDescriptorTest, TakesUpdateAfterBindSetsOnlyFromUpdateAfterBindPools)
{
    BindGroupLayout* layout = makeLayout({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex)});
    ASSERT_NE(layout, nullptr);
    // Works below the bind group API, because the update-after-bind choice is passed to the pool
    // manager as a flag. An ordinary layout is enough here: Vulkan ties update-after-bind layouts
    // to matching pools but does not forbid the reverse.
    VkDescriptorSetLayout const handle = static_cast<VkBindGroupLayoutImpl*>(layout)->handle();
    VkDescriptorPoolManager& pools = m_device->descriptorPools();
    VkDescriptorPool ordinary = VK_NULL_HANDLE;
    ASSERT_EQ(pools.allocate(handle, ordinary, false, 0), 0u);
    // The allocate call hands back only the pool, and the set must be read before the next
    // allocation replaces it.
    VkDescriptorSet const ordinarySet = pools.lastAllocatedSet();
    // Taken after the ordinary allocation, so the increase of one below can only come from the
    // update-after-bind request. The existing pool still has room but must not serve it.
    usize const before = pools.poolCount();
    VkDescriptorPool bindless = VK_NULL_HANDLE;
    ASSERT_EQ(pools.allocate(handle, bindless, true, 0), 0u);
    VkDescriptorSet const bindlessSet = pools.lastAllocatedSet();
    EXPECT_NE(bindless, ordinary);
    EXPECT_EQ(pools.poolCount(), before + 1);
    // Ordinary sets may still come from the first pool with room.
    VkDescriptorPool again = VK_NULL_HANDLE;
    ASSERT_EQ(pools.allocate(handle, again, false, 0), 0u);
    EXPECT_EQ(again, ordinary);
    VkDescriptorSet const againSet = pools.lastAllocatedSet();
    // These sets have no bind group to return them, so each is freed by hand with the pool it came
    // from.
    pools.free(ordinary, ordinarySet);
    pools.free(bindless, bindlessSet);
    pools.free(again, againSet);
    m_device->DestroyBindGroupLayout(layout);
}

TEST_F(VkDescriptorTest, RefusesBindlessLayoutsWithoutDescriptorIndexing)
{
    if (m_device->descriptorIndexingEnabled())
        GTEST_SKIP() << "this device has descriptor indexing";
    BindGroupLayoutEntry bindless;
    bindless.type = BindingType::BindlessTextures;
    bindless.visibility = ShaderStage::Fragment;
    bindless.count = kBindlessCount;
    BindGroupLayoutDesc desc;
    desc.entries = Span<BindGroupLayoutEntry const>(&bindless, 1);
    // A non-null dummy again, so the null check shows that refusal clears the output.
    BindGroupLayout* layout = reinterpret_cast<BindGroupLayout*>(this);
    EXPECT_EQ(m_device->CreateBindGroupLayout(desc, layout), ErrorCode::NotSupported);
    EXPECT_EQ(layout, nullptr);
}

class VkBindlessTest : public VkDescriptorTest
{
protected:
    // This is only a request. The device may still come up without the feature, so tests on this
    // fixture check what was enabled before using it.
    DeviceDesc deviceDesc() const override
    {
        DeviceDesc desc;
        desc.features.descriptorIndexing = true;
        return desc;
    }
};

TEST_F(VkBindlessTest, UpdatesElementsInPlaceAndIgnoresOnesPastTheArray)
{
    if (!m_device->descriptorIndexingEnabled())
        GTEST_SKIP() << "this device has no descriptor indexing (lavapipe has none), so no bindless groups";
    // All three layout entries use register 0. The default shifts separate them into bindings 0,
    // 100 and 300. Their positions matter later, because updates name the bindless array by its
    // index in the layout, which is 1.
    BindGroupLayoutEntry bindless;
    bindless.binding = 0;
    bindless.type = BindingType::BindlessTextures;
    bindless.visibility = ShaderStage::Fragment;
    bindless.count = kBindlessCount;
    BindGroupLayout* layout =
        makeLayout({BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Fragment), bindless,
                    BindGroupLayoutEntry::Sampler(0, ShaderStage::Fragment)});
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(static_cast<VkBindGroupLayoutImpl*>(layout)->hasBindless());
    Buffer* uniform = makeBuffer(256, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(SamplerDesc{}, sampler), ErrorCode::Ok);
    // Two entries for a three-entry layout: the bindless array gets none here, since its elements
    // arrive through UpdateBindless. The sampler is therefore second in this list although it is
    // third in the layout.
    BindGroupEntry const entries[] = {BindGroupEntry::BufferEntry(uniform, 0, 0),
                                      BindGroupEntry::SamplerEntry(sampler)};
    BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = Span<BindGroupEntry const>(entries, 2);
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(desc, group), ErrorCode::Ok);
    TextureDesc textureDesc;
    textureDesc.format = TextureFormat::RGBA8Unorm;
    textureDesc.usage = TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(textureDesc, texture), ErrorCode::Ok);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);
    // Only the first update names a real slot, the last element of the array. The copies each
    // change one field: an element one past the end, the uniform buffer entry, and index 3, which
    // is past the layout.
    BindlessUpdateEntry updates[4];
    updates[0].entryIndex = 1;
    updates[0].arrayElement = 16383;
    updates[0].textureView = view;
    updates[1] = updates[0];
    updates[1].arrayElement = 16384;
    updates[2] = updates[0];
    updates[2].entryIndex = 0;
    updates[3] = updates[0];
    updates[3].entryIndex = 3;
    // Valid and ignorable updates go in one call, so an ignored one must not upset the rest. Which
    // of them count is decided case by case in the BindlessUpdateTarget test.
    group->UpdateBindless(Span<BindlessUpdateEntry const>(updates, 4));
    m_device->DestroyBindGroup(group);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroySampler(sampler);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBindGroupLayout(layout);
}

} // namespace
} // namespace foundation::rhi::vk::testing
