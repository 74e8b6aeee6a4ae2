/*
 * Translates the engine's recording calls into WebGPU commands. Each recording method fetches the
 * WebGPU encoder through Encoder(), which creates it on demand, and Finish turns what was recorded
 * into a command buffer and drops that encoder. Copies map directly to WebGPU calls, while scaling
 * blits and mipmaps go through BlitViews, which makes two single-level views and lets the blit
 * helper draw a triangle with a cached pipeline. Temporary views and bind groups are released as
 * soon as the commands using them are recorded, since WebGPU objects are reference counted and the
 * encoder keeps what it needs.
 */
#include "Foundation/Rhi/WebGpu/WebGpuCommands.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

#include <cstring>

namespace foundation::rhi::webgpu
{
namespace
{

WGPUTexture TextureHandle(Texture* texture) noexcept
{
    return static_cast<WebGpuTexture*>(texture)->Handle();
}

// A null view stays null, which leaves a colour slot unused or a pass without a resolve target.
WGPUTextureView ViewHandle(TextureView* view) noexcept
{
    return view != nullptr ? static_cast<WebGpuTextureView*>(view)->Handle() : nullptr;
}

// Anything other than Load becomes Clear, so the clear value matters for each of those cases.
WGPULoadOp ToWgpuLoad(LoadOp op) noexcept
{
    return op == LoadOp::Load ? WGPULoadOp_Load : WGPULoadOp_Clear;
}

WGPUStoreOp ToWgpuStore(StoreOp op) noexcept
{
    return op == StoreOp::Store ? WGPUStoreOp_Store : WGPUStoreOp_Discard;
}

// Decides whether a pass sets stencil operations: WebGPU rejects them on a format without a
// stencil aspect.
bool HasStencil(TextureFormat format) noexcept
{
    return format == TextureFormat::Depth24PlusStencil8 || format == TextureFormat::Depth32FloatStencil8 ||
           format == TextureFormat::Stencil8;
}

// The format a view reads: its own, else its texture's.
TextureFormat ViewFormat(TextureView* view) noexcept
{
    // Undefined means the view inherits its texture's format. A view with neither a format nor a
    // texture yields Undefined, which HasStencil treats as no stencil.
    TextureFormat const own = view->Desc().format;
    if (own != TextureFormat::Undefined || view->GetTexture() == nullptr)
        return own;
    return view->GetTexture()->Desc().format;
}

WGPUTexelCopyTextureInfo TextureSide(Texture* texture, BufferTextureCopyRegion const& region) noexcept
{
    WGPUTexelCopyTextureInfo side{};
    side.texture = TextureHandle(texture);
    side.mipLevel = region.mipLevel;
    // WebGPU uses the origin's z for both the depth slice and the array layer. With originZ 0 and
    // arrayLayer 3, z is 3; with originZ 2, z is 2 and arrayLayer is ignored.
    side.origin = {region.originX, region.originY, region.originZ != 0 ? region.originZ : region.arrayLayer};
    side.aspect = WGPUTextureAspect_All;
    return side;
}

WGPUTexelCopyBufferInfo BufferSide(Buffer* buffer, BufferTextureCopyRegion const& region) noexcept
{
    WGPUTexelCopyBufferInfo side{};
    // The row pitch passes through unchanged, so the caller must meet WebGPU's 256-byte alignment
    // for copies of more than one row. A row of 100 RGBA8 texels is 400 bytes and needs a pitch of
    // 512.
    side.layout = {region.bufferOffset, region.bytesPerRow, region.rowsPerImage};
    side.buffer = static_cast<WebGpuBuffer*>(buffer)->Handle();
    return side;
}

} // namespace

// --- command buffers ------------------------------------------------------------

void WebGpuCommandBuffer::Adopt(WebGpuApi const* api, WGPUCommandBuffer handle)
{
    // The old buffer has to go before m_api is replaced, because it is released through the table
    // it came with.
    ReleaseHandle();
    m_api = api;
    m_handle = handle;
}

void WebGpuCommandBuffer::ReleaseHandle()
{
    // m_api is null until the first Adopt; testing the handle first keeps it from being used
    // before then.
    if (m_handle != nullptr)
        m_api->wgpuCommandBufferRelease(m_handle);
    m_handle = nullptr;
}

// --- blit helper ----------------------------------------------------------------

char const* const WebGpuBlitHelper::kShader = R"(
@group(0) @binding(0) var sourceTexture: texture_2d<f32>;
@group(0) @binding(1) var sourceSampler: sampler;

struct VertexOutput {
    @builtin(position) position: vec4<f32>,
    @location(0) uv: vec2<f32>,
};

@vertex
fn vertexMain(@builtin(vertex_index) i: u32) -> VertexOutput {
    let uv = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
    var out: VertexOutput;
    out.position = vec4<f32>(uv * 2.0 - 1.0, 0.0, 1.0);
    out.uv = vec2<f32>(uv.x, 1.0 - uv.y);
    return out;
}

@fragment
fn fragmentMain(in: VertexOutput) -> @location(0) vec4<f32> {
    return textureSampleLevel(sourceTexture, sourceSampler, in.uv, 0.0);
}
)";

