/*
 * Drives the null back end through the public interfaces, from backend to adapter to device, and
 * checks that it behaves like a working device while doing no GPU work. The fixture builds that
 * chain before a test and takes it down in reverse. Tests create objects through the device,
 * record or submit with null resources where the contents do not matter, and then compare
 * Counters(), which belong to the device and so start at zero for a new fixture. Objects are
 * destroyed before whatever they were made from, and the destroy calls set the caller's pointer to
 * null.
 */
#include "Foundation/Rhi/Null/NullBackend.h"

#include <gtest/gtest.h>

namespace foundation::rhi::null
{
namespace
{

// One null back end with its device, torn down in the documented order.
class NullDeviceTest : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. Order matters: the
    // adapter comes from the backend and the device from the adapter.
    void SetUp() override
    {
        ASSERT_EQ(CreateNullBackend(m_backend, core::DefaultAllocator()), ErrorCode::Ok);
        Span<Adapter* const> adapters = m_backend->EnumerateAdapters();
        ASSERT_EQ(adapters.Size(), 1u);
        ASSERT_EQ(adapters[0]->CreateDevice(DeviceDesc{}, m_device), ErrorCode::Ok);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp stopped early, so both pointers are tested before use. The device waits
        // for idle and goes first, because the backend owns the adapter it was created from.
        if (m_device != nullptr)
        {
            EXPECT_EQ(m_device->WaitIdle(), 0);
            m_device->Destroy();
        }
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    // Both must start as null, since TearDown reads them even if SetUp never assigned them.
    Backend* m_backend = nullptr;
    Device* m_device = nullptr;
};

TEST_F(NullDeviceTest, AdapterDescribesItselfAsTheNullCpuDevice)
{
    EXPECT_TRUE(m_backend->IsInitialized());
    AdapterInfo const info = m_backend->EnumerateAdapters()[0]->Info();
    EXPECT_TRUE(info.name == StringView(u8"Null Device"));
    EXPECT_EQ(info.type, AdapterType::Cpu);
    EXPECT_EQ(info.features.maxBindGroups, 4u);
    EXPECT_EQ(m_device->PreferredShaderFormat(), ShaderFormat::SpirV);
    EXPECT_FALSE(m_device->NeedsClipSpaceYFlip());
    EXPECT_EQ(m_device->QueryResultSize(QueryType::PipelineStatistics), 0u);
    EXPECT_EQ(m_device->QueryResultSize(QueryType::Timestamp), 8u);
    // Arbitrary starting values: the call reports failure, and budget must still be 11 afterwards,
    // so a caller's own fallback survives.
    u64 budget = 11, usage = 12;
    EXPECT_FALSE(m_device->MemoryBudget(budget, usage));
    EXPECT_EQ(budget, 11u);
    EXPECT_EQ(u32(m_device->GetFormatSupport(TextureFormat::BC7RGBAUnorm)), 0x1u | 0x4u | 0x8u);
    // The index does not have to be in range for a queue to come back; index 3 still yields one of
    // the compute type.
    EXPECT_EQ(m_device->GetQueue(QueueType::Compute, 3)->Type(), QueueType::Compute);
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Transfer), 1u);
    EXPECT_FALSE(m_device->IsLost());
}

