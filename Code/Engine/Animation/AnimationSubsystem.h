#pragma once
// The runtime subsystem of animation: it keeps the scenes whose systems are
// ready, tells its listeners of every one-shot that ended in them, and
// evaluates the poses that changed after the scene update, so that the
// renderer's palette queries only read.
#include "Engine/Animation/AnimationListener.h"
#include "Engine/Animation/OneShots.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace engine::animation
{

class AnimationSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    void Update(float dt) override;
    // Players a script changed after the scene update (a new time, a
    // parameter edit) are evaluated here, on the main thread.
    void PostUpdate(float dt) override;
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;
    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    // Null and a listener already registered are ignored.
    void RegisterListener(IAnimationListener* listener);
    // The first entry equal to the pointer; the others keep their order.
    void UnregisterListener(IAnimationListener* listener);
    // In registration order.
    foundation::core::Span<IAnimationListener* const> Listeners() const noexcept
    {
        return {m_listeners.Data(), m_listeners.Size()};
    }
    foundation::core::Span<foundation::scene::Scene* const> Scenes() const noexcept
    {
        return {m_scenes.Data(), m_scenes.Size()};
    }

    // Graph endings before skeletal ones within a scene, scenes in the order
    // they became ready; listeners may not (un)register from inside.
    void TellOneShotsEnded();

private:
    foundation::core::Array<foundation::scene::Scene*> m_scenes;
    foundation::core::Array<IAnimationListener*> m_listeners;
    foundation::core::Array<OneShotEnded> m_pendingEnded;
};

} // namespace engine::animation
