// Script calls into the engine: `Entity.setPosition` and `position` for each
// of 100,000 entities through the reflected methods, as a back end's thunk
// makes them (the methods found once by name in the facade types of the
// registry, then one invoke per call with Variant arguments and result),
// beside the floor of the same work as direct Scene calls with the handles.

#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "PeerRatio.h"

#include <vector>

namespace
{

using namespace foundation;
using core::Float3;
using core::Variant;

constexpr std::size_t kEntities = 100000;

struct World
{
    World() : scene(core::DefaultAllocator(), u8"bench")
    {
        for (std::size_t i = 0; i < kEntities; ++i)
            handles.push_back(scene.CreateEntity(u8"e"));
    }
    scene::Scene scene;
    std::vector<scene::EntityHandle> handles;
};

Float3 Target(std::size_t i, std::size_t round)
{
    return {static_cast<float>(i % 97), static_cast<float>(round & 7), 1.0f};
}

core::MethodInfo const& Bound(core::TypeInfo const& type, char const* name, core::u32 params)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        if (core::NameEquals(method.name, name) && method.paramCount == params &&
            (params == 0 || method.params[0].type() == &core::TypeOf<Float3>()))
            return method;
    }
    std::abort();
}

void EntityPositions_Quoravel(benchmark::State& state)
{
    World world;
    script::RegisterScriptFacadeReflection();
    core::TypeInfo const* type = core::GlobalTypeRegistry().FindByName("rtti::script", "Entity");
    if (type == nullptr)
        std::abort();
    core::MethodInfo const& setPosition = Bound(*type, "setPosition", 1);
    core::MethodInfo const& position = Bound(*type, "position", 0);
    std::vector<script::Entity> entities;
    for (scene::EntityHandle handle : world.handles)
        entities.emplace_back(&world.scene, handle);
    std::size_t round = 0;
    for (auto _ : state)
    {
        ++round;
        float sum = 0.0f;
        for (std::size_t i = 0; i < entities.size(); ++i)
        {
            core::Instance const self(&entities[i], type);
            Variant argument = Variant::From(Target(i, round));
            (void)setPosition.invoke(self, {&argument, 1});
            core::Result<Variant, core::ErrorCode> read = position.invoke(self, {});
            sum += static_cast<Float3 const*>(read.Value().Data())->y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(kEntities),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void EntityPositions_Direct(benchmark::State& state)
{
    World world;
    std::size_t round = 0;
    for (auto _ : state)
    {
        ++round;
        float sum = 0.0f;
        for (std::size_t i = 0; i < world.handles.size(); ++i)
        {
            world.scene.SetLocalPosition(world.handles[i], Target(i, round));
            sum += world.scene.GetLocalTransform(world.handles[i]).position.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(kEntities),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

BENCHMARK(EntityPositions_Quoravel)->Name("EntityPositions/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(EntityPositions_Direct)->Name("EntityPositions/Direct")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
