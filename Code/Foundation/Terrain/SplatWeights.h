#pragma once
// Which painted layers cover each point of a terrain and how strongly: a grid
// of texels over the terrain's whole area (column 0 at the -X edge, row 0 at
// the -Z edge), each with four (layer index, weight) slots, and a base layer
// that takes the weight the four slots leave.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::terrain
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// Inclusive rectangle of texels; empty when a maximum is below its minimum.
struct SplatRegion
{
    i32 minX = 0;
    i32 minY = 0;
    i32 maxX = -1;
    i32 maxY = -1;

    bool IsEmpty() const { return maxX < minX || maxY < minY; }
    i32 Width() const { return IsEmpty() ? 0 : maxX - minX + 1; }
    i32 Height() const { return IsEmpty() ? 0 : maxY - minY + 1; }
    void Add(i32 x, i32 y)
    {
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
    }
};

class SplatWeights final : public core::Object
{
public:
    // "SplatWeights" in "rtti::terrain", based on Object, no properties.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Process-wide, from 1; terrain palette data takes its uids here too.
    static u64 NextUid();

    SplatWeights();
    // width × height texels, all slots index 0 weight 0, version 1.
    SplatWeights(int width, int height);

    u64 Uid() const { return m_uid; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    i32 Width() const { return m_width; }
    i32 Height() const { return m_height; }
    u64 Version() const { return m_version; }
    // Editors bump after writing through the mutable planes.
    void BumpVersion() { ++m_version; }

    // Four bytes per texel, row by row.
    core::Span<u8> Indices() { return {m_indices.Data(), m_indices.Size()}; }
    core::Span<u8 const> Indices() const { return {m_indices.Data(), m_indices.Size()}; }
    core::Span<u8> Weights() { return {m_weights.Data(), m_weights.Size()}; }
    core::Span<u8 const> Weights() const { return {m_weights.Data(), m_weights.Size()}; }

    // Coordinates clamp to the grid; slots are taken modulo 4. On an empty
    // grid every read is 0.
    usize TexelOffset(i32 x, i32 y) const;
    u8 SlotIndex(i32 x, i32 y, i32 slot) const;
    u8 SlotWeight(i32 x, i32 y, i32 slot) const;
    // The weight of the first slot with a nonzero weight and this index; 0
    // when none.
    u8 WeightOfLayer(i32 x, i32 y, u32 layer) const;
    // 255 less the four slot weights; 0 once they reach 255.
    u8 BaseWeight(i32 x, i32 y) const;

private:
    u64 m_uid = 0;
    i32 m_width = 0;
    i32 m_height = 0;
    u64 m_version = 1;
    core::Array<u8> m_indices;
    core::Array<u8> m_weights;
};

} // namespace foundation::terrain
