/*
 * Registers the particle component and its script facade with the reflection and script layers,
 * describes the feature as a domain module, and runs the subsystem that supplies the particle
 * renderer. The module record holds pointers to the registration functions here, so its holder can
 * add the scene manager, the reflection or the script facade separately. The subsystem observes
 * scenes: when one's systems are ready it fetches the manager that AddParticleSceneManagers added
 * and gives it renderer ids. EnsureRenderer runs both from OnReady and for each such scene, so a
 * renderer that could not be made at start-up gets further chances.
 */
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticleRenderer.h"
#include "Engine/Particles/ParticleSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::particles
{

namespace core = foundation::core;
namespace fscript = foundation::script;

namespace
{

// The builder calls take char8_t text, so plain literals are reinterpreted byte for byte; that
// holds for the ASCII literals passed here.
core::String ParticleAttributeText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace

void RttiRegisterValue_ParticleEffectComponent()
{
    // A function-local static runs its initialiser once, even when threads arrive together; later
    // calls find it done and fall through.
    static bool const once = []
    {
        using Self = ParticleEffectComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("ParticleEffectComponent", kReflectionNamespace);
        // Records written before the record had a version hold 0.
        builder.dataVersion = 1;
        builder.minDataVersion = 0;
        builder.readsOlderVersions = true;
        builder.Attribute("displayName", ParticleAttributeText("Particle Effect"))
            .Attribute("category", ParticleAttributeText("Effects"))
            .Attribute("description",
                       ParticleAttributeText("Plays a particle effect at the entity: billboards, trails, meshes or lights."));
        // Scripts drive the live component the scene simulates.
        builder.byReference = true;
        fscript::AddComponentAccess(builder);
        builder.Property<&Self::effectAsset>("effect")
            .Property<&Self::mesh>("mesh")
            .Property<&Self::material>("material")
            .Property<&Self::meshScale>("meshScale")
            .Property<&Self::lightIntensity>("lightIntensity")
            .Property<&Self::lightRange>("lightRange")
            .Property<&Self::visible>("visible");
        // Build comes after the last property, since the record is made from what the builder
        // holds at that moment. The data is static so that it outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneParticles()
{
    // The strings after each method name are its parameter names in order, so pause(entity,
    // paused) lists two and play lists one. Changing a signature in SceneParticles means changing
    // its names here as well.
    static bool const once = []
    {
        using Self = SceneParticles;
        core::RegisterCoreTypes();
        static core::TypeData data = core::TypeBuilder<Self>("SceneParticles", kReflectionNamespace)
                                         .Method<&Self::play>("play", "entity")
                                         .Method<&Self::stop>("stop", "entity")
                                         .Method<&Self::restart>("restart", "entity")
                                         .Method<&Self::pause>("pause", "entity", "paused")
                                         .Method<&Self::isPlaying>("isPlaying", "entity")
                                         .Method<&Self::setEffect>("setEffect", "entity", "resourceId")
                                         .Constructor<>()
                                         .Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RegisterParticleComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterValue_ParticleEffectComponent();
        return true;
    }();
    (void)once;
}

// Handles the component first and the facade second. Each record is filled by its
// RttiRegisterValue function before TypeOf hands it to the registry, and the script layer is given
// the address of that same record, not of a local copy. Both types are root types and facade names
// before RegisterScriptFacadeReflection runs, and the scene is extended last.
void RegisterParticleScriptFacade()
{
    core::TypeRegistry& registry = core::GlobalTypeRegistry();
    RegisterParticleComponentReflection();
    core::TypeInfo const& component = core::TypeOf<ParticleEffectComponent>();
    registry.Register(component, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&component);
    fscript::RegisterExtraFacadeName(core::StringView(u8"ParticleEffectComponent"));

    RttiRegisterValue_SceneParticles();
    core::TypeInfo const& facade = core::TypeOf<SceneParticles>();
    registry.Register(facade, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&facade);
    fscript::RegisterExtraFacadeName(core::StringView(u8"SceneParticles"));
    fscript::RegisterScriptFacadeReflection();
    fscript::ExtendScene<&SceneParticles::ForScene>("particles");
}

void AddParticleSceneManagers(foundation::scene::Scene& scene)
{
    // OnSystemsReady looks this manager up by type; a scene that was not given one is passed over
    // there.
    scene.AddSystem<ParticleEffectComponentManager>();
}

DomainModule const& ParticleDomain()
{
    // Static because the module's span below refers to this array for as long as the module lives.
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::particles::kParticlesResourceModule};
    // The name is built with an explicit length: "particles" has 9 characters, and the number must
    // follow any renaming. The resource span's count of 1 must likewise follow kResources.
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"particles", 9),
        .dependsOn = {},
        .addSceneManagers = &AddParticleSceneManagers,
        .registerComponentReflection = &RegisterParticleComponentReflection,
        .registerScriptFacades = &RegisterParticleScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return kModule;
}

ParticleSubsystem::ParticleSubsystem() = default;
ParticleSubsystem::~ParticleSubsystem() = default;

void ParticleSubsystem::OnInit()
{
    Subsystem::OnInit();
    // Only reflection is registered here; the script facade is registered through the module
    // record's registerScriptFacades.
    RegisterParticleComponentReflection();
}

void ParticleSubsystem::OnReady()
{
    Subsystem::OnReady();
    foundation::runtime::SubsystemManager* const manager = Manager();
    // Without a manager m_renderSubsystem stays null, and EnsureRenderer then returns at its first
    // test.
    if (manager == nullptr)
        return;
    if (engine::scene::SceneSubsystem* scenes = manager->GetSubsystem<engine::scene::SceneSubsystem>())
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{1});
    // Must be set before EnsureRenderer, which reads the device, the shaders and the frame count
    // through it.
    m_renderSubsystem = manager->GetSubsystem<engine::render::RenderSubsystem>();
    EnsureRenderer();
}

void ParticleSubsystem::OnShutdown()
{
    foundation::runtime::SubsystemManager* const manager = Manager();
    engine::scene::SceneSubsystem* const scenes =
        manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    // Undoes the registration made in OnReady, so that the scene subsystem holds no pointer to
    // this observer after shutdown.
    if (scenes != nullptr)
        scenes->UnregisterObserver(this);
    Subsystem::OnShutdown();
}

void ParticleSubsystem::EnsureRenderer()
{
    if (m_renderer || m_renderSubsystem == nullptr || m_renderSubsystem->Shaders() == nullptr)
        return;
    foundation::runtime::SubsystemManager* const manager = Manager();
    core::IAllocator& allocator = manager != nullptr ? manager->Allocator() : core::DefaultAllocator();
    core::UniquePtr<ParticleRenderer> renderer = core::MakeUnique<ParticleRenderer>(
        allocator, m_renderSubsystem->Device(), *m_renderSubsystem->Shaders(), m_renderSubsystem->FramesInFlight());
    // Zero means success. On any other value the local pointer destroys the renderer on return,
    // and m_renderer stays empty.
    if (renderer->Initialize() != 0)
        return;
    // The cast is a move: ownership passes to the member before the renderer is registered by
    // reference, so what is registered is the object that stays alive.
    m_renderer = static_cast<core::UniquePtr<ParticleRenderer>&&>(renderer);
    m_rendererId = m_renderSubsystem->RegisterRenderer(*m_renderer);
    m_renderer->SetRetireQueue(&m_renderSubsystem->RetireQueue());
}

void ParticleSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    // Tried before the scene is tagged, so a renderer made just now already serves this scene.
    EnsureRenderer();
    ParticleEffectComponentManager* const manager = scene.GetSystem<ParticleEffectComponentManager>();
    if (manager == nullptr)
        return;
    // Without a renderer the manager keeps no billboard id: its billboard
    // and trail records would reach whichever renderer owns id 0.
    if (m_renderer)
        manager->SetBillboardRendererId(m_rendererId);
    // Depends on the render subsystem alone, so the mesh id and the provider are set even when
    // there is no particle renderer.
    if (m_renderSubsystem != nullptr)
    {
        manager->SetMeshRendererId(m_renderSubsystem->MeshRendererId());
        m_renderSubsystem->RegisterProvider(scene, *manager);
    }
}

} // namespace engine::particles
