/*
 * Checks a material through its public calls, mostly by reading raw bytes back out of its uniform
 * block. The usual path is to declare properties with explicit offsets, allocate the default
 * block, write a value by property name, and read floats at the expected byte offset. Declaring a
 * property and allocating the block are separate steps, so a write beyond the allocated bytes is
 * lost. Effect groups have a property list and a block of their own, reached through dotted names
 * such as Wind.strength. Later tests rebuild those groups from a library of effects, clone a whole
 * material and check the process-wide uid counter.
 */
#include "Foundation/Materials/Material.h"
#include "MaterialTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace foundation::materials
{
namespace
{

using namespace testing;
using Type = MaterialPropertyType;

// Every call gives a fresh material, so property indices start at 0 and no block or group carries
// over from another test or table row.
core::RefPtr<Material> NewMaterial()
{
    return core::MakeRef<Material>(core::DefaultAllocator());
}

// `name` is a literal or outlives the definition.
MaterialPropertyDef Def(char const* name, Type type, u32 offset, u32 size, u32 binding = 0)
{
    // The cast lets tests spell names as plain char text where the view wants char8_t; it copies
    // no bytes. The definition takes binding before offset and size, whereas the parameters put it
    // last so that it can default to 0.
    return {StringView(reinterpret_cast<char8_t const*>(name)), type, binding, offset, size};
}

TEST(MaterialPropertyTest, SizesAndKindsFollowTheTypeTable)
{
    struct Case
    {
        // A raw byte, cast to the enum in the loop, so the rows pin the numeric values: swapping
        // two enumerators of different size or kind fails here.
        u8 type;
        u32 size;
        bool texture, sampler, uniform, color;
    };
    // In each row uniform is the opposite of texture or sampler, so 14 and 255 count as uniform
    // although their size is 0. Types 12 and 13 differ from the 16-byte types 3 and 7 only in
    // being colours.
    Case const cases[] = {
        {0, 4, false, false, true, false},   {1, 8, false, false, true, false},  {2, 12, false, false, true, false},
        {3, 16, false, false, true, false},  {4, 4, false, false, true, false},  {5, 8, false, false, true, false},
        {6, 12, false, false, true, false},  {7, 16, false, false, true, false}, {8, 64, false, false, true, false},
        {9, 0, true, false, false, false},   {10, 0, true, false, false, false}, {11, 0, false, true, false, false},
        {12, 16, false, false, true, true},  {13, 16, false, false, true, true}, {14, 0, false, false, true, false},
        {255, 0, false, false, true, false},
    };
    for (Case const& c : cases)
    {
        MaterialPropertyDef def;
        def.type = Type(c.type);
        // The cast to int makes a failure print the type's number; a byte would be streamed as a
        // character.
        EXPECT_EQ(MaterialPropertyDef::SizeOf(def.type), c.size) << int(c.type);
        EXPECT_EQ(def.IsTexture(), c.texture) << int(c.type);
        EXPECT_EQ(def.IsSampler(), c.sampler) << int(c.type);
        EXPECT_EQ(def.IsUniform(), c.uniform) << int(c.type);
        EXPECT_EQ(def.IsColor(), c.color) << int(c.type);
    }
}

TEST(MaterialTest, UniformPropertiesGrowTheBlockInWholeRows)
{
    core::RefPtr<Material> material = NewMaterial();
    // The property ends at 0 + 4 = 4, which rounds up to one whole row of 16 bytes.
    material->AddProperty(Def("a", Type::Float, 0, 4));
    EXPECT_EQ(material->UniformDataSize(), 16u);
    material->AddProperty(Def("b", Type::Float4, 16, 16));
    EXPECT_EQ(material->UniformDataSize(), 32u);
    // 28 + 4 = 32 is exactly the end of the second row, so no third row is added.
    material->AddProperty(Def("c", Type::Float, 28, 4));
    EXPECT_EQ(material->UniformDataSize(), 32u);
    // If textures counted, this one would end at 200 + 16 = 216 and push the block to 224 bytes.
    material->AddProperty(Def("t", Type::Texture, 200, 16));
    EXPECT_EQ(material->UniformDataSize(), 32u) << "textures never grow the block";

    // Taken as given: a duplicate name is added and lookups find the first.
    material->AddProperty(Def("a", Type::Float, 8, 4));
    // The count takes in the texture and both properties named a, since one list in order of
    // adding holds every kind.
    EXPECT_EQ(material->PropertyCount(), 5u);
    EXPECT_EQ(material->GetPropertyIndex(u8"a"), 0u);
    // Names match by exact case. A miss is kNoIndex from the index lookup and a null pointer from
    // the property lookup.
    EXPECT_EQ(material->GetPropertyIndex(u8"A"), kNoIndex);
    EXPECT_EQ(material->FindProperty(u8""), nullptr);
}

// A property that ends past 65536 bytes is still added but does not contribute to the block size
// at all, rather than being clamped. 65530 + 16 = 65546 is over the limit and leaves 0, while
// 65520 + 16 = 65536 just fits.
TEST(MaterialTest, OffsetsFromRecordsAreComputedInSixtyFourBitsAndCappedAtTheLargestBlock)
{
    struct Case
    {
        char const* name;
        u32 offset;
        u32 size;
        // Expected size both after declaring and after allocating; 0 means the property was left
        // out of the block.
        u32 blockSize;
    };
    Case const cases[] = {
        // In 32 bits the end wraps to 0 and a later write lands 4 GiB past the block.
        {"wrapping", 0xFFFFFFF0u, 16, 0},
        {"wrapping by one", 0xFFFFFFFFu, 1, 0},
        {"past the largest block", 65530, 16, 0},
        {"far past", 0x80000000u, 64, 0},
        {"ending at the largest block", 65520, 16, 65536},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<Material> material = NewMaterial();
        material->AddProperty(Def("v", Type::Float4, c.offset, c.size));
        material->AllocateDefaultUniformData();
        EXPECT_EQ(material->UniformDataSize(), c.blockSize) << c.name;
        EXPECT_EQ(material->DefaultUniformData().Size(), c.blockSize) << c.name;
        float const ones[4] = {1, 1, 1, 1};
        // The length is capped by the property's own size, so the row that declares 1 byte is not
        // turned away merely for writing too much. In the rows without a block this call is itself
        // the check: it has to leave memory alone.
        material->WriteUniform(u8"v", ones, c.size < 16 ? c.size : 16);
        // Only the row with a block can be read back; in the others the offset lies outside an
        // empty span.
        if (c.blockSize != 0)
        {
            EXPECT_EQ(Read(material->DefaultUniformData(), c.offset), 1.0f) << c.name;
        }
    }
    EXPECT_EQ(Material::CbufferRowSize(0), 0u);
    EXPECT_EQ(Material::CbufferRowSize(1), 16u);
    EXPECT_EQ(Material::CbufferRowSize(32), 32u);
    // Rounding 0xFFFFFFF8 up needs 0x100000000, which 32 bits cannot hold, so the result is the
    // largest multiple of 16 that fits.
    EXPECT_EQ(Material::CbufferRowSize(0xFFFFFFF8u), 0xFFFFFFF0u) << "saturates instead of wrapping to 0";
}

TEST(MaterialTest, AMaterialOfTexturesAndSamplersHasNoBlock)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddProperty(Def("Albedo", Type::Texture, 0, 0));
    material->AddProperty(Def("Sky", Type::TextureCube, 0, 0));
    material->AddProperty(Def("Main", Type::Sampler, 0, 0));
    // Allocating with a computed size of 0 is allowed and leaves the block empty.
    material->AllocateDefaultUniformData();
    EXPECT_EQ(material->UniformDataSize(), 0u);
    EXPECT_TRUE(material->DefaultUniformData().IsEmpty());
    // Raw data of no bytes must not bring a block into being either.
    material->SetRawDefaultUniformData(core::Span<u8 const>());
    EXPECT_TRUE(material->DefaultUniformData().IsEmpty());
}

TEST(MaterialTest, TheDefaultBlockOnlyGrowsAndKeepsItsBytes)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddProperty(Def("a", Type::Float, 0, 4));
    material->AllocateDefaultUniformData();
    // A marker in the first row, used further down to show that growing the block copies the old
    // bytes.
    material->SetDefaultFloat(u8"a", 3.0f);
    material->AddProperty(Def("b", Type::Float4, 16, 16));
    // Beyond the block until it is allocated again.
    material->SetDefaultFloat4(u8"b", Float4(1, 2, 3, 4));
    // Declaring b raised the computed size to 32, but the allocated bytes stay at 16 until the
    // next allocation.
    EXPECT_EQ(material->DefaultUniformData().Size(), 16u);
    material->AllocateDefaultUniformData();
    ASSERT_EQ(material->DefaultUniformData().Size(), 32u);
    EXPECT_EQ(Read(material->DefaultUniformData(), 0), 3.0f);
    // The earlier write to b was dropped, not kept for later, so the new row reads as zeros.
    EXPECT_EQ(ReadFloats(material->DefaultUniformData(), 16, 4), std::vector<float>(4, 0.0f));

    u8 raw[40];
    for (u8 i = 0; i < 40; ++i)
        raw[i] = i;
    // The input has 40 bytes and the block 32. Each byte holds its own index, so the block's last
    // byte must be 31.
    material->SetRawDefaultUniformData(core::Span<u8 const>(raw, 40));
    EXPECT_EQ(material->DefaultUniformData()[31], 31);
    // The two bytes 30 and 31 go to indices 0 and 1; index 2 still holds the 2 from the fill
    // before.
    material->SetRawDefaultUniformData(core::Span<u8 const>(raw + 30, 2));
    EXPECT_EQ(material->DefaultUniformData()[0], 30);
    EXPECT_EQ(material->DefaultUniformData()[2], 2) << "a shorter input leaves the rest";
}

