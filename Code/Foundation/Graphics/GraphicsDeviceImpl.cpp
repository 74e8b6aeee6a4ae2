/*
 * Creates a back end, opens a device on it and builds the presentation objects of each window.
 * CreateGraphicsDevice tries the requested back end and then the fallbacks through the active
 * factory table, wraps the result for validation if asked, and hands it to FromBackend, where the
 * null path joins it. The GraphicsDevice then owns device and back end, and CreateRenderWindow
 * uses it to make a surface, a swap chain and per-frame objects that pass to the RenderWindow.
 * Until an owner exists, each step that fails undoes the ones before it.
 */
#include "Foundation/Graphics/BackendFactories.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shell/Window.h"

namespace foundation::graphics
{

using DeviceResult = core::Result<core::UniquePtr<GraphicsDevice>, ErrorCode>;

// Devices record their back end in this numbering.
static_assert(u32(BackendType::Vulkan) == u32(rhi::DeviceBackend::Vulkan) &&
              u32(BackendType::DX12) == u32(rhi::DeviceBackend::D3D12) &&
              u32(BackendType::Null) == u32(rhi::DeviceBackend::Null) &&
              u32(BackendType::WebGPU) == u32(rhi::DeviceBackend::WebGPU));

namespace
{

// The second %s takes either kRequestedSuffix, which brings its own leading space, or an empty
// string.
char const kNotCompiled[] = "CreateGraphicsDevice: %s backend is not compiled into this build%s";
char const kRequestedSuffix[] = " (it was the requested one)";

// One attempt at a back end, logging why it gave none.
rhi::Backend* TryBackend(BackendType type, bool requested, GraphicsDeviceDesc const& desc, core::IAllocator& allocator)
{
    BackendFactories const& factories = ActiveBackendFactories();
    BackendFactory factory = nullptr;
    switch (type)
    {
    case BackendType::Vulkan:
        factory = factories.vulkan;
        break;
    case BackendType::WebGPU:
        factory = factories.webgpu;
        break;
    default:
        break;
    }
    // An empty slot and a type that has no slot in the table end up here alike.
    if (factory == nullptr)
    {
        rhi::LogWarningf(kNotCompiled, BackendDisplayName(type), requested ? kRequestedSuffix : "");
        return nullptr;
    }
    rhi::Backend* backend = nullptr;
    // Success needs both an Ok code and a pointer, so callers only have to test the result for
    // null.
    if (factory(desc, backend, allocator) != ErrorCode::Ok || backend == nullptr)
    {
        rhi::LogErrorf("CreateGraphicsDevice: %s CreateBackend failed", BackendDisplayName(type));
        return nullptr;
    }
    return backend;
}

rhi::SurfacePlatform PlatformOf(shell::NativeWindowKind kind) noexcept
{
    // The cast relies on both enums numbering the platforms alike from 1 to 4: a kind of 3 becomes
    // SurfacePlatform(3), while 0 or 5 becomes Unknown.
    u32 const value = u32(kind);
    return value >= 1 && value <= 4 ? rhi::SurfacePlatform(value) : rhi::SurfacePlatform::Unknown;
}

} // namespace

// A frame count of 0 is raised to 1 because AdvanceFrame takes a remainder by it, and because
// CreateRenderWindow makes one pool and one fence per frame.
GraphicsDevice::GraphicsDevice(rhi::Backend* backend, rhi::Device* device, rhi::Queue* queue, rhi::AdapterInfo adapter,
                               u32 framesInFlight, core::IAllocator& allocator)
    : m_backend(backend), m_device(device), m_queue(queue), m_adapter(static_cast<rhi::AdapterInfo&&>(adapter)),
      m_framesInFlight(framesInFlight == 0 ? 1 : framesInFlight), m_allocator(allocator)
{
}

GraphicsDevice::~GraphicsDevice()
{
    if (m_device != nullptr)
    {
        // The GPU may still be working on submitted frames, so the wait comes first. The device
        // goes before the back end it was opened from. Render windows must already be gone by now,
        // since their destructor still calls into this device.
        m_device->WaitIdle();
        m_device->Destroy();
    }
    if (m_backend != nullptr)
        m_backend->Destroy();
}

DeviceResult GraphicsDevice::FromBackend(rhi::Backend* backend, u32 framesInFlight,
                                         rhi::AdapterInfo::Features const& required, core::IAllocator& allocator)
{
    if (backend == nullptr)
    {
        rhi::LogErrorf("GraphicsDevice::FromBackend: null backend (creation failed)");
        return ErrorCode::Unknown;
    }
    core::Span<rhi::Adapter* const> const adapters = backend->EnumerateAdapters();
    // The first adapter is taken without comparing it to others; if it cannot provide the required
    // features, no second one is tried.
    if (adapters.IsEmpty() || adapters[0] == nullptr)
    {
        rhi::LogErrorf("GraphicsDevice::FromBackend: no adapters enumerated");
        // The back end already belongs to this function, so each failure exit from here on has to
        // destroy it.
        backend->Destroy();
        return ErrorCode::Unknown;
    }
    rhi::Adapter* adapter = adapters[0];

    rhi::DeviceDesc deviceDesc;
    deviceDesc.features = required;
    // One graphics queue is requested, which is the one fetched below with index 0.
    deviceDesc.graphicsQueueCount = 1;
    deviceDesc.computeQueueCount = 0;
    deviceDesc.transferQueueCount = 0;
    rhi::Device* device = nullptr;
    if (adapter->CreateDevice(deviceDesc, device) != ErrorCode::Ok || device == nullptr)
    {
        rhi::LogErrorf("GraphicsDevice::FromBackend: CreateDevice failed");
        backend->Destroy();
        return ErrorCode::Unknown;
    }
    rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
    if (queue == nullptr)
    {
        rhi::LogErrorf("GraphicsDevice::FromBackend: no graphics queue");
        device->Destroy();
        backend->Destroy();
        return ErrorCode::Unknown;
    }

    // The allocator appears twice: first for the allocation itself, last as the constructor
    // argument that the device keeps for its windows.
    core::UniquePtr<GraphicsDevice> graphics =
        core::MakeUnique<GraphicsDevice>(allocator, backend, device, queue, adapter->Info(), framesInFlight, allocator);
    if (!graphics)
    {
        // No GraphicsDevice exists whose destructor could do this, so device and back end are
        // released by hand, in the same order.
        device->Destroy();
        backend->Destroy();
        return ErrorCode::Unknown;
    }
    return static_cast<core::UniquePtr<GraphicsDevice>&&>(graphics);
}

DeviceResult CreateNullGraphicsDevice(u32 framesInFlight)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    rhi::Backend* backend = nullptr;
    if (rhi::null::CreateNullBackend(backend, allocator) != ErrorCode::Ok || backend == nullptr)
        return ErrorCode::Unknown;
    // Only the frame count reaches this path, so a description's required features and validation
    // flag have no effect on a null device.
    return GraphicsDevice::FromBackend(backend, framesInFlight, rhi::AdapterInfo::Features{}, allocator);
}

