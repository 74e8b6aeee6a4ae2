#pragma once
// The elevation data of a terrain: a square grid of 16-bit height samples
// with a hole flag per sample, centred on its local origin (columns along
// local X, rows along local Z). Shared read-only by whoever reads terrain.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::heightfield
{

using core::i32;
using core::u16;
using core::u64;
using core::u8;
using core::usize;

class Heightfield final : public core::Object
{
public:
    // "Heightfield" in "rtti::heightfield", based on Object, no properties.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Process-wide, from 1.
    static u64 NextUid();

    Heightfield();
    // size × size zero samples, no holes, version 1.
    Heightfield(int size, core::Float2 worldSize, float minY, float maxY);

    u64 Uid() const { return m_uid; }
    u64 Version() const { return m_version; }
    bool IsEmpty() const { return m_size <= 0; }
    i32 Size() const { return m_size; }
    core::Float2 WorldSize() const { return m_worldSize; }
    float MinY() const { return m_minY; }
    float MaxY() const { return m_maxY; }

    // Coordinates outside the grid address the nearest edge sample.
    usize Index(int x, int z) const;
    void SetSample(int x, int z, u16 value);
    core::Span<u16> Samples() { return {m_samples.Data(), m_samples.Size()}; }
    core::Span<u16 const> Samples() const { return {m_samples.Data(), m_samples.Size()}; }

    // 0 solid, 0xFF hole.
    core::Span<u8 const> Holes() const { return {m_holes.Data(), m_holes.Size()}; }
    // False, changing nothing, unless flags holds size × size entries.
    bool SetHoles(core::Span<u8 const> flags);
    i32 HoleCount() const { return m_holeCount; }
    bool HasHoles() const { return m_holeCount != 0; }

    // MinY + s / 65535 × (MaxY − MinY).
    float SampleToWorldY(float sample) const { return sample / 65535.0f * (m_maxY - m_minY) + m_minY; }

private:
    u64 m_uid;
    i32 m_size = 0;
    core::Float2 m_worldSize;
    float m_minY = 0.0f;
    float m_maxY = 0.0f;
    u64 m_version = 1;
    core::Array<u16> m_samples;
    core::Array<u8> m_holes;
    i32 m_holeCount = 0;
};

} // namespace foundation::heightfield
