// The effect resource built from assets through a content database and the
// resource manager: per-system bindings, failures, dependencies, and the
// particles resource module.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "ParticleEffectStore.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace foundation::particles
{
namespace
{

using foundation::testing::Text;

// Each TEST_P below runs once per value. The form picks serializer and file extension together in
// OpenDatabase, and EnvelopePath and the byte edits branch on it too, so a new form needs a case
// in each of them.
enum class Form
{
    Xml,
    Binary,
};

// The one asset the tests write. The texture and material ids below are used as references and are
// never authored.
Guid const kEffectId{0x1111'2222'3333'4444ull, 0x5555'6666'7777'8888ull};
Guid const kTextureId{0xaaaa'0000'0000'0001ull, 1};
Guid const kMaterialA{0xaaaa'0000'0000'0002ull, 2};
Guid const kMaterialB{0xaaaa'0000'0000'0003ull, 3};

// Reinterprets the bytes as char8_t without converting them, so the text must already be UTF-8;
// the literals passed here are plain ASCII.
core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// A resource manager over a database with the particles factory, as a host
// installs it.
struct Loader
{
    // The manager is built from *database, the member, because opened is null once it has been
    // moved from. That works because database is declared before manager and members are
    // initialized in declaration order.
    explicit Loader(std::unique_ptr<content::ContentDatabase> opened)
        : database(std::move(opened)), manager(core::DefaultAllocator(), *database, nullptr)
    {
        // The set first creates the factories its modules describe and then hands them to the
        // manager. Both steps must come before the first Bind of an effect, or the manager has no
        // factory for its type.
        resource::ResourceModule const* const modules[] = {&kParticlesResourceModule};
        factories.Create({modules, 1}, core::DefaultAllocator(), services);
        factories.Register(manager);
    }

    // The order of the members matters: destruction runs backwards, so the manager goes first,
    // then the factories and services, and the database it reads from goes last.
    std::unique_ptr<content::ContentDatabase> database;
    resource::ResourceServiceTable services;
    resource::ResourceFactorySet factories;
    resource::ResourceManager manager;
};

// Fixture that writes an effect to a temporary folder with one database and loads it back through
// a Loader over a second one. Nothing passes between the two except the files.
class ParticleEffectAsset : public foundation::testing::TempFolderTest, public ::testing::WithParamInterface<Form>
{
protected:
    ParticleEffectAsset() : TempFolderTest("particle-effect-asset") {}

    // The base class runs first, before m_folder is used for the mount. The types are registered
    // before a test can create an instance or read one back.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        kParticlesResourceModule.RegisterTypes();
        m_mount = std::make_unique<vfs::NativeFileSystem>(View(m_folder.c_str()), core::DefaultAllocator());
    }
    void TearDown() override
    {
        // The mount is released before the base class tears down, so it does not outlive the
        // folder it was opened on.
        m_mount.reset();
        TempFolderTest::TearDown();
    }

    // Every call makes a new database over the same mount, so a reader starts without state from
    // the writer. The database is given a reference to *m_mount and must be gone before TearDown;
    // tests keep it in locals, which end before that.
    std::unique_ptr<content::ContentDatabase> OpenDatabase()
    {
        bool const xml = GetParam() == Form::Xml;
        return std::make_unique<content::ContentDatabase>(
            core::DefaultAllocator(), *m_mount, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
            xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    }

    // Stores the resource as Effects/Sparks under kEffectId. The writer database is destroyed on
    // return, before a test opens its own. A failed ASSERT here leaves this function but not the
    // calling test, which then goes on to its own checks.
    void Author(ParticleEffectResource& resource)
    {
        std::unique_ptr<content::ContentDatabase> writer = OpenDatabase();
        content::Group* group = writer->RootGroup()->CreateGroup(View("Effects"));
        content::Instance* instance =
            group->CreateInstanceWithId(kEffectId, View("Sparks"), ParticleEffectResource::StaticType());
        ASSERT_EQ(instance->WriteObject(resource), core::ErrorCode::Ok);
    }

    // Repeats the group and instance names from Author and the extensions from OpenDatabase.
    // Changing one of those means changing this path as well.
    std::string EnvelopePath() const
    {
        return m_folder + (GetParam() == Form::Xml ? "/Effects/Sparks.xasset" : "/Effects/Sparks.rasset");
    }

    // Binary mode keeps the bytes as stored, without newline translation, which the byte patterns
    // searched for in the binary form depend on.
    std::string ReadEnvelope() const
    {
        std::ifstream in(EnvelopePath(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Three systems: only the middle one names a texture, and it lists a
    // material, a nil GUID and another material.
    void AuthorThreeSystems()
    {
        ParticleEffectResource resource;
        ParticleEffect& effect = resource.Effect();
        effect.AddSystem(8, 1);
        ParticleSystem& middle = *effect.AddSystem(8, 2);
        middle.textureRef = kTextureId;
        middle.materialRefs.PushBack(kMaterialA);
        middle.materialRefs.PushBack(Guid());
        middle.materialRefs.PushBack(kMaterialB);
        // The third system gets a texture and then a nil Guid in its place, so it is stored
        // without one. That leaves the system at index 1 as the single user of kTextureId.
        effect.AddSystem(8, 3)->textureRef = kTextureId;
        effect.GetSystem(2)->textureRef = Guid();
        Author(resource);
    }

    // Databases from OpenDatabase work through this mount, so it has to live as long as they do.
    std::unique_ptr<vfs::NativeFileSystem> m_mount;
    // The textures and materials named have no assets here; their failed
    // binds are warnings this test does not look at.
    foundation::testing::LogCapture m_quiet;
};

TEST_P(ParticleEffectAsset, BindsEachSystemsTextureMeshAndMaterials)
{
    AuthorThreeSystems();
    Loader loader(OpenDatabase());
    resource::Proxy<ParticleEffectResource> const loaded = loader.manager.Bind<ParticleEffectResource>(kEffectId);
    ParticleEffectResource const* const effect = loaded.Get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Effect().SystemCount(), 3);
    struct Case
    {
        int index;
        bool texture;
    };
    // With three systems the valid indices are 0 to 2. The cases -1 and 3 lie just outside and
    // must give a proxy without a handle instead of reading past the array.
    Case const cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, false}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(effect->SystemTexture(c.index).Handle() != nullptr, c.texture) << c.index;
        EXPECT_EQ(effect->SystemMesh(c.index).Handle(), nullptr) << c.index;
    }
    // A nil GUID keeps its place as a proxy without a handle, so the material at index 2 is still
    // kMaterialB. Dropping nil entries would shift the later slots.
    Array<MaterialProxy> const& materials = effect->SystemMaterials(1);
    ASSERT_EQ(materials.Size(), 3u);
    EXPECT_NE(materials[0].Handle(), nullptr);
    EXPECT_EQ(materials[1].Handle(), nullptr);
    EXPECT_NE(materials[2].Handle(), nullptr);
    EXPECT_NE(materials[0].Handle(), materials[2].Handle());
    EXPECT_TRUE(effect->SystemMaterials(0).IsEmpty());
    // The addresses are compared, not the contents: every index out of range here returns a
    // reference to one shared empty array, so the reference stays usable.
    EXPECT_EQ(&effect->SystemMaterials(-1), &effect->SystemMaterials(3));
    EXPECT_EQ(&effect->SystemMaterials(99), &effect->SystemMaterials(3));
    EXPECT_TRUE(effect->SystemMaterials(3).IsEmpty());
    // A missing texture still has its handle; its product is absent.
    EXPECT_EQ(effect->SystemTexture(1).Get(), nullptr);
}

TEST_P(ParticleEffectAsset, SharedTexturesShareOneHandle)
{
    ParticleEffectResource resource;
    resource.Effect().AddSystem(8, 1)->textureRef = kTextureId;
    resource.Effect().AddSystem(8, 2)->textureRef = kTextureId;
    Author(resource);
    Loader loader(OpenDatabase());
    ParticleEffectResource const* const effect = loader.manager.Bind<ParticleEffectResource>(kEffectId).Get();
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->SystemTexture(0).Handle(), nullptr);
    // Two bindings of one id must reach the same handle, so the systems share a single texture and
    // a reload of it is seen by both.
    EXPECT_EQ(effect->SystemTexture(0).Handle(), effect->SystemTexture(1).Handle());
}

TEST_P(ParticleEffectAsset, ReloadingABoundTextureRebuildsTheEffect)
{
    AuthorThreeSystems();
    Loader loader(OpenDatabase());
    resource::Proxy<ParticleEffectResource> const loaded = loader.manager.Bind<ParticleEffectResource>(kEffectId);
    ParticleEffectResource const* const first = loaded.Get();
    ASSERT_NE(first, nullptr);
    // The texture is listed with one dependent, the effect itself. This link is recorded even
    // though the texture has no asset, and the reload below follows it.
    core::Span<Guid const> const users = loader.manager.Dependents(kTextureId);
    ASSERT_EQ(users.Size(), 1u);
    EXPECT_EQ(users[0], kEffectId);
    // Holds the first product alive across the reload. Without it the allocator could place the
    // rebuilt effect at the freed address, and the pointers would compare equal although the
    // effect was rebuilt.
    RefPtr<ParticleEffectResource> const kept(const_cast<ParticleEffectResource*>(first));
    loader.manager.Reload(kTextureId);
    // The same proxy is asked again: it reaches the product through its handle, so it returns the
    // new effect without another Bind.
    ParticleEffectResource const* const rebuilt = loaded.Get();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->Effect().SystemCount(), 3);
}

TEST_P(ParticleEffectAsset, AnEffectWithoutSystemsResolvesEmpty)
{
    ParticleEffectResource resource;
    Author(resource);
    Loader loader(OpenDatabase());
    ParticleEffectResource const* const effect = loader.manager.Bind<ParticleEffectResource>(kEffectId).Get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Effect().SystemCount(), 0);
    EXPECT_EQ(effect->SystemTexture(0).Handle(), nullptr);
    // With no systems even index 0 is out of range and yields the same shared empty array as -1.
    EXPECT_EQ(&effect->SystemMaterials(0), &effect->SystemMaterials(-1));
    EXPECT_EQ(Text(effect->Effect().name), "Effect");
}

TEST_P(ParticleEffectAsset, APrewarmPastWhatIsSimulatedIsReportedWithTheAssetsName)
{
    ParticleEffectResource resource;
    ParticleSystem& damaged = *resource.Effect().AddSystem(8, 1);
    damaged.name = core::BasicString<char8_t>(u8"Sparks");
    damaged.prewarmTime = 1e9f;
    // Exactly the limit is still allowed. This system must add no warning, which the exact list of
    // warnings below would show.
    resource.Effect().AddSystem(8, 2)->prewarmTime = kMaxPrewarmTime;
    Author(resource);
    Loader loader(OpenDatabase());
    // Drops whatever was logged while authoring, so the warnings collected below come from the
    // load alone.
    m_quiet.lines.clear();
    EXPECT_NE(loader.manager.Bind<ParticleEffectResource>(kEffectId).Get(), nullptr) << "the effect still plays";
    std::vector<std::string> warnings;
    for (foundation::testing::LoggedLine const& line : m_quiet.lines)
        if (line.level == core::LogLevel::Warning)
            warnings.push_back(line.category + ": " + line.message);
    std::string const file = GetParam() == Form::Xml ? "Effects/Sparks.xasset" : "Effects/Sparks.rasset";
    // The whole list is compared, order included: first the particle message, which knows just the
    // system's name, then the resource message that ties it to the asset and file. The effect
    // names no textures or materials, so no failed binds mix in.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Particles: particle system 'Sparks' prewarms 1e+09 s; a prewarm simulates 10 s at most",
                            "Resource: asset 'Effects/Sparks' (" + Text(core::Format(u8"{}", kEffectId).View()) +
                                ", file '" + file + "'): the warning above is about it"}));
}

