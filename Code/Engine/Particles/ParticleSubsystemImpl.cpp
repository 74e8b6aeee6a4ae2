#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::particles
{

namespace core = foundation::core;
namespace fscript = foundation::script;

namespace
{

core::String ParticleAttributeText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace

void RttiRegisterValue_ParticleEffectComponent()
{
    static bool const once = []
    {
        using Self = ParticleEffectComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("ParticleEffectComponent", kReflectionNamespace);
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
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneParticles()
{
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
    scene.AddSystem<ParticleEffectComponentManager>();
}

DomainModule const& ParticleDomain()
{
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::particles::kParticlesResourceModule};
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

} // namespace engine::particles