DeviceResult CreateGraphicsDevice(GraphicsDeviceDesc const& desc)
{
    if (desc.backend == BackendType::Null)
        return CreateNullGraphicsDevice(desc.framesInFlight);

    core::IAllocator& allocator = core::DefaultAllocator();
    BackendType const requested = desc.backend;
    BackendType created = requested;
    rhi::Backend* backend = nullptr;

    // Null has returned above, and of the remaining types only these two have a slot in the table.
    // A request for DX12 is logged and goes straight to the fallbacks.
    if (requested == BackendType::Vulkan || requested == BackendType::WebGPU)
        backend = TryBackend(requested, true, desc, allocator);
    else
        rhi::LogWarningf(kNotCompiled, BackendDisplayName(requested), kRequestedSuffix);

    // Tried in this order, leaving out the requested type, which has had its attempt. If WebGPU
    // was requested and failed, Vulkan is tried, DX12 is only logged, and WebGPU is not tried
    // again.
    BackendType const fallbacks[] = {BackendType::Vulkan, BackendType::DX12, BackendType::WebGPU};
    for (BackendType fallback : fallbacks)
    {
        if (backend != nullptr)
            break;
        if (fallback == requested)
            continue;
        if (fallback == BackendType::DX12)
        {
            rhi::LogWarningf(kNotCompiled, "DX12", "");
            continue;
        }
        backend = TryBackend(fallback, false, desc, allocator);
        // Also set when the attempt failed; the value is read only after the null check below,
        // when the last attempt is the one that succeeded.
        created = fallback;
    }

    if (backend == nullptr)
    {
        rhi::LogErrorf("CreateGraphicsDevice: no usable graphics backend. Requested backend unavailable and every "
                       "compiled-in fallback failed - run with --dx12 / --vulkan / --webgpu to force one, or "
                       "--null-gpu for headless.");
        return ErrorCode::Unknown;
    }
    if (created != requested)
        rhi::LogWarningf("CreateGraphicsDevice: %s unavailable; using %s instead", BackendDisplayName(requested),
                         BackendDisplayName(created));

    if (desc.validation)
    {
        // Wrapping comes before FromBackend so that the adapters and the device are obtained
        // through the validating layer. The wrapper owns the inner back end, so only the returned
        // pointer may be used afterwards; a null one is turned into an error by FromBackend.
        ValidationWrapper const wrap = ActiveBackendFactories().validation;
        if (wrap != nullptr)
            backend = wrap(backend, allocator);
        else
            rhi::LogWarningf("CreateGraphicsDevice: the validation layer is not compiled into this build; running "
                             "%s without it",
                             BackendDisplayName(created));
    }
    return GraphicsDevice::FromBackend(backend, desc.framesInFlight, desc.requiredFeatures, allocator);
}

