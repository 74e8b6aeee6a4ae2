/*
 * Describes the binary interface between the WebGPU back end and the library it loads: opaque
 * handles, enumerations with fixed values, plain records, and a macro list that yields one
 * function pointer type per entry point. Control runs from instance to adapter to device and
 * queue. Objects are created from descriptors passed by pointer, commands are recorded into
 * encoders, and finished command buffers go to the queue. Slow operations report back through
 * callback records. No compiler or linker step compares these declarations with the loaded
 * library, so field order, widths, enumerator values and parameter lists must agree with it
 * exactly.
 */
#pragma once
// The engine's own declarations of the WebGPU entry points, records and
// values the WebGPU back end uses. The implementation is opened at run time
// (see WebGpuApi.h) and nothing here is linked. Records that no built object
// fills yet are only declared.
#include <cstddef>
#include <cstdint>

extern "C" {

// Four bytes wide, unlike the usual one-byte C++ bool. Records and parameter lists depend on this
// width, so replacing it with bool would change what the library reads.
typedef uint32_t WGPUBool;
// Holds OR-ed usage, stage or mode bits. Buffer usage CopyDst with Vertex is 0x8 | 0x20 = 0x28. An
// integer is used in records because in C++ the OR of two such enumerators is an integer and does
// not convert back to the enumeration without a cast.
typedef uint64_t WGPUFlags;

// The Impl structs are not defined, so a handle can be stored, compared and passed on but not
// looked into. Each handle has a struct type of its own, which lets the compiler reject a texture
// passed where a buffer is expected. Each kind also has its own Release entry point in the list at
// the end, and the holder of a reference gives it back there.
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUComputePipelineImpl* WGPUComputePipeline;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPUComputePassEncoderImpl* WGPUComputePassEncoder;
typedef struct WGPURenderBundleEncoderImpl* WGPURenderBundleEncoder;
typedef struct WGPURenderBundleImpl* WGPURenderBundle;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
typedef struct WGPUSurfaceImpl* WGPUSurface;

// Strings are views; a length of all bits set means "up to the NUL".
#define WGPU_STRLEN SIZE_MAX
// Counts and limits with all bits set mean "undefined".
#define WGPU_LIMIT_U32_UNDEFINED UINT32_MAX
// The two widths are not interchangeable. UINT32_MAX stored in a 64-bit limit is the ordinary
// value 4294967295 and no longer means undefined.
#define WGPU_LIMIT_U64_UNDEFINED UINT64_MAX
// In a view descriptor this stands for the levels that remain after baseMipLevel: 9 levels with a
// base of 2 give a view of 7. The array layer count below works the same way from baseArrayLayer.
#define WGPU_MIP_LEVEL_COUNT_UNDEFINED UINT32_MAX
#define WGPU_ARRAY_LAYER_COUNT_UNDEFINED UINT32_MAX
// As a range size this means from the offset to the end of the buffer: 4096 bytes bound at offset
// 256 cover 3840.
#define WGPU_WHOLE_SIZE UINT64_MAX

// Does not own its text. Strings handed to a callback are valid only during that call and need not
// end in NUL, so use the length and copy what must be kept.
typedef struct WGPUStringView
{
    char const* data;
    size_t length;
} WGPUStringView;

// The fixed underlying type keeps the tag at four bytes, whatever the compiler would choose
// itself. The values are tags agreed with the library, not a running count, so a new one can't
// simply be numbered next in line.
typedef enum WGPUSType : uint32_t
{
    WGPUSType_SurfaceSourceXlibWindow = 0x00000006,
    WGPUSType_SurfaceSourceWaylandSurface = 0x00000007,
    WGPUSType_SurfaceSourceWindowsHWND = 0x00000008,
    WGPUSType_InstanceExtras = 0x00030004,
} WGPUSType;

// Header of an extension record. It is the first member of such a record, so its address is also
// the address of the whole record, and the library casts back after reading the tag. A null next
// ends the chain. For a Win32 window, the surface descriptor's nextInChain points at the chain
// member of a WGPUSurfaceSourceWindowsHWND.
typedef struct WGPUChainedStruct
{
    struct WGPUChainedStruct const* next;
    // Must name the record that contains this header. With a wrong tag the library would read the
    // memory after the header with another record's layout.
    WGPUSType sType;
} WGPUChainedStruct;

// Decides when the library may run a callback. With AllowProcessEvents it can run inside
// wgpuInstanceProcessEvents, so that call has to be made regularly or the result does not arrive.
// With AllowSpontaneous it can run at other moments and on other threads, so the callback must
// cope with that.
typedef enum WGPUCallbackMode : uint32_t
{
    WGPUCallbackMode_WaitAnyOnly = 1,
    WGPUCallbackMode_AllowProcessEvents = 2,
    WGPUCallbackMode_AllowSpontaneous = 3,
} WGPUCallbackMode;

// Identifies a pending asynchronous operation. The outcome itself comes through the callback, so
// dropping this value loses no result.
typedef struct WGPUFuture
{
    uint64_t id;
} WGPUFuture;

// Success is 1 and Error is 2, so both are true as a condition. Compare with WGPUStatus_Success
// instead of testing for non-zero.
typedef enum WGPUStatus : uint32_t
{
    WGPUStatus_Success = 1,
    WGPUStatus_Error = 2,
} WGPUStatus;

// Requested through requiredFeatures of the instance descriptor, before there is an adapter.
// Adapter and device features are a separate enumeration with numbers of its own.
typedef enum WGPUInstanceFeatureName : uint32_t
{
    WGPUInstanceFeatureName_TimedWaitAny = 1,
    WGPUInstanceFeatureName_ShaderSourceSPIRV = 2,
} WGPUInstanceFeatureName;

// Optional abilities of an adapter. A device has only those listed in its descriptor, and a
// request that lists one the adapter lacks fails, so ask wgpuAdapterHasFeature first.
typedef enum WGPUFeatureName : uint32_t
{
    WGPUFeatureName_DepthClipControl = 2,
    WGPUFeatureName_TextureCompressionBC = 4,
    WGPUFeatureName_TextureCompressionASTC = 7,
    WGPUFeatureName_TimestampQuery = 9,
    WGPUFeatureName_Float32Filterable = 14,
    // This value and the next are native extensions outside the WebGPU standard, which is why
    // their numbers lie far from the others.
    WGPUNativeFeature_PushConstants = 0x00030001,
    // Needed for wgpuCommandEncoderWriteTimestamp, which writes between passes. The plain
    // timestamp feature covers only the writes at the start and end of a pass.
    WGPUNativeFeature_TimestampQueryInsideEncoders = 0x00030024,
} WGPUFeatureName;

// Reports which graphics API an adapter runs on. These are plain numbers, not the selection bits
// of WGPUInstanceBackend: Vulkan is 6 here and 0x01 there, and a 6 used as selection bits would
// pick GL and Metal (0x02 | 0x04).
typedef enum WGPUBackendType : uint32_t
{
    WGPUBackendType_Undefined = 0,
    WGPUBackendType_Null = 1,
    WGPUBackendType_WebGPU = 2,
    WGPUBackendType_D3D11 = 3,
    WGPUBackendType_D3D12 = 4,
    WGPUBackendType_Metal = 5,
    WGPUBackendType_Vulkan = 6,
    WGPUBackendType_OpenGL = 7,
    WGPUBackendType_OpenGLES = 8,
} WGPUBackendType;

// Zero is not a named value, so a zero-filled info record that was not filled in successfully
// matches none of these kinds.
typedef enum WGPUAdapterType : uint32_t
{
    WGPUAdapterType_DiscreteGPU = 1,
    WGPUAdapterType_IntegratedGPU = 2,
    WGPUAdapterType_CPU = 3,
    WGPUAdapterType_Unknown = 4,
} WGPUAdapterType;

// Back-end selection bits of the instance extras.
typedef enum WGPUInstanceBackend : uint32_t
{
    // Each value is one bit, so several back ends can be allowed together: Vulkan with DX12 is
    // 0x01 | 0x08 = 0x09.
    WGPUInstanceBackend_Vulkan = 0x01,
    WGPUInstanceBackend_GL = 0x02,
    WGPUInstanceBackend_Metal = 0x04,
    WGPUInstanceBackend_DX12 = 0x08,
    WGPUInstanceBackend_DX11 = 0x10,
    WGPUInstanceBackend_BrowserWebGPU = 0x20,
} WGPUInstanceBackend;

// Extends WGPUInstanceDescriptor through its nextInChain, with chain.sType set to
// WGPUSType_InstanceExtras. On a 64-bit target the header takes 16 bytes including padding and the
// four integers take 16 more, so dxilPath starts at offset 32. A field added or dropped before it
// would move both paths.
typedef struct WGPUInstanceExtras
{
    WGPUChainedStruct chain;
    // OR of WGPUInstanceBackend bits, kept as an integer because a combination is usually not a
    // named enumerator.
    uint32_t backends;
    uint32_t flags;
    uint32_t dx12ShaderCompiler;
    uint32_t gles3MinorVersion;
    WGPUStringView dxilPath;
    WGPUStringView dxcPath;
} WGPUInstanceExtras;

typedef struct WGPUInstanceLimits WGPUInstanceLimits;

typedef struct WGPUInstanceDescriptor
{
    WGPUChainedStruct const* nextInChain;
    // Counts elements, not bytes, and describes the array in the field that follows. The other
    // count and pointer pairs in these records work the same way.
    size_t requiredFeatureCount;
    WGPUInstanceFeatureName const* requiredFeatures;
    WGPUInstanceLimits const* requiredLimits;
} WGPUInstanceDescriptor;

// Output of wgpuAdapterGetInfo. The four strings belong to the library and are given back with
// wgpuAdapterInfoFreeMembers, so copy any that are still needed before that call.
typedef struct WGPUAdapterInfo
{
    WGPUChainedStruct* nextInChain;
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType;
    WGPUAdapterType adapterType;
    uint32_t vendorID;
    uint32_t deviceID;
} WGPUAdapterInfo;

// Serves in both directions: wgpuAdapterGetLimits fills it with what the adapter can do, and
// requiredLimits of the device descriptor takes it as a request. In a request, the undefined value
// of the matching width asks for the default. Zero is a real value and does not.
typedef struct WGPULimits
{
    WGPUChainedStruct* nextInChain;
    uint32_t maxTextureDimension1D;
    uint32_t maxTextureDimension2D;
    uint32_t maxTextureDimension3D;
    uint32_t maxTextureArrayLayers;
    uint32_t maxBindGroups;
    uint32_t maxBindingsPerBindGroup;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout;
    uint32_t maxSampledTexturesPerShaderStage;
    uint32_t maxSamplersPerShaderStage;
    uint32_t maxStorageBuffersPerShaderStage;
    uint32_t maxStorageTexturesPerShaderStage;
    uint32_t maxUniformBuffersPerShaderStage;
    // This field, the next one and maxBufferSize are 64 bits wide and take
    // WGPU_LIMIT_U64_UNDEFINED. The other limits here are 32 bits wide.
    uint64_t maxUniformBufferBindingSize;
    uint64_t maxStorageBufferBindingSize;
    // For the two alignments smaller is better, the reverse of the max limits. Offsets must be
    // multiples of them. With an alignment of 256, blocks of 80 bytes sit 256 apart, so the third
    // one starts at 512.
    uint32_t minUniformBufferOffsetAlignment;
    uint32_t minStorageBufferOffsetAlignment;
    uint32_t maxVertexBuffers;
    uint64_t maxBufferSize;
    uint32_t maxVertexAttributes;
    uint32_t maxVertexBufferArrayStride;
    uint32_t maxInterStageShaderVariables;
    uint32_t maxColorAttachments;
    uint32_t maxColorAttachmentBytesPerSample;
    uint32_t maxComputeWorkgroupStorageSize;
    // Bounds the product of the three workgroup sizes, in addition to the limit on each axis. With
    // a limit of 256, a group of 16x16x1 fits, while 32x16x1 has 512 invocations and does not,
    // even if 32 is allowed on X.
    uint32_t maxComputeInvocationsPerWorkgroup;
    uint32_t maxComputeWorkgroupSizeX;
    uint32_t maxComputeWorkgroupSizeY;
    uint32_t maxComputeWorkgroupSizeZ;
    // Bounds each of the three group counts of a dispatch separately, not their product.
    uint32_t maxComputeWorkgroupsPerDimension;
    // Bytes available to the SetImmediates calls. The immediateSize of a pipeline layout may not
    // exceed what the device was granted here.
    uint32_t maxImmediateSize;
} WGPULimits;

// Output of wgpuAdapterGetFeatures. The array belongs to the library until
// wgpuSupportedFeaturesFreeMembers returns it. It may contain numbers that have no enumerator in
// WGPUFeatureName, so code that walks it has to tolerate unknown values.
typedef struct WGPUSupportedFeatures
{
    size_t featureCount;
    WGPUFeatureName const* features;
} WGPUSupportedFeatures;

// Only Success comes with a usable device. In the other cases the message carries the explanation.
typedef enum WGPURequestDeviceStatus : uint32_t
{
    WGPURequestDeviceStatus_Success = 1,
    WGPURequestDeviceStatus_CallbackCancelled = 2,
    WGPURequestDeviceStatus_Error = 3,
} WGPURequestDeviceStatus;

// Destroyed reports a device that the program itself ended, so it is expected at shutdown.
// FailedCreation belongs to a device request that failed, so the lost callback can run for a
// device the program did not receive.
typedef enum WGPUDeviceLostReason : uint32_t
{
    WGPUDeviceLostReason_Unknown = 1,
    WGPUDeviceLostReason_Destroyed = 2,
    WGPUDeviceLostReason_CallbackCancelled = 3,
    WGPUDeviceLostReason_FailedCreation = 4,
} WGPUDeviceLostReason;

// WebGPU does not return these from the call that caused them. A create call with a bad descriptor
// can still hand back a non-null handle, and the error arrives through the uncaptured error
// callback, so a null check alone does not prove success.
typedef enum WGPUErrorType : uint32_t
{
    WGPUErrorType_NoError = 1,
    WGPUErrorType_Validation = 2,
    WGPUErrorType_OutOfMemory = 3,
    WGPUErrorType_Internal = 4,
    WGPUErrorType_Unknown = 5,
} WGPUErrorType;

// On success the receiver holds the device reference and gives it back later with
// wgpuDeviceRelease. Both user data pointers come back as they were stored in the callback record.
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                          void* userdata1, void* userdata2);
// Takes a pointer to the handle, where the request callback above takes the handle itself. The
// handle is lent for the call, so do not release it here.
typedef void (*WGPUDeviceLostCallback)(WGPUDevice const* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                       void* userdata1, void* userdata2);
// Can run many times during a device's life, once per uncaptured error, whereas the request
// callback reports a single outcome.
typedef void (*WGPUUncapturedErrorCallback)(WGPUDevice const* device, WGPUErrorType type, WGPUStringView message,
                                            void* userdata1, void* userdata2);

