// The fake WebGPU implementation the back end's tests load. Built three
// times: whole, and without one entry point (OMIT_LOG_CALLBACK,
// OMIT_BUNDLE_IMMEDIATES) to show that the loader refuses such a library.
#include "Foundation/Rhi/WebGpu/Support/FakeWebGpu.h"

#include <algorithm>
#include <cstring>

namespace foundation::rhi::webgpu::testing
{

// Returns copies in the order the calls were made, so the result stays valid when the log grows or
// is cleared later.
std::vector<FakeCall> FakeWebGpuState::CallsOf(std::string const& name) const
{
    std::vector<FakeCall> found;
    for (FakeCall const& call : calls)
    {
        if (call.name == name)
            found.push_back(call);
    }
    return found;
}

// Counts logged calls, not successes: a creation that returned null and a release of a null handle
// both add one if their entry point logs them.
size_t FakeWebGpuState::CountOf(std::string const& name) const
{
    return CallsOf(name).size();
}

// The one state shared by the tests and the exported C functions, which have no other way to reach
// a test's settings. It is built on first use and lives until the process ends, so the log and the
// switches carry over from test to test until something clears them.
FakeWebGpuState& FakeWebGpu()
{
    static FakeWebGpuState state;
    return state;
}

namespace
{

// One struct stands behind every kind of handle. Only some fields matter for a given kind: bytes
// for buffers, adapterIndex for adapters, lost for devices.
struct FakeObject
{
    std::string kind;
    std::vector<uint8_t> bytes;
    // An index into the state's adapter list rather than a copy, so a handle made earlier sees
    // later changes to that adapter's setup.
    size_t adapterIndex = 0;
    // Starts with a null callback, which means that nobody is told when the device is lost.
    WGPUDeviceLostCallbackInfo lost{};
};

// Does not own the device. It is set when a device request is delivered and cleared when that
// device is released. With two devices it points at the newer one, and releasing that one does not
// bring the older one back.
FakeObject* g_lastDevice = nullptr;

// Appends one entry to the call log. The bytes are copied because the caller's pointer is only
// good for the duration of the call; without a pointer the entry's bytes stay empty.
void Note(char const* name, std::vector<uint64_t> args = {}, void const* bytes = nullptr, size_t size = 0)
{
    FakeCall call;
    call.name = name;
    call.args = std::move(args);
    if (bytes != nullptr)
        call.bytes.assign(static_cast<uint8_t const*>(bytes), static_cast<uint8_t const*>(bytes) + size);
    FakeWebGpu().calls.push_back(std::move(call));
}

// Creates the object behind a handle, or returns null if a test listed this entry point in
// nullFrom. A null result leaves liveObjects alone. Nothing is logged here, so entry points that
// log do it themselves, before this call, and a refused creation still shows up in the log.
template <class Handle>
Handle Make(char const* entryPoint, char const* kind)
{
    if (FakeWebGpu().nullFrom.count(entryPoint) != 0)
        return nullptr;
    auto* object = new FakeObject;
    object->kind = kind;
    ++FakeWebGpu().liveObjects;
    return reinterpret_cast<Handle>(object);
}

// Logs the release before looking at the handle, so releasing null is visible to a test but
// changes no count. There is no reference count: the first release deletes the object, and each
// handle from Make needs exactly one release to bring liveObjects back down.
template <class Handle>
void Drop(char const* entryPoint, Handle handle)
{
    Note(entryPoint);
    if (handle == nullptr)
        return;
    auto* object = reinterpret_cast<FakeObject*>(handle);
    // Without this, FakeWebGpuLoseDevice would read a deleted device.
    if (object == g_lastDevice)
        g_lastDevice = nullptr;
    delete object;
    --FakeWebGpu().liveObjects;
}

// The handle must come from Make and still be alive; it is neither checked for null nor for its
// kind.
FakeObject* Object(void const* handle)
{
    return reinterpret_cast<FakeObject*>(const_cast<void*>(handle));
}

// Returns null when the index no longer fits the list, for example for a handle with index 1 after
// the list shrank to one adapter. The pointer leads into the vector, so it must not be kept across
// a change to the list.
FakeAdapter const* AdapterOf(WGPUAdapter adapter)
{
    size_t const index = Object(adapter)->adapterIndex;
    return index < FakeWebGpu().adapters.size() ? &FakeWebGpu().adapters[index] : nullptr;
}

// Makes a heap copy with a terminator that the length leaves out: "vendor" takes 7 bytes and
// reports 6. The receiver owns the copy, and wgpuAdapterInfoFreeMembers deletes it.
WGPUStringView View(std::string const& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return WGPUStringView{copy, text.size()};
}

// The future carries no usable id. Callbacks arrive through wgpuInstanceProcessEvents, not by
// waiting on the returned value.
WGPUFuture NoFuture()
{
    return WGPUFuture{0};
}

} // namespace

// Queues the loss callback of the newest living device; the callback runs at the next
// wgpuInstanceProcessEvents, not inside this call. Without such a device, or without a callback on
// it, nothing happens. The device keeps its callback, so releasing it afterwards queues a second
// notice with the reason Destroyed.
void FakeWebGpuLoseDevice(WGPUDeviceLostReason reason, char const* message)
{
    FakeObject* device = g_lastDevice;
    if (device == nullptr || device->lost.callback == nullptr)
        return;
    // Copied out of the device, which may be released before the queued callback runs. The message
    // is copied for the same reason.
    WGPUDeviceLostCallbackInfo const info = device->lost;
    std::string const text = message;
    FakeWebGpu().pending.push_back(
        [info, reason, text] {
            // The view points into the string held by the lambda, so the receiver must copy the
            // text if it wants it after the callback.
            info.callback(nullptr, reason, WGPUStringView{text.c_str(), text.size()}, info.userdata1, info.userdata2);
        });
}

} // namespace foundation::rhi::webgpu::testing

using namespace foundation::rhi::webgpu::testing;