TEST_F(NullDeviceTest, BuffersAreZeroedHostMemoryCountedUntilDestroyed)
{
    BufferDesc desc;
    desc.size = 100;
    desc.usage = BufferUsage::Uniform | BufferUsage::CopyDst;
    desc.memory = MemoryLocation::CpuToGpu;
    Buffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(desc, buffer), ErrorCode::Ok);
    EXPECT_EQ(buffer->GetSize(), 100u);
    EXPECT_EQ(buffer->Usage(), desc.usage);
    u8 const* bytes = static_cast<u8 const*>(buffer->Map());
    ASSERT_NE(bytes, nullptr);
    // ASSERT stops at the first byte that is not zero and prints its index, instead of reporting
    // up to 100 failures.
    for (u32 i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // The counter holds the requested size itself, with no rounding up to an alignment.
    EXPECT_EQ(m_device->Counters().bufferBytes, 100u);
    EXPECT_EQ(m_device->Counters().bufferCount, 1u);

    // The pointer is passed by reference and cleared, which is what turns the second destroy below
    // into a call on null that leaves the count at 0 instead of wrapping below it.
    m_device->DestroyBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(m_device->Counters().bufferBytes, 0u);
    EXPECT_EQ(m_device->Counters().bufferCount, 0u);
    m_device->DestroyBuffer(buffer); // null is ignored
    EXPECT_EQ(m_device->Counters().bufferCount, 0u);
}

TEST_F(NullDeviceTest, TexturesCountTheirEstimateAsAttachmentOrTextureMemory)
{
    TextureDesc sampled;
    sampled.format = TextureFormat::RGBA8Unorm;
    sampled.width = 256;
    sampled.height = 256;
    // Nine levels is the full chain for 256x256, halving from 256 down to 1. At 4 bytes a texel
    // that is 262144 + 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 = 349524, the total
    // expected below.
    sampled.mipLevels = 9;
    sampled.usage = TextureUsage::Sampled | TextureUsage::CopyDst;
    TextureDesc const target = TextureDesc::DepthBuffer(TextureFormat::Depth32Float, 64, 32, 1, u8"depth");

    Texture* texture = nullptr;
    Texture* depth = nullptr;
    ASSERT_EQ(m_device->CreateTexture(sampled, texture), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateTexture(target, depth), ErrorCode::Ok);
    EXPECT_EQ(texture->Desc().mipLevels, 9u);
    DeviceCounterSnapshot counters = m_device->Counters();
    EXPECT_EQ(counters.textureBytes, 349524u);
    // The depth target counts as attachment memory and stays out of textureBytes: 64 * 32 texels
    // of 4 bytes make 8192. Both textures still share one count.
    EXPECT_EQ(counters.attachmentBytes, 64u * 32 * 4);
    EXPECT_EQ(counters.textureCount, 2u);

    TextureViewDesc viewDesc;
    // The view keeps its description as given: the 0 is read back below as 0, not replaced by the
    // texture's 9 levels.
    viewDesc.mipLevelCount = 0;
    TextureView* first = nullptr;
    TextureView* second = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, first), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateTextureView(texture, viewDesc, second), ErrorCode::Ok);
    EXPECT_EQ(first->GetTexture(), texture);
    // Same texture and same description, yet different ids, so an id names one view object and not
    // its contents.
    EXPECT_NE(first->UniqueId(), second->UniqueId());
    EXPECT_EQ(first->Desc().mipLevelCount, 0u);

    // Views go before their texture.
    m_device->DestroyTextureView(first);
    m_device->DestroyTextureView(second);
    m_device->DestroyTexture(texture);
    m_device->DestroyTexture(depth);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(texture, nullptr);
    counters = m_device->Counters();
    EXPECT_EQ(counters.textureBytes, 0u);
    EXPECT_EQ(counters.attachmentBytes, 0u);
    EXPECT_EQ(counters.textureCount, 0u);
}