// Passed by value, so the record itself may be a temporary. Whatever the user data points at must
// stay alive until the callback has run.
typedef struct WGPURequestDeviceCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestDeviceCallback callback;
    void* userdata1;
    void* userdata2;
} WGPURequestDeviceCallbackInfo;

// Stored in the device descriptor instead of being passed to a call. The loss may come at any
// point in the device's life, so the user data has to last as long as the device.
typedef struct WGPUDeviceLostCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUCallbackMode mode;
    WGPUDeviceLostCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUDeviceLostCallbackInfo;

// The one callback record here without a mode field. Copying the layout of its neighbours would
// put the callback pointer at the wrong offset.
typedef struct WGPUUncapturedErrorCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUUncapturedErrorCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUUncapturedErrorCallbackInfo;

// Has no options besides the label. It sits by value inside the device descriptor, and the queue
// itself is fetched afterwards with wgpuDeviceGetQueue.
typedef struct WGPUQueueDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPUQueueDescriptor;

// Bundles what must be fixed before the device exists: features, limits, and the loss and error
// callbacks. Setting the callbacks here means that errors from the first calls on the device are
// reported too.
typedef struct WGPUDeviceDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    size_t requiredFeatureCount;
    WGPUFeatureName const* requiredFeatures;
    // Null asks for WebGPU's default limits, not for the adapter's best. Larger buffers or more
    // bindings than the defaults must be requested here even if the adapter supports them.
    WGPULimits const* requiredLimits;
    WGPUQueueDescriptor defaultQueue;
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
} WGPUDeviceDescriptor;

// Window surfaces.
typedef struct WGPUSurfaceSourceXlibWindow
{
    // The header comes first so that a surface descriptor can chain to this record.
    WGPUChainedStruct chain;
    void* display;
    // An X11 window is a numeric ID, not a pointer, hence the integer beside the display pointer.
    uint64_t window;
} WGPUSurfaceSourceXlibWindow;

// Both pointers are untyped, which keeps the Wayland headers out of this one. The display and
// surface must outlive the WebGPU surface made from them.
typedef struct WGPUSurfaceSourceWaylandSurface
{
    WGPUChainedStruct chain;
    void* display;
    void* surface;
} WGPUSurfaceSourceWaylandSurface;

