// The sprite renderer over the engine's "sprite" shader on lavapipe with
// validation: alpha and additive sprites blended over a cleared target as the
// CPU blends them, the quad each orientation places, batching by texture and
// blend mode, pipelines after a shader reload, and views past the view ring's
// capacity. On the null device: a texture group follows the view, not its address.
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Foundation/Rhi/Null/NullBackend.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace foundation::render::testing
{
namespace
{

using core::f64;

class SpriteRendererTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sprites = std::make_unique<SpriteRenderer>(*device, Shaders(), 2);
        ASSERT_EQ(sprites->Initialize(), 0);
        sprites->SetRendererId(1);
    }

    void TearDown() override
    {
        if (device != nullptr)
            device->WaitIdle();
        sprites.reset();
        MeshRendererTest::TearDown();
    }

    SpriteRenderData& Sprite(f32 x, rhi::TextureView* texture, Float4 tint, bool additive = false)
    {
        SpriteRenderData* sprite = scene.Add<SpriteRenderData>();
        sprite->rendererId = sprites->RendererId();
        sprite->category = 2;
        sprite->boundsCenter = {x, 0.0f, 0.0f};
        sprite->orientation = 2;
        sprite->tint = tint;
        sprite->additive = additive;
        sprite->texture = texture;
        return *sprite;
    }

    RenderRecordContext SpriteContext() const
    {
        RenderRecordContext ctx = Context(PassKind::Transparent);
        return ctx;
    }

    // An 8 x 8 texture of four 4 x 4 blocks: red top left, green top right,
    // blue bottom left, white bottom right.
    static constexpr u32 kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
    void MakeQuadrants(rhi::Texture*& texture, rhi::TextureView*& view)
    {
        u32 texels[64];
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
                texels[y * 8 + x] = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA8Unorm;
        desc.width = 8;
        desc.height = 8;
        desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
        desc.label = u8"quadrants";
        ASSERT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
        rhi::TextureViewDesc viewDesc;
        viewDesc.format = desc.format;
        ASSERT_EQ(device->CreateTextureView(texture, viewDesc, view), core::ErrorCode::Ok);
        rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
        rhi::TransferBatch* batch = nullptr;
        ASSERT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
        batch->WriteTexture(texture, core::Span<u8 const>(reinterpret_cast<u8 const*>(texels), sizeof(texels)),
                            rhi::TextureDataLayout{0, 32, 8}, rhi::Extent3D{8, 8, 1}, 0, 0);
        EXPECT_EQ(batch->Submit(), rhi::kStatusOk);
        queue->DestroyTransferBatch(batch);
    }

    std::unique_ptr<SpriteRenderer> sprites;
};


TEST_F(SpriteRendererTest, AlphaAndAdditiveSpritesBlendOverTheClearedTargetAsTheCpuDoes)
{
    Float4 const alpha{1.0f, 0.5f, 0.0f, 0.5f};
    Float4 const additive{0.25f, 0.25f, 0.5f, 1.0f};
    Sprite(-1.0f, materials.WhiteTexture(), alpha);
    Sprite(1.0f, materials.WhiteTexture(), additive, true);
    rhi::ClearColor const clear{0.2f, 0.4f, 0.6f, 1.0f};
    FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), 0, clear);
    ASSERT_EQ(frame.draws.Size(), 2u) << "the blend mode splits the two";
    // What the target holds after the clear, in unorm steps.
    f32 const target[4] = {Unorm(clear.r) / 255.0f, Unorm(clear.g) / 255.0f, Unorm(clear.b) / 255.0f, 1.0f};
    f32 const source[3] = {alpha.x, alpha.y, alpha.z};
    f32 const glow[3] = {additive.x, additive.y, additive.z};
    u8 const* blended = frame.Pixel(16, 32);
    u8 const* added = frame.Pixel(48, 32);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(blended[c], Unorm(source[c] * alpha.w + target[c] * (1.0f - alpha.w)), 1) << "alpha, channel " << c;
        EXPECT_NEAR(added[c], Unorm(glow[c] * additive.w + target[c]), 1) << "additive, channel " << c;
    }
    EXPECT_NEAR(blended[3], Unorm(alpha.w + target[3] * (1.0f - alpha.w)), 1);
    u8 const* background = frame.Pixel(32, 2);
    EXPECT_EQ(background[0], Unorm(clear.r));
    EXPECT_EQ(background[2], Unorm(clear.b));
    EXPECT_EQ(frame.Depth(16, 32), 0.0f) << "sprites test depth but do not write it";
}