TEST_F(NullDeviceTest, EveryObjectKindIsMadeFromItsDescriptionAndDestroyedToNull)
{
    SamplerDesc samplerDesc;
    samplerDesc.maxAnisotropy = 8;
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(samplerDesc, sampler), ErrorCode::Ok);
    EXPECT_EQ(sampler->Desc().maxAnisotropy, 8u);

    ShaderModuleDesc moduleDesc;
    moduleDesc.entryPoint = u8"mainVS";
    ShaderModule* module = nullptr;
    ASSERT_EQ(m_device->CreateShaderModule(moduleDesc, module), ErrorCode::Ok);
    EXPECT_TRUE(module->EntryPoint() == StringView(u8"mainVS"));

    // The descriptions hold spans, which only point at these local arrays. The arrays therefore
    // have to stay alive at least until the create call returns.
    BindGroupLayoutEntry const entries[] = {BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex)};
    BindGroupLayoutDesc layoutDesc;
    layoutDesc.entries = Span<BindGroupLayoutEntry const>(entries, 1);
    BindGroupLayout* groupLayout = nullptr;
    ASSERT_EQ(m_device->CreateBindGroupLayout(layoutDesc, groupLayout), ErrorCode::Ok);

    BindGroupDesc groupDesc;
    groupDesc.layout = groupLayout;
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);

    BindGroupLayout* const layouts[] = {groupLayout};
    PipelineLayoutDesc pipelineLayoutDesc;
    pipelineLayoutDesc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 1);
    PipelineLayout* pipelineLayout = nullptr;
    ASSERT_EQ(m_device->CreatePipelineLayout(pipelineLayoutDesc, pipelineLayout), ErrorCode::Ok);

    PipelineCache* cache = nullptr;
    ASSERT_EQ(m_device->CreatePipelineCache(PipelineCacheDesc{}, cache), ErrorCode::Ok);
    // No initial data was given, so there is nothing to save and the size is 0.
    EXPECT_EQ(cache->GetDataSize(), 0u);

    RenderPipelineDesc renderDesc;
    renderDesc.layout = pipelineLayout;
    renderDesc.vertexModule = module;
    RenderPipeline* render = nullptr;
    ASSERT_EQ(m_device->CreateRenderPipeline(renderDesc, render), ErrorCode::Ok);
    // The pipeline hands back the very layout pointer it was given, so that layout has to outlive
    // it.
    EXPECT_EQ(render->Layout(), pipelineLayout);

    ComputePipelineDesc computeDesc;
    computeDesc.layout = pipelineLayout;
    computeDesc.module = module;
    ComputePipeline* compute = nullptr;
    ASSERT_EQ(m_device->CreateComputePipeline(computeDesc, compute), ErrorCode::Ok);

    QuerySetDesc queryDesc;
    queryDesc.type = QueryType::Occlusion;
    queryDesc.count = 16;
    QuerySet* queries = nullptr;
    ASSERT_EQ(m_device->CreateQuerySet(queryDesc, queries), ErrorCode::Ok);
    EXPECT_EQ(queries->Type(), QueryType::Occlusion);
    EXPECT_EQ(queries->Count(), 16u);

    // Dependents first: pipelines, then their layout, then groups and the group layout.
    m_device->DestroyQuerySet(queries);
    m_device->DestroyComputePipeline(compute);
    m_device->DestroyRenderPipeline(render);
    m_device->DestroyPipelineCache(cache);
    m_device->DestroyPipelineLayout(pipelineLayout);
    m_device->DestroyBindGroup(group);
    m_device->DestroyBindGroupLayout(groupLayout);
    m_device->DestroyShaderModule(module);
    m_device->DestroySampler(sampler);
    // Null in the caller's variable shows that the destroy call took the pointer by reference; a
    // kept copy of it, such as the one in layouts, is not cleared.
    EXPECT_EQ(queries, nullptr);
    EXPECT_EQ(compute, nullptr);
    EXPECT_EQ(render, nullptr);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(pipelineLayout, nullptr);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(groupLayout, nullptr);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(sampler, nullptr);
}

