// The vegetation subsystem among the runtime subsystems: every scene's
// manager registered with the render subsystem once its systems exist, the
// registration gone with the scene, and nothing without a render or scene
// subsystem.
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Engine/Vegetation/VegetationSubsystem.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace engine::vegetation
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
namespace rhi = foundation::rhi;

// Scenes composed with the vegetation manager; a render subsystem over the
// null device when asked for.
class VegetationPlayer
{
public:
    // Vegetation is added last, after the subsystems it works with, and only it goes through both
    // Init and Ready here. Leaving out either of the others leaves its pointer null.
    VegetationPlayer(bool withScenes, bool withRender)
    {
        if (withScenes)
        {
            scenes = subsystems.AddSubsystem<engine::scene::SceneSubsystem>();
            // Static, so the module outlives the constructor and is shared by every player in the
            // process. The lambda captures nothing, which lets the plus sign turn it into a plain
            // function pointer.
            static fscene::SceneModule const module(
                u8"vegetation", +[](fscene::Scene& scene) { AddVegetationSceneManagers(scene); }, nullptr, {});
            fscene::SceneModule const* modules[] = {&module};
            scenes->SetComposition(fscene::SceneComposition::Build({modules, 1}));
            scenes->RegisterManager(&manager);
        }
        if (withRender)
        {
            // The short circuit matters: adapters are read only once the backend exists. A
            // constructor can't use the fatal test assertions, so a failure ends the process.
            if (rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok ||
                m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, m_device) != core::ErrorCode::Ok)
                std::abort();
            char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
            std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
            m_files = std::make_unique<foundation::vfs::NativeFileSystem>(
                core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(data.data()), data.size()),
                core::DefaultAllocator());
            // The subsystem is handed the device and file system by reference, so both have to
            // live until the subsystems are disposed.
            render = subsystems.AddSubsystem<engine::render::RenderSubsystem>(core::DefaultAllocator(), *m_device, 2,
                                                                             *m_files);
            // Only its scene observer: it drops a destroyed scene's providers.
            render->Ready();
        }
        vegetation = subsystems.AddSubsystem<VegetationSubsystem>();
        vegetation->Init();
        vegetation->Ready();
    }
    ~VegetationPlayer()
    {
        // A test may already have shut vegetation down, as both below do, so this can be the
        // second call and Shutdown has to tolerate it.
        vegetation->Shutdown();
        // Destroying a scene shortens the list, so the first entry is taken each time until none
        // is left. This happens while the subsystems that observe scenes still exist.
        while (manager.SceneCount() > 0)
            manager.DestroyImmediate(manager.Scenes()[0].Get());
        // Subsystems go before the device they were given, and the device before its backend. The
        // file system is a member, so it is released only after this body has finished.
        subsystems.Dispose();
        if (m_device != nullptr)
            m_device->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    // The providers registered for the scene.
    std::vector<foundation::render::IRenderDataProvider*> ProvidersOf(fscene::Scene const* scene) const
    {
        // Reads through the render pointer, so it may only be called on a player built with a
        // render subsystem.
        std::vector<foundation::render::IRenderDataProvider*> providers;
        for (engine::render::RenderSubsystem::SceneProvider const& entry : render->Providers())
            if (entry.scene == scene)
                providers.push_back(entry.provider);
        return providers;
    }

    foundation::runtime::SubsystemManager subsystems{core::DefaultAllocator()};
    fscene::SceneManager manager{core::DefaultAllocator()};
    engine::scene::SceneSubsystem* scenes = nullptr;
    engine::render::RenderSubsystem* render = nullptr;
    VegetationSubsystem* vegetation = nullptr;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_files;
};

TEST(VegetationSubsystem, EachSceneRegistersItsManagerOnceUntilTheSceneIsDestroyed)
{
    VegetationPlayer player(true, true);
    fscene::Scene* first = player.manager.CreateScene(u8"first", true);
    auto* const firstManager = first->GetSystem<TerrainVegetationComponentManager>();
    ASSERT_NE(firstManager, nullptr);
    using Providers = std::vector<foundation::render::IRenderDataProvider*>;
    EXPECT_EQ(player.ProvidersOf(first), Providers{firstManager}) << "before any extraction";

    // From here on the old pointer is used only as an address to compare with, not dereferenced.
    player.manager.DestroyImmediate(first);
    EXPECT_TRUE(player.ProvidersOf(first).empty());
    // Looks at the whole list, so an entry left behind under another scene would show as well.
    EXPECT_TRUE(player.render->Providers().IsEmpty());
    fscene::Scene* again = player.manager.CreateScene(u8"first", true);
    EXPECT_EQ(player.ProvidersOf(again), Providers{again->GetSystem<TerrainVegetationComponentManager>()});

    player.vegetation->Shutdown();
    // The cast yields the address of the observer base inside the subsystem, the same kind of
    // pointer the registry entries hold.
    for (fscene::SceneRegistry::ObserverEntry const& entry : player.scenes->Registry().Observers())
        EXPECT_NE(entry.observer, static_cast<fscene::ISceneObserver*>(player.vegetation));
    EXPECT_NE(player.manager.CreateScene(u8"late", true)->GetSystem<TerrainVegetationComponentManager>(), nullptr);
    // The one entry belongs to the scene created before the shutdown. The late scene still gets
    // its manager from the composition, but no second provider appears.
    EXPECT_EQ(player.render->Providers().Size(), 1u) << "a scene after shutdown is not registered";
}

TEST(VegetationSubsystem, WithoutARenderOrSceneSubsystemNothingIsRegistered)
{
    // Building this player already runs Init and Ready with no render subsystem present, so
    // getting past this line is part of the check.
    VegetationPlayer noRender(true, false);
    fscene::Scene* scene = noRender.manager.CreateScene(u8"plain", true);
    EXPECT_NE(scene->GetSystem<TerrainVegetationComponentManager>(), nullptr) << "the domain still adds the manager";

    // With no scene subsystem, neither the composition nor the scene manager's registration is set
    // up, so a new scene gets no vegetation manager and render has nothing to list.
    VegetationPlayer noScenes(false, true);
    fscene::Scene* unobserved = noScenes.manager.CreateScene(u8"unobserved", true);
    EXPECT_EQ(unobserved->GetSystem<TerrainVegetationComponentManager>(), nullptr) << "not composed";
    EXPECT_TRUE(noScenes.render->Providers().IsEmpty());
    // Shutdown has to clear the initialized state even though no scene subsystem was there to
    // observe.
    noScenes.vegetation->Shutdown();
    EXPECT_FALSE(noScenes.vegetation->IsInitialized());
}

} // namespace
} // namespace engine::vegetation