// C linkage keeps the names unmangled so that a loader can look them up by their plain spelling,
// and default visibility exports them even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Records each attempt before deciding whether to refuse it, so a test can follow a retry. With
// refuseSpirvInstance set, a descriptor asking for one feature gets null, while a second try
// asking for none succeeds, leaving the counts 1 and 0 in instanceFeatureCounts. refuseInstance
// turns down both.
FAKE_EXPORT WGPUInstance wgpuCreateInstance(WGPUInstanceDescriptor const* descriptor)
{
    FakeWebGpuState& state = FakeWebGpu();
    state.instanceFeatureCounts.push_back(descriptor->requiredFeatureCount);
    auto const* chain = descriptor->nextInChain;
    // Only the first struct of the chain is examined. If it has another type, or there is no
    // chain, instanceBackends keeps its earlier value.
    if (chain != nullptr && chain->sType == WGPUSType_InstanceExtras)
        state.instanceBackends = reinterpret_cast<WGPUInstanceExtras const*>(chain)->backends;
    Note("wgpuCreateInstance", {descriptor->requiredFeatureCount});
    if (state.refuseInstance || (state.refuseSpirvInstance && descriptor->requiredFeatureCount != 0))
        return nullptr;
    return Make<WGPUInstance>("wgpuCreateInstance", "instance");
}
FAKE_EXPORT void wgpuInstanceRelease(WGPUInstance instance)
{
    Drop("wgpuInstanceRelease", instance);
}
// Delivers everything in pending, in the order it was queued. Callbacks in held are not touched
// and wait until something else moves or runs them. The call itself is not logged.
FAKE_EXPORT void wgpuInstanceProcessEvents(WGPUInstance)
{
    FakeWebGpuState& state = FakeWebGpu();
    std::vector<std::function<void()>> ready;
    // The list is taken out first because a callback may queue another one. Pushing to the vector
    // being walked could invalidate the loop; this way the new callback waits for the next call.
    ready.swap(state.pending);
    for (auto& callback : ready)
        callback();
}
// Logs the request and drops the callback without running it. Adapters are handed out by
// wgpuInstanceEnumerateAdapters.
FAKE_EXPORT WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance, WGPURequestAdapterOptions const*,
                                                  WGPURequestAdapterCallbackInfo)
{
    Note("wgpuInstanceRequestAdapter");
    return NoFuture();
}
// On success the four strings belong to the caller until wgpuAdapterInfoFreeMembers. On an error
// info is left as it was, so there is nothing to free.
FAKE_EXPORT WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info)
{
    FakeAdapter const* setup = AdapterOf(adapter);
    if (setup == nullptr)
        return WGPUStatus_Error;
    info->device = View(setup->name);
    info->vendor = View("vendor");
    info->architecture = View("");
    info->description = View("");
    info->backendType = setup->backend;
    info->adapterType = setup->type;
    info->vendorID = setup->vendorId;
    info->deviceID = setup->deviceId;
    return WGPUStatus_Success;
}
// Expects strings allocated by View, and must run once per filled info: the struct arrives by
// value, so the caller's pointers are not reset.
FAKE_EXPORT void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo info)
{
    delete[] info.device.data;
    delete[] info.vendor.data;
    delete[] info.architecture.data;
    delete[] info.description.data;
}
// Writes only the limits listed here; the others keep whatever the caller put there. An adapter
// with limitsFail, or one whose index is out of range, gives an error and writes nothing.
FAKE_EXPORT WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits)
{
    FakeAdapter const* setup = AdapterOf(adapter);
    if (setup == nullptr || setup->limitsFail)
        return WGPUStatus_Error;
    limits->maxBindGroups = setup->maxBindGroups;
    // These numbers are the same for each fake adapter; only the bind group count and the buffer
    // size come from the test's setup.
    limits->maxTextureDimension2D = 4096;
    limits->maxTextureArrayLayers = 512;
    limits->maxComputeWorkgroupSizeX = 128;
    limits->maxComputeWorkgroupSizeY = 128;
    limits->maxComputeWorkgroupSizeZ = 32;
    limits->maxComputeWorkgroupsPerDimension = 1000;
    limits->minUniformBufferOffsetAlignment = 64;
    limits->minStorageBufferOffsetAlignment = 32;
    limits->maxBufferSize = setup->maxBufferSize;
    return WGPUStatus_Success;
}
// An unknown adapter is reported as having no features, since this call has no status to return.
FAKE_EXPORT void wgpuAdapterGetFeatures(WGPUAdapter adapter, WGPUSupportedFeatures* features)
{
    FakeAdapter const* setup = AdapterOf(adapter);
    size_t const count = setup != nullptr ? setup->features.size() : 0;
    // The spare element gives even an empty list some storage. It is not filled, so readers must
    // stop at featureCount.
    auto* list = new WGPUFeatureName[count + 1];
    for (size_t i = 0; i < count; ++i)
        list[i] = setup->features[i];
    features->featureCount = count;
    features->features = list;
}
FAKE_EXPORT void wgpuSupportedFeaturesFreeMembers(WGPUSupportedFeatures features)
{
    delete[] features.features;
}
// Reads the descriptor now but answers later, from the queue. The callbacks are copied because the
// descriptor may be gone by then. Whether the request fails is also settled now: setting
// failDeviceRequest after this call does not change a request already queued.
FAKE_EXPORT WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, WGPUDeviceDescriptor const* descriptor,
                                                WGPURequestDeviceCallbackInfo callback)
{
    FakeWebGpuState& state = FakeWebGpu();
    Note("wgpuAdapterRequestDevice", {uint64_t(Object(adapter)->adapterIndex)});
    state.requiredFeatures.assign(descriptor->requiredFeatures,
                                  descriptor->requiredFeatures + descriptor->requiredFeatureCount);
    state.requiredLimitsGiven = descriptor->requiredLimits != nullptr;
    WGPUDeviceLostCallbackInfo const lost = descriptor->deviceLostCallbackInfo;
    bool const fail = state.failDeviceRequest;
    // With holdDeviceRequest set the answer goes to held, where wgpuInstanceProcessEvents does not
    // see it. That lets a test keep a request open as long as it likes.
    auto& queue = state.holdDeviceRequest ? state.held : state.pending;
    queue.push_back(
        [callback, lost, fail]
        {
            if (fail)
            {
                // WGPU_STRLEN as the length means that the text runs up to its terminator.
                callback.callback(WGPURequestDeviceStatus_Error, nullptr, WGPUStringView{"no device here", WGPU_STRLEN},
                                  callback.userdata1, callback.userdata2);
                return;
            }
            // The device is made on delivery, so liveObjects does not rise at the time of the
            // request. nullFrom is read here too, and it yields the odd pair of a Success status
            // with a null device.
            auto device = Make<WGPUDevice>("wgpuAdapterRequestDevice", "device");
            if (device != nullptr)
            {
                // Stored before the callback below runs, so that code inside it can already lose
                // or release the device.
                Object(device)->lost = lost;
                g_lastDevice = Object(device);
            }
            callback.callback(WGPURequestDeviceStatus_Success, device, WGPUStringView{nullptr, 0}, callback.userdata1,
                              callback.userdata2);
        });
    return NoFuture();
}
FAKE_EXPORT void wgpuAdapterRelease(WGPUAdapter adapter)
{
    Drop("wgpuAdapterRelease", adapter);
}
FAKE_EXPORT WGPUQueue wgpuDeviceGetQueue(WGPUDevice)
{
    Note("wgpuDeviceGetQueue");
    // Each call makes a new queue object, so each result needs its own release.
    return Make<WGPUQueue>("wgpuDeviceGetQueue", "queue");
}
FAKE_EXPORT WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice, WGPUBufferDescriptor const* descriptor)
{
    // A shallow copy: plain values such as size and usage stay good, but pointers inside it are
    // only valid as long as the caller's data. The other descriptors saved whole in the state
    // follow the same rule.
    FakeWebGpu().lastBuffer = *descriptor;
    Note("wgpuDeviceCreateBuffer", {descriptor->usage, descriptor->size});
    auto buffer = Make<WGPUBuffer>("wgpuDeviceCreateBuffer", "buffer");
    // A new buffer reads as zeros, as WebGPU demands.
    if (buffer != nullptr)
        Object(buffer)->bytes.assign(descriptor->size, 0);
    return buffer;
}
// Queues only the answer and keeps no mapped state on the buffer. failMaps and holdMaps are read
// at the time of the call, so changing them later does not affect a map already queued.
FAKE_EXPORT WGPUFuture wgpuBufferMapAsync(WGPUBuffer, WGPUFlags mode, size_t offset, size_t size,
                                          WGPUBufferMapCallbackInfo callback)
{
    FakeWebGpuState& state = FakeWebGpu();
    Note("wgpuBufferMapAsync", {mode, offset, size});
    bool const fail = state.failMaps;
    auto& queue = state.holdMaps ? state.held : state.pending;
    queue.push_back(
        [callback, fail]
        {
            callback.callback(fail ? WGPUMapAsyncStatus_Error : WGPUMapAsyncStatus_Success, WGPUStringView{nullptr, 0},
                              callback.userdata1, callback.userdata2);
        });
    return NoFuture();
}
// Points straight into the buffer's own storage, so the pointer ends with the buffer's release.
// The size is logged but does not limit the range.
FAKE_EXPORT void const* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size)
{
    Note("wgpuBufferGetConstMappedRange", {offset, size});
    return Object(buffer)->bytes.data() + offset;
}
FAKE_EXPORT void wgpuBufferUnmap(WGPUBuffer)
{
    Note("wgpuBufferUnmap");
}
FAKE_EXPORT void wgpuBufferRelease(WGPUBuffer buffer)
{
    Drop("wgpuBufferRelease", buffer);
}
// The data goes into the log whether or not it fits, but reaches the buffer only if it does. In a
// 16-byte buffer, 4 bytes at offset 12 are stored since 12 + 4 = 16, while 8 bytes there would end
// at 20 and are left out.
FAKE_EXPORT void wgpuQueueWriteBuffer(WGPUQueue, WGPUBuffer buffer, uint64_t offset, void const* data, size_t size)
{
    Note("wgpuQueueWriteBuffer", {offset, size}, data, size);
    std::vector<uint8_t>& bytes = Object(buffer)->bytes;
    if (offset + size <= bytes.size())
        std::memcpy(bytes.data() + offset, data, size);
}
// Keeps the data's size and the extent but not the texels; fake textures have no contents.
FAKE_EXPORT void wgpuQueueWriteTexture(WGPUQueue, WGPUTexelCopyTextureInfo const*, void const*, size_t size,
                                       WGPUTexelCopyBufferLayout const*, WGPUExtent3D const* extent)
{
    Note("wgpuQueueWriteTexture", {size, extent->width, extent->height, extent->depthOrArrayLayers});
}
FAKE_EXPORT WGPUTexture wgpuDeviceCreateTexture(WGPUDevice, WGPUTextureDescriptor const* descriptor)
{
    FakeWebGpuState& state = FakeWebGpu();
    state.lastTexture = *descriptor;
    // The format list is copied separately because the pointer in lastTexture still refers to the
    // caller's array.
    state.lastTextureViewFormats.assign(descriptor->viewFormats, descriptor->viewFormats + descriptor->viewFormatCount);
    Note("wgpuDeviceCreateTexture", {descriptor->usage, descriptor->size.width, descriptor->size.height});
    return Make<WGPUTexture>("wgpuDeviceCreateTexture", "texture");
}
FAKE_EXPORT void wgpuTextureRelease(WGPUTexture texture)
{
    Drop("wgpuTextureRelease", texture);
}
// Reports the surface's width for whichever texture is passed, including one created with another
// size. The height below works the same way.
FAKE_EXPORT uint32_t wgpuTextureGetWidth(WGPUTexture)
{
    return FakeWebGpu().surfaceWidth;
}
FAKE_EXPORT uint32_t wgpuTextureGetHeight(WGPUTexture)
{
    return FakeWebGpu().surfaceHeight;
}
// The descriptor is copied without a check, so it must not be null.
FAKE_EXPORT WGPUTextureView wgpuTextureCreateView(WGPUTexture, WGPUTextureViewDescriptor const* descriptor)
{
    FakeWebGpu().lastView = *descriptor;
    Note("wgpuTextureCreateView");
    return Make<WGPUTextureView>("wgpuTextureCreateView", "view");
}
FAKE_EXPORT void wgpuTextureViewRelease(WGPUTextureView view)
{
    Drop("wgpuTextureViewRelease", view);
}
FAKE_EXPORT WGPUSampler wgpuDeviceCreateSampler(WGPUDevice, WGPUSamplerDescriptor const* descriptor)
{
    FakeWebGpu().lastSampler = *descriptor;
    Note("wgpuDeviceCreateSampler");
    return Make<WGPUSampler>("wgpuDeviceCreateSampler", "sampler");
}
FAKE_EXPORT void wgpuSamplerRelease(WGPUSampler sampler)
{
    Drop("wgpuSamplerRelease", sampler);
}
// The type of the first chained struct tells a test which form the shader source came in; 0 stands
// for no chain.
FAKE_EXPORT WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice, WGPUShaderModuleDescriptor const* descriptor)
{
    FakeWebGpu().lastShaderSourceType =
        descriptor->nextInChain != nullptr ? uint32_t(descriptor->nextInChain->sType) : 0;
    Note("wgpuDeviceCreateShaderModule", {FakeWebGpu().lastShaderSourceType});
    return Make<WGPUShaderModule>("wgpuDeviceCreateShaderModule", "shader module");
}
FAKE_EXPORT void wgpuShaderModuleRelease(WGPUShaderModule module)
{
    Drop("wgpuShaderModuleRelease", module);
}
// A feature counts as present if it is in the adapter's list or if its own switch is on. The list
// is searched first, so a switch that is off does not hide a listed feature. Whatever is in
// neither is reported as absent.
FAKE_EXPORT WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature)
{
    FakeAdapter const* setup = AdapterOf(adapter);
    if (setup == nullptr)
        return 0;
    for (WGPUFeatureName listed : setup->features)
    {
        if (listed == feature)
            return 1;
    }
    switch (feature)
    {
    case WGPUNativeFeature_PushConstants:
        return setup->pushConstants ? 1 : 0;
    case WGPUFeatureName_Float32Filterable:
        return setup->float32Filterable ? 1 : 0;
    case WGPUNativeFeature_TimestampQueryInsideEncoders:
        return setup->encoderTimestamps ? 1 : 0;
    default:
        return 0;
    }
}
FAKE_EXPORT WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice,
                                                                WGPUBindGroupLayoutDescriptor const* descriptor)
{
    // Copies the entries because the array belongs to the caller and may be gone when the test
    // looks. The bind group entries are kept the same way.
    FakeWebGpu().lastLayoutEntries.assign(descriptor->entries, descriptor->entries + descriptor->entryCount);
    Note("wgpuDeviceCreateBindGroupLayout", {descriptor->entryCount});
    return Make<WGPUBindGroupLayout>("wgpuDeviceCreateBindGroupLayout", "bind group layout");
}
FAKE_EXPORT void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout layout)
{
    Drop("wgpuBindGroupLayoutRelease", layout);
}
FAKE_EXPORT WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice, WGPUBindGroupDescriptor const* descriptor)
{
    FakeWebGpu().lastGroupEntries.assign(descriptor->entries, descriptor->entries + descriptor->entryCount);
    Note("wgpuDeviceCreateBindGroup", {descriptor->entryCount});
    return Make<WGPUBindGroup>("wgpuDeviceCreateBindGroup", "bind group");
}
FAKE_EXPORT void wgpuBindGroupRelease(WGPUBindGroup group)
{
    Drop("wgpuBindGroupRelease", group);
}
FAKE_EXPORT WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice,
                                                              WGPUPipelineLayoutDescriptor const* descriptor)
{
    FakeWebGpu().lastPipelineLayoutGroups = descriptor->bindGroupLayoutCount;
    FakeWebGpu().lastImmediateSize = descriptor->immediateSize;
    Note("wgpuDeviceCreatePipelineLayout", {descriptor->bindGroupLayoutCount, descriptor->immediateSize});
    return Make<WGPUPipelineLayout>("wgpuDeviceCreatePipelineLayout", "pipeline layout");
}
FAKE_EXPORT void wgpuPipelineLayoutRelease(WGPUPipelineLayout layout)
{
    Drop("wgpuPipelineLayoutRelease", layout);
}
// Copies a view into an owned string. Null data gives an empty string, WGPU_STRLEN reads up to the
// terminator, and any other length is taken exactly, since such a view need not be terminated.
static std::string Text(WGPUStringView view)
{
    if (view.data == nullptr)
        return {};
    return view.length == WGPU_STRLEN ? std::string(view.data) : std::string(view.data, view.length);
}