// Makes what all blit pipelines share: shader module, sampler and layouts. It runs on the first
// request for a pipeline, so a device that never blits pays nothing.
void WebGpuBlitHelper::EnsureCommon()
{
    if (m_commonTried)
        return;
    m_commonTried = true;
    WGPUShaderSourceWGSL wgsl{};
    wgsl.chain.sType = WGPUSType(WGPUSType_ShaderSourceWGSL);
    wgsl.code = WGPUStringView{kShader, std::strlen(kShader)};
    WGPUShaderModuleDescriptor module{};
    module.nextInChain = &wgsl.chain;
    m_module = m_api->wgpuDeviceCreateShaderModule(m_device, &module);

    WGPUSamplerDescriptor sampler{};
    sampler.magFilter = WGPUFilterMode_Linear;
    sampler.minFilter = WGPUFilterMode_Linear;
    sampler.lodMinClamp = 0.0f;
    sampler.lodMaxClamp = 32.0f;
    // WebGPU requires at least 1 here, so the zero from initialisation would be rejected.
    sampler.maxAnisotropy = 1;
    m_sampler = m_api->wgpuDeviceCreateSampler(m_device, &sampler);

    // The bindings must match those in kShader and in Blit: the texture at 0 and the sampler at 1,
    // both read by the fragment stage only. Float with Filtering is what permits linear sampling,
    // so the source format has to be filterable.
    WGPUBindGroupLayoutEntry entries[2] = {};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Fragment;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Fragment;
    entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
    WGPUBindGroupLayoutDescriptor layout{};
    layout.entryCount = 2;
    layout.entries = entries;
    m_layout = m_api->wgpuDeviceCreateBindGroupLayout(m_device, &layout);

    // Without the bind group layout the pipeline layout stays null, and PipelineForFormat then
    // gives up.
    if (m_layout != nullptr)
    {
        WGPUPipelineLayoutDescriptor pipelineLayout{};
        pipelineLayout.bindGroupLayoutCount = 1;
        pipelineLayout.bindGroupLayouts = &m_layout;
        m_pipelineLayout = m_api->wgpuDeviceCreatePipelineLayout(m_device, &pipelineLayout);
    }
}

