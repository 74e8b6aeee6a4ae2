/*
 * Collects the keys of scene contributions added between Arm and Disarm, so that each can later be
 * removed by its key.
 */
#include "Engine/Scene/SceneContributionRecorder.h"
#include "Foundation/Scene/SceneComposition.h"

namespace engine::scene
{

namespace fs = foundation::scene;

void SceneContributionRecorder::Arm(foundation::core::Array<foundation::core::u64>& marks)
{
    // The lambda captures nothing and gets the array through the user pointer, so `marks` must
    // stay alive until Disarm.
    fs::SceneModuleContributions::Global().SetRegistrationObserver(
        [](void* user, foundation::core::u64 key)
        { static_cast<foundation::core::Array<foundation::core::u64>*>(user)->PushBack(key); },
        &marks);
}

void SceneContributionRecorder::Disarm()
{
    fs::SceneModuleContributions::Global().SetRegistrationObserver(nullptr, nullptr);
}

void SceneContributionRecorder::Reverse(foundation::core::u64 mark)
{
    fs::SceneModuleContributions::Global().Remove(mark);
}

SceneContributionRecorder& GlobalSceneContributionRecorder()
{
    static SceneContributionRecorder recorder;
    return recorder;
}

} // namespace engine::scene
