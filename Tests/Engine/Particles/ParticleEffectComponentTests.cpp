// The particle effect component and its scene manager: the stored record,
// attaching resolved effects, the per-frame step, and the script facade's
// native methods.
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Render/CameraComponent.h"
#include "Foundation/Content/Content.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/RecordBytes.h"
#include "Support/RecordedKeys.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace fscene = foundation::scene;
namespace fscript = foundation::script;
namespace resource = foundation::resource;
using core::Guid;
using fscene::SceneStreamEncoding;

// The two GUIDs share their first half and differ in the second, so a comparison that looked at
// one half only would take them for the same asset.
Guid const kEffectId{0x1111'2222'3333'4444ull, 0x5555'6666'7777'8888ull};
Guid const kOtherId{0x1111'2222'3333'4444ull, 9};

// The engine's views take char8_t, so plain text is reinterpreted, not converted. It has to be
// ASCII or UTF-8 already.
core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// `systems` systems that emit 100 particles a second each, living 1 s.
core::RefPtr<fparticles::ParticleEffectResource> MakeEffect(int systems)
{
    core::RefPtr<fparticles::ParticleEffectResource> made =
        core::MakeRef<fparticles::ParticleEffectResource>(core::DefaultAllocator());
    for (int i = 0; i < systems; ++i)
    {
        // The system belongs to the effect; the reference is only used to fill it in.
        fparticles::ParticleSystem& system = *made->Effect().AddSystem(500, core::u32(i + 1));
        system.emitter.spawnRate = 100.0f;
        core::RefPtr<fparticles::LifetimeInitializer> lifetime =
            core::MakeRef<fparticles::LifetimeInitializer>(core::DefaultAllocator());
        // Equal ends make the lifetime exact. The first second only adds particles, and a second
        // after emission stops none is left. The checks below count on both.
        lifetime->lifetime = fparticles::RangeFloat{1, 1};
        system.AddInitializer(lifetime);
    }
    return made;
}

// Sums the live particles over the systems of the component's own copy. The component has to be
// attached, since the instance and its effect are dereferenced unchecked.
int Alive(ParticleEffectComponent const& component)
{
    int alive = 0;
    fparticles::ParticleEffect const& effect = *component.m_instance->Effect();
    for (int i = 0; i < effect.SystemCount(); ++i)
        alive += effect.GetSystem(i)->AliveCount();
    return alive;
}

// A scene with one entity, the particle manager and the script facade on the same scene. The
// entity has no component until a test adds one, so a test chooses between a bare component and
// one that plays. No resource manager is involved here: effects are set directly.
class ParticleScene : public ::testing::Test
{
protected:
    ParticleScene()
        : manager(*scene.AddSystem<ParticleEffectComponentManager>()), handle(scene.CreateEntity(u8"fire")),
          entity(&scene, handle), particles(fscene::WeakSceneRef(&scene))
    {
        // The module types, as a host registers them, so that the deep copy
        // of an attach can make each module again.
        fparticles::kParticlesResourceModule.RegisterTypes();
    }

    // Looks the component up afresh and needs one to be there.
    ParticleEffectComponent& Component() { return *manager.Get(handle); }

    // A component on `on` that plays `effect` from the next update.
    ParticleEffectComponent& Play(fscene::EntityHandle on, core::RefPtr<fparticles::ParticleEffectResource> effect)
    {
        ParticleEffectComponent& added = manager.Add(on);
        // The direct resource makes the effect available without a content database. The GUID
        // still matters, as the record and the list of references are built from it.
        added.effectAsset.SetGuid(kEffectId);
        added.effectAsset.SetDirect(std::move(effect));
        return added;
    }

    // Steps of 0.1 s. At 100 particles a second a frame adds about ten for each system, so three
    // frames make about 30.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            scene.Update(0.1f);
    }

    // Members are initialised in the order of their declaration. The scene has to stay first,
    // because the manager, the handle, the entity and the facade are all made from it.
    fscene::Scene scene{core::DefaultAllocator(), u8"particles"};
    ParticleEffectComponentManager& manager;
    fscene::EntityHandle handle;
    fscript::Entity entity;
    SceneParticles particles;
};

