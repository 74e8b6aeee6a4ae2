#include "Foundation/Materials/Builder.h"
#include "Foundation/Materials/Instance.h"
#include "MaterialTestSupport.h"

#include <algorithm>

namespace foundation::materials
{
namespace
{

using namespace testing;

auto* const kViewA = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(0x1000));
auto* const kViewB = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(0x1100));
auto* const kSamplerA = reinterpret_cast<rhi::Sampler*>(std::uintptr_t(0x2000));

// A 32-byte block (Scale at 0, Tint at 16), a texture with a default, a sampler and the Wind effect.
core::RefPtr<Material> Sample()
{
    return MaterialBuilder(u8"sample")
        .Float(u8"Scale", 2.0f)
        .Float4(u8"Tint", Float4(0.1f, 0.2f, 0.3f, 0.4f))
        .Texture(u8"Albedo", kViewA)
        .Sampler(u8"Main", nullptr)
        .Effect(ParseEffect(kWindEffect))
        .Build();
}

TEST(PropertyOverrideMaskTest, HoldsIndicesBelow128InTwoWords)
{
    PropertyOverrideMask mask;
    EXPECT_FALSE(mask.HasAny());
    mask.Set(0);
    mask.Set(63);
    mask.Set(64);
    mask.Set(127);
    EXPECT_EQ(mask.low, 0x8000000000000001ull);
    EXPECT_EQ(mask.high, 0x8000000000000001ull);
    mask.Set(128);
    mask.Set(~usize(0));
    EXPECT_FALSE(mask.IsSet(128));
    EXPECT_EQ(mask.high, 0x8000000000000001ull);
    EXPECT_TRUE(mask.IsSet(64));
    mask.Clear(64);
    mask.Clear(128);
    EXPECT_FALSE(mask.IsSet(64));
    EXPECT_EQ(mask.high, 0x8000000000000000ull);
    EXPECT_TRUE(mask.HasAny());
    mask.Reset();
    EXPECT_FALSE(mask.HasAny());
    EXPECT_FALSE(mask.IsSet(0));

    PropertyOverrideMask high;
    high.Set(64);
    EXPECT_EQ(high.low, 0u);
    EXPECT_EQ(high.high, 1u);
}

