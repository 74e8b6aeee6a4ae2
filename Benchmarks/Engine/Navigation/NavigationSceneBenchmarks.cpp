// The scene system's update of a zone with 128 walking agents (requests,
// the crowd step and the write-back to entities) beside the crowd step
// alone, and the zone outline drawn into a debug list beside transforming
// the same triangle corners in a plain loop. Both sides per agent or per
// triangle.
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
namespace nav = engine::navigation;
using scene::EntityHandle;

// Start places these in two columns of 64, so a change here has to go together with the 64 written
// there.
constexpr int kAgents = 128;
constexpr int kSteps = 30;

// Bakes the mesh on the first call and returns that same resource on every later one. The first
// call falls in a paused stretch or before a timed loop, so baking is not part of a measured time.
core::RefPtr<navigation::NavigationZoneResource> Floor()
{
    static core::RefPtr<navigation::NavigationZoneResource> const resource = []
    {
        // A flat 40 by 40 square centred on the origin, cut into two triangles that share the
        // diagonal from corner 0 to corner 2.
        core::Float3 const vertices[] = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        core::u32 const indices[] = {0, 1, 2, 0, 2, 3};
        navigation::NavigationBakeParams params;
        params.tileSize = 36;
        core::Array<core::u8> blob;
        navigation::NavigationMeshBuilder::Build({vertices, 4}, {indices, 6}, params, blob);
        auto made = core::MakeRef<navigation::NavigationZoneResource>(core::DefaultAllocator(), core::DefaultAllocator());
        made->mesh.Load({blob.Data(), blob.Size()});
        return made;
    }();
    return resource;
}

// Two facing columns at x = -16 and x = 16, with half a unit between neighbours. Agent 0 stands at
// z = -16, agent 63 at z = 15.5, and agent 64 begins the second column at z = -16 again.
core::Float3 Start(int i)
{
    return {i < 64 ? -16.0f : 16.0f, 0.0f, -16.0f + 0.5f * static_cast<float>(i % 64)};
}

// A started scene with one zone and 128 agents sent across it.
std::unique_ptr<scene::Scene> WalkingScene()
{
    nav::RegisterNavigationComponentReflection();
    auto made = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bench");
    nav::AddNavigationSceneManagers(*made);
    EntityHandle const zone = made->CreateEntity(u8"Ground");
    // Each scene's zone refers to the one shared resource, so building a scene per iteration does
    // not bake again.
    made->GetSystem<nav::NavMeshZoneComponentManager>()->Add(zone).zone.SetDirect(Floor());
    for (int i = 0; i < kAgents; ++i)
    {
        EntityHandle const entity = made->CreateEntity(u8"agent");
        made->SetLocalPosition(entity, Start(i));
        made->GetSystem<nav::NavAgentComponentManager>()->Add(entity);
    }
    // A step of zero length runs the scene's update once over the new entities without moving time
    // on, before the scene starts.
    made->Update(0.0f);
    made->Start();
    // The counter pairs the n-th component with the n-th start place. This relies on Components()
    // visiting the agents in the order they were added above.
    int i = 0;
    for (nav::NavAgentComponent& agent : made->GetSystem<nav::NavAgentComponentManager>()->Components())
    {
        core::Float3 const start = Start(i++);
        // The target is the start mirrored in x: agent 0 walks from (-16, -16) to (16, -16) while
        // agent 64 walks the other way. The columns therefore meet in the middle, and the crowd
        // has neighbours to deal with.
        agent.navigate(-start.x, 0.0f, start.z);
    }
    return made;
}

