#pragma once
// What is told when runs come and go, and which run has focus.
#include "Foundation/Run/Run.h"

namespace foundation::run
{

class IRunListener
{
public:
    virtual ~IRunListener() = default;

    virtual void OnRunCreated(IRun& run) { (void)run; }
    virtual void OnRunStarted(IRun& run) { (void)run; }
    virtual void OnRunPaused(IRun& run, bool paused) { (void)run, (void)paused; }
    virtual void OnRunStopping(IRun& run) { (void)run; }
    virtual void OnRunDestroyed(IRun& run) { (void)run; }
    // Null when no run has focus.
    virtual void OnFocusChanged(IRun* run) { (void)run; }
};

} // namespace foundation::run