TEST(MaterialTest, WritesBiggerThanThePropertyAreIgnoredAndSmallerOnesFillItsStart)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddProperty(Def("f", Type::Float, 0, 4));
    material->AddProperty(Def("v", Type::Float4, 16, 16));
    material->AddProperty(Def("t", Type::Texture, 0, 0));
    material->AllocateDefaultUniformData();
    float const four[4] = {5, 6, 7, 8};
    // 16 bytes into a 4-byte property are refused whole. Had the write been cut to 4 bytes, offset
    // 0 would now read 5.
    material->WriteUniform(u8"f", four, 16);
    EXPECT_EQ(Read(material->DefaultUniformData(), 0), 0.0f);
    // Four bytes into a 16-byte property set its first float and leave the other three at zero.
    material->WriteUniform(u8"v", four, 4);
    EXPECT_EQ(ReadFloats(material->DefaultUniformData(), 16, 4), (std::vector<float>{5, 0, 0, 0}));
    material->SetDefaultFloat2(u8"v", Float2(9, 10));
    EXPECT_EQ(ReadFloats(material->DefaultUniformData(), 16, 4), (std::vector<float>{9, 10, 0, 0}));
    material->SetDefaultFloat3(u8"v", Float3(1, 2, 3));
    // The colour setter works on a plain Float4 property too. Its 16 bytes replace the 1, 2, 3
    // from the line above, which is why that value is not checked.
    material->SetDefaultColor(u8"v", Float4(4, 3, 2, 1));
    EXPECT_EQ(ReadFloats(material->DefaultUniformData(), 16, 4), (std::vector<float>{4, 3, 2, 1}));
    // Unknown names and textures are ignored.
    material->SetDefaultFloat(u8"t", 1.0f);
    material->SetDefaultFloat(u8"missing", 1.0f);
    // The texture t was declared with offset 0, the same place as f, so a write that got through
    // by that name would show up here as 1.
    EXPECT_EQ(Read(material->DefaultUniformData(), 0), 0.0f);
}

