// The scene GUI's per-frame costs beside their floors. One GUI frame over
// 1,000 billboards (the subsystem's frame with its component syncs, then the
// billboards placed in a 1280 x 720 view), per billboard, beside the bare
// projections over the component array. The world panel under the pointer
// among 256 panels beside 256 bare ray-panel hits on the same matrices.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/CameraComponent.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Render/Api/OverlayViews.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <memory>

namespace
{

using namespace foundation;
namespace fgui = foundation::gui;
namespace egui = engine::gui;

// A case passes its count to SetItemsProcessed, so the reported rate is per billboard or per
// panel. A case and its floor must use the same count for their ratio to mean anything.
constexpr int kBillboards = 1000;
constexpr int kPanels = 256;

// One document is built per rig and shared: each component in the scene gets this same reference
// through SetDirect.
core::RefPtr<fgui::GuiDocument> TagDocument()
{
    core::RefPtr<fgui::GuiDocument> document = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
    document->markup = core::BasicString<char8_t>(u8"<Label text=\"tag\"/>");
    return document;
}

// A scene of `count` entities in a grid in front of a camera at the origin
// looking down -z, each with a billboard or a panel, its tier in the GUI.
struct SceneGui
{
    // Builds everything the cases need, outside the timed loops. The component managers go onto
    // the scene first, because the GetSystem calls below use their result without a null check.
    explicit SceneGui(bool panels)
        : files(core::StringView(reinterpret_cast<char8_t const*>(QUORAVEL_SOURCE_DIR "/Data")),
                core::DefaultAllocator())
    {
        input = manager.AddSubsystem<engine::input::InputSubsystem>(nullptr);
        gui = manager.AddSubsystem<egui::GuiSubsystem>(core::DefaultAllocator(), files);
        manager.Startup();
        egui::AddGuiSceneManagers(*scene);
        scene->AddSystem<engine::render::CameraComponentManager>();
        scene->GetSystem<engine::render::CameraComponentManager>()->Add(scene->CreateEntity(u8"camera"));
        gui->OnSystemsReady(*scene);
        core::RefPtr<fgui::GuiDocument> const document = TagDocument();
        int const count = panels ? kPanels : kBillboards;
        // Billboards fill rows of 40, using integer division for the row: item 999 has column 39,
        // row 24 and depth step 5, so it stands at (19, 6, -25). The last panel, item 255, is at z
        // = -14.75.
        for (int i = 0; i < count; ++i)
        {
            scene::EntityHandle const entity = scene->CreateEntity(u8"item");
            // Panels stand one behind the other so every ray crosses them all.
            scene->SetLocalPosition(entity, panels ? core::Float3{0.0f, 0.0f, -2.0f - 0.05f * float(i)}
                                                   : core::Float3{float(i % 40) - 20.0f, float(i / 40) * 0.5f - 6.0f,
                                                                  -20.0f - float(i % 7)});
            if (panels)
                scene->GetSystem<egui::GuiWorldPanelComponentManager>()->Add(entity).document.SetDirect(document);
            else
                scene->GetSystem<egui::GuiBillboardComponentManager>()->Add(entity).document.SetDirect(document);
            entities.push_back(entity);
        }
        // Runs one GUI frame once all the components exist, so that the first timed frame is not
        // also the first to meet them.
        gui->BeginFrame(0.016f);
        view.scene = scene.get();
        view.viewportWidth = 1280;
        view.viewportHeight = 720;
        view.width = 1280;
        view.height = 720;
        render::ViewCamera camera;
        // The angle is 60 degrees. At the nearest billboard depth, 20, the view reaches about 11.5
        // up and 20.5 sideways, so the whole grid (x from -20 to 19, y from -6 to 6) projects
        // inside the viewport.
        camera.projection = core::Float4x4::PerspectiveFovRH(1.0471976f, 1280.0f / 720.0f, 0.1f, 1000.0f);
        view.viewProjection = camera.ViewProjection();
        // What the scene view's first draw does.
        gui->StyleAndLayOut(*gui->SceneRootFor(*scene), {1280.0f, 720.0f});
    }
    // The order matters: the GUI is told about the scene while both still exist, then the scene
    // goes, and the subsystems are disposed of last.
    ~SceneGui()
    {
        gui->OnDestroying(*scene);
        scene.reset();
        manager.Dispose();
    }

