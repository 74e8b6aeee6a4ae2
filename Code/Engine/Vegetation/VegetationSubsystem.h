#pragma once
// The vegetation feature's runtime subsystem, present only with a GPU device:
// its reflection at init, and every scene's vegetation manager registered
// with the render subsystem as a record provider once the scene's systems
// exist. Physics asks the scenes for their colliders without it.
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace engine::render
{
class RenderSubsystem;
}

namespace engine::vegetation
{

class VegetationSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;
    void OnSystemsReady(foundation::scene::Scene& scene) override;

private:
    engine::render::RenderSubsystem* m_render = nullptr;
};

} // namespace engine::vegetation
