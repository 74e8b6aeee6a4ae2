/*
 * Builds cubes, materials and a fixed camera, and computes on the CPU the values that the GPU's
 * pixels can be compared with. A test fills the fixture's scene with records, takes a context for
 * a pass kind, and gets back a frame whose pixels and resolved draws it can inspect. Each frame
 * call records, submits and waits on one fence before it returns, so frames never overlap on the
 * GPU. The targets, the readback buffers, the command pool and the fence counter are shared by the
 * frames of a test, while the scene keeps its records from one frame to the next. Setup builds
 * each layer on the one before it, and teardown takes them down from the renderer back to the
 * device.
 */
#pragma once
// A mesh renderer as the render subsystem makes it (shader host over the data
// root, material system, pipeline-state cache), on a validated Vulkan device,
// with 64 x 64 offscreen targets and helpers that run one frame of one pass
// and read the pixels back.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Builder.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Render/Sprites/SpriteRenderer.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ValidatedVulkanDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::render::testing
{

using materials::Material;

// Side of every target in texels. The viewport, the copy regions, the readback sizes and the
// accessors of FrameResult all use it, with rows packed tightly: 64 * 4 = 256 bytes for colour and
// depth, 64 * 8 = 512 for pick ids.
inline constexpr u32 kSize = 64;

// Warnings of the GPU layer's log while it lives.
class GpuLogCapture
{
public:
    // The sink holds this object's address, which is why copying is deleted. The destructor sets
    // the sink to null and not to an earlier one, so captures must not be nested.
    GpuLogCapture() { rhi::SetLogSink(&Take, this); }
    ~GpuLogCapture() { rhi::SetLogSink(nullptr, nullptr); }
    GpuLogCapture(GpuLogCapture const&) = delete;
    GpuLogCapture& operator=(GpuLogCapture const&) = delete;
    std::vector<std::string> lines;

private:
    // The flag is ignored, so whatever the sink is given is kept. The text is copied into a
    // std::string, so the message pointer need not outlive the call.
    static bool Take(void* context, bool, char const* message)
    {
        static_cast<GpuLogCapture*>(context)->lines.push_back(message);
        return true;
    }
};

// Row-vector matrices: translation in row 3.
inline Float4x4 Translation(f32 x, f32 y, f32 z)
{
    // With a row vector, (x, y, z, 1) * m adds row 3 to the point, so offsets belong in m(3, 0..2)
    // and not in the last column.
    Float4x4 m = Float4x4::Identity();
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// An orthographic camera at z = 5 looking down -z over x and y in -2..2, with
// reversed depth: view distance 0.1 maps to 1, 10 to 0, so depth = (z + 5) / 9.9.
// A box of `scale` with its centre at `at`.
inline Float4x4 Placed(Float3 scale, Float3 at)
{
    // The scale sits on the diagonal and the offset in row 3, so a point is scaled first and then
    // moved. The unit cube with scale 2 at z = 1 has its +z face at 0.5 * 2 + 1 = 2.
    Float4x4 m = Translation(at.x, at.y, at.z);
    m(0, 0) = scale.x;
    m(1, 1) = scale.y;
    m(2, 2) = scale.z;
    return m;
}

// View and projection in one matrix: the view's shift of -5 is already folded into row 3, since (z
// - 5 + 10) / 9.9 = (z + 5) / 9.9. A point at z = 0 gets depth 0.505, one at z = 4.9 gets 1. In x
// and y, -2..2 maps to -1..1, so one world unit covers 16 of the 64 pixels. It must agree with the
// view matrix and position that Context() sets.
inline Float4x4 CameraViewProjection()
{
    Float4x4 m;
    m(0, 0) = 0.5f;
    m(1, 1) = 0.5f;
    m(2, 2) = 1.0f / 9.9f;
    m(3, 2) = 5.0f / 9.9f;
    m(3, 3) = 1.0f;
    return m;
}

// The byte a unorm target stores for a value.
inline int Unorm(f32 value)
{
    // Halves round away from zero: 0.5 gives 127.5 and so 128. Values outside 0..1 are clamped
    // first.
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The vector must not be zero, as the length is a divisor.
inline Float3 Normalize(Float3 v)
{
    f32 const length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// The graph's pass names in declaration order.
inline std::vector<std::string> PassNames(rendergraph::RenderGraph const& graph)
{
    // The names are copied by pointer and size, so they need no terminator and stay valid after
    // the graph is gone.
    std::vector<std::string> names;
    for (rendergraph::RenderGraphPass const* pass : graph.Passes())
        names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
    return names;
}

// The sRGB decoding curve for one channel: 0.5 becomes about 0.214. The linear branch also takes
// zero and negative input, so pow never sees a negative base.
inline f32 SrgbToLinear(f32 c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A unit cube around the origin: 24 vertices with outward normals, no tangents
// (so no normal mapping), 36 indices in six sub-meshes of two triangles, one
// per face in the order +x, -x, +y, -y, +z, -z, each with material index = face.
inline core::RefPtr<geometry::StaticMesh> MakeCube(bool skinned = false)
{
    // The skinned variant is the same geometry in a SkinnedMesh, returned through the base type.
    core::RefPtr<geometry::StaticMesh> mesh;
    if (skinned)
        mesh = core::MakeRef<geometry::SkinnedMesh>(core::DefaultAllocator());
    else
        mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    struct Face
    {
        // The two in-plane axes are chosen so that u x v = normal for each face. The corner order
        // below relies on this for its winding; swapping u and v in a row would turn that face
        // inside out.
        Float3 normal;
        Float3 u;
        Float3 v;
    };
    Face const faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    mesh->indices.Resize(36);
    for (u32 f = 0; f < 6; ++f)
    {
        Face const& face = faces[f];
        // Index of the face's first vertex. Corners are not shared between faces because each face
        // needs its own normal, so face 2 starts at vertex 8.
        u32 const base = u32(mesh->vertices.Size());
        for (int corner = 0; corner < 4; ++corner)
        {
            // Corners 0 to 3 run (-,-), (+,-), (+,+), (-,+) in u and v, which is once around the
            // quad.
            f32 const su = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
            f32 const sv = corner >= 2 ? 0.5f : -0.5f;
            geometry::StaticMeshVertex vertex;
            vertex.position = {face.normal.x * 0.5f + face.u.x * su + face.v.x * sv,
                               face.normal.y * 0.5f + face.u.y * su + face.v.y * sv,
                               face.normal.z * 0.5f + face.u.z * su + face.v.z * sv};
            vertex.normal = face.normal;
            vertex.uv = {su + 0.5f, sv + 0.5f};
            vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
            mesh->vertices.PushBack(vertex);
        }
        // Counter-clockwise seen from outside.
        mesh->indices.AddTriangle(base, base + 1, base + 2);
        // Both triangles share the diagonal from corner 0 to corner 2: face 1 has 4, 5, 6 and 4,
        // 6, 7. Its sub-mesh then starts at index 6.
        mesh->indices.AddTriangle(base, base + 2, base + 3);
        mesh->subMeshes.PushBack(geometry::SubMesh{i32(f * 6), 6, i32(f), 0});
    }
    // Must follow the loop, since the bounds come from the finished vertices.
    mesh->CalculateBounds();
    if (skinned)
    {
        // The cast is valid because the same flag chose the SkinnedMesh above. The skinning array
        // gets one entry per vertex before the joint bounds are computed from the mesh.
        auto* skin = static_cast<geometry::SkinnedMesh*>(mesh.Get());
        skin->skinning.Resize(mesh->vertices.Size());
        skin->CalculateJointBounds();
    }
    return mesh;
}

inline core::RefPtr<Material> MakeUnlit(Float4 baseColor, materials::BlendMode blend = materials::BlendMode::Opaque)
{
    return materials::MaterialBuilder(u8"unlit-test")
        .Shader(u8"unlit")
        .VertexLayout(materials::VertexLayoutType::Mesh)
        .Blend(blend)
        .Color(u8"BaseColor", baseColor)
        .Texture(u8"AlbedoMap", nullptr)
        .Sampler(u8"MainSampler", nullptr)
        .Build();
}

// The renderer tests' Phong cube: its material and the one directional light.
struct PhongCube
{
    // The colours and shininess must stay declared before the material, whose initialiser reads
    // them. Changing them on a finished object alters what Shade() expects but not the material
    // already built.
    Float4 baseColor{0.3f, 0.6f, 0.9f, 1.0f};
    Float4 specularColor{0.5f, 0.5f, 0.5f, 1.0f};
    f32 shininess = 16.0f;
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube();
    core::RefPtr<Material> material =
        materials::CreatePhong(u8"shiny", baseColor, specularColor, shininess, u8"phong");
    // The direction is the way the light travels, scaled to unit length; Shade() negates it to
    // point towards the light. The cube's +z face gets a cosine of about 0.93.
    GpuLight light = [] {
        GpuLight l;
        l.type = u32(LightType::Directional);
        f32 const length = std::sqrt(0.2f * 0.2f + 0.3f * 0.3f + 0.93f * 0.93f);
        l.direction = {-0.2f / length, -0.3f / length, -0.93f / length};
        l.color = {1.0f, 1.0f, 1.0f};
        l.intensity = 1.5f;
        return l;
    }();

    // The linear Blinn-Phong value of channel c at a point of the +z face,
    // seen from the camera at z = 5.
    f32 Shade(Float3 point, f32 ambient, int c) const
    {
        auto normalize = [](Float3 v) {
            f32 const length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return Float3{v.x / length, v.y / length, v.z / length};
        };
        // The normal is fixed, so the result holds only for points on faces that look along +z.
        Float3 const n{0.0f, 0.0f, 1.0f};
        Float3 const v = normalize({-point.x, -point.y, 5.0f - point.z});
        Float3 const l{-light.direction.x, -light.direction.y, -light.direction.z};
        Float3 const h = normalize({v.x + l.x, v.y + l.y, v.z + l.z});
        f32 const nl = std::max(Dot(n, l), 0.0f);
        // The factor (s + 8) / (8 pi) scales the highlight with its sharpness; for a shininess of
        // 16 it is about 0.955.
        f32 const lobe = std::pow(std::max(Dot(n, h), 0.0f), shininess) * (shininess + 8.0f) / (8.0f * 3.14159265f);
        f32 const base[3] = {baseColor.x, baseColor.y, baseColor.z};
        // Material colours are taken as sRGB and decoded before lighting: the green 0.6 becomes
        // about 0.319.
        f32 const albedo = SrgbToLinear(base[c]);
        // The x channel stands for all three, so the specular colour has to stay grey for the
        // result to hold in every channel.
        f32 const specular = SrgbToLinear(specularColor.x);
        // Ambient light is not divided by pi, the diffuse term is. For green at (0, 0, 0.5)
        // without ambient: 1.5 * 0.932 * (0.101 + 0.214 * 0.725), about 0.36.
        return ambient * albedo + light.intensity * nl * (albedo / 3.14159265f + specular * lobe);
    }
};

// Selects in FrameOf() the resolve call, the attachments and what is read back. Forward binds five
// colour targets, Transparent and Pick one each, DepthPrepass and Shadow depth alone.
enum class PassKind
{
    Forward,
    Transparent,
    DepthPrepass,
    Shadow,
    Pick,
};

// Pixels of one frame, row by row. Depth is read for every kind, ids only for Pick, and colour
// only for Forward and Transparent; the rest stay empty, and their accessors must not be called
// then. If no encoder could be made, all are empty.
struct FrameResult
{
    std::vector<u8> color;
    std::vector<f32> depth;
    std::vector<u32> ids;
    core::Array<ResolvedDraw> draws;

    // Four bytes per pixel: pixel (32, 32) starts at byte (32 * 64 + 32) * 4 = 8320. Coordinates
    // are not checked, and the pointer lasts as long as the vector is left alone.
    u8 const* Pixel(u32 x, u32 y) const { return color.data() + (u64(y) * kSize + x) * 4; }
    f32 Depth(u32 x, u32 y) const { return depth[u64(y) * kSize + x]; }
    u32 const* Id(u32 x, u32 y) const { return ids.data() + (u64(y) * kSize + x) * 2; }
};

// Fixture that owns the device and everything made on it. A derived fixture has to release its own
// GPU objects before calling this TearDown(), which closes the device.
class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves the device pointer null, which is how TearDown() knows that nothing
        // was made.
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(
            StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
        // The order from here on matters: the pipeline cache takes the host's shader system, and
        // MakeRenderer() dereferences the cache and passes on the material system.
        ASSERT_TRUE(m_host.Initialize(*device, *m_fileSystem, shaders::ShaderPackPolicy::CompileOnly));
        ASSERT_EQ(materials.Initialize(*device), 0);
        pipelines = std::make_unique<materials::PipelineStateCache>(*m_host.System(), *device, 2);
        renderer = MakeRenderer(2);
        ASSERT_EQ(renderer->Initialize(), 0);
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // The fence starts at 0, the same as m_fenceValue, so the first submission signals 1.
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        MakeTargets();
        MeshRenderer::ResetInstanceWarningsForTesting();
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            // The GPU has to be idle before anything it may still use is destroyed. The renderer
            // goes first because it was given references to the cache, the materials and the
            // shader system.
            device->WaitIdle();
            renderer.reset();
            pipelines.reset();
            materials.Shutdown();
            m_host.Shutdown();
            // Views go before the textures they look at.
            for (rhi::TextureView*& view : m_views)
                device->DestroyTextureView(view);
            for (rhi::Texture*& texture : m_textures)
                device->DestroyTexture(texture);
            for (rhi::Buffer*& buffer : m_readbacks)
                device->DestroyBuffer(buffer);
            // Setup may have stopped at a failed assertion, so the fence and the pool can still be
            // null here.
            if (m_fence != nullptr)
                device->DestroyFence(m_fence);
            if (m_pool != nullptr)
                device->DestroyCommandPool(m_pool);
        }
        m_gpu.Close();
    }

    // Tests can make further renderers with another number of frames in flight. They share this
    // fixture's cache and materials, so they must be gone before TearDown() runs.
    std::unique_ptr<MeshRenderer> MakeRenderer(u32 framesInFlight)
    {
        return std::make_unique<MeshRenderer>(core::DefaultAllocator(), *device, *m_host.System(), *pipelines,
                                              materials, framesInFlight);
    }

    // The defaults every test starts from: the camera above, RGBA8 colour.
    RenderRecordContext Context(PassKind kind) const
    {
        RenderRecordContext ctx;
        ctx.viewProjection = CameraViewProjection();
        // Equal matrices for this frame and the previous one mean that the camera does not move.
        ctx.prevViewProjection = ctx.viewProjection;
        ctx.viewMatrix = Translation(0.0f, 0.0f, -5.0f);
        ctx.cameraPosition = {0.0f, 0.0f, 5.0f};
        ctx.ambient = {0.0f, 0.0f, 0.0f};
        // Has to match the format of the first colour attachment that FrameOf() binds for the same
        // kind.
        ctx.colorFormat = kind == PassKind::Pick ? rhi::TextureFormat::RG32Uint : rhi::TextureFormat::RGBA8Unorm;
        // DepthPrepass and Shadow share a resolve call in FrameOf(); in the context this flag is
        // what tells them apart.
        ctx.depthPrepass = kind == PassKind::DepthPrepass;
        return ctx;
    }

    // Adds a draw for the fixture's own renderer and returns it so that a test can adjust further
    // fields. Mesh and material are held as raw pointers, so the caller keeps them alive until the
    // last frame. Records share entity 1 unless another is passed.
    MeshRenderData& Record(geometry::StaticMesh* mesh, Material* material, Float4x4 const& world, u64 entity = 1)
    {
        MeshRenderData* record = scene.Add<MeshRenderData>();
        record->rendererId = renderer->RendererId();
        record->mesh = mesh;
        record->material = material;
        record->world = world;
        record->entity = entity;
        return *record;
    }

    // The items keep the scene's order, with 0 as the first field of each. They point into the
    // scene, which has to outlive them.
    core::Array<DrawItem> Items() const
    {
        core::Array<DrawItem> items;
        for (RenderData* data : scene.Items())
            items.PushBack(DrawItem{0, data});
        return items;
    }

    // One frame: prepare, skinning, resolve the scene's items for the pass,
    // record them into the targets, finish and read back.
    FrameResult Frame(PassKind kind, RenderRecordContext const& ctx, u32 frameIndex = 0)
    {
        return FrameOf(*renderer, kind, ctx, frameIndex);
    }

    // The same for any renderer, over a colour target cleared to `clear`.
    FrameResult FrameOf(Renderer& drawer, PassKind kind, RenderRecordContext const& ctx, u32 frameIndex = 0,
                        rhi::ClearColor clear = rhi::ClearColor{0.0f, 0.0f, 0.0f, 0.0f})
    {
        // The array stays in a local because the span passed on only refers to it.
        core::Array<DrawItem> const items = Items();
        return FrameOf(drawer, kind, ctx, Span<DrawItem const>(items), frameIndex, clear);
    }

    // The same over `items` in their given order (a sorted draw list, say).
    FrameResult FrameOf(Renderer& drawer, PassKind kind, RenderRecordContext const& ctx, Span<DrawItem const> items,
                        u32 frameIndex, rhi::ClearColor clear)
    {
        FrameResult result;
        // Comes before any upload or resolve, with the item count of this frame.
        drawer.PrepareFrame(u32(items.Size()), frameIndex);
        rhi::CommandEncoder* encoder = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, hence the non-fatal
        // check and the early return with an empty result.
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        if (encoder == nullptr)
            return result;
        ExtractedScene const* const scenes[] = {&scene};
        // Recorded before the render pass begins, so that the skinning work precedes the draws in
        // the same encoder.
        drawer.UploadSkinning(Span<ExtractedScene const* const>(scenes, 1), *encoder);
        Span<DrawItem const> const span = items;
        if (kind == PassKind::Forward || kind == PassKind::Transparent)
            drawer.Resolve(ctx, span, result.draws);
        else if (kind == PassKind::Pick)
            drawer.ResolvePickIds(ctx, span, result.draws);
        else
            drawer.ResolveDepthOnly(ctx, span, result.draws);

        rhi::RenderPassDesc pass;
        u32 colourTargets = 0;
        if (kind == PassKind::Forward)
            colourTargets = 5;
        else if (kind == PassKind::Transparent)
            colourTargets = 1;
        // Pick draws into texture 6 but binds it as attachment 0, so textures are indexed from
        // `first` and attachments from 0.
        u32 const first = kind == PassKind::Pick ? kPickTarget : 0;
        if (kind == PassKind::Pick)
            colourTargets = 1;
        for (u32 i = 0; i < colourTargets; ++i)
        {
            // Starting from Undefined drops the old contents, so it does not matter in which state
            // the previous frame left the texture.
            encoder->TransitionTexture(m_textures[first + i], rhi::ResourceState::Undefined,
                                       rhi::ResourceState::RenderTarget);
            pass.colorAttachments[i].view = m_views[first + i];
            pass.colorAttachments[i].clearValue = clear;
        }
        pass.colorAttachmentCount = colourTargets;
        encoder->TransitionTexture(m_textures[kDepthTarget], rhi::ResourceState::Undefined,
                                   rhi::ResourceState::DepthWrite);
        rhi::RenderPassDepthStencilAttachment depth;
        depth.view = m_views[kDepthTarget];
        // With reversed depth 0 is the far end, so the clear value is 0 and not 1.
        depth.depthClearValue = 0.0f;
        pass.depthStencilAttachment = depth;
        rhi::RenderPassEncoder* render = encoder->BeginRenderPass(pass);
        render->SetViewport(0.0f, 0.0f, f32(kSize), f32(kSize), 0.0f, 1.0f);
        render->SetScissor(0, 0, kSize, kSize);
        for (ResolvedDraw const& draw : result.draws)
            EmitDraw(*render, draw);
        render->End();

        rhi::BufferTextureCopyRegion region;
        region.rowsPerImage = kSize;
        region.extent = {kSize, kSize, 1};
        if (colourTargets != 0)
        {
            // Only the first colour target is copied out; in a Forward pass the other four are
            // written but never read back.
            encoder->TransitionTexture(m_textures[first], rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
            region.bytesPerRow = kSize * (kind == PassKind::Pick ? 8 : 4);
            encoder->CopyTextureToBuffer(m_textures[first], m_readbacks[first == 0 ? 0 : 2], region);
        }
        encoder->TransitionTexture(m_textures[kDepthTarget], rhi::ResourceState::DepthWrite,
                                   rhi::ResourceState::CopySrc);
        // Set again because Pick leaves 8 bytes per texel in the region, while a depth texel has
        // 4.
        region.bytesPerRow = kSize * 4;
        encoder->CopyTextureToBuffer(m_textures[kDepthTarget], m_readbacks[1], region);
        drawer.FinishFrame();
        rhi::CommandBuffer* commands = encoder->Finish();
        EXPECT_NE(commands, nullptr);
        // Every submission signals a new, higher value, so a wait cannot be satisfied by an
        // earlier frame. The wait has a limit, so a stuck GPU fails the test instead of blocking
        // it.
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        // Only after the wait may the encoder and the pool's memory be reused.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();

        // Sizes are given in bytes and turned into elements: the 32768 bytes of pick ids become
        // 8192 u32, two per pixel.
        auto read = [](rhi::Buffer* buffer, u64 bytes, auto& out) {
            out.resize(bytes / sizeof(out[0]));
            std::memcpy(out.data(), buffer->Map(), bytes);
            buffer->Unmap();
        };
        if (kind == PassKind::Pick)
            read(m_readbacks[2], u64(kSize) * kSize * 8, result.ids);
        else if (colourTargets != 0)
            read(m_readbacks[0], u64(kSize) * kSize * 4, result.color);
        read(m_readbacks[1], u64(kSize) * kSize * 4, result.depth);
        return result;
    }

    // The bytes a draw's ring slot holds (the rings stay mapped on this device).
    template <class T>
    T RingRecord(DynamicUniformRing const& ring, u64 byteOffset) const
    {
        // The bytes are copied into T, so T must be trivially copyable and match the layout
        // written at that offset.
        T record;
        std::memcpy(&record, static_cast<u8 const*>(ring.Buffer()->Map()) + byteOffset, sizeof(T));
        ring.Buffer()->Unmap();
        return record;
    }

    shaders::ShaderSystem& Shaders() { return *m_host.System(); }

    // Records what `record` fills into an encoder, submits it and waits.
    template <class Record>
    void Submit(Record&& record)
    {
        // Shares the pool and fence counter with FrameOf(), so `record` must not run a frame
        // itself: that would reset the pool under the open encoder.
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        record(*encoder);
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    // Borrowed from m_gpu, which closes it; null when the test was skipped.
    rhi::Device* device = nullptr;
    materials::MaterialSystem materials;
    std::unique_ptr<materials::PipelineStateCache> pipelines;
    std::unique_ptr<MeshRenderer> renderer;
    // Collects records for the whole test, and Frame() draws all of them each time.
    ExtractedScene scene{core::DefaultAllocator()};

private:
    // Positions in the format list of MakeTargets(); a change to that list has to be repeated
    // here.
    static constexpr u32 kDepthTarget = 5;
    static constexpr u32 kPickTarget = 6;

    void MakeTargets()
    {
        // Entries 0 to 4 are the Forward attachments in binding order, and entry 0 also serves
        // Transparent. Depth and pick ids follow.
        rhi::TextureFormat const formats[] = {rhi::TextureFormat::RGBA8Unorm, rhi::TextureFormat::RG16Float,
                                              rhi::TextureFormat::RG16Float,  rhi::TextureFormat::RG8Unorm,
                                              rhi::TextureFormat::RGBA8Unorm, rhi::TextureFormat::Depth32Float,
                                              rhi::TextureFormat::RG32Uint};
        for (rhi::TextureFormat format : formats)
        {
            rhi::TextureDesc desc;
            desc.format = format;
            desc.width = kSize;
            desc.height = kSize;
            desc.usage = (format == rhi::TextureFormat::Depth32Float ? rhi::TextureUsage::DepthStencil
                                                                      : rhi::TextureUsage::RenderTarget) |
                         rhi::TextureUsage::CopySrc;
            rhi::Texture* texture = nullptr;
            ASSERT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
            // Stored at once, so that TearDown() still frees the texture if making its view fails.
            m_textures.push_back(texture);
            rhi::TextureView* view = nullptr;
            ASSERT_EQ(device->CreateTextureView(texture, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);
            m_views.push_back(view);
        }
        // Buffer 0 takes colour, 1 depth and 2 pick ids, whose two u32 per pixel need twice the
        // space: 32768 bytes against 16384.
        for (u64 bytes : {u64(kSize) * kSize * 4, u64(kSize) * kSize * 4, u64(kSize) * kSize * 8})
        {
            rhi::BufferDesc desc;
            desc.size = bytes;
            desc.usage = rhi::BufferUsage::CopyDst;
            desc.memory = rhi::MemoryLocation::GpuToCpu;
            rhi::Buffer* buffer = nullptr;
            ASSERT_EQ(device->CreateBuffer(desc, buffer), core::ErrorCode::Ok);
            m_readbacks.push_back(buffer);
        }
    }

    // Declared first among these members and so destroyed last.
    foundation::testing::ValidatedVulkanDevice m_gpu;
    std::string m_dataRoot;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    shaders::ShaderSystemHost m_host;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    u64 m_fenceValue = 0;
    std::vector<rhi::Texture*> m_textures;
    std::vector<rhi::TextureView*> m_views;
    std::vector<rhi::Buffer*> m_readbacks;
};

} // namespace foundation::render::testing