// The world-space rows of a view matrix whose right is `right` and up is `up`
// (row-vector convention: the camera axes are its first two columns).
Float4x4 ViewWithAxes(Float3 right, Float3 up)
{
    Float4x4 view = Translation(0.0f, 0.0f, -5.0f);
    view(0, 0) = right.x, view(1, 0) = right.y, view(2, 0) = right.z;
    view(0, 1) = up.x, view(1, 1) = up.y, view(2, 1) = up.z;
    return view;
}

TEST_F(SpriteRendererTest, EachOrientationPlacesTheQuadAlongItsAxes)
{
    // A 1 x 0.25 sprite at the origin; 16 pixels a unit on the 64 x 64 target.
    Float4x4 const rolled = ViewWithAxes({0, 1, 0}, {-1, 0, 0});
    Float4x4 const yawed = ViewWithAxes({0.3f, 0.5f, -0.4f}, {0, 0.5f, 0.8f});
    struct Case
    {
        char const* name;
        u32 orientation;
        Float4x4 view;
        Float3 axisX, axisY;
        u32 width, height;
    };
    Case const cases[] = {
        {"world aligned ignores the camera", 2, rolled, {}, {}, 16, 4},
        {"camera facing follows the camera's right and up", 0, rolled, {}, {}, 4, 16},
        {"camera facing about Y keeps world up and flattens right", 1, yawed, {}, {}, 10, 4},
        {"entity oriented takes the entity's axes", 3, Translation(0.0f, 0.0f, -5.0f), {0, 1, 0}, {1, 0, 0}, 4, 16},
    };
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        SpriteRenderData& sprite = Sprite(0.0f, materials.WhiteTexture(), {1, 1, 1, 1});
        sprite.size = {1.0f, 0.25f};
        sprite.orientation = c.orientation;
        sprite.axisX = c.axisX;
        sprite.axisY = c.axisY;
        RenderRecordContext ctx = SpriteContext();
        ctx.viewMatrix = c.view;
        FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, ctx, frameIndex++ % 2);
        u32 x0 = kSize, x1 = 0, y0 = kSize, y1 = 0;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
                if (frame.Pixel(x, y)[0] > 128)
                    x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        ASSERT_LT(x0, x1) << "nothing drawn";
        EXPECT_EQ(x1 - x0, c.width);
        EXPECT_EQ(y1 - y0, c.height);
        EXPECT_EQ(x0 + x1, kSize) << "centred";
        EXPECT_EQ(y0 + y1, kSize) << "centred";
    }
}

// An 8 x 8 texture of four 4 x 4 blocks (red top left, green top right, blue
// bottom left, white bottom right) on a 2 x 2 world-aligned sprite, 32 pixels
// square: the image stands upright on the screen, and a uvRect (offset,
// size) shows only the part of the texture it names, stretched over the quad.
TEST_F(SpriteRendererTest, TheUvRectChoosesThePartOfTheTextureShownUpright)
{
    u32 const red = kRed, green = kGreen, blue = kBlue, white = kWhite;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeQuadrants(texture, view));

    struct Case
    {
        char const* name;
        Float4 uvRect;
        u32 topLeft, topRight, bottomLeft, bottomRight;
    };
    Case const cases[] = {
        {"whole texture", {0.0f, 0.0f, 1.0f, 1.0f}, red, green, blue, white},
        {"top right block", {0.5f, 0.0f, 0.5f, 0.5f}, green, green, green, green},
        {"bottom half", {0.0f, 0.5f, 1.0f, 0.5f}, blue, white, blue, white},
        {"mirrored across", {1.0f, 0.0f, -1.0f, 1.0f}, green, red, white, blue},
    };
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        SpriteRenderData& sprite = Sprite(0.0f, view, {1, 1, 1, 1});
        sprite.size = {2.0f, 2.0f};
        sprite.uvRect = c.uvRect;
        FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), frameIndex++ % 2);
        // The quad covers pixels 16..47 both ways; the centre of each quarter.
        struct Probe
        {
            u32 x, y, want;
        };
        for (Probe const& probe : {Probe{24, 24, c.topLeft}, Probe{40, 24, c.topRight}, Probe{24, 40, c.bottomLeft},
                                   Probe{40, 40, c.bottomRight}})
        {
            u8 const* pixel = frame.Pixel(probe.x, probe.y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pixel[channel], (probe.want >> (8 * channel)) & 0xFFu, 2)
                    << "pixel " << probe.x << ", " << probe.y << " channel " << channel;
        }
    }
    device->WaitIdle();
    device->DestroyTextureView(view);
    device->DestroyTexture(texture);
}