TEST(MaterialTest, DottedNamesReachAnEffectPropertyBeforeAMaterialPropertySpelledTheSame)
{
    core::RefPtr<Material> material = NewMaterial();
    // Spelled exactly like the strength property of the Wind effect, so a write by this name has
    // two possible targets.
    material->AddProperty(Def("Wind.strength", Type::Float, 0, 4));
    material->AddProperty(Def("Wind.speed", Type::Float, 4, 4));
    material->AllocateDefaultUniformData();
    material->AddEffectGroup(ParseEffect(kWindEffect));

    material->SetDefaultFloat(u8"Wind.strength", 0.75f);
    // Starts at a value that is not a valid group here, so the 0 expected below proves that the
    // lookup filled it in.
    usize group = 99;
    MaterialPropertyDef const* property = material->FindEffectProperty(u8"Wind.strength", &group);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(group, 0u);
    // The value lands in the group's own block at the effect property's offset, and the next line
    // shows that the material's property of the same name was not touched.
    EXPECT_EQ(Read(core::Span<u8 const>(material->GetEffectGroup(0).data), property->offset), 0.75f);
    EXPECT_EQ(Read(material->DefaultUniformData(), 0), 0.0f);

    // No such effect property: the whole dotted text names a material property.
    material->SetDefaultFloat(u8"Wind.speed", 2.0f);
    EXPECT_EQ(Read(material->DefaultUniformData(), 4), 2.0f);

    struct Case
    {
        char const* name;
        bool found;
    };
    // A match needs an existing group before a dot and an existing property after it, both in
    // exact case. Wind.strength.x fails at either dot: the first leaves a property strength.x, the
    // second a group Wind.strength, and neither exists.
    Case const cases[] = {
        {"Wind.strength", true},    {"Wind.enabled", true},   {"Wind", false},
        {"Wind.", false},           {".strength", false},     {"wind.strength", false},
        {"Wind.strength.x", false}, {"Rain.strength", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(material->FindEffectProperty(View(c.name)) != nullptr, c.found) << c.name;
}

TEST(MaterialTest, DefaultTexturesAndSamplersGoOnlyToPropertiesOfTheirKind)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddProperty(Def("Albedo", Type::Texture, 0, 0));
    material->AddProperty(Def("Main", Type::Sampler, 0, 0));
    material->AddProperty(Def("Sky", Type::TextureCube, 0, 0));
    // Invented addresses with no object behind them. They work because the material is expected to
    // store and return the pointers without following them.
    auto* const view = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(0x1000));
    auto* const sampler = reinterpret_cast<rhi::Sampler*>(std::uintptr_t(0x2000));

    // A texture for a sampler, a texture for an unknown name and a sampler for a texture must all
    // be ignored.
    material->SetDefaultTexture(u8"Main", view);
    material->SetDefaultTexture(u8"missing", view);
    material->SetDefaultSampler(u8"Albedo", sampler);
    // Both getters take the property index, and all three slots are read for both kinds, so a
    // pointer stored under the wrong kind or the wrong index would be seen.
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_EQ(material->GetDefaultTexture(i), nullptr);
        EXPECT_EQ(material->GetDefaultSampler(i), nullptr);
    }
    material->SetDefaultTexture(u8"Albedo", view);
    material->SetDefaultTexture(u8"Sky", view);
    material->SetDefaultSampler(u8"Main", sampler);
    EXPECT_EQ(material->GetDefaultTexture(0), view);
    EXPECT_EQ(material->GetDefaultTexture(2), view);
    EXPECT_EQ(material->GetDefaultSampler(1), sampler);
    // Null is a legal value here and clears the default set before.
    material->SetDefaultTexture(u8"Albedo", nullptr);
    EXPECT_EQ(material->GetDefaultTexture(0), nullptr);
}