TEST_F(ParticleScene, TheRecordHoldsSevenKeysInOrder)
{
    manager.Add(handle);
    // Names, types and order are all part of the stored form. The three resources are stored as
    // GUIDs and not as content.
    std::vector<std::string> const expected{"effect:guid",         "mesh:guid",       "material:guid", "meshScale:f32",
                                            "lightIntensity:f32",  "lightRange:f32", "visible:bool"};
    EXPECT_EQ(foundation::testing::RecordedKeys(manager, handle), expected);
    EXPECT_EQ(manager.SerializationTypeId(), core::BasicStringView<char8_t>(u8"particle_effect"));
}

// Runs a test once per encoding, so text and binary records are held to the same behaviour.
class ParticleRecord : public ParticleScene, public ::testing::WithParamInterface<SceneStreamEncoding>
{
protected:
    bool Xml() const { return GetParam() == SceneStreamEncoding::Xml; }
};

TEST_P(ParticleRecord, EveryFieldRoundTripsThroughTheSceneStream)
{
    // Handles belong to one scene. The fixed GUID is what finds the entity again in the scene that
    // is read.
    Guid const stored{77, 88};
    ParticleEffectComponent& written = manager.Add(scene.CreateEntity(stored, u8"stored"));
    written.effectAsset.SetGuid(kEffectId);
    // The values differ from field to field, so two fields swapped between writing and reading
    // would show.
    written.mesh.SetGuid(Guid{1, 2});
    written.material.SetGuid(Guid{3, 4});
    written.meshScale = 0.5f;
    written.lightIntensity = 2.0f;
    written.lightRange = 7.5f;
    written.visible = false;
    std::string const bytes = fscene::testing::WriteSceneBytes(scene, GetParam());

    fscene::Scene target(core::DefaultAllocator(), u8"read");
    // The reading scene needs the manager before the stream is read, since that is where the
    // component is stored.
    ParticleEffectComponentManager& readManager = *target.AddSystem<ParticleEffectComponentManager>();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(bytes, target), core::ErrorCode::Ok);
    ParticleEffectComponent const* const read = readManager.Get(target.FindEntity(stored));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->effectAsset.GetGuid(), kEffectId);
    EXPECT_EQ(read->mesh.GetGuid(), (Guid{1, 2}));
    EXPECT_EQ(read->material.GetGuid(), (Guid{3, 4}));
    EXPECT_EQ(read->meshScale, 0.5f);
    EXPECT_EQ(read->lightIntensity, 2.0f);
    EXPECT_EQ(read->lightRange, 7.5f);
    EXPECT_FALSE(read->visible);
    EXPECT_FALSE(read->m_instance) << "nothing is attached before an update resolves the effect";
}

// The record carries its own data version, as every component record does,
// and still reads the records written before it had one, which hold 0.
TEST_F(ParticleScene, TheRecordCarriesADataVersionAndReadsTheUnversionedRecordsBeforeIt)
{
    // A fixed GUID again, to find the entity after the text has been altered and read into another
    // scene.
    Guid const stored{77, 88};
    ParticleEffectComponent& written = manager.Add(scene.CreateEntity(stored, u8"stored"));
    written.effectAsset.SetGuid(kEffectId);
    written.lightRange = 7.5f;
    std::string bytes = fscene::testing::WriteSceneBytes(scene, SceneStreamEncoding::Xml);
    // Finds the particle record by its type name. The later searches start from here, so a version
    // written before it elsewhere in the scene isn't picked up.
    std::size_t const record = bytes.find("particle_effect");
    ASSERT_NE(record, std::string::npos) << bytes;
    std::string const versioned = "<u32 name=\"version\">1</u32>";
    std::size_t const version = bytes.find(versioned, record);
    ASSERT_NE(version, std::string::npos) << bytes.substr(record, 400);
    EXPECT_LT(version, bytes.find("name=\"effect\"", record)) << "the version opens the record";

    // Turns the record into an unversioned one by changing a single digit. The text keeps its
    // length and the rest of it stays as written.
    bytes.replace(version, versioned.size(), "<u32 name=\"version\">0</u32>");
    fscene::Scene target(core::DefaultAllocator(), u8"read");
    ParticleEffectComponentManager& readManager = *target.AddSystem<ParticleEffectComponentManager>();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(bytes, target), core::ErrorCode::Ok);
    ParticleEffectComponent const* const read = readManager.Get(target.FindEntity(stored));
    ASSERT_NE(read, nullptr);
    // The fields come through unchanged, so version 0 is read with the same layout as version 1.
    EXPECT_EQ(read->effectAsset.GetGuid(), kEffectId);
    EXPECT_EQ(read->lightRange, 7.5f);
}

