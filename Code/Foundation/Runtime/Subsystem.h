#pragma once
// A feature that lives for the whole run, with frame phases and life-cycle
// hooks driven by the subsystem manager.
#include "Foundation/Core/Base.h"

namespace foundation::runtime
{

class SubsystemManager;

class Subsystem
{
public:
    Subsystem() = default;
    virtual ~Subsystem() = default;
    Subsystem(Subsystem const&) = delete;
    Subsystem& operator=(Subsystem const&) = delete;

    // Lower runs earlier; equal orders keep registration order.
    virtual int UpdateOrder() const { return 0; }
    // Overrides call the base so that Manager() is set.
    virtual void OnRegister(SubsystemManager* manager) { m_manager = manager; }
    virtual void OnUnregister() { m_manager = nullptr; }

    virtual void BeginFrame(float dt) { (void)dt; }
    virtual void Update(float dt) { (void)dt; }
    virtual void PostUpdate(float dt) { (void)dt; }
    virtual void EndFrame() {}
    virtual void OnEnterBackground() {}
    virtual void OnEnterForeground() {}

    virtual void OnInit() {}
    virtual void OnReady() {}
    virtual void OnPrepareShutdown() {}
    virtual void OnShutdown() {}

    SubsystemManager* Manager() const noexcept { return m_manager; }
    bool IsInitialized() const noexcept { return m_initialized; }

    // OnInit once until the next Shutdown.
    void Init();
    void Ready() { OnReady(); }
    void PrepareShutdown() { OnPrepareShutdown(); }
    // OnShutdown only for an initialized subsystem.
    void Shutdown();

private:
    SubsystemManager* m_manager = nullptr;
    bool m_initialized = false;
};

} // namespace foundation::runtime