WGPURenderPipeline WebGpuBlitHelper::PipelineForFormat(WGPUTextureFormat format)
{
    if (format == WGPUTextureFormat_Undefined)
        return nullptr;
    // A linear search is enough, as there is one entry per target format used so far.
    for (FormatPipeline const& made : m_pipelines)
    {
        if (made.format == format)
            return made.pipeline;
    }
    EnsureCommon();
    if (m_module == nullptr || m_pipelineLayout == nullptr)
        return nullptr;
    WGPUColorTargetState target{};
    target.format = format;
    // Writes all four channels: red, green, blue and alpha are one bit each.
    target.writeMask = 0xF;
    WGPUFragmentState fragment{};
    fragment.module = m_module;
    fragment.entryPoint = WGPUStringView{"fragmentMain", WGPU_STRLEN};
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor descriptor{};
    descriptor.layout = m_pipelineLayout;
    descriptor.vertex.module = m_module;
    descriptor.vertex.entryPoint = WGPUStringView{"vertexMain", WGPU_STRLEN};
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.cullMode = WGPUCullMode_None;
    // Both values must be set, as zero would mean no samples and an empty mask. A count of 1 also
    // means the target must be single-sampled.
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFFu;
    descriptor.fragment = &fragment;
    WGPURenderPipeline const pipeline = m_api->wgpuDeviceCreateRenderPipeline(m_device, &descriptor);
    // Only successful pipelines are cached, so a format that failed is tried again at the next
    // blit.
    if (pipeline != nullptr)
        m_pipelines.PushBack(FormatPipeline{format, pipeline});
    return pipeline;
}

bool WebGpuBlitHelper::Blit(WGPUCommandEncoder encoder, WGPUTextureView source, WGPUTextureView target,
                            WGPUTextureFormat format)
{
    WGPURenderPipeline const pipeline = PipelineForFormat(format);
    if (pipeline == nullptr)
        return false;
    // The bind group is made anew for each blit because it names the source view, which differs
    // from call to call.
    WGPUBindGroupEntry entries[2] = {};
    entries[0].binding = 0;
    entries[0].textureView = source;
    entries[1].binding = 1;
    entries[1].sampler = m_sampler;
    WGPUBindGroupDescriptor group{};
    group.layout = m_layout;
    group.entryCount = 2;
    group.entries = entries;
    WGPUBindGroup const bindGroup = m_api->wgpuDeviceCreateBindGroup(m_device, &group);

    WGPURenderPassColorAttachment attachment{};
    attachment.view = target;
    // A colour view that is not 3D must carry this marker; the zero from initialisation would name
    // slice 0 and fail validation.
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    // The triangle covers the whole target, so its old content need not be loaded.
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass{};
    pass.colorAttachmentCount = 1;
    pass.colorAttachments = &attachment;
    WGPURenderPassEncoder const encoderPass = m_api->wgpuCommandEncoderBeginRenderPass(encoder, &pass);
    m_api->wgpuRenderPassEncoderSetPipeline(encoderPass, pipeline);
    m_api->wgpuRenderPassEncoderSetBindGroup(encoderPass, 0, bindGroup, 0, nullptr);
    // Three vertices without a vertex buffer. Indices 0, 1 and 2 give uv (0,0), (2,0) and (0,2),
    // hence positions (-1,-1), (3,-1) and (-1,3): one triangle that contains the whole clip
    // square. The shader flips v because clip space points up while texture rows run down.
    m_api->wgpuRenderPassEncoderDraw(encoderPass, 3, 1, 0, 0);
    m_api->wgpuRenderPassEncoderEnd(encoderPass);
    m_api->wgpuRenderPassEncoderRelease(encoderPass);
    if (bindGroup != nullptr)
        m_api->wgpuBindGroupRelease(bindGroup);
    return true;
}

void WebGpuBlitHelper::Release()
{
    // A helper that was never initialised has made nothing and has no function table to call.
    if (m_api == nullptr)
        return;
    for (FormatPipeline const& made : m_pipelines)
        m_api->wgpuRenderPipelineRelease(made.pipeline);
    m_pipelines.Destroy();
    if (m_pipelineLayout != nullptr)
        m_api->wgpuPipelineLayoutRelease(m_pipelineLayout);
    if (m_layout != nullptr)
        m_api->wgpuBindGroupLayoutRelease(m_layout);
    if (m_sampler != nullptr)
        m_api->wgpuSamplerRelease(m_sampler);
    if (m_module != nullptr)
        m_api->wgpuShaderModuleRelease(m_module);
    m_pipelineLayout = nullptr;
    m_layout = nullptr;
    m_sampler = nullptr;
    m_module = nullptr;
    // Lets EnsureCommon run again; otherwise the cleared handles would block all later pipelines.
    m_commonTried = false;
}