TEST_P(ParticleEffectAsset, AFailedPayloadMakesNoResource)
{
    ParticleEffectResource resource;
    resource.Effect().AddSystem(8, 1)->AddBehavior(core::MakeRef<GravityBehavior>(core::DefaultAllocator()));
    std::string const gravity = std::to_string(GravityBehavior::StaticType().id);
    // Edit 0 damages the resource's version and edit 1 a type id inside the payload. Author
    // rewrites the file at the start of each pass, so the second edit begins from undamaged bytes.
    for (int edit = 0; edit < 2; ++edit)
    {
        Author(resource);
        std::string text = ReadEnvelope();
        bool const xml = GetParam() == Form::Xml;
        if (edit == 0)
        {
            // The resource's data version, 2, becomes 3.
            u64 const type = ParticleEffectResource::StaticType().id;
            // In the binary form the pattern is the 8 bytes of the type id followed by the version
            // as 4 little-endian bytes. The explicit length 4 is needed because the literal
            // contains zero bytes, at which a plain C string would end.
            std::string const stored = xml ? std::string("name=\"version\">2<")
                                           : std::string(reinterpret_cast<char const*>(&type), 8) +
                                                 std::string("\x02\0\0\0", 4);
            std::size_t const at = text.find(stored);
            ASSERT_NE(at, std::string::npos);
            // In XML the pattern ends in "2<", so the digit is two characters before its end. In
            // binary the version's low byte follows the 8 id bytes, at offset 8.
            text[xml ? at + stored.size() - 2 : at + 8] = xml ? '3' : '\x03';
        }
        else
        {
            // The behavior's type id becomes 0.
            std::string const from = xml ? ">" + gravity + "<" : std::string();
            // The brackets around the number make the match cover the whole element text, so
            // digits inside a longer number are not replaced.
            if (xml)
            {
                std::size_t const at = text.find(from);
                ASSERT_NE(at, std::string::npos);
                text.replace(at, from.size(), ">0<");
            }
            else
            {
                u64 const id = GravityBehavior::StaticType().id;
                std::string const stored(reinterpret_cast<char const*>(&id), 8);
                std::size_t const at = text.find(stored);
                ASSERT_NE(at, std::string::npos);
                // Eight bytes replace eight, so everything after the id keeps its offset and the
                // id is the sole difference.
                text.replace(at, 8, std::string(8, '\0'));
            }
        }
        // The stream is a temporary that closes at the end of this statement, so the edited bytes
        // are on disk before the Loader opens the file.
        std::ofstream(EnvelopePath(), std::ios::binary | std::ios::trunc) << text;
        Loader loader(OpenDatabase());
        resource::Proxy<ParticleEffectResource> const loaded = loader.manager.Bind<ParticleEffectResource>(kEffectId);
        EXPECT_EQ(loaded.Get(), nullptr) << edit;
        // A failed load still leaves a handle, and the failure is read from its state; the product
        // pointer alone would not tell failed from not yet loaded.
        ASSERT_NE(loaded.Handle(), nullptr);
        EXPECT_EQ(loaded.Handle()->State(), resource::ResourceState::Failed) << edit;
    }
}

