#pragma once
// The recorder through which the plugin loader undoes the scene
// contributions of a plugin when it unloads.
#include "Foundation/Runtime/Plugins/PluginLoader.h"

namespace engine::scene
{

class SceneContributionRecorder final : public foundation::runtime::IRegistrationRecorder
{
public:
    // Each contribution key added from now on goes into `marks`.
    void Arm(foundation::core::Array<foundation::core::u64>& marks) override;
    void Disarm() override;
    // Removes the contribution and the system it added from every live scene.
    void Reverse(foundation::core::u64 mark) override;
};

SceneContributionRecorder& GlobalSceneContributionRecorder();

} // namespace engine::scene
