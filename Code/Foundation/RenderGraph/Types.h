#pragma once
// The render graph's vocabulary: resource and pass handles, subresource
// ranges, the access kinds with the resource state each one needs, and the
// colour attachments of a render pass.
#include "Foundation/Core/Base.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rendergraph
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

inline constexpr u32 kInvalidIndex = 0xFFFFFFFFu;

// A resource's slot in the graph's resource list. Records are made with
// generation 1 and keep it, so a handle with generation 0 never resolves.
struct RGHandle
{
    u32 index = kInvalidIndex;
    u32 generation = 0;

    static constexpr RGHandle Invalid() noexcept { return {}; }
    constexpr bool IsValid() const noexcept { return index != kInvalidIndex; }
    friend constexpr bool operator==(RGHandle a, RGHandle b) noexcept
    {
        return a.index == b.index && a.generation == b.generation;
    }
};

// A pass's position in the graph's pass list, which is declaration order.
using PassHandle = u32;
inline constexpr PassHandle kNoPass = 0xFFFFFFFFu;

// All zero is the whole resource. Elsewhere a count of 0 reaches to the last
// mip or layer, except for views, which read it as 1.
struct RGSubresourceRange
{
    u32 baseMip = 0;
    u32 mipCount = 0;
    u32 baseLayer = 0;
    u32 layerCount = 0;

    constexpr bool IsWhole() const noexcept
    {
        // One test of all four words, without a branch per field.
        return (baseMip | mipCount | baseLayer | layerCount) == 0;
    }
};

enum class RGAccessKind : u8
{
    ReadTexture = 0,
    ReadBuffer = 1,
    DepthRead = 2,
    CopySrc = 3,
    DepthSample = 4,
    ColorOut = 5,
    DepthOut = 6,
    StorageWrite = 7,
    CopyDst = 8,
    RwStorage = 9,
    DepthRw = 10,
    ColorRw = 11,
};

constexpr bool IsRead(RGAccessKind kind) noexcept
{
    u8 const value = static_cast<u8>(kind);
    return value <= 4 || (value >= 9 && value <= 11);
}

constexpr bool IsWrite(RGAccessKind kind) noexcept
{
    u8 const value = static_cast<u8>(kind);
    return value >= 5 && value <= 11;
}

// The state a resource must be in while the pass runs; Undefined for unknown kinds.
constexpr rhi::ResourceState ToResourceState(RGAccessKind kind) noexcept
{
    using rhi::ResourceState;
    switch (kind)
    {
    case RGAccessKind::ReadTexture:
    case RGAccessKind::ReadBuffer:
        return ResourceState::ShaderRead;
    case RGAccessKind::DepthRead:
    case RGAccessKind::DepthSample:
        return ResourceState::DepthRead;
    case RGAccessKind::CopySrc:
        return ResourceState::CopySrc;
    case RGAccessKind::ColorOut:
    case RGAccessKind::ColorRw:
        return ResourceState::RenderTarget;
    case RGAccessKind::DepthOut:
    case RGAccessKind::DepthRw:
        return ResourceState::DepthWrite;
    case RGAccessKind::StorageWrite:
        return ResourceState::ShaderWrite;
    case RGAccessKind::CopyDst:
        return ResourceState::CopyDst;
    case RGAccessKind::RwStorage:
        return ResourceState::ShaderRead | ResourceState::ShaderWrite;
    }
    return ResourceState::Undefined;
}

// The word the debug export writes; "?" for unknown kinds.
StringView AccessLabel(RGAccessKind kind) noexcept;

struct RGResourceAccess
{
    constexpr RGResourceAccess() noexcept = default;
    constexpr RGResourceAccess(RGHandle handle_, RGAccessKind kind_, RGSubresourceRange range_) noexcept
        : handle(handle_), kind(kind_), range(range_)
    {
    }

    RGHandle handle;
    RGAccessKind kind = RGAccessKind::ReadTexture;
    // Zero: with it an access has no padding, so accesses compare as bytes.
    u8 reserved[3] = {};
    RGSubresourceRange range;

    constexpr bool IsRead() const noexcept { return rendergraph::IsRead(kind); }
    constexpr bool IsWrite() const noexcept { return rendergraph::IsWrite(kind); }
    constexpr rhi::ResourceState ToResourceState() const noexcept { return rendergraph::ToResourceState(kind); }
};

enum class RGPassType : u8
{
    Render = 0,
    Compute = 1,
    Copy = 2,
};

enum class RGResourceType : u8
{
    Texture = 0,
    Buffer = 1,
};

enum class RGResourceLifetime : u8
{
    // Declared anew every frame; the graph finds its GPU object.
    Transient = 0,
    // Survives the frame cycle; its textures belong to whoever registered them.
    Persistent = 1,
    // A GPU object of the caller's for this frame.
    Imported = 2,
};

// One colour attachment. The defaults are those of a slot that only fills a
// gap below a higher slot: no target, which makes the pass skip its recording.
struct RGColorTarget
{
    RGHandle target;
    rhi::LoadOp load = rhi::LoadOp::Clear;
    rhi::StoreOp store = rhi::StoreOp::Store;
    rhi::ClearColor clear;
    RGSubresourceRange range;
    // The multisample resolve target.
    RGHandle resolve;
};

} // namespace foundation::rendergraph
