#pragma once
// The runtime subsystem of particles, present only with a GPU device: once
// the render subsystem offers a device and a shader system it makes and
// registers the particle renderer, and every scene whose systems become
// ready has its particle manager tagged with the renderer ids and
// registered as the scene's render-data provider.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace engine::render
{
class RenderSubsystem;
}

namespace engine::particles
{

class ParticleRenderer;

class ParticleSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    ParticleSubsystem();
    ~ParticleSubsystem() override;
    ParticleSubsystem(ParticleSubsystem const&) = delete;
    ParticleSubsystem& operator=(ParticleSubsystem const&) = delete;

    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;
    void OnSystemsReady(foundation::scene::Scene& scene) override;

    // Does nothing while a renderer exists or the render subsystem cannot
    // supply a device and shaders; a renderer that fails to initialise is
    // dropped, so the next call tries again.
    void EnsureRenderer();
    ParticleRenderer* Renderer() const noexcept { return m_renderer.Get(); }
    foundation::core::u16 RendererId() const noexcept { return m_rendererId; }

private:
    engine::render::RenderSubsystem* m_renderSubsystem = nullptr;
    foundation::core::UniquePtr<ParticleRenderer> m_renderer;
    foundation::core::u16 m_rendererId = 0;
};

} // namespace engine::particles
