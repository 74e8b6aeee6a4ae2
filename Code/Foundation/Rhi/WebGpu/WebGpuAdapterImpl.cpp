/*
 * Describes a WebGPU adapter and opens a device on it. GetInfo turns the adapter's identity,
 * limits and optional features into backend-neutral fields, and CreateDevice asks for what the
 * adapter offers. The request is asynchronous, so CreateDevice pumps instance events until its
 * callback has filled a heap record or the rounds run out. A second heap cell, holding a pointer
 * to the device object, lets the lost-device callback reach an object that is built only after the
 * callback is registered.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuBackend.h"
#include "Foundation/Rhi/WebGpu/WebGpuDevice.h"

namespace foundation::rhi::webgpu
{
namespace
{

// The device request, freed by whichever side finishes last.
struct DeviceRequest
{
    // Borrowed, like the API table: a late callback still uses both, so they must outlive an
    // abandoned request.
    core::IAllocator* allocator = nullptr;
    WebGpuApi const* api = nullptr;
    WGPUDevice device = nullptr;
    // PumpUntil watches this by reference, so the record must stay alive for the whole wait.
    bool done = false;
    // Set once the waiter has given up; from then on the callback owns the record and deletes it.
    bool abandoned = false;
};

// Gives a length fit for the int precision of "%.*s". A null view gives 0, the WGPU_STRLEN marker
// means the text is NUL-terminated and gets measured, and 3000000000 is cut to 2147483647 instead
// of turning negative.
int MessageLength(WGPUStringView message)
{
    if (message.data == nullptr)
        return 0;
    usize const length = message.length == WGPU_STRLEN ? __builtin_strlen(message.data) : message.length;
    return length > 0x7fffffff ? 0x7fffffff : int(length);
}

void OnDeviceRequested(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* userdata1,
                       void*)
{
    // Runs inside wgpuInstanceProcessEvents. With a waiter present it only stores the result and
    // leaves the record to CreateDevice.
    auto* request = static_cast<DeviceRequest*>(userdata1);
    if (request->abandoned)
    {
        // Nobody is left to take a device that arrives late, so its reference is dropped here.
        if (device != nullptr)
            request->api->wgpuDeviceRelease(device);
        request->allocator->Delete(request);
        return;
    }
    if (status == WGPURequestDeviceStatus_Success)
        request->device = device;
    else
        LogErrorf("[webgpu] RequestDevice failed: %.*s", MessageLength(message),
                  message.data != nullptr ? message.data : "");
    // Set on failure too: the wait ends at once and the null device tells CreateDevice what
    // happened.
    request->done = true;
}

void OnDeviceLost(WGPUDevice const*, WGPUDeviceLostReason reason, WGPUStringView message, void* userdata1, void*)
{
    // This reason reports a deliberate destruction, which is no loss to log or mark.
    if (reason == WGPUDeviceLostReason_Destroyed)
        return;
    // The cell stays null until CreateDevice has built the device object; a loss before that is
    // only logged.
    auto* const* cell = static_cast<WebGpuDevice* const*>(userdata1);
    if (cell != nullptr && *cell != nullptr)
        (*cell)->MarkLost();
    LogErrorf("[webgpu] device LOST (reason %d): %.*s", int(reason), MessageLength(message),
              message.data != nullptr ? message.data : "");
}

void OnUncapturedError(WGPUDevice const*, WGPUErrorType type, WGPUStringView message, void*, void*)
{
    LogErrorf("[webgpu] uncaptured error (type %d): %.*s", int(type), MessageLength(message),
              message.data != nullptr ? message.data : "");
}

// Fills each limit with all one bits, the value WebGPU reads as "undefined". A zeroed struct would
// instead state limits of 0.
void UndefinedLimits(WGPULimits& limits)
{
    // Every member but the chain pointer is a limit.
    WGPUChainedStruct* chain = limits.nextInChain;
    __builtin_memset(&limits, 0xff, sizeof(limits));
    limits.nextInChain = chain;
}

} // namespace

u32 WebGpuAdapter::WgpuBackendType() const
{
    WGPUAdapterInfo info{};
    info.vendor.length = info.architecture.length = info.device.length = info.description.length = WGPU_STRLEN;
    if (m_api->wgpuAdapterGetInfo(m_handle, &info) != WGPUStatus_Success)
        return WGPUBackendType_Undefined;
    u32 const type = info.backendType;
    m_api->wgpuAdapterInfoFreeMembers(info);
    return type;
}

// Fields whose query fails keep the values the caller passed in.
void WebGpuAdapter::GetInfo(AdapterInfo& out)
{
    WGPUAdapterInfo info{};
    info.vendor.length = info.architecture.length = info.device.length = info.description.length = WGPU_STRLEN;
    if (m_api->wgpuAdapterGetInfo(m_handle, &info) == WGPUStatus_Success)
    {
        int const length = MessageLength(info.device);
        // Built before the members are freed, since the view points into memory that call
        // releases.
        out.name = core::BasicString<char8_t>(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(info.device.data), usize(length)));
        out.vendorId = info.vendorID;
        out.deviceId = info.deviceID;
        out.type = info.adapterType == WGPUAdapterType_DiscreteGPU     ? AdapterType::Discrete
                   : info.adapterType == WGPUAdapterType_IntegratedGPU ? AdapterType::Integrated
                   : info.adapterType == WGPUAdapterType_CPU           ? AdapterType::Cpu
                                                                       : AdapterType::Unknown;
        m_api->wgpuAdapterInfoFreeMembers(info);
    }

    WGPULimits limits{};
    UndefinedLimits(limits);
    if (m_api->wgpuAdapterGetLimits(m_handle, &limits) == WGPUStatus_Success)
    {
        AdapterInfo::Features& f = out.features;
        f.maxBindGroups = limits.maxBindGroups;
        f.maxTextureDimension2D = limits.maxTextureDimension2D;
        f.maxTextureArrayLayers = limits.maxTextureArrayLayers;
        f.maxComputeWorkgroupSizeX = limits.maxComputeWorkgroupSizeX;
        f.maxComputeWorkgroupSizeY = limits.maxComputeWorkgroupSizeY;
        f.maxComputeWorkgroupSizeZ = limits.maxComputeWorkgroupSizeZ;
        f.maxComputeWorkgroupsPerDimension = limits.maxComputeWorkgroupsPerDimension;
        f.minUniformBufferOffsetAlignment = limits.minUniformBufferOffsetAlignment;
        f.minStorageBufferOffsetAlignment = limits.minStorageBufferOffsetAlignment;
        f.maxBufferSize = limits.maxBufferSize;
    }

    WGPUSupportedFeatures features{};
    m_api->wgpuAdapterGetFeatures(m_handle, &features);
    for (usize i = 0; i < features.featureCount; ++i)
    {
        switch (features.features[i])
        {
        case WGPUFeatureName_TimestampQuery:
            out.features.timestampQueries = true;
            break;
        // Depth clamping is offered through WebGPU's depth clip control.
        case WGPUFeatureName_DepthClipControl:
            out.features.depthClamp = true;
            break;
        case WGPUFeatureName_TextureCompressionBC:
            out.features.textureCompressionBC = true;
            break;
        case WGPUFeatureName_TextureCompressionASTC:
            out.features.textureCompressionASTC = true;
            break;
        default:
            break;
        }
    }
    m_api->wgpuSupportedFeaturesFreeMembers(features);
    // Core WebGPU has a blend state per colour target, so there is no feature to ask for.
    out.features.independentBlend = true;
}

// Leaves out null on each failure. The cell and the request record are separate allocations,
// because the record ends with the request while the cell goes on to serve the device.
ErrorCode WebGpuAdapter::CreateDevice(DeviceDesc const&, Device*& out)
{
    out = nullptr;
    auto** cell = static_cast<WebGpuDevice**>(m_allocator.Allocate(sizeof(WebGpuDevice*), alignof(WebGpuDevice*)));
    if (cell == nullptr)
        return ErrorCode::OutOfMemory;
    *cell = nullptr;
    AdapterInfo const info = Info();

    // At most seven features are added below, so eight slots suffice. Each is listed only when the
    // adapter reports it, as requiring an unsupported one makes the request fail.
    WGPUFeatureName required[8];
    usize count = 0;
    if (info.features.timestampQueries)
        required[count++] = WGPUFeatureName_TimestampQuery;
    if (info.features.textureCompressionBC)
        required[count++] = WGPUFeatureName_TextureCompressionBC;
    if (info.features.textureCompressionASTC)
        required[count++] = WGPUFeatureName_TextureCompressionASTC;
    if (info.features.depthClamp)
        required[count++] = WGPUFeatureName_DepthClipControl;
    bool const pushConstants = m_api->wgpuAdapterHasFeature(m_handle, WGPUNativeFeature_PushConstants) != 0;
    if (pushConstants)
        required[count++] = WGPUNativeFeature_PushConstants;
    bool const filterable = m_api->wgpuAdapterHasFeature(m_handle, WGPUFeatureName_Float32Filterable) != 0;
    if (filterable)
        required[count++] = WGPUFeatureName_Float32Filterable;
    LogInfof("WebGpuAdapter: float32-filterable %s",
             filterable ? "ENABLED" : "MISSING (rgba32f linear-sample will fail)");
    // The native extension builds on the standard timestamp feature, so both must be present.
    bool const encoderTimestamps =
        info.features.timestampQueries &&
        m_api->wgpuAdapterHasFeature(m_handle, WGPUNativeFeature_TimestampQueryInsideEncoders) != 0;
    if (encoderTimestamps)
        required[count++] = WGPUNativeFeature_TimestampQueryInsideEncoders;

    // Asks for the adapter's own limits, since a device otherwise gets just the WebGPU defaults.
    // If the query fails, null is passed and those defaults apply.
    WGPULimits limits{};
    UndefinedLimits(limits);
    bool const haveLimits = m_api->wgpuAdapterGetLimits(m_handle, &limits) == WGPUStatus_Success;

    WGPUDeviceDescriptor descriptor{};
    descriptor.requiredFeatureCount = count;
    descriptor.requiredFeatures = required;
    descriptor.requiredLimits = haveLimits ? &limits : nullptr;
    descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowProcessEvents;
    descriptor.deviceLostCallbackInfo.callback = &OnDeviceLost;
    descriptor.deviceLostCallbackInfo.userdata1 = cell;
    descriptor.uncapturedErrorCallbackInfo.callback = &OnUncapturedError;

    // On the heap and not the stack, because the callback may still fire after this function has
    // given up and returned.
    auto* request = m_allocator.New<DeviceRequest>();
    if (request == nullptr)
    {
        m_allocator.Free(cell);
        return ErrorCode::OutOfMemory;
    }
    request->allocator = &m_allocator;
    request->api = m_api;
    WGPURequestDeviceCallbackInfo callback{};
    // In this mode the callback fires during event processing, which is what PumpUntil drives.
    callback.mode = WGPUCallbackMode_AllowProcessEvents;
    callback.callback = &OnDeviceRequested;
    callback.userdata1 = request;
    m_api->wgpuAdapterRequestDevice(m_handle, &descriptor, callback);
    m_api->PumpUntil(m_instance, request->done);
    if (!request->done)
    {
        LogError("[webgpu] RequestDevice callback did not fire (pump timed out)");
        // The record is not deleted here: the callback still holds its address and frees it on
        // seeing this flag.
        request->abandoned = true;
        m_allocator.Free(cell);
        return ErrorCode::Unknown;
    }
    // The callback has run and will not touch the record again, so it is read and then deleted on
    // this side.
    WGPUDevice const handle = request->device;
    m_allocator.Delete(request);
    if (handle == nullptr)
    {
        m_allocator.Free(cell);
        return ErrorCode::Unknown;
    }

    auto* device = m_allocator.New<WebGpuDevice>(m_api, m_instance, m_handle, handle, m_allocator);
    if (device == nullptr)
    {
        // No device object took over the handle, so its reference is released here.
        m_api->wgpuDeviceRelease(handle);
        m_allocator.Free(cell);
        return ErrorCode::OutOfMemory;
    }
    // Copies the adapter's features first; the lines after it override single fields and would be
    // lost if they came earlier.
    device->SetFeatures(info.features);
    // Timestamps are offered only where they can be written: inside encoders.
    device->Features().timestampQueries = encoderTimestamps;
    device->Features().maxPushConstantSize = 128;
    device->SetImmediatesSupported(pushConstants);
    *cell = device;
    // The cell now stays allocated as the lost-device callback's route to this object.
    device->AdoptLostRoute(cell);
    out = device;
    return ErrorCode::Ok;
}

} // namespace foundation::rhi::webgpu