// --- command encoder ------------------------------------------------------------

WebGpuCommandEncoder::WebGpuCommandEncoder(WebGpuApi const* api, WGPUDevice device, core::IAllocator& allocator,
                                           WebGpuBlitHelper* blitHelper, DeviceCounterBlock* counters) noexcept
    : m_api(api), m_device(device), m_allocator(allocator), m_blitHelper(blitHelper), m_counters(counters),
      m_renderPass(allocator), m_computePass(allocator), m_bundleEncoders(allocator)
{
}

WebGpuCommandEncoder::~WebGpuCommandEncoder()
{
    // Passes record into the command encoder, so they are ended before it is released.
    m_renderPass.End();
    m_computePass.End();
    if (m_encoder != nullptr)
        m_api->wgpuCommandEncoderRelease(m_encoder);
    m_commandBuffer.ReleaseHandle();
    if (m_scratch != nullptr)
        m_api->wgpuBufferRelease(m_scratch);
    DropBundleEncoders();
    m_bundleEncoders.Destroy();
}

void WebGpuCommandEncoder::DropBundleEncoders()
{
    for (WebGpuRenderBundleEncoder* encoder : m_bundleEncoders)
        m_allocator.Delete(encoder);
    m_bundleEncoders.Clear();
}

// Creates the WebGPU encoder on first use. Even a debug label or a Finish with no commands before
// it opens one.
WGPUCommandEncoder WebGpuCommandEncoder::Encoder()
{
    if (m_encoder == nullptr)
        m_encoder = m_api->wgpuDeviceCreateCommandEncoder(m_device, nullptr);
    return m_encoder;
}

RenderPassEncoder* WebGpuCommandEncoder::BeginRenderPass(RenderPassDesc const& desc)
{
    WGPURenderPassColorAttachment colors[MaxColorAttachments] = {};
    // Attachments beyond MaxColorAttachments are dropped, which keeps the loop inside the local
    // array.
    usize const count =
        desc.colorAttachmentCount < MaxColorAttachments ? usize(desc.colorAttachmentCount) : usize(MaxColorAttachments);
    for (usize i = 0; i < count; ++i)
    {
        RenderPassColorAttachment const& color = desc.colorAttachments[i];
        colors[i].view = ViewHandle(color.view);
        colors[i].depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        colors[i].resolveTarget = ViewHandle(color.resolveTarget);
        colors[i].loadOp = ToWgpuLoad(color.loadOp);
        colors[i].storeOp = ToWgpuStore(color.storeOp);
        colors[i].clearValue = {color.clearValue.r, color.clearValue.g, color.clearValue.b, color.clearValue.a};
    }
    WGPURenderPassDepthStencilAttachment depth{};
    WGPURenderPassDescriptor pass{};
    pass.label = ToWgpuString(desc.label);
    pass.colorAttachmentCount = count;
    pass.colorAttachments = colors;
    // The first colour attachment decides the pass size; the depth view stands in only when there
    // are no colour attachments.
    TextureView* areaView = count != 0 ? desc.colorAttachments[0].view : nullptr;
    if (desc.depthStencilAttachment.HasValue())
    {
        RenderPassDepthStencilAttachment const& attachment = *desc.depthStencilAttachment;
        depth.view = ViewHandle(attachment.view);
        depth.depthClearValue = attachment.depthClearValue;
        if (attachment.depthReadOnly)
        {
            // WebGPU wants load and store operations left undefined for a read-only aspect, so
            // they keep their zero value here. The stencil branch below follows the same rule.
            depth.depthReadOnly = 1;
        }
        else
        {
            depth.depthLoadOp = ToWgpuLoad(attachment.depthLoadOp);
            depth.depthStoreOp = ToWgpuStore(attachment.depthStoreOp);
        }
        if (attachment.view != nullptr && HasStencil(ViewFormat(attachment.view)))
        {
            if (attachment.stencilReadOnly)
            {
                depth.stencilReadOnly = 1;
            }
            else
            {
                depth.stencilLoadOp = ToWgpuLoad(attachment.stencilLoadOp);
                depth.stencilStoreOp = ToWgpuStore(attachment.stencilStoreOp);
                depth.stencilClearValue = attachment.stencilClearValue;
            }
        }
        pass.depthStencilAttachment = &depth;
        if (count == 0)
            areaView = attachment.view;
    }
    if (desc.occlusionQuerySet != nullptr)
        pass.occlusionQuerySet = static_cast<WebGpuQuerySet*>(desc.occlusionQuerySet)->Handle();
    // Declared outside the branch because the pass descriptor points to it until the pass is
    // begun.
    WGPUPassTimestampWrites timestamps{};
    if (desc.timestampQuerySet != nullptr)
    {
        timestamps.querySet = static_cast<WebGpuQuerySet*>(desc.timestampQuerySet)->Handle();
        timestamps.beginningOfPassWriteIndex = desc.timestampBeginIndex;
        timestamps.endOfPassWriteIndex = desc.timestampEndIndex;
        pass.timestampWrites = &timestamps;
    }
    WGPURenderPassEncoder const handle = m_api->wgpuCommandEncoderBeginRenderPass(Encoder(), &pass);

    u32 width = 0;
    u32 height = 0;
    if (areaView != nullptr && areaView->GetTexture() != nullptr)
    {
        TextureDesc const& texture = areaView->GetTexture()->Desc();
        u32 const level = areaView->Desc().baseMipLevel;
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. A 1920 by
        // 1080 texture gives 240 by 135 at level 3; at level 11 both shifts give 0 and are raised
        // to 1, the smallest size a mip level has.
        width = level < 32 ? texture.width >> level : 0;
        height = level < 32 ? texture.height >> level : 0;
        width = width == 0 ? 1 : width;
        height = height == 0 ? 1 : height;
    }
    // Without a usable view the size is passed as 0 by 0. The pass object is a member, so the
    // pointer returned below is the same for each pass of this encoder.
    m_renderPass.Begin(m_api, m_device, handle, width, height, m_counters);
    if (m_counters != nullptr)
        m_counters->RenderPass();
    return &m_renderPass;
}

