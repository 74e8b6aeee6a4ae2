#pragma once
// Draw items, the 64-bit key they sort by, the radix sort over them, and the
// recorded form of one draw with the call that emits it into an encoder.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Render/Frame/Categories.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class Buffer;
class RenderCommandEncoder;
class RenderPipeline;
} // namespace foundation::rhi

namespace foundation::render
{

struct RenderData;

// A plain 16-byte value; `data` points into a frame arena or at a record's
// producer and lives only within the frame.
struct DrawItem
{
    u64 sortKey = 0;
    RenderData const* data = nullptr;
};

static_assert(sizeof(DrawItem) == 16);

inline constexpr u32 kDrawKeyDepthMask = 0xFFFFFF;

// The 24-bit depth of a draw key: d = clamp(-viewZ * invFar, 0, 1) (a NaN d
// counts as 0), truncated from d * 16777215 for FrontToBack and from
// (1 - d) * 16777215 for BackToFront.
u32 DrawKeyDepth(float viewZ, float invFar, SortMode mode) noexcept;

// Category in bits 63..48, the low 24 bits of the batch key in bits 47..24
// (FrontToBack only), the depth in bits 23..0: a sorted list groups draws by
// category, then by batch and front to back, or strictly far to near.
inline u64 MakeDrawKey(u16 category, SortMode mode, u32 batchKey, u32 depthBits) noexcept
{
    u64 const batch = mode == SortMode::FrontToBack ? u64(batchKey & 0xFFFFFF) : 0;
    return (u64(category) << 48) | (batch << 24) | u64(depthBits & kDrawKeyDepthMask);
}

// In a list sorted by key, the end of the stretch of items from `begin` on
// that share its category (bits 63..48), found by galloping rather than by
// visiting every item; `begin` must be below the size.
u64 CategoryRunEnd(core::Span<DrawItem const> sorted, u64 begin) noexcept;

// Ascending and stable by sortKey: up to eight byte passes through `scratch`
// (a byte all keys share is skipped), so nothing is allocated once both arrays
// have grown. Fewer than two items are left as they are and `scratch` untouched.
void RadixSortDrawItems(core::Array<DrawItem>& items, core::Array<DrawItem>& scratch);

// One recorded draw. Nothing here is owned. By convention bind group 0 is the
// per-view group with its ring offset and group 1 the material or texture group.
struct ResolvedDraw
{
    struct VertexBinding
    {
        rhi::Buffer* buffer = nullptr;
        u64 offset = 0;
    };

    rhi::RenderPipeline* pipeline = nullptr;
    rhi::BindGroup* bindGroups[4] = {};
    // Only groups 0 and 1 take a dynamic offset.
    u32 dynamicOffsets[2] = {};
    u8 hasDynamicOffset[2] = {};
    VertexBinding vertexBuffers[3];
    rhi::Buffer* indexBuffer = nullptr;
    u64 indexOffset = 0;
    rhi::IndexFormat indexFormat = rhi::IndexFormat::Uint16;
    u32 indexCount = 0;
    u32 instanceCount = 0;
};

// Records one indexed draw into a render pass or bundle; a draw without
// pipeline or index buffer (a renderer cancelling it) records nothing. May run
// on bundle-recording job threads.
void EmitDraw(rhi::RenderCommandEncoder& encoder, ResolvedDraw const& draw);

} // namespace foundation::render
