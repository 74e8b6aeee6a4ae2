/*
 * Builds four fullscreen pipelines and turns each requested effect into render-graph passes.
 * DeclareAo first rebuilds pipelines whose shaders changed and ages the cached bind groups, then
 * declares one generation pass and two blurs, each reading what the one before it wrote. These
 * passes and the one from DeclareApply go through DeclareDraw, which stores the push bytes in a
 * callback. When the graph runs that callback, it looks up the real texture views, finds or makes
 * a bind group for them and draws. Groups that fall idle move to a retired list before they are
 * destroyed.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Gpu/ScreenPipelines.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;
using rhi::TextureFormat;

namespace
{

// The order is shared with the layouts, formats and slots in QueuePipelines, so an entry moved
// here must move there too.
constexpr StringView kNames[4] = {u8"ao_gtao", u8"ao_ssao", u8"ao_blur", u8"ao_apply"};
// Groups whose key view has not come back for this many frames are retired:
// longer than the transient pool keeps an idle texture plus the frames in flight.
constexpr u32 kIdleFrames = 64;
constexpr rhi::ClearColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Keeps a count in 1 to most: with a limit of 16, 0 becomes 1, 12 stays and 40 becomes 16.
u32 Budgeted(u32 value, u32 most) noexcept
{
    return value == 0 ? 1u : (value > most ? most : value);
}

} // namespace

AoGtaoPushBlock MakeGtaoPushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection, u32 width,
                                  u32 height, f32 radius, f32 intensity, u32 frameIndex, AoBudget const& budget,
                                  i32 debug) noexcept
{
    AoGtaoPushBlock push;
    std::memcpy(push.inverseProjection, inverseProjection.Data(), sizeof(push.inverseProjection));
    push.texelSize[0] = 1.0f / f32(width);
    push.texelSize[1] = 1.0f / f32(height);
    push.radius = radius;
    push.intensity = intensity;
    // Element 5 is the second entry of the diagonal, the vertical scale, in row or column order
    // alike. A symmetric perspective of 60 degrees has about 1.73 there.
    push.projectionScale = projection.Data()[5];
    push.frame = frameIndex % 64;
    push.debug = debug;
    // The last element is 0 in a perspective projection and 1 in an orthographic one.
    push.orthographic = projection.Data()[15] != 0.0f ? 1u : 0u;
    push.slices = Budgeted(budget.slices, 8);
    push.steps = Budgeted(budget.steps, 16);
    return push;
}

AoSsaoPushBlock MakeSsaoPushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection, u32 width,
                                  u32 height, f32 radius, f32 intensity, AoBudget const& budget, i32 debug) noexcept
{
    f32 const* p = projection.Data();
    AoSsaoPushBlock push;
    std::memcpy(push.inverseProjection, inverseProjection.Data(), sizeof(push.inverseProjection));
    push.texelSize[0] = 1.0f / f32(width);
    push.texelSize[1] = 1.0f / f32(height);
    ProjectionTerms(projection, push.projectionOffset, push.projectionScaleX, push.projectionScaleY);
    push.radius = radius;
    push.intensity = intensity;
    push.samples = Budgeted(budget.samples, 16);
    push.debug = debug;
    push.orthographic = p[15] != 0.0f ? 1u : 0u;
    return push;
}

AoPass::AoPass(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

AoPass::~AoPass()
{
    Shutdown();
}

// The four layouts differ in push size alone and share m_groupLayout, which must exist first.
rhi::PipelineLayout* AoPass::MakePipelineLayout(u64 pushBytes)
{
    return CreateFullscreenPipelineLayout(*m_device, m_groupLayout, u32(pushBytes), u8"ao");
}

void AoPass::QueuePipelines(PipelineBatch& batch)
{
    rhi::PipelineLayout* const layouts[4] = {m_gtaoLayout, m_ssaoLayout, m_blurLayout, m_applyLayout};
    TextureFormat const formats[4] = {TextureFormat::R8Unorm, TextureFormat::R8Unorm, TextureFormat::R8Unorm,
                                      TextureFormat::RGBA16Float};
    FullscreenPipelineDesc descs[4];
    for (u32 i = 0; i < 4; ++i)
    {
        descs[i].shader = kNames[i];
        descs[i].label = kNames[i];
        descs[i].layout = layouts[i];
        descs[i].format = formats[i];
    }
    // The batch fills these members when it runs, not when a pipeline is queued, so this object
    // must stay in place until then.
    rhi::RenderPipeline** const slots[4] = {&m_gtao, &m_ssao, &m_blur, &m_apply};
    for (u32 i = 0; i < 4; ++i)
        batch.Queue(*m_device, *m_shaders, descs[i], *slots[i]);
}

void AoPass::MakePipelines()
{
    PipelineBatch batch;
    QueuePipelines(batch);
    batch.Run();
}

void AoPass::DestroyPipelines()
{
    m_device->DestroyRenderPipeline(m_gtao);
    m_device->DestroyRenderPipeline(m_ssao);
    m_device->DestroyRenderPipeline(m_blur);
    m_device->DestroyRenderPipeline(m_apply);
    m_gtao = m_ssao = m_blur = m_apply = nullptr;
}

int AoPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Meaningful once the batch has run; one missing pipeline is enough to report 1.
int AoPass::FinishInitialize()
{
    return m_gtao != nullptr && m_ssao != nullptr && m_blur != nullptr && m_apply != nullptr ? 0 : 1;
}

int AoPass::BeginInitialize(PipelineBatch& batch)
{
    ScreenTextureBinding const textures[2] = {{true, false}, {true, false}};
    bool const samplers[1] = {true};
    m_groupLayout = CreateScreenGroupLayout(*m_device, {textures, 2}, {samplers, 1}, u8"ao");
    m_gtaoLayout = MakePipelineLayout(sizeof(AoGtaoPushBlock));
    m_ssaoLayout = MakePipelineLayout(sizeof(AoSsaoPushBlock));
    m_blurLayout = MakePipelineLayout(sizeof(AoBlurPushBlock));
    m_applyLayout = MakePipelineLayout(sizeof(AoApplyPushBlock));
    if (m_gtaoLayout == nullptr || m_ssaoLayout == nullptr || m_blurLayout == nullptr || m_applyLayout == nullptr)
        return 1;
    m_sampler = CreatePointClampSampler(*m_device, u8"ao.sampler");
    if (m_sampler == nullptr)
        return 1;
    // Read before the pipelines are queued, so a shader that changes during the build still
    // differs from this sum and is picked up by DeclareAo.
    m_version = ShaderVersionSum(*m_shaders, {kNames, 4});
    QueuePipelines(batch);
    return 0;
}

// Bind groups go first because they refer to the sampler and the group layout, which are destroyed
// after them.
void AoPass::Shutdown()
{
    m_groups.Clear([this](rhi::BindGroup* group) { m_device->DestroyBindGroup(group); });
    m_retired.DestroyAll(*m_device);
    DestroyPipelines();
    m_device->DestroySampler(m_sampler);
    m_sampler = nullptr;
    m_device->DestroyPipelineLayout(m_gtaoLayout);
    m_device->DestroyPipelineLayout(m_ssaoLayout);
    m_device->DestroyPipelineLayout(m_blurLayout);
    m_device->DestroyPipelineLayout(m_applyLayout);
    m_gtaoLayout = m_ssaoLayout = m_blurLayout = m_applyLayout = nullptr;
    m_device->DestroyBindGroupLayout(m_groupLayout);
    m_groupLayout = nullptr;
}

// Idle groups are looked for when m_retired.Tick returns true. They are moved to m_retired instead
// of destroyed, as frames in flight may still use them.
void AoPass::Tick(u32 frame)
{
    if (!m_retired.Tick(*m_device, frame))
        return;
    m_groups.EvictIdle(frame, kIdleFrames, m_retired);
}

RGHandle AoPass::DeclareAo(RenderGraph& graph, RGHandle depth, RGHandle normal, u32 width, u32 height,
                           Float4x4 const& inverseProjection, Float4x4 const& projection, f32 radius, f32 intensity,
                           u32 frameIndex, AoMode mode, AoBudget const& budget, i32 debug)
{
    if (width == 0 || height == 0 || mode == AoMode::Off)
        return RGHandle::Invalid();
    u64 const version = ShaderVersionSum(*m_shaders, {kNames, 4});
    if (version != m_version)
    {
        DestroyPipelines();
        MakePipelines();
        // Stored even when a pipeline failed to build. The check below then returns an invalid
        // handle on each call until a shader changes again, instead of rebuilding every time.
        m_version = version;
    }
    if (m_gtao == nullptr || m_ssao == nullptr || m_blur == nullptr || m_apply == nullptr)
        return RGHandle::Invalid();
    Tick(AgingFrame(graph));

    RGHandle const raw = graph.CreateTransient(u8"ao.raw", RGTextureDesc(TextureFormat::R8Unorm, width, height));
    RGHandle const tmp = graph.CreateTransient(u8"ao.tmp", RGTextureDesc(TextureFormat::R8Unorm, width, height));
    RGHandle const ao = graph.CreateTransient(u8"ao.ao", RGTextureDesc(TextureFormat::R8Unorm, width, height));

    // Off has already returned, so a mode other than Gtao takes the SSAO path.
    m_lastSsaoUsed = mode != AoMode::Gtao;
    if (m_lastSsaoUsed)
    {
        // The member keeps the last block for LastSsao. DeclareDraw copies the bytes, so a second
        // view in the same frame can overwrite it without changing the first view's pass.
        m_lastSsao = MakeSsaoPushBlock(inverseProjection, projection, width, height, radius, intensity, budget, debug);
        DeclareDraw(graph, u8"ao.gen", raw, kWhite, depth, normal, width, height, m_ssao, &m_lastSsao,
                    sizeof(m_lastSsao));
    }
    else
    {
        m_lastGtao = MakeGtaoPushBlock(inverseProjection, projection, width, height, radius, intensity, frameIndex,
                                       budget, debug);
        DeclareDraw(graph, u8"ao.gen", raw, kWhite, depth, normal, width, height, m_gtao, &m_lastGtao,
                    sizeof(m_lastGtao));
    }
    if (debug > 1)
        return raw;
    Float2 const texel{1.0f / f32(width), 1.0f / f32(height)};
    // The blur runs along x into tmp, then along y into ao. The texture between them is needed
    // because a pass can't sample the target it is writing.
    DeclareBlur(graph, raw, depth, tmp, width, height, texel, Float2{1.0f, 0.0f});
    DeclareBlur(graph, tmp, depth, ao, width, height, texel, Float2{0.0f, 1.0f});
    return ao;
}

void AoPass::DeclareBlur(RenderGraph& graph, RGHandle source, RGHandle depth, RGHandle destination, u32 width,
                         u32 height, Float2 texelSize, Float2 direction)
{
    AoBlurPushBlock push;
    push.direction[0] = direction.x;
    push.direction[1] = direction.y;
    push.texelSize[0] = texelSize.x;
    push.texelSize[1] = texelSize.y;
    DeclareDraw(graph, u8"ao.blur", destination, kWhite, source, depth, width, height, m_blur, &push, sizeof(push));
}

RGHandle AoPass::DeclareApply(RenderGraph& graph, RGHandle color, RGHandle ao, u32 width, u32 height, f32 strength)
{
    if (width == 0 || height == 0)
        return color;
    // Without a pipeline the scene colour passes through unchanged, so the caller still has an
    // image to go on with.
    if (m_apply == nullptr)
        return color;
    RGHandle const applied =
        graph.CreateTransient(u8"ao.applied", RGTextureDesc(TextureFormat::RGBA16Float, width, height));
    AoApplyPushBlock push;
    push.strength = strength;
    push.flipY = m_device->NeedsClipSpaceYFlip() ? 1.0f : 0.0f;
    DeclareDraw(graph, u8"ao.apply", applied, rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f}, color, ao, width, height,
                m_apply, &push, sizeof(push));
    return applied;
}

void AoPass::DeclareDraw(RenderGraph& graph, StringView name, RGHandle target, rhi::ClearColor clear, RGHandle first,
                         RGHandle second, u32 width, u32 height, rhi::RenderPipeline* pipeline, void const* push,
                         u32 pushBytes)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(name, RGPassType::Render);
    if (pass == nullptr)
        return;
    // The callback runs after this call has returned, when a push block local to DeclareBlur or
    // DeclareApply is gone, so the bytes are captured by value. pushBytes must not exceed 128; the
    // largest block here has 116.
    struct Constants
    {
        core::u8 bytes[128];
    } constants;
    std::memcpy(constants.bytes, push, pushBytes);
    // The callback captures the graph by reference and this object by pointer, so both must live
    // until the graph has executed.
    PassBuilder(*pass)
        .SetColorTarget(0, target, rhi::LoadOp::Clear, rhi::StoreOp::Store, clear)
        .ReadTexture(first)
        .ReadTexture(second)
        .SetViewport(0, 0, width, height)
        .NeverCull()
        .SetExecute(
            [this, &graph, pipeline, first, second, constants, pushBytes](rhi::RenderPassEncoder& encoder)
            {
                rhi::TextureView* a = SampledView(graph, first);
                rhi::TextureView* b = SampledView(graph, second);
                // Views are looked up at execution, when the graph's transient textures are backed
                // by real ones. The key joins both texture generations, so a group made over an
                // earlier texture is not taken for one over its replacement.
                u64 const key = GenerationKey2(graph.GetTextureGeneration(first), graph.GetTextureGeneration(second));
                rhi::BindGroup* group = EnsureGroup(a, b, key);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, constants.bytes, pushBytes);
            });
}

rhi::BindGroup* AoPass::EnsureGroup(rhi::TextureView* first, rhi::TextureView* second, u64 generationKey)
{
    if (first == nullptr || second == nullptr)
        return nullptr;
    // The order matches the group layout from BeginInitialize: two textures, then the sampler. The
    // textures are depth and normals for generation, source and depth for the blur, colour and
    // occlusion for the apply.
    rhi::BindGroupEntry const entries[3] = {rhi::BindGroupEntry::TextureEntry(first),
                                            rhi::BindGroupEntry::TextureEntry(second),
                                            rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    return EnsureKeyedGroup(*m_device, m_groups, m_retired, first, &second, generationKey, m_groupLayout,
                            {entries, 3}, u8"ao");
}

} // namespace foundation::render