// Turned sprites pixel for pixel: each orientation's axes are worked out from
// the camera's or the entity's, and each pixel centre is taken back into them
// in double precision (16 pixels a unit, the origin at pixel 32, 32, y up);
// inside the quad it must show the texel the uvRect maps it to, outside it
// the cleared target. Centres within 1/32 of a pixel of an edge, and texture
// points within 0.6 texel of a block border, are left out.
TEST_F(SpriteRendererTest, TurnedSpritesCoverExactlyTheirQuadWithTheMappedTexels)
{
    u32 const red = kRed, green = kGreen, blue = kBlue, white = kWhite;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeQuadrants(texture, view));

    struct Case
    {
        char const* name;
        u32 orientation;
        f64 entityAngle; // the entity's axes turned about z
        Float3 cameraRight, cameraUp;
        Float3 position;
        Float2 size;
        Float4 uvRect;
    };
    // A camera rolled by 0.3; one turned every way, its right rising out of the ground plane.
    Float3 const rolledRight{f32(std::cos(0.3)), f32(std::sin(0.3)), 0.0f};
    Float3 const rolledUp{f32(-std::sin(0.3)), f32(std::cos(0.3)), 0.0f};
    Float3 const tiltedRight{0.8f, 0.36f, -0.48f}, tiltedUp{-0.6f, 0.48f, -0.64f};
    Case const cases[] = {
        {"entity oriented, turned", 3, 0.5, {1, 0, 0}, {0, 1, 0}, {0.3f, -0.2f, 0.0f}, {2.5f, 1.25f}, {0, 0, 1, 1}},
        {"entity oriented, mirrored uvRect", 3, -1.1, {1, 0, 0}, {0, 1, 0}, {-0.4f, 0.35f, 0.0f}, {1.75f, 2.25f},
         {1.0f, 0.25f, -1.0f, 0.75f}},
        {"camera facing, rolled camera", 0, 0.0, rolledRight, rolledUp, {0.1f, 0.1f, 0.0f}, {2.0f, 1.5f},
         {0.25f, 0.0f, 0.75f, 1.0f}},
        {"camera facing, tilted camera", 0, 0.0, tiltedRight, tiltedUp, {0.1f, -0.1f, 0.0f}, {2.0f, 2.0f},
         {0, 0, 1, 1}},
        {"camera facing about Y, tilted camera", 1, 0.0, tiltedRight, tiltedUp, {-0.2f, 0.1f, 0.0f}, {2.5f, 1.5f},
         {0, 0, 1, 1}},
        {"world aligned, tilted camera", 2, 0.0, tiltedRight, tiltedUp, {0.2f, 0.2f, 0.0f}, {1.5f, 2.5f},
         {0, 0, 1, 1}},
    };
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        f64 const cs = std::cos(c.entityAngle), sn = std::sin(c.entityAngle);
        scene.Reset();
        SpriteRenderData& sprite = Sprite(0.0f, view, {1, 1, 1, 1});
        sprite.boundsCenter = c.position;
        sprite.size = c.size;
        sprite.uvRect = c.uvRect;
        sprite.orientation = c.orientation;
        sprite.axisX = {f32(cs), f32(sn), 0.0f};
        sprite.axisY = {f32(-sn), f32(cs), 0.0f};
        RenderRecordContext ctx = SpriteContext();
        // Only the sprite's axes follow the camera; the projection stays the fixture's.
        ctx.viewMatrix = ViewWithAxes(c.cameraRight, c.cameraUp);
        // The sprite's world axes as each orientation chooses them.
        f64 right[3] = {c.cameraRight.x, c.cameraRight.y, c.cameraRight.z};
        f64 up[3] = {c.cameraUp.x, c.cameraUp.y, c.cameraUp.z};
        if (c.orientation == 1)
        {
            f64 const flat = std::hypot(right[0], right[2]);
            right[0] /= flat, right[1] = 0.0, right[2] /= flat;
            up[0] = 0.0, up[1] = 1.0, up[2] = 0.0;
        }
        else if (c.orientation == 2)
        {
            right[0] = 1.0, right[1] = 0.0, right[2] = 0.0;
            up[0] = 0.0, up[1] = 1.0, up[2] = 0.0;
        }
        else if (c.orientation == 3)
        {
            right[0] = cs, right[1] = sn, right[2] = 0.0;
            up[0] = -sn, up[1] = cs, up[2] = 0.0;
        }
        // The orthographic view drops z: on the screen the quad spans the
        // columns (right.xy * size.x) and (up.xy * size.y) about its centre.
        f64 const ax = right[0] * c.size.x, ay = right[1] * c.size.x;
        f64 const bx = up[0] * c.size.y, by = up[1] * c.size.y;
        f64 const det = ax * by - bx * ay;
        FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, ctx, frameIndex++ % 2);
        u32 inside = 0, outside = 0;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
            {
                f64 const dx = (f64(x) + 0.5 - 32.0) / 16.0 - f64(c.position.x);
                f64 const dy = (32.0 - (f64(y) + 0.5)) / 16.0 - f64(c.position.y);
                f64 const a = (dx * by - dy * bx) / det, b = (ax * dy - ay * dx) / det;
                // Distances in pixels to the edges a = +-0.5 and b = +-0.5.
                f64 const edge = std::min((0.5 - std::abs(a)) * std::abs(det) / std::hypot(bx, by),
                                          (0.5 - std::abs(b)) * std::abs(det) / std::hypot(ax, ay)) *
                                 16.0;
                if (std::abs(edge) < 1.0 / 32.0)
                    continue;
                u32 want = 0;
                if (edge > 0.0)
                {
                    f64 const u = (c.uvRect.x + (a + 0.5) * c.uvRect.z) * 8.0;
                    f64 const v = (c.uvRect.y + (0.5 - b) * c.uvRect.w) * 8.0;
                    if (std::abs(u - 4.0) < 0.6 || std::abs(v - 4.0) < 0.6)
                        continue;
                    want = v < 4.0 ? (u < 4.0 ? red : green) : (u < 4.0 ? blue : white);
                    ++inside;
                }
                else
                    ++outside;
                u8 const* pixel = frame.Pixel(x, y);
                for (int channel = 0; channel < 4; ++channel)
                    EXPECT_NEAR(pixel[channel], (want >> (8 * channel)) & 0xFFu, 2)
                        << "pixel " << x << ", " << y << " channel " << channel;
                if (HasFailure())
                    break;
            }
        EXPECT_GT(inside, 200u);
        EXPECT_GT(outside, 200u);
    }
    device->WaitIdle();
    device->DestroyTextureView(view);
    device->DestroyTexture(texture);
}

