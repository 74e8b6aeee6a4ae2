#pragma once
// Tree changes deferred out of handlers, effects and actions, run once per
// frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"

namespace foundation::gui
{

class MutationQueue
{
public:
    void Enqueue(core::Function<void()> mutation) { m_pending.PushBack(std::move(mutation)); }
    // Runs what was queued before the drain; what the mutations queue waits
    // for the next one.
    void Drain();
    bool IsEmpty() const { return m_pending.Size() == 0; }

private:
    core::Array<core::Function<void()>> m_pending;
};

} // namespace foundation::gui