// The effect is on when the gate index names a property, that property is a Float, its four bytes
// lie inside the block, and the value read is above zero. Each row after the first breaks one of
// these.
TEST(MaterialEffectGroupTest, OnlyAFloatGateAboveZeroThatFitsTheBlockTurnsTheEffectOn)
{
    struct Case
    {
        char const* name;
        Type gateType;
        u32 gateOffset;
        u32 gateIndex;
        float value;
        bool active;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // The int row stores the bits of 1.0f, which are not zero, and still counts as off because of
    // its type. NaN is off since it compares false with everything. Offset 14 ends at 18, past 16
    // bytes; 0xFFFFFFFE + 4 would come out as 2 in 32 bits and look as if it fitted.
    Case const cases[] = {
        {"float above zero", Type::Float, 0, 1, 0.001f, true},
        {"float zero", Type::Float, 0, 1, 0.0f, false},
        {"negative", Type::Float, 0, 1, -1.0f, false},
        {"NaN", Type::Float, 0, 1, nan, false},
        {"int gate", Type::Int, 0, 1, 1.0f, false},
        {"index past the list", Type::Float, 0, 2, 1.0f, false},
        {"no gate", Type::Float, 0, 0xFFFFFFFFu, 1.0f, false},
        {"beyond the block", Type::Float, 14, 1, 1.0f, false},
        // In 32 bits the end wraps and the read would be 4 GiB away.
        {"wrapping offset", Type::Float, 0xFFFFFFFEu, 1, 1.0f, false},
    };
    for (Case const& c : cases)
    {
        MaterialEffectGroup group;
        group.gate = c.gateIndex;
        group.dataSize = 16;
        // The gate comes second in the list but first in the block, so mixing up index and offset
        // would read strength, which stays zero.
        group.properties.PushBack(Def("strength", Type::Float, 4, 4));
        group.properties.PushBack(Def("enabled", c.gateType, c.gateOffset, 4));
        group.data.Resize(16, u8(0));
        // The sum is done in 64 bits for the test's own sake: in 32 bits the wrapping row would
        // pass the check and the copy would write far outside the data. Rows whose gate does not
        // fit leave the block at zero.
        if (u64(c.gateOffset) + 4 <= 16)
            std::memcpy(group.data.Data() + c.gateOffset, &c.value, 4);
        EXPECT_EQ(group.IsActive(), c.active) << c.name;
        EXPECT_EQ(group.IsActive(core::Span<u8 const>(group.data)), c.active) << c.name;
        // Gate() depends on the index alone. The int gate and the gates beyond the block are
        // therefore found, though they do not turn the effect on.
        EXPECT_EQ(group.Gate() != nullptr, c.gateIndex < 2) << c.name;
    }
    MaterialEffectGroup group;
    group.gate = 0;
    group.properties.PushBack(Def("enabled", Type::Float, 0, 4));
    float const on = 1.0f;
    u8 block[4];
    std::memcpy(block, &on, 4);
    // This overload reads the caller's block instead of the group's. It needs all four bytes of
    // the float, so the same block cut to three bytes counts as off.
    EXPECT_TRUE(group.IsActive(core::Span<u8 const>(block, 4)));
    EXPECT_FALSE(group.IsActive(core::Span<u8 const>(block, 3)));
    EXPECT_FALSE(group.IsActive()) << "the group's own block is empty";
}

TEST(MaterialTest, EffectsBecomeGroupsWithTheirDefaultsInTheBlock)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddEffectGroup(ParseEffect(kWindEffect));
    ASSERT_EQ(material->EffectGroupCount(), 1u);
    MaterialEffectGroup const& group = material->GetEffectGroup(0);
    EXPECT_EQ(Text(group.name), "Wind");
    EXPECT_EQ(group.flags, shaders::kFlagWind);
    // The gate is kept as an index into the group's properties: enabled is the third, hence 2.
    EXPECT_EQ(group.gate, 2u);
    // The last property, enabled, starts at 16 and ends at 20, which rounds up to two rows of 16
    // bytes.
    EXPECT_EQ(group.dataSize, 32u);
    EXPECT_EQ(group.data.Size(), 32u);
    ASSERT_EQ(group.properties.Size(), 3u);
    EXPECT_EQ(group.properties[1].type, Type::Float3);
    EXPECT_EQ(group.properties[1].binding, 1u);
    // A float3 fits behind the float in the first row, since 4 + 12 = 16. That fills the row and
    // moves enabled to offset 16.
    EXPECT_EQ(group.properties[1].offset, 4u);
    EXPECT_EQ(group.GetPropertyIndex(u8"enabled"), 2u);
    core::Span<u8 const> const data(group.data);
    EXPECT_EQ(Read(data, 0), 0.5f);
    EXPECT_EQ(ReadFloats(data, 4, 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(Read(data, 16), 1.0f);
    EXPECT_TRUE(group.IsActive());
    EXPECT_EQ(material->FindEffectGroup(u8"Wind"), 0u);
    EXPECT_EQ(material->FindEffectGroup(u8"Rain"), kNoIndex);

    // The same effect again replaces the group in place.
    shaders::ShaderEffect rainEffect =
        ParseEffect("effect Rain : HOLES\n{\n    Color tint = (1, 0.5, 0.25, 1);\n    float on = 1 (gate);\n}\n");
    // The text declares a gate and it is removed after parsing. The value of on is still 1 in the
    // block, so the missing gate alone must keep the effect off.
    rainEffect.gate = shaders::kNoGate;
    material->AddEffectGroup(rainEffect);
    // Adding Wind a second time leaves the count at 2 and Wind at index 0, ahead of Rain; indices
    // held by callers stay good.
    material->AddEffectGroup(ParseEffect(kWindEffect));
    ASSERT_EQ(material->EffectGroupCount(), 2u);
    EXPECT_EQ(Text(material->GetEffectGroup(0).name), "Wind");
    MaterialEffectGroup const& rain = material->GetEffectGroup(1);
    EXPECT_EQ(rain.properties[0].type, Type::Color);
    EXPECT_EQ(ReadFloats(core::Span<u8 const>(rain.data), 0, 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_FALSE(rain.IsActive()) << "an effect without a gate is never on";
}

TEST(MaterialTest, IntDefaultsTruncateTowardZeroAndSaturate)
{
    struct Case
    {
        float value;
        i32 stored;
    };
    // 2147483648 is one more than the largest i32, and the float just below it, 2147483520, still
    // fits. Casting an out-of-range float or NaN to an integer is undefined in C++, so the
    // conversion has to sort these out before it casts.
    Case const cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, std::numeric_limits<i32>::max()},
        {2147483648.0f, std::numeric_limits<i32>::max()},
        {-1e20f, std::numeric_limits<i32>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<i32>::max()},
        {-std::numeric_limits<float>::infinity(), std::numeric_limits<i32>::min()},
    };
    for (Case const& c : cases)
    {
        shaders::ShaderEffect effect =
            ParseEffect("effect Count : DITHER\n{\n    int steps = 1;\n    float on = 1 (gate);\n}\n");
        // Puts the value straight into the parsed effect, so rows can hold NaN and infinities
        // without spelling them in effect text.
        effect.properties[0].defaultValue[0] = c.value;
        core::RefPtr<Material> material = NewMaterial();
        material->AddEffectGroup(effect);
        // Read back as an i32: an int property keeps integer bits in the block, not the float it
        // was given as.
        EXPECT_EQ(Read<i32>(core::Span<u8 const>(material->GetEffectGroup(0).data), 0), c.stored) << c.value;
        EXPECT_EQ(material->GetEffectGroup(0).properties[0].type, Type::Int);
    }
}

TEST(MaterialTest, SetEffectGroupSizesTheBlockFromTheSizeAndTheProperties)
{
    struct Case
    {
        char const* name;
        u32 dataSize;
        std::vector<MaterialPropertyDef> properties;
        // How many input bytes the row passes in; copied says how many of them must arrive, with
        // zeros after them.
        usize dataBytes;
        u32 blockSize;
        usize copied;
    };
    // The block covers the larger of the given size and the properties' ends, in whole rows: 20
    // gives 32, and a Float4 at 16 lifts 16 to 32. A size that is too big is clamped to 65536,
    // whereas a property that ends past that limit is ignored and the given 16 stands.
    Case const cases[] = {
        {"size 20, no properties", 20, {}, 0, 32, 0},
        {"40 bytes for a 16-byte block", 16, {}, 40, 16, 16},
        {"a property past the size", 16, {Def("v", Type::Float4, 16, 16)}, 8, 32, 8},
        {"size 0 and no properties", 0, {}, 8, 0, 0},
        // Records may give any size or offset; neither may ask for a 4 GiB block.
        {"a huge size", 0xFFFFFFFFu, {}, 4, 65536, 4},
        {"a wrapping offset", 16, {Def("v", Type::Float4, 0xFFFFFFF0u, 16)}, 4, 16, 4},
        {"an offset past the largest block", 16, {Def("v", Type::Float4, 70000, 16)}, 4, 16, 4},
    };
    for (Case const& c : cases)
    {
        std::vector<u8> data(c.dataBytes);
        // Values start at 1, so a copied byte can be told from the zero fill.
        for (usize i = 0; i < data.size(); ++i)
            data[i] = u8(i + 1);
        core::RefPtr<Material> material = NewMaterial();
        material->SetEffectGroup(u8"G", shaders::kFlagDither, 0, c.dataSize,
                                 core::Span<MaterialPropertyDef const>(c.properties.data(), c.properties.size()),
                                 core::Span<u8 const>(data.data(), data.size()));
        MaterialEffectGroup const& group = material->GetEffectGroup(0);
        EXPECT_EQ(group.dataSize, c.blockSize) << c.name;
        ASSERT_EQ(group.data.Size(), c.blockSize) << c.name;
        for (usize i = 0; i < group.data.Size(); ++i)
            EXPECT_EQ(group.data[i], i < c.copied ? u8(i + 1) : 0) << c.name << " byte " << i;
        float const ones[4] = {1, 1, 1, 1};
        // Nothing is checked afterwards. In the rows where v lies far outside the block, the call
        // just has to write nowhere.
        material->WriteUniform(u8"G.v", ones, 16);
    }
}

TEST(MaterialTest, NamesLiveInTheMaterialWhateverTheCallerPassed)
{
    core::RefPtr<Material> material = NewMaterial();
    {
        // Strings this long live on the heap in std::string, so a view kept by the material would
        // point at freed memory once the scope ends.
        std::string name = "a property name long enough for the heap";
        std::string group = "an effect group name long enough for the heap";
        material->AddProperty(Def(name.c_str(), Type::Float, 0, 4));
        MaterialPropertyDef const inner = Def(name.c_str(), Type::Float, 0, 4);
        material->SetEffectGroup(View(group), 0, 0, 16, core::Span<MaterialPropertyDef const>(&inner, 1), {});
        // Overwriting the text at the same length makes a kept view read x characters even before
        // the strings are gone.
        name.assign(name.size(), 'x');
        group.assign(group.size(), 'x');
    }
    EXPECT_EQ(Text(material->GetProperty(0).name), "a property name long enough for the heap");
    EXPECT_EQ(Text(material->GetEffectGroup(0).name), "an effect group name long enough for the heap");
    EXPECT_EQ(Text(material->GetEffectGroup(0).properties[0].name), "a property name long enough for the heap");
    // The material's property and the dropped group's property carry the same text; clearing the
    // groups must leave the material's own name readable.
    material->ClearEffectGroups();
    EXPECT_EQ(material->EffectGroupCount(), 0u);
    EXPECT_EQ(Text(material->GetProperty(0).name), "a property name long enough for the heap");
}

// Provides a library of three parsed effects in the order Wind, Holes, Dither, each under its own
// shader flag, for AdoptDeclaredEffects to choose from.
class AdoptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        effects.push_back(ParseEffect(kWindEffect));
        effects.push_back(
            ParseEffect("effect Holes : HOLES\n{\n    float cutoff = 0.25;\n    float on = 1 (gate);\n}\n"));
        effects.push_back(
            ParseEffect("effect Dither : DITHER\n{\n    float amount = 0.1;\n    float on = 1 (gate);\n}\n"));
    }
    // The span points into the vector, so it is taken anew for each call and does not outlast a
    // change in the vector's size.
    core::Span<shaders::ShaderEffect const> All() const { return {effects.data(), effects.size()}; }

    std::vector<shaders::ShaderEffect> effects;
};

