// Shader assets: the record's program and property lists, its stored form
// in both envelope forms, the resource's depth and pick programs, and the
// factory that registers every program when the resource manager builds the
// asset.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <memory>

namespace foundation::shaders
{
namespace
{

using namespace testing;

// Builds shader records in memory, checks their list and stripping rules directly, then takes the
// same records through storage and the resource manager. FullSource() supplies the record that
// nearly every test here starts from, and tests then cut or strip parts of their own copy.
// ShaderAssetTest runs once per stored form: Author() writes a record through a short-lived
// database, and Manager() or a test opens a fresh one over the same mount to read it. Building a
// resource registers its programs with the fixture's shader system, so the asset tests check both
// the resource and that system. Records have to be authored before Manager() is called, as the
// tests do.
std::string const kVertex = "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1.0); }\n";
std::string const kFragment = "float4 main() : SV_Target0 { return float4(1, 0, 0, 1); }\n";

// Converts to standard strings so that one EXPECT_EQ compares length and contents and can print
// both lists on failure.
std::vector<std::string> Texts(core::Array<String> const& values)
{
    std::vector<std::string> out;
    for (String const& value : values)
        out.push_back(Text(value.View()));
    return out;
}

// Copies the elements for the same reason as Texts(): a single comparison covers the count, the
// order and the values.
template <typename T>
std::vector<T> Values(core::Array<T> const& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Every field set to something other than its default.
ShaderSource FullSource()
{
    ShaderSource source;
    source.name = String(u8"lit");
    source.vertexSource = String(View(kVertex));
    source.fragmentSource = String(View(kFragment));
    source.vertexEntryPoint = String(u8"main");
    source.fragmentEntryPoint = String(u8"main");
    source.vertexVariantMask = kFlagSkinned | kFlagInstanced;
    source.fragmentVariantMask = kFlagAlphaTest;
    ShaderPropertiesBlock block;
    ShaderProperty tint;
    tint.name = String(u8"tint");
    // Tint sets a type but no range, while roughness sets a range and keeps the default type, so
    // the two entries differ in every optional part.
    tint.type = kPropertyColor;
    tint.defaultValue[0] = 1.0f;
    tint.defaultValue[3] = 0.5f;
    tint.size = 16;
    // Set so that the property test can show that a line number does not survive the trip through
    // the record.
    tint.line = 12;
    ShaderProperty roughness;
    roughness.name = String(u8"roughness");
    roughness.hasRange = 1;
    roughness.rangeMin = 0.25f;
    roughness.rangeMax = 0.75f;
    // Roughness follows the 16 bytes of tint and ends at byte 20; the block size of 32 below is
    // the next multiple of 16.
    roughness.offset = 16;
    roughness.size = 4;
    roughness.binding = 3;
    block.properties.PushBack(tint);
    block.properties.PushBack(roughness);
    block.uniformSize = 32;
    // Spreads the block over the record's parallel property arrays, which Properties() later joins
    // again by index.
    source.SetProperties(block);
    // The suffix is appended to the record's name, giving "lit.depth". This program has a vertex
    // stage alone, so its fragment text, entry point and mask stay empty.
    source.AddProgram(u8".depth", View(kVertex), u8"main", kFlagSkinned, u8"", u8"", 0);
    source.AddProgram(u8".pick", View(kVertex), u8"main", kFlagSkinned, View(kFragment), u8"main", kFlagAlphaTest);
    // Makes the built resource hand out its depth and pick programs even when the caller passes
    // false.
    source.depthProgramsAlways = true;
    return source;
}

// Compares field by field without stopping, so one run reports every field that was lost. A newly
// stored field needs a line here and a non-default value in FullSource(), or its loss would go
// unnoticed.
void ExpectEqual(ShaderSource const& read, ShaderSource const& written)
{
    EXPECT_EQ(Text(read.name.View()), Text(written.name.View()));
    EXPECT_EQ(Text(read.vertexSource.View()), Text(written.vertexSource.View()));
    EXPECT_EQ(Text(read.fragmentSource.View()), Text(written.fragmentSource.View()));
    EXPECT_EQ(Text(read.vertexEntryPoint.View()), Text(written.vertexEntryPoint.View()));
    EXPECT_EQ(Text(read.fragmentEntryPoint.View()), Text(written.fragmentEntryPoint.View()));
    EXPECT_EQ(read.vertexVariantMask, written.vertexVariantMask);
    EXPECT_EQ(read.fragmentVariantMask, written.fragmentVariantMask);
    EXPECT_EQ(Texts(read.propertyNames), Texts(written.propertyNames));
    EXPECT_EQ(Values(read.propertyTypes), Values(written.propertyTypes));
    EXPECT_EQ(Values(read.propertyDefaults), Values(written.propertyDefaults));
    EXPECT_EQ(Values(read.propertyHasRange), Values(written.propertyHasRange));
    EXPECT_EQ(Values(read.propertyRanges), Values(written.propertyRanges));
    EXPECT_EQ(Values(read.propertyOffsets), Values(written.propertyOffsets));
    EXPECT_EQ(Values(read.propertySizes), Values(written.propertySizes));
    EXPECT_EQ(Values(read.propertyBindings), Values(written.propertyBindings));
    EXPECT_EQ(read.uniformSize, written.uniformSize);
    EXPECT_EQ(Texts(read.programSuffixes), Texts(written.programSuffixes));
    EXPECT_EQ(Texts(read.programVertexSources), Texts(written.programVertexSources));
    EXPECT_EQ(Texts(read.programFragmentSources), Texts(written.programFragmentSources));
    EXPECT_EQ(Texts(read.programVertexEntryPoints), Texts(written.programVertexEntryPoints));
    EXPECT_EQ(Texts(read.programFragmentEntryPoints), Texts(written.programFragmentEntryPoints));
    EXPECT_EQ(Values(read.programVertexMasks), Values(written.programVertexMasks));
    EXPECT_EQ(Values(read.programFragmentMasks), Values(written.programFragmentMasks));
    EXPECT_EQ(read.depthProgramsAlways, written.depthProgramsAlways);
}

TEST(ShaderSourceTest, ProgramsTakeTheShortestProgramArrays)
{
    ShaderSource source = FullSource();
    source.AddProgram(u8".shadow", View(kVertex), u8"main", 0, View(kFragment), u8"main", 0);
    // Removes the fragment mask of ".shadow" alone. Three suffixes now stand against two masks, so
    // only the first two added programs are complete.
    source.programFragmentMasks.RemoveAt(2);
    ASSERT_EQ(source.programSuffixes.Size(), 3u);

    core::Array<ShaderProgram> const programs = source.Programs();
    // The main program comes first and is not in the arrays: 1 + min(3, 2) = 3.
    ASSERT_EQ(programs.Size(), 3u);
    EXPECT_EQ(Text(programs[0].name.View()), "lit");
    EXPECT_EQ(programs[0].vertexMask, kFlagSkinned | kFlagInstanced);
    EXPECT_EQ(programs[0].fragmentMask, kFlagAlphaTest);
    EXPECT_EQ(Text(programs[1].name.View()), "lit.depth");
    EXPECT_TRUE(programs[1].fragmentSource.IsEmpty());
    EXPECT_EQ(Text(programs[2].name.View()), "lit.pick");
    EXPECT_EQ(Text(programs[2].fragmentSource), kFragment);
    EXPECT_EQ(programs[2].fragmentMask, kFlagAlphaTest);
    // Programs() leaves ".shadow" out, yet HasProgram() still finds it, so the two can disagree
    // when the arrays differ in length. The next check shows that suffixes are matched by case.
    EXPECT_TRUE(source.HasProgram(u8".shadow"));
    EXPECT_FALSE(source.HasProgram(u8".Depth"));
}

TEST(ShaderSourceTest, PropertiesTakeTheShortestPropertyArrays)
{
    ShaderSource source = FullSource();
    core::Array<ShaderProperty> properties = source.Properties();
    ASSERT_EQ(properties.Size(), 2u);
    EXPECT_EQ(Text(properties[1].name.View()), "roughness");
    EXPECT_EQ(properties[1].hasRange, 1);
    // Exact comparison works for these floats because 0.25, 0.5 and 0.75 have exact binary forms.
    EXPECT_EQ(properties[1].rangeMin, 0.25f);
    EXPECT_EQ(properties[1].rangeMax, 0.75f);
    EXPECT_EQ(properties[1].offset, 16u);
    EXPECT_EQ(properties[1].binding, 3u);
    EXPECT_EQ(properties[0].defaultValue[3], 0.5f);
    EXPECT_EQ(properties[0].line, 0u) << "the line is not stored";
    EXPECT_EQ(source.uniformSize, 32u);

    // Seven defaults make one property's worth.
    source.propertyDefaults.Resize(7);
    // A property takes four defaults, so 7 / 4 leaves one whole property although the other arrays
    // still hold two.
    EXPECT_EQ(source.Properties().Size(), 1u);
    // A property takes two range values, minimum and maximum. One value is less than a pair, so
    // the count falls to min(1, 0) = 0.
    source.propertyRanges.Resize(1);
    EXPECT_EQ(source.Properties().Size(), 0u);
}

TEST(ShaderSourceTest, StrippingEmptiesTheTextsAndKeepsEverythingElse)
{
    ShaderSource source = FullSource();
    source.StripSources();
    EXPECT_TRUE(source.vertexSource.IsEmpty());
    EXPECT_TRUE(source.fragmentSource.IsEmpty());
    // The entries are emptied, not removed. Removing them would shorten these arrays, and
    // Programs() would then drop the added programs.
    ASSERT_EQ(source.programVertexSources.Size(), 2u);
    ASSERT_EQ(source.programFragmentSources.Size(), 2u);
    for (String const& text : source.programVertexSources)
        EXPECT_TRUE(text.IsEmpty());
    for (String const& text : source.programFragmentSources)
        EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(Text(source.vertexEntryPoint.View()), "main");
    EXPECT_EQ(source.programVertexMasks[1], kFlagSkinned);
    EXPECT_EQ(source.Properties().Size(), 2u);
}

TEST(ShaderResourceTest, DepthAndPickProgramsAreHandedOutWhenWantedOrAlways)
{
    // One row of the table: the first three flags go to SetDepthPrograms(), `wanted` is the
    // argument of the queries, and an empty expected name means no program is handed out.
    struct Case
    {
        bool hasDepth;
        bool hasPick;
        bool always;
        bool wanted;
        char const* depth;
        char const* pick;
    };
    // A name is returned when the program exists and either `always` or `wanted` is true. Row
    // three has no pick program, so `always` yields "lit.depth" but an empty pick name; in row
    // four both flags are true and nothing exists to return.
    Case const cases[] = {
        {true, true, false, false, "", ""},
        {true, true, false, true, "lit.depth", "lit.pick"},
        {true, false, true, false, "lit.depth", ""},
        {false, false, true, true, "", ""},
    };
    for (Case const& c : cases)
    {
        ShaderResource resource;
        // With no shader system behind it, the resource still answers with names, while its
        // version is 0 and its variants are null.
        resource.Init(nullptr, u8"lit");
        resource.SetDepthPrograms(c.hasDepth, c.hasPick, c.always);
        EXPECT_EQ(Text(resource.DepthProgram(c.wanted)), c.depth);
        EXPECT_EQ(Text(resource.PickProgram(c.wanted)), c.pick);
        EXPECT_EQ(resource.Version(), 0u);
        EXPECT_EQ(resource.GetVariant(ShaderStage::Vertex, 0), nullptr);
    }
}

// The test parameter; OpenDatabase() turns it into a serializer and a matching file extension.
enum class Form
{
    Xml,
    Binary,
};

// Both ids share their first half and differ in the second, since one test stores two records side
// by side.
core::Guid const kShaderId{0x5eed'0000'1111'2222ull, 0x3333'4444'5555'6666ull};
core::Guid const kOtherId{0x5eed'0000'1111'2222ull, 0x3333'4444'5555'7777ull};

// A record of another type under the shader's product type.
class NotAShader final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A function-local static gives the type one address for the whole run, which matters
        // because types are compared by address, as in the read-back test.
        static core::TypeInfo const info =
            core::MakeTypeInfo<NotAShader>("NotAShader", "rtti::shaders.tests", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("name");
        serializer.Text(name);
    }
    // The same name as the shader record, so a factory that wrongly accepted this record would
    // show up as a source or version under "lit".
    String name = String(u8"lit");
};

// Holds everything an asset test needs, from the folder on disk to the manager. The null device
// and the compiler come from the base fixture.
class ShaderAssetTest : public NullDeviceCompilerTest, public ::testing::WithParamInterface<Form>
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it is checked
        // here before m_compiler and m_device are dereferenced below.
        if (HasFatalFailure())
            return;
        kShadersResourceModule.RegisterTypes();
        // The stand-alone record type has to be in both global registries before a test authors an
        // instance of it.
        core::GlobalTypeRegistry().Register(NotAShader::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<NotAShader>(core::GlobalSerializableRegistry());
        m_folder = TemporaryFolder("shader-asset");
        m_mount = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
        m_system = std::make_unique<ShaderSystem>(*m_compiler, *m_device);
    }
    void TearDown() override
    {
        // Users go before what they use: the manager before its factories and database, the
        // factories before the shader system they were given, and the base last because the system
        // refers to its compiler and device.
        m_manager.reset();
        m_factories.reset();
        m_database.reset();
        m_system.reset();
        m_mount.reset();
        NullDeviceCompilerTest::TearDown();
    }

