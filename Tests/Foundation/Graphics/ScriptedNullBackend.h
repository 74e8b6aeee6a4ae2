/*
 * Wraps the null back end in objects that forward their calls unless a script says otherwise. A
 * ScriptedNullBackend offers one adapter, whose devices are ScriptedDevice wrappers around null
 * devices. All devices of a back end read the same DeviceScript by reference, so a flag changed in
 * the middle of a test takes effect on the next call. Back end and devices delete themselves in
 * Destroy and so have to be created with new.
 */
#pragma once
// The null back end with a few behaviours a test can script: surfaces that
// are refused (and the arguments of every surface request kept), and devices
// that report themselves lost or have no queues. Everything else is the null
// back end's own.
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Support/ForwardingDevice.h"

namespace foundation::graphics::testing
{

using core::ErrorCode;
using core::Span;
using core::u32;
using core::u64;
using foundation::testing::ForwardingDevice;

// The first two flags are set by the test and read by the device; `destroyed` goes the other way
// and is set by the device.
struct DeviceScript
{
    bool lost = false;
    bool noQueues = false;
    bool destroyed = false;
};

class ScriptedDevice final : public ForwardingDevice
{
public:
    ScriptedDevice(rhi::Device* inner, DeviceScript& script) : ForwardingDevice(inner), m_script(script) {}

    // Queue and count have to agree, so noQueues gives null here and 0 in GetQueueCount.
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override
    {
        return m_script.noQueues ? nullptr : m_inner->GetQueue(type, index);
    }
    u32 GetQueueCount(rhi::QueueType type) override { return m_script.noQueues ? 0 : m_inner->GetQueueCount(type); }
    bool IsLost() override { return m_script.lost; }
    // The inner device is destroyed first, as the wrapper holds the pointer to it. The flag lives
    // in the script, so a test can still read it after the wrapper is gone.
    void Destroy() override
    {
        m_script.destroyed = true;
        m_inner->Destroy();
        delete this;
    }

private:
    DeviceScript& m_script;
};

class ScriptedNullBackend final : public rhi::Backend
{
public:
    class ScriptedAdapter final : public rhi::Adapter
    {
    public:
        explicit ScriptedAdapter(ScriptedNullBackend& owner) : m_owner(owner) {}
        void GetInfo(rhi::AdapterInfo& out) override { m_owner.m_inner->EnumerateAdapters()[0]->GetInfo(out); }
        // Passes the inner result through and wraps the device just on success; on failure `out`
        // is null and there is nothing to destroy.
        ErrorCode CreateDevice(rhi::DeviceDesc const& desc, rhi::Device*& out) override
        {
            rhi::Device* inner = nullptr;
            ErrorCode const made = m_owner.m_inner->EnumerateAdapters()[0]->CreateDevice(desc, inner);
            out = made == ErrorCode::Ok ? new ScriptedDevice(inner, *m_owner.m_script) : nullptr;
            return made;
        }

    private:
        ScriptedNullBackend& m_owner;
    };

    // The devices follow `script` when given, which must outlive them.
    explicit ScriptedNullBackend(DeviceScript* script = nullptr) : m_script(script != nullptr ? script : &m_ownScript)
    {
        rhi::null::CreateNullBackend(m_inner, core::DefaultAllocator());
        m_initialized = true;
    }
    Span<rhi::Adapter* const> EnumerateAdapters() override { return Span<rhi::Adapter* const>(m_adapters, 1); }
    ErrorCode CreateSurface(void* windowHandle, void* displayHandle, rhi::Surface*& out,
                            rhi::SurfacePlatform platform) override
    {
        // Stored before the refusal check, so a test can also inspect the arguments of a refused
        // request.
        lastWindow = windowHandle;
        lastDisplay = displayHandle;
        lastPlatform = platform;
        if (refuseSurfaces)
        {
            out = nullptr;
            return ErrorCode::Unknown;
        }
        return m_inner->CreateSurface(windowHandle, displayHandle, out, platform);
    }
    void Destroy() override
    {
        // A pointer to a flag of the test, because a member of this object could not be read after
        // `delete this`.
        if (destroyed != nullptr)
            *destroyed = true;
        m_inner->Destroy();
        delete this;
    }

    bool refuseSurfaces = false;
    void* lastWindow = nullptr;
    void* lastDisplay = nullptr;
    rhi::SurfacePlatform lastPlatform = rhi::SurfacePlatform::Unknown;
    bool* destroyed = nullptr;

private:
    // Used when no script is given. It dies with the back end, so devices that follow it have to
    // be destroyed earlier.
    DeviceScript m_ownScript;
    DeviceScript* m_script;
    rhi::Backend* m_inner = nullptr;
    // The adapter keeps a reference to this object, and m_adapters below points at the adapter. A
    // copy would still point into the original.
    ScriptedAdapter m_adapter{*this};
    rhi::Adapter* m_adapters[1] = {&m_adapter};
};

} // namespace foundation::graphics::testing