TEST_F(AdoptTest, OneGroupPerDeclaredEffectInLibraryOrder)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AddEffectGroup(effects[2]);
    // Gone is not in the library, although the flag it carries is among those adopted next. Its
    // removal shows that a flag alone does not keep a group.
    material->SetEffectGroup(u8"Gone", shaders::kFlagWind, 0, 16, {}, {});
    // Holes is left out because its flag is not passed. Dither was there first, yet ends up behind
    // Wind, as the library sets the order.
    material->AdoptDeclaredEffects(All(), shaders::kFlagDither | shaders::kFlagWind);
    ASSERT_EQ(material->EffectGroupCount(), 2u);
    EXPECT_EQ(Text(material->GetEffectGroup(0).name), "Wind");
    EXPECT_EQ(Text(material->GetEffectGroup(1).name), "Dither");

    // No flags means no declared effects, so the groups from the previous call are removed as
    // well.
    material->AdoptDeclaredEffects(All(), 0);
    EXPECT_EQ(material->EffectGroupCount(), 0u);
}

TEST_F(AdoptTest, StoredValuesSurviveWhereNameTypeAndSizeStillAgree)
{
    core::RefPtr<Material> material = NewMaterial();
    material->AdoptDeclaredEffects(All(), shaders::kFlagWind | shaders::kFlagHoles);
    material->SetDefaultFloat(u8"Wind.strength", 0.9f);
    material->SetDefaultFloat3(u8"Wind.direction", Float3(0, 0, 1));
    material->SetDefaultFloat(u8"Holes.cutoff", 0.75f);
    // The second round starts from groups that the first one rebuilt, so values must survive
    // repeated adoption and not just one.
    for (int round = 0; round < 2; ++round)
    {
        material->AdoptDeclaredEffects(All(), shaders::kFlagWind | shaders::kFlagHoles);
        ASSERT_EQ(material->EffectGroupCount(), 2u);
        core::Span<u8 const> const wind(material->GetEffectGroup(0).data);
        EXPECT_EQ(Read(wind, 0), 0.9f) << round;
        EXPECT_EQ(ReadFloats(wind, 4, 3), (std::vector<float>{0, 0, 1})) << round;
        EXPECT_EQ(Read(wind, 16), 1.0f) << round;
        EXPECT_EQ(Read(core::Span<u8 const>(material->GetEffectGroup(1).data), 0), 0.75f) << round;
    }

    // A property whose type changed takes the effect's default again; one
    // that moved keeps its value at the new place.
    effects[0] = ParseEffect("effect Wind : WIND\n{\n    float3 direction = (1, 0, 0);\n"
                             "    float4 strength = (0.5, 0.5, 0.5, 0.5);\n    float enabled = 1 (gate);\n}\n");
    // In the new layout direction moves from offset 4 to 0. The four-float strength no longer fits
    // behind its 12 bytes and starts at 16. Holes goes because its flag is not passed this time.
    material->AdoptDeclaredEffects(All(), shaders::kFlagWind);
    ASSERT_EQ(material->EffectGroupCount(), 1u);
    core::Span<u8 const> const wind(material->GetEffectGroup(0).data);
    EXPECT_EQ(ReadFloats(wind, 0, 3), (std::vector<float>{0, 0, 1}));
    // The stored 0.9 is dropped, since strength was a float and is now a float4; all four values
    // come from the new default.
    EXPECT_EQ(ReadFloats(wind, 16, 4), std::vector<float>(4, 0.5f));
}