// Carries the module and window handles as plain pointers, so no Windows header is needed here.
// The window has to exist for as long as the surface does.
typedef struct WGPUSurfaceSourceWindowsHWND
{
    WGPUChainedStruct chain;
    void* hinstance;
    void* hwnd;
} WGPUSurfaceSourceWindowsHWND;

// Names no window itself. The chain must lead to one of the three window records above, whose tag
// tells the library which window system it is dealing with.
typedef struct WGPUSurfaceDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPUSurfaceDescriptor;

// Buffers.
typedef enum WGPUBufferUsage : uint64_t
{
    // WebGPU lets MapRead combine only with CopyDst, and MapWrite only with CopySrc. Reading back
    // a storage buffer therefore takes two buffers: one with Storage and CopySrc (0x84), copied
    // into one with MapRead and CopyDst (0x9).
    WGPUBufferUsage_None = 0x0,
    WGPUBufferUsage_MapRead = 0x1,
    WGPUBufferUsage_MapWrite = 0x2,
    WGPUBufferUsage_CopySrc = 0x4,
    WGPUBufferUsage_CopyDst = 0x8,
    WGPUBufferUsage_Index = 0x10,
    WGPUBufferUsage_Vertex = 0x20,
    WGPUBufferUsage_Uniform = 0x40,
    WGPUBufferUsage_Storage = 0x80,
    WGPUBufferUsage_Indirect = 0x100,
    // Required on the buffer that wgpuCommandEncoderResolveQuerySet writes to. Such a buffer can't
    // also be MapRead, so reading results on the CPU needs a further copy.
    WGPUBufferUsage_QueryResolve = 0x200,
} WGPUBufferUsage;

typedef struct WGPUBufferDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUFlags usage;
    uint64_t size;
    // When set, the buffer starts out mapped even without a map usage. Its size must then be a
    // multiple of 4, and it has to be unmapped before the queue may use it.
    WGPUBool mappedAtCreation;
} WGPUBufferDescriptor;

// Passed to wgpuBufferMapAsync as flags. Read needs a buffer created with MapRead, and Write needs
// one created with MapWrite.
typedef enum WGPUMapMode : uint64_t
{
    WGPUMapMode_None = 0x0,
    WGPUMapMode_Read = 0x1,
    WGPUMapMode_Write = 0x2,
} WGPUMapMode;

// The mapped range may be fetched only after Success. Aborted means that the mapping was called
// off, for instance because the buffer was unmapped while the request was pending.
typedef enum WGPUMapAsyncStatus : uint32_t
{
    WGPUMapAsyncStatus_Success = 1,
    WGPUMapAsyncStatus_CallbackCancelled = 2,
    WGPUMapAsyncStatus_Error = 3,
    WGPUMapAsyncStatus_Aborted = 4,
} WGPUMapAsyncStatus;

typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                      void* userdata2);

// Reading back takes a fixed order: call wgpuBufferMapAsync, let events be processed until the
// callback reports Success, read through wgpuBufferGetConstMappedRange, then call wgpuBufferUnmap.
// The pointer is dead after the unmap, and until then the buffer can't be used in a submission.
typedef struct WGPUBufferMapCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUCallbackMode mode;
    WGPUBufferMapCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUBufferMapCallbackInfo;

// Textures and views. Formats are numbered as the engine's own TextureFormat
// where the names agree.
typedef uint32_t WGPUTextureFormat;
// In a view descriptor it means the texture's own format, and in a render bundle's
// depthStencilFormat it means that there is no depth-stencil attachment.
#define WGPUTextureFormat_Undefined 0u

// These bits differ from the buffer bits, yet both travel as WGPUFlags, so the compiler does not
// notice a mix-up. Buffer CopySrc is 0x4, which means TextureBinding here.
typedef enum WGPUTextureUsage : uint64_t
{
    WGPUTextureUsage_None = 0x0,
    WGPUTextureUsage_CopySrc = 0x1,
    WGPUTextureUsage_CopyDst = 0x2,
    WGPUTextureUsage_TextureBinding = 0x4,
    WGPUTextureUsage_StorageBinding = 0x8,
    WGPUTextureUsage_RenderAttachment = 0x10,
} WGPUTextureUsage;

// Arrays and cube maps are 2D textures with several layers. How the layers are read is chosen by
// the view, not here.
typedef enum WGPUTextureDimension : uint32_t
{
    WGPUTextureDimension_Undefined = 0,
    WGPUTextureDimension_1D = 1,
    WGPUTextureDimension_2D = 2,
    WGPUTextureDimension_3D = 3,
} WGPUTextureDimension;

// Not numbered like the texture dimension: 3D is 3 there and 6 here, while 3 here means a 2D
// array. Convert by name, not by casting the number.
typedef enum WGPUTextureViewDimension : uint32_t
{
    WGPUTextureViewDimension_Undefined = 0,
    WGPUTextureViewDimension_1D = 1,
    WGPUTextureViewDimension_2D = 2,
    WGPUTextureViewDimension_2DArray = 3,
    WGPUTextureViewDimension_Cube = 4,
    WGPUTextureViewDimension_CubeArray = 5,
    WGPUTextureViewDimension_3D = 6,
} WGPUTextureViewDimension;

// Sampling or copying a texture that has both depth and stencil needs one aspect picked, since All
// covers both at once.
typedef enum WGPUTextureAspect : uint32_t
{
    WGPUTextureAspect_Undefined = 0,
    WGPUTextureAspect_All = 1,
    WGPUTextureAspect_StencilOnly = 2,
    WGPUTextureAspect_DepthOnly = 3,
} WGPUTextureAspect;

// The third number is a depth for 3D textures and a layer count for the others. A plain 2D texture
// has 1 there, not 0, and a cube map of 512 texels is 512x512x6.
typedef struct WGPUExtent3D
{
    uint32_t width;
    uint32_t height;
    uint32_t depthOrArrayLayers;
} WGPUExtent3D;

typedef struct WGPUTextureDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUFlags usage;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    WGPUTextureFormat format;
    // At least 1. A full chain goes down to 1x1, driven by the larger side: 256x64 has 9 levels.
    uint32_t mipLevelCount;
    uint32_t sampleCount;
    // Lists the additional formats that views of this texture may use. The texture's own format
    // needs no entry.
    size_t viewFormatCount;
    WGPUTextureFormat const* viewFormats;
} WGPUTextureDescriptor;

// Selects a range of levels and layers and how to interpret them. A zero-filled descriptor asks
// for zero levels and zero layers. To take whatever remains, set the two counts to their undefined
// values.
typedef struct WGPUTextureViewDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUTextureFormat format;
    WGPUTextureViewDimension dimension;
    uint32_t baseMipLevel;
    uint32_t mipLevelCount;
    uint32_t baseArrayLayer;
    uint32_t arrayLayerCount;
    WGPUTextureAspect aspect;
    // Zero takes over the usage of the texture. A non-zero value may only narrow it.
    WGPUFlags usage;
} WGPUTextureViewDescriptor;

// Samplers.
typedef enum WGPUAddressMode : uint32_t
{
    // Falls back to ClampToEdge, so a zero-filled sampler descriptor does not repeat the texture.
    WGPUAddressMode_Undefined = 0,
    WGPUAddressMode_ClampToEdge = 1,
    WGPUAddressMode_Repeat = 2,
    WGPUAddressMode_MirrorRepeat = 3,
} WGPUAddressMode;

typedef enum WGPUFilterMode : uint32_t
{
    // Falls back to Nearest, as does the mipmap filter below.
    WGPUFilterMode_Undefined = 0,
    WGPUFilterMode_Nearest = 1,
    WGPUFilterMode_Linear = 2,
} WGPUFilterMode;

// Chooses between reading one mip level and blending two. It has a type of its own despite equal
// numbers, so the compiler rejects a texel filter assigned to a mipmap field.
typedef enum WGPUMipmapFilterMode : uint32_t
{
    WGPUMipmapFilterMode_Undefined = 0,
    WGPUMipmapFilterMode_Nearest = 1,
    WGPUMipmapFilterMode_Linear = 2,
} WGPUMipmapFilterMode;

// Undefined (0) is "no comparison"; the rest follow the engine's
// CompareFunction plus one.
typedef enum WGPUCompareFunction : uint32_t
{
    // In a sampler, any other value makes it a comparison sampler, which then needs a Comparison
    // binding in the layout.
    WGPUCompareFunction_Undefined = 0,
    WGPUCompareFunction_Never = 1,
    WGPUCompareFunction_Less = 2,
    WGPUCompareFunction_Equal = 3,
    WGPUCompareFunction_LessEqual = 4,
    WGPUCompareFunction_Greater = 5,
    WGPUCompareFunction_NotEqual = 6,
    WGPUCompareFunction_GreaterEqual = 7,
    WGPUCompareFunction_Always = 8,
} WGPUCompareFunction;

