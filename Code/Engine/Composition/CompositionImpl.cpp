/*
 * Keeps one process-wide state: the list of plugin domains and the composition merged from them
 * and the built-in ones. The first call that needs the state builds it, and adding or removing a
 * plugin domain builds it again in full. The scene and registration functions read the merged
 * result, so they cover whatever domains are present at the time of the call.
 */
#include "Engine/Composition/Composition.h"
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Audio/AudioDomain.h"
#include "Engine/GameInstance/Run.h"
#include "Engine/Gui/GuiDomain.h"
#include "Engine/Input/InputDomain.h"
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Engine/Network/NetDomain.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Script/ScriptDomain.h"
#include "Engine/Spline/SplineDomain.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine
{

namespace core = foundation::core;
namespace resource = foundation::resource;

namespace
{

// The module is borrowed: the record must stay alive until RemovePluginDomain has taken it out.
struct PluginDomain
{
    core::u64 id = 0;
    DomainModule const* module = nullptr;
};

struct CompositionState
{
    core::Array<PluginDomain> plugins;
    // Starts at 1 because AddPluginDomain returns 0 for a refusal.
    core::u64 nextId = 1;
    EngineComposition composition;

    CompositionState() { Rebuild(); }

    // Merges from scratch, built-in domains first and plugins in the order they were added. Build
    // keeps the first resource module of a name, so a built-in one wins over a plugin's module of
    // the same name.
    void Rebuild()
    {
        core::Array<DomainModule const*> domains;
        for (DomainModule const* domain : AllDomains())
            domains.PushBack(domain);
        for (PluginDomain const& plugin : plugins)
            domains.PushBack(plugin.module);
        composition = EngineComposition::Build(core::Span<DomainModule const* const>(domains.Data(), domains.Size()));
    }
};

CompositionState& State()
{
    // Made on first use, so it does not depend on the order in which static objects of other
    // source files are set up.
    static CompositionState state;
    return state;
}

resource::ResourceModule const* const kPrefabResources[] = {&foundation::scene::kSceneResourceModule};

} // namespace

// The scene manager hook alone makes this a scene domain; the null hooks are skipped during
// registration.
DomainModule const* PrefabsDomain()
{
    static DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"prefabs", 7),
        .dependsOn = {},
        .addSceneManagers = &foundation::scene::AddPrefabSpawnSceneManagers,
        .registerComponentReflection = nullptr,
        .registerScriptFacades = nullptr,
        .resources = core::Span<resource::ResourceModule const* const>(kPrefabResources, 1),
    };
    return &domain;
}

core::Span<DomainModule const* const> AllDomains()
{
    // Each feature adds its row here in this order: render, animation,
    // particles, physics, terrain, vegetation, navigation, audio, script,
    // net, spline, prefabs, input, run, gui.
    static DomainModule const* const domains[] = {
        &engine::render::RenderDomain(),
        &engine::animation::AnimationDomain(),
        &engine::particles::ParticleDomain(),
        &engine::physics::PhysicsDomain(),
        engine::terrain::TerrainDomain(),
        engine::vegetation::VegetationDomain(),
        &engine::navigation::NavigationDomain(),
        &engine::audio::AudioDomain(),
        &engine::script::ScriptDomain(),
        engine::net::NetDomain(),
        engine::spline::SplineDomain(),
        PrefabsDomain(),
        &engine::input::InputDomain(),
        engine::runtime::RunDomain(),
        &engine::gui::GuiDomain(),
    };
    // The length comes from the array, so a new row needs no count changed.
    return core::Span<DomainModule const* const>(domains, sizeof domains / sizeof domains[0]);
}

// A rebuild assigns into the same object, so this pointer stays valid, but spans taken from the
// composition earlier have to be fetched again.
EngineComposition const* FullComposition()
{
    return &State().composition;
}

foundation::scene::SceneComposition const& FullSceneComposition()
{
    return State().composition.Scene();
}

void AddAllSceneManagers(foundation::scene::Scene& scene)
{
    FullSceneComposition().Instantiate(scene);
}

void RegisterAllSceneComponentReflection()
{
    // Entity references are registered ahead of the domains' component hooks.
    foundation::scene::RegisterEntityRefReflection();
    State().composition.RegisterReflection();
}

void RegisterAllResourceTypes()
{
    State().composition.RegisterResourceTypes();
}

void RegisterAllScriptFacades()
{
    // The core types and the facade reflection come first, so they are in place when the domains'
    // facade hooks run.
    core::RegisterCoreTypes();
    foundation::script::RegisterScriptFacadeReflection();
    State().composition.RegisterScriptFacades();
}

core::u64 AddPluginDomain(DomainModule const& module)
{
    // Refused before anything changes, so no id is used up.
    if (module.addSceneManagers != nullptr)
        return 0;
    CompositionState& state = State();
    core::u64 const id = state.nextId++;
    state.plugins.PushBack(PluginDomain{id, &module});
    state.Rebuild();
    // The hooks of this module are called directly, which spares the domains already present a
    // second registration.
    if (module.registerComponentReflection != nullptr)
        module.registerComponentReflection();
    if (module.registerScriptFacades != nullptr)
        module.registerScriptFacades();
    for (resource::ResourceModule const* resources : module.resources)
        resources->RegisterTypes();
    return id;
}

void RemovePluginDomain(core::u64 id)
{
    CompositionState& state = State();
    for (core::usize i = 0; i < state.plugins.Size(); ++i)
    {
        if (state.plugins[i].id != id)
            continue;
        state.plugins.RemoveAt(i);
        // Until this rebuild the composition still points at the removed record, so the plugin
        // must not free it earlier.
        state.Rebuild();
        return;
    }
}

} // namespace engine
