#pragma once
// The elevation data of a terrain: a square grid of 16-bit height samples
// with a hole flag per sample, centred on its local origin (columns along
// local X, rows along local Z). Shared read-only by whoever reads terrain;
// heights, normals, hole and ray queries are all in that local space.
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

// Inclusive rectangle of samples; empty when a maximum is below its minimum.
struct HeightfieldRegion
{
    i32 minX = 0;
    i32 minZ = 0;
    i32 maxX = -1;
    i32 maxZ = -1;

    bool IsEmpty() const { return maxX < minX || maxZ < minZ; }
    i32 Width() const { return IsEmpty() ? 0 : maxX - minX + 1; }
    i32 Height() const { return IsEmpty() ? 0 : maxZ - minZ + 1; }
    void Add(i32 x, i32 z)
    {
        minX = x < minX ? x : minX;
        minZ = z < minZ ? z : minZ;
        maxX = x > maxX ? x : maxX;
        maxZ = z > maxZ ? z : maxZ;
    }
};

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
    // Setters leave the version alone: an editor bumps it after its writes.
    void BumpVersion() { ++m_version; }
    bool IsEmpty() const { return m_size <= 0; }
    i32 Size() const { return m_size; }
    core::Float2 WorldSize() const { return m_worldSize; }
    float MinY() const { return m_minY; }
    float MaxY() const { return m_maxY; }

    // Coordinates outside the grid address the nearest edge sample.
    usize Index(int x, int z) const;
    u16 GetSample(int x, int z) const;
    void SetSample(int x, int z, u16 value);
    float GetHeightAtGrid(int x, int z) const;
    core::Span<u16> Samples() { return {m_samples.Data(), m_samples.Size()}; }
    core::Span<u16 const> Samples() const { return {m_samples.Data(), m_samples.Size()}; }

    // 0 solid, 0xFF hole.
    core::Span<u8 const> Holes() const { return {m_holes.Data(), m_holes.Size()}; }
    bool IsHole(int x, int z) const;
    void SetHole(int x, int z, bool hole);
    // False, changing nothing, unless flags holds size × size entries.
    bool SetHoles(core::Span<u8 const> flags);
    i32 HoleCount() const { return m_holeCount; }
    bool HasHoles() const { return m_holeCount != 0; }

    // A cell is a hole when any of its four corner samples is.
    bool CellHasHole(int cx, int cz) const;
    // Inclusive sample bounds, clamped to the grid; reversed bounds are false.
    bool BlockHasHole(int x0, int z0, int x1, int z1) const;
    // World heights of the lowest and highest sample of the inclusive block;
    // reversed bounds give (MaxY, MinY).
    void CellBounds(int x0, int z0, int x1, int z1, float& minHeight, float& maxHeight) const;

    static i32 Clamp(int v, int lo, int hi) { return v < lo ? lo : (v < hi ? v : hi); }
    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v < hi ? v : hi); }
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

    // Local position to grid coordinates and back, not clamped.
    core::Float2 WorldToGrid(float x, float z) const;
    core::Float2 GridToWorld(float gx, float gz) const;
    // The cell under a local position, clamped to the grid; NaN counts as 0.
    void CellOfLocal(float x, float z, int& cx, int& cz) const;

    // MinY + s / 65535 × (MaxY − MinY).
    float SampleToWorldY(float sample) const { return sample / 65535.0f * (m_maxY - m_minY) + m_minY; }
    // Rounded and clamped to 0..65535; 0 when MaxY <= MinY.
    u16 WorldYToSample(float y) const;

    // Bilinear, the nearest edge's outside the grid; 0 when empty.
    float GetHeightAt(float x, float z) const;
    // Unit normal from central differences; (0, 1, 0) when empty.
    core::Float3 GetNormalAt(float x, float z) const;

    // Distance along the normalised direction to the first surface crossing
    // from above; t is written only on a hit. Rays that are not finite, that
    // do not move or whose step would not advance find nothing.
    bool QueryRay(core::Float3 origin, core::Float3 direction, float& t) const;
    bool QueryRayIgnoringHoles(core::Float3 origin, core::Float3 direction, float& t) const;
    bool MarchRay(core::Float3 origin, core::Float3 direction, float& t, bool honourHoles) const;
    // Slab clip from t = 0; false when the ray misses the box.
    static bool ClipToAabb(core::Float3 origin, core::Float3 direction, core::Float3 boxMin, core::Float3 boxMax,
                           float& tNear, float& tFar);
    // Height of the ray point above the surface under it.
    float SignedGap(core::Float3 origin, core::Float3 direction, float t) const;
    bool HoleAt(core::Float3 origin, core::Float3 direction, float t) const;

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