TEST_P(ParticleRecord, AChangedEffectGuidDropsTheBindingWhileTheOldEffectPlays)
{
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    // The first frame attaches the effect, so there is an instance whose identity can be compared
    // later.
    Frames(2);
    ASSERT_TRUE(component.m_instance);
    fparticles::ParticleEffectInstance const* const playing = component.m_instance.Get();

    // Serializes a component that stands in no scene. Just the GUID is set, so the two records
    // made below differ in nothing else.
    auto recordOf = [this](Guid effect)
    {
        ParticleEffectComponent source;
        source.effectAsset.SetGuid(effect);
        return foundation::testing::WriteRecordBytes(Xml(), [&](core::ISerializer& s) { Serialize(s, source); });
    };
    // Reads the bytes into the component that is playing, in place, so its instance and binding
    // are there to be kept or dropped.
    auto read = [&](std::string const& bytes)
    {
        return foundation::testing::ReadRecordBytes(Xml(), bytes,
                                                    [&](core::ISerializer& s) { Serialize(s, component); });
    };
    // The direct resource survives because the GUID in the record equals the one already held.
    ASSERT_EQ(read(recordOf(kEffectId)), core::ErrorCode::Ok);
    EXPECT_NE(component.effectAsset.Get(), nullptr) << "the same GUID keeps its binding";

    // The other GUID has no resource in this test. The reference loses its binding but the
    // instance isn't touched.
    ASSERT_EQ(read(recordOf(kOtherId)), core::ErrorCode::Ok);
    EXPECT_EQ(component.effectAsset.GetGuid(), kOtherId);
    EXPECT_EQ(component.effectAsset.Get(), nullptr);
    int const before = Alive(component);
    // Four frames in all are 0.4 s, less than the lifetime of 1 s. No particle has died yet, so an
    // effect that still plays must show a higher count.
    Frames(2);
    EXPECT_EQ(component.m_instance.Get(), playing) << "no new attach until the new GUID resolves";
    EXPECT_GT(Alive(component), before) << "the old effect keeps playing";
}

// The suffix of the test name comes from the encoding, so a failure tells which form broke.
INSTANTIATE_TEST_SUITE_P(BothForms, ParticleRecord,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         [](auto const& info) { return std::string(fscene::testing::EncodingName(info.param)); });

TEST_F(ParticleScene, TwoEntitiesOnOneAssetPlayIndependentCopies)
{
    // One resource for both components, so whatever differs between them below must come from
    // their own copies.
    core::RefPtr<fparticles::ParticleEffectResource> const shared = MakeEffect(1);
    fscene::EntityHandle const otherHandle = scene.CreateEntity(u8"other");
    ParticleEffectComponent& first = Play(handle, shared);
    ParticleEffectComponent& second = Play(otherHandle, shared);
    Frames(1);
    ASSERT_TRUE(first.m_instance && second.m_instance);
    // The instance plays neither the resource's effect nor the other component's. State such as
    // emission and live particles is therefore separate for each.
    EXPECT_NE(first.m_instance->Effect(), &shared->Effect());
    EXPECT_NE(first.m_instance->Effect(), second.m_instance->Effect());
    EXPECT_EQ(first.m_instance->Effect()->name, core::BasicStringView<char8_t>(u8"Effect"));
    EXPECT_EQ(first.m_instance->Effect()->SystemCount(), 1);

    // Reaches the first component alone, through its entity. The second keeps emitting for the
    // three frames below: about 40 particles against the 10 or so that the first had.
    particles.stop(entity);
    Frames(3);
    EXPECT_FALSE(first.m_instance->Effect()->GetSystem(0)->emitter.isEmitting);
    EXPECT_TRUE(second.m_instance->Effect()->GetSystem(0)->emitter.isEmitting);
    EXPECT_GT(Alive(second), Alive(first));
    EXPECT_EQ(shared->Effect().GetSystem(0)->AliveCount(), 0) << "the asset's effect never simulates";
}