ComputePassEncoder* WebGpuCommandEncoder::BeginComputePass(StringView label)
{
    WGPUComputePassDescriptor pass{};
    pass.label = ToWgpuString(label);
    WGPUComputePassEncoder const handle = m_api->wgpuCommandEncoderBeginComputePass(Encoder(), &pass);
    m_computePass.Begin(m_api, m_device, handle, m_counters);
    if (m_counters != nullptr)
        m_counters->ComputePass();
    return &m_computePass;
}

WebGpuRenderBundleEncoder* MakeBundleEncoder(WebGpuApi const* api, WGPUDevice device, core::IAllocator& allocator,
                                             RenderBundleDesc const& desc)
{
    auto* encoder = allocator.New<WebGpuRenderBundleEncoder>(allocator);
    if (encoder == nullptr)
        return nullptr;
    if (encoder->Initialize(api, device, desc))
    {
        allocator.Delete(encoder);
        return nullptr;
    }
    return encoder;
}

// The encoder keeps the bundle encoder in its own list, so the caller must not delete it. It lives
// until DropBundleEncoders, which the pool's Reset and this object's destructor call. Null is
// returned when it could not be made.
RenderBundleEncoder* WebGpuCommandEncoder::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    WebGpuRenderBundleEncoder* encoder = MakeBundleEncoder(m_api, m_device, m_allocator, desc);
    if (encoder != nullptr)
        m_bundleEncoders.PushBack(encoder);
    return encoder;
}

void WebGpuCommandEncoder::CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size)
{
    // Copies with a missing side are ignored, and because the test comes first they do not open an
    // encoder either.
    if (src == nullptr || dst == nullptr)
        return;
    m_api->wgpuCommandEncoderCopyBufferToBuffer(Encoder(), static_cast<WebGpuBuffer*>(src)->Handle(), srcOffset,
                                                static_cast<WebGpuBuffer*>(dst)->Handle(), dstOffset, size);
}