    std::unique_ptr<content::ContentDatabase> OpenDatabase()
    {
        // The serializer and the extension are chosen together, so a database finds just the files
        // written in its own form.
        bool const xml = GetParam() == Form::Xml;
        return std::make_unique<content::ContentDatabase>(
            core::DefaultAllocator(), *m_mount, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
            xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    }

    void Author(core::Guid const& id, char const* name, core::ISerializable& record)
    {
        // This database is gone when Author() returns, so later readers get the record from the
        // mount and not from memory held here.
        std::unique_ptr<content::ContentDatabase> writer = OpenDatabase();
        // One test authors two records, so this also runs over a mount that already has the group
        // and must yield a usable one again.
        content::Group* group = writer->RootGroup()->CreateGroup(u8"Shaders");
        // GetType() is virtual, so the instance is stored under the record's actual type even
        // though it arrives as an ISerializable.
        content::Instance* instance =
            group->CreateInstanceWithId(id, StringView(reinterpret_cast<char8_t const*>(name)), record.GetType());
        ASSERT_EQ(instance->WriteObject(record), core::ErrorCode::Ok);
    }

    // A manager over the authored database, with the shader system offered as a service when `offer`.
    resource::ResourceManager& Manager(bool offer = true)
    {
        m_database = OpenDatabase();
        m_factories = std::make_unique<resource::ResourceFactorySet>();
        // Replaces the manager of an earlier call in the same test, so a reference returned by
        // that call must not be used afterwards.
        m_manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *m_database, nullptr);
        resource::ResourceServiceTable services;
        // The shader factory depends on this service; without it Create() below makes no factory
        // and the set stays empty.
        if (offer)
            services.Add(m_system.get());
        resource::ResourceModule const* const modules[] = {&kShadersResourceModule};
        // Create() has to come before Register(), which hands the manager the factories made here.
        m_factories->Create({modules, 1}, core::DefaultAllocator(), services);
        m_factories->Register(*m_manager);
        return *m_manager;
    }

