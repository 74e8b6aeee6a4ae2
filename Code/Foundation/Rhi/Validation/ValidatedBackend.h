#pragma once
// The validating layer: wrappers that implement the GPU interface around any
// back end (the inner one), check every call against the interface's rules,
// report what is wrong through the GPU log and hand the call on. Queues,
// fences, transfer batches, command pools, encoders, passes, bundles and swap
// chains are wrapped; every other object is the inner back end's own and is
// passed through unchanged. A failed check either refuses the call or is only
// reported; the layer never stops the program.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedAdapter;

class ValidatedBackend final : public Backend
{
public:
    ValidatedBackend(Backend* inner, core::IAllocator& allocator) noexcept;
    ~ValidatedBackend() override;

    using Backend::CreateSurface;
    // Wraps the inner adapters once; later calls return the same wrappers.
    Span<Adapter* const> EnumerateAdapters() override;
    ErrorCode CreateSurface(void* windowHandle, void* displayHandle, Surface*& out, SurfacePlatform platform) override;
    // Releases the adapter wrappers, destroys the inner back end, then itself.
    void Destroy() override;

    Backend* inner() const noexcept { return m_inner; }

    // Null when the allocation fails.
    ValidatedAdapter* CreateValidatedAdapter(Adapter* inner, core::IAllocator& allocator);

private:
    void releaseAdapters() noexcept;

    Backend* m_inner;
    core::IAllocator& m_allocator;
    core::Array<ValidatedAdapter*> m_adapterWrappers;
    // The same wrappers seen as adapters, for the span callers get.
    core::Array<Adapter*> m_adapters;
};

// Owns `inner` from then on. Null, with an error, for a null `inner`; null
// with `inner` destroyed when the wrapper cannot be allocated.
Backend* CreateValidatedBackend(Backend* inner, core::IAllocator& allocator);

} // namespace foundation::rhi::validation