    // Declared before the manager so that it is destroyed after it; the GUI subsystem is
    // constructed with this file system.
    vfs::NativeFileSystem files;
    runtime::SubsystemManager manager{core::DefaultAllocator()};
    engine::input::InputSubsystem* input = nullptr;
    egui::GuiSubsystem* gui = nullptr;
    std::unique_ptr<scene::Scene> scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bench");
    std::vector<scene::EntityHandle> entities;
    // Holds a raw pointer to the scene, valid only until the destructor resets it.
    render::SceneOverlayView view;
};

void SceneBillboards_Quoravel(benchmark::State& state)
{
    SceneGui rig(false);
    // Looked up once, so the timed loop holds only the frame and the placement.
    egui::GuiSubsystem::SceneTier& tier = *rig.gui->SceneTierFor(*rig.scene);
    for (auto _ : state)
    {
        rig.gui->BeginFrame(0.016f);
        rig.gui->PlaceBillboards(tier, rig.view);
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(SceneBillboards_Quoravel)->Name("SceneBillboards/Quoravel")->Unit(benchmark::kMicrosecond);

void SceneBillboards_Floor(benchmark::State& state)
{
    SceneGui rig(false);
    auto& manager = *rig.scene->GetSystem<egui::GuiBillboardComponentManager>();
    // Must match the size of the rig's view, or the floor would project into a different viewport.
    core::Float2 const viewport{1280.0f, 720.0f};
    for (auto _ : state)
    {
        core::Span<scene::EntityHandle const> const owners = manager.OwnerHandles();
        float sum = 0.0f;
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            // Slot i of the component array belongs to owners[i], so the walk goes by index with
            // no search per entity.
            egui::GuiBillboardComponent* const billboard = manager.GetAt(i, owners[i]);
            egui::GuiBillboardPlacement const placement = egui::PlaceBillboard(
                *billboard, rig.scene->GetWorldMatrix(owners[i]), rig.view.viewProjection, {}, viewport);
            // The sum has no meaning of its own; it makes every placement count towards a result
            // the compiler must keep.
            sum += placement.x + placement.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(SceneBillboards_Floor)->Name("SceneBillboards/Floor")->Unit(benchmark::kMicrosecond);

void PanelPick_Quoravel(benchmark::State& state)
{
    SceneGui rig(true);
    // The pointer is at the centre of the 1280 x 720 view, on the line where all panels are
    // centred. This untimed pick makes sure that a panel is really found before any timing.
    if (rig.gui->PanelUnderPointer({640.0f, 360.0f}, false).root == nullptr)
    {
        state.SkipWithError("no panel under the pointer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.gui->PanelUnderPointer({640.0f, 360.0f}, false).root);
    state.SetItemsProcessed(state.iterations() * kPanels);
}
BENCHMARK(PanelPick_Quoravel)->Name("PanelPick/Quoravel")->Unit(benchmark::kMicrosecond);

void PanelPick_Floor(benchmark::State& state)
{
    SceneGui rig(true);
    // World matrices are copied out beforehand, so the loop times the hit tests alone.
    std::vector<core::Float4x4> worlds;
    for (scene::EntityHandle entity : rig.entities)
        worlds.push_back(rig.scene->GetWorldMatrix(entity));
    core::Float2 const size{1.6f, 0.9f};
    for (auto _ : state)
    {
        // Starts beyond any panel. The first panel, at z = -2, gives distance 2 and the later ones
        // lie farther away, so it stays nearest, yet all 256 are still tested.
        float nearest = 1e30f;
        for (core::Float4x4 const& world : worlds)
        {
            egui::GuiPanelHit const hit = egui::RayHitGuiPanel({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, world, size);
            if (hit.hit && hit.distance < nearest)
                nearest = hit.distance;
        }
        benchmark::DoNotOptimize(nearest);
    }
    state.SetItemsProcessed(state.iterations() * kPanels);
}
BENCHMARK(PanelPick_Floor)->Name("PanelPick/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Five repetitions, measured by the thread's CPU time so that waiting for a processor does not
    // distort the ratios.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