void WebGpuCommandEncoder::CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    WGPUTexelCopyBufferInfo const source = BufferSide(src, region);
    WGPUTexelCopyTextureInfo const target = TextureSide(dst, region);
    WGPUExtent3D const size{region.extent.width, region.extent.height, region.extent.depth};
    m_api->wgpuCommandEncoderCopyBufferToTexture(Encoder(), &source, &target, &size);
}

void WebGpuCommandEncoder::CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    WGPUTexelCopyTextureInfo const source = TextureSide(src, region);
    WGPUTexelCopyBufferInfo const target = BufferSide(dst, region);
    WGPUExtent3D const size{region.extent.width, region.extent.height, region.extent.depth};
    m_api->wgpuCommandEncoderCopyTextureToBuffer(Encoder(), &source, &target, &size);
}

void WebGpuCommandEncoder::CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    WGPUTexelCopyTextureInfo source{};
    source.texture = TextureHandle(src);
    source.mipLevel = region.srcMipLevel;
    // The z of the origin selects the array layer. The copy starts at x and y 0 on both sides, so
    // a region can limit the size but not move the corner.
    source.origin = {0, 0, region.srcArrayLayer};
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyTextureInfo target{};
    target.texture = TextureHandle(dst);
    target.mipLevel = region.dstMipLevel;
    target.origin = {0, 0, region.dstArrayLayer};
    target.aspect = WGPUTextureAspect_All;
    WGPUExtent3D const size{region.extent.width, region.extent.height, region.extent.depth};
    m_api->wgpuCommandEncoderCopyTextureToTexture(Encoder(), &source, &target, &size);
}

// Views exactly one mip level of one layer as a 2D texture. The caller releases the result, which
// may be null.
WGPUTextureView WebGpuCommandEncoder::MakeView(Texture* texture, u32 mipLevel, u32 layer)
{
    WGPUTextureViewDescriptor view{};
    view.format = ToWgpuTextureFormat(texture->Desc().format);
    view.dimension = WGPUTextureViewDimension_2D;
    view.baseMipLevel = mipLevel;
    view.mipLevelCount = 1;
    view.baseArrayLayer = layer;
    view.arrayLayerCount = 1;
    view.aspect = WGPUTextureAspect_All;
    return m_api->wgpuTextureCreateView(TextureHandle(texture), &view);
}

// Draws one level and layer into another. If the helper, a view or the pipeline is missing,
// nothing is drawn and the caller is not told; views that were made are still released.
void WebGpuCommandEncoder::BlitViews(Texture* src, u32 srcMip, u32 srcLayer, Texture* dst, u32 dstMip, u32 dstLayer)
{
    WGPUTextureView const source = MakeView(src, srcMip, srcLayer);
    WGPUTextureView const target = MakeView(dst, dstMip, dstLayer);
    if (m_blitHelper != nullptr && source != nullptr && target != nullptr)
        m_blitHelper->Blit(Encoder(), source, target, ToWgpuTextureFormat(dst->Desc().format));
    if (source != nullptr)
        m_api->wgpuTextureViewRelease(source);
    if (target != nullptr)
        m_api->wgpuTextureViewRelease(target);
}

void WebGpuCommandEncoder::Blit(Texture* src, Texture* dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    TextureDesc const& a = src->Desc();
    TextureDesc const& b = dst->Desc();
    // Equal size and format allow a direct copy, which is exact and needs no render target. A 512
    // by 512 source going to a 256 by 256 target, or a change of format, takes the drawn path.
    // Either way one layer of depth 1 is handled.
    if (a.width == b.width && a.height == b.height && a.format == b.format)
    {
        TextureCopyRegion region;
        region.extent = {a.width, a.height, 1};
        CopyTextureToTexture(src, dst, region);
        return;
    }
    BlitViews(src, 0, 0, dst, 0, 0);
}