TEST_F(ParticleScene, PauseFreezesAndPlayResumes)
{
    // The unpaused frames of this test add up to 0.4 s. No particle reaches its end at 1 s, so a
    // count that grows means time is running and an equal one means it stands still.
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    Frames(2);
    particles.pause(entity, true);
    int const frozen = Alive(component);
    Frames(3);
    EXPECT_EQ(Alive(component), frozen);
    EXPECT_TRUE(particles.isPlaying(entity)) << "paused is not finished";
    particles.pause(entity, false);
    Frames(1);
    EXPECT_GT(Alive(component), frozen);
    particles.pause(entity, true);
    // Play also lifts a pause; no separate call with false is needed.
    particles.play(entity);
    int const resumed = Alive(component);
    Frames(1);
    EXPECT_GT(Alive(component), resumed);
}

TEST_F(ParticleScene, AnInactiveEntityIsNeitherMovedNorAdvanced)
{
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    // Set before the first frame, so the instance starts out at x 1.
    scene.SetLocalPosition(handle, core::Float3(1, 2, 3));
    Frames(2);
    int const alive = Alive(component);
    scene.SetActive(handle, false);
    // Moved while inactive: the instance has to keep x 1 until the entity is active again and then
    // take x 9 in the first frame.
    scene.SetLocalPosition(handle, core::Float3(9, 9, 9));
    Frames(3);
    EXPECT_EQ(component.m_instance->m_position.x, 1.0f);
    // The count would have grown by about 30 over the three frames if the effect had been stepped.
    EXPECT_EQ(Alive(component), alive);
    scene.SetActive(handle, true);
    Frames(1);
    EXPECT_EQ(component.m_instance->m_position.x, 9.0f);
    EXPECT_GT(Alive(component), alive) << "continues from where it stood";
}

TEST_F(ParticleScene, OnlyPhaseSixActs)
{
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    // Calls the manager directly with one phase at a time, which scene.Update wouldn't allow. The
    // attach is the visible sign: it must not happen in the phases next to 6 or at the top of the
    // range.
    for (core::u8 phase : {0, 1, 2, 3, 4, 5, 7, 255})
    {
        manager.OnUpdate(fscene::ScenePhase{phase}, 0.1f);
        EXPECT_FALSE(component.m_instance) << int(phase);
    }
    manager.OnUpdate(fscene::ScenePhase{6}, 0.1f);
    EXPECT_TRUE(component.m_instance);
}

TEST_F(ParticleScene, StopLetsParticlesRunOutAndRestartPlaysFromEmpty)
{
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    // Three frames and one more after the stop make 0.4 s, so the particles emitted so far are
    // still within their second.
    Frames(3);
    particles.stop(entity);
    Frames(1);
    EXPECT_TRUE(particles.isPlaying(entity)) << "live particles remain";
    // Six seconds, well past the lifetime. With emission off and no particle left, the effect
    // counts as finished.
    Frames(60);
    EXPECT_EQ(Alive(component), 0);
    EXPECT_FALSE(particles.isPlaying(entity));
    particles.restart(entity);
    // Playing with no particle alive: after a restart emission alone is enough. The particles
    // follow with the next frame.
    EXPECT_TRUE(particles.isPlaying(entity));
    EXPECT_EQ(Alive(component), 0);
    Frames(1);
    EXPECT_GT(Alive(component), 0);
}

