#pragma once
// The validating layer's adapter: hands its calls on and wraps the devices it makes.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedAdapter final : public Adapter
{
public:
    ValidatedAdapter(Adapter* inner, core::IAllocator& allocator) noexcept : m_inner(inner), m_allocator(allocator) {}

    void GetInfo(AdapterInfo& out) override { m_inner->GetInfo(out); }
    // The description is not checked. An inner device that cannot be wrapped
    // is destroyed again and the result is Unknown.
    ErrorCode CreateDevice(DeviceDesc const& desc, Device*& out) override;

    Adapter* inner() const noexcept { return m_inner; }

private:
    Adapter* m_inner;
    core::IAllocator& m_allocator;
};

} // namespace foundation::rhi::validation