TEST_F(NullDeviceTest, ExtensionsAreRefusedButTheEncodersOfferTheirInterfaces)
{
    // The fixture's address serves as a non-null value that is never dereferenced. Had mesh
    // started as null, the check below could not tell whether the refused call wrote to it. The
    // other two refusals use the same trick.
    MeshPipeline* mesh = reinterpret_cast<MeshPipeline*>(this);
    EXPECT_EQ(m_device->CreateMeshPipeline(MeshPipelineDesc{}, mesh), ErrorCode::NotSupported);
    EXPECT_EQ(mesh, nullptr);
    AccelStruct* accel = reinterpret_cast<AccelStruct*>(this);
    EXPECT_EQ(m_device->CreateAccelStruct(AccelStructDesc{}, accel), ErrorCode::NotSupported);
    EXPECT_EQ(accel, nullptr);
    RayTracingPipeline* rays = reinterpret_cast<RayTracingPipeline*>(this);
    EXPECT_EQ(m_device->CreateRayTracingPipeline(RayTracingPipelineDesc{}, rays), ErrorCode::NotSupported);
    EXPECT_EQ(rays, nullptr);

    CommandPool* pool = nullptr;
    ASSERT_EQ(m_device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    // An extension interface on an encoder does not mean the device supports the feature: creation
    // was refused above, yet these pointers are valid. Callers have to go by the creation result,
    // not by this pointer.
    EXPECT_NE(encoder->AsRayTracingExt(), nullptr);
    RenderPassEncoder* pass = encoder->BeginRenderPass(RenderPassDesc{});
    ASSERT_NE(pass, nullptr);
    EXPECT_NE(pass->AsMeshShaderExt(), nullptr);
    pass->End();
    pool->DestroyEncoder(encoder);
    m_device->DestroyCommandPool(pool);
}

TEST_F(NullDeviceTest, FencesCompleteAtOnce)
{
    Fence* fence = nullptr;
    ASSERT_EQ(m_device->CreateFence(5, fence), ErrorCode::Ok);
    // The 5 passed at creation does not show up as a completed value; the fence reports 0 until
    // something moves it.
    EXPECT_EQ(fence->CompletedValue(), 0u);
    // Waiting completes the fence by itself. Nothing was submitted and the timeout is 0, but the
    // wait succeeds and raises the completed value to 7.
    EXPECT_TRUE(fence->Wait(7, 0));
    EXPECT_EQ(fence->CompletedValue(), 7u);

    Queue* queue = m_device->GetQueue(QueueType::Graphics, 0);
    queue->Submit(Span<CommandBuffer* const>()); // nothing, and no fence needed
    // An empty submit still signals its fence, so 9 is reached before the call returns.
    queue->Submit(Span<CommandBuffer* const>(), fence, 9);
    EXPECT_EQ(fence->CompletedValue(), 9u);
    EXPECT_EQ(queue->TimestampPeriod(), 1.0f);
    u64 gpu = 0, host = 0;
    // False means the two clocks cannot be related, so gpu and host carry no usable result.
    EXPECT_FALSE(queue->CalibrateTimestamps(gpu, host));
    m_device->DestroyFence(fence);
    EXPECT_EQ(fence, nullptr);
}

TEST_F(NullDeviceTest, OnePoolHandsOutOneEncoderAndRecordingOnlyCounts)
{
    CommandPool* pool = nullptr;
    ASSERT_EQ(m_device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
    CommandEncoder* first = nullptr;
    CommandEncoder* second = nullptr;
    ASSERT_EQ(pool->CreateEncoder(first), kStatusOk);
    ASSERT_EQ(pool->CreateEncoder(second), kStatusOk);
    // Both calls return the same object, so recordings made through the two pointers would share
    // state. That is also why the encoder is destroyed once, through first.
    EXPECT_EQ(first, second);

    RenderPassEncoder* pass = first->BeginRenderPass(RenderPassDesc{});
    pass->SetPipeline(nullptr);
    pass->SetBindGroup(0, nullptr, {});
    pass->Draw(3, 1, 0, 0);
    pass->DrawIndexed(6, 1, 0, 0, 0);
    // Indirect draws count by their draw count argument, as no buffer is read: 3 here and at most
    // 4 for the mesh call below. With the two direct draws that makes 1 + 1 + 3 + 4 = 9.
    pass->DrawIndirect(nullptr, 0, 3, 0);
    pass->AsMeshShaderExt()->DrawMeshTasksIndirectCount(nullptr, 0, nullptr, 0, 4, 0);
    pass->End();
    ComputePassEncoder* compute = first->BeginComputePass(u8"cull");
    compute->SetPipeline(nullptr);
    // Counts as one dispatch, not as 8 * 8 * 1 = 64 workgroups; the indirect one adds the second.
    compute->Dispatch(8, 8, 1);
    compute->DispatchIndirect(nullptr, 0);
    compute->End();
    EXPECT_NE(first->Finish(), nullptr);

    // Nothing was submitted, so the counts must have been added while recording. The 2 pipeline
    // binds are one from the render pass and one from the compute pass.
    DeviceCounterSnapshot const counters = m_device->Counters();
    EXPECT_EQ(counters.renderPasses, 1u);
    EXPECT_EQ(counters.computePasses, 1u);
    EXPECT_EQ(counters.draws, 1u + 1 + 3 + 4);
    EXPECT_EQ(counters.dispatches, 2u);
    EXPECT_EQ(counters.pipelineBinds, 2u);
    EXPECT_EQ(counters.bindGroupBinds, 1u);
    pool->DestroyEncoder(first);
    m_device->DestroyCommandPool(pool);
}

TEST_F(NullDeviceTest, ABundleCountsItsDrawsOnEveryExecution)
{
    CommandPool* pool = nullptr;
    ASSERT_EQ(m_device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
    RenderBundleEncoder* bundleEncoder = pool->CreateRenderBundleEncoder(RenderBundleDesc{});
    ASSERT_NE(bundleEncoder, nullptr);
    bundleEncoder->SetPipeline(nullptr);
    bundleEncoder->Draw(3, 1, 0, 0);
    // Adds 2 to the bundle's own tally, which with the direct draw above comes to 3 draws and 1
    // pipeline bind.
    bundleEncoder->DrawIndexedIndirect(nullptr, 0, 2, 0);
    RenderBundle* bundle = bundleEncoder->Finish();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(m_device->Counters().draws, 0u); // recording a bundle does not count yet

    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    RenderPassEncoder* pass = encoder->BeginRenderPass(RenderPassDesc{});
    RenderBundle* const bundles[] = {bundle, bundle, bundle};
    // The same bundle may appear more than once in a list. Three entries of 3 draws and 1 bind
    // give the 9 and 3 expected below.
    pass->ExecuteBundles(Span<RenderBundle* const>(bundles, 3));
    pass->End();
    EXPECT_EQ(m_device->Counters().draws, 9u);
    EXPECT_EQ(m_device->Counters().pipelineBinds, 3u);

    // A new bundle encoder starts from zero.
    RenderBundleEncoder* again = encoder->CreateRenderBundleEncoder(RenderBundleDesc{});
    RenderBundle* empty = again->Finish();
    pass = encoder->BeginRenderPass(RenderPassDesc{});
    // Had the counts of the first bundle leaked into this empty one, the total would rise above 9.
    pass->ExecuteBundles(Span<RenderBundle* const>(&empty, 1));
    pass->End();
    EXPECT_EQ(m_device->Counters().draws, 9u);
    pool->DestroyEncoder(encoder);
    m_device->DestroyCommandPool(pool);
}

TEST_F(NullDeviceTest, TransferBatchesCountBytesAndSubmitAtOnce)
{
    Queue* queue = m_device->GetQueue(QueueType::Transfer, 0);
    TransferBatch* batch = nullptr;
    ASSERT_EQ(queue->CreateTransferBatch(batch), kStatusOk);
    EXPECT_EQ(batch->Submit(), kStatusOk); // nothing queued
    u8 const data[48] = {};
    // The destinations are null and the extent is empty, so the byte count can only come from the
    // spans: 48 + 16 = 64.
    batch->WriteBuffer(nullptr, 0, Span<u8 const>(data, 48));
    batch->WriteTexture(nullptr, Span<u8 const>(data, 16), TextureDataLayout{}, Extent3D{}, 0, 0);
    EXPECT_EQ(batch->Submit(), kStatusOk);
    EXPECT_EQ(m_device->Counters().transferBytes, 64u);
    queue->DestroyTransferBatch(batch);
}

TEST_F(NullDeviceTest, SwapChainCyclesItsImagesAndKeepsItsSize)
{
    Surface* surface = nullptr;
    ASSERT_EQ(m_backend->CreateSurface(nullptr, surface), ErrorCode::Ok);
    SwapChainDesc desc;
    desc.width = 320;
    desc.height = 200;
    desc.format = TextureFormat::BGRA8Unorm;
    desc.bufferCount = 3;
    // Same channel layout as the main format, differing only in sRGB encoding, so the chain
    // accepts it and offers a second view of the image.
    desc.alternateViewFormat = TextureFormat::BGRA8UnormSrgb;
    SwapChain* chain = nullptr;
    ASSERT_EQ(m_device->CreateSwapChain(surface, desc, chain), ErrorCode::Ok);
    // The first acquire yields image 1, not 0. With three buffers the index then goes to 2, wraps
    // to 0 and returns to 1.
    u32 const expected[] = {1, 2, 0, 1};
    for (u32 image : expected)
    {
        ASSERT_EQ(chain->AcquireNextImage(), kStatusOk);
        EXPECT_EQ(chain->CurrentImageIndex(), image);
        EXPECT_EQ(chain->Present(m_device->GetQueue(QueueType::Graphics, 0)), kStatusOk);
    }
    EXPECT_EQ(chain->CurrentTexture()->Desc().format, TextureFormat::BGRA8Unorm);
    EXPECT_EQ(chain->CurrentTexture()->Desc().width, 320u);
    EXPECT_EQ(chain->CurrentTextureView()->GetTexture(), chain->CurrentTexture());
    ASSERT_NE(chain->CurrentAlternateTextureView(), nullptr);
    EXPECT_EQ(chain->CurrentAlternateTextureView()->Desc().format, TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(chain->PreRotation(), 0u);
    EXPECT_EQ(chain->Resize(640, 480), kStatusOk);
    EXPECT_EQ(chain->Width(), 640u);
    // Read from the texture and not from the chain, to show that the images follow the new size as
    // well.
    EXPECT_EQ(chain->CurrentTexture()->Desc().height, 480u);
    // The chain was created on the surface, so it goes first.
    m_device->DestroySwapChain(chain);
    m_device->DestroySurface(surface);
    EXPECT_EQ(surface, nullptr);
}

TEST_F(NullDeviceTest, SwapChainDropsAnAlternateFormatThatIsNotTheTwin)
{
    Surface* surface = nullptr;
    ASSERT_EQ(m_backend->CreateSurface(nullptr, nullptr, surface, SurfacePlatform::X11), ErrorCode::Ok);
    SwapChainDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.format = TextureFormat::RGBA8Unorm;
    // BGRA against RGBA: the channel order differs, so this is not the sRGB partner of the main
    // format. Creation still succeeds, but the alternate format reads back as Undefined and its
    // view is null, which callers have to check before using it.
    desc.alternateViewFormat = TextureFormat::BGRA8UnormSrgb;
    SwapChain* chain = nullptr;
    ASSERT_EQ(m_device->CreateSwapChain(surface, desc, chain), ErrorCode::Ok);
    EXPECT_EQ(chain->AlternateViewFormat(), TextureFormat::Undefined);
    EXPECT_EQ(chain->CurrentAlternateTextureView(), nullptr);
    m_device->DestroySwapChain(chain);
    m_device->DestroySurface(surface);
}

} // namespace
} // namespace foundation::rhi::null