typedef struct WGPUSamplerDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUAddressMode addressModeU;
    WGPUAddressMode addressModeV;
    WGPUAddressMode addressModeW;
    WGPUFilterMode magFilter;
    WGPUFilterMode minFilter;
    WGPUMipmapFilterMode mipmapFilter;
    // The range must be ordered, with the minimum not above the maximum. With both at zero,
    // sampling is pinned to the view's first mip level, so a sampler meant for mipmaps must raise
    // the maximum.
    float lodMinClamp;
    float lodMaxClamp;
    WGPUCompareFunction compare;
    // WebGPU expects at least 1, which means no anisotropy. Values above 1 require the
    // magnification, minification and mipmap filters all to be linear.
    uint16_t maxAnisotropy;
} WGPUSamplerDescriptor;

// Bind group layouts, bind groups and pipeline layouts.
typedef enum WGPUShaderStage : uint64_t
{
    // Visibility combines these bits: a binding read by both the vertex and the fragment stage has
    // 0x1 | 0x2 = 0x3.
    WGPUShaderStage_None = 0x0,
    WGPUShaderStage_Vertex = 0x1,
    WGPUShaderStage_Fragment = 0x2,
    WGPUShaderStage_Compute = 0x4,
} WGPUShaderStage;

// Zero and Undefined differ here. A zero-filled part of a layout entry says that the binding is
// not a buffer, while Undefined says that it is one and takes the default, Uniform. The sampler,
// texture and storage texture enumerations below follow the same scheme.
typedef enum WGPUBufferBindingType : uint32_t
{
    WGPUBufferBindingType_BindingNotUsed = 0,
    WGPUBufferBindingType_Undefined = 1,
    WGPUBufferBindingType_Uniform = 2,
    WGPUBufferBindingType_Storage = 3,
    WGPUBufferBindingType_ReadOnlyStorage = 4,
} WGPUBufferBindingType;

// Must agree with the sampler bound later: a sampler with linear filtering doesn't fit
// NonFiltering, and one with a compare function fits only Comparison.
typedef enum WGPUSamplerBindingType : uint32_t
{
    WGPUSamplerBindingType_BindingNotUsed = 0,
    WGPUSamplerBindingType_Undefined = 1,
    WGPUSamplerBindingType_Filtering = 2,
    WGPUSamplerBindingType_NonFiltering = 3,
    WGPUSamplerBindingType_Comparison = 4,
} WGPUSamplerBindingType;

// 32-bit float formats count as UnfilterableFloat unless the device was created with the
// Float32Filterable feature, and then they may be bound as Float.
typedef enum WGPUTextureSampleType : uint32_t
{
    WGPUTextureSampleType_BindingNotUsed = 0,
    WGPUTextureSampleType_Undefined = 1,
    WGPUTextureSampleType_Float = 2,
    WGPUTextureSampleType_UnfilterableFloat = 3,
    WGPUTextureSampleType_Depth = 4,
    WGPUTextureSampleType_Sint = 5,
    WGPUTextureSampleType_Uint = 6,
} WGPUTextureSampleType;

typedef enum WGPUStorageTextureAccess : uint32_t
{
    WGPUStorageTextureAccess_BindingNotUsed = 0,
    WGPUStorageTextureAccess_Undefined = 1,
    WGPUStorageTextureAccess_WriteOnly = 2,
    WGPUStorageTextureAccess_ReadOnly = 3,
    WGPUStorageTextureAccess_ReadWrite = 4,
} WGPUStorageTextureAccess;

typedef struct WGPUBufferBindingLayout
{
    WGPUChainedStruct const* nextInChain;
    WGPUBufferBindingType type;
    // When set, wgpu...SetBindGroup calls supply one extra offset for this binding. One bind group
    // can then serve many blocks of the same buffer.
    WGPUBool hasDynamicOffset;
    // Zero leaves the size check to draw or dispatch time. A real minimum lets it be made once,
    // when the bind group is created.
    uint64_t minBindingSize;
} WGPUBufferBindingLayout;

typedef struct WGPUSamplerBindingLayout
{
    WGPUChainedStruct const* nextInChain;
    WGPUSamplerBindingType type;
} WGPUSamplerBindingLayout;

typedef struct WGPUTextureBindingLayout
{
    WGPUChainedStruct const* nextInChain;
    WGPUTextureSampleType sampleType;
    WGPUTextureViewDimension viewDimension;
    // A multisampled binding must use the 2D view dimension and can't be sampled with filtering.
    WGPUBool multisampled;
} WGPUTextureBindingLayout;

typedef struct WGPUStorageTextureBindingLayout
{
    WGPUChainedStruct const* nextInChain;
    WGPUStorageTextureAccess access;
    WGPUTextureFormat format;
    WGPUTextureViewDimension viewDimension;
} WGPUStorageTextureBindingLayout;

// Describes one binding slot. Only one of the four layouts at the end may be in use. Zero-filling
// the entry and then setting the type of that one leaves the other three at BindingNotUsed.
typedef struct WGPUBindGroupLayoutEntry
{
    WGPUChainedStruct const* nextInChain;
    uint32_t binding;
    WGPUFlags visibility;
    uint32_t bindingArraySize;
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
} WGPUBindGroupLayoutEntry;

typedef struct WGPUBindGroupLayoutDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    size_t entryCount;
    WGPUBindGroupLayoutEntry const* entries;
} WGPUBindGroupLayoutDescriptor;

// Fills one slot of a layout with the same binding number. Set the buffer, the sampler or the
// texture view and leave the other two null. Offset and size matter only for buffers.
typedef struct WGPUBindGroupEntry
{
    WGPUChainedStruct const* nextInChain;
    uint32_t binding;
    WGPUBuffer buffer;
    uint64_t offset;
    // WGPU_WHOLE_SIZE takes the rest of the buffer, so 1024 bytes at offset 256 give 768. For a
    // binding with a dynamic offset give the block's real size instead, because a range that
    // already reaches the end leaves no room for an offset above zero.
    uint64_t size;
    WGPUSampler sampler;
    WGPUTextureView textureView;
} WGPUBindGroupEntry;

// The entries must match the layout one for one: the same number of them, the same binding numbers
// and the same kinds.
typedef struct WGPUBindGroupDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUBindGroupLayout layout;
    size_t entryCount;
    WGPUBindGroupEntry const* entries;
} WGPUBindGroupDescriptor;

typedef struct WGPUPipelineLayoutDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    size_t bindGroupLayoutCount;
    // The position in this array is the group index used in shaders and in the SetBindGroup calls,
    // so reordering it changes what each index refers to.
    WGPUBindGroupLayout const* bindGroupLayouts;
    // In bytes, and shared by the stages. It sets how far the SetImmediates calls may write for
    // pipelines that use this layout.
    uint32_t immediateSize;
} WGPUPipelineLayoutDescriptor;

// Query sets.
typedef enum WGPUQueryType : uint32_t
{
    WGPUQueryType_Occlusion = 1,
    WGPUQueryType_Timestamp = 2,
} WGPUQueryType;

// Results stay inside the set until they are resolved into a buffer as 64-bit values, so 16
// queries need 128 bytes. The Timestamp type requires the TimestampQuery feature on the device.
typedef struct WGPUQuerySetDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUQueryType type;
    uint32_t count;
} WGPUQuerySetDescriptor;

// Adapters are always enumerated; the request is only loaded.
typedef struct WGPURequestAdapterCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUCallbackMode mode;
    // Occupies the width of a function pointer so that the record, which is passed by value, keeps
    // its size. The signature has no parameters and so can't deliver an adapter.
    void (*callback)(void);
    void* userdata1;
    void* userdata2;
} WGPURequestAdapterCallbackInfo;

// Shader modules and pipelines.
typedef enum WGPUSTypeSources : uint32_t
{
    // These tags belong in the sType field, but they are a separate enumeration. C++ does not
    // convert one enumeration to another implicitly, so storing them there takes a cast to
    // WGPUSType.
    WGPUSType_ShaderSourceSPIRV = 0x00000001,
    WGPUSType_ShaderSourceWGSL = 0x00000002,
} WGPUSTypeSources;

typedef struct WGPUShaderSourceSPIRV
{
    WGPUChainedStruct chain;
    // Counted in 32-bit words, not bytes: a module of 1024 bytes has a codeSize of 256.
    uint32_t codeSize;
    uint32_t const* code;
} WGPUShaderSourceSPIRV;