// Three half-transparent sprites over one pixel, filed in every order, at
// view depths 1 apart in front of the camera: the view's draw list sorts them
// far to near, so the pixel always holds red over green over blue over the
// cleared black, blended in that order as the CPU blends them.
TEST_F(SpriteRendererTest, TransparentSpritesBlendFarToNearWhateverOrderTheyAreFiledIn)
{
    struct Glass
    {
        f32 z;
        Float4 tint;
    };
    Glass const glasses[] = {
        {1.0f, {1.0f, 0.0f, 0.0f, 0.5f}},  // nearest
        {0.0f, {0.0f, 1.0f, 0.0f, 0.5f}},
        {-1.0f, {0.0f, 0.0f, 1.0f, 0.5f}}, // farthest
    };
    // Far to near over black: each layer keeps half of what lies behind it.
    f32 want[3] = {0.0f, 0.0f, 0.0f};
    for (int g = 2; g >= 0; --g)
        for (int c = 0; c < 3; ++c)
            want[c] = (&glasses[g].tint.x)[c] * 0.5f + want[c] * 0.5f;
    ViewCamera camera;
    camera.view = Translation(0.0f, 0.0f, -5.0f);
    camera.projection = CameraViewProjection();
    camera.farDistance = 9.9f;
    int const orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {1, 2, 0}};
    u32 frameIndex = 0;
    for (auto const& order : orders)
    {
        SCOPED_TRACE(::testing::Message() << "filed " << order[0] << order[1] << order[2]);
        scene.Reset();
        for (int g : order)
        {
            SpriteRenderData& sprite = Sprite(0.0f, materials.WhiteTexture(), glasses[g].tint);
            sprite.boundsCenter = {0.0f, 0.0f, glasses[g].z};
        }
        RenderView view;
        view.Bind(scene, camera, ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, kSize, kSize);
        core::Array<DrawItem> scratch;
        view.BuildDrawList(scratch, false);
        ASSERT_EQ(view.DrawList().Size(), 3u);
        FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), view.DrawList(),
                                          frameIndex++ % 2, rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f});
        u8 const* pixel = frame.Pixel(32, 32);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], Unorm(want[c]), 2) << "channel " << c;
    }
}