// Builds a new scene for each iteration, since the agents move during the steps and a reused scene
// would begin the next run from other positions. The agents' requests are still waiting at the
// first timed step, so handing them over is measured too.
void Update_Quoravel(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<scene::Scene> walking = WalkingScene();
        auto* system = walking->GetSystem<nav::NavigationSceneSystem>();
        state.ResumeTiming();
        // Thirty steps of 1/30 s make one simulated second.
        for (int step = 0; step < kSteps; ++step)
            system->OnUpdate(scene::ScenePhase{2}, 1.0f / 30.0f);
        state.PauseTiming();
        // Destroyed while the clock is stopped, so the teardown stays out of the result.
        walking.reset();
        state.ResumeTiming();
    }
    // One iteration counts 128 * 30 = 3,840 agent steps, the same as in the crowd case, which
    // makes the two rates comparable.
    state.SetItemsProcessed(state.iterations() * kAgents * kSteps);
}
BENCHMARK(Update_Quoravel)->Name("ZoneUpdate/Quoravel")->Unit(benchmark::kMillisecond);

void Update_Crowd(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<scene::Scene> walking = WalkingScene();
        auto* system = walking->GetSystem<nav::NavigationSceneSystem>();
        // Hand the targets over once, then step the crowd alone.
        system->OnUpdate(scene::ScenePhase{2}, 0.0f);
        // Zones() gives the crowd out as const and Update changes it, hence the cast. The
        // reference points into the system, so it must not be used after the scene is reset below.
        navigation::NavigationCrowd& crowd = const_cast<navigation::NavigationCrowd&>(system->Zones()[0].crowd);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            crowd.Update(1.0f / 30.0f);
        state.PauseTiming();
        walking.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAgents * kSteps);
}
BENCHMARK(Update_Crowd)->Name("ZoneUpdate/CrowdFloor")->Unit(benchmark::kMillisecond);

void Outline_Quoravel(benchmark::State& state)
{
    std::unique_ptr<scene::Scene> walking = WalkingScene();
    auto* system = walking->GetSystem<nav::NavigationSceneSystem>();
    // Switched on once before the loop; the setting lives in the system that is passed to every
    // draw call.
    system->Settings().debugDraw = true;
    render::debug::DebugDraw draw;
    core::Array<core::Float3> triangles;
    // Fetched here only for the triangle count used in the item total.
    Floor()->mesh.DebugTriangles(triangles);
    for (auto _ : state)
    {
        // Without this the list would grow by one outline per iteration, and later passes would
        // measure a longer list.
        draw.Clear();
        nav::DrawNavigationDebug(*walking, *system, draw);
        benchmark::DoNotOptimize(draw.LineVertices().Data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.Size() / 3));
}
BENCHMARK(Outline_Quoravel)->Name("ZoneOutline/Quoravel")->Unit(benchmark::kMicrosecond);

void Outline_Floor(benchmark::State& state)
{
    core::Array<core::Float3> triangles;
    Floor()->mesh.DebugTriangles(triangles);
    // The Ground entity is never moved, so a default Transform serves as its frame. The matrix is
    // built once, outside the timed loop.
    core::Float4x4 const frame = core::Transform().ToMatrix();
    std::vector<core::Float3> lines;
    for (auto _ : state)
    {
        // The same work: fetch the corners, transform them, keep six ends a triangle.
        core::Array<core::Float3> corners;
        Floor()->mesh.DebugTriangles(corners);
        // Clearing a std::vector keeps its capacity, so from the second pass on the inserts no
        // longer allocate.
        lines.clear();
        // Adding to the index instead of subtracting from the unsigned size keeps the test right
        // for an empty array, and an incomplete last triangle would be left out.
        for (core::usize i = 0; i + 2 < corners.Size(); i += 3)
        {
            core::Float3 const a = core::TransformPoint(corners[i], frame);
            core::Float3 const b = core::TransformPoint(corners[i + 1], frame);
            core::Float3 const c = core::TransformPoint(corners[i + 2], frame);
            // Three edges with two ends each: the corners a, b, c become ab, bc, ca. Shared edges
            // are written once per triangle, so two triangles give twelve points.
            lines.insert(lines.end(), {a, b, b, c, c, a});
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.Size() / 3));
}
BENCHMARK(Outline_Floor)->Name("ZoneOutline/PlainLoop")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
