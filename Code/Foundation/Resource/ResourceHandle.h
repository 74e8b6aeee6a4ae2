#pragma once
// The shared stand-in for one product: whatever the last build produced,
// the product type it was bound for, and its state. Components hold it
// through Ref<T>; the manager keeps one reference for its whole life.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RefCounted.h"

namespace foundation::resource
{

enum class ResourceState : core::u8
{
    // Never built.
    None = 0,
    // An asynchronous build is under way.
    Pending = 1,
    // The last build produced a product.
    Ready = 2,
    // The last build or eviction left no product.
    Failed = 3,
};

class ResourceHandle final : public core::RefCounted
{
public:
    ResourceHandle() = default;
    ResourceHandle(ResourceHandle const&) = delete;
    ResourceHandle& operator=(ResourceHandle const&) = delete;

    // Null when there is no product.
    core::Object* Get() const noexcept { return m_product.Get(); }
    core::RefPtr<core::Object> const& Product() const noexcept { return m_product; }
    // Neither changes the state.
    void Replace(core::RefPtr<core::Object> product);
    void Flush();

    core::u64 ProductTypeId() const noexcept { return m_productTypeId; }
    void SetProductTypeId(core::u64 id) noexcept { m_productTypeId = id; }
    ResourceState State() const noexcept { return m_state; }
    void SetState(ResourceState state) noexcept { m_state = state; }

    // Replaces a stored callable; does not run it, even on a Ready handle.
    void SetOnReady(core::Function<void()> onReady);
    // Runs the stored callable once and forgets it; nothing without one.
    void FireOnReady();

private:
    core::RefPtr<core::Object> m_product;
    core::u64 m_productTypeId = 0;
    ResourceState m_state = ResourceState::None;
    core::Function<void()> m_onReady;
};

} // namespace foundation::resource
