// The material factory through the resource manager, with its textures built
// by the texture factory on a real Vulkan device (validation layer on): the
// shader from its asset or by name, the shader's declared effects, each
// texture slot's binding and the exact lines logged on "Materials".
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Materials/MaterialTestSupport.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "MaterialRecords.h"
#include "Support/GpuAssets.h"
#include "Support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace foundation::materials
{
namespace
{

using namespace testing;
using core::Guid;
using core::LogLevel;
using ::foundation::testing::AssetLoader;
using ::foundation::testing::LogCapture;
using ::foundation::testing::Modules;
using texture::Texture;

// Fixed ids, so that records can refer to one another and tests can ask for dependents. The two
// textures are authored for every test, the shader in just one, and the missing id nowhere.
Guid const kMaterialId{0x3A7E'0000'0000'0001ull, 1};
Guid const kTextureId{0x3A7E'0000'0000'0002ull, 2};
Guid const kOtherTextureId{0x3A7E'0000'0000'0003ull, 3};
Guid const kShaderId{0x3A7E'0000'0000'0004ull, 4};
Guid const kMissingId{0x3A7E'0000'0000'00FFull, 0xFF};

// BaseColor, AlbedoMap, NormalMap, MainSampler under the shader `shader`.
MaterialSource TexturedRecord(char const* shader = "unlit")
{
    MaterialSource record;
    record.name = String(u8"m");
    record.shaderName = String(View(shader));
    // The last two arguments are offset and size. The colour fills bytes 0 to 15 of the uniform
    // block, while textures and the sampler take no bytes, so the 16 default bytes set below cover
    // the whole block.
    AddProperty(record, "BaseColor", MaterialPropertyType::Color, 0, 16);
    AddProperty(record, "AlbedoMap", MaterialPropertyType::Texture, 0, 0);
    AddProperty(record, "NormalMap", MaterialPropertyType::Texture, 0, 0);
    AddProperty(record, "MainSampler", MaterialPropertyType::Sampler, 0, 0);
    record.uniformDefaults.Resize(16, u8(0));
    return record;
}

void BindSlot(MaterialSource& record, char const* slot, Guid const& id)
{
    // Slot names and texture ids are parallel arrays matched by index, so both are pushed
    // together. The slot test later shortens the ids on purpose.
    record.textureSlots.PushBack(String(View(slot)));
    record.textureIds.PushBack(id);
}

// Builds textures without GPU objects, hence without a view.
class ViewlessTextureFactory final : public resource::IResourceFactory
{
public:
    // Claims the same product and cooked type as the textures' usual factory, so it can stand in
    // for it in a loader.
    core::TypeInfo const& ProductType() const override { return Texture::StaticType(); }
    core::TypeInfo const& CookedType() const override { return texture::TextureResource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager&, content::Instance&) override
    {
        return core::RefPtr<core::Object>(core::MakeRef<Texture>(core::DefaultAllocator()));
    }
};

// Gives each test a device, two small textures and a shader system offered as a service. A test
// authors a material record, opens a loader over it and binds the material, which runs the factory
// and yields its log lines. The loader is replaced by each Build, so a Material pointer from an
// earlier one should not be used afterwards.
class MaterialFactoryOnLavapipe : public ::foundation::testing::GpuAssetTest
{
protected:
    void SetUp() override
    {
        GpuAssetTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it has to
        // be tested here before the device is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (resource::ResourceModule const* module : kAllModules)
            module->RegisterTypes();
        m_shaderSystem = std::make_unique<shaders::ShaderSystem>(*m_gpu.device);
        // The table gets a plain pointer; ownership stays with m_shaderSystem, which must outlive
        // the loaders that use the service.
        m_services.Add<shaders::ShaderSystem>(m_shaderSystem.get());
        // The tests compare complete lists of lines, so lines below the usual Info level have to
        // reach the capture as well.
        core::GlobalLogger().SetMinLevel(LogLevel::Debug);

        texture::TextureResource picture;
        picture.width = 2;
        picture.height = 2;
        picture.generateMipmaps = false;
        // Four bytes for each of the 2 x 2 texels make 16.
        std::vector<u8> const texels(16, u8(0x80));
        Author(kTextureId, "Picture", picture, {{"data", texels}});
        Author(kOtherTextureId, "Other", picture, {{"data", texels}});
    }

    // The shader system was built on the device and so has to go before it. The log level belongs
    // to the global logger, and leaving it at Debug would carry over into later tests.
    void BeforeDeviceCloses() override
    {
        core::GlobalLogger().SetMinLevel(LogLevel::Info);
        m_shaderSystem.reset();
    }

    AssetLoader& Loader(Modules modules = kAllModules, core::TaskPool* pool = nullptr)
    {
        return GpuAssetTest::Loader(modules, pool);
    }

    // The material built from `record` by a new loader, with the lines
    // logged on "Materials".
    Material* Build(MaterialSource record, std::vector<std::string>* lines = nullptr, Modules modules = kAllModules)
    {
        // A fresh record under the same id replaces the previous one, and the new loader then
        // starts without any cached material. In the other order, the loader would not see this
        // record.
        Author(kMaterialId, "Material", record);
        Loader(modules);
        return BindMaterial(lines);
    }

    // The loader's database must have been opened after the material was
    // authored.
    Material* BindMaterial(std::vector<std::string>* lines = nullptr)
    {
        // The capture starts before the bind because the factory logs while the bind runs. Lines
        // of every level are taken, filtered by category alone, so an unexpected warning shows up
        // in the comparison too.
        LogCapture capture;
        resource::Proxy<Material> const material = m_loader->manager.Bind<Material>(kMaterialId);
        if (lines != nullptr)
            for (auto const& line : capture.lines)
                if (line.category == "Materials")
                    lines->push_back(line.message);
        // A plain pointer that does not keep the material alive. It is null when the bind failed,
        // which the stale record test relies on.
        return material.Get();
    }

    static rhi::TextureView* DefaultTextureOf(Material const& material, char const* name)
    {
        return material.GetDefaultTexture(material.GetPropertyIndex(View(name)));
    }

    rhi::TextureView* ViewOf(Guid const& id)
    {
        // Binds through the same manager as the material, so that the view can be compared by
        // address with the one the material holds. A texture that failed to load gives null.
        auto* const texture = static_cast<Texture*>(m_loader->manager.Bind(Texture::StaticType(), id)->Get());
        return texture != nullptr ? texture->View() : nullptr;
    }

    // The default set for a loader. A test that wants a missing factory passes a shorter list of
    // its own.
    static constexpr Modules kAllModules = {&kMaterialsResourceModule, &texture::kTextureResourceModule,
                                            &image::kImageResourceModule, &shaders::kShadersResourceModule};

    std::unique_ptr<shaders::ShaderSystem> m_shaderSystem;
};

TEST_P(MaterialFactoryOnLavapipe, ARecordOfAnotherTypeGivesNoMaterialAndNoLine)
{
    AssetLoader& loader = Loader();
    LogCapture capture;
    // The id is that of a texture record, so the asset exists but has the wrong type for a
    // material. The handle must end as Failed, not stay pending, and the material code must stay
    // silent.
    core::RefPtr<resource::ResourceHandle> const handle = loader.manager.Bind(Material::StaticType(), kTextureId);
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_EQ(handle->State(), resource::ResourceState::Failed);
    for (auto const& line : capture.lines)
        EXPECT_NE(line.category, "Materials") << line.message;
}

TEST_P(MaterialFactoryOnLavapipe, AStaleForwardRecordNamesTheFirstMissingProperty)
{
    struct Case
    {
        std::vector<char const*> properties;
        char const* missing;
    };
    // The properties are looked for in the order EmissiveColor, OcclusionStrength, NormalScale,
    // AlphaCutoff, whatever their order in the record. The first row lacks both NormalScale and
    // AlphaCutoff, and NormalScale is the one named.
    Case const cases[] = {
        {{"EmissiveColor", "OcclusionStrength"}, "NormalScale"},
        {{}, "EmissiveColor"},
        {{"AlphaCutoff", "NormalScale", "OcclusionStrength"}, "EmissiveColor"},
        {{"EmissiveColor", "OcclusionStrength", "NormalScale"}, "AlphaCutoff"},
    };
    for (Case const& c : cases)
    {
        MaterialSource record;
        record.name = String(u8"m");
        record.shaderName = String(u8"forward");
        // No shader asset is authored under this id in this test. The refusal therefore has to
        // come from the shader name in the record itself.
        record.shaderId = kShaderId;
        // All properties share offset 0, which does no harm here since the completeness check goes
        // by name.
        for (char const* name : c.properties)
            AddProperty(record, name, MaterialPropertyType::Float, 0, 4);
        LogCapture capture;
        EXPECT_EQ(Build(record), nullptr) << c.missing;
        std::string const expected = std::string("material 'm' is missing the forward shader property '") + c.missing +
                                     "' (a stale source) - re-create the material";
        EXPECT_EQ(capture.Messages(LogLevel::Error, "Materials"), std::vector<std::string>{expected});

        StringView missing;
        EXPECT_FALSE(ForwardMaterialSourceIsComplete(record, &missing));
        EXPECT_EQ(Text(missing), c.missing);
        // The out parameter is optional: with null the answer is the same, just without the name.
        EXPECT_FALSE(ForwardMaterialSourceIsComplete(record, nullptr));
    }

    MaterialSource complete;
    complete.shaderName = String(u8"forward");
    for (char const* name : {"EmissiveColor", "OcclusionStrength", "NormalScale", "AlphaCutoff"})
        AddProperty(complete, name, MaterialPropertyType::Float, 0, 4);
    StringView untouched = u8"kept";
    EXPECT_TRUE(ForwardMaterialSourceIsComplete(complete, &untouched));
    // On success the out parameter is left as it was, so callers must look at the result before
    // they read it.
    EXPECT_EQ(Text(untouched), "kept");
    MaterialSource other;
    // The name is compared with regard to case. "Forward" is a different shader from "forward", so
    // a record without any of the four properties still counts as complete.
    other.shaderName = String(u8"Forward");
    EXPECT_TRUE(ForwardMaterialSourceIsComplete(other, &untouched));
}

TEST_P(MaterialFactoryOnLavapipe, AnEnumerationPastItsValuesIsSaidOnceAndTheMaterialIsStillMade)
{
    struct Case
    {
        // Each row spoils a single field of an otherwise good record, so the one expected line can
        // be traced to that field.
        std::function<void(MaterialSource&)> damage;
        char const* said;
    };
    // Most rows use the first value past the end, such as 6 for a blend mode of 0 to 5, where an
    // off-by-one in the range check would show. The 255 and 200 rows try values far outside.
    Case const cases[] = {
        {[](MaterialSource& r) { r.blendMode = BlendMode(6); },
         "its blend mode 6 is not one of 0 to 5; blending is off"},
        {[](MaterialSource& r) { r.depthMode = DepthMode(4); },
         "its depth mode 4 is not one of 0 to 3; depth is neither tested nor written"},
        {[](MaterialSource& r) { r.cullMode = CullModeConfig(255); },
         "its cull mode 255 is not one of 0 to 2; nothing is culled"},
        {[](MaterialSource& r) { r.vertexLayout = VertexLayoutType(6); },
         "its vertex layout 6 is not one of 0 to 5; it reads no vertex input"},
        {[](MaterialSource& r) { r.samplerU = 4; }, "its sampler address mode U 4 is not one of 0 to 3; it repeats"},
        {[](MaterialSource& r) { r.samplerV = 200; },
         "its sampler address mode V 200 is not one of 0 to 3; it repeats"},
        {[](MaterialSource& r) { r.propertyTypes[0] = 14; },
         "its property 'BaseColor' has type 14, not one of 0 to 13"},
    };
    for (Case const& c : cases)
    {
        MaterialSource record = TexturedRecord();
        c.damage(record);
        std::vector<std::string> lines;
        EXPECT_NE(Build(record, &lines), nullptr) << c.said;
        // Comparing the whole list proves that the line comes exactly once and that nothing else
        // is logged. The record binds no texture slots, so no slot lines mix in.
        EXPECT_EQ(lines, std::vector<std::string>{std::string("material 'm': ") + c.said});
    }

    // The last value of each is its own.
    MaterialSource edges = TexturedRecord();
    // Each field now sits on its upper bound, for example 5 for the blend mode and 13 for the
    // property type. A check that refused the bound itself would log a line here.
    edges.blendMode = BlendMode::Premultiplied;
    edges.depthMode = DepthMode::WriteOnly;
    edges.cullMode = CullModeConfig::Front;
    edges.vertexLayout = VertexLayoutType::SkinnedMesh;
    edges.samplerU = u8(rhi::AddressMode::ClampToBorder);
    edges.samplerV = u8(rhi::AddressMode::ClampToBorder);
    edges.propertyTypes[0] = u8(MaterialPropertyType::ColorHdr);
    std::vector<std::string> lines;
    EXPECT_NE(Build(edges, &lines), nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST_P(MaterialFactoryOnLavapipe, TheShaderAssetNamesTheShaderAndTheBlendModeChoosesItsPrograms)
{
    shaders::ShaderSource shader;
    shader.name = String(u8"lit");
    // The programs are given as suffixes; the material reports them joined to the shader's name,
    // so ".depth" under "lit" becomes "lit.depth".
    shader.AddProgram(u8".depth", u8"", u8"main", 0, u8"", u8"main", 0);
    shader.AddProgram(u8".pick", u8"", u8"main", 0, u8"", u8"main", 0);
    Author(kShaderId, "Shader", shader);

    struct Case
    {
        Guid shader;
        BlendMode blend;
        char const* name;
        char const* depth;
        char const* pick;
    };
    // The asset's own name wins over the name in the record, which is used when the id is nil,
    // missing or of another type. The extra programs are taken for AlphaTest alone: the same asset
    // with Opaque or Alpha leaves both names empty.
    Case const cases[] = {
        {kShaderId, BlendMode::AlphaTest, "lit", "lit.depth", "lit.pick"},
        {kShaderId, BlendMode::Opaque, "lit", "", ""},
        {kShaderId, BlendMode::Alpha, "lit", "", ""},
        {kMissingId, BlendMode::AlphaTest, "fallback", "", ""},
        // A texture asset is no shader: its bind as a shader fails.
        {kTextureId, BlendMode::AlphaTest, "fallback", "", ""},
        {Guid(), BlendMode::AlphaTest, "fallback", "", ""},
    };
    for (Case const& c : cases)
    {
        MaterialSource record = TexturedRecord("fallback");
        record.shaderId = c.shader;
        record.blendMode = c.blend;
        Material* const material = Build(record);
        ASSERT_NE(material, nullptr) << c.name;
        EXPECT_EQ(Text(material->ShaderName()), c.name);
        // The name is held in two places, the material and its pipeline configuration, and they
        // have to agree, because the configuration's hash and equality include the shader.
        EXPECT_EQ(Text(material->Pipeline().shader), c.name);
        EXPECT_EQ(Text(material->DepthProgram()), c.depth) << c.name << " " << int(c.blend);
        EXPECT_EQ(Text(material->PickProgram()), c.pick) << c.name << " " << int(c.blend);
        EXPECT_EQ(material->Pipeline().blend, c.blend);
        if (c.shader == kShaderId)
        {
            // Each Build makes a new manager, so the list holds the user from this round and does
            // not grow over the cases.
            core::Span<Guid const> const users = m_loader->manager.Dependents(kShaderId);
            ASSERT_EQ(users.Size(), 1u) << "the shader asset is a dependency of the material";
            EXPECT_EQ(users[0], kMaterialId);
        }
    }
}

TEST_P(MaterialFactoryOnLavapipe, TheShadersDeclaredEffectsReplaceTheRecordsGroupsKeepingTheirValues)
{
    shaders::testing::ScriptedProvider provider;
    // The provider serves the shader texts from memory. The variants comment in "swaying" names
    // WIND, the same word the effect declares, and that gives the shader its Wind group; "still"
    // has no such line and gets no group.
    provider.SetInclude("effects/wind.hlsli", "effect Wind : WIND\n"
                                              "{\n"
                                              "    float strength = 0.5 [0, 1];\n"
                                              "    float3 direction = (1, 0, 0);\n"
                                              "    float enabled = 1 (gate);\n"
                                              "}\n");
    provider.Set("swaying", shaders::ShaderStage::Vertex,
                 "// variants: WIND\nfloat4 main() : SV_Position { return 0; }\n");
    provider.Set("still", shaders::ShaderStage::Vertex, "float4 main() : SV_Position { return 0; }\n");
    // The shader system keeps using the provider while materials are built, so it has to be set
    // before the first Build and taken back at the end.
    m_shaderSystem->SetSourceProvider(&provider);
    m_shaderSystem->SetIncludeResolver(&provider);

    struct Case
    {
        char const* shader;
        std::vector<std::string> groups;
    };
    Case const cases[] = {{"swaying", {"Wind"}}, {"still", {}}};
    for (Case const& c : cases)
    {
        MaterialSource record = TexturedRecord(c.shader);
        // The record's group is deliberately out of step with the effect: it knows strength alone,
        // with 0.9 instead of the default 0.5, and lacks direction and enabled. The material has
        // to take the shape from the shader and the matching value from the record.
        MaterialEffectGroupSource& wind = record.effects.EmplaceBack();
        wind.name = String(u8"Wind");
        wind.flag = 0x100;
        wind.gateIndex = 0;
        wind.uniformSize = 16;
        wind.propertyNames.PushBack(String(u8"strength"));
        wind.propertyTypes.PushBack(u8(MaterialPropertyType::Float));
        wind.propertyOffsets.PushBack(0);
        wind.propertySizes.PushBack(4);
        wind.values.Resize(16, u8(0));
        PutFloat(wind.values, 0, 0.9f);
        // Neither shader declares Dissolve, so this group must vanish from the material in both
        // cases.
        MaterialEffectGroupSource& dissolve = record.effects.EmplaceBack();
        dissolve.name = String(u8"Dissolve");

        Material* const material = Build(record);
        ASSERT_NE(material, nullptr) << c.shader;
        std::vector<std::string> names;
        for (MaterialEffectGroup const& group : material->EffectGroups())
            names.push_back(Text(group.name));
        EXPECT_EQ(names, c.groups) << c.shader;
        // Holds for "swaying" alone. The group names were compared just above, so a wrongly
        // missing group is reported there even though this block is then skipped.
        if (material->EffectGroupCount() == 1)
        {
            MaterialEffectGroup const& group = material->GetEffectGroup(0);
            EXPECT_EQ(group.flags, shaders::kFlagWind);
            ASSERT_NE(group.FindProperty(u8"strength"), nullptr);
            ASSERT_NE(group.FindProperty(u8"enabled"), nullptr);
            core::Span<u8 const> const block(group.data);
            // The offset is asked from the built group because its layout comes from the shader's
            // effect, not from the record. The value 0.9 moves over by property name.
            EXPECT_FLOAT_EQ(Read(block, group.FindProperty(u8"strength")->offset), 0.9f) << "the record's value";
            EXPECT_FLOAT_EQ(Read(block, group.FindProperty(u8"enabled")->offset), 1.0f) << "the effect's default";
        }
    }
    // The provider is a local of this test, while the shader system lives until the fixture
    // closes. Clearing both pointers keeps it from holding on to a destroyed object.
    m_shaderSystem->SetSourceProvider(nullptr);
    m_shaderSystem->SetIncludeResolver(nullptr);
}

TEST_P(MaterialFactoryOnLavapipe, EachTextureSlotIsBoundOrSaysWhyNot)
{
    struct Case
    {
        char const* what;
        std::vector<std::pair<char const*, Guid>> slots;
        // How many ids the record keeps. One less than the slots makes a record whose two parallel
        // arrays differ in length.
        usize ids;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, Guid>> bound;
    };
    // Each row gives the slots, the full list of lines and the textures that must end up bound. A
    // slot that is passed over, by a nil id or for want of an id, logs nothing; a wrong name and a
    // failed bind each log a line, yet the material is still made.
    Case const cases[] = {
        {"a slot",
         {{"AlbedoMap", kTextureId}},
         1,
         {"material 'm': slot 'AlbedoMap' bound"},
         {{"AlbedoMap", kTextureId}}},
        {"a nil id is passed over",
         {{"AlbedoMap", Guid()}, {"NormalMap", kOtherTextureId}},
         2,
         {"material 'm': slot 'NormalMap' bound"},
         {{"NormalMap", kOtherTextureId}}},
        {"a slot beyond the ids is ignored",
         {{"AlbedoMap", kTextureId}, {"NormalMap", kOtherTextureId}},
         1,
         {"material 'm': slot 'AlbedoMap' bound"},
         {{"AlbedoMap", kTextureId}}},
        {"a colour is no texture property",
         {{"BaseColor", kTextureId}},
         1,
         {"material 'm': no texture property named 'BaseColor' in its layout"},
         {}},
        {"a name the layout lacks",
         {{"DetailMap", kTextureId}},
         1,
         {"material 'm': no texture property named 'DetailMap' in its layout"},
         {}},
        {"a texture asset that is not there",
         {{"AlbedoMap", kMissingId}},
         1,
         {"material 'm': texture for slot 'AlbedoMap' failed to bind (no product / no texture factory?)"},
         {}},
    };
    for (Case const& c : cases)
    {
        MaterialSource record = TexturedRecord();
        for (auto const& [slot, id] : c.slots)
            BindSlot(record, slot, id);
        // Cuts the ids after both arrays were filled. With two slots and one id, AlbedoMap keeps
        // its texture and NormalMap is left without one.
        record.textureIds.Resize(c.ids);
        std::vector<std::string> lines;
        Material* const material = Build(record, &lines);
        ASSERT_NE(material, nullptr) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        // Both slots are checked in every case, so a texture bound to the wrong slot is found as
        // well. Where nothing should be bound, the expected view stays null.
        for (char const* slot : {"AlbedoMap", "NormalMap"})
        {
            rhi::TextureView* expected = nullptr;
            for (auto const& [name, id] : c.bound)
                if (name == slot)
                    expected = ViewOf(id);
            EXPECT_EQ(DefaultTextureOf(*material, slot), expected) << c.what << ": " << slot;
        }
        for (auto const& [name, id] : c.bound)
            EXPECT_NE(ViewOf(id), nullptr) << c.what << ": the texture has a view";
    }
    // Asks the loader left by the last case, the one with the missing texture. That case has to
    // stay last in the table for this check to hold.
    core::Span<Guid const> const users = m_loader->manager.Dependents(kMissingId);
    EXPECT_EQ(users.Size(), 1u) << "even a failed texture bind is a dependency";
}

TEST_P(MaterialFactoryOnLavapipe, TexturesWithoutAFactoryOrAViewLeaveTheFallback)
{
    MaterialSource record = TexturedRecord();
    BindSlot(record, "AlbedoMap", kTextureId);

    std::vector<std::string> lines;
    // Without the texture module no factory can make the product, so the bind fails although the
    // texture asset is there. The line is the same as for a missing asset.
    Material* material = Build(record, &lines, {&kMaterialsResourceModule, &shaders::kShadersResourceModule});
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "material 'm': texture for slot 'AlbedoMap' failed to bind (no product / no texture factory?)"});
    EXPECT_EQ(DefaultTextureOf(*material, "AlbedoMap"), nullptr);

    ViewlessTextureFactory viewless;
    // Added after the loader's own texture factory and expected to take its place. The record is
    // already authored, so BindMaterial follows and not Build, which would open a new loader
    // without this factory.
    Loader().manager.AddFactory(&viewless);
    lines.clear();
    material = BindMaterial(&lines);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"material 'm': texture for slot 'AlbedoMap' has no GPU view"});
    EXPECT_EQ(DefaultTextureOf(*material, "AlbedoMap"), nullptr);
    // The manager was given the address of a local factory, so the loader must go before that
    // local does.
    m_loader.reset();
}

TEST_P(MaterialFactoryOnLavapipe, WithAsynchronousBindsAPendingTextureSaysNothingAndKeepsTheFallback)
{
    MaterialSource record = TexturedRecord();
    BindSlot(record, "AlbedoMap", kTextureId);
    // The steps of Build are written out here because asynchronous binds have to be switched on
    // between opening the loader and binding the material.
    Author(kMaterialId, "Material", record);
    core::TaskPool pool(core::DefaultAllocator(), 1);
    AssetLoader& loader = Loader(kAllModules, &pool);
    loader.manager.SetAsyncBinds(true);

    std::vector<std::string> lines;
    // The material itself is there at once even with asynchronous binds, since its factory does
    // not support them; its texture is what stays behind. The reference keeps the material alive
    // for the checks that follow.
    core::RefPtr<Material> const material(BindMaterial(&lines));
    ASSERT_NE(material, nullptr);
    // The first line is read just when the expectation fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(lines.empty()) << lines[0];
    EXPECT_EQ(DefaultTextureOf(*material, "AlbedoMap"), nullptr);
    core::RefPtr<resource::ResourceHandle> const texture = loader.manager.BindAsync(Texture::StaticType(), kTextureId);
    // Has to be asked before WaitAll, which brings the texture to Ready. Pending at this point
    // shows that building the material started the load without waiting for its end.
    EXPECT_EQ(texture->State(), resource::ResourceState::Pending) << "the material did not wait for it";
    loader.manager.WaitAll();
    EXPECT_EQ(texture->State(), resource::ResourceState::Ready);
    // The loader works with the local pool, so it is released while the pool still exists.
    m_loader.reset();
}

// Runs every fixture test twice, with the assets in XML and in binary form, so the results must
// not depend on how a record was stored.
INSTANTIATE_TEST_SUITE_P(BothForms, MaterialFactoryOnLavapipe,
                         ::testing::Values(::foundation::testing::Form::Xml, ::foundation::testing::Form::Binary),
                         ::foundation::testing::FormName);

// Needs no device, so it stands outside the fixture: it looks at the module's description and at
// factories that are created but never asked to build anything.
TEST(MaterialsResourceModule, RegistersTheRecordAndTheProductAndMakesItsFactoryWithOrWithoutShaders)
{
    EXPECT_EQ(Text(kMaterialsResourceModule.name), "materials");
    ASSERT_EQ(kMaterialsResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kMaterialsResourceModule.Factories()[0];
    EXPECT_EQ(desc.productType(), &Material::StaticType());
    EXPECT_EQ(desc.sourceType(), &MaterialSource::StaticType());
    EXPECT_EQ(desc.serviceType, nullptr) << "the shader system is optional";
    EXPECT_EQ(desc.alsoCooked, nullptr);
    EXPECT_FALSE(desc.readsAuthoredRecord);

    kMaterialsResourceModule.RegisterTypes();
    // The second call is deliberate. Several users may register the same module, so registering
    // again must not add a second entry; the count below would then be 2.
    kMaterialsResourceModule.RegisterTypes();
    core::TypeRegistry const& types = core::GlobalTypeRegistry();
    EXPECT_EQ(types.FindByName("rtti::materials", "MaterialSource"), &MaterialSource::StaticType());
    EXPECT_EQ(types.FindByName("rtti::materials", "Material"), &Material::StaticType());
    usize entries = 0;
    for (core::TypeInfo const* type : types.All())
        entries += type->id == MaterialSource::StaticType().id ? 1 : 0;
    EXPECT_EQ(entries, 1u);
    core::RefPtr<core::ISerializable> const made =
        core::GlobalSerializableRegistry().Create(MaterialSource::StaticType().id);
    ASSERT_TRUE(made);
    // Compares addresses, so the object made from the id must report the very same type
    // description and not a copy of it.
    EXPECT_EQ(&made->GetType(), &MaterialSource::StaticType());
    EXPECT_TRUE(static_cast<MaterialSource&>(*made).propertyNames.IsEmpty());

    resource::NoResourceServices none;
    // An empty service table must still give a factory, because the shader system is optional. It
    // then simply holds null.
    core::UniquePtr<resource::IResourceFactory> const bare = desc.create(core::DefaultAllocator(), none);
    ASSERT_TRUE(bare);
    EXPECT_EQ(static_cast<MaterialFactory&>(*bare).GetShaderSystem(), nullptr);

    // A made-up address that serves for comparison alone. It works as long as creating the factory
    // just stores the pointer; a constructor that used the shader system would need a real one
    // here.
    auto* const system = reinterpret_cast<shaders::ShaderSystem*>(std::uintptr_t(0x1000));
    resource::ResourceServiceTable services;
    services.Add<shaders::ShaderSystem>(system);
    core::UniquePtr<resource::IResourceFactory> const withShaders = desc.create(core::DefaultAllocator(), services);
    ASSERT_TRUE(withShaders);
    EXPECT_EQ(static_cast<MaterialFactory&>(*withShaders).GetShaderSystem(), system);
    EXPECT_EQ(&withShaders->ProductType(), &Material::StaticType());
    EXPECT_EQ(&withShaders->CookedType(), &MaterialSource::StaticType());
    // This is why a material is ready right after its bind in the asynchronous test above, while
    // its texture is still pending.
    EXPECT_FALSE(withShaders->SupportsAsync());
}

} // namespace
} // namespace foundation::materials
