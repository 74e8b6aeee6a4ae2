#pragma once
// The times of one frame as the game layer hands them to scene managers.
#include "Foundation/Core/Base.h"

namespace foundation::scene
{

struct FrameTime
{
    float delta = 0.0f;
    float contextScale = 1.0f;
    float instanceScale = 1.0f;
    float sceneScale = 1.0f;
    // Seconds; 0 or less leaves each scene's own step unchanged.
    float fixedStep = 0.0f;

    constexpr FrameTime() = default;
    constexpr FrameTime(float delta_, float contextScale_, float instanceScale_, float sceneScale_, float fixedStep_)
        : delta(delta_), contextScale(contextScale_), instanceScale(instanceScale_), sceneScale(sceneScale_),
          fixedStep(fixedStep_)
    {
    }

    constexpr float ContextDt() const noexcept { return delta * contextScale; }
    constexpr float SceneDt() const noexcept { return delta * contextScale * instanceScale * sceneScale; }
};

} // namespace foundation::scene