// The source text is a view, so it needs no NUL if its length is given.
typedef struct WGPUShaderSourceWGSL
{
    WGPUChainedStruct chain;
    WGPUStringView code;
} WGPUShaderSourceWGSL;

// Holds no code itself. Its chain must point at the SPIR-V or the WGSL record above.
typedef struct WGPUShaderModuleDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPUShaderModuleDescriptor;

typedef struct WGPUConstantEntry WGPUConstantEntry;

// Vertex formats follow the engine's VertexFormat plus one (0 undefined).
typedef uint32_t WGPUVertexFormat;

typedef enum WGPUVertexStepMode : uint32_t
{
    // Vertex moves to the next element for each vertex, and Instance for each instance.
    WGPUVertexStepMode_Undefined = 0,
    WGPUVertexStepMode_Vertex = 1,
    WGPUVertexStepMode_Instance = 2,
} WGPUVertexStepMode;

// The offset counts bytes from the start of one element, and shaderLocation must equal the
// location of the input in the vertex shader.
typedef struct WGPUVertexAttribute
{
    WGPUChainedStruct const* nextInChain;
    WGPUVertexFormat format;
    uint64_t offset;
    uint32_t shaderLocation;
} WGPUVertexAttribute;

// The position of this record in the vertex state's array is the slot number used by
// SetVertexBuffer. With a position of three floats at offset 0, a normal of three floats at 12 and
// a texture coordinate of two floats at 24, the stride is 32.
typedef struct WGPUVertexBufferLayout
{
    WGPUChainedStruct const* nextInChain;
    WGPUVertexStepMode stepMode;
    uint64_t arrayStride;
    size_t attributeCount;
    WGPUVertexAttribute const* attributes;
} WGPUVertexBufferLayout;

typedef struct WGPUVertexState
{
    WGPUChainedStruct const* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
    size_t bufferCount;
    WGPUVertexBufferLayout const* buffers;
} WGPUVertexState;

// Strips and lists differ in their index rules: with a strip, the pipeline also has to know the
// index format if draws are indexed.
typedef enum WGPUPrimitiveTopology : uint32_t
{
    WGPUPrimitiveTopology_Undefined = 0,
    WGPUPrimitiveTopology_PointList = 1,
    WGPUPrimitiveTopology_LineList = 2,
    WGPUPrimitiveTopology_LineStrip = 3,
    WGPUPrimitiveTopology_TriangleList = 4,
    WGPUPrimitiveTopology_TriangleStrip = 5,
} WGPUPrimitiveTopology;

typedef enum WGPUIndexFormat : uint32_t
{
    // Valid only where no index format applies, such as stripIndexFormat of a list topology.
    // Setting an index buffer needs one of the two real formats.
    WGPUIndexFormat_Undefined = 0,
    WGPUIndexFormat_Uint16 = 1,
    WGPUIndexFormat_Uint32 = 2,
} WGPUIndexFormat;

typedef enum WGPUFrontFace : uint32_t
{
    // Falls back to CCW, and the undefined cull mode falls back to None, so a zero-filled
    // primitive state culls nothing.
    WGPUFrontFace_Undefined = 0,
    WGPUFrontFace_CCW = 1,
    WGPUFrontFace_CW = 2,
} WGPUFrontFace;

typedef enum WGPUCullMode : uint32_t
{
    WGPUCullMode_Undefined = 0,
    WGPUCullMode_None = 1,
    WGPUCullMode_Front = 2,
    WGPUCullMode_Back = 3,
} WGPUCullMode;

typedef struct WGPUPrimitiveState
{
    WGPUChainedStruct const* nextInChain;
    WGPUPrimitiveTopology topology;
    // Belongs to the pipeline because it decides which index restarts a strip: 0xFFFF for 16-bit
    // indices and 0xFFFFFFFF for 32-bit ones. It must stay undefined for list topologies.
    WGPUIndexFormat stripIndexFormat;
    WGPUFrontFace frontFace;
    WGPUCullMode cullMode;
    // Allowed only if the device was created with the DepthClipControl feature.
    WGPUBool unclippedDepth;
} WGPUPrimitiveState;

// Stencil operations follow the engine's StencilOperation plus one.
typedef uint32_t WGPUStencilOperation;

// failOp runs if the stencil test fails, depthFailOp if it passes but the depth test fails, and
// passOp if both pass.
typedef struct WGPUStencilFaceState
{
    WGPUCompareFunction compare;
    WGPUStencilOperation failOp;
    WGPUStencilOperation depthFailOp;
    WGPUStencilOperation passOp;
} WGPUStencilFaceState;

// Undefined is 2, not 0. A zero-filled record therefore says False outright, and a test for
// non-zero would take Undefined for True.
typedef enum WGPUOptionalBool : uint32_t
{
    WGPUOptionalBool_False = 0,
    WGPUOptionalBool_True = 1,
    WGPUOptionalBool_Undefined = 2,
} WGPUOptionalBool;

typedef struct WGPUDepthStencilState
{
    WGPUChainedStruct const* nextInChain;
    // Must equal the format of the depth-stencil attachment of the passes in which this pipeline
    // is used.
    WGPUTextureFormat format;
    WGPUOptionalBool depthWriteEnabled;
    WGPUCompareFunction depthCompare;
    WGPUStencilFaceState stencilFront;
    WGPUStencilFaceState stencilBack;
    // Applied to both the reference and the stored value before they are compared. With a mask of
    // 0x0F, a reference of 0x35 equals a stored 0x25, because both leave 0x05. A mask of zero
    // makes them equal in all cases.
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    // A whole number of depth steps, and it may be negative. The slope scale adds an amount that
    // grows with the steepness of the triangle, and the clamp bounds the sum.
    int32_t depthBias;
    float depthBiasSlopeScale;
    float depthBiasClamp;
} WGPUDepthStencilState;

// The count must match the sample count of the pass's attachments, with 1 for ordinary rendering.
typedef struct WGPUMultisampleState
{
    WGPUChainedStruct const* nextInChain;
    uint32_t count;
    // One bit per sample. Zero would discard all samples and draw nothing, so the neutral value is
    // all bits set.
    uint32_t mask;
    WGPUBool alphaToCoverageEnabled;
} WGPUMultisampleState;

// Blend factors follow the engine's BlendFactor plus one, operations its
// BlendOperation plus one.
typedef uint32_t WGPUBlendFactor;
typedef uint32_t WGPUBlendOperation;

typedef struct WGPUBlendComponent
{
    WGPUBlendOperation operation;
    WGPUBlendFactor srcFactor;
    WGPUBlendFactor dstFactor;
} WGPUBlendComponent;

typedef struct WGPUBlendState
{
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
} WGPUBlendState;

typedef struct WGPUColorTargetState
{
    WGPUChainedStruct const* nextInChain;
    WGPUTextureFormat format;
    // Null turns blending off, and the shader's output replaces the stored colour.
    WGPUBlendState const* blend;
    // A bit per colour channel. Zero is a valid mask that writes nothing, so a zero-filled target
    // stays unchanged without an error.
    WGPUFlags writeMask;
} WGPUColorTargetState;

typedef struct WGPUFragmentState
{
    WGPUChainedStruct const* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
    size_t targetCount;
    WGPUColorTargetState const* targets;
} WGPUFragmentState;

// Collects the state that is fixed for a pipeline's lifetime. The target formats, depth format and
// sample count must fit the pass or render bundle in which it is later set, otherwise the draw is
// rejected.
typedef struct WGPURenderPipelineDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    // Null for pipelines used in passes that have no depth-stencil attachment.
    WGPUDepthStencilState const* depthStencil;
    WGPUMultisampleState multisample;
    // A pointer, while the vertex state is embedded, because the fragment stage is optional. Null
    // gives a pipeline that writes only depth or stencil.
    WGPUFragmentState const* fragment;
} WGPURenderPipelineDescriptor;

typedef struct WGPUComputeState
{
    WGPUChainedStruct const* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
} WGPUComputeState;

// Needs only a layout and one shader stage, since a compute pass has no attachments to agree with.
typedef struct WGPUComputePipelineDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUComputeState compute;
} WGPUComputePipelineDescriptor;

// Command encoders, passes and copies.
typedef struct WGPUCommandEncoderDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPUCommandEncoderDescriptor;

// Used by wgpuCommandEncoderFinish, which ends recording. The encoder accepts no further commands
// after that, and the resulting command buffer can be submitted only once.
typedef struct WGPUCommandBufferDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPUCommandBufferDescriptor;

// Undefined is for the depth or stencil half of an attachment that is read-only or does not exist
// in the format. A colour attachment in use needs Load or Clear.
typedef enum WGPULoadOp : uint32_t
{
    WGPULoadOp_Undefined = 0,
    WGPULoadOp_Load = 1,
    WGPULoadOp_Clear = 2,
} WGPULoadOp;