// Used for a new window and again by RenderWindow::BeginFrame after a suspension. Both outputs are
// cleared first, so a failure leaves no old pointer behind.
bool GraphicsDevice::MakePresentation(shell::IWindow& window, RenderWindowDesc const& desc, rhi::Surface*& surface,
                                      rhi::SwapChain*& swapChain)
{
    surface = nullptr;
    swapChain = nullptr;
    shell::NativeWindow const native = window.Native();
    // The window handle is held as an integer and has to be turned back into the pointer that
    // CreateSurface takes.
    void* const windowHandle = reinterpret_cast<void*>(static_cast<core::usize>(native.window));
    if (m_backend->CreateSurface(windowHandle, native.display, surface, PlatformOf(native.kind)) != ErrorCode::Ok ||
        surface == nullptr)
    {
        surface = nullptr;
        return false;
    }

    rhi::SwapChainDesc chain;
    chain.width = window.PixelWidth();
    chain.height = window.PixelHeight();
    chain.format = desc.format;
    chain.presentMode = desc.presentMode;
    chain.bufferCount = desc.bufferCount;
    // Requests a second view format beside desc.format, which BeginFrame passes on as
    // backbufferAlternateView.
    chain.alternateViewFormat = rhi::SrgbUnormTwin(desc.format);
    chain.preRotate = desc.preRotate;
    chain.label = u8"renderwindow";
    if (m_device->CreateSwapChain(surface, chain, swapChain) != ErrorCode::Ok || swapChain == nullptr)
    {
        // The surface exists only for this swap chain, so it is destroyed along with the failed
        // attempt.
        m_device->DestroySurface(surface);
        surface = nullptr;
        swapChain = nullptr;
        return false;
    }
    return true;
}

core::Result<core::UniquePtr<RenderWindow>, ErrorCode> GraphicsDevice::CreateRenderWindow(shell::IWindow& window,
                                                                                          RenderWindowDesc const& desc)
{
    rhi::Surface* surface = nullptr;
    rhi::SwapChain* swapChain = nullptr;
    if (!MakePresentation(window, desc, surface, swapChain))
        return ErrorCode::Unknown;

    // Both arrays are indexed by the frame in flight, so entry i of each belongs to frame i. With
    // three frames in flight, three pools and three fences are made.
    core::Array<rhi::CommandPool*> pools(m_allocator);
    core::Array<rhi::Fence*> fences(m_allocator);
    bool failed = false;
    for (u32 frame = 0; frame < m_framesInFlight && !failed; ++frame)
    {
        rhi::CommandPool* pool = nullptr;
        rhi::Fence* fence = nullptr;
        // Only objects that were really created are added, so after a failure the arrays list
        // exactly what has to be destroyed.
        if (m_device->CreateCommandPool(rhi::QueueType::Graphics, pool) == ErrorCode::Ok && pool != nullptr)
            pools.PushBack(pool);
        else
            failed = true;
        // Testing `failed` first keeps a fence from being created after its pool could not be.
        if (!failed && m_device->CreateFence(0, fence) == ErrorCode::Ok && fence != nullptr)
            fences.PushBack(fence);
        else
            failed = true;
    }

    core::UniquePtr<RenderWindow> renderWindow;
    if (!failed)
        renderWindow = core::MakeUnique<RenderWindow>(m_allocator, *this, window, desc, surface, swapChain,
                                                      static_cast<core::Array<rhi::CommandPool*>&&>(pools),
                                                      static_cast<core::Array<rhi::Fence*>&&>(fences));
    // Covers both a failed pool or fence and a failed allocation of the window itself.
    if (!renderWindow)
    {
        // The window was not made, so what was made for it is still ours.
        for (rhi::CommandPool*& pool : pools)
            m_device->DestroyCommandPool(pool);
        for (rhi::Fence*& fence : fences)
            m_device->DestroyFence(fence);
        // The swap chain goes before the surface it presents to.
        m_device->DestroySwapChain(swapChain);
        m_device->DestroySurface(surface);
        return ErrorCode::Unknown;
    }
    return static_cast<core::UniquePtr<RenderWindow>&&>(renderWindow);
}

} // namespace foundation::graphics
