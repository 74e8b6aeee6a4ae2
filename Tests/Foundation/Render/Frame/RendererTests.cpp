/*
 * Checks that the registry numbers renderers and finds them by id, that a renderer's optional
 * hooks can be left alone, and that the stencil format choice falls back in a fixed order. A stub
 * renderer stands in for real ones, and a recording device that can refuse chosen formats logs
 * each texture creation.
 */
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <set>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;

// Handles one category and overrides only what the tests need, so calls to the other hooks reach
// the base class.
class StubRenderer final : public Renderer
{
public:
    Span<u16 const> SupportedCategories() const override { return Span<u16 const>(m_categories, 1); }
    // Appends one empty draw per item and never clears the output, so earlier contents survive.
    void Resolve(RenderRecordContext const&, Span<DrawItem const> items, core::Array<ResolvedDraw>& out) override
    {
        for (usize i = 0; i < items.Size(); ++i)
            out.PushBack(ResolvedDraw{});
    }

private:
    u16 m_categories[1] = {kCategoryTransparent};
};

TEST(RendererRegistry, IdsAreRegistrationOrderAndUnknownIdsAreNull)
{
    StubRenderer meshes;
    StubRenderer sprites;
    RendererRegistry registry;
    // A null renderer is ignored and uses up no id: the next one registered still gets 0.
    registry.Register(nullptr);
    registry.Register(&meshes);
    registry.Register(&sprites);
    EXPECT_EQ(meshes.RendererId(), 0);
    EXPECT_EQ(sprites.RendererId(), 1);
    EXPECT_EQ(registry.ById(0), &meshes);
    EXPECT_EQ(registry.ById(1), &sprites);
    EXPECT_EQ(registry.ById(2), nullptr);
    ASSERT_EQ(registry.Unique().Size(), 2u);
    EXPECT_EQ(registry.Unique()[1], &sprites);

    // The hooks a renderer does not take do nothing; Resolve appends.
    Renderer& renderer = sprites;
    renderer.PrepareFrame(10, 0);
    renderer.SetShadowAtlas(nullptr, 0, 0);
    renderer.FinishFrame();
    core::Array<ResolvedDraw> draws;
    DrawItem const items[2];
    core::Array<ResolvedDraw> depth;
    // The stub has no depth-only version, so the base class runs and leaves the output empty.
    renderer.ResolveDepthOnly(RenderRecordContext{}, Span<DrawItem const>(items, 2), depth);
    EXPECT_TRUE(depth.IsEmpty());
    renderer.Resolve(RenderRecordContext{}, Span<DrawItem const>(items, 2), draws);
    EXPECT_EQ(draws.Size(), 2u);
    EXPECT_EQ(renderer.SupportedCategories()[0], kCategoryTransparent);
}

TEST(PickStencilFormat, TakesTheFirstFormatTheDeviceMakes)
{
    using rhi::TextureFormat;
    struct Row
    {
        std::set<TextureFormat> refused;
        TextureFormat expected;
    };
    // Each row refuses one more format from the front of the preference order; with all three
    // refused the result is Undefined.
    Row const rows[] = {
        {{}, TextureFormat::Depth24PlusStencil8},
        {{TextureFormat::Depth24PlusStencil8}, TextureFormat::Depth32FloatStencil8},
        {{TextureFormat::Depth24PlusStencil8, TextureFormat::Depth32FloatStencil8}, TextureFormat::Stencil8},
        {{TextureFormat::Depth24PlusStencil8, TextureFormat::Depth32FloatStencil8, TextureFormat::Stencil8},
         TextureFormat::Undefined},
    };
    for (Row const& row : rows)
    {
        RecordingDevice device;
        device.failFormats = row.refused;
        EXPECT_EQ(PickStencilFormat(device), row.expected);
        EXPECT_EQ(device.liveTextures, 0) << "the probe texture is destroyed at once";
        // One attempt per refused format plus one that succeeds, unless none is left: two refusals
        // give 2 + 1 = 3 creations, and three give 3 + 0. Probing must stop at the first success.
        EXPECT_EQ(device.Lines("CreateTexture").size(), row.refused.size() + (row.refused.size() < 3 ? 1 : 0));
        for (std::string const& line : device.Lines("CreateTexture"))
            EXPECT_NE(line.find("4x4"), std::string::npos) << line;
    }
    // With Undefined equal to 0, a zero-initialised format reads as "no format".
    EXPECT_EQ(u32(TextureFormat::Undefined), 0u);
}

} // namespace
} // namespace foundation::render