// Discard suits contents that are not needed after the pass, such as multisampled colour that has
// already been resolved.
typedef enum WGPUStoreOp : uint32_t
{
    WGPUStoreOp_Undefined = 0,
    WGPUStoreOp_Store = 1,
    WGPUStoreOp_Discard = 2,
} WGPUStoreOp;

// Must be set in colour attachments whose view is not 3D. A zero-filled depthSlice names slice 0
// and is rejected for a 2D view.
#define WGPU_DEPTH_SLICE_UNDEFINED UINT32_MAX

// Double precision can hold any 32-bit integer exactly, so the same record can clear integer and
// float targets.
typedef struct WGPUColor
{
    double r;
    double g;
    double b;
    double a;
} WGPUColor;

typedef struct WGPURenderPassColorAttachment
{
    WGPUChainedStruct const* nextInChain;
    WGPUTextureView view;
    uint32_t depthSlice;
    // Single-sampled view that receives the averaged samples at the end of the pass. Set it only
    // if view is multisampled, and use the same format and size.
    WGPUTextureView resolveTarget;
    WGPULoadOp loadOp;
    WGPUStoreOp storeOp;
    WGPUColor clearValue;
} WGPURenderPassColorAttachment;

// Depth and stencil are loaded, cleared and stored separately. For a half marked read-only, or one
// that the format lacks, leave both of its operations undefined.
typedef struct WGPURenderPassDepthStencilAttachment
{
    WGPUChainedStruct const* nextInChain;
    WGPUTextureView view;
    WGPULoadOp depthLoadOp;
    WGPUStoreOp depthStoreOp;
    // Must lie between 0 and 1 when the depth is cleared.
    float depthClearValue;
    WGPUBool depthReadOnly;
    WGPULoadOp stencilLoadOp;
    WGPUStoreOp stencilStoreOp;
    uint32_t stencilClearValue;
    WGPUBool stencilReadOnly;
} WGPURenderPassDepthStencilAttachment;

// Both indices must lie below the set's count and must differ, since each names the query that
// receives one timestamp.
typedef struct WGPUPassTimestampWrites
{
    WGPUChainedStruct const* nextInChain;
    WGPUQuerySet querySet;
    uint32_t beginningOfPassWriteIndex;
    uint32_t endOfPassWriteIndex;
} WGPUPassTimestampWrites;

typedef struct WGPURenderPassDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    // The index of an attachment is also the fragment output location and the index of the
    // pipeline's colour target. All attachments of a pass must share one size and sample count.
    size_t colorAttachmentCount;
    WGPURenderPassColorAttachment const* colorAttachments;
    WGPURenderPassDepthStencilAttachment const* depthStencilAttachment;
    // May be null, but then the pass can't begin occlusion queries. The index given to
    // wgpuRenderPassEncoderBeginOcclusionQuery refers to this set.
    WGPUQuerySet occlusionQuerySet;
    WGPUPassTimestampWrites const* timestampWrites;
} WGPURenderPassDescriptor;

typedef struct WGPUComputePassDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    WGPUPassTimestampWrites const* timestampWrites;
} WGPUComputePassDescriptor;

typedef struct WGPUOrigin3D
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
} WGPUOrigin3D;

// Names one mip level and a starting corner. For arrays and cube maps origin.z is the first layer,
// and for 3D textures it is the first depth slice.
typedef struct WGPUTexelCopyTextureInfo
{
    WGPUTexture texture;
    uint32_t mipLevel;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect;
} WGPUTexelCopyTextureInfo;

typedef struct WGPUTexelCopyBufferLayout
{
    uint64_t offset;
    // For copies recorded in a command encoder this must be a multiple of 256. A row of 100 RGBA8
    // texels is 400 bytes and so takes 512. wgpuQueueWriteTexture does not have this rule and
    // accepts tightly packed rows.
    uint32_t bytesPerRow;
    // Counts rows of blocks, not of texels: an image 64 texels high in a format with 4x4 blocks
    // has 16.
    uint32_t rowsPerImage;
} WGPUTexelCopyBufferLayout;

typedef struct WGPUTexelCopyBufferInfo
{
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer;
} WGPUTexelCopyBufferInfo;

// Render bundles.
typedef struct WGPURenderBundleEncoderDescriptor
{
    // A bundle is recorded outside a pass, so the formats and sample count below have to state in
    // advance which passes it will fit. They must equal those of the pass that executes it.
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
    size_t colorFormatCount;
    WGPUTextureFormat const* colorFormats;
    WGPUTextureFormat depthStencilFormat;
    uint32_t sampleCount;
    // Promises that the bundle does not write depth, which it must do to run in a pass whose depth
    // is read-only. The stencil flag does the same for stencil.
    WGPUBool depthReadOnly;
    WGPUBool stencilReadOnly;
} WGPURenderBundleEncoderDescriptor;

// Used when recording of a bundle ends. Executing bundles clears the pipeline, bind groups and
// buffers set on the pass, so they must be set again before a direct draw.
typedef struct WGPURenderBundleDescriptor
{
    WGPUChainedStruct const* nextInChain;
    WGPUStringView label;
} WGPURenderBundleDescriptor;

// Submission.
typedef enum WGPUQueueWorkDoneStatus : uint32_t
{
    WGPUQueueWorkDoneStatus_Success = 1,
    WGPUQueueWorkDoneStatus_CallbackCancelled = 2,
    WGPUQueueWorkDoneStatus_Error = 3,
} WGPUQueueWorkDoneStatus;

typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata1,
                                          void* userdata2);

// The callback covers the work submitted before it was registered. Register it after the
// submission it is meant to track, and keep the user data alive until it runs.
typedef struct WGPUQueueWorkDoneCallbackInfo
{
    WGPUChainedStruct const* nextInChain;
    WGPUCallbackMode mode;
    WGPUQueueWorkDoneCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUQueueWorkDoneCallbackInfo;

// Returned by wgpuQueueSubmitForIndex and passed by pointer to wgpuDevicePoll, which can then wait
// for that submission instead of for all of them.
typedef uint64_t WGPUSubmissionIndexValue;

// Surfaces.
typedef enum WGPUPresentMode : uint32_t
{
    // Fifo is the mode that every surface supports. Check the others against the surface's
    // capabilities before using them.
    WGPUPresentMode_Undefined = 0,
    WGPUPresentMode_Fifo = 1,
    WGPUPresentMode_FifoRelaxed = 2,
    WGPUPresentMode_Immediate = 3,
    WGPUPresentMode_Mailbox = 4,
} WGPUPresentMode;

typedef enum WGPUCompositeAlphaMode : uint32_t
{
    WGPUCompositeAlphaMode_Auto = 0,
    WGPUCompositeAlphaMode_Opaque = 1,
} WGPUCompositeAlphaMode;

// Must be applied before the first texture is acquired and again when the window changes size.
// Width and height have to be above zero, so a minimised window can't be configured.
typedef struct WGPUSurfaceConfiguration
{
    WGPUChainedStruct const* nextInChain;
    WGPUDevice device;
    WGPUTextureFormat format;
    WGPUFlags usage;
    uint32_t width;
    uint32_t height;
    size_t viewFormatCount;
    WGPUTextureFormat const* viewFormats;
    WGPUCompositeAlphaMode alphaMode;
    WGPUPresentMode presentMode;
} WGPUSurfaceConfiguration;

// Output of wgpuSurfaceGetCapabilities for one pair of surface and adapter. The three arrays
// belong to the library and stop being valid once the members are freed.
typedef struct WGPUSurfaceCapabilities
{
    WGPUChainedStruct* nextInChain;
    WGPUFlags usages;
    size_t formatCount;
    WGPUTextureFormat const* formats;
    size_t presentModeCount;
    WGPUPresentMode const* presentModes;
    size_t alphaModeCount;
    WGPUCompositeAlphaMode const* alphaModes;
} WGPUSurfaceCapabilities;

// Both success values deliver a texture, so testing for SuccessOptimal alone would drop usable
// frames. Outdated and Lost call for configuring the surface again, while after a Timeout a later
// attempt may succeed.
typedef enum WGPUSurfaceGetCurrentTextureStatus : uint32_t
{
    WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 1,
    WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 2,
    WGPUSurfaceGetCurrentTextureStatus_Timeout = 3,
    WGPUSurfaceGetCurrentTextureStatus_Outdated = 4,
    WGPUSurfaceGetCurrentTextureStatus_Lost = 5,
    WGPUSurfaceGetCurrentTextureStatus_Error = 6,
} WGPUSurfaceGetCurrentTextureStatus;

// Check the status before touching the texture. The caller holds a reference to the acquired
// texture and releases it once the frame has been presented.
typedef struct WGPUSurfaceTexture
{
    WGPUChainedStruct* nextInChain;
    WGPUTexture texture;
    WGPUSurfaceGetCurrentTextureStatus status;
} WGPUSurfaceTexture;

typedef struct WGPURequestAdapterOptions WGPURequestAdapterOptions;
// Null applies no filter. wgpuInstanceEnumerateAdapters returns the number of adapters and is
// usually called twice: first with a null array to learn the count, then with an array of that
// size.
typedef struct WGPUInstanceEnumerateAdapterOptions WGPUInstanceEnumerateAdapterOptions;
typedef uint32_t WGPULogLevel;
// Has one user data pointer, unlike the other callbacks, which have two. wgpuSetLogCallback takes
// no instance, so the setting is not tied to one.
typedef void (*WGPULogCallback)(WGPULogLevel level, WGPUStringView message, void* userdata);

} // extern "C"