    std::string m_folder;
    // From here on, members are declared after those they depend on, so their default destruction
    // order agrees with TearDown().
    std::unique_ptr<vfs::NativeFileSystem> m_mount;
    std::unique_ptr<ShaderSystem> m_system;
    std::unique_ptr<content::ContentDatabase> m_database;
    std::unique_ptr<resource::ResourceFactorySet> m_factories;
    std::unique_ptr<resource::ResourceManager> m_manager;
};

TEST_P(ShaderAssetTest, TheRecordReadsBackAsWritten)
{
    ShaderSource written = FullSource();
    Author(kShaderId, "Lit", written);
    std::unique_ptr<content::ContentDatabase> reader = OpenDatabase();
    content::Instance* instance = reader->GetInstance(kShaderId);
    ASSERT_NE(instance, nullptr);
    core::RefPtr<core::ISerializable> const object = instance->ReadObject();
    ASSERT_TRUE(object);
    // Checked before the static_cast below, which does no check of its own.
    ASSERT_EQ(&object->GetType(), &ShaderSource::StaticType());
    ExpectEqual(static_cast<ShaderSource const&>(*object), written);
}

TEST_P(ShaderAssetTest, EachBuildRegistersEveryProgramAndRaisesItsVersion)
{
    ShaderSource source = FullSource();
    Author(kShaderId, "Lit", source);
    resource::ResourceManager& manager = Manager();

    resource::Proxy<ShaderResource> const loaded = manager.Bind<ShaderResource>(kShaderId);
    ASSERT_NE(loaded.Get(), nullptr);
    ShaderResource* resource = loaded.Get();
    EXPECT_EQ(Text(resource->Name()), "lit");
    EXPECT_EQ(resource->System(), m_system.get());
    EXPECT_EQ(resource->VertexVariants(), kFlagSkinned | kFlagInstanced);
    // Passing false still gives a name because the record's depthProgramsAlways flag reached the
    // resource.
    EXPECT_EQ(Text(resource->DepthProgram(false)), "lit.depth");
    EXPECT_EQ(Text(resource->PickProgram(false)), "lit.pick");
    for (char const* name : {"lit", "lit.depth", "lit.pick"})
    {
        std::string const program = name;
        EXPECT_TRUE(m_system->HasSource(View(program), ShaderStage::Vertex)) << name;
        // This holds for "lit.depth" too, whose fragment text is empty: an empty stage is
        // registered like any other.
        EXPECT_TRUE(m_system->HasSource(View(program), ShaderStage::Fragment)) << name;
        EXPECT_EQ(m_system->Version(View(program)), 1u) << name;
    }
    // The registered masks are the declared sets: undeclared bits fall away.
    rhi::ShaderModule* const module = resource->GetVariant(ShaderStage::Vertex, kFlagSkinned | kFlagAlphaTest);
    ASSERT_NE(module, nullptr);
    // The vertex stage declares skinned and instanced, so skinned plus alpha test reduces to
    // skinned. Both requests share one cached module, which is why the rebuild later destroys
    // exactly one.
    EXPECT_EQ(resource->GetVariant(ShaderStage::Vertex, kFlagSkinned), module);
    EXPECT_EQ(m_system->DeclaredVariants(u8"lit.pick", ShaderStage::Fragment), kFlagAlphaTest);

    // Builds the asset again from the stored record; registering the same programs a second time
    // moves their versions from 1 to 2.
    ASSERT_TRUE(manager.Reload(kShaderId));
    resource::Proxy<ShaderResource> const again = manager.Bind<ShaderResource>(kShaderId);
    ASSERT_NE(again.Get(), nullptr);
    EXPECT_EQ(again.Get()->Version(), 2u);
    for (char const* name : {"lit", "lit.depth", "lit.pick"})
    {
        std::string const program = name;
        EXPECT_EQ(m_system->Version(View(program)), 2u) << name;
    }
    // The rebuild dropped the cached module.
    EXPECT_EQ(m_device->destroyedModules, 1u);
}

TEST_P(ShaderAssetTest, AStrippedAssetRegistersEmptyTextsThatThePackServes)
{
    ShaderSource source = FullSource();
    // With the texts gone, the code returned below has to come from the pack.
    source.StripSources();
    Author(kShaderId, "Lit", source);
    CookedShaderPack pack;
    // The pack holds one variant, and the request below has to ask for exactly this name, stage
    // and mask.
    AddFake(pack, {"lit", ShaderStage::Vertex, kFlagSkinned});
    pack.AddEntryPoint(u8"lit", ShaderStage::Vertex, u8"main");
    pack.AddDeclaredMask(u8"lit", ShaderStage::Vertex, kFlagSkinned | kFlagInstanced);
    m_system->SetCookedPack(&pack);

    resource::Proxy<ShaderResource> const loaded = Manager().Bind<ShaderResource>(kShaderId);
    ASSERT_NE(loaded.Get(), nullptr);
    rhi::ShaderModule* const module = loaded.Get()->GetVariant(ShaderStage::Vertex, kFlagSkinned);
    ASSERT_NE(module, nullptr);
    // FakeCode() gives the same bytes for the same key, so equality shows the module was made from
    // the pack's entry and not compiled.
    EXPECT_EQ(m_device->codes[module], FakeCode({"lit", ShaderStage::Vertex, kFlagSkinned}));
}

TEST_P(ShaderAssetTest, NothingIsBuiltFromAnotherRecordOrWithoutTheShaderSystem)
{
    NotAShader other;
    Author(kOtherId, "Other", other);
    ShaderSource source = FullSource();
    Author(kShaderId, "Lit", source);

    resource::ResourceManager& manager = Manager();
    content::Instance* instance = m_database->GetInstance(kOtherId);
    ASSERT_NE(instance, nullptr);
    // Calls the factory directly, so the test reaches its own refusal of the record and does not
    // depend on how the manager picks a factory.
    ShaderFactory factory(core::DefaultAllocator(), *m_system);
    EXPECT_FALSE(factory.Create(manager, *instance));
    EXPECT_FALSE(m_system->HasSource(u8"lit", ShaderStage::Vertex));
    // Version 0 means that nothing was registered under the name, whereas a first registration
    // gives 1.
    EXPECT_EQ(m_system->Version(u8"lit"), 0u);

    resource::ResourceManager& without = Manager(false);
    EXPECT_EQ(m_factories->Count(), 0u);
    // This record is a valid shader that builds elsewhere, so the null result comes from the
    // missing factory.
    EXPECT_EQ(without.Bind<ShaderResource>(kShaderId).Get(), nullptr);
}

// Runs each TEST_P above once per form. The function below supplies readable test name endings in
// place of indices, and these have to be unique.
INSTANTIATE_TEST_SUITE_P(BothForms, ShaderAssetTest, ::testing::Values(Form::Xml, Form::Binary),
                         [](::testing::TestParamInfo<Form> const& info) {
                             return info.param == Form::Xml ? "Xml" : "Binary";
                         });

} // namespace
} // namespace foundation::shaders