TEST(MaterialInstanceTest, ANewInstanceCopiesTheBlocksAndStartsDirty)
{
    core::RefPtr<Material> material = Sample();
    MaterialInstance instance(material.Get());
    EXPECT_EQ(instance.GetMaterial(), material.Get());
    EXPECT_EQ(material->RefCount(), 2u);
    core::Span<u8 const> const block = instance.UniformData();
    ASSERT_EQ(block.Size(), 32u);
    EXPECT_NE(block.Data(), material->DefaultUniformData().Data()) << "its own copy";
    EXPECT_EQ(Read(block, 0), 2.0f);
    EXPECT_EQ(ReadFloats(block, 16, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(instance.EffectData(0).Size(), 32u);
    EXPECT_NE(instance.EffectData(0).Data(), material->GetEffectGroup(0).data.Data());
    EXPECT_TRUE(instance.EffectData(1).IsEmpty());
    EXPECT_TRUE(instance.IsUniformDirty());
    EXPECT_TRUE(instance.IsBindGroupDirty());
    EXPECT_FALSE(instance.IsInDirtyList());
    EXPECT_EQ(instance.BindGroupLayout(), nullptr);
    EXPECT_EQ(instance.GetTexture(2), kViewA);

    // The material's later defaults reach only later instances.
    material->SetDefaultFloat(u8"Scale", 5.0f);
    EXPECT_EQ(Read(instance.UniformData(), 0), 2.0f);

    core::RefPtr<Material> textures = MaterialBuilder(u8"t").Texture(u8"a", nullptr).Build();
    MaterialInstance bare(textures.Get());
    EXPECT_EQ(bare.UniformData().Data(), textures->DefaultUniformData().Data());
    EXPECT_TRUE(bare.UniformData().IsEmpty());

    MaterialInstance none(nullptr);
    EXPECT_EQ(none.GetMaterial(), nullptr);
    none.SetFloat(u8"Scale", 1.0f);
    none.ResetProperty(u8"Scale");
    EXPECT_TRUE(none.UniformData().IsEmpty());
    EXPECT_EQ(none.GetTexture(0), nullptr);
}

TEST(MaterialInstanceTest, WritesThatDoNotFitChangeNothing)
{
    core::RefPtr<Material> material = Sample();
    struct Case
    {
        char const* name;
        char const* property;
        usize size;
        bool written;
    };
    Case const cases[] = {
        {"Float on a Float4", "Tint", 4, true},
        {"Float4 on a Float", "Scale", 16, false},
        {"unknown", "Missing", 4, false},
        {"texture", "Albedo", 4, false},
        {"sampler", "Main", 4, false},
        {"effect property", "Wind.strength", 4, true},
        {"too big for the effect property", "Wind.strength", 8, false},
        {"unknown effect property", "Wind.speed", 4, false},
    };
    for (Case const& c : cases)
    {
        MaterialInstance instance(material.Get());
        instance.ClearUniformDirty();
        instance.ClearBindGroupDirty();
        float const values[4] = {9, 9, 9, 9};
        instance.WriteUniform(View(c.property), values, c.size);
        EXPECT_EQ(instance.IsUniformDirty(), c.written) << c.name;
        EXPECT_FALSE(instance.IsBindGroupDirty()) << c.name;
        bool const effect = std::string(c.property).find('.') != std::string::npos;
        EXPECT_EQ(instance.Overrides().HasAny(), c.written && !effect) << c.name;
    }
    MaterialInstance instance(material.Get());
    instance.SetFloat(u8"Tint", 7.0f);
    EXPECT_EQ(ReadFloats(instance.UniformData(), 16, 4), (std::vector<float>{7.0f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(instance.Overrides().IsSet(1));
    instance.SetFloat2(u8"Tint", Float2(1, 2));
    instance.SetFloat3(u8"Tint", Float3(3, 4, 5));
    EXPECT_EQ(ReadFloats(instance.UniformData(), 16, 4), (std::vector<float>{3, 4, 5, 0.4f}));
    instance.SetColor(u8"Tint", Float4(1, 1, 1, 1));
    instance.SetFloat4(u8"Scale", Float4(8, 8, 8, 8));
    EXPECT_EQ(Read(instance.UniformData(), 0), 2.0f);
    EXPECT_EQ(ReadFloats(material->DefaultUniformData(), 16, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(MaterialInstanceTest, NamesMatchWholeAndExactly)
{
    // Names of one length and first byte, a one-byte name, a plain name with
    // a dot that no effect group claims, names whose eight-byte halves repeat
    // or match another's, long names alike but in the middle, and a second
    // property of a name already taken.
    core::RefPtr<Material> material = MaterialBuilder(u8"names")
                                          .Float(u8"Ab", 1.0f)
                                          .Float(u8"Ac", 2.0f)
                                          .Float(u8"B", 3.0f)
                                          .Float(u8"x.y", 4.0f)
                                          .Float(u8"Metallic", 5.0f)
                                          .Float(u8"MetallicMetallic", 6.0f)
                                          .Float(u8"DetailLayer1Strength", 7.0f)
                                          .Float(u8"DetailLayer2Strength", 8.0f)
                                          .Float(u8"Ab", 9.0f)
                                          .Float(u8"aaaaaaaaa", 10.0f)
                                          .Build();
    struct Case
    {
        char const* name;
        usize index;
    };
    Case const cases[] = {{"Ab", 0},
                          {"Ac", 1},
                          {"B", 2},
                          {"x.y", 3},
                          {"Metallic", 4},
                          {"MetallicMetallic", 5},
                          {"DetailLayer1Strength", 6},
                          {"DetailLayer2Strength", 7},
                          {"A", kNoIndex},
                          {"Abc", kNoIndex},
                          {"", kNoIndex},
                          {"b", kNoIndex},
                          {"x.z", kNoIndex},
                          {"Ad", kNoIndex},
                          {"MetallicM", kNoIndex},
                          {"Metallicmetallic", kNoIndex},
                          {"DetailLayer3Strength", kNoIndex},
                          {"DetailLayer1Strengths", kNoIndex},
                          {"aaaaaaaaa", 9},
                          {"aaaaaaaaaa", kNoIndex},
                          {"aaaaaaaa", kNoIndex}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(material->GetPropertyIndex(View(c.name)), c.index) << c.name;
        MaterialInstance instance(material.Get());
        instance.ClearUniformDirty();
        instance.SetFloat(View(c.name), 99.0f);
        EXPECT_EQ(instance.IsUniformDirty(), c.index != kNoIndex) << c.name;
        if (c.index == kNoIndex)
            continue;
        EXPECT_EQ(Read(instance.UniformData(), material->GetProperty(c.index).offset), 99.0f) << c.name;
        EXPECT_TRUE(instance.Overrides().IsSet(c.index)) << c.name;
    }

    // One instance written by every name in turn, twice over and each name
    // twice in a row, by the setter and by WriteUniform, and through one
    // buffer rewritten in place: every write finds the property of the name
    // it has now.
    MaterialInstance instance(material.Get());
    float value = 10.0f;
    for (int round = 0; round < 4; ++round)
        for (Case const& c : cases)
            for (int again = 0; again < 2; ++again, value += 1.0f)
            {
                instance.ClearUniformDirty();
                if (round < 2)
                    instance.SetFloat(View(c.name), value);
                else
                    instance.WriteUniform(View(c.name), &value, 4);
                EXPECT_EQ(instance.IsUniformDirty(), c.index != kNoIndex) << c.name;
                if (c.index != kNoIndex)
                {
                    EXPECT_EQ(Read(instance.UniformData(), material->GetProperty(c.index).offset), value) << c.name;
                }
            }
    char8_t name[] = u8"Ac";
    instance.SetFloat(StringView(name, 2), 50.0f);
    name[1] = u8'b';
    instance.SetFloat(StringView(name, 2), 51.0f);
    EXPECT_EQ(Read(instance.UniformData(), material->GetProperty(1).offset), 50.0f);
    EXPECT_EQ(Read(instance.UniformData(), material->GetProperty(0).offset), 51.0f);
}

TEST(MaterialInstanceTest, ARepeatedNameIsCheckedAsFullyAsANewOne)
{
    // Scale is a Float at 0 and Tint a Float4 at 16 of a 32-byte block; Wide,
    // Tail and Past, Float4s at 24, 25 and 40 added after the instance copied
    // the block, keep only 8, 7 and no bytes in the copy, and Map is a texture
    // a record gave a size. Each write follows a reset of its property and a
    // clean state, so a write that lands sets the bit and is heard once.
    for (bool effects : {false, true})
    {
        SCOPED_TRACE(effects);
        MaterialBuilder builder(u8"repeat");
        builder.Float(u8"Scale", 1.0f).Float4(u8"Tint", Float4(0.1f, 0.2f, 0.3f, 0.4f)).Texture(u8"Albedo", kViewA);
        if (effects)
            builder.Effect(ParseEffect(kWindEffect));
        core::RefPtr<Material> material = builder.Build();
        RecordingSink sink;
        MaterialInstance instance(material.Get());
        instance.SetSink(&sink);
        material->AddProperty({u8"Wide", MaterialPropertyType::Float4, 3, 24, 16});
        material->AddProperty({u8"Tail", MaterialPropertyType::Float4, 4, 25, 16});
        material->AddProperty({u8"Past", MaterialPropertyType::Float4, 5, 40, 16});
        material->AddProperty({u8"Map", MaterialPropertyType::Texture, 6, 0, 16});
        ASSERT_EQ(instance.UniformData().Size(), 32u);
        struct Case
        {
            char const* name;
            usize size;
            bool written;
        };
        Case const cases[] = {
            {"Scale", 4, true},   {"Scale", 4, true}, {"Scale", 8, false}, {"Scale", 16, false}, {"Scale", 4, true},
            {"Albedo", 4, false}, {"Scale", 0, true}, {"Tint", 16, true},  {"Tint", 12, true},   {"Tint", 4, true},
            {"Tint", 20, false},  {"Tint", 8, true},  {"Wide", 4, true},   {"Wide", 8, true},    {"Wide", 16, false},
            {"Wide", 12, false},  {"Wide", 4, true},  {"Scale", 4, true},  {"Wide", 8, true},    {"Tail", 4, true},
            {"Tail", 8, false},   {"Tail", 4, true},  {"Tint", 16, true},  {"Tint", 16, true},   {"Past", 4, false},
            {"Past", 4, false},   {"Map", 4, false},  {"Map", 4, false},
        };
        float value = 1.0f;
        // One write from a clean state against the full look-up: a write
        // that lands sets the bit and is heard once, others change nothing.
        auto expectWrite = [&](StringView name, usize size, bool written)
        {
            usize const index = material->GetPropertyIndex(name);
            bool const wasSet = instance.Overrides().IsSet(index);
            instance.ClearUniformDirty();
            instance.ClearBindGroupDirty();
            instance.SetInDirtyList(false);
            core::Span<u8 const> const before = instance.UniformData();
            std::vector<u8> const old(before.Data(), before.Data() + before.Size());
            usize const heard = sink.marked.size();
            float const values[5] = {value, value + 1, value + 2, value + 3, value + 4};
            value += 10.0f;
            instance.WriteUniform(name, values, size);
            EXPECT_EQ(instance.IsUniformDirty(), written);
            EXPECT_EQ(sink.marked.size(), heard + (written ? 1 : 0));
            EXPECT_EQ(instance.Overrides().IsSet(index), written || wasSet);
            std::vector<u8> expected = old;
            if (written)
                std::memcpy(expected.data() + material->GetProperty(index).offset, values, size);
            core::Span<u8 const> const after = instance.UniformData();
            EXPECT_EQ(std::vector<u8>(after.Data(), after.Data() + after.Size()), expected);
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
            instance.ResetProperty(View(c.name));
            EXPECT_FALSE(instance.Overrides().IsSet(material->GetPropertyIndex(View(c.name))));
            expectWrite(View(c.name), c.size, c.written);
        }
        // Again with the name kept: after a reset and the case's write, a
        // write of every byte of the property that the copy holds lands
        // wherever the copy reaches the uniform, and the case's write
        // follows it.
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size) + " kept");
            MaterialPropertyDef const& property = material->GetProperty(material->GetPropertyIndex(View(c.name)));
            usize const copy = instance.UniformData().Size();
            bool const reached = property.IsUniform() && property.offset <= copy;
            usize const held = reached ? std::min<usize>(property.size, copy - property.offset) : 4;
            instance.ResetProperty(View(c.name));
            expectWrite(View(c.name), c.size, c.written);
            expectWrite(View(c.name), held, reached);
            expectWrite(View(c.name), c.size, c.written);
        }
        instance.SetSink(nullptr);
    }

    // A dotted name of a plain property, written again after the material
    // gains a group of that name, reaches the group's property instead.
    core::RefPtr<Material> dotted = MaterialBuilder(u8"dotted").Float(u8"x.y", 1.0f).Build();
    MaterialInstance instance(dotted.Get());
    instance.SetFloat(u8"x.y", 2.0f);
    instance.SetFloat(u8"x.y", 3.0f);
    EXPECT_EQ(Read(instance.UniformData(), 0), 3.0f);
    MaterialPropertyDef const y{u8"y", MaterialPropertyType::Float, 0, 0, 4};
    dotted->SetEffectGroup(u8"x", 0, 0, 16, core::Span<MaterialPropertyDef const>(&y, 1), {});
    instance.SetFloat(u8"x.y", 4.0f);
    EXPECT_EQ(Read(instance.UniformData(), 0), 3.0f);

    // Indices past the mask's words and past a byte, in a block of its own.
    MaterialBuilder builder(u8"many");
    for (int i = 0; i < 300; ++i)
        builder.Float(View("f" + std::to_string(i)), float(i));
    core::RefPtr<Material> many = builder.Build();
    MaterialInstance wide(many.Get());
    for (int i : {69, 129, 299})
    {
        std::string const name = "f" + std::to_string(i);
        u32 const offset = many->FindProperty(View(name.c_str()))->offset;
        for (float v : {1000.0f + float(i), 2000.0f + float(i)})
        {
            wide.SetFloat(View(name.c_str()), v);
            EXPECT_EQ(Read(wide.UniformData(), offset), v) << name;
        }
        EXPECT_EQ(wide.Overrides().IsSet(usize(i)), i < 128) << name;
    }
    EXPECT_FALSE(wide.Overrides().IsSet(5));
    EXPECT_EQ(wide.Overrides().low, 0u);
    EXPECT_EQ(wide.Overrides().high, u64(1) << 5);
    EXPECT_EQ(Read(wide.UniformData(), many->FindProperty(u8"f298")->offset), 298.0f);
}

TEST(MaterialInstanceTest, SettersOfTheLastNameWriteAsAFullLookUpDoes)
{
    // A Float at 0, a Float2 at 8, a Float3 at 16 and a colour at 32, in a
    // block that fits the instance and in one padded past it. Each setter
    // runs once after its property was kept and then reset, and once with
    // the name kept; every run is checked against the bytes, mask bit, flag
    // and sink that the full look-up gives.
    for (bool large : {false, true})
    {
        SCOPED_TRACE(large);
        MaterialBuilder builder(u8"setters");
        builder.Float(u8"A", 1.0f)
            .Float2(u8"B", Float2(2.0f, 3.0f))
            .Float3(u8"C", Float3(4.0f, 5.0f, 6.0f))
            .Color(u8"D", Float4(0.5f, 0.5f, 0.5f, 1.0f));
        if (large)
            builder.Float4(u8"P0", Float4()).Float4(u8"P1", Float4()).Float4(u8"P2", Float4());
        core::RefPtr<Material> material = builder.Build();
        RecordingSink sink;
        MaterialInstance instance(material.Get());
        MaterialInstance other(material.Get());
        instance.SetSink(&sink);
        ASSERT_EQ(instance.UniformData().Size(), large ? 96u : 48u);
        // A Float4 added later, of which the copies keep the last 7 bytes.
        material->AddProperty({u8"T", MaterialPropertyType::Float4, 9, large ? 89u : 41u, 16});
        struct Case
        {
            char const* name;
            usize size;
            bool color;
            bool written;
        };
        Case const cases[] = {
            {"A", 4, false, true}, {"A", 8, false, false},  {"A", 16, true, false}, {"B", 8, false, true},
            {"B", 4, false, true}, {"B", 12, false, false}, {"C", 12, false, true}, {"C", 16, false, false},
            {"D", 16, true, true}, {"D", 16, false, true},  {"D", 12, false, true}, {"D", 4, false, true},
            {"T", 4, false, true}, {"T", 8, false, false},  {"E", 4, false, false},
        };
        float value = 10.0f;
        auto set = [&](Case const& c, MaterialInstance& target)
        {
            value += 10.0f;
            float const v[4] = {value, value + 1, value + 2, value + 3};
            std::string const text = c.name;
            StringView const name = View(text);
            if (c.size == 4)
                target.SetFloat(name, v[0]);
            else if (c.size == 8)
                target.SetFloat2(name, Float2(v[0], v[1]));
            else if (c.size == 12)
                target.SetFloat3(name, Float3(v[0], v[1], v[2]));
            else if (c.color)
                target.SetColor(name, Float4(v[0], v[1], v[2], v[3]));
            else
                target.SetFloat4(name, Float4(v[0], v[1], v[2], v[3]));
        };
        auto clean = [&]
        {
            instance.ClearUniformDirty();
            instance.SetInDirtyList(false);
        };
        auto check = [&](Case const& c)
        {
            usize const index = material->GetPropertyIndex(View(c.name));
            bool const wasSet = instance.Overrides().IsSet(index);
            core::Span<u8 const> const before = instance.UniformData();
            std::vector<u8> expected(before.Data(), before.Data() + before.Size());
            usize const heard = sink.marked.size();
            set(c, instance);
            float const v[4] = {value, value + 1, value + 2, value + 3};
            if (c.written)
                std::memcpy(expected.data() + material->GetProperty(index).offset, v, c.size);
            core::Span<u8 const> const after = instance.UniformData();
            EXPECT_EQ(std::vector<u8>(after.Data(), after.Data() + after.Size()), expected);
            EXPECT_EQ(instance.IsUniformDirty(), c.written);
            EXPECT_EQ(sink.marked.size(), heard + (c.written ? 1 : 0));
            if (index != kNoIndex)
            {
                EXPECT_EQ(instance.Overrides().IsSet(index), c.written || wasSet);
            }
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
            std::string const text = c.name;
            StringView const name = View(text);
            other.SetFloat(name, -1.0f);
            instance.SetFloat(name, -2.0f);
            instance.ResetProperty(name);
            clean();
            check(c);
            clean();
            if (!c.written)
            {
                instance.SetFloat(name, -3.0f);
                clean();
            }
            check(c);
            if (usize const index = material->GetPropertyIndex(name); index != kNoIndex)
            {
                EXPECT_EQ(Read(other.UniformData(), material->GetProperty(index).offset), -1.0f);
            }
        }
        instance.SetSink(nullptr);
    }
}

TEST(MaterialInstanceTest, ABlockOfAnySizeIsTheInstancesOwnCopy)
{
    // 16 and 64 bytes fit the instance itself; 80 do not.
    for (int rows : {1, 4, 5})
    {
        SCOPED_TRACE(rows);
        MaterialBuilder builder(u8"rows");
        for (int row = 0; row < rows; ++row)
            builder.Float4(View(("Row" + std::to_string(row)).c_str()), Float4(float(row), 0.5f, 0.25f, 1.0f));
        core::RefPtr<Material> material = builder.Build();
        MaterialInstance instance(material.Get());
        MaterialInstance other(material.Get());
        ASSERT_EQ(instance.UniformData().Size(), usize(16 * rows));
        EXPECT_NE(instance.UniformData().Data(), material->DefaultUniformData().Data());
        EXPECT_NE(instance.UniformData().Data(), other.UniformData().Data());
        EXPECT_EQ(std::memcmp(instance.UniformData().Data(), material->DefaultUniformData().Data(), 16 * rows), 0);

        std::string const last = "Row" + std::to_string(rows - 1);
        instance.SetFloat4(View(last.c_str()), Float4(7.0f, 8.0f, 9.0f, 10.0f));
        EXPECT_EQ(Read(instance.UniformData(), 16 * (rows - 1) + 12), 10.0f);
        EXPECT_EQ(Read(other.UniformData(), 16 * (rows - 1) + 12), 1.0f);
        EXPECT_EQ(Read(material->DefaultUniformData(), 16 * (rows - 1) + 12), 1.0f);
        instance.ResetProperty(View(last.c_str()));
        EXPECT_EQ(std::memcmp(instance.UniformData().Data(), material->DefaultUniformData().Data(), 16 * rows), 0);
    }
}

TEST(MaterialInstanceTest, OffsetsFromRecordsCannotWriteOutsideTheCopy)
{
    core::RefPtr<Material> material = core::MakeRef<Material>(core::DefaultAllocator());
    material->AddProperty({u8"near", MaterialPropertyType::Float4, 0, 0, 16});
    material->AddProperty({u8"wrapping", MaterialPropertyType::Float4, 1, 0xFFFFFFF0u, 16});
    material->AllocateDefaultUniformData();
    MaterialPropertyDef const far{u8"far", MaterialPropertyType::Float4, 0, 0xFFFFFFF8u, 16};
    material->SetEffectGroup(u8"G", 0, 0, 16, core::Span<MaterialPropertyDef const>(&far, 1), {});
    MaterialInstance instance(material.Get());
    instance.ClearUniformDirty();
    float const values[4] = {1, 2, 3, 4};
    instance.WriteUniform(u8"wrapping", values, 16);
    instance.WriteUniform(u8"G.far", values, 16);
    instance.ResetProperty(u8"wrapping");
    instance.ResetProperty(u8"G.far");
    EXPECT_FALSE(instance.IsUniformDirty());
    EXPECT_EQ(ReadFloats(instance.UniformData(), 0, 4), std::vector<float>(4, 0.0f));
}

TEST(MaterialInstanceTest, TheSinkHearsOncePerCleanToDirtyChangeAndNotWhileQueued)
{
    core::RefPtr<Material> material = Sample();
    RecordingSink sink;
    MaterialInstance instance(material.Get());
    instance.SetSink(&sink);
    instance.SetFloat(u8"Scale", 1.0f);
    EXPECT_TRUE(sink.marked.empty()) << "already dirty from the start";

    instance.ClearUniformDirty();
    instance.SetFloat(u8"Scale", 1.0f);
    instance.SetFloat(u8"Scale", 3.0f);
    ASSERT_EQ(sink.marked.size(), 1u);
    EXPECT_EQ(sink.marked[0], &instance);
    instance.ClearUniformDirty();
    instance.SetFloat(u8"Wind.strength", 0.1f);
    EXPECT_EQ(sink.marked.size(), 2u);

    instance.ClearBindGroupDirty();
    instance.SetTexture(u8"Albedo", kViewA);
    EXPECT_EQ(sink.marked.size(), 3u) << "the bind group flag counts on its own";
    instance.ClearUniformDirty();
    instance.ClearBindGroupDirty();
    instance.SetInDirtyList(true);
    instance.SetFloat(u8"Scale", 4.0f);
    instance.SetTexture(u8"Albedo", kViewB);
    EXPECT_EQ(sink.marked.size(), 3u) << "no news while queued";
    EXPECT_TRUE(instance.IsUniformDirty());
    EXPECT_TRUE(instance.IsBindGroupDirty());

    instance.SetInDirtyList(false);
    instance.ClearUniformDirty();
    instance.SetUniformDirty();
    instance.ClearBindGroupDirty();
    instance.SetBindGroupDirty();
    EXPECT_EQ(sink.marked.size(), 5u);
    // Writes that change nothing mark nothing.
    instance.ClearUniformDirty();
    instance.SetFloat(u8"Missing", 1.0f);
    instance.ResetProperty(u8"Missing");
    EXPECT_EQ(sink.marked.size(), 5u);
}

TEST(MaterialInstanceTest, ASinkThatResetsThePropertyItHearsOfLeavesNoNameKept)
{
    // The first news of each instance resets Scale, as an owner may when it
    // hears; the next write of Scale lands as a first one does.
    struct ResettingSink final : IMaterialInstanceSink
    {
        int resets = 1;
        void MarkInstanceDirty(MaterialInstance* instance) override
        {
            if (resets-- > 0)
                instance->ResetProperty(u8"Scale");
        }
        void ReleaseInstance(MaterialInstance*) override {}
    };
    // With and without effect groups, whose writes look names up apart.
    core::RefPtr<Material> const materials[] = {MaterialBuilder(u8"plain").Float(u8"Scale", 2.0f).Build(), Sample()};
    for (core::RefPtr<Material> const& material : materials)
        for (bool setter : {false, true})
        {
            SCOPED_TRACE(std::to_string(material->EffectGroupCount()) + (setter ? " setter" : " WriteUniform"));
            ResettingSink sink;
            MaterialInstance instance(material.Get());
            instance.SetSink(&sink);
            for (float const value : {5.0f, 7.0f})
            {
                instance.ClearUniformDirty();
                if (setter)
                    instance.SetFloat(u8"Scale", value);
                else
                    instance.WriteUniform(u8"Scale", &value, 4);
                bool const reset = value == 5.0f;
                EXPECT_EQ(Read(instance.UniformData(), 0), reset ? 2.0f : value);
                EXPECT_EQ(instance.Overrides().IsSet(0), !reset);
                EXPECT_TRUE(instance.IsUniformDirty());
            }
            instance.SetSink(nullptr);
        }
}

TEST(MaterialInstanceTest, OverridesReplaceDefaultsUntilReset)
{
    core::RefPtr<Material> material = Sample();
    MaterialInstance instance(material.Get());
    instance.ClearBindGroupDirty();
    instance.SetTexture(u8"Albedo", nullptr);
    EXPECT_EQ(instance.GetTexture(2), nullptr) << "a null override hides the default";
    EXPECT_TRUE(instance.IsBindGroupDirty());
    EXPECT_TRUE(instance.Overrides().IsSet(2));
    instance.ResetProperty(u8"Albedo");
    EXPECT_EQ(instance.GetTexture(2), kViewA);
    EXPECT_FALSE(instance.Overrides().IsSet(2));

    instance.SetSampler(u8"Main", kSamplerA);
    EXPECT_EQ(instance.GetSampler(3), kSamplerA);
    instance.SetSampler(u8"Albedo", kSamplerA);
    instance.SetTexture(u8"Main", kViewB);
    EXPECT_EQ(instance.GetTexture(3), nullptr);
    EXPECT_EQ(instance.GetSampler(2), nullptr);
    instance.ClearBindGroupDirty();
    instance.ResetProperty(u8"Main");
    EXPECT_EQ(instance.GetSampler(3), nullptr);
    EXPECT_TRUE(instance.IsBindGroupDirty());

    instance.ClearUniformDirty();
    instance.SetFloat(u8"Scale", 9.0f);
    instance.ClearUniformDirty();
    instance.ResetProperty(u8"Scale");
    EXPECT_EQ(Read(instance.UniformData(), 0), 2.0f);
    EXPECT_TRUE(instance.IsUniformDirty());
    EXPECT_FALSE(instance.Overrides().HasAny());
}

TEST(MaterialInstanceTest, OverridesOfIndicesPast127AreStoredButNeverReturned)
{
    MaterialBuilder builder(u8"many");
    for (int i = 0; i < 129; ++i)
        builder.Texture(View("t" + std::to_string(i)), nullptr);
    core::RefPtr<Material> material = builder.Build();
    MaterialInstance instance(material.Get());
    instance.SetTexture(u8"t127", kViewA);
    instance.SetTexture(u8"t128", kViewA);
    EXPECT_EQ(instance.GetTexture(127), kViewA);
    EXPECT_EQ(instance.GetTexture(128), nullptr);
}

TEST(MaterialInstanceTest, EffectCopiesChangeAloneAndResetTogether)
{
    core::RefPtr<Material> material = Sample();
    MaterialInstance instance(material.Get());
    instance.SetFloat(u8"Wind.strength", 0.9f);
    instance.SetFloat3(u8"Wind.direction", Float3(0, 1, 0));
    EXPECT_EQ(Read(instance.EffectData(0), 0), 0.9f);
    EXPECT_EQ(Read(core::Span<u8 const>(material->GetEffectGroup(0).data), 0), 0.5f);
    EXPECT_FALSE(instance.Overrides().HasAny());
    EXPECT_TRUE(material->GetEffectGroup(0).IsActive(instance.EffectData(0)));
    instance.SetFloat(u8"Wind.enabled", 0.0f);
    EXPECT_FALSE(material->GetEffectGroup(0).IsActive(instance.EffectData(0)));

    instance.ClearUniformDirty();
    instance.ResetProperty(u8"Wind.strength");
    EXPECT_EQ(Read(instance.EffectData(0), 0), 0.5f);
    EXPECT_EQ(ReadFloats(instance.EffectData(0), 4, 3), (std::vector<float>{0, 1, 0}));
    EXPECT_TRUE(instance.IsUniformDirty());

    RecordingSink sink;
    instance.SetSink(&sink);
    instance.ClearUniformDirty();
    instance.ResetEffects();
    EXPECT_EQ(ReadFloats(instance.EffectData(0), 4, 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(Read(instance.EffectData(0), 16), 1.0f);
    EXPECT_EQ(sink.marked.size(), 1u);

    // Groups the material gains later are read from the material.
    material->SetEffectGroup(u8"Later", 0, 0, 16, {}, {});
    EXPECT_EQ(instance.EffectData(1).Data(), material->GetEffectGroup(1).data.Data());
    instance.SetSink(nullptr);
}

TEST(MaterialInstanceTest, DestructionTellsTheSinkFirst)
{
    core::RefPtr<Material> material = Sample();
    RecordingSink sink;
    MaterialInstance* address = nullptr;
    {
        MaterialInstance instance(material.Get());
        address = &instance;
        instance.SetSink(&sink);
    }
    ASSERT_EQ(sink.released.size(), 1u);
    EXPECT_EQ(sink.released[0], address);
    EXPECT_TRUE(sink.materialAlive[0]) << "the sink is told before anything is freed";
    EXPECT_EQ(material->RefCount(), 1u);
    {
        MaterialInstance unseen(material.Get());
    }
    EXPECT_EQ(sink.released.size(), 1u);
}

} // namespace
} // namespace foundation::materials
