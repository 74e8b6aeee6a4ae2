/*
 * Opens the WebGPU library, makes an instance and turns the adapters it reports into an ordered
 * array of wrappers. CreateBackend runs Initialize, which loads the function table, creates the
 * instance and calls EnumerateNow; that last step can be repeated, because it releases the earlier
 * list first. Adapters and surfaces keep a pointer to the backend's own function table, so they
 * must not be used after Destroy. Destroy releases adapters, then the instance, then the library,
 * and ends by deleting the backend itself.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/AdapterOrder.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuBackend.h"
#include "Foundation/Rhi/WebGpu/WebGpuSurface.h"

namespace foundation::rhi::webgpu
{
namespace
{

// Vulkan, Metal, DX12 and browser WebGPU.
constexpr u32 kInstanceBackends = WGPUInstanceBackend_Vulkan | WGPUInstanceBackend_Metal | WGPUInstanceBackend_DX12 |
                                  WGPUInstanceBackend_BrowserWebGPU;

bool PrefersBackend(u32 backendType) noexcept
{
    return backendType == WGPUBackendType_Metal || backendType == WGPUBackendType_Vulkan;
}

// The adapter the variable names, or -1. A number that does not fit is no
// valid index, however it would wrap.
i32 ChosenAdapter(char const* text, u64 length, usize count)
{
    // Empty text would come out as index 0, so the caller asks only when the length is not 0.
    u64 value = 0;
    for (u64 i = 0; i < length; ++i)
    {
        char const c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + u64(c - '0');
        // Checked after each digit, so a long run of digits stops early instead of wrapping. With
        // 12 adapters, "12" gives 1, then 12, which is refused; "007" gives 7.
        if (value >= count)
            return -1;
    }
    return i32(value);
}

} // namespace

char const* AdapterKindName(AdapterType type) noexcept
{
    switch (type)
    {
    case AdapterType::Discrete:
        return "discrete";
    case AdapterType::Integrated:
        return "integrated";
    case AdapterType::Cpu:
        return "cpu";
    default:
        return "unknown";
    }
}

char const* WgpuBackendName(u32 backendType) noexcept
{
    switch (backendType)
    {
    case WGPUBackendType_D3D12:
        return "d3d12";
    case WGPUBackendType_Metal:
        return "metal";
    case WGPUBackendType_Vulkan:
        return "vulkan";
    case WGPUBackendType_OpenGL:
    case WGPUBackendType_OpenGLES:
        return "gl";
    default:
        return "?";
    }
}

int CreateBackend(WebGpuBackendDesc const& desc, Backend*& out, core::IAllocator& allocator)
{
    out = nullptr;
    WebGpuBackend* backend = allocator.New<WebGpuBackend>(allocator);
    if (backend == nullptr)
        return int(ErrorCode::OutOfMemory);
    int const result = backend->Initialize(desc);
    if (result != 0)
    {
        // A plain delete is enough here: when Initialize fails there is no instance and no adapter
        // to release.
        allocator.Delete(backend);
        return result;
    }
    backend->MarkInitialized();
    out = backend;
    return 0;
}

int WebGpuBackend::Initialize(WebGpuBackendDesc const& desc)
{
    int const loaded = LoadWebGpuApi(m_api, desc.libraryPath);
    if (loaded != 0)
        return loaded;

    WGPUInstanceExtras extras{};
    extras.chain.sType = WGPUSType_InstanceExtras;
    extras.backends = kInstanceBackends;
    WGPUInstanceFeatureName const spirv = WGPUInstanceFeatureName_ShaderSourceSPIRV;
    WGPUInstanceDescriptor descriptor{};
    descriptor.nextInChain = &extras.chain;
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &spirv;
    m_instance = m_api.wgpuCreateInstance(&descriptor);
    // Taken before the retry, because an instance made by the second call lacks the SPIR-V feature
    // although it is valid.
    bool const spirvAccepted = m_instance != nullptr;
    if (m_instance == nullptr)
    {
        // An implementation may refuse the instance over a required feature it does not support,
        // so the request is repeated without it. The back-end selection stays chained.
        descriptor.requiredFeatureCount = 0;
        descriptor.requiredFeatures = nullptr;
        m_instance = m_api.wgpuCreateInstance(&descriptor);
    }
    if (m_instance == nullptr)
    {
        LogError("WebGpuBackend: wgpuCreateInstance returned null");
        UnloadWebGpuApi(m_api);
        return 1;
    }
    m_api.spirvSourceAccepted = spirvAccepted;
    EnumerateNow();
    return 0;
}

void WebGpuBackend::EnumerateNow()
{
    ReleaseAdapters();
    // With a null array the call only reports the count; the second call fills an array of that
    // size.
    usize const count = m_api.wgpuInstanceEnumerateAdapters(m_instance, nullptr, nullptr);
    core::Array<WGPUAdapter> handles(m_allocator);
    handles.Resize(count, nullptr);
    if (count != 0)
        m_api.wgpuInstanceEnumerateAdapters(m_instance, nullptr, handles.Data());

    core::Array<Adapter*> listed(m_allocator);
    core::Array<AdapterType> types(m_allocator);
    core::Array<u32> backends(m_allocator);
    for (usize i = 0; i < count; ++i)
    {
        auto* adapter = m_allocator.New<WebGpuAdapter>(&m_api, m_instance, handles[i], m_allocator);
        if (adapter == nullptr)
        {
            // No wrapper took the handle over, so it is released here or it would leak.
            m_api.wgpuAdapterRelease(handles[i]);
            continue;
        }
        AdapterInfo const info = adapter->Info();
        u32 const backendType = adapter->WgpuBackendType();
        // The number logged is the position in `listed`, which is what ENV_WEBGPU_ADAPTER selects.
        // If the second of three handles got no wrapper, the third is logged as 1, not 2.
        LogInfof("[webgpu] adapter %u: '%s' (%s, %s)", u32(listed.Size()),
                 reinterpret_cast<char const*>(info.name.CStr()), AdapterKindName(info.type),
                 WgpuBackendName(backendType));
        listed.PushBack(adapter);
        types.PushBack(info.type);
        backends.PushBack(backendType);
    }

    char value[1024] = {};
    u64 const length = core::sys::GetEnvironmentVariable("ENV_WEBGPU_ADAPTER", value, sizeof(value));
    i32 chosen = -1;
    if (length != 0)
    {
        // A length that does not fit the buffer is refused unparsed, so ChosenAdapter never reads
        // past the array.
        chosen = length < sizeof(value) ? ChosenAdapter(value, length, listed.Size()) : -1;
        if (chosen >= 0)
            LogInfof("[webgpu] ENV_WEBGPU_ADAPTER=%u", u32(chosen));
        else
            LogError("[webgpu] ENV_WEBGPU_ADAPTER is not a valid index into the list above - using the default order");
    }

    if (chosen >= 0)
    {
        // The chosen adapter goes first and the others follow in listed order: with four adapters
        // and 2 chosen, the array is 2, 0, 1, 3 before the sort below.
        m_adapters.PushBack(listed[usize(chosen)]);
        for (usize i = 0; i < listed.Size(); ++i)
        {
            if (i != usize(chosen))
                m_adapters.PushBack(listed[i]);
        }
    }
    else
    {
        // Metal or Vulkan first, each group by the kind's rank, ties in
        // enumeration order.
        for (int preferred = 1; preferred >= 0; --preferred)
        {
            for (u32 rank = 0; rank <= 4; ++rank)
            {
                for (usize i = 0; i < listed.Size(); ++i)
                {
                    if (PrefersBackend(backends[i]) == (preferred == 1) && AdapterPreferenceRank(types[i]) == rank)
                        m_adapters.PushBack(listed[i]);
                }
            }
        }
    }

    // The general preference, the chosen adapter staying first.
    if (chosen >= 0 && m_adapters.Size() > 1)
    {
        // Taken out during the sort, since sorting the whole array could move it away from the
        // front.
        Adapter* first = m_adapters[0];
        m_adapters.RemoveAt(0);
        SortAdaptersByPreference(m_adapters);
        m_adapters.Insert(0, first);
    }
    else
    {
        SortAdaptersByPreference(m_adapters);
    }
}

Span<Adapter* const> WebGpuBackend::EnumerateAdapters()
{
    // The span points into m_adapters, so another EnumerateNow or Destroy makes it stale.
    return Span<Adapter* const>(m_adapters.Data(), m_adapters.Size());
}

ErrorCode WebGpuBackend::CreateSurface(void* windowHandle, void* displayHandle, Surface*& out, SurfacePlatform platform)
{
    out = nullptr;
    // All three sources are filled in, but only the one matching the platform is chained. They sit
    // at function scope because the descriptor points at one of them until the surface is created.
    WGPUSurfaceSourceXlibWindow xlib{};
    xlib.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
    xlib.display = displayHandle;
    // An X11 window is an integer id carried in the pointer argument, not an address, hence the
    // conversion.
    xlib.window = u64(reinterpret_cast<uintptr_t>(windowHandle));
    WGPUSurfaceSourceWaylandSurface wayland{};
    wayland.chain.sType = WGPUSType_SurfaceSourceWaylandSurface;
    wayland.display = displayHandle;
    wayland.surface = windowHandle;
    WGPUSurfaceSourceWindowsHWND windows{};
    windows.chain.sType = WGPUSType_SurfaceSourceWindowsHWND;
    windows.hwnd = windowHandle;

    WGPUSurfaceDescriptor descriptor{};
    switch (platform)
    {
    case SurfacePlatform::Win32:
        descriptor.nextInChain = &windows.chain;
        break;
    case SurfacePlatform::Wayland:
        descriptor.nextInChain = &wayland.chain;
        break;
    case SurfacePlatform::X11:
        descriptor.nextInChain = &xlib.chain;
        break;
    default:
        // A platform not named above is taken for X11 if it brings a display; without one there is
        // nothing to connect to.
        if (displayHandle == nullptr)
            return ErrorCode::NotSupported;
        descriptor.nextInChain = &xlib.chain;
        break;
    }
    WGPUSurface const handle = m_api.wgpuInstanceCreateSurface(m_instance, &descriptor);
    if (handle == nullptr)
        return ErrorCode::Unknown;
    auto* surface = m_allocator.New<WebGpuSurface>(&m_api);
    if (surface == nullptr)
    {
        m_api.wgpuSurfaceRelease(handle);
        return ErrorCode::OutOfMemory;
    }
    surface->Adopt(handle);
    out = surface;
    return ErrorCode::Ok;
}

void WebGpuBackend::ReleaseAdapters()
{
    for (Adapter* adapter : m_adapters)
    {
        // The cast holds because EnumerateNow alone fills the array, and only with WebGpuAdapter
        // objects. The handle is read from the wrapper, so it must be released before the wrapper
        // is deleted.
        auto* webgpu = static_cast<WebGpuAdapter*>(adapter);
        m_api.wgpuAdapterRelease(webgpu->Handle());
        m_allocator.Delete(webgpu);
    }
    m_adapters.Clear();
}

void WebGpuBackend::Destroy()
{
    // The release calls go through m_api, so the library may be unloaded only after adapters and
    // instance are gone.
    ReleaseAdapters();
    if (m_instance != nullptr)
        m_api.wgpuInstanceRelease(m_instance);
    m_instance = nullptr;
    UnloadWebGpuApi(m_api);
    m_adapters.Destroy();
    // Copied to a local because the member belongs to the object being deleted.
    core::IAllocator& allocator = m_allocator;
    allocator.Delete(this);
}

void WebGpuSurface::Release()
{
    // Clearing the handle afterwards makes a second call do nothing.
    if (m_handle != nullptr)
        m_api->wgpuSurfaceRelease(m_handle);
    m_handle = nullptr;
}

} // namespace foundation::rhi::webgpu
