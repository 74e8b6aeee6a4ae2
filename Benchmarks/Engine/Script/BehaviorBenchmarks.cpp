// The per-frame dispatch of behaviours, on the tests' own script back end:
// the behaviour system's frame over 10,000 entities with one behaviour each
// (it finds each component, checks the entity, resolves the class and calls
// onUpdate, then drains messages, adds queued behaviours and steps
// coroutines) beside the floor of the same 10,000 onUpdate calls made on the
// same script objects in a plain loop. Both sides pay the back end's own
// cost per call (its journal among it), which the ratio leaves in.

#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptDomain.h"
#include "Engine/Script/ScriptRunHost.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Engine/Script/SceneScriptSystem.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/BackendRegistry.h"
#include "PeerRatio.h"
#include "Support/Script/TestScriptBackend.h"

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using engine::script::ScriptBehavior;

constexpr int kEntities = 10000;
constexpr float kStep = 1.0f / 60.0f;

struct BehaviorScene
{
    BehaviorScene()
    {
        script::testing::TestScriptClass& mover = catalog.classes["Mover"];
        mover.handlers["onUpdate"] = [](script::testing::TestScriptCall&, core::Span<core::Variant>)
        { return core::Result<core::Variant, core::ErrorCode>(core::Variant()); };
        script::ScriptBackendRegistry::Get().Register(
            script::testing::TestScriptBackendDesc(script::testing::TestScriptOptions{&catalog, 0}));

        script::ScriptClassSource record;
        record.language = core::String(u8"test");
        record.className = core::String(u8"Mover");
        record.sourceName = core::String(u8"Mover.test");
        record.source = core::String(u8"class Mover");
        record.handlers.PushBack(core::String(u8"onUpdate"));
        moverClass = core::MakeRef<script::ScriptClass>(core::DefaultAllocator(), record);

        engine::script::AddScriptSceneManagers(scene);
        scene.GetSystem<engine::script::ScriptSceneSystem>()->SetRunHost(&host);
        scene.GetSystem<engine::script::SceneScriptSystem>()->SetRunHost(&host);
        components = scene.GetSystem<engine::script::ScriptComponentManager>();
        behaviors = scene.GetSystem<engine::script::ScriptSceneSystem>();
        for (int i = 0; i < kEntities; ++i)
        {
            scene::EntityHandle const entity = scene.CreateEntity(u8"mover");
            core::Array<ScriptBehavior>& behaviors = components->Add(entity).behaviors;
            // Sized as a scene stream reads it.
            behaviors.Reserve(1);
            behaviors.EmplaceBack().script.SetDirect(moverClass);
        }
        scene.Start();
        // The first frame instantiates and starts every behaviour.
        scene.Update(kStep);
        ClearJournal();
    }
    ~BehaviorScene()
    {
        scene.Stop();
        host.Teardown();
    }

    void ClearJournal()
    {
        if (host.Manager() != nullptr)
            script::testing::ClearTestScriptJournal(*host.Manager());
    }

    script::testing::TestScriptCatalog catalog;
    engine::script::ScriptRunHost host{core::DefaultAllocator()};
    core::RefPtr<script::ScriptClass> moverClass;
    scene::Scene scene{core::DefaultAllocator(), u8"bench"};
    engine::script::ScriptComponentManager* components = nullptr;
    engine::script::ScriptSceneSystem* behaviors = nullptr;
};

void BehaviorFrame_Quoravel(benchmark::State& state)
{
    BehaviorScene world;
    if (world.behaviors->InstanceCount() != kEntities)
    {
        state.SkipWithError("the behaviours did not start");
        return;
    }
    for (auto _ : state)
    {
        // The second update phase, where the scene runs its behaviours.
        world.behaviors->OnUpdate(scene::ScenePhase{2}, kStep);
        state.PauseTiming();
        world.ClearJournal();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BehaviorFrame_DirectInvoke(benchmark::State& state)
{
    BehaviorScene world;
    std::vector<core::RefPtr<script::ScriptObject>> instances;
    for (engine::script::ScriptComponent const& component : world.components->Components())
        for (ScriptBehavior const& behavior : component.behaviors)
            if (behavior.instance)
                instances.push_back(behavior.instance);
    if (instances.size() != static_cast<std::size_t>(kEntities))
    {
        state.SkipWithError("the behaviours did not start");
        return;
    }
    for (auto _ : state)
    {
        for (core::RefPtr<script::ScriptObject> const& instance : instances)
        {
            core::Variant dt = core::Variant::From<float>(kStep);
            benchmark::DoNotOptimize(instance->Invoke(u8"onUpdate", core::Span<core::Variant>(&dt, 1)));
        }
        state.PauseTiming();
        world.ClearJournal();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

} // namespace

BENCHMARK(BehaviorFrame_Quoravel)->Name("BehaviorFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BehaviorFrame_DirectInvoke)->Name("BehaviorFrame/DirectInvoke")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