// The lambda names the runs, so a test appears with the suffix Xml or Binary instead of an index.
INSTANTIATE_TEST_SUITE_P(BothForms, ParticleEffectAsset, ::testing::Values(Form::Xml, Form::Binary),
                         [](::testing::TestParamInfo<Form> const& info)
                         { return info.param == Form::Xml ? "Xml" : "Binary"; });

TEST(ParticlesResourceModule, NamesItsTypeAndFactory)
{
    EXPECT_EQ(Text(kParticlesResourceModule.name), "particles");
    // Registering twice must be harmless, as several hosts or tests in one process may do it. The
    // lookups below check that the ids still lead to the same TypeInfo.
    kParticlesResourceModule.RegisterTypes();
    kParticlesResourceModule.RegisterTypes();
    TypeInfo const& type = ParticleEffectResource::StaticType();
    EXPECT_STREQ(type.name, "ParticleEffectResource");
    EXPECT_STREQ(type.typeNamespace, "rtti::particles");
    EXPECT_EQ(type.dataVersion, 2u);
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(type.id), &type);
    EXPECT_NE(core::GlobalTypeRegistry().FindById(GravityBehavior::StaticType().id), nullptr)
        << "the modules are registered first";
    // Builds the resource from its TypeInfo, as a reader does that knows just the stored type, and
    // expects an effect without systems.
    RefPtr<ParticleEffectResource> made = core::CreateSerializableElement<ParticleEffectResource>(type);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Effect().SystemCount(), 0);

    ASSERT_EQ(kParticlesResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kParticlesResourceModule.Factories()[0];
    // Product and source are the same type: the stored object is itself the resource, with no
    // separate cooked form.
    EXPECT_EQ(desc.productType(), &type);
    EXPECT_EQ(desc.sourceType(), &type);
    resource::ResourceServiceTable services;
    core::UniquePtr<resource::IResourceFactory> factory = desc.create(core::DefaultAllocator(), services);
    ASSERT_TRUE(factory);
    EXPECT_EQ(&factory->ProductType(), &type);
    EXPECT_EQ(&factory->CookedType(), &type);
    EXPECT_FALSE(factory->SupportsAsync());
    EXPECT_FALSE(factory->ReadsAuthoredRecord());
}

} // namespace
} // namespace foundation::particles
