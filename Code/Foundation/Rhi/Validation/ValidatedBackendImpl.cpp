/*
 * Stands between a caller and an inner back end, checking or wrapping calls before they are handed
 * on. EnumerateAdapters builds the adapter wrappers on first use and keeps them until Destroy. The
 * two adapter lists are filled and emptied together, and the spans given to callers point into one
 * of them.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedAdapter.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"

namespace foundation::rhi::validation
{

ValidatedBackend::ValidatedBackend(Backend* inner, core::IAllocator& allocator) noexcept
    : m_inner(inner), m_allocator(allocator)
{
    // Reads from inner, so it must not be null; CreateValidatedBackend tests that first.
    m_initialized = inner->IsInitialized();
}

ValidatedBackend::~ValidatedBackend()
{
    releaseAdapters();
}

void ValidatedBackend::releaseAdapters() noexcept
{
    for (ValidatedAdapter* adapter : m_adapterWrappers)
        m_allocator.Delete(adapter);
    m_adapterWrappers.Clear();
    m_adapters.Clear();
}

Span<Adapter* const> ValidatedBackend::EnumerateAdapters()
{
    // Read again on each call, as the value copied at construction may be out of date.
    m_initialized = m_inner->IsInitialized();
    if (!m_initialized)
    {
        LogError("[Validation] enumerateAdapters: backend not initialized");
        return {};
    }
    // An inner back end that had no adapters leaves the list empty, so it is asked again next
    // time.
    if (!m_adapters.IsEmpty())
        return Span<Adapter* const>(m_adapters.Data(), m_adapters.Size());

    Span<Adapter* const> const inner = m_inner->EnumerateAdapters();
    m_adapterWrappers.Reserve(inner.Size());
    m_adapters.Reserve(inner.Size());
    for (Adapter* adapter : inner)
    {
        ValidatedAdapter* wrapper = CreateValidatedAdapter(adapter, m_allocator);
        if (wrapper == nullptr)
        {
            // A partial list would hand out fewer adapters than there are;
            // none, and a later call tries again.
            releaseAdapters();
            return {};
        }
        m_adapterWrappers.PushBack(wrapper);
        m_adapters.PushBack(wrapper);
    }
    return Span<Adapter* const>(m_adapters.Data(), m_adapters.Size());
}

ErrorCode ValidatedBackend::CreateSurface(void* windowHandle, void* displayHandle, Surface*& out,
                                          SurfacePlatform platform)
{
    if (windowHandle == nullptr)
    {
        LogError("[Validation] createSurface: windowHandle is null");
        out = nullptr;
        return ErrorCode::InvalidArgument;
    }
    return m_inner->CreateSurface(windowHandle, displayHandle, out, platform);
}

void ValidatedBackend::Destroy()
{
    // The wrappers point at inner adapters, so they go first. Delete then runs the destructor,
    // whose own release finds empty lists.
    releaseAdapters();
    m_inner->Destroy();
    m_inner = nullptr;
    m_allocator.Delete(this);
}

Backend* CreateValidatedBackend(Backend* inner, core::IAllocator& allocator)
{
    if (inner == nullptr)
    {
        LogError("[Validation] CreateValidatedBackend: inner is null");
        return nullptr;
    }
    ValidatedBackend* backend = allocator.New<ValidatedBackend>(inner, allocator);
    if (backend == nullptr)
        inner->Destroy();
    return backend;
}

} // namespace foundation::rhi::validation
