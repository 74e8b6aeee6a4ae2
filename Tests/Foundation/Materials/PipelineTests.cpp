/*
 * Pins down the pipeline configuration, vertex layout and blend state helpers by comparing them
 * with tables written out by hand. The configuration tests go from the presets to equality and
 * then to the exact hash, which has to agree with equality about the fields that count. The layout
 * tests use raw format numbers, offsets and strides, so a renumbered enumeration fails here too.
 * The last test compiles real vertex shaders and holds their inputs against the buffers the layout
 * helper declares for the same flags. That ties the tables to what the GPU programs read.
 */
#include "Foundation/Materials/Pipeline.h"
#include "Foundation/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace foundation::materials
{
namespace
{

using rhi::CompareFunction;
using rhi::TextureFormat;
using rhi::VertexFormat;

// Each row lists the fields in which presets may differ, and the loop checks the remaining fields
// against one common value. A new preset needs a row here; a preset that departs from a common
// value needs that field moved into Case.
TEST(PipelineConfigTest, PresetsDifferOnlyWhereTheyShould)
{
    struct Case
    {
        char const* name;
        PipelineConfig config;
        ShaderFlags flags;
        VertexLayoutType layout;
        CullModeConfig cull;
        BlendMode blend;
        DepthMode depth;
        CompareFunction compare;
    };
    Case const cases[] = {
        {"opaque", PipelineConfig::ForOpaqueMesh(u8"lit", 0x9), 0x9, VertexLayoutType::Mesh, CullModeConfig::Back,
         BlendMode::Opaque, DepthMode::ReadWrite, CompareFunction::Greater},
        {"transparent", PipelineConfig::ForTransparentMesh(u8"lit", 0x2), 0x2, VertexLayoutType::Mesh,
         CullModeConfig::Back, BlendMode::Alpha, DepthMode::ReadOnly, CompareFunction::Greater},
        {"skybox", PipelineConfig::ForSkybox(u8"sky"), 0, VertexLayoutType::PositionOnly, CullModeConfig::Front,
         BlendMode::Opaque, DepthMode::ReadOnly, CompareFunction::GreaterEqual},
        {"sprites", PipelineConfig::ForSprites(u8"sprite"), 0, VertexLayoutType::PositionUVColor, CullModeConfig::None,
         BlendMode::Alpha, DepthMode::ReadOnly, CompareFunction::Greater},
        {"fullscreen", PipelineConfig::ForFullscreen(u8"blit"), 0, VertexLayoutType::None, CullModeConfig::None,
         BlendMode::Opaque, DepthMode::Disabled, CompareFunction::Greater},
    };
    for (Case const& test : cases)
    {
        PipelineConfig const& config = test.config;
        EXPECT_EQ(config.flags, test.flags) << test.name;
        EXPECT_EQ(config.vertexLayout, test.layout) << test.name;
        EXPECT_EQ(config.cull, test.cull) << test.name;
        EXPECT_EQ(config.blend, test.blend) << test.name;
        EXPECT_EQ(config.depth, test.depth) << test.name;
        EXPECT_EQ(config.depthCompare, test.compare) << test.name;
        // What all five share.
        EXPECT_EQ(config.reserved0, 0u) << test.name;
        EXPECT_EQ(config.reserved1, 0) << test.name;
        EXPECT_EQ(config.instanceOffsets, 0) << test.name;
        EXPECT_EQ(config.topology, rhi::PrimitiveTopology::TriangleList) << test.name;
        EXPECT_EQ(config.frontFace, 0u) << test.name;
        EXPECT_EQ(config.polygonMode, 0u) << test.name;
        EXPECT_EQ(config.writeMask, 0x0F) << test.name;
        EXPECT_EQ(config.depthFormat, TextureFormat::Depth32Float) << test.name;
        EXPECT_EQ(config.depthBias, 0) << test.name;
        EXPECT_EQ(config.depthBiasSlopeScale, 0.0f) << test.name;
        EXPECT_EQ(config.colorFormats[0], TextureFormat::BGRA8Unorm) << test.name;
        // Slot 0 holds the one format in use, so slots 1 to 7 must stay Undefined to match a
        // colour count of 1.
        for (u32 i = 1; i < 8; ++i)
            EXPECT_EQ(config.colorFormats[i], TextureFormat::Undefined) << test.name;
        EXPECT_EQ(config.colorCount, 1) << test.name;
        EXPECT_EQ(config.sampleCount, 1) << test.name;
        EXPECT_EQ(config.depthOnly, 0) << test.name;
        EXPECT_EQ(config.writeAllTargets, 1) << test.name;
    }
    // A default configuration is the opaque preset without a shader.
    EXPECT_EQ(PipelineConfig{}, PipelineConfig::ForOpaqueMesh(u8"", 0));
}

TEST(PipelineConfigTest, EqualityAndHashFollowTheUsedFieldsOnly)
{
    std::string const name = "lit";
    // Cutting "xlit" down to "lit" gives equal text in a second buffer. Two uses of the same
    // literal might share an address and would then prove nothing about comparing by content.
    std::string const other = std::string("xlit").substr(1);
    PipelineConfig a = PipelineConfig::ForOpaqueMesh(StringView(reinterpret_cast<char8_t const*>(name.data()), 3), 1);
    PipelineConfig b = PipelineConfig::ForOpaqueMesh(StringView(reinterpret_cast<char8_t const*>(other.data()), 3), 1);
    EXPECT_EQ(a, b) << "the shader text, not its address, counts";
    EXPECT_EQ(a.HashCode(), b.HashCode());

    // The colour count is 1 here, so slot 3 is not in use. Equality and hash must both skip it, or
    // two equal configurations could land in different hash buckets.
    b.colorFormats[3] = TextureFormat::RGBA16Float;
    EXPECT_EQ(a, b) << "formats beyond the count are ignored";
    EXPECT_EQ(a.HashCode(), b.HashCode());

    // A count of 12 is larger than the eight slots, so the reading of formats has to stop at slot
    // 7 while all eight now matter. Slot 3 of a must therefore take the format b was given above
    // before the two are equal again.
    a.colorCount = b.colorCount = 12;
    a.colorFormats[3] = TextureFormat::RGBA16Float;
    a.colorFormats[7] = b.colorFormats[7] = TextureFormat::R8Unorm;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.HashCode(), b.HashCode());
    PipelineConfig c = a;
    // Counts 9 and 12 both cover the same eight slots, so the formats agree and the count is the
    // one difference left.
    c.colorCount = 9;
    EXPECT_FALSE(a == c) << "the count itself still counts beyond 8";
    EXPECT_NE(a.HashCode(), c.HashCode());

    // Each field on its own changes equality and the hash.
    PipelineConfig const base = PipelineConfig::ForOpaqueMesh(u8"lit", 1);
    // One copy for each entry changed below. The index is printed on failure, so index 7, for
    // example, points at the cull mode.
    std::vector<PipelineConfig> changed(19, base);
    changed[0].shader = u8"lit2";
    changed[1].flags = 3;
    changed[2].vertexLayout = VertexLayoutType::SkinnedMesh;
    changed[3].reserved0 = 1;
    changed[4].reserved1 = 1;
    changed[5].instanceOffsets = 1;
    changed[6].topology = rhi::PrimitiveTopology::LineList;
    changed[7].cull = CullModeConfig::Front;
    changed[8].frontFace = 1;
    changed[9].polygonMode = 1;
    changed[10].blend = BlendMode::Additive;
    changed[11].writeMask = 0x7;
    changed[12].depth = DepthMode::ReadOnly;
    changed[13].depthCompare = CompareFunction::Less;
    changed[14].depthFormat = TextureFormat::Depth24PlusStencil8;
    changed[15].depthBias = -2;
    changed[16].depthBiasSlopeScale = 1.5f;
    // Slot 0 lies within the colour count of 1, so unlike slot 3 above it has to be noticed.
    changed[17].colorFormats[0] = TextureFormat::RGBA8Unorm;
    changed[18].depthOnly = 1;
    for (usize i = 0; i < changed.size(); ++i)
    {
        EXPECT_FALSE(changed[i] == base) << "field " << i;
        // Unequal hashes are not promised for arbitrary values, but the inputs here are fixed. In
        // a fold of h * 31 + value, a change to a single value cannot cancel out later, because 31
        // is odd and multiplying by it modulo 2^64 loses nothing.
        EXPECT_NE(changed[i].HashCode(), base.HashCode()) << "field " << i;
    }
}

TEST(PipelineConfigTest, HashFoldsEveryFieldInOrder)
{
    PipelineConfig config = PipelineConfig::ForTransparentMesh(u8"", 0x5);
    // A negative bias shows how the sign is folded: -1 enters as the 16-bit pattern 0xFFFF, not
    // widened to 64 set bits. The slope scale enters by its float bits, 2.0f being 0x40000000.
    config.depthBias = -1;
    config.depthBiasSlopeScale = 2.0f;
    // With two formats in use, two are folded (23 and 34 in the list), followed by the count 2.
    // The six unused slots add nothing.
    config.colorCount = 2;
    config.colorFormats[1] = TextureFormat::RGBA16Float;
    // Every value enters as h * 31 + value, so the order matters: from zero, folding 1 and then 2
    // gives 33, while 2 and then 1 gives 63. Reordering, adding or dropping a folded field changes
    // the result and needs the same edit in the list below.
    u64 h = 0xcbf29ce484222325ull;
    for (u64 value :
         {u64(0x5), u64(4), u64(0),  u64(0),      u64(0),          u64(3),  u64(1),  u64(0), u64(0), u64(2), u64(0x0F),
          u64(2),   u64(4), u64(43), u64(0xFFFF), u64(0x40000000), u64(23), u64(34), u64(2), u64(1), u64(0), u64(1)})
        h = h * 31 + value;
    EXPECT_EQ(config.HashCode(), h);
}

TEST(VertexLayoutHelperTest, LayoutsAreTheGpuInputFormats)
{
    struct Attribute
    {
        VertexFormat format;
        u32 offset;
        u32 location;
    };
    // Flattens the attributes into tuples of format, offset and location, which the test framework
    // can compare as whole vectors. A missing or extra attribute then fails as well as a wrong
    // one.
    auto const attributes = [](core::Span<rhi::VertexAttribute const> span)
    {
        std::vector<std::tuple<u32, u32, u32>> out;
        for (rhi::VertexAttribute const& attribute : span)
            out.emplace_back(u32(attribute.format), attribute.offset, attribute.shaderLocation);
        return out;
    };
    using Table = std::vector<std::tuple<u32, u32, u32>>;
    EXPECT_EQ(attributes(VertexLayoutHelper::Attributes(VertexLayoutType::PositionOnly)), (Table{{20, 0, 0}}));
    EXPECT_EQ(attributes(VertexLayoutHelper::Attributes(VertexLayoutType::PositionUVColor)),
              (Table{{20, 0, 0}, {19, 12, 1}, {21, 20, 2}}));
    EXPECT_EQ(attributes(VertexLayoutHelper::Attributes(VertexLayoutType::MeshNoTangent)),
              (Table{{20, 0, 0}, {20, 12, 1}, {19, 24, 2}}));
    // The offsets are packed without gaps: three floats (12 bytes), three floats (12), two floats
    // (8), four bytes (4) and four floats (16) start at 0, 12, 24, 32 and 36 and end at 52, the
    // stride expected below.
    Table const mesh = {{20, 0, 0}, {20, 12, 1}, {19, 24, 2}, {5, 32, 3}, {21, 36, 4}};
    EXPECT_EQ(attributes(VertexLayoutHelper::Attributes(VertexLayoutType::Mesh)), mesh);
    // A skinned mesh keeps the plain mesh layout in its first buffer. The joint data sits in a
    // stream of its own at locations 6 and 7, and the instance offsets take 5, so all three can be
    // bound together without sharing a location.
    EXPECT_EQ(attributes(VertexLayoutHelper::Attributes(VertexLayoutType::SkinnedMesh)), mesh);
    EXPECT_EQ(attributes(VertexLayoutHelper::SkinningStreamAttributes()), (Table{{23, 0, 6}, {21, 8, 7}}));
    EXPECT_EQ(attributes(VertexLayoutHelper::InstanceOffsetsBufferLayout().attributes), (Table{{25, 0, 5}}));

    // Indexed by the raw layout value. Entry 2, for instance, is 12 + 8 + 16 = 36 bytes. Values 6
    // and 7 lie past the last layout and must act like None, with stride 0 and no attributes.
    u32 const strides[] = {0, 12, 36, 32, 52, 52, 0, 0};
    for (u32 type = 0; type < 8; ++type)
    {
        auto const layoutType = static_cast<VertexLayoutType>(type);
        EXPECT_EQ(VertexLayoutHelper::Stride(layoutType), strides[type]) << type;
        rhi::VertexBufferLayout const layout = VertexLayoutHelper::BufferLayout(layoutType);
        EXPECT_EQ(layout.arrayStride, strides[type]) << type;
        EXPECT_EQ(layout.stepMode, rhi::VertexStepMode::Vertex) << type;
        EXPECT_EQ(layout.attributes.Size() == 0, strides[type] == 0) << type;
    }
    EXPECT_EQ(VertexLayoutHelper::SkinningStreamStride(), 24u);
    EXPECT_EQ(VertexLayoutHelper::SkinningStreamBufferLayout().arrayStride, 24u);
    EXPECT_EQ(VertexLayoutHelper::InstanceOffsetsBufferLayout().arrayStride, 16u);
    EXPECT_EQ(VertexLayoutHelper::InstanceOffsetsBufferLayout().stepMode, rhi::VertexStepMode::Instance);
}

TEST(VertexLayoutHelperTest, BuffersOfAConfigurationInSlotOrder)
{
    // Three is the most a configuration here can ask for: the vertices, the skinning stream and
    // the instance offsets, in that order.
    rhi::VertexBufferLayout buffers[3];
    PipelineConfig skinned = PipelineConfig::ForOpaqueMesh(u8"lit", 0);
    skinned.vertexLayout = VertexLayoutType::SkinnedMesh;
    skinned.instanceOffsets = 1;
    ASSERT_EQ(VertexLayoutHelper::VertexBuffers(skinned, buffers), 3u);
    EXPECT_EQ(buffers[0].arrayStride, 52u);
    EXPECT_EQ(buffers[1].arrayStride, 24u);
    EXPECT_EQ(buffers[2].stepMode, rhi::VertexStepMode::Instance);

    PipelineConfig none = PipelineConfig::ForFullscreen(u8"blit");
    EXPECT_EQ(VertexLayoutHelper::VertexBuffers(none, buffers), 0u);
    // Slots are filled without gaps. With no vertex layout the instance offsets move from slot 2
    // down to slot 0, so callers must go by the returned count and order, not by a fixed slot.
    none.instanceOffsets = 1;
    ASSERT_EQ(VertexLayoutHelper::VertexBuffers(none, buffers), 1u);
    EXPECT_EQ(buffers[0].arrayStride, 16u);
}

TEST(BlendStateTest, ModesGiveTheirFactors)
{
    using rhi::BlendFactor;
    struct Case
    {
        BlendMode mode;
        bool blended;
        BlendFactor colorSource, colorDestination, alphaSource, alphaDestination;
    };
    // The factors are source first, then destination. With Alpha and a source alpha of 0.25, the
    // colour becomes 0.25 * source + 0.75 * destination. Opaque, AlphaTest and the value 6 past
    // the last mode must give no blend state at all.
    Case const cases[] = {
        {BlendMode::Opaque, false, {}, {}, {}, {}},
        {BlendMode::AlphaTest, false, {}, {}, {}, {}},
        {BlendMode::Alpha, true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
         BlendFactor::OneMinusSrcAlpha},
        {BlendMode::Additive, true, BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One},
        {BlendMode::Multiply, true, BlendFactor::Dst, BlendFactor::Zero, BlendFactor::Dst, BlendFactor::Zero},
        {BlendMode::Premultiplied, true, BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
         BlendFactor::OneMinusSrcAlpha},
        {static_cast<BlendMode>(6), false, {}, {}, {}, {}},
    };
    for (Case const& test : cases)
    {
        core::Optional<rhi::BlendState> const state = BlendStateFor(test.mode);
        // Has to be fatal: the checks below read through the optional, which is empty when this
        // fails.
        ASSERT_EQ(state.HasValue(), test.blended) << int(test.mode);
        if (!test.blended)
            continue;
        EXPECT_EQ(state->color.srcFactor, test.colorSource);
        EXPECT_EQ(state->color.dstFactor, test.colorDestination);
        EXPECT_EQ(state->alpha.srcFactor, test.alphaSource);
        EXPECT_EQ(state->alpha.dstFactor, test.alphaDestination);
        EXPECT_EQ(state->color.operation, rhi::BlendOperation::Add);
        EXPECT_EQ(state->alpha.operation, rhi::BlendOperation::Add);
    }
}

// What a vertex format hands the shader: the component class (0 float,
// 1 unsigned, 2 signed) and the count, by the render interface's numbering.
shaders::testing::InputVariable FormatInput(rhi::VertexFormat format)
{
    u32 const value = static_cast<u32>(format);
    if (value < 18)
    {
        // Below 18 the formats come in pairs, the even value with two components and the odd one
        // with four. Format 5 gives kind 2, hence class 0 and four components: normalised integers
        // reach the shader as floats.
        u32 const kind = value / 2; // Uint8, Sint8, Unorm8, Snorm8, Uint16, Sint16, Unorm16, Snorm16, Float16
        u32 const componentClass = kind == 0 || kind == 4 ? 1u : kind == 1 || kind == 5 ? 2u : 0u;
        return {componentClass, value % 2 == 0 ? 2u : 4u};
    }
    // From 18 to 29 the formats run in groups of four, with one to four components each: 18 to 21
    // float, 22 to 25 unsigned, 26 to 29 signed. Format 23 is thus unsigned with (23 - 18) % 4 + 1
    // = 2 components. A layout using a format from 30 up needs a case of its own here.
    if (value < 30)
        return {value < 22 ? 0u : value < 26 ? 1u : 2u, (value - 18) % 4 + 1};
    return {};
}

// The engine's mesh vertex shaders, compiled for every skinning and instancing
// variant, beside the buffers the pipeline declares for that variant: each
// input the shader reads has an attribute at its location of the same
// component class and count.
TEST(VertexLayoutHelperTest, MeshShaderInputsMatchTheDeclaredAttributes)
{
    shaders::Compiler* compiler = nullptr;
    std::string lines;
    ASSERT_EQ(shaders::testing::CreateCompiler(u8"", compiler, lines), 0) << lines;
    shaders::testing::EngineShaderResolver resolver;
    char const* const names[] = {"forward", "phong", "unlit", "shadow_depth", "pick_ids"};
    ShaderFlags const variants[] = {0, shaders::kFlagSkinned, shaders::kFlagInstanced,
                                    shaders::kFlagSkinned | shaders::kFlagInstanced};
    for (char const* name : names)
    {
        std::string const source = shaders::testing::ReadWholeFile(
            shaders::testing::SourceTreePath(std::string("Data/Engine/Shaders/") + name + ".vs.hlsl"));
        ASSERT_FALSE(source.empty()) << name;
        for (ShaderFlags const flags : variants)
        {
            core::Array<shaders::ShaderDefine> defines;
            // The same flags feed both sides: here they become the shader's defines, and below
            // they choose the buffers. A mismatch found further down is then a real disagreement
            // between shader and layout.
            shaders::AppendDefines(flags, defines);
            shaders::CompileOptions const options = shaders::testing::ShaderSystemOptions(defines, &resolver);
            shaders::testing::Compiled const vertex =
                shaders::testing::Compile(*compiler, source, shaders::ShaderStage::Vertex, options);
            ASSERT_EQ(vertex.status, 0) << name << " " << flags << "\n" << vertex.errors;

            PipelineConfig config = PipelineConfig::ForOpaqueMesh(u8"mesh", flags);
            // The preset stores the flags but keeps the Mesh layout whatever they say, so the
            // layout and the instance offsets have to be set to match them by hand.
            if ((flags & shaders::kFlagSkinned) != 0)
                config.vertexLayout = VertexLayoutType::SkinnedMesh;
            config.instanceOffsets = (flags & shaders::kFlagInstanced) != 0 ? 1 : 0;
            rhi::VertexBufferLayout buffers[3];
            u32 const bufferCount = VertexLayoutHelper::VertexBuffers(config, buffers);
            std::map<u32, shaders::testing::InputVariable> declared;
            for (u32 buffer = 0; buffer < bufferCount; ++buffer)
                for (rhi::VertexAttribute const& attribute : buffers[buffer].attributes)
                    EXPECT_TRUE(declared.emplace(attribute.shaderLocation, FormatInput(attribute.format)).second)
                        << "location " << attribute.shaderLocation << " declared twice";

            std::map<std::uint32_t, shaders::testing::InputVariable> const inputs =
                shaders::testing::InputLocations(vertex.words);
            // Without this, a reflection that found nothing would let the loop below pass without
            // checking anything.
            EXPECT_FALSE(inputs.empty()) << name;
            // The comparison runs one way, from the shader to the buffers. An attribute the shader
            // does not read is allowed, but an input without an attribute is not.
            for (auto const& [location, input] : inputs)
            {
                auto const attribute = declared.find(location);
                ASSERT_NE(attribute, declared.end()) << name << " " << flags << ": location " << location;
                EXPECT_EQ(attribute->second.componentClass, input.componentClass)
                    << name << " " << flags << ": location " << location;
                EXPECT_EQ(attribute->second.components, input.components)
                    << name << " " << flags << ": location " << location;
            }
        }
    }
    compiler->Destroy();
}

} // namespace
} // namespace foundation::materials
