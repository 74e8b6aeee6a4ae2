// What the mesh renderer's draws put into 64 x 64 targets: unlit and lit
// colour, reversed depth from the depth-like passes, entity ids from the pick
// pass, and skinned vertices moved by their palette.
#include "Foundation/Render/Support/MeshRendererFixture.h"

#include <algorithm>

namespace foundation::render::testing
{
namespace
{

// The targets are 64 pixels wide, so this is 32. The view spans four world units, 16 pixels to the
// unit, and the centre of pixel 32 lies at 32.5, half a pixel right of and below the middle.
u32 const kCentre = kSize / 2;




TEST_F(MeshRendererTest, AnUnlitCubeShowsItsBaseColourInLinearLight)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(frame.draws.Size(), 1u);
    u8 const* centre = frame.Pixel(kCentre, kCentre);
    // Material colours are given in sRGB and the target holds linear light, so 0.2 comes back as
    // about 0.033. No lighting is involved, so the comparison is exact.
    EXPECT_EQ(centre[0], Unorm(SrgbToLinear(0.2f)));
    EXPECT_EQ(centre[1], Unorm(SrgbToLinear(0.6f)));
    EXPECT_EQ(centre[2], Unorm(SrgbToLinear(0.4f)));
    EXPECT_EQ(centre[3], 255);
    // The unit cube covers about pixels 24 to 39 both ways, so pixel (2, 2) only ever holds the
    // clear value.
    u8 const* corner = frame.Pixel(2, 2);
    EXPECT_EQ(corner[0] + corner[1] + corner[2] + corner[3], 0) << "outside the cube stays clear";
}

// Repeats the shading of one pixel in plain floats: a GGX distribution, a Schlick-GGX visibility
// term and a Schlick Fresnel term, plus diffuse and ambient. A change to the shader's formula has
// to be made here too.
TEST_F(MeshRendererTest, APbrCubeUnderOneDirectionalLightMatchesTheSameShadingOnTheCpu)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    Float4 const baseColor{0.8f, 0.5f, 0.3f, 1.0f};
    f32 const metallic = 0.3f;
    f32 const roughness = 0.6f;
    core::RefPtr<Material> material = materials::CreatePBR(u8"lit", baseColor, metallic, roughness, u8"forward");
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    GpuLight light;
    light.type = u32(LightType::Directional);
    light.direction = Normalize({-0.3f, -0.4f, -0.866f});
    light.color = {1.0f, 0.9f, 0.8f};
    light.intensity = 2.0f;
    scene.AddLight(light);
    RenderRecordContext ctx = Context(PassKind::Forward);
    ctx.ambient = {0.02f, 0.02f, 0.02f};
    ctx.lights = scene.Lights();
    FrameResult const frame = Frame(PassKind::Forward, ctx);
    ASSERT_EQ(frame.draws.Size(), 1u);

