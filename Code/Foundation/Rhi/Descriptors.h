#pragma once
// Formats, enumerations and the description records GPU objects are made from.
//
// Descriptions own nothing: they point at other GPU objects and view caller
// memory, and are read only during the call that takes them. The numeric
// values of the enumerators are fixed; back ends and stored data rely on them.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::rhi
{

using core::f32;
using core::i32;
using core::Optional;
using core::Span;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

class AccelStruct;
class BindGroupLayout;
class Buffer;
class PipelineCache;
class PipelineLayout;
class QuerySet;
class ShaderModule;
class Texture;
class TextureView;
class Sampler;

// Bit-set operators for the flag enumerations.
#define FOUNDATION_RHI_FLAGS(Type)                                                                                     \
    constexpr Type operator|(Type a, Type b) noexcept                                                                  \
    {                                                                                                                  \
        return Type(u32(a) | u32(b));                                                                                  \
    }                                                                                                                  \
    constexpr Type operator&(Type a, Type b) noexcept                                                                  \
    {                                                                                                                  \
        return Type(u32(a) & u32(b));                                                                                  \
    }                                                                                                                  \
    constexpr Type operator~(Type a) noexcept                                                                          \
    {                                                                                                                  \
        return Type(~u32(a));                                                                                          \
    }                                                                                                                  \
    constexpr Type& operator|=(Type& a, Type b) noexcept                                                               \
    {                                                                                                                  \
        return a = a | b;                                                                                              \
    }                                                                                                                  \
    constexpr Type& operator&=(Type& a, Type b) noexcept                                                               \
    {                                                                                                                  \
        return a = a & b;                                                                                              \
    }                                                                                                                  \
    constexpr bool HasAny(Type value, Type bits) noexcept                                                              \
    {                                                                                                                  \
        return (u32(value) & u32(bits)) != 0;                                                                          \
    }

enum class TextureFormat : u32
{
    Undefined = 0,
    R8Unorm = 1,
    R8Snorm = 2,
    R8Uint = 3,
    R8Sint = 4,
    R16Uint = 5,
    R16Sint = 6,
    R16Float = 7,
    RG8Unorm = 8,
    RG8Snorm = 9,
    RG8Uint = 10,
    RG8Sint = 11,
    R32Uint = 12,
    R32Sint = 13,
    R32Float = 14,
    RG16Uint = 15,
    RG16Sint = 16,
    RG16Float = 17,
    RGBA8Unorm = 18,
    RGBA8UnormSrgb = 19,
    RGBA8Snorm = 20,
    RGBA8Uint = 21,
    RGBA8Sint = 22,
    BGRA8Unorm = 23,
    BGRA8UnormSrgb = 24,
    RGB10A2Unorm = 25,
    RGB10A2Uint = 26,
    RG11B10Ufloat = 27,
    RGB9E5Ufloat = 28,
    RG32Uint = 29,
    RG32Sint = 30,
    RG32Float = 31,
    RGBA16Uint = 32,
    RGBA16Sint = 33,
    RGBA16Float = 34,
    RGBA16Unorm = 35,
    RGBA16Snorm = 36,
    RGBA32Uint = 37,
    RGBA32Sint = 38,
    RGBA32Float = 39,
    Depth16Unorm = 40,
    Depth24Plus = 41,
    Depth24PlusStencil8 = 42,
    Depth32Float = 43,
    Depth32FloatStencil8 = 44,
    Stencil8 = 45,
    BC1RGBAUnorm = 46,
    BC1RGBAUnormSrgb = 47,
    BC2RGBAUnorm = 48,
    BC2RGBAUnormSrgb = 49,
    BC3RGBAUnorm = 50,
    BC3RGBAUnormSrgb = 51,
    BC4RUnorm = 52,
    BC4RSnorm = 53,
    BC5RGUnorm = 54,
    BC5RGSnorm = 55,
    BC6HRGBUfloat = 56,
    BC6HRGBFloat = 57,
    BC7RGBAUnorm = 58,
    BC7RGBAUnormSrgb = 59,
    ASTC4x4Unorm = 60,
    ASTC4x4UnormSrgb = 61,
    ASTC5x5Unorm = 62,
    ASTC5x5UnormSrgb = 63,
    ASTC6x6Unorm = 64,
    ASTC6x6UnormSrgb = 65,
    ASTC8x8Unorm = 66,
    ASTC8x8UnormSrgb = 67,
};

// One past the last format value.
inline constexpr u32 kTextureFormatCount = 68;

// What copies and size estimates need to know of a format. Uncompressed
// formats are blocks of 1x1 texels; `Undefined` and values out of range are
// all zero.
struct FormatInfo
{
    u32 bytesPerBlock = 0;
    u32 blockWidth = 0;
    u32 blockHeight = 0;
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
    bool srgb = false;
};

FormatInfo GetFormatInfo(TextureFormat format) noexcept;
// Bytes per texel, or per block for compressed formats; 0 for `Undefined`.
u32 FormatBytesPerBlock(TextureFormat format) noexcept;
bool IsCompressedFormat(TextureFormat format) noexcept;
bool HasDepthAspect(TextureFormat format) noexcept;
bool HasStencilAspect(TextureFormat format) noexcept;
bool IsSrgbFormat(TextureFormat format) noexcept;
// The other member of the sRGB/UNORM pair, `Undefined` when the format has none.
TextureFormat SrgbUnormTwin(TextureFormat format) noexcept;

enum class TextureDimension : u32
{
    D1 = 0,
    D2 = 1,
    D3 = 2,
};

// Values above 6 are read as D2.
enum class TextureViewDimension : u32
{
    D1 = 0,
    D1Array = 1,
    D2 = 2,
    D2Array = 3,
    Cube = 4,
    CubeArray = 5,
    D3 = 6,
};

enum class TextureAspect : u32
{
    // Colour, or whichever of depth and stencil the format has.
    All = 0,
    DepthOnly = 1,
    StencilOnly = 2,
};

enum class TextureUsage : u32
{
    None = 0,
    CopySrc = 0x1,
    CopyDst = 0x2,
    Sampled = 0x4,
    Storage = 0x8,
    RenderTarget = 0x10,
    DepthStencil = 0x20,
    InputAttachment = 0x40,
};
FOUNDATION_RHI_FLAGS(TextureUsage)

enum class BufferUsage : u32
{
    None = 0,
    CopySrc = 0x1,
    CopyDst = 0x2,
    Vertex = 0x4,
    Index = 0x8,
    Uniform = 0x10,
    Storage = 0x20,
    StorageRead = 0x40,
    Indirect = 0x80,
    AccelStructInput = 0x100,
    ShaderBindingTable = 0x200,
    AccelStructScratch = 0x400,
};
FOUNDATION_RHI_FLAGS(BufferUsage)

enum class MemoryLocation : u32
{
    // Device-local; the CPU cannot map it.
    GpuOnly = 0,
    // Host-visible and coherent, mapped for the buffer's whole life.
    CpuToGpu = 1,
    // Host-visible and cached, mapped for its whole life (read-back).
    GpuToCpu = 2,
    // Device-local when possible, else host-visible coherent memory.
    GpuPreferred = 3,
};

enum class ShaderStage : u32
{
    None = 0,
    Vertex = 0x1,
    Fragment = 0x2,
    Compute = 0x4,
    Mesh = 0x8,
    Task = 0x10,
    RayGen = 0x20,
    ClosestHit = 0x40,
    Miss = 0x80,
    AnyHit = 0x100,
    Intersection = 0x200,
    Callable = 0x400,
};
FOUNDATION_RHI_FLAGS(ShaderStage)

enum class BindingType : u32
{
    UniformBuffer = 0,
    ReadOnlyStorageBuffer = 1,
    StorageBuffer = 2,
    SampledTexture = 3,
    ReadOnlyStorageTexture = 4,
    StorageTexture = 5,
    Sampler = 6,
    ComparisonSampler = 7,
    BindlessTextures = 8,
    BindlessSamplers = 9,
    BindlessStorageBuffers = 10,
    BindlessStorageTextures = 11,
    AccelStruct = 12,
};

enum class TextureSampleType : u32
{
    Float = 0,
    UnfilterableFloat = 1,
    Depth = 2,
    Uint = 3,
    Sint = 4,
};

// Any non-zero value means Linear.
enum class FilterMode : u32
{
    Nearest = 0,
    Linear = 1,
};
enum class MipmapFilterMode : u32
{
    Nearest = 0,
    Linear = 1,
};

// Other values mean Repeat.
enum class AddressMode : u32
{
    Repeat = 0,
    MirrorRepeat = 1,
    ClampToEdge = 2,
    ClampToBorder = 3,
};

enum class BorderColor : u32
{
    TransparentBlack = 0,
    OpaqueBlack = 1,
    OpaqueWhite = 2,
};

// Other values mean Never.
enum class CompareFunction : u32
{
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

// Other values mean TriangleList.
enum class PrimitiveTopology : u32
{
    PointList = 0,
    LineList = 1,
    LineStrip = 2,
    TriangleList = 3,
    TriangleStrip = 4,
};

enum class FrontFace : u32
{
    CounterClockwise = 0,
    Clockwise = 1,
};

enum class CullMode : u32
{
    None = 0,
    Front = 1,
    Back = 2,
};

// Any non-zero value means Wireframe.
enum class FillMode : u32
{
    Solid = 0,
    Wireframe = 1,
};

// Any non-zero value means Uint32.
enum class IndexFormat : u32
{
    Uint16 = 0,
    Uint32 = 1,
};

enum class VertexStepMode : u32
{
    Vertex = 0,
    Instance = 1,
};

// Thirty values; there is deliberately no "undefined" member.
enum class VertexFormat : u32
{
    Uint8x2 = 0,
    Uint8x4 = 1,
    Sint8x2 = 2,
    Sint8x4 = 3,
    Unorm8x2 = 4,
    Unorm8x4 = 5,
    Snorm8x2 = 6,
    Snorm8x4 = 7,
    Uint16x2 = 8,
    Uint16x4 = 9,
    Sint16x2 = 10,
    Sint16x4 = 11,
    Unorm16x2 = 12,
    Unorm16x4 = 13,
    Snorm16x2 = 14,
    Snorm16x4 = 15,
    Float16x2 = 16,
    Float16x4 = 17,
    Float32 = 18,
    Float32x2 = 19,
    Float32x3 = 20,
    Float32x4 = 21,
    Uint32 = 22,
    Uint32x2 = 23,
    Uint32x3 = 24,
    Uint32x4 = 25,
    Sint32 = 26,
    Sint32x2 = 27,
    Sint32x3 = 28,
    Sint32x4 = 29,
};

// Other values mean Zero.
enum class BlendFactor : u32
{
    Zero = 0,
    One = 1,
    Src = 2,
    OneMinusSrc = 3,
    SrcAlpha = 4,
    OneMinusSrcAlpha = 5,
    Dst = 6,
    OneMinusDst = 7,
    DstAlpha = 8,
    OneMinusDstAlpha = 9,
    SrcAlphaSaturated = 10,
    Constant = 11,
    OneMinusConstant = 12,
};

// Other values mean Add.
enum class BlendOperation : u32
{
    Add = 0,
    Subtract = 1,
    ReverseSubtract = 2,
    Min = 3,
    Max = 4,
};

// Other values mean Keep.
enum class StencilOperation : u32
{
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementClamp = 3,
    DecrementClamp = 4,
    Invert = 5,
    IncrementWrap = 6,
    DecrementWrap = 7,
};

// Only the low four bits count.
enum class ColorWriteMask : u32
{
    None = 0,
    Red = 0x1,
    Green = 0x2,
    Blue = 0x4,
    Alpha = 0x8,
    All = 0xF,
};
FOUNDATION_RHI_FLAGS(ColorWriteMask)

enum class LoadOp : u32
{
    Load = 0,
    Clear = 1,
    DontCare = 2,
};

enum class StoreOp : u32
{
    Store = 0,
    Discard = 1,
};

enum class QueueType : u32
{
    Graphics = 0,
    Compute = 1,
    Transfer = 2,
};

enum class QueryType : u32
{
    Timestamp = 0,
    Occlusion = 1,
    PipelineStatistics = 2,
};

// Other values mean Fifo.
enum class PresentMode : u32
{
    Immediate = 0,
    Mailbox = 1,
    Fifo = 2,
    FifoRelaxed = 3,
};

enum class SurfacePlatform : u32
{
    Unknown = 0,
    Win32 = 1,
    X11 = 2,
    Wayland = 3,
    Cocoa = 4,
};

// Any non-zero value means BottomLevel.
enum class AccelStructType : u32
{
    TopLevel = 0,
    BottomLevel = 1,
};

enum class RayTracingShaderGroupType : u32
{
    General = 0,
    TrianglesHitGroup = 1,
    ProceduralHitGroup = 2,
};

// Bits may combine (a buffer that is vertex and index data). Shaders may
// write only in General and ShaderWrite.
enum class ResourceState : u32
{
    // No previous use; the contents may be discarded.
    Undefined = 0,
    VertexBuffer = 0x1,
    IndexBuffer = 0x2,
    UniformBuffer = 0x4,
    ShaderRead = 0x8,
    ShaderWrite = 0x10,
    RenderTarget = 0x20,
    DepthWrite = 0x40,
    DepthRead = 0x80,
    IndirectArgument = 0x100,
    CopySrc = 0x200,
    CopyDst = 0x400,
    Present = 0x800,
    TopOfPipe = 0x1000,
    General = 0x2000,
    AccelStructRead = 0x4000,
    AccelStructWrite = 0x8000,
};
FOUNDATION_RHI_FLAGS(ResourceState)

inline constexpr u32 MaxColorAttachments = 8;

// Sample counts other than these mean 1.
constexpr u32 EffectiveSampleCount(u32 requested) noexcept
{
    switch (requested)
    {
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
        return requested;
    default:
        return 1;
    }
}

struct TextureDesc
{
    TextureDimension dimension = TextureDimension::D2;
    TextureFormat format = TextureFormat::Undefined;
    u32 width = 1;
    u32 height = 1;
    // Depth of a three-dimensional texture.
    u32 depth = 1;
    // A 2-D texture with six or more layers is made cube-compatible.
    u32 arrayLayers = 1;
    u32 mipLevels = 1;
    u32 sampleCount = 1;
    TextureUsage usage = TextureUsage::None;
    // The sRGB/UNORM twin that views of this texture may also use.
    TextureFormat alternateViewFormat = TextureFormat::Undefined;
    StringView label;

    static TextureDesc RenderTarget(TextureFormat format, u32 width, u32 height, u32 sampleCount, StringView label);
    static TextureDesc DepthBuffer(TextureFormat format, u32 width, u32 height, u32 sampleCount, StringView label);
};

// The memory a texture needs; the null back end and the device counters use it.
u64 EstimateTextureBytes(TextureDesc const& desc) noexcept;

struct TextureViewDesc
{
    // Undefined: the texture's format.
    TextureFormat format = TextureFormat::Undefined;
    TextureViewDimension dimension = TextureViewDimension::D2;
    u32 baseMipLevel = 0;
    // 0: every level from baseMipLevel on.
    u32 mipLevelCount = 1;
    u32 baseArrayLayer = 0;
    // 0: every layer from baseArrayLayer on.
    u32 arrayLayerCount = 1;
    TextureAspect aspect = TextureAspect::All;
    StringView label;
};

// What a view covers once its zero counts are resolved against the texture.
struct TextureViewRange
{
    u32 baseMipLevel = 0;
    u32 mipLevelCount = 0;
    u32 baseArrayLayer = 0;
    u32 arrayLayerCount = 0;
    u32 width = 1;
    u32 height = 1;
};
TextureViewRange ResolveViewRange(TextureDesc const& texture, TextureViewDesc const& view) noexcept;

struct BufferDesc
{
    u64 size = 0;
    BufferUsage usage = BufferUsage::None;
    MemoryLocation memory = MemoryLocation::GpuOnly;
    StringView label;
};

struct SamplerDesc
{
    FilterMode minFilter = FilterMode::Linear;
    FilterMode magFilter = FilterMode::Linear;
    MipmapFilterMode mipmapFilter = MipmapFilterMode::Linear;
    AddressMode addressModeU = AddressMode::Repeat;
    AddressMode addressModeV = AddressMode::Repeat;
    AddressMode addressModeW = AddressMode::Repeat;
    f32 mipLodBias = 0.0f;
    f32 lodMinClamp = 0.0f;
    f32 lodMaxClamp = 1000.0f;
    // 2 or more turns anisotropic filtering on.
    u16 maxAnisotropy = 1;
    // Engaged: a comparison (shadow) sampler.
    Optional<CompareFunction> compare;
    BorderColor borderColor = BorderColor::TransparentBlack;
    StringView label;

    bool Anisotropic() const noexcept { return maxAnisotropy >= 2; }
};

inline constexpr u32 kSpirVMagic = 0x07230203u;

struct ShaderModuleDesc
{
    // SPIR-V when at least 4 bytes long and starting with kSpirVMagic, else WGSL text.
    Span<u8 const> code;
    StringView label;
    // Kept by the module; used by every pipeline stage that names none.
    StringView entryPoint;

    bool IsSpirV() const noexcept;
};

inline constexpr u32 kBindlessCount = 0xFFFFFFFFu;

struct BindGroupLayoutEntry
{
    u32 binding = 0;
    ShaderStage visibility = ShaderStage::None;
    BindingType type = BindingType::UniformBuffer;
    TextureViewDimension viewDimension = TextureViewDimension::D2;
    TextureSampleType sampleType = TextureSampleType::Float;
    bool nonFiltering = false;
    bool multisampled = false;
    TextureFormat storageFormat = TextureFormat::Undefined;
    bool hasDynamicOffset = false;
    // Element stride of a structured storage buffer.
    u32 stride = 0;
    // kBindlessCount declares an unbounded bindless array.
    u32 count = 1;

    static BindGroupLayoutEntry UniformBuffer(u32 binding, ShaderStage visibility);
    static BindGroupLayoutEntry SampledTexture(u32 binding, ShaderStage visibility, TextureViewDimension viewDimension);
    static BindGroupLayoutEntry Sampler(u32 binding, ShaderStage visibility);
    static BindGroupLayoutEntry StorageBuffer(u32 binding, ShaderStage visibility, bool readOnly, u32 stride);
};

struct BindGroupLayoutDesc
{
    Span<BindGroupLayoutEntry const> entries;
    StringView label;
};

// Entries follow the layout's entries one for one, skipping bindless ones.
struct BindGroupEntry
{
    Buffer* buffer = nullptr;
    u64 offset = 0;
    // 0: to the end of the buffer.
    u64 size = 0;
    TextureView* textureView = nullptr;
    rhi::Sampler* sampler = nullptr;
    rhi::AccelStruct* accelStruct = nullptr;

    static BindGroupEntry BufferEntry(Buffer* buffer, u64 offset, u64 size);
    static BindGroupEntry TextureEntry(TextureView* view);
    static BindGroupEntry SamplerEntry(rhi::Sampler* sampler);
    static BindGroupEntry AccelStructEntry(rhi::AccelStruct* accelStruct);
};

struct BindGroupDesc
{
    BindGroupLayout* layout = nullptr;
    Span<BindGroupEntry const> entries;
    StringView label;
};

struct BindlessUpdateEntry
{
    // Index of the layout entry that declares the array.
    u32 entryIndex = 0;
    u32 arrayElement = 0;
    Buffer* buffer = nullptr;
    u64 offset = 0;
    u64 size = 0;
    TextureView* textureView = nullptr;
    rhi::Sampler* sampler = nullptr;
};

struct PushConstantRange
{
    ShaderStage stages = ShaderStage::None;
    u32 offset = 0;
    u32 size = 0;
    // Read from the last range of a layout by back ends that emulate push
    // constants with a bind group.
    u32 bindGroupIndex = 0;
};

struct PipelineLayoutDesc
{
    // Group index = position; a null entry makes creation fail.
    Span<BindGroupLayout* const> bindGroupLayouts;
    Span<PushConstantRange const> pushConstantRanges;
    StringView label;
};

struct PipelineCacheDesc
{
    // Empty starts an empty cache.
    Span<u8 const> initialData;
};

struct VertexAttribute
{
    VertexFormat format = VertexFormat::Float32x4;
    u32 offset = 0;
    u32 shaderLocation = 0;
};

// The buffer slot is the layout's position in the list.
struct VertexBufferLayout
{
    u32 arrayStride = 0;
    VertexStepMode stepMode = VertexStepMode::Vertex;
    Span<VertexAttribute const> attributes;
};

struct BlendComponent
{
    BlendFactor srcFactor = BlendFactor::One;
    BlendFactor dstFactor = BlendFactor::Zero;
    BlendOperation operation = BlendOperation::Add;
};

struct BlendState
{
    BlendComponent color;
    BlendComponent alpha;
};

struct ColorTargetState
{
    TextureFormat format = TextureFormat::Undefined;
    // Empty: blending off.
    Optional<BlendState> blend;
    ColorWriteMask writeMask = ColorWriteMask::All;
};

struct PrimitiveState
{
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    FrontFace frontFace = FrontFace::CounterClockwise;
    CullMode cullMode = CullMode::None;
    FillMode fillMode = FillMode::Solid;
    // False clamps depth instead of clipping.
    bool depthClip = true;
};

struct StencilFaceState
{
    CompareFunction compare = CompareFunction::Always;
    StencilOperation failOp = StencilOperation::Keep;
    StencilOperation depthFailOp = StencilOperation::Keep;
    StencilOperation passOp = StencilOperation::Keep;
};

struct DepthStencilState
{
    TextureFormat format = TextureFormat::Undefined;
    bool depthTestEnabled = false;
    bool depthWriteEnabled = false;
    CompareFunction depthCompare = CompareFunction::Always;
    bool stencilEnabled = false;
    u8 stencilReadMask = 0xFF;
    u8 stencilWriteMask = 0xFF;
    StencilFaceState stencilFront;
    StencilFaceState stencilBack;
    i32 depthBias = 0;
    f32 depthBiasSlopeScale = 0.0f;
    f32 depthBiasClamp = 0.0f;

    bool DepthBiasEnabled() const noexcept { return depthBias != 0 || depthBiasSlopeScale != 0.0f; }
};

struct FragmentState
{
    ShaderModule* fragmentModule = nullptr;
    // Empty: the module's declared entry point.
    StringView fragmentEntryPoint;
    Span<ColorTargetState const> colorTargets;
};

// Viewport, scissor, blend constant and stencil reference are always set by
// commands; pipelines render to the formats they list.
struct RenderPipelineDesc
{
    PipelineLayout* layout = nullptr;
    ShaderModule* vertexModule = nullptr;
    StringView vertexEntryPoint;
    Span<VertexBufferLayout const> vertexBuffers;
    // Absent for depth-only pipelines.
    Optional<FragmentState> fragment;
    PrimitiveState primitive;
    Optional<DepthStencilState> depthStencil;
    u32 sampleCount = 1;
    u32 sampleMask = 0xFFFFFFFFu;
    bool alphaToCoverage = false;
    PipelineCache* cache = nullptr;
    StringView label;
};

struct ComputePipelineDesc
{
    PipelineLayout* layout = nullptr;
    ShaderModule* module = nullptr;
    StringView entryPoint;
    PipelineCache* cache = nullptr;
    StringView label;
};

// A null task or fragment module leaves that stage out.
struct MeshPipelineDesc
{
    PipelineLayout* layout = nullptr;
    ShaderModule* taskModule = nullptr;
    StringView taskEntryPoint;
    ShaderModule* meshModule = nullptr;
    StringView meshEntryPoint;
    ShaderModule* fragmentModule = nullptr;
    StringView fragmentEntryPoint;
    Span<ColorTargetState const> colorTargets;
    PrimitiveState primitive;
    Optional<DepthStencilState> depthStencil;
    u32 sampleCount = 1;
    u32 sampleMask = 0xFFFFFFFFu;
    bool alphaToCoverage = false;
    PipelineCache* cache = nullptr;
};

inline constexpr u32 kUnusedShader = 0xFFFFFFFFu;

struct RayTracingShaderStage
{
    ShaderModule* module = nullptr;
    StringView entryPoint;
    // One bit of the ray-tracing stages.
    ShaderStage stage = ShaderStage::RayGen;
};

struct RayTracingShaderGroup
{
    RayTracingShaderGroupType type = RayTracingShaderGroupType::General;
    u32 generalShader = kUnusedShader;
    u32 closestHitShader = kUnusedShader;
    u32 anyHitShader = kUnusedShader;
    u32 intersectionShader = kUnusedShader;
};

struct RayTracingPipelineDesc
{
    PipelineLayout* layout = nullptr;
    Span<RayTracingShaderStage const> stages;
    Span<RayTracingShaderGroup const> groups;
    u32 maxRecursionDepth = 1;
    PipelineCache* cache = nullptr;
};

struct AccelStructDesc
{
    AccelStructType type = AccelStructType::BottomLevel;
};

inline constexpr u32 kGeometryOpaque = 0x1;
inline constexpr u32 kGeometryNoDuplicateAnyHit = 0x2;

// Holds indexCount / 3 triangles when indexed, else vertexCount / 3.
struct AccelStructGeometryTriangles
{
    Buffer* vertexBuffer = nullptr;
    u64 vertexOffset = 0;
    u32 vertexCount = 0;
    u32 vertexStride = 0;
    VertexFormat vertexFormat = VertexFormat::Float32x3;
    // Null: not indexed.
    Buffer* indexBuffer = nullptr;
    u64 indexOffset = 0;
    u32 indexCount = 0;
    IndexFormat indexFormat = IndexFormat::Uint32;
    Buffer* transformBuffer = nullptr;
    u64 transformOffset = 0;
    u32 flags = 0;

    u32 TriangleCount() const noexcept { return (indexBuffer != nullptr ? indexCount : vertexCount) / 3; }
};

struct AccelStructGeometryAABBs
{
    Buffer* buffer = nullptr;
    u64 offset = 0;
    u32 count = 0;
    u32 stride = 0;
    u32 flags = 0;
};

struct ClearColor
{
    f32 r = 0.0f;
    f32 g = 0.0f;
    f32 b = 0.0f;
    f32 a = 1.0f;
};

struct RenderPassColorAttachment
{
    TextureView* view = nullptr;
    // Optional: the attachment is averaged into it at the end of the pass.
    TextureView* resolveTarget = nullptr;
    LoadOp loadOp = LoadOp::Clear;
    StoreOp storeOp = StoreOp::Store;
    ClearColor clearValue;
};

struct RenderPassDepthStencilAttachment
{
    TextureView* view = nullptr;
    LoadOp depthLoadOp = LoadOp::Clear;
    StoreOp depthStoreOp = StoreOp::Store;
    f32 depthClearValue = 1.0f;
    bool depthReadOnly = false;
    LoadOp stencilLoadOp = LoadOp::Clear;
    StoreOp stencilStoreOp = StoreOp::Store;
    u32 stencilClearValue = 0;
    bool stencilReadOnly = false;
};

// The render area is the size of the first colour view, or of the depth view
// without colour attachments, and at least 1 by 1.
struct RenderPassDesc
{
    RenderPassColorAttachment colorAttachments[MaxColorAttachments];
    u64 colorAttachmentCount = 0;
    Optional<RenderPassDepthStencilAttachment> depthStencilAttachment;
    QuerySet* timestampQuerySet = nullptr;
    u32 timestampBeginIndex = 0;
    u32 timestampEndIndex = 0;
    QuerySet* occlusionQuerySet = nullptr;
    // Every command of the pass comes from render bundles.
    bool bundlesOnly = false;
    StringView label;
};

struct RenderBundleDesc
{
    TextureFormat colorFormats[MaxColorAttachments] = {};
    u32 colorFormatCount = 0;
    TextureFormat depthStencilFormat = TextureFormat::Undefined;
    // The bundle writes no depth, respectively no stencil.
    bool depthReadOnly = false;
    bool stencilReadOnly = false;
    // 0 means 1.
    u32 sampleCount = 1;
    // When both sizes are non-zero the bundle sets this viewport and scissor
    // itself; otherwise it inherits the pass's.
    i32 viewportX = 0;
    i32 viewportY = 0;
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
    StringView label;
};

inline constexpr u64 kWholeSize = 0xFFFFFFFFFFFFFFFFull;
inline constexpr u32 kAllLevels = 0xFFFFFFFFu;
inline constexpr u32 kAllLayers = 0xFFFFFFFFu;

struct BufferBarrier
{
    Buffer* buffer = nullptr;
    ResourceState before = ResourceState::Undefined;
    ResourceState after = ResourceState::Undefined;
    u64 offset = 0;
    u64 size = kWholeSize;
};

struct TextureBarrier
{
    Texture* texture = nullptr;
    ResourceState before = ResourceState::Undefined;
    ResourceState after = ResourceState::Undefined;
    u32 baseMipLevel = 0;
    u32 mipLevelCount = kAllLevels;
    u32 baseArrayLayer = 0;
    u32 arrayLayerCount = kAllLayers;
};

// A global barrier over every resource.
struct MemoryBarrier
{
    ResourceState before = ResourceState::Undefined;
    ResourceState after = ResourceState::Undefined;
};

struct BarrierGroup
{
    Span<BufferBarrier const> buffers;
    Span<TextureBarrier const> textures;
    Span<MemoryBarrier const> memoryBarriers;
};

struct Extent3D
{
    u32 width = 1;
    u32 height = 1;
    u32 depth = 1;
};

struct TextureDataLayout
{
    u64 offset = 0;
    u32 bytesPerRow = 0;
    u32 rowsPerImage = 0;
};

// bytesPerRow is in bytes. For compressed formats rowsPerImage is ignored
// and rows are tightly packed.
struct BufferTextureCopyRegion
{
    u64 bufferOffset = 0;
    u32 bytesPerRow = 0;
    u32 rowsPerImage = 0;
    u32 mipLevel = 0;
    u32 arrayLayer = 0;
    u32 originX = 0;
    u32 originY = 0;
    u32 originZ = 0;
    Extent3D extent;
};

// Both origins are 0.
struct TextureCopyRegion
{
    u32 srcMipLevel = 0;
    u32 srcArrayLayer = 0;
    u32 dstMipLevel = 0;
    u32 dstArrayLayer = 0;
    Extent3D extent;
};

struct QuerySetDesc
{
    QueryType type = QueryType::Timestamp;
    u32 count = 0;
    StringView label;
};

struct SwapChainDesc
{
    u32 width = 0;
    u32 height = 0;
    // The requested format; the swap chain reports the one it negotiated.
    TextureFormat format = TextureFormat::BGRA8UnormSrgb;
    PresentMode presentMode = PresentMode::Fifo;
    u32 bufferCount = 2;
    // The sRGB/UNORM twin to make views in as well, Undefined for none.
    TextureFormat alternateViewFormat = TextureFormat::Undefined;
    // The swap chain may take over the surface's current rotation.
    bool preRotate = false;
    StringView label;
};

} // namespace foundation::rhi
