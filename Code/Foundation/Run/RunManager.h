#pragma once
// The view of the running games that subsystems are given.
#include "Foundation/Core/Function.h"
#include "Foundation/Run/Run.h"

namespace foundation::run
{

class IRunListener;

class IRunManager
{
public:
    virtual ~IRunManager() = default;

    virtual void ForEachRun(core::Function<void(IRun&)> const& function) = 0;
    virtual IRun* Find(u64 id) = 0;
    virtual IRun* Focused() = 0;
    virtual void SetFocused(IRun* run) = 0;
    virtual void Subscribe(IRunListener& listener) = 0;
    virtual void Unsubscribe(IRunListener& listener) = 0;
};

} // namespace foundation::run