void WebGpuCommandEncoder::GenerateMipmaps(Texture* texture)
{
    if (texture == nullptr)
        return;
    TextureDesc const& desc = texture->Desc();
    // Levels are made by drawing, so the format must be renderable, and the views are 2D. With
    // fewer than two levels there is nothing to fill.
    if (desc.dimension != TextureDimension::D2 || desc.mipLevels < 2 || !IsColorRenderable(desc.format))
        return;
    for (u32 layer = 0; layer < desc.arrayLayers; ++layer)
    {
        // Each level is drawn from the one just before it, so the levels must go upwards. A
        // texture with 6 layers and 4 levels takes 18 blits. Source and target may be the same
        // texture because each view covers a single level and each blit is its own render pass.
        for (u32 level = 1; level < desc.mipLevels; ++level)
            BlitViews(texture, level - 1, layer, texture, level, layer);
    }
}

// WebGPU resolves only at the end of a render pass, so an empty pass does the work: it loads the
// multisampled source, draws nothing and resolves into the target. Level 0 of layer 0 is used on
// both sides.
void WebGpuCommandEncoder::ResolveTexture(Texture* src, Texture* dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    WGPUTextureView const source = MakeView(src, 0, 0);
    WGPUTextureView const target = MakeView(dst, 0, 0);
    WGPURenderPassColorAttachment attachment{};
    attachment.view = source;
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.resolveTarget = target;
    attachment.loadOp = WGPULoadOp_Load;
    // Only the resolved result is kept; the source's samples must not be relied on afterwards.
    attachment.storeOp = WGPUStoreOp_Discard;
    WGPURenderPassDescriptor pass{};
    pass.colorAttachmentCount = 1;
    pass.colorAttachments = &attachment;
    WGPURenderPassEncoder const handle = m_api->wgpuCommandEncoderBeginRenderPass(Encoder(), &pass);
    m_api->wgpuRenderPassEncoderEnd(handle);
    m_api->wgpuRenderPassEncoderRelease(handle);
    if (source != nullptr)
        m_api->wgpuTextureViewRelease(source);
    if (target != nullptr)
        m_api->wgpuTextureViewRelease(target);
}

void WebGpuCommandEncoder::WriteTimestamp(QuerySet* set, u32 index)
{
    if (set != nullptr)
        m_api->wgpuCommandEncoderWriteTimestamp(Encoder(), static_cast<WebGpuQuerySet*>(set)->Handle(), index);
}

void WebGpuCommandEncoder::ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset)
{
    if (set == nullptr || dst == nullptr || count == 0)
        return;
    // Queries resolve only into buffers with query-resolve usage.
    u64 const size = u64(count) * 8;
    // Each query result is 8 bytes, so 64 queries need 512. A buffer that is large enough is
    // reused, also by several resolves in one command buffer: commands run in order, so each copy
    // finishes reading before the next resolve overwrites it.
    if (m_scratch == nullptr || m_scratchSize < size)
    {
        // Dropping this reference does not disturb resolves already recorded with the old buffer,
        // as the encoder holds its own.
        if (m_scratch != nullptr)
            m_api->wgpuBufferRelease(m_scratch);
        WGPUBufferDescriptor descriptor{};
        descriptor.usage = WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc;
        descriptor.size = size;
        m_scratch = m_api->wgpuDeviceCreateBuffer(m_device, &descriptor);
        // Size 0 goes with a missing buffer, so the next call tries to create it again.
        m_scratchSize = m_scratch != nullptr ? size : 0;
        if (m_scratch == nullptr)
            return;
    }
    WGPUCommandEncoder const encoder = Encoder();
    // Resolving to offset 0 satisfies WebGPU's 256-byte alignment for resolve offsets. The copy
    // that follows has a looser rule, so dstOffset need only be a multiple of 4.
    m_api->wgpuCommandEncoderResolveQuerySet(encoder, static_cast<WebGpuQuerySet*>(set)->Handle(), first, count,
                                             m_scratch, 0);
    m_api->wgpuCommandEncoderCopyBufferToBuffer(encoder, m_scratch, 0, static_cast<WebGpuBuffer*>(dst)->Handle(),
                                                dstOffset, size);
}

