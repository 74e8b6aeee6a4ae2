// One frame of a scene of 100,000 entities in a hierarchy ten levels deep:
// 1,000 entities created and 1,000 destroyed, 10% of the entities moved with
// SetLocalTransform, then the transform pass. Beside it the floor: the same
// entities as flat arrays (local transforms and parent indices, parents
// first), the same moves, and every world matrix composed in one plain loop.
// Moving one entity marks its whole tree (the climb of MarkDirty), so both
// sides compose all matrices every frame.

#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using core::Float4x4;
using core::Transform;

constexpr std::size_t kEntities = 100000;
constexpr std::size_t kLevels = 10;
constexpr std::size_t kRoots = 10;
constexpr std::size_t kChurn = 1000;
constexpr std::size_t kMoved = kEntities / 10;

// Parent of each entity (-1 for roots), ten levels, numbered in pre-order
// (each entity followed by its subtree), which is the order in which scene
// files store entities and so the order a loaded scene has them in.
std::vector<std::int64_t> const& Layout()
{
    static std::vector<std::int64_t> const parents = []
    {
        // Level by level, each level about 2.63 times the one above, the
        // children of one parent side by side.
        std::vector<std::vector<std::size_t>> children(1);
        std::vector<std::size_t> level;
        std::size_t made = 0;
        for (std::size_t i = 0; i < kRoots; ++i)
        {
            level.push_back(++made);
            children[0].push_back(made);
        }
        children.resize(kEntities + 1);
        for (std::size_t depth = 1; depth < kLevels; ++depth)
        {
            std::size_t const remaining = kEntities - made;
            std::size_t count = static_cast<std::size_t>(static_cast<double>(level.size()) * 2.63);
            if (depth == kLevels - 1 || count > remaining)
                count = remaining;
            std::vector<std::size_t> next;
            for (std::size_t i = 0; i < count; ++i)
            {
                next.push_back(++made);
                children[level[i * level.size() / count]].push_back(made);
            }
            level = std::move(next);
        }
        // Pre-order numbering; node 0 stands for the scene above the roots.
        std::vector<std::int64_t> result;
        std::vector<std::pair<std::size_t, std::int64_t>> stack;
        for (std::size_t i = children[0].size(); i-- > 0;)
            stack.push_back({children[0][i], -1});
        while (!stack.empty())
        {
            auto const [node, parent] = stack.back();
            stack.pop_back();
            std::int64_t const index = static_cast<std::int64_t>(result.size());
            result.push_back(parent);
            for (std::size_t i = children[node].size(); i-- > 0;)
                stack.push_back({children[node][i], index});
        }
        return result;
    }();
    return parents;
}

// The same pseudo-random moves on both sides.
struct Moves
{
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::uint32_t Next(std::uint32_t bound)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((state >> 33) % bound);
    }
};

Transform Moved(std::uint32_t seed)
{
    Transform transform;
    transform.position = {static_cast<float>(seed % 97), static_cast<float>(seed % 13), 1.0f};
    transform.rotation = {0.0f, 0.2f, 0.0f, 0.9797959f};
    return transform;
}

void SceneFrame_Quoravel(benchmark::State& state)
{
    scene::Scene scene(core::DefaultAllocator(), u8"bench");
    std::vector<scene::EntityHandle> entities;
    for (std::int64_t parent : Layout())
    {
        entities.push_back(scene.CreateEntity(u8"e"));
        if (parent >= 0)
            scene.SetParent(entities.back(), entities[static_cast<std::size_t>(parent)]);
    }
    scene.UpdateTransforms();
    std::vector<scene::EntityHandle> churned;
    Moves moves;
    for (auto _ : state)
    {
        for (scene::EntityHandle entity : churned)
            scene.DestroyEntity(entity);
        churned.clear();
        for (std::size_t i = 0; i < kChurn; ++i)
        {
            scene::EntityHandle const entity = scene.CreateEntity(u8"churn");
            scene.SetParent(entity, entities[moves.Next(static_cast<std::uint32_t>(kEntities))]);
            churned.push_back(entity);
        }
        for (std::size_t i = 0; i < kMoved; ++i)
        {
            std::uint32_t const index = moves.Next(static_cast<std::uint32_t>(kEntities));
            scene.SetLocalTransform(entities[index], Moved(index));
        }
        scene.UpdateTransforms();
        benchmark::DoNotOptimize(scene.GetWorldMatrix(entities.back()));
    }
    state.counters["per_entity"] =
        benchmark::Counter(static_cast<double>(kEntities + kChurn),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SceneFrame_FlatFloor(benchmark::State& state)
{
    std::vector<std::int64_t> parents = Layout();
    std::vector<Transform> locals(parents.size());
    std::vector<Float4x4> worlds(parents.size(), Float4x4::Identity());
    std::vector<Float4x4> previous(parents.size(), Float4x4::Identity());
    Moves moves;
    for (auto _ : state)
    {
        parents.resize(kEntities);
        locals.resize(kEntities);
        for (std::size_t i = 0; i < kChurn; ++i)
        {
            parents.push_back(moves.Next(static_cast<std::uint32_t>(kEntities)));
            locals.emplace_back();
        }
        worlds.resize(parents.size());
        previous.resize(parents.size());
        for (std::size_t i = 0; i < kMoved; ++i)
        {
            std::uint32_t const index = moves.Next(static_cast<std::uint32_t>(kEntities));
            locals[index] = Moved(index);
        }
        for (std::size_t i = 0; i < parents.size(); ++i)
        {
            previous[i] = worlds[i];
            Float4x4 const local = locals[i].ToMatrix();
            worlds[i] = parents[i] < 0 ? local : local * worlds[static_cast<std::size_t>(parents[i])];
        }
        benchmark::DoNotOptimize(worlds.back());
    }
    state.counters["per_entity"] =
        benchmark::Counter(static_cast<double>(kEntities + kChurn),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(SceneFrame_Quoravel)->Name("SceneFrame/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneFrame_FlatFloor)->Name("SceneFrame/FlatFloor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