TEST(MaterialTest, AClonePreservesEverythingButTheUidAndOutlivesItsSource)
{
    core::RefPtr<Material> source = NewMaterial();
    source->SetName(u8"a material name that does not fit inline");
    source->SetShaderName(u8"a shader name that does not fit inline either");
    source->SetDepthProgram(u8"depth");
    source->SetPickProgram(u8"pick");
    source->SetShaderFlags(shaders::kFlagAlphaTest);
    PipelineConfig config = source->Pipeline();
    config.blend = BlendMode::Additive;
    // Name and flags in the passed configuration do not replace the material's own. The clone is
    // checked below for the shader name and alpha-test flag set earlier.
    config.shader = u8"ignored";
    config.flags = 0;
    source->SetPipeline(config);
    source->SetSamplerAddressModes(rhi::AddressMode::ClampToEdge, rhi::AddressMode::MirrorRepeat);
    source->AddProperty(Def("Tint", Type::Color, 0, 16));
    source->AddProperty(Def("Albedo", Type::Texture, 0, 0, 1));
    source->AllocateDefaultUniformData();
    source->SetDefaultColor(u8"Tint", Float4(0.1f, 0.2f, 0.3f, 0.4f));
    auto* const view = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(0x1000));
    source->SetDefaultTexture(u8"Albedo", view);
    source->AddEffectGroup(ParseEffect(kWindEffect));
    source->SetDefaultFloat(u8"Wind.strength", 0.3f);

    core::RefPtr<Material> clone = source->Clone(core::DefaultAllocator());
    // Read before the reset, because the source is gone afterwards.
    u64 const sourceUid = source->Uid();
    // Drops the source before anything is checked, so names, properties and groups that the clone
    // merely borrowed would now dangle.
    source.Reset();

    EXPECT_GT(clone->Uid(), sourceUid);
    EXPECT_EQ(Text(clone->Name()), "a material name that does not fit inline");
    EXPECT_EQ(Text(clone->ShaderName()), "a shader name that does not fit inline either");
    EXPECT_EQ(Text(clone->Pipeline().shader), "a shader name that does not fit inline either");
    // Comparing text alone could pass on a stale view. Equal pointers show that the pipeline's
    // shader name views the clone's own string.
    EXPECT_EQ(clone->Pipeline().shader.Data(), clone->ShaderName().Data());
    EXPECT_EQ(clone->Pipeline().flags, shaders::kFlagAlphaTest);
    EXPECT_EQ(clone->Pipeline().blend, BlendMode::Additive);
    EXPECT_EQ(Text(clone->DepthProgram()), "depth");
    EXPECT_EQ(Text(clone->PickProgram()), "pick");
    EXPECT_EQ(clone->SamplerU(), rhi::AddressMode::ClampToEdge);
    EXPECT_EQ(clone->SamplerV(), rhi::AddressMode::MirrorRepeat);
    EXPECT_EQ(clone->UniformDataSize(), 16u);
    EXPECT_EQ(ReadFloats(clone->DefaultUniformData(), 0, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    // The pointer itself is carried over, so source and clone refer to the same texture view.
    EXPECT_EQ(clone->GetDefaultTexture(1), view);
    EXPECT_EQ(clone->GetProperty(1).binding, 1u);
    ASSERT_EQ(clone->EffectGroupCount(), 1u);
    EXPECT_EQ(Read(core::Span<u8 const>(clone->GetEffectGroup(0).data), 0), 0.3f);
    EXPECT_EQ(clone->GetEffectGroup(0).gate, 2u);
    EXPECT_TRUE(clone->IsValid());
    EXPECT_FALSE(NewMaterial()->IsValid());
    EXPECT_EQ(clone->GetType().id, Material::StaticType().id);
    EXPECT_STREQ(Material::StaticType().name, "Material");
    EXPECT_STREQ(Material::StaticType().typeNamespace, "rtti::materials");
    EXPECT_EQ(Material::StaticType().base, &core::Object::StaticType());
}

TEST(MaterialUidDeathTest, TheFirstUidOfTheProcessIsOneAndLaterOnesIncrease)
{
    // A fresh process: other tests in this one have taken ids already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In this style the child runs the test binary again, so its counter is untouched. The first
    // call takes 1, the new material 2 and the next call 3; the exit code carries the result back
    // to the parent.
    EXPECT_EXIT(
        {
            u64 const first = Material::NextUid();
            core::RefPtr<Material> material = core::MakeRef<Material>(core::DefaultAllocator());
            u64 const third = Material::NextUid();
            std::exit(first == 1 && material->Uid() == 2 && third == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // In the parent the starting value depends on the tests that ran before, so only the order of
    // two ids is checked.
    u64 const a = Material::NextUid();
    EXPECT_LT(a, Material::NextUid());
}

} // namespace
} // namespace foundation::materials