TEST_F(ParticleScene, TheFacadeDoesNothingWithoutAnInstanceAComponentOrAScene)
{
    // A component without an effect, so the calls below meet a missing instance while the entity
    // and the component exist.
    ParticleEffectComponent& component = manager.Add(handle);
    Frames(2);
    EXPECT_FALSE(component.m_instance) << "a nil effect reference never attaches";
    particles.play(entity);
    particles.stop(entity);
    particles.pause(entity, true);
    particles.restart(entity);
    EXPECT_FALSE(particles.isPlaying(entity));
    EXPECT_EQ(particles.Instance(entity), nullptr);
    // The component is found even though it has no instance; the two lookups fail separately.
    EXPECT_EQ(particles.Component(entity), &component);

    fscript::Entity const bare(&scene, scene.CreateEntity(u8"bare"));
    // Setting an effect on an entity without a component does nothing. It doesn't add one.
    particles.setEffect(bare, kEffectId);
    EXPECT_EQ(particles.Component(bare), nullptr);

    // The third case needs a scene that can be destroyed, so it doesn't use the fixture's.
    auto gone = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"gone");
    gone->AddSystem<ParticleEffectComponentManager>()->Add(gone->CreateEntity(u8"x"));
    SceneParticles const orphan{fscene::WeakSceneRef(gone.get())};
    fscript::Entity const lost(gone.get(), gone->CreateEntity(u8"y"));
    // The facade holds the scene weakly, and the entity now names a scene that is gone. The calls
    // below have to end before they reach for it.
    gone.reset();
    orphan.play(lost);
    orphan.setEffect(lost, kEffectId);
    EXPECT_FALSE(orphan.isPlaying(lost));
    EXPECT_EQ(orphan.Component(lost), nullptr);
}

TEST_F(ParticleScene, ThePrimaryCameraPositionIsKeptWhenTheCameraGoes)
{
    scene.AddSystem<engine::render::CameraComponentManager>();
    Play(handle, MakeEffect(1));
    // Runs with the camera manager present but no camera in it, which must leave the origin.
    Frames(1);
    EXPECT_EQ(manager.CameraPosition().x, 0.0f) << "the origin without a camera";
    fscene::EntityHandle const eye = scene.CreateEntity(u8"eye");
    scene.GetSystem<engine::render::CameraComponentManager>()->Add(eye);
    // Its y and z differ and are not 0, so the later checks can't be met by the origin.
    scene.SetLocalPosition(eye, core::Float3(5, 6, 7));
    Frames(1);
    EXPECT_EQ(manager.CameraPosition().y, 6.0f);
    // An inactive camera no longer counts as the primary one. The manager then keeps the last
    // position instead of falling back to the origin.
    scene.SetActive(eye, false);
    Frames(1);
    EXPECT_EQ(manager.CameraPosition().z, 7.0f);
}

TEST_F(ParticleScene, LeavingComponentsOfferNoReferencesAndAreNotStepped)
{
    ParticleEffectComponent& component = Play(handle, MakeEffect(1));
    // The mesh repeats the effect's GUID, and the material repeats the one that the other
    // component uses. Four references thus hold two GUIDs, which is what makes the count of 2 a
    // test of duplicates.
    component.mesh.SetGuid(kEffectId);
    component.material.SetGuid(kOtherId);
    ParticleEffectComponent& other = manager.Add(scene.CreateEntity(u8"other"));
    other.effectAsset.SetGuid(kOtherId);
    core::Array<Guid> ids;
    manager.CollectUnboundReferences(ids);
    ASSERT_EQ(ids.Size(), 2u) << "each GUID once";
    EXPECT_EQ(ids[0], kEffectId);
    EXPECT_EQ(ids[1], kOtherId);

    // Takes the first component out of the count. The GUID of its material stays in the list only
    // because the other component refers to it as well.
    ASSERT_TRUE(manager.MarkLeaving(handle));
    ids.Clear();
    manager.CollectUnboundReferences(ids);
    ASSERT_EQ(ids.Size(), 1u);
    EXPECT_EQ(ids[0], kOtherId);
    // Phase 6 is where an attach happens, and the effect is available, so a missing instance shows
    // that the leaving component was passed over.
    manager.OnUpdate(fscene::ScenePhase{6}, 0.1f);
    EXPECT_FALSE(component.m_instance);
}

// An effect asset in a content database, bound through a resource manager
// with the particles factory.
class ParticleAsset : public foundation::testing::TempFolderTest
{
protected:
    ParticleAsset() : TempFolderTest("particle-component") {}

