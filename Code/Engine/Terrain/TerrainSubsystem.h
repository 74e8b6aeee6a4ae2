#pragma once
// The terrain feature's domain (the scene manager it adds to every scene, its
// reflection and its resource modules) and its runtime subsystem, present only
// with a GPU device: it owns the one terrain renderer, registers it with the
// render subsystem and connects every scene's terrain manager to it.
#include "Engine/Domain/DomainModule.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace engine::render
{
class RenderSubsystem;
}

namespace engine::terrain
{

class TerrainComponentManager;
class TerrainRenderer;

TerrainComponentManager* AddTerrainSceneManagers(foundation::scene::Scene& scene);
// "terrain": its manager, reflection and the "terrain" then "heightfield"
// resource modules; one record for the process.
DomainModule const* TerrainDomain();

class TerrainSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    TerrainSubsystem();
    ~TerrainSubsystem() override;
    TerrainSubsystem(TerrainSubsystem const&) = delete;
    TerrainSubsystem& operator=(TerrainSubsystem const&) = delete;

    void OnInit() override;
    void OnReady() override;
    void OnPrepareShutdown() override;
    void OnShutdown() override;
    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    // Nothing while a renderer exists or the render subsystem lacks a device
    // or shaders; a renderer that fails to initialise is dropped, so the next
    // scene tries again. Managers that waited for a renderer join once it exists.
    void EnsureRenderer();
    TerrainRenderer* Renderer() const noexcept { return m_renderer.Get(); }
    foundation::core::u16 RendererId() const noexcept { return m_rendererId; }
    foundation::core::Span<TerrainComponentManager* const> Connected() const noexcept
    {
        return foundation::core::Span<TerrainComponentManager* const>(m_connected);
    }
    foundation::core::Span<TerrainComponentManager* const> Waiting() const noexcept
    {
        return foundation::core::Span<TerrainComponentManager* const>(m_waiting);
    }

private:
    void Connect(foundation::scene::Scene& scene, TerrainComponentManager& manager);

    engine::render::RenderSubsystem* m_renderSubsystem = nullptr;
    // Without a renderer a manager's records would reach whichever renderer
    // owns its id, so managers wait (with their scenes) until one exists.
    foundation::core::Array<TerrainComponentManager*> m_connected;
    foundation::core::Array<TerrainComponentManager*> m_waiting;
    foundation::core::Array<foundation::scene::Scene*> m_waitingScenes;
    foundation::core::UniquePtr<TerrainRenderer> m_renderer;
    foundation::core::u16 m_rendererId = 0;
};

} // namespace engine::terrain