// Opens a debug group that EndDebugLabel must close before Finish, since WebGPU requires pushes
// and pops to balance. The colour is ignored because WebGPU groups carry only a name.
void WebGpuCommandEncoder::BeginDebugLabel(StringView name, f32, f32, f32, f32)
{
    m_api->wgpuCommandEncoderPushDebugGroup(Encoder(), ToWgpuString(name));
}

void WebGpuCommandEncoder::EndDebugLabel()
{
    m_api->wgpuCommandEncoderPopDebugGroup(Encoder());
}

void WebGpuCommandEncoder::InsertDebugLabel(StringView name, f32, f32, f32, f32)
{
    m_api->wgpuCommandEncoderInsertDebugMarker(Encoder(), ToWgpuString(name));
}

// Closes the recording and stores the result in the member command buffer. A buffer from an
// earlier Finish that nobody took is released by Adopt, so it has to be taken before this is
// called again.
CommandBuffer* WebGpuCommandEncoder::Finish()
{
    WGPUCommandEncoder const encoder = Encoder();
    WGPUCommandBuffer const buffer = m_api->wgpuCommandEncoderFinish(encoder, nullptr);
    m_api->wgpuCommandEncoderRelease(encoder);
    // A finished WebGPU encoder cannot record any more; null makes Encoder() open a new one.
    m_encoder = nullptr;
    m_commandBuffer.Adopt(m_api, buffer);
    return &m_commandBuffer;
}

// --- command pool ---------------------------------------------------------------

WebGpuCommandPool::~WebGpuCommandPool()
{
    // Bundle encoders go first, while the encoders that list them still exist.
    Reset();
    for (WebGpuCommandEncoder* encoder : m_encoders)
        m_allocator.Delete(encoder);
    m_encoders.Destroy();
    m_bundleEncoders.Destroy();
}

Status WebGpuCommandPool::CreateEncoder(CommandEncoder*& out)
{
    out = nullptr;
    auto* encoder = m_allocator.New<WebGpuCommandEncoder>(m_api, m_device, m_allocator, m_blitHelper, m_counters);
    if (encoder == nullptr)
        return kStatusUnknown;
    // The pool keeps ownership; the caller's pointer is good until DestroyEncoder or the end of
    // the pool.
    m_encoders.PushBack(encoder);
    out = encoder;
    return kStatusOk;
}

void WebGpuCommandPool::DestroyEncoder(CommandEncoder*& encoder)
{
    if (encoder == nullptr)
        return;
    for (usize i = 0; i < m_encoders.Size(); ++i)
    {
        // Only an encoder found in this pool's list is deleted, but the caller's pointer is
        // cleared in either case.
        if (m_encoders[i] == encoder)
        {
            m_allocator.Delete(m_encoders[i]);
            // Fills the gap with the last element, so the order of the list is not kept. Nothing
            // here depends on that order.
            m_encoders.RemoveAtSwap(i);
            break;
        }
    }
    encoder = nullptr;
}

// Deletes the bundle encoders made through the pool and through each of its encoders, so pointers
// to them are stale afterwards. Recording state, finished command buffers and scratch buffers are
// left alone.
void WebGpuCommandPool::Reset()
{
    for (WebGpuCommandEncoder* encoder : m_encoders)
        encoder->DropBundleEncoders();
    for (WebGpuRenderBundleEncoder* encoder : m_bundleEncoders)
        m_allocator.Delete(encoder);
    m_bundleEncoders.Clear();
}

// Same as the encoder's method, but the result is listed in the pool, so it does not depend on any
// one encoder and survives DestroyEncoder.
RenderBundleEncoder* WebGpuCommandPool::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    WebGpuRenderBundleEncoder* encoder = MakeBundleEncoder(m_api, m_device, m_allocator, desc);
    if (encoder != nullptr)
        m_bundleEncoders.PushBack(encoder);
    return encoder;
}

} // namespace foundation::rhi::webgpu