    // Builds from the bottom up: folder, file system, database, asset, resource manager,
    // factories, component. The later objects refer to the earlier ones. The types are registered
    // before the asset is written.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fparticles::kParticlesResourceModule.RegisterTypes();
        mount = std::make_unique<foundation::vfs::NativeFileSystem>(View(m_folder.c_str()), core::DefaultAllocator());
        database = std::make_unique<foundation::content::ContentDatabase>(
            core::DefaultAllocator(), *mount, core::BinarySerializerFactory(), core::StringView(u8".rasset"));
        group = database->RootGroup()->CreateGroup(View("Effects"));
        // A fatal failure here keeps the test body from running, so the tests can count on the
        // asset.
        ASSERT_EQ(Author(*MakeEffect(1)), core::ErrorCode::Ok);
        resources = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, nullptr);
        resource::ResourceModule const* const modules[] = {&fparticles::kParticlesResourceModule};
        factories.Create({modules, 1}, core::DefaultAllocator(), services);
        factories.Register(*resources);
        component = &manager.Add(handle);
    }

    // Releases in the reverse order of use. The scene goes first because its components hold
    // handles from the resource manager, then the manager, the database and the file system, and
    // the folder last. The manager reference and the component pointer are dead after the first
    // step.
    void TearDown() override
    {
        scene.reset();
        resources.reset();
        database.reset();
        mount.reset();
        TempFolderTest::TearDown();
    }

    // Creates the asset under its fixed GUID on the first call and overwrites the same one on
    // later calls. That is how a test rebuilds an asset that is already bound.
    core::ErrorCode Author(fparticles::ParticleEffectResource& effect)
    {
        foundation::content::Instance* instance = database->GetInstance(kEffectId);
        if (instance == nullptr)
            instance = group->CreateInstanceWithId(kEffectId, View("Sparks"),
                                                   fparticles::ParticleEffectResource::StaticType());
        return instance->WriteObject(effect);
    }

    std::unique_ptr<foundation::vfs::NativeFileSystem> mount;
    std::unique_ptr<foundation::content::ContentDatabase> database;
    foundation::content::Group* group = nullptr;
    resource::ResourceServiceTable services;
    resource::ResourceFactorySet factories;
    std::unique_ptr<resource::ResourceManager> resources;
    // Made with the fixture object and not in SetUp, because the manager reference below is a
    // member that has to be bound at once.
    std::unique_ptr<fscene::Scene> scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"asset");
    ParticleEffectComponentManager& manager = *scene->AddSystem<ParticleEffectComponentManager>();
    fscene::EntityHandle handle = scene->CreateEntity(u8"fire");
    ParticleEffectComponent* component = nullptr;
};

TEST_F(ParticleAsset, SetEffectBindsOnlyInsideAScriptCallThatOffersResources)
{
    SceneParticles const particles{fscene::WeakSceneRef(scene.get())};
    fscript::Entity const entity(scene.get(), handle);
    // Outside a script call there is no service to ask for resources, so only the GUID is kept.
    particles.setEffect(entity, kEffectId);
    EXPECT_EQ(component->effectAsset.GetGuid(), kEffectId);
    EXPECT_FALSE(component->effectAsset.IsBound()) << "no script call runs";

    auto driver = fscript::testing::TestFacadeBackend().make();
    core::RefPtr<fscript::IScriptManager> scripts = driver->CreateManager(core::DefaultAllocator());
    // The order matters here: types are finalized before a context is created from the manager.
    scripts->FinalizeTypes();
    core::RefPtr<fscript::IScriptContext> context = scripts->CreateContext();
    ASSERT_TRUE(context);
    fscript::ScriptRuntimeBinding binding;
    // A callable and not a pointer, so the resource manager is looked up at the time it is asked
    // for.
    binding.resources = [this]() { return resources.get(); };
    fscript::ScriptServices offered;
    offered.Add(binding);
    context->SetServiceResolver(offered.Resolver());
    {
        // Makes this context the running call until the end of the block. The facade finds the
        // resource manager through it.
        fscript::ScriptCallScope call(context.Get());
        // The same GUID as before the call. It still has to bind, so an equal GUID must not be
        // taken as nothing to do.
        particles.setEffect(entity, kEffectId);
    }
    ASSERT_TRUE(component->effectAsset.IsBound());
    scene->Update(0.1f);
    ASSERT_TRUE(component->m_instance);
    // The attach also keeps the resource itself, next to the copy of the effect that plays.
    EXPECT_EQ(component->m_renderResources.Get(), component->effectAsset.Get());
    // The context goes before the manager that created it.
    context = nullptr;
    scripts = nullptr;
}