TEST_F(SpriteRendererTest, BatchesBreakAtATextureOrBlendChange)
{
    rhi::TextureView* const a = materials.WhiteTexture();
    rhi::TextureView* const b = materials.BlackTexture();
    struct Case
    {
        char const* name;
        std::vector<std::pair<rhi::TextureView*, bool>> sprites;
        std::vector<u32> instances;
    };
    Case const cases[] = {
        {"A, A, A, B, A", {{a, false}, {a, false}, {a, false}, {b, false}, {a, false}}, {3, 1, 1}},
        {"an additive sprite between two alpha ones", {{a, false}, {a, true}, {a, false}}, {1, 1, 1}},
    };
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        for (auto const& [texture, add] : c.sprites)
            Sprite(0.0f, texture, {1, 1, 1, 1}, add);
        FrameResult const frame = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), c.instances.size());
        for (usize i = 0; i < c.instances.size(); ++i)
            EXPECT_EQ(frame.draws[i].instanceCount, c.instances[i]) << "draw " << i;
    }
    EXPECT_EQ(sprites->TextureGroupCount(), 2u);
    EXPECT_EQ(sprites->PipelineCount(), 2u) << "alpha and additive for one colour format";
}

TEST_F(SpriteRendererTest, AReloadedShaderRebuildsThePipelineAndItStillDraws)
{
    Sprite(0.0f, materials.WhiteTexture(), {1.0f, 0.0f, 0.0f, 1.0f});
    FrameResult const before = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), 0);
    ASSERT_EQ(before.draws.Size(), 1u);
    Shaders().InvalidateShader(u8"sprite");
    FrameResult const after = FrameOf(*sprites, PassKind::Transparent, SpriteContext(), 1);
    ASSERT_EQ(after.draws.Size(), 1u);
    EXPECT_EQ(sprites->PipelineCount(), 1u) << "rebuilt in place";
    EXPECT_EQ(after.Pixel(32, 32)[0], 255);
    EXPECT_EQ(after.Pixel(32, 32)[1], 0);
}

TEST_F(SpriteRendererTest, ViewsPastTheViewRingDrawFromTheNextFrameOn)
{
    Sprite(0.0f, materials.WhiteTexture(), {1, 1, 1, 1});
    core::Array<DrawItem> const items = Items();
    auto drawViews = [&](u32 frameIndex) {
        u32 drawn = 0;
        sprites->PrepareFrame(u32(items.Size()) * 9, frameIndex);
        for (u32 view = 0; view < 9; ++view)
        {
            RenderRecordContext ctx = SpriteContext();
            ctx.viewProjection(3, 0) = f32(view) * 0.01f;
            core::Array<ResolvedDraw> draws;
            sprites->Resolve(ctx, Span<DrawItem const>(items), draws);
            drawn += u32(draws.Size());
        }
        sprites->FinishFrame();
        return drawn;
    };
    EXPECT_EQ(sprites->ViewSlotsPerFrame(), 0u);
    EXPECT_EQ(drawViews(0), 8u) << "eight view slots at first";
    EXPECT_EQ(drawViews(1), 9u);
    EXPECT_GE(sprites->ViewSlotsPerFrame(), 9u);
}

// Counts the allocations of the null device's objects.
class CountingAllocator final : public core::IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        ++allocations;
        return core::DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }
    u64 allocations = 0;
};

TEST(SpriteTextureGroups, AViewMadeAtADestroyedViewsAddressGetsANewGroup)
{
    CountingAllocator objects;
    rhi::Backend* backend = nullptr;
    ASSERT_EQ(rhi::null::CreateNullBackend(backend, objects), core::ErrorCode::Ok);
    rhi::Device* device = nullptr;
    backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
    ASSERT_NE(device, nullptr);
    {
        shaders::ShaderSystem shaders(*device);
        SpriteRenderer sprites(*device, shaders, 2);
        ASSERT_EQ(sprites.Initialize(), 0);
        // Views the renderer only binds; the second is made where the first was.
        alignas(rhi::TextureView) unsigned char storage[sizeof(rhi::TextureView)];
        rhi::TextureView* view = new (storage) rhi::TextureView(nullptr, rhi::TextureViewDesc{});
        u64 const before = objects.allocations;
        ASSERT_NE(sprites.EnsureTextureBindGroup(view), nullptr);
        EXPECT_NE(sprites.EnsureTextureBindGroup(view), nullptr);
        EXPECT_EQ(objects.allocations, before + 1) << "one group for the view";
        view->~TextureView();
        rhi::TextureView* reused = new (storage) rhi::TextureView(nullptr, rhi::TextureViewDesc{});
        ASSERT_NE(sprites.EnsureTextureBindGroup(reused), nullptr);
        EXPECT_EQ(objects.allocations, before + 2) << "a new group for the new view";
        EXPECT_EQ(sprites.TextureGroupCount(), 1u) << "the old group is gone";
        EXPECT_EQ(sprites.EnsureTextureBindGroup(nullptr), nullptr);
        reused->~TextureView();
    }
    device->Destroy();
    backend->Destroy();
}

} // namespace
} // namespace foundation::render::testing
