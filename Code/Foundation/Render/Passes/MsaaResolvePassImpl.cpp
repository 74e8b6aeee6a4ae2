/*
 * Turns five multisampled textures into single-sample ones with one draw that writes four colour
 * targets and depth. DeclareResolve first brings the pipeline up to date with the shader version
 * and depth format, then ages the bind group cache, creates the transient outputs and adds the
 * pass. The pass callback gathers the input views and gets its bind group through EnsureBindGroup.
 * Initialize must have succeeded first, as both the pipeline and the groups are built on its
 * layouts.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/ScreenPipelines.h"
#include "Foundation/Render/Passes/MsaaResolvePass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;
using rhi::TextureFormat;

namespace
{

constexpr StringView kShader = u8"msaa_resolve";
// Longer than the transient pool keeps an idle texture plus the frames in flight.
constexpr u32 kMsaaIdleFrames = 64;

} // namespace

MsaaResolvePass::MsaaResolvePass(rhi::Device& device, shaders::ShaderSystem& shaders)
    : m_device(&device), m_shaders(&shaders)
{
}

MsaaResolvePass::~MsaaResolvePass()
{
    Shutdown();
}

int MsaaResolvePass::Initialize()
{
    // Five textures and no sampler, in the order normal, velocity, material, depth, albedo. The
    // callback in DeclareResolve and the entries in EnsureBindGroup depend on that order.
    ScreenTextureBinding const textures[5] = {{true, true}, {true, true}, {true, true}, {true, true}, {true, true}};
    m_groupLayout = CreateScreenGroupLayout(*m_device, {textures, 5}, {}, u8"msaa_resolve");
    if (m_groupLayout == nullptr)
        return 1;
    // The push constant size is 0, which matches the null data and zero size given to
    // DrawFullscreen.
    m_pipelineLayout = CreateFullscreenPipelineLayout(*m_device, m_groupLayout, 0, u8"msaa_resolve");
    return m_pipelineLayout == nullptr ? 1 : 0;
}

void MsaaResolvePass::Shutdown()
{
    // Groups are destroyed at once here, not through the retire queue, so the GPU must be done
    // with them before this is called.
    m_groups.Clear([this](rhi::BindGroup* group) { m_device->DestroyBindGroup(group); });
    m_device->DestroyRenderPipeline(m_pipeline);
    // Cleared because the destructor calls Shutdown again after an explicit call; the second run
    // then passes null and not a freed handle.
    m_pipeline = nullptr;
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_pipelineLayout = nullptr;
    m_device->DestroyBindGroupLayout(m_groupLayout);
    m_groupLayout = nullptr;
}

rhi::RenderPipeline* MsaaResolvePass::MakePipeline(TextureFormat depthFormat)
{
    // Formats of normal, velocity, material and albedo, in target order. They must equal those of
    // the transient textures in DeclareResolve, or the pipeline will not fit the pass.
    TextureFormat const targets[4] = {TextureFormat::RG16Float, TextureFormat::RG16Float, TextureFormat::RG8Unorm,
                                      TextureFormat::RGBA8Unorm};
    rhi::DepthStencilState depth;
    depth.format = depthFormat;
    // The test is on because depth writes take place just while it is enabled; the Always compare
    // lets each fragment through, so the old depth contents do not matter.
    depth.depthTestEnabled = true;
    depth.depthWriteEnabled = true;
    depth.depthCompare = rhi::CompareFunction::Always;
    FullscreenPipelineDesc desc;
    desc.shader = kShader;
    desc.label = kShader;
    desc.layout = m_pipelineLayout;
    desc.targets = {targets, 4};
    desc.depthStencil = depth;
    return CreateFullscreenPipeline(*m_device, *m_shaders, desc);
}

MsaaResolveTargets MsaaResolvePass::DeclareResolve(RenderGraph& graph, RGHandle depth, RGHandle normal,
                                                   RGHandle velocity, RGHandle material, RGHandle albedo,
                                                   TextureFormat depthFormat, u32 width, u32 height)
{
    MsaaResolveTargets result;
    if (width == 0 || height == 0)
        return result;
    u64 const version = m_shaders->Version(kShader);
    // A null pipeline also leads here, so a failed build is tried again at the next declaration.
    // The depth format belongs to the pipeline, and views that alternate between two formats
    // rebuild it each time.
    if (m_pipeline == nullptr || version != m_version || depthFormat != m_depthFormat)
    {
        // A reload waited for the device; a depth-format change alone did
        // not, and a frame in flight may still draw with the old pipeline.
        if (version == m_version && m_retire != nullptr)
            m_retire->Retire(m_pipeline);
        else
        {
            // With no retire queue, a format change has to wait for the GPU before the old
            // pipeline can go.
            if (version == m_version && m_pipeline != nullptr)
                m_device->WaitIdle();
            m_device->DestroyRenderPipeline(m_pipeline);
        }
        m_pipeline = MakePipeline(depthFormat);
        m_version = version;
        m_depthFormat = depthFormat;
    }
    if (m_pipeline == nullptr)
        return result;

    // The frame is set first, since the idle age of each group is measured against it.
    m_groups.SetFrame(AgingFrame(graph));
    m_groups.EvictIdle(kMsaaIdleFrames, [this](rhi::BindGroup* group) { RetireBindGroup(*m_device, m_retire, group); });

    RGHandle const outNormal =
        graph.CreateTransient(u8"msaa.resolvedNormal", RGTextureDesc(TextureFormat::RG16Float, width, height));
    RGHandle const outVelocity =
        graph.CreateTransient(u8"msaa.resolvedVelocity", RGTextureDesc(TextureFormat::RG16Float, width, height));
    RGHandle const outMaterial =
        graph.CreateTransient(u8"msaa.resolvedMaterial", RGTextureDesc(TextureFormat::RG8Unorm, width, height));
    RGHandle const outAlbedo =
        graph.CreateTransient(u8"msaa.resolvedAlbedo", RGTextureDesc(TextureFormat::RGBA8Unorm, width, height));
    RGHandle const outDepth = graph.CreateTransient(u8"msaa.resolvedDepth", RGTextureDesc(depthFormat, width, height));

    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"msaa.resolve", RGPassType::Render);
    if (pass == nullptr)
        return result;
    // The callback keeps the pipeline picked here. Reading m_pipeline at execution could give one
    // made later for another view's depth format.
    rhi::RenderPipeline* const pipeline = m_pipeline;
    // Nothing is loaded, as the draw covers the whole target. Depth is stored for later passes,
    // while stencil is discarded.
    PassBuilder(*pass)
        .SetColorTarget(0, outNormal, rhi::LoadOp::DontCare, rhi::StoreOp::Store)
        .SetColorTarget(1, outVelocity, rhi::LoadOp::DontCare, rhi::StoreOp::Store)
        .SetColorTarget(2, outMaterial, rhi::LoadOp::DontCare, rhi::StoreOp::Store)
        .SetColorTarget(3, outAlbedo, rhi::LoadOp::DontCare, rhi::StoreOp::Store)
        .SetDepthTarget(outDepth, rhi::LoadOp::DontCare, rhi::StoreOp::Store, 0.0f, {}, rhi::LoadOp::DontCare,
                        rhi::StoreOp::Discard, 0)
        .ReadTexture(normal)
        .ReadTexture(velocity)
        .ReadTexture(material)
        .ReadTexture(depth)
        .ReadTexture(albedo)
        .SetViewport(0, 0, width, height)
        .NeverCull()
        .SetExecute(
            [this, &graph, pipeline, depth, normal, velocity, material, albedo](rhi::RenderPassEncoder& encoder)
            {
                BindGroupInputs<5> inputs;
                // Depth is input 3 and albedo input 4, although albedo is colour target 3: depth
                // leaves through the depth target and takes no colour slot. Input 3 goes through
                // SampledView because it is a depth texture.
                RGHandle const order[5] = {normal, velocity, material, depth, albedo};
                for (u32 i = 0; i < 5; ++i)
                {
                    inputs.views[i] = i == 3 ? SampledView(graph, order[i]) : graph.GetTextureView(order[i]);
                    inputs.generations[i] = graph.GetTextureGeneration(order[i]);
                }
                rhi::BindGroup* group = EnsureBindGroup(inputs);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, nullptr, 0);
            });
    // Filled in last, so a failed AddPass also gives invalid handles, even though the transients
    // were already created.
    result.depth = outDepth;
    result.normal = outNormal;
    result.velocity = outVelocity;
    result.material = outMaterial;
    result.albedo = outAlbedo;
    return result;
}

rhi::BindGroup* MsaaResolvePass::EnsureBindGroup(BindGroupInputs<5> const& inputs)
{
    // One missing view gives no group, and the callback then skips the draw.
    for (rhi::TextureView* view : inputs.views)
    {
        if (view == nullptr)
            return nullptr;
    }
    rhi::BindGroupEntry entries[5];
    for (u32 i = 0; i < 5; ++i)
        entries[i] = rhi::BindGroupEntry::TextureEntry(inputs.views[i]);
    // The multisampled depth view is the key.
    return EnsureCachedGroup(*m_device, m_retire, m_groups, inputs.views[3], inputs, m_groupLayout, {entries, 5},
                             kShader);
}

} // namespace foundation::render