    // The centre pixel's point on the front face (pixel centre 32.5 of 64, Y down).
    Float3 const point{(32.5f / 32.0f - 1.0f) * 2.0f, (1.0f - 32.5f / 32.0f) * 2.0f, 0.5f};
    Float3 const n{0.0f, 0.0f, 1.0f};
    Float3 const v = Normalize({-point.x, -point.y, 5.0f - point.z});
    // The light's direction points the way the light travels, while the shading needs the vector
    // towards the light. Negated and dotted with the face normal it gives about 0.866.
    Float3 const l{-light.direction.x, -light.direction.y, -light.direction.z};
    Float3 const h = Normalize({v.x + l.x, v.y + l.y, v.z + l.z});
    f32 const albedo[3] = {SrgbToLinear(baseColor.x), SrgbToLinear(baseColor.y), SrgbToLinear(baseColor.z)};
    f32 const radiance[3] = {light.color.x * light.intensity, light.color.y * light.intensity,
                             light.color.z * light.intensity};
    f32 const nl = std::max(Dot(n, l), 0.0f);
    // The small floor keeps the division by nv in the specular term away from zero.
    f32 const nv = std::max(Dot(n, v), 1e-4f);
    f32 const nh = std::max(Dot(n, h), 0.0f);
    f32 const vh = std::max(Dot(v, h), 0.0f);
    f32 const pi = 3.14159265f;
    f32 const a = roughness * roughness;
    f32 const d = nh * nh * (a * a - 1.0f) + 1.0f;
    f32 const distribution = a * a / (pi * d * d);
    // For roughness 0.6 this is 1.6 x 1.6 / 8 = 0.32.
    f32 const k = (roughness + 1.0f) * (roughness + 1.0f) / 8.0f;
    f32 const visibility = (nv / (nv * (1.0f - k) + k)) * (nl / (nl * (1.0f - k) + k));
    u8 const* pixel = frame.Pixel(kCentre, kCentre);
    for (int c = 0; c < 3; ++c)
    {
        // Reflectance at normal incidence goes from 0.04 for a dielectric to the albedo for a
        // metal. Red: 0.8 is about 0.604 in linear light, so 0.04 + 0.564 x 0.3 is about 0.209.
        f32 const f0 = 0.04f + (albedo[c] - 0.04f) * metallic;
        f32 const fresnel = f0 + (1.0f - f0) * std::pow(1.0f - vh, 5.0f);
        f32 const specular = distribution * visibility * fresnel / (4.0f * nv * nl);
        f32 const diffuse = (1.0f - fresnel) * (1.0f - metallic) * albedo[c] / pi;
        // The ambient colour is grey, so its x serves all three channels. It is scaled by the
        // albedo alone, without the division by pi.
        f32 const lit = ctx.ambient.x * albedo[c] + (diffuse + specular) * radiance[c] * nl;
        // Two steps of 255 allow for rounding differences between the shader and this arithmetic.
        EXPECT_NEAR(int(pixel[c]), Unorm(lit), 2) << "channel " << c;
    }
}

TEST_F(MeshRendererTest, APhongCubeUnderOneDirectionalLightMatchesTheSameShadingOnTheCpu)
{
    // Holds the mesh, material and light together with a CPU version of the shading, and has to
    // outlive the frame that draws them.
    PhongCube const phong;
    Record(phong.mesh.Get(), phong.material.Get(), Float4x4::Identity());
    scene.AddLight(phong.light);
    RenderRecordContext ctx = Context(PassKind::Forward);
    ctx.ambient = {0.05f, 0.05f, 0.05f};
    ctx.lights = scene.Lights();
    FrameResult const frame = Frame(PassKind::Forward, ctx);
    ASSERT_EQ(frame.draws.Size(), 1u);

    // The same surface point as in the PBR test: x is 0.03125, y is -0.03125 and z is the front
    // face at 0.5.
    Float3 const point{(32.5f / 32.0f - 1.0f) * 2.0f, (1.0f - 32.5f / 32.0f) * 2.0f, 0.5f};
    u8 const* pixel = frame.Pixel(kCentre, kCentre);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(int(pixel[c]), Unorm(phong.Shade(point, ctx.ambient.x, c)), 2) << "channel " << c;
}

TEST_F(MeshRendererTest, DepthPrepassAndShadowDrawsWriteTheReversedDepthOfTheNearestFace)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1.0f, 1.0f, 1.0f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity(), 1);
    // Behind the first: the depth test keeps the nearer face.
    Record(cube.Get(), material.Get(), Translation(0.0f, 0.0f, -2.0f), 2);
    for (PassKind kind : {PassKind::DepthPrepass, PassKind::Shadow})
    {
        SCOPED_TRACE(kind == PassKind::Shadow ? "shadow" : "depth prepass");
        FrameResult const frame = Frame(kind, Context(kind));
        ASSERT_EQ(frame.draws.Size(), 1u) << "the two items are one instanced draw over the whole cube";
        EXPECT_EQ(frame.draws[0].instanceCount, 2u);
        // Depth is reversed, so nearer is larger: the front face at z = 0.5 gives 5.5 / 9.9, about
        // 0.556. The cube behind has its face at z = -1.5 and would give about 0.354.
        EXPECT_NEAR(frame.Depth(kCentre, kCentre), (0.5f + 5.0f) / 9.9f, 1e-4f);
        EXPECT_EQ(frame.Depth(2, 2), 0.0f) << "far stays cleared";
    }
}

