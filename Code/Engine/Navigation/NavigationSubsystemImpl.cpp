/*
 * Draws navigation debug geometry and registers the navigation feature with the engine. The
 * subsystem observes two scene lifecycle stages, one adding a scene and its navigation system to
 * m_scenes, the other removing it before the raw pointers go stale. On each update it passes the
 * scenes that have debugDraw set to DrawNavigationDebug, which draws zones and, by further flags,
 * bake stages and agents. Zone meshes and bake stages are held in the zone's unscaled frame and
 * are transformed here, while agent positions and targets are already in world space.
 */
#include "Engine/Navigation/NavigationSubsystem.h"

#include "Engine/Navigation/ComponentWalk.h"

#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::navigation
{

namespace debug = foundation::render::debug;
using foundation::scene::EntityHandle;

namespace
{

constexpr foundation::scene::SceneLifecycleStage kSystemsReady{1};
constexpr foundation::scene::SceneLifecycleStage kDestroying{2};

constexpr core::Color kZoneColor{0.2f, 0.85f, 1.0f, 1.0f};
constexpr core::Color kAgentColor{1.0f, 0.85f, 0.2f, 1.0f};
constexpr core::Color kFailedColor{1.0f, 0.35f, 0.3f, 1.0f};
constexpr core::Color kEdgeColor{1.0f, 0.55f, 0.15f, 1.0f};
constexpr core::Color kTickColor{0.35f, 0.9f, 0.35f, 1.0f};

// Indexed by the crowd's state number, so the order matters and AgentDebugLabel's bounds must
// follow the length.
constexpr core::BasicStringView<char8_t> kStates[] = {u8"invalid", u8"walking", u8"offmesh"};
// Indexed by target state. DrawAgent tests for entry 4, "failed", by number, so moving it means
// changing that test too.
constexpr core::BasicStringView<char8_t> kTargets[] = {u8"none", u8"requesting", u8"valid", u8"velocity", u8"failed"};

using detail::UnscaledFrame;
using detail::ForEachComponent;
// Reads the component and its current transform, not the RuntimeZone, so a zone shows even when no
// crowd has been built for it.
void DrawZone(foundation::scene::Scene& scene, NavMeshZoneComponent const& component, EntityHandle entity,
              debug::DebugDraw& draw)
{
    foundation::navigation::NavigationZoneResource const* resource = component.zone.Get();
    if (resource == nullptr || !resource->IsValid())
        return;
    core::Float4x4 const frame = UnscaledFrame(scene.GetWorldMatrix(entity));
    core::Array<core::Float3> triangles;
    resource->mesh.DebugTriangles(triangles);
    // Adding 2 to i avoids the unsigned wrap that Size() - 2 would give on an empty array. An
    // incomplete last triangle is left out: 7 points give triangles at 0 and 3.
    for (core::usize i = 0; i + 2 < triangles.Size(); i += 3)
    {
        core::Float3 const a = core::TransformPoint(triangles[i], frame);
        core::Float3 const b = core::TransformPoint(triangles[i + 1], frame);
        core::Float3 const c = core::TransformPoint(triangles[i + 2], frame);
        draw.DrawLine(a, b, kZoneColor, false);
        draw.DrawLine(b, c, kZoneColor, false);
        draw.DrawLine(c, a, kZoneColor, false);
    }
}

void DrawBakeStages(foundation::scene::Scene& scene, NavigationSceneSystem const& system, debug::DebugDraw& draw)
{
    NavigationSceneSystem::BakeStages const& stages = system.GetBakeStages();
    if (stages.contourLines.IsEmpty() && stages.walkableSpans.IsEmpty())
        return;
    core::Float4x4 frame = core::Float4x4::Identity();
    // Goes through the entity's id to learn whether the zone is still in the scene. If not, the
    // frame stays identity and the points are drawn as if they were world positions.
    EntityHandle const zone = scene.FindEntity(scene.GetEntityId(stages.zoneEntity));
    if (!zone.IsNull())
        frame = UnscaledFrame(scene.GetWorldMatrix(zone));
    for (core::usize i = 1; i < stages.contourLines.Size(); i += 2)
        draw.DrawLine(core::TransformPoint(stages.contourLines[i - 1], frame),
                      core::TransformPoint(stages.contourLines[i], frame), kEdgeColor, false);
    core::usize const stride = WalkableSpanStride(stages.walkableSpans.Size());
    for (core::usize k = 0; k < stages.walkableSpans.Size(); k += stride)
    {
        core::Float3 const p = core::TransformPoint(stages.walkableSpans[k], frame);
        draw.DrawLine(p, {p.x, p.y + 0.15f, p.z}, kTickColor, false);
    }
}

void DrawAgent(foundation::scene::Scene& scene, NavAgentComponent const& agent, EntityHandle entity,
               debug::DebugDraw& draw)
{
    core::Float3 const position = scene.GetWorldPosition(entity);
    // Comes before the index check, so an agent that is in no crowd still shows its target. The
    // line runs straight to the target and does not follow the path.
    if (agent.hasTarget)
        draw.DrawLine(position, agent.target, kAgentColor, false);
    if (agent.agentIndex < 0)
        return;
    core::String const label = AgentDebugLabel(agent.state(), agent.targetState(), agent.desiredSpeed());
    draw.DrawText3D({position.x, position.y + agent.height + 0.3f, position.z}, label.View(),
                    agent.targetState() == 4 ? kFailedColor : kAgentColor);
}

} // namespace

// State 1, target state 2 and speed 3.47 give "walking [valid] 3.4u/s": 34.7 is cut to 34, then
// divided by 10.
core::String AgentDebugLabel(int state, int targetState, float desiredSpeed)
{
    core::BasicStringView<char8_t> const stateName = state >= 0 && state < 3 ? kStates[state] : kStates[0];
    core::BasicStringView<char8_t> const targetName =
        targetState >= 0 && targetState < 5 ? kTargets[targetState] : kTargets[0];
    float const shown = static_cast<float>(static_cast<long long>(desiredSpeed * 10.0f)) / 10.0f;
    return core::Format(u8"{} [{}] {}u/s", stateName, targetName, shown);
}

// Adding 1 keeps the stride from being 0, which would stop the drawing loop from advancing. 45,000
// points give 45000 / 20000 + 1 = 3, so 15,000 ticks; 20,000 already give 2 and so 10,000.
core::usize WalkableSpanStride(core::usize count)
{
    return count / 20000 + 1;
}

void DrawNavigationDebug(foundation::scene::Scene& scene, NavigationSceneSystem const& system, debug::DebugDraw& draw)
{
    NavigationSceneSettings const& settings = system.Settings();
    // The master switch: the other two flags have no effect without it, while zones need nothing
    // more.
    if (!settings.debugDraw)
        return;
    foundation::profiler::ScopedProfile scope("Navigation.DebugDraw");
    if (auto* zones = scene.GetSystem<NavMeshZoneComponentManager>())
        ForEachComponent(*zones, [&](NavMeshZoneComponent const& zone, EntityHandle entity)
                         { DrawZone(scene, zone, entity, draw); });
    if (settings.debugDrawBakeStages)
        if (auto const* found = scene.GetSystem<NavigationSceneSystem>())
            DrawBakeStages(scene, *found, draw);
    if (settings.debugDrawPaths)
        if (auto* agents = scene.GetSystem<NavAgentComponentManager>())
            ForEachComponent(*agents, [&](NavAgentComponent const& agent, EntityHandle entity)
                             { DrawAgent(scene, agent, entity, draw); });
}

void NavigationSubsystem::Update(float)
{
    foundation::runtime::SubsystemManager* manager = Manager();
    if (manager == nullptr)
        return;
    auto* render = manager->GetSubsystem<engine::render::RenderSubsystem>();
    if (render == nullptr)
        return;
    for (SceneEntry const& entry : m_scenes)
    {
        // The system is null for a scene that has none. Testing debugDraw here as well avoids
        // asking the renderer for a debug scene that would stay empty.
        if (entry.system == nullptr || entry.scene == nullptr || !entry.system->Settings().debugDraw)
            continue;
        DrawNavigationDebug(*entry.scene, *entry.system, render->DebugScene(*entry.scene));
    }
}

void NavigationSubsystem::OnInit()
{
    RegisterNavigationComponentReflection();
}

void NavigationSubsystem::OnReady()
{
    foundation::runtime::SubsystemManager* manager = Manager();
    auto* scenes = manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    // Without a scene subsystem nothing is observed, so m_scenes stays empty and Update draws
    // nothing.
    if (scenes == nullptr)
        return;
    scenes->RegisterObserver(this, kSystemsReady);
    scenes->RegisterObserver(this, kDestroying);
}

void NavigationSubsystem::OnShutdown()
{
    foundation::runtime::SubsystemManager* manager = Manager();
    auto* scenes = manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    if (scenes != nullptr)
        scenes->UnregisterObserver(this);
}

void NavigationSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    // Both pointers are borrowed from the scene and are good only until OnDestroying removes the
    // entry.
    m_scenes.PushBack({&scene, scene.GetSystem<NavigationSceneSystem>()});
}

void NavigationSubsystem::OnDestroying(foundation::scene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
        if (m_scenes[i].scene == &scene)
        {
            m_scenes.RemoveAt(i);
            // Returns at once because the removal changes the array being walked. A scene that was
            // never listed changes nothing.
            return;
        }
}

void AddNavigationSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<NavMeshZoneComponentManager>();
    scene.AddSystem<NavAgentComponentManager>();
    scene.AddSystem<NavigationSceneSystem>();
}

DomainModule const& NavigationDomain()
{
    // Static because the span in kModule points at this array; an ordinary local would be gone
    // once the function returned.
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::navigation::kNavigationResourceModule};
    // Built on the first call and shared by later ones, so the returned reference stays valid. The
    // name's length is given by hand and must change along with the text.
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"navigation", 10),
        .dependsOn = {},
        .addSceneManagers = &AddNavigationSceneManagers,
        .registerComponentReflection = &RegisterNavigationComponentReflection,
        .registerScriptFacades = &RegisterNavigationScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return kModule;
}

} // namespace engine::navigation
