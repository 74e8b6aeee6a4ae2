#include "Engine/GameInstance/SceneLoadHandle.h"

#include "Foundation/Resource/ResourceManager.h"

namespace engine::runtime
{

bool SceneLoadHandle::IsComplete() const noexcept
{
    return failed || manager == nullptr || manager->PendingCount() == 0;
}

float SceneLoadHandle::Progress() const noexcept
{
    if (failed || manager == nullptr || initialPending == 0)
        return 1.0f;
    foundation::core::u64 const pending = manager->PendingCount();
    if (pending == 0)
        return 1.0f;
    // Loads started by others since may push the count above where it began.
    foundation::core::u64 const done = pending >= initialPending ? 0 : initialPending - pending;
    return static_cast<float>(done) / static_cast<float>(initialPending);
}

} // namespace engine::runtime