TEST_F(MeshRendererTest, PickDrawsWriteEachEntitysIdOnePastItsLowWord)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> shared = MakeUnlit({1.0f, 1.0f, 1.0f, 1.0f});
    core::RefPtr<Material> other = MakeUnlit({1.0f, 0.0f, 0.0f, 1.0f});
    Float4x4 scaled = Float4x4::Identity();
    // At 0.8 of its size a cube reaches 6.4 pixels from its middle. The middles lie 1.2 units or
    // 19.2 pixels apart, so the four cubes don't overlap and each test pixel belongs to one
    // entity.
    scaled(0, 0) = scaled(1, 1) = scaled(2, 2) = 0.8f;
    struct Placed
    {
        f32 x;
        f32 y;
        u64 entity;
        u32 pixelX;
        u32 pixelY;
    };
    // Three instances of one batch, then a single draw of another material.
    Placed const placed[] = {{-1.2f, 0.0f, 0, 12, kCentre},
                             {0.0f, 0.0f, 7, kCentre, kCentre},
                             {1.2f, 0.0f, (u64(5) << 32) | 9, 51, kCentre},
                             {0.0f, 1.2f, 41, kCentre, 12}};
    for (Placed const& p : placed)
    {
        Float4x4 world = scaled;
        // The translation sits in row 3 of the matrix, so these writes move the cube and leave its
        // scale alone.
        world(3, 0) = p.x;
        world(3, 1) = p.y;
        Record(cube.Get(), p.entity == 41 ? other.Get() : shared.Get(), world, p.entity);
    }
    FrameResult const frame = Frame(PassKind::Pick, Context(PassKind::Pick));
    ASSERT_EQ(frame.draws.Size(), 2u);
    EXPECT_EQ(frame.draws[0].instanceCount, 3u);
    for (Placed const& p : placed)
    {
        SCOPED_TRACE(p.entity);
        u32 const* id = frame.Id(p.pixelX, p.pixelY);
        // One is added so that entity 0 differs from the cleared target: it reads as 1. The entity
        // (5 << 32) | 9 reads as 10 in the first word and 5 in the second.
        EXPECT_EQ(id[0], u32(p.entity + 1));
        EXPECT_EQ(id[1], u32(p.entity >> 32));
    }
    EXPECT_EQ(frame.Id(2, 2)[0], 0u) << "no object reads as id 0";
}

TEST_F(MeshRendererTest, SkinnedCubesFollowTheirPalettesSingleAndInstanced)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1.0f, 1.0f, 1.0f, 1.0f});
    // Every vertex follows joint 0.
    Float4x4 const right[1] = {Translation(1.2f, 0.0f, 0.0f)};
    Float4x4 const up[1] = {Translation(0.0f, 1.2f, 0.0f)};
    Float4x4 const down[1] = {Translation(0.0f, -1.2f, 0.0f)};

    // The record refers to the palette by pointer, so the array has to stay alive until the frame
    // is drawn.
    MeshRenderData& single = Record(cube.Get(), material.Get(), Float4x4::Identity(), 1);
    single.skinMatrices = right;
    single.skinMatrixCount = 1;
    FrameResult const one = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(one.draws.Size(), 1u);
    // A move of 1.2 units is 19.2 pixels, which puts the cube's middle at 51.2 and its edges near
    // 43 and 59, clear of the centre pixel.
    EXPECT_EQ(one.Pixel(51, kCentre)[0], 255) << "moved right by its palette";
    EXPECT_EQ(one.Pixel(kCentre, kCentre)[0], 0) << "nothing left at the bind pose";

    // Drops the first item; otherwise it would join the two new ones and change the counts below.
    scene.Reset();
    MeshRenderData& a = Record(cube.Get(), material.Get(), Float4x4::Identity(), 1);
    a.skinMatrices = up;
    a.skinMatrixCount = 1;
    MeshRenderData& b = Record(cube.Get(), material.Get(), Float4x4::Identity(), 2);
    b.skinMatrices = down;
    b.skinMatrixCount = 1;
    FrameResult const two = Frame(PassKind::Forward, Context(PassKind::Forward), 1);
    ASSERT_EQ(two.draws.Size(), 1u);
    // Different palettes don't split the batch: both items share one draw, and each instance still
    // has to find its own matrices.
    EXPECT_EQ(two.draws[0].instanceCount, 2u);
    EXPECT_EQ(two.Pixel(kCentre, 12)[0], 255) << "the first instance moved up";
    EXPECT_EQ(two.Pixel(kCentre, 51)[0], 255) << "the second moved down";
    EXPECT_EQ(two.Pixel(kCentre, kCentre)[0], 0);
}

} // namespace
} // namespace foundation::render::testing