TEST_F(ParticleAsset, ARebuiltAssetIsAttachedAfterTheOldResourceIsReleased)
{
    component->effectAsset.SetGuid(kEffectId);
    // Binds the GUID by hand, the way a scene is resolved outside a script call.
    manager.ResolveResources(*resources);
    scene->Update(0.1f);
    ASSERT_TRUE(component->m_instance);
    fparticles::ParticleEffectResource const* const first = component->effectAsset.Get();
    // The component now has two ways to the resource: the reference, which follows a reload, and
    // this one, which stays with what was attached.
    ASSERT_EQ(component->m_renderResources.Get(), first);

    // Two systems instead of one, so that the old and the rebuilt effect can be told apart by
    // their count.
    ASSERT_EQ(Author(*MakeEffect(2)), core::ErrorCode::Ok);
    // The reload switches the existing reference to the new object without another resolve. The
    // component still holds the old object, so its address can't have been used again and the
    // comparison of pointers is sound.
    ASSERT_TRUE(resources->Reload(kEffectId));
    fparticles::ParticleEffectResource const* const rebuilt = component->effectAsset.Get();
    ASSERT_NE(rebuilt, first);
    // Collects several times before looking, so the result doesn't hang on what a single pass
    // releases.
    for (int i = 0; i < 8; ++i)
        resources->CollectGarbage();
    EXPECT_EQ(resources->GraveyardCount(), 0u) << "the manager has let the old resource go";
    EXPECT_EQ(component->m_renderResources->Effect().SystemCount(), 1)
        << "the attached resource stays readable until the next attach, which extraction may need";
    // The step sees that the reference no longer matches the attached resource and attaches again.
    // Only then do the instance and the kept resource change over, from one system to two.
    scene->Update(0.1f);
    EXPECT_EQ(component->m_renderResources.Get(), rebuilt);
    EXPECT_EQ(component->m_instance->Effect()->SystemCount(), 2);
    EXPECT_EQ(component->m_renderResources->Effect().SystemCount(), 2);
}

TEST_F(ParticleAsset, SetEffectTakesTheProxysHandleOrPlaysTheCallersEffect)
{
    // Starts with a different GUID and a direct resource of three systems, so it can be seen which
    // of them the call below replaces.
    component->effectAsset.SetGuid(kOtherId);
    component->effectAsset.SetDirect(MakeEffect(3));
    resource::Proxy<fparticles::ParticleEffectResource> const proxy =
        resources->Bind<fparticles::ParticleEffectResource>(kEffectId);
    ASSERT_NE(proxy.Get(), nullptr);
    // Attaches at once: the instance is checked below without an update in between.
    component->SetEffect(proxy);
    EXPECT_EQ(component->effectAsset.GetGuid(), kOtherId) << "the GUID stays";
    EXPECT_FALSE(component->effectAsset.Direct()) << "the directly set resource is dropped";
    EXPECT_EQ(component->effectAsset.Get(), proxy.Get());
    EXPECT_EQ(component->m_renderResources.Get(), proxy.Get());
    ASSERT_TRUE(component->m_instance);
    // With a proxy the component plays a copy that it owns. The pointer is kept to show that the
    // second form leaves that copy alone.
    fparticles::ParticleEffect* const owned = component->m_ownedEffect.Get();
    EXPECT_EQ(component->m_instance->Effect(), owned);

    fparticles::ParticleEffect mine(core::StringView(u8"Mine"));
    // The other form plays the caller's effect itself, without a copy. The owned copy and the kept
    // resource stay as they were, so the caller's effect has to outlive its use by the instance.
    component->SetEffect(mine);
    EXPECT_EQ(component->m_instance->Effect(), &mine);
    EXPECT_EQ(component->m_ownedEffect.Get(), owned);
    EXPECT_EQ(component->m_renderResources.Get(), proxy.Get());
    // The effect is a local that dies with this function, while the component lives until
    // TearDown. Dropping the instance first leaves nothing that points to it.
    component->m_instance.Reset();
}

} // namespace
} // namespace engine::particles
