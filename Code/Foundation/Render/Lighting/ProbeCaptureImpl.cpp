// The frame composer's reflection probes: the arrays imported for the views
// and, one probe a frame, its six faces drawn like small views into the
// captured array, then copied into the prefiltered chain and filtered.
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/SkyEnvironment.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Rhi/Commands.h"

namespace foundation::render
{

using rendergraph::RGTextureDesc;

namespace
{

// Face f takes slot 64 + f, so the six faces occupy slots 64 to 69 in the forward pass; widening
// the range a view may use must keep clear of these.
constexpr u32 kFaceViewSlot = 64;
// Past every view the sky pass keeps fixed slots for: the faces get slots of
// their own, never one of a view drawn in the same frame.
constexpr u32 kFaceSkySlot = 0x10000;

// Camera basis for one cube face. The two vectors must not be parallel, or the look-at matrix has
// no defined right axis; that is why +Y and -Y cannot use y as up.
struct FaceAxes
{
    Float3 forward;
    Float3 up;
};

// +X, -X, +Y, -Y, +Z, -Z; the two vertical faces look with z as up.
constexpr FaceAxes kFaces[6] = {
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},  {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},  {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
};

} // namespace

// Importing and capturing are separate outcomes: once the arrays are imported, the views can use
// them even if a later check returns before any face is drawn. A task is marked captured only when
// the whole chain of passes has been declared.
void RenderFrame::DeclareProbeCapture()
{
    // Cleared before the first return, so a frame without active probes doesn't keep a handle from
    // an earlier frame's graph.
    m_probeTexture = RGHandle{};
    m_probesImported = false;
    if (m_probes == nullptr || m_probes->ActiveCount() == 0)
        return;
    m_probes->InitLayouts(*m_encoder);
    RGHandle const captured = m_probes->ImportCaptured(m_graph);
    m_probeTexture = m_probes->ImportPrefiltered(m_graph);
    m_probesImported = m_probeTexture.IsValid();
    Span<ReflectionProbeSystem::CaptureTask const> const tasks = m_probes->Captures();
    if (m_ibl == nullptr || !m_ibl->Ready() || tasks.IsEmpty())
        return;
    // Round robin over the frame's tasks, one capture a frame.
    u32 const count = u32(tasks.Size());
    // With 3 tasks and a counter of 7, this picks index 7 % 3 = 1; below the count, the counter is
    // the index itself.
    ReflectionProbeSystem::CaptureTask const task =
        tasks[m_probeCaptures < count ? m_probeCaptures : m_probeCaptures % count];
    // Advances before the scene checks below, so a task that can't be drawn this frame gives way
    // to the next one instead of holding up the rotation.
    ++m_probeCaptures;
    bool claimed = false;
    // The task's scene is only compared by address here; its shadow context is looked up only if
    // the scene is part of this frame.
    for (ExtractedScene const* scene : m_frameScenes)
        claimed = claimed || scene == task.scene;
    SceneShadowCtx const* const shadowContext = claimed ? m_shadows.ContextOf(task.scene) : nullptr;
    auto const* const ibl =
        shadowContext != nullptr ? static_cast<IBLSystem::Context const*>(shadowContext->iblContext) : nullptr;
    if (ibl == nullptr || m_ibl == nullptr)
        return;

    u32 const size = m_probes->Resolution();
    u32 const base = ReflectionProbeSystem::LayerBase(task.slot);
    rhi::TextureFormat const faceFormat = rhi::TextureFormat::RGBA16Float;
    IblBinding const iblBinding = IblBindingOf(*m_ibl, *ibl);
    ShadowBinding const shadow = m_shadowBindings.IsEmpty() ? ShadowBinding{} : m_shadowBindings[0];
    // A field of view of pi/2 radians with aspect 1 makes each face cover exactly 90 degrees both
    // ways, so the six together close the cube without gaps or overlap.
    Float4x4 const projection = Float4x4::PerspectiveFovRH(1.5707964f, 1.0f, 0.1f, 1000.0f);
    for (u32 f = 0; f < 6; ++f)
    {
        ViewCamera camera;
        camera.view = Float4x4::LookAtRH(task.position, task.position + kFaces[f].forward, kFaces[f].up);
        camera.projection = projection;
        camera.position = task.position;
        // The face views are members, so they outlive this call, while the draw scratch is shared
        // and refilled by each face in turn.
        RenderView& face = m_probeFaces[f];
        face.Bind(*task.scene, camera, ViewSettings{}, nullptr, faceFormat, size, size);
        face.BuildDrawList(m_drawScratch, false);
        auto transient = [&](char8_t const* name, rhi::TextureFormat format)
        { return m_graph.CreateTransient(name, RGTextureDesc(format, size, size)); };
        RGHandle const depth = transient(u8"probe.depth", m_forward.DepthFormat());
        RGHandle const normal = transient(u8"probe.normal", rhi::TextureFormat::RG16Float);
        RGHandle const velocity = transient(u8"probe.velocity", rhi::TextureFormat::RG16Float);
        RGHandle const material = transient(u8"probe.material", rhi::TextureFormat::RG8Unorm);
        RGHandle const albedo = transient(u8"probe.albedo", rhi::TextureFormat::RGBA8Unorm);
        // Limits the writes to one array layer: f = 3 targets base + 3, the -Y face. The order of
        // kFaces therefore decides which layer holds which direction.
        rendergraph::RGSubresourceRange const layer{0, 1, base + f, 1};
        Float4x4 const viewProjection = camera.ViewProjection();
        m_forward.DeclarePass(face, m_registry, m_graph, m_frameIndex, kFaceViewSlot + f, captured, depth, true,
                              faceFormat, normal, velocity, material, albedo, viewProjection, Float2{}, Float2{},
                              ClusterBinding{}, shadow, iblBinding, rhi::LoadOp::Clear, layer, RGHandle{}, false, 0,
                              0);
        // Without a sky pass, pixels no geometry covers keep the clear value.
        if (m_sky == nullptr)
            continue;
        // Declared after the forward pass, which clears the colour layer and fills the depth the
        // sky is given.
        SkyDeclaration sky;
        sky.color = captured;
        sky.motion = velocity;
        sky.depth = depth;
        SetSkyEnvironment(sky, *ibl);
        sky.colorFormat = faceFormat;
        sky.depthFormat = m_forward.DepthFormat();
        sky.inverseViewProjection = core::Inverse(viewProjection);
        // The same matrix whose inverse is passed above, so the sky shows no camera motion.
        sky.motionMatrix = viewProjection;
        sky.cameraPosition = task.position;
        sky.viewportWidth = size;
        sky.viewportHeight = size;
        sky.frameIndex = m_frameIndex;
        sky.viewIndex = kFaceSkySlot + f;
        sky.sampleCount = 1;
        sky.colorRange = layer;
        m_sky->DeclareSky(m_graph, sky);
    }
    // The copy must come before the filter, which works on the prefiltered array this fills.
    m_probes->DeclareBlit(m_graph, captured, m_probeTexture, task.slot);
    m_probes->DeclarePrefilter(m_graph, m_probeTexture, task.slot);
    m_probes->MarkCaptured(task.slot);
}

} // namespace foundation::render