// One pointer type per entry point, named after it.
#define QUORAVEL_WGPU_ENTRY_POINTS(X)                                                                                    \
    X(wgpuCreateInstance, WGPUInstance, (WGPUInstanceDescriptor const*))                                             \
    X(wgpuInstanceRelease, void, (WGPUInstance))                                                                     \
    X(wgpuInstanceProcessEvents, void, (WGPUInstance))                                                               \
    X(wgpuInstanceRequestAdapter, WGPUFuture,                                                                        \
      (WGPUInstance, WGPURequestAdapterOptions const*, WGPURequestAdapterCallbackInfo))                              \
    X(wgpuAdapterGetInfo, WGPUStatus, (WGPUAdapter, WGPUAdapterInfo*))                                               \
    X(wgpuAdapterInfoFreeMembers, void, (WGPUAdapterInfo))                                                           \
    X(wgpuAdapterGetLimits, WGPUStatus, (WGPUAdapter, WGPULimits*))                                                  \
    X(wgpuAdapterGetFeatures, void, (WGPUAdapter, WGPUSupportedFeatures*))                                           \
    X(wgpuSupportedFeaturesFreeMembers, void, (WGPUSupportedFeatures))                                               \
    X(wgpuAdapterRequestDevice, WGPUFuture,                                                                          \
      (WGPUAdapter, WGPUDeviceDescriptor const*, WGPURequestDeviceCallbackInfo))                                     \
    X(wgpuAdapterRelease, void, (WGPUAdapter))                                                                       \
    X(wgpuDeviceGetQueue, WGPUQueue, (WGPUDevice))                                                                   \
    X(wgpuDeviceCreateBuffer, WGPUBuffer, (WGPUDevice, WGPUBufferDescriptor const*))                                 \
    X(wgpuBufferMapAsync, WGPUFuture, (WGPUBuffer, WGPUFlags, size_t, size_t, WGPUBufferMapCallbackInfo))   \
    X(wgpuBufferGetConstMappedRange, void const*, (WGPUBuffer, size_t, size_t))                                      \
    X(wgpuBufferUnmap, void, (WGPUBuffer))                                                                           \
    X(wgpuBufferRelease, void, (WGPUBuffer))                                                                         \
    X(wgpuQueueWriteBuffer, void, (WGPUQueue, WGPUBuffer, uint64_t, void const*, size_t))                            \
    X(wgpuQueueWriteTexture, void,                                                                                   \
      (WGPUQueue, WGPUTexelCopyTextureInfo const*, void const*, size_t, WGPUTexelCopyBufferLayout const*,            \
       WGPUExtent3D const*))                                                                                         \
    X(wgpuDeviceCreateTexture, WGPUTexture, (WGPUDevice, WGPUTextureDescriptor const*))                              \
    X(wgpuTextureRelease, void, (WGPUTexture))                                                                       \
    X(wgpuTextureGetWidth, uint32_t, (WGPUTexture))                                                                  \
    X(wgpuTextureGetHeight, uint32_t, (WGPUTexture))                                                                 \
    X(wgpuTextureCreateView, WGPUTextureView, (WGPUTexture, WGPUTextureViewDescriptor const*))                       \
    X(wgpuTextureViewRelease, void, (WGPUTextureView))                                                               \
    X(wgpuDeviceCreateSampler, WGPUSampler, (WGPUDevice, WGPUSamplerDescriptor const*))                              \
    X(wgpuSamplerRelease, void, (WGPUSampler))                                                                       \
    X(wgpuDeviceCreateShaderModule, WGPUShaderModule, (WGPUDevice, WGPUShaderModuleDescriptor const*))               \
    X(wgpuShaderModuleRelease, void, (WGPUShaderModule))                                                             \
    X(wgpuAdapterHasFeature, WGPUBool, (WGPUAdapter, WGPUFeatureName))                                               \
    X(wgpuDeviceCreateBindGroupLayout, WGPUBindGroupLayout, (WGPUDevice, WGPUBindGroupLayoutDescriptor const*))      \
    X(wgpuBindGroupLayoutRelease, void, (WGPUBindGroupLayout))                                                       \
    X(wgpuDeviceCreateBindGroup, WGPUBindGroup, (WGPUDevice, WGPUBindGroupDescriptor const*))                        \
    X(wgpuBindGroupRelease, void, (WGPUBindGroup))                                                                   \
    X(wgpuDeviceCreatePipelineLayout, WGPUPipelineLayout, (WGPUDevice, WGPUPipelineLayoutDescriptor const*))         \
    X(wgpuPipelineLayoutRelease, void, (WGPUPipelineLayout))                                                         \
    X(wgpuDeviceCreateRenderPipeline, WGPURenderPipeline, (WGPUDevice, WGPURenderPipelineDescriptor const*))         \
    X(wgpuRenderPipelineRelease, void, (WGPURenderPipeline))                                                         \
    X(wgpuDeviceCreateComputePipeline, WGPUComputePipeline, (WGPUDevice, WGPUComputePipelineDescriptor const*))      \
    X(wgpuComputePipelineRelease, void, (WGPUComputePipeline))                                                       \
    X(wgpuDeviceCreateCommandEncoder, WGPUCommandEncoder, (WGPUDevice, WGPUCommandEncoderDescriptor const*))         \
    X(wgpuCommandEncoderBeginRenderPass, WGPURenderPassEncoder, (WGPUCommandEncoder, WGPURenderPassDescriptor const*)) \
    X(wgpuCommandEncoderBeginComputePass, WGPUComputePassEncoder,                                                    \
      (WGPUCommandEncoder, WGPUComputePassDescriptor const*))                                                        \
    X(wgpuCommandEncoderCopyBufferToBuffer, void, (WGPUCommandEncoder, WGPUBuffer, uint64_t, WGPUBuffer, uint64_t, uint64_t)) \
    X(wgpuCommandEncoderCopyBufferToTexture, void,                                                                   \
      (WGPUCommandEncoder, WGPUTexelCopyBufferInfo const*, WGPUTexelCopyTextureInfo const*, WGPUExtent3D const*))    \
    X(wgpuCommandEncoderCopyTextureToBuffer, void,                                                                   \
      (WGPUCommandEncoder, WGPUTexelCopyTextureInfo const*, WGPUTexelCopyBufferInfo const*, WGPUExtent3D const*))    \
    X(wgpuCommandEncoderCopyTextureToTexture, void,                                                                  \
      (WGPUCommandEncoder, WGPUTexelCopyTextureInfo const*, WGPUTexelCopyTextureInfo const*, WGPUExtent3D const*))   \
    X(wgpuCommandEncoderWriteTimestamp, void, (WGPUCommandEncoder, WGPUQuerySet, uint32_t))                          \
    X(wgpuCommandEncoderResolveQuerySet, void,                                                                       \
      (WGPUCommandEncoder, WGPUQuerySet, uint32_t, uint32_t, WGPUBuffer, uint64_t))                                  \
    X(wgpuCommandEncoderPushDebugGroup, void, (WGPUCommandEncoder, WGPUStringView))                                  \
    X(wgpuCommandEncoderPopDebugGroup, void, (WGPUCommandEncoder))                                                   \
    X(wgpuCommandEncoderInsertDebugMarker, void, (WGPUCommandEncoder, WGPUStringView))                               \
    X(wgpuCommandEncoderFinish, WGPUCommandBuffer, (WGPUCommandEncoder, WGPUCommandBufferDescriptor const*))         \
    X(wgpuCommandEncoderRelease, void, (WGPUCommandEncoder))                                                         \
    X(wgpuCommandBufferRelease, void, (WGPUCommandBuffer))                                                           \
    X(wgpuRenderPassEncoderSetPipeline, void, (WGPURenderPassEncoder, WGPURenderPipeline))                           \
    X(wgpuRenderPassEncoderSetBindGroup, void,                                                                       \
      (WGPURenderPassEncoder, uint32_t, WGPUBindGroup, size_t, uint32_t const*))                                     \
    X(wgpuRenderPassEncoderSetVertexBuffer, void, (WGPURenderPassEncoder, uint32_t, WGPUBuffer, uint64_t, uint64_t)) \
    X(wgpuRenderPassEncoderSetIndexBuffer, void,                                                                     \
      (WGPURenderPassEncoder, WGPUBuffer, WGPUIndexFormat, uint64_t, uint64_t))                                      \
    X(wgpuRenderPassEncoderSetViewport, void, (WGPURenderPassEncoder, float, float, float, float, float, float))     \
    X(wgpuRenderPassEncoderSetScissorRect, void, (WGPURenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t))    \
    X(wgpuRenderPassEncoderSetBlendConstant, void, (WGPURenderPassEncoder, WGPUColor const*))                             \
    X(wgpuRenderPassEncoderSetStencilReference, void, (WGPURenderPassEncoder, uint32_t))                             \
    X(wgpuRenderPassEncoderDraw, void, (WGPURenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t))              \
    X(wgpuRenderPassEncoderDrawIndexed, void,                                                                        \
      (WGPURenderPassEncoder, uint32_t, uint32_t, uint32_t, int32_t, uint32_t))                                      \
    X(wgpuRenderPassEncoderDrawIndirect, void, (WGPURenderPassEncoder, WGPUBuffer, uint64_t))                        \
    X(wgpuRenderPassEncoderDrawIndexedIndirect, void, (WGPURenderPassEncoder, WGPUBuffer, uint64_t))                 \
    X(wgpuRenderPassEncoderExecuteBundles, void, (WGPURenderPassEncoder, size_t, WGPURenderBundle const*))           \
    X(wgpuRenderPassEncoderBeginOcclusionQuery, void, (WGPURenderPassEncoder, uint32_t))                             \
    X(wgpuRenderPassEncoderEndOcclusionQuery, void, (WGPURenderPassEncoder))                                         \
    X(wgpuRenderPassEncoderEnd, void, (WGPURenderPassEncoder))                                                       \
    X(wgpuRenderPassEncoderRelease, void, (WGPURenderPassEncoder))                                                   \
    X(wgpuComputePassEncoderSetPipeline, void, (WGPUComputePassEncoder, WGPUComputePipeline))                        \
    X(wgpuComputePassEncoderSetBindGroup, void,                                                                      \
      (WGPUComputePassEncoder, uint32_t, WGPUBindGroup, size_t, uint32_t const*))                                    \
    X(wgpuComputePassEncoderDispatchWorkgroups, void, (WGPUComputePassEncoder, uint32_t, uint32_t, uint32_t))        \
    X(wgpuComputePassEncoderDispatchWorkgroupsIndirect, void, (WGPUComputePassEncoder, WGPUBuffer, uint64_t))        \
    X(wgpuComputePassEncoderEnd, void, (WGPUComputePassEncoder))                                                     \
    X(wgpuComputePassEncoderRelease, void, (WGPUComputePassEncoder))                                                 \
    X(wgpuDeviceCreateRenderBundleEncoder, WGPURenderBundleEncoder,                                                  \
      (WGPUDevice, WGPURenderBundleEncoderDescriptor const*))                                                        \
    X(wgpuRenderBundleEncoderSetPipeline, void, (WGPURenderBundleEncoder, WGPURenderPipeline))                       \
    X(wgpuRenderBundleEncoderSetBindGroup, void,                                                                     \
      (WGPURenderBundleEncoder, uint32_t, WGPUBindGroup, size_t, uint32_t const*))                                   \
    X(wgpuRenderBundleEncoderSetVertexBuffer, void,                                                                  \
      (WGPURenderBundleEncoder, uint32_t, WGPUBuffer, uint64_t, uint64_t))                                           \
    X(wgpuRenderBundleEncoderSetIndexBuffer, void,                                                                   \
      (WGPURenderBundleEncoder, WGPUBuffer, WGPUIndexFormat, uint64_t, uint64_t))                                    \
    X(wgpuRenderBundleEncoderDraw, void, (WGPURenderBundleEncoder, uint32_t, uint32_t, uint32_t, uint32_t))          \
    X(wgpuRenderBundleEncoderDrawIndexed, void,                                                                      \
      (WGPURenderBundleEncoder, uint32_t, uint32_t, uint32_t, int32_t, uint32_t))                                    \
    X(wgpuRenderBundleEncoderDrawIndirect, void, (WGPURenderBundleEncoder, WGPUBuffer, uint64_t))                    \
    X(wgpuRenderBundleEncoderDrawIndexedIndirect, void, (WGPURenderBundleEncoder, WGPUBuffer, uint64_t))             \
    X(wgpuRenderBundleEncoderFinish, WGPURenderBundle, (WGPURenderBundleEncoder, WGPURenderBundleDescriptor const*)) \
    X(wgpuRenderBundleEncoderRelease, void, (WGPURenderBundleEncoder))                                               \
    X(wgpuRenderBundleRelease, void, (WGPURenderBundle))                                                             \
    X(wgpuDeviceCreateQuerySet, WGPUQuerySet, (WGPUDevice, WGPUQuerySetDescriptor const*))                           \
    X(wgpuQuerySetRelease, void, (WGPUQuerySet))                                                                     \
    X(wgpuInstanceCreateSurface, WGPUSurface, (WGPUInstance, WGPUSurfaceDescriptor const*))                          \
    X(wgpuSurfaceConfigure, void, (WGPUSurface, WGPUSurfaceConfiguration const*))                                    \
    X(wgpuSurfaceGetCapabilities, WGPUStatus, (WGPUSurface, WGPUAdapter, WGPUSurfaceCapabilities*))                  \
    X(wgpuSurfaceCapabilitiesFreeMembers, void, (WGPUSurfaceCapabilities const*))                                    \
    X(wgpuSurfaceUnconfigure, void, (WGPUSurface))                                                                   \
    X(wgpuSurfaceGetCurrentTexture, void, (WGPUSurface, WGPUSurfaceTexture*))                                        \
    X(wgpuSurfacePresent, WGPUStatus, (WGPUSurface))                                                                 \
    X(wgpuSurfaceRelease, void, (WGPUSurface))                                                                       \
    X(wgpuDeviceRelease, void, (WGPUDevice))                                                                         \
    X(wgpuQueueSubmit, void, (WGPUQueue, size_t, WGPUCommandBuffer const*))                                          \
    X(wgpuQueueOnSubmittedWorkDone, WGPUFuture, (WGPUQueue, WGPUQueueWorkDoneCallbackInfo))                   \
    X(wgpuQueueRelease, void, (WGPUQueue))                                                                           \
    X(wgpuInstanceEnumerateAdapters, size_t, (WGPUInstance, WGPUInstanceEnumerateAdapterOptions const*, WGPUAdapter*)) \
    X(wgpuDevicePoll, WGPUBool, (WGPUDevice, WGPUBool, WGPUSubmissionIndexValue const*))                             \
    X(wgpuQueueSubmitForIndex, WGPUSubmissionIndexValue, (WGPUQueue, size_t, WGPUCommandBuffer const*))              \
    X(wgpuQueueGetTimestampPeriod, float, (WGPUQueue))                                                               \
    X(wgpuSetLogCallback, void, (WGPULogCallback, void*))                                                            \
    X(wgpuRenderPassEncoderSetImmediates, void, (WGPURenderPassEncoder, uint32_t, void const*, size_t))            \
    X(wgpuComputePassEncoderSetImmediates, void, (WGPUComputePassEncoder, uint32_t, void const*, size_t))          \
    X(wgpuRenderBundleEncoderSetImmediates, void, (WGPURenderBundleEncoder, uint32_t, void const*, size_t))

// The parameter list carries its own parentheses, so its commas don't split the macro arguments.
// The entry for wgpuBufferUnmap becomes: typedef void(*PFN_wgpuBufferUnmap) (WGPUBuffer); and the
// macro supplies the semicolon.
#define QUORAVEL_WGPU_POINTER_TYPE(name, result, params) typedef result(*PFN_##name) params;
extern "C" {
// Expanded inside extern "C" so that the pointer types have C linkage like the functions they
// point to. The helper macro is dropped afterwards, but the list stays defined, so code that
// includes this header can expand it again with a macro of its own and stay in step with these
// types.
QUORAVEL_WGPU_ENTRY_POINTS(QUORAVEL_WGPU_POINTER_TYPE)
}
#undef QUORAVEL_WGPU_POINTER_TYPE
