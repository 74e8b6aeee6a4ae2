// PathFollowComponentManager::OnUpdate of 10,000 followers on one closed
// eight-knot spline, per follower, beside a plain loop that advances the
// same distances and does the same DistanceToT and Evaluate (the floor the
// manager's entity lookups, activity tests and transform writes sit on).
#include "Engine/Spline/SplineComponents.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
namespace es = engine::spline;

constexpr int kFollowers = 10000;
constexpr float kStep = 1.0f / 60.0f;

// `followers` points into the scene that `world` owns. The scene is on the heap, so moving this
// struct leaves the pointer valid.
struct FollowScene
{
    std::unique_ptr<scene::Scene> world;
    es::PathFollowComponentManager* followers = nullptr;
};

// Each benchmark builds its own scene here, so the distances one of them advances don't affect the
// other.
FollowScene MakeFollowScene()
{
    es::RegisterSplineComponentReflection();
    FollowScene made;
    made.world = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bench");
    made.world->AddSystem<es::SplineComponentManager>();
    made.followers = made.world->AddSystem<es::PathFollowComponentManager>();
    scene::EntityHandle const track = made.world->CreateEntity(u8"Track");
    es::SplineComponent& spline = made.world->GetSystem<es::SplineComponentManager>()->Add(track);
    for (int i = 0; i < 8; ++i)
    {
        // Knots sit 45 degrees apart on a circle of radius 10, with heights alternating between 0
        // and 0.5. Knot 1 is at about (7.07, 0.5, 7.07).
        float const angle = static_cast<float>(i) * core::kTwoPi / 8.0f;
        spline.curve.Points().PushBack(
            spline::SplinePoint{{10.0f * core::Cos(angle), 0.5f * static_cast<float>(i % 2), 10.0f * core::Sin(angle)}, {}, {}, 0});
    }
    // The order matters: closing the curve gives the end knots neighbours for their handles, and
    // the handles shape the curve whose length is then measured.
    spline.curve.SetClosed(true);
    spline.curve.UpdateAutoHandles();
    spline.curve.RebuildArcLength();
    scene::EntityRef const reference(made.world->GetEntityId(track));
    for (int i = 0; i < kFollowers; ++i)
    {
        es::PathFollowComponent& follower = made.followers->Add(made.world->CreateEntity(u8"Runner"));
        follower.spline = reference;
        // Speeds cycle through 1 to 7 and starting distances run from 0 to 99.99, so the followers
        // are spread along the track.
        follower.speed = 1.0f + static_cast<float>(i % 7);
        follower.distance = static_cast<float>(i) * 0.01f;
    }
    // A zero step runs the scene's first update outside the timing, and speed times zero adds no
    // distance.
    made.world->Update(0.0f);
    return made;
}

void Update_Quoravel(benchmark::State& state)
{
    FollowScene made = MakeFollowScene();
    // Calls the manager directly, so the rest of the scene's update is not measured.
    for (auto _ : state)
        made.followers->OnUpdate(scene::ScenePhase{2}, kStep);
    state.SetItemsProcessed(state.iterations() * kFollowers);
}
BENCHMARK(Update_Quoravel)->Name("FollowUpdate/Quoravel")->Unit(benchmark::kMicrosecond);

void Update_Floor(benchmark::State& state)
{
    FollowScene made = MakeFollowScene();
    spline::SplineCurve const& curve = made.world->GetSystem<es::SplineComponentManager>()->Components()[0].curve;
    std::vector<float> distances;
    std::vector<float> speeds;
    // Copies the starting state into flat arrays, so the loop below touches no components.
    for (es::PathFollowComponent const& follower : made.followers->Components())
        distances.push_back(follower.distance), speeds.push_back(follower.speed);
    std::vector<core::Float3> positions(distances.size());
    float const length = curve.Length();
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < distances.size(); ++i)
        {
            float d = distances[i] + speeds[i] * kStep;
            // Subtracts whole laps to keep d on the track. With a length of 63, d = 99.99 loses
            // one lap and becomes 36.99.
            d -= core::Floor(d / length) * length;
            distances[i] = d;
            positions[i] = curve.Evaluate(curve.DistanceToT(d));
        }
        // The positions are never read, so without this the compiler could drop the evaluation.
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(state.iterations() * kFollowers);
}
BENCHMARK(Update_Floor)->Name("FollowUpdate/PlainLoop")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
