#pragma once
// One running game: an id, a name, a state, its own event bus and deferred
// mutations, and the services found by type id.
#include "Foundation/Core/Text/String.h"

namespace foundation::messaging
{
class EventBus;
}

namespace foundation::run
{

using core::u64;
using core::u8;

class RunMutations;

enum class RunState : u8
{
    Created = 0,
    Running = 1,
    Paused = 2,
    // Only while Stop notifies.
    Stopping = 3,
    Disposed = 4,
};

class IRun
{
public:
    virtual ~IRun() = default;

    virtual u64 Id() const = 0;
    virtual core::BasicStringView<char8_t> Name() const = 0;
    virtual RunState State() const = 0;
    virtual messaging::EventBus& Events() = 0;
    virtual RunMutations& Mutations() = 0;
    // Null when the run holds no object of that type.
    virtual void* FindService(u64 typeId) const = 0;
};

// Optional side of a service object registered with a run.
class IRunService
{
public:
    virtual ~IRunService() = default;

    virtual void OnRunPaused(IRun& run, bool paused) { (void)run, (void)paused; }
    virtual void OnRunStopping(IRun& run) { (void)run; }
};

} // namespace foundation::run