// Takes apart the nested structs that the shallow copy in lastPipeline only points to, so that
// depth state, targets, blends and entry point names outlive the caller's descriptor.
FAKE_EXPORT WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice,
                                                              WGPURenderPipelineDescriptor const* descriptor)
{
    FakeWebGpuState& state = FakeWebGpu();
    state.lastPipeline = *descriptor;
    // Needed because lastDepthStencil keeps its earlier value when a pipeline has no depth state;
    // a test reads it only if this is true.
    state.lastPipelineHadDepthStencil = descriptor->depthStencil != nullptr;
    if (descriptor->depthStencil != nullptr)
        state.lastDepthStencil = *descriptor->depthStencil;
    // The lists are cleared first, so a pipeline without a fragment stage leaves no targets from
    // the one before.
    state.lastTargets.clear();
    state.lastBlends.clear();
    state.lastVertexEntry = Text(descriptor->vertex.entryPoint);
    state.lastFragmentEntry.clear();
    if (descriptor->fragment != nullptr)
    {
        state.lastFragmentEntry = Text(descriptor->fragment->entryPoint);
        for (size_t i = 0; i < descriptor->fragment->targetCount; ++i)
        {
            state.lastTargets.push_back(descriptor->fragment->targets[i]);
            // lastBlends has no gaps: if targets 0 and 2 of three blend, lastBlends[1] belongs to
            // target 2. The blend pointers inside lastTargets still refer to the caller's memory.
            if (descriptor->fragment->targets[i].blend != nullptr)
                state.lastBlends.push_back(*descriptor->fragment->targets[i].blend);
        }
    }
    // Logs the format of the first colour target, or 0 for a pipeline without any.
    Note("wgpuDeviceCreateRenderPipeline", {state.lastTargets.empty() ? 0u : state.lastTargets[0].format});
    return Make<WGPURenderPipeline>("wgpuDeviceCreateRenderPipeline", "render pipeline");
}
FAKE_EXPORT void wgpuRenderPipelineRelease(WGPURenderPipeline pipeline)
{
    Drop("wgpuRenderPipelineRelease", pipeline);
}
FAKE_EXPORT WGPUComputePipeline wgpuDeviceCreateComputePipeline(WGPUDevice, WGPUComputePipelineDescriptor const*)
{
    Note("wgpuDeviceCreateComputePipeline");
    return Make<WGPUComputePipeline>("wgpuDeviceCreateComputePipeline", "compute pipeline");
}
FAKE_EXPORT void wgpuComputePipelineRelease(WGPUComputePipeline pipeline)
{
    Drop("wgpuComputePipelineRelease", pipeline);
}
FAKE_EXPORT WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice, WGPUCommandEncoderDescriptor const*)
{
    Note("wgpuDeviceCreateCommandEncoder");
    return Make<WGPUCommandEncoder>("wgpuDeviceCreateCommandEncoder", "command encoder");
}
// Saves the pass like a pipeline: attachments are copied out of the caller's arrays, and
// lastPassHadDepth says whether lastDepth belongs to this pass or to an earlier one.
FAKE_EXPORT WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder,
                                                                    WGPURenderPassDescriptor const* descriptor)
{
    FakeWebGpuState& state = FakeWebGpu();
    state.lastPass = *descriptor;
    state.lastColors.assign(descriptor->colorAttachments,
                            descriptor->colorAttachments + descriptor->colorAttachmentCount);
    state.lastPassHadDepth = descriptor->depthStencilAttachment != nullptr;
    if (descriptor->depthStencilAttachment != nullptr)
        state.lastDepth = *descriptor->depthStencilAttachment;
    Note("wgpuCommandEncoderBeginRenderPass", {descriptor->colorAttachmentCount});
    return Make<WGPURenderPassEncoder>("wgpuCommandEncoderBeginRenderPass", "render pass");
}
FAKE_EXPORT WGPUComputePassEncoder wgpuCommandEncoderBeginComputePass(WGPUCommandEncoder,
                                                                      WGPUComputePassDescriptor const*)
{
    Note("wgpuCommandEncoderBeginComputePass");
    return Make<WGPUComputePassEncoder>("wgpuCommandEncoderBeginComputePass", "compute pass");
}
// Only logged: no bytes move between the fake buffers, not even after a submit. A later read of
// the destination finds what wgpuQueueWriteBuffer put there, or zeros.
FAKE_EXPORT void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder, WGPUBuffer, uint64_t srcOffset, WGPUBuffer,
                                                      uint64_t dstOffset, uint64_t size)
{
    Note("wgpuCommandEncoderCopyBufferToBuffer", {srcOffset, dstOffset, size});
}
FAKE_EXPORT void wgpuCommandEncoderCopyBufferToTexture(WGPUCommandEncoder, WGPUTexelCopyBufferInfo const*,
                                                       WGPUTexelCopyTextureInfo const*, WGPUExtent3D const* extent)
{
    Note("wgpuCommandEncoderCopyBufferToTexture", {extent->width, extent->height, extent->depthOrArrayLayers});
}
// Logs the extent alone; the destination buffer keeps its contents, so a readback test sees no
// texels from here.
FAKE_EXPORT void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder, WGPUTexelCopyTextureInfo const*,
                                                       WGPUTexelCopyBufferInfo const*, WGPUExtent3D const* extent)
{
    Note("wgpuCommandEncoderCopyTextureToBuffer", {extent->width, extent->height, extent->depthOrArrayLayers});
}
FAKE_EXPORT void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder, WGPUTexelCopyTextureInfo const*,
                                                        WGPUTexelCopyTextureInfo const*, WGPUExtent3D const* extent)
{
    Note("wgpuCommandEncoderCopyTextureToTexture", {extent->width, extent->height, extent->depthOrArrayLayers});
}
FAKE_EXPORT void wgpuCommandEncoderWriteTimestamp(WGPUCommandEncoder, WGPUQuerySet, uint32_t index)
{
    Note("wgpuCommandEncoderWriteTimestamp", {index});
}
// No query results are written to the buffer. A test that needs particular values has to put them
// into the buffer itself.
FAKE_EXPORT void wgpuCommandEncoderResolveQuerySet(WGPUCommandEncoder, WGPUQuerySet, uint32_t first, uint32_t count,
                                                   WGPUBuffer, uint64_t offset)
{
    Note("wgpuCommandEncoderResolveQuerySet", {first, count, offset});
}
FAKE_EXPORT void wgpuCommandEncoderPushDebugGroup(WGPUCommandEncoder, WGPUStringView)
{
    Note("wgpuCommandEncoderPushDebugGroup");
}
FAKE_EXPORT void wgpuCommandEncoderPopDebugGroup(WGPUCommandEncoder)
{
    Note("wgpuCommandEncoderPopDebugGroup");
}
FAKE_EXPORT void wgpuCommandEncoderInsertDebugMarker(WGPUCommandEncoder, WGPUStringView)
{
    Note("wgpuCommandEncoderInsertDebugMarker");
}
// The command buffer is a separate object. The encoder stays alive after this and still needs its
// own release.
FAKE_EXPORT WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder, WGPUCommandBufferDescriptor const*)
{
    Note("wgpuCommandEncoderFinish");
    return Make<WGPUCommandBuffer>("wgpuCommandEncoderFinish", "command buffer");
}
FAKE_EXPORT void wgpuCommandEncoderRelease(WGPUCommandEncoder encoder)
{
    Drop("wgpuCommandEncoderRelease", encoder);
}
FAKE_EXPORT void wgpuCommandBufferRelease(WGPUCommandBuffer buffer)
{
    Drop("wgpuCommandBufferRelease", buffer);
}
FAKE_EXPORT void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder, WGPURenderPipeline)
{
    Note("wgpuRenderPassEncoderSetPipeline");
}
// Logs how many dynamic offsets were passed, not their values.
FAKE_EXPORT void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder, uint32_t index, WGPUBindGroup, size_t count,
                                                   uint32_t const*)
{
    Note("wgpuRenderPassEncoderSetBindGroup", {index, count});
}
FAKE_EXPORT void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder, uint32_t slot, WGPUBuffer, uint64_t offset,
                                                      uint64_t size)
{
    Note("wgpuRenderPassEncoderSetVertexBuffer", {slot, offset, size});
}
FAKE_EXPORT void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder, WGPUBuffer, WGPUIndexFormat format,
                                                     uint64_t offset, uint64_t size)
{
    Note("wgpuRenderPassEncoderSetIndexBuffer", {format, offset, size});
}
// The log holds integers only, so the six floats do not appear; a test can see that a viewport was
// set, but not which one.
FAKE_EXPORT void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder, float, float, float, float, float, float)
{
    Note("wgpuRenderPassEncoderSetViewport");
}
FAKE_EXPORT void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder, uint32_t x, uint32_t y, uint32_t w,
                                                     uint32_t h)
{
    Note("wgpuRenderPassEncoderSetScissorRect", {x, y, w, h});
}
FAKE_EXPORT void wgpuRenderPassEncoderSetBlendConstant(WGPURenderPassEncoder, WGPUColor const*)
{
    Note("wgpuRenderPassEncoderSetBlendConstant");
}
FAKE_EXPORT void wgpuRenderPassEncoderSetStencilReference(WGPURenderPassEncoder, uint32_t reference)
{
    Note("wgpuRenderPassEncoderSetStencilReference", {reference});
}
FAKE_EXPORT void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Note("wgpuRenderPassEncoderDraw", {a, b, c, d});
}
FAKE_EXPORT void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder, uint32_t a, uint32_t b, uint32_t c, int32_t d,
                                                  uint32_t e)
{
    // The signed argument is widened with its sign before it becomes unsigned, so -1 is logged as
    // 0xFFFFFFFFFFFFFFFF and casting back to int64_t restores it. The explicit cast is also
    // required, as braces do not allow a signed variable to narrow to uint64_t.
    Note("wgpuRenderPassEncoderDrawIndexed", {a, b, c, uint64_t(int64_t(d)), e});
}
FAKE_EXPORT void wgpuRenderPassEncoderDrawIndirect(WGPURenderPassEncoder, WGPUBuffer, uint64_t offset)
{
    Note("wgpuRenderPassEncoderDrawIndirect", {offset});
}
FAKE_EXPORT void wgpuRenderPassEncoderDrawIndexedIndirect(WGPURenderPassEncoder, WGPUBuffer, uint64_t offset)
{
    Note("wgpuRenderPassEncoderDrawIndexedIndirect", {offset});
}
// The bundles are not replayed. Their draws stand in the log once, under the bundle encoder's
// names, from the time they were recorded.
FAKE_EXPORT void wgpuRenderPassEncoderExecuteBundles(WGPURenderPassEncoder, size_t count, WGPURenderBundle const*)
{
    Note("wgpuRenderPassEncoderExecuteBundles", {count});
}
FAKE_EXPORT void wgpuRenderPassEncoderBeginOcclusionQuery(WGPURenderPassEncoder, uint32_t index)
{
    Note("wgpuRenderPassEncoderBeginOcclusionQuery", {index});
}
FAKE_EXPORT void wgpuRenderPassEncoderEndOcclusionQuery(WGPURenderPassEncoder)
{
    Note("wgpuRenderPassEncoderEndOcclusionQuery");
}
// Ends the pass in the log only; the object lives until wgpuRenderPassEncoderRelease. Compute
// passes behave alike.
FAKE_EXPORT void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder)
{
    Note("wgpuRenderPassEncoderEnd");
}
FAKE_EXPORT void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder pass)
{
    Drop("wgpuRenderPassEncoderRelease", pass);
}
FAKE_EXPORT void wgpuComputePassEncoderSetPipeline(WGPUComputePassEncoder, WGPUComputePipeline)
{
    Note("wgpuComputePassEncoderSetPipeline");
}
FAKE_EXPORT void wgpuComputePassEncoderSetBindGroup(WGPUComputePassEncoder, uint32_t index, WGPUBindGroup, size_t count,
                                                    uint32_t const*)
{
    Note("wgpuComputePassEncoderSetBindGroup", {index, count});
}
FAKE_EXPORT void wgpuComputePassEncoderDispatchWorkgroups(WGPUComputePassEncoder, uint32_t x, uint32_t y, uint32_t z)
{
    Note("wgpuComputePassEncoderDispatchWorkgroups", {x, y, z});
}
FAKE_EXPORT void wgpuComputePassEncoderDispatchWorkgroupsIndirect(WGPUComputePassEncoder, WGPUBuffer, uint64_t offset)
{
    Note("wgpuComputePassEncoderDispatchWorkgroupsIndirect", {offset});
}
FAKE_EXPORT void wgpuComputePassEncoderEnd(WGPUComputePassEncoder)
{
    Note("wgpuComputePassEncoderEnd");
}
FAKE_EXPORT void wgpuComputePassEncoderRelease(WGPUComputePassEncoder pass)
{
    Drop("wgpuComputePassEncoderRelease", pass);
}
// The encoder stores no commands of its own. What is recorded through it goes to the same log as
// direct pass calls, told apart by the names of the entry points.
FAKE_EXPORT WGPURenderBundleEncoder wgpuDeviceCreateRenderBundleEncoder(WGPUDevice,
                                                                        WGPURenderBundleEncoderDescriptor const*)
{
    Note("wgpuDeviceCreateRenderBundleEncoder");
    return Make<WGPURenderBundleEncoder>("wgpuDeviceCreateRenderBundleEncoder", "bundle encoder");
}
FAKE_EXPORT void wgpuRenderBundleEncoderSetPipeline(WGPURenderBundleEncoder, WGPURenderPipeline)
{
    Note("wgpuRenderBundleEncoderSetPipeline");
}
FAKE_EXPORT void wgpuRenderBundleEncoderSetBindGroup(WGPURenderBundleEncoder, uint32_t index, WGPUBindGroup,
                                                     size_t count, uint32_t const*)
{
    Note("wgpuRenderBundleEncoderSetBindGroup", {index, count});
}
FAKE_EXPORT void wgpuRenderBundleEncoderSetVertexBuffer(WGPURenderBundleEncoder, uint32_t slot, WGPUBuffer,
                                                        uint64_t offset, uint64_t size)
{
    Note("wgpuRenderBundleEncoderSetVertexBuffer", {slot, offset, size});
}
FAKE_EXPORT void wgpuRenderBundleEncoderSetIndexBuffer(WGPURenderBundleEncoder, WGPUBuffer, WGPUIndexFormat format,
                                                       uint64_t offset, uint64_t size)
{
    Note("wgpuRenderBundleEncoderSetIndexBuffer", {format, offset, size});
}
FAKE_EXPORT void wgpuRenderBundleEncoderDraw(WGPURenderBundleEncoder, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Note("wgpuRenderBundleEncoderDraw", {a, b, c, d});
}
FAKE_EXPORT void wgpuRenderBundleEncoderDrawIndexed(WGPURenderBundleEncoder, uint32_t a, uint32_t b, uint32_t c,
                                                    int32_t d, uint32_t e)
{
    // Sign-extended in the same way as in the render pass version, so both can be compared alike.
    Note("wgpuRenderBundleEncoderDrawIndexed", {a, b, c, uint64_t(int64_t(d)), e});
}
FAKE_EXPORT void wgpuRenderBundleEncoderDrawIndirect(WGPURenderBundleEncoder, WGPUBuffer, uint64_t offset)
{
    Note("wgpuRenderBundleEncoderDrawIndirect", {offset});
}
FAKE_EXPORT void wgpuRenderBundleEncoderDrawIndexedIndirect(WGPURenderBundleEncoder, WGPUBuffer, uint64_t offset)
{
    Note("wgpuRenderBundleEncoderDrawIndexedIndirect", {offset});
}
// Creates the bundle as an object of its own, so the encoder and the bundle are released
// separately.
FAKE_EXPORT WGPURenderBundle wgpuRenderBundleEncoderFinish(WGPURenderBundleEncoder, WGPURenderBundleDescriptor const*)
{
    Note("wgpuRenderBundleEncoderFinish");
    return Make<WGPURenderBundle>("wgpuRenderBundleEncoderFinish", "bundle");
}
FAKE_EXPORT void wgpuRenderBundleEncoderRelease(WGPURenderBundleEncoder encoder)
{
    Drop("wgpuRenderBundleEncoderRelease", encoder);
}
FAKE_EXPORT void wgpuRenderBundleRelease(WGPURenderBundle bundle)
{
    Drop("wgpuRenderBundleRelease", bundle);
}
FAKE_EXPORT WGPUQuerySet wgpuDeviceCreateQuerySet(WGPUDevice, WGPUQuerySetDescriptor const* descriptor)
{
    FakeWebGpu().lastQuerySet = *descriptor;
    Note("wgpuDeviceCreateQuerySet", {descriptor->type, descriptor->count});
    return Make<WGPUQuerySet>("wgpuDeviceCreateQuerySet", "query set");
}
FAKE_EXPORT void wgpuQuerySetRelease(WGPUQuerySet set)
{
    Drop("wgpuQuerySetRelease", set);
}
FAKE_EXPORT WGPUSurface wgpuInstanceCreateSurface(WGPUInstance, WGPUSurfaceDescriptor const* descriptor)
{
    // The chained struct's type shows which window system the surface was made for; 0 means that
    // nothing was chained.
    uint64_t const type = descriptor->nextInChain != nullptr ? uint64_t(descriptor->nextInChain->sType) : 0;
    Note("wgpuInstanceCreateSurface", {type});
    return Make<WGPUSurface>("wgpuInstanceCreateSurface", "surface");
}
FAKE_EXPORT void wgpuSurfaceConfigure(WGPUSurface, WGPUSurfaceConfiguration const* configuration)
{
    FakeWebGpu().lastConfiguration = *configuration;
    Note("wgpuSurfaceConfigure", {configuration->format, configuration->width, configuration->height});
}
// On success the two arrays belong to the caller until wgpuSurfaceCapabilitiesFreeMembers; if the
// read is set to fail, nothing is written or allocated. Fields not assigned here keep the caller's
// values, so the struct should start out zeroed.
FAKE_EXPORT WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface, WGPUAdapter, WGPUSurfaceCapabilities* capabilities)
{
    FakeWebGpuState& state = FakeWebGpu();
    if (!state.surfaceCapabilitiesRead)
        return WGPUStatus_Error;
    capabilities->usages = state.surfaceUsages;
    auto* formats = new WGPUTextureFormat[state.surfaceFormats.size() + 1];
    std::copy(state.surfaceFormats.begin(), state.surfaceFormats.end(), formats);
    capabilities->formatCount = state.surfaceFormats.size();
    capabilities->formats = formats;
    auto* modes = new WGPUPresentMode[state.surfacePresentModes.size() + 1];
    std::copy(state.surfacePresentModes.begin(), state.surfacePresentModes.end(), modes);
    capabilities->presentModeCount = state.surfacePresentModes.size();
    capabilities->presentModes = modes;
    return WGPUStatus_Success;
}
// Leaves the pointers in the struct as they are, so a second call on the same struct would delete
// the arrays twice.
FAKE_EXPORT void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities const* capabilities)
{
    delete[] capabilities->formats;
    delete[] capabilities->presentModes;
}
FAKE_EXPORT void wgpuSurfaceUnconfigure(WGPUSurface)
{
    Note("wgpuSurfaceUnconfigure");
}
// Status and texture are set independently. A test that picks a failing status still gets a live
// texture, which must be released to keep liveObjects level, unless nullFrom lists this entry
// point.
FAKE_EXPORT void wgpuSurfaceGetCurrentTexture(WGPUSurface, WGPUSurfaceTexture* texture)
{
    Note("wgpuSurfaceGetCurrentTexture");
    texture->status = FakeWebGpu().textureStatus;
    texture->texture = Make<WGPUTexture>("wgpuSurfaceGetCurrentTexture", "surface texture");
}
FAKE_EXPORT WGPUStatus wgpuSurfacePresent(WGPUSurface)
{
    Note("wgpuSurfacePresent");
    return WGPUStatus_Success;
}
FAKE_EXPORT void wgpuSurfaceRelease(WGPUSurface surface)
{
    Drop("wgpuSurfaceRelease", surface);
}
// Releasing a device counts as losing it: its callback is queued with the reason Destroyed and
// runs at the next wgpuInstanceProcessEvents. The userdata must therefore outlive the device until
// that call.
FAKE_EXPORT void wgpuDeviceRelease(WGPUDevice device)
{
    if (device != nullptr && Object(device)->lost.callback != nullptr)
    {
        // Has to be copied before Drop, which deletes the object that holds it.
        WGPUDeviceLostCallbackInfo const info = Object(device)->lost;
        FakeWebGpu().pending.push_back(
            [info]
            {
                info.callback(nullptr, WGPUDeviceLostReason_Destroyed, WGPUStringView{"destroyed", WGPU_STRLEN},
                              info.userdata1, info.userdata2);
            });
    }
    Drop("wgpuDeviceRelease", device);
}
FAKE_EXPORT void wgpuQueueSubmit(WGPUQueue, size_t count, WGPUCommandBuffer const*)
{
    Note("wgpuQueueSubmit", {count});
}
// Work counts as done at the next wgpuInstanceProcessEvents, whatever was submitted before. With
// holdWork set the callback goes to held instead, which lets a test act as if the GPU were still
// busy.
FAKE_EXPORT WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue, WGPUQueueWorkDoneCallbackInfo info)
{
    FakeWebGpuState& state = FakeWebGpu();
    Note("wgpuQueueOnSubmittedWorkDone");
    auto& queue = state.holdWork ? state.held : state.pending;
    queue.push_back(
        [info] {
            info.callback(WGPUQueueWorkDoneStatus_Success, WGPUStringView{nullptr, 0}, info.userdata1, info.userdata2);
        });
    return NoFuture();
}
FAKE_EXPORT void wgpuQueueRelease(WGPUQueue queue)
{
    Drop("wgpuQueueRelease", queue);
}
// Meant to be called twice: with null to learn the count, then with an array that has room for
// that many. The adapter list must not grow in between, because the second call fills as many
// slots as the list has then.
FAKE_EXPORT size_t wgpuInstanceEnumerateAdapters(WGPUInstance, WGPUInstanceEnumerateAdapterOptions const*,
                                                 WGPUAdapter* adapters)
{
    size_t const count = FakeWebGpu().adapters.size();
    if (adapters == nullptr)
        return count;
    for (size_t i = 0; i < count; ++i)
    {
        adapters[i] = Make<WGPUAdapter>("wgpuInstanceEnumerateAdapters", "adapter");
        // The index ties the handle to its setup. If nullFrom lists this entry point the slots
        // hold null, yet the returned count stays the same.
        if (adapters[i] != nullptr)
            Object(adapters[i])->adapterIndex = i;
    }
    return count;
}
FAKE_EXPORT WGPUBool wgpuDevicePoll(WGPUDevice, WGPUBool wait, WGPUSubmissionIndexValue const* index)
{
    // Non-blocking polls run a million times in some waits: count them only.
    if (wait == 0)
        ++FakeWebGpu().nonBlockingPolls;
    else
        Note("wgpuDevicePoll", {wait, index != nullptr ? *index : 0});
    // Answers at once, even for a waiting poll, and runs no callbacks; those still need
    // wgpuInstanceProcessEvents.
    return 1;
}
FAKE_EXPORT WGPUSubmissionIndexValue wgpuQueueSubmitForIndex(WGPUQueue, size_t count, WGPUCommandBuffer const*)
{
    // The first submission gets 1, so 0 is never handed out before the counter wraps. The counter
    // is outside FakeWebGpuState and runs on through the whole process, so tests should compare
    // indices with each other and not with fixed numbers.
    static WGPUSubmissionIndexValue next = 0;
    Note("wgpuQueueSubmitForIndex", {count});
    return ++next;
}
FAKE_EXPORT float wgpuQueueGetTimestampPeriod(WGPUQueue)
{
    // One nanosecond per tick, so raw timestamps and nanoseconds are the same number.
    return 1.0f;
}
#if !defined(OMIT_LOG_CALLBACK)
// Logs that a callback was set but does not keep it, so no log message ever reaches it.
FAKE_EXPORT void wgpuSetLogCallback(WGPULogCallback, void*)
{
    Note("wgpuSetLogCallback");
}
#endif
// Logs where the data goes and how long it is, but not the data. The compute and bundle versions
// do the same.
FAKE_EXPORT void wgpuRenderPassEncoderSetImmediates(WGPURenderPassEncoder, uint32_t offset, void const*, size_t size)
{
    Note("wgpuRenderPassEncoderSetImmediates", {offset, size});
}
FAKE_EXPORT void wgpuComputePassEncoderSetImmediates(WGPUComputePassEncoder, uint32_t offset, void const*, size_t size)
{
    Note("wgpuComputePassEncoderSetImmediates", {offset, size});
}
#if !defined(OMIT_BUNDLE_IMMEDIATES)
FAKE_EXPORT void wgpuRenderBundleEncoderSetImmediates(WGPURenderBundleEncoder, uint32_t offset, void const*,
                                                      size_t size)
{
    Note("wgpuRenderBundleEncoderSetImmediates", {offset, size});
}
#endif
