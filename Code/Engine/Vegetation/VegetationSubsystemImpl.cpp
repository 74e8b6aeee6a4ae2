/*
 * Registers reflection at init, then observes scenes so that each one's vegetation manager, if it
 * has one, becomes a record provider of the render subsystem.
 */
#include "Engine/Vegetation/VegetationSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::vegetation
{

void VegetationSubsystem::OnInit()
{
    Subsystem::OnInit();
    RegisterVegetationComponentReflection();
}

void VegetationSubsystem::OnReady()
{
    Subsystem::OnReady();
    foundation::runtime::SubsystemManager* const manager = Manager();
    if (manager == nullptr)
        return;
    // The subsystem passes itself as observer, which ties the registration to its lifetime;
    // OnShutdown takes it back before the base class shuts down.
    if (auto* scenes = manager->GetSubsystem<engine::scene::SceneSubsystem>())
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{1});
    m_render = manager->GetSubsystem<engine::render::RenderSubsystem>();
}

void VegetationSubsystem::OnShutdown()
{
    if (foundation::runtime::SubsystemManager* const manager = Manager())
        if (auto* scenes = manager->GetSubsystem<engine::scene::SceneSubsystem>())
            scenes->UnregisterObserver(this);
    Subsystem::OnShutdown();
}

void VegetationSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    auto* const vegetation = scene.GetSystem<TerrainVegetationComponentManager>();
    // Either can be missing: a scene without the manager, or a runtime without a render subsystem.
    // Nothing is registered then.
    if (vegetation != nullptr && m_render != nullptr)
        m_render->RegisterProvider(scene, *vegetation);
}

} // namespace engine::vegetation
