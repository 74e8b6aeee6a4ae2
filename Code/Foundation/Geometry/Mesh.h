#pragma once
// The CPU-side mesh: vertices in the 52-byte layout the GPU reads unchanged,
// 32-bit indices, submeshes for the base level of detail and the further
// levels, bounds, and for skinned meshes four joint influences per vertex
// with per-joint bind-pose bounds.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Geometry/IndexBuffer.h"

#include <cstddef>

namespace foundation::geometry
{

using core::AABB;
using core::Color32;
using core::f32;
using core::Float2;
using core::Float3;
using core::Float4;
using core::Float4x4;
using core::i32;
using core::i64;

// Vertex stride 52, no padding; also the byte layout of cooked vertex blobs.
struct StaticMeshVertex
{
    Float3 position;
    Float3 normal{0.0f, 1.0f, 0.0f};
    Float2 uv;
    // r in bits 0-7, g 8-15, b 16-23, a 24-31.
    u32 color = 0xFFFFFFFFu;
    // xyz the unit tangent, w the handedness (+1 or -1).
    Float4 tangent{1.0f, 0.0f, 0.0f, 1.0f};
};

static_assert(sizeof(StaticMeshVertex) == 52);
static_assert(offsetof(StaticMeshVertex, normal) == 12 && offsetof(StaticMeshVertex, uv) == 24 &&
              offsetof(StaticMeshVertex, color) == 32 && offsetof(StaticMeshVertex, tangent) == 36);

// Stride 24; an influence counts only with a weight above 0.
struct VertexSkinning
{
    u16 joints[4] = {0, 0, 0, 0};
    f32 weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(VertexSkinning) == 24 && offsetof(VertexSkinning, weights) == 8);

struct SubMesh
{
    i32 indexStart = 0;
    i32 indexCount = 0;
    i32 materialIndex = 0;
    // 0 is a triangle list, the only kind the ray test visits.
    u8 primitive = 0;
};

struct MeshRayHit
{
    f32 distance = 0.0f;
    Float3 point;
    Float3 normal;
    // The hit triangle's corners in mesh space.
    Float3 vertexA;
    Float3 vertexB;
    Float3 vertexC;
};

class StaticMesh : public core::Object
{
public:
    // "StaticMesh" in "rtti::geometry", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    StaticMesh() : uid(NextUid()) {}
    StaticMesh(StaticMesh const&) = delete;
    StaticMesh& operator=(StaticMesh const&) = delete;

    virtual bool IsSkinned() const { return false; }
    virtual core::Span<VertexSkinning const> SkinningStream() const { return {}; }
    // The box around the posed mesh; false, `out` untouched, when it cannot tell.
    virtual bool PosedBounds(core::Span<Float4x4 const> joints, AABB& out) const;
    // Empty again for a reload; the uid and the content version stay.
    virtual void ClearForReload();

    u32 VertexCount() const noexcept { return u32(vertices.Size()); }
    u32 IndexCount() const noexcept { return indices.Count(); }
    // Null without vertices.
    u8 const* VertexData() const noexcept
    {
        return vertices.IsEmpty() ? nullptr : reinterpret_cast<u8 const*>(vertices.Data());
    }
    u64 VertexDataSize() const noexcept { return u64(vertices.Size()) * sizeof(StaticMeshVertex); }

    // Level 0 for lod 0, a single-level mesh or a mesh without submeshes;
    // otherwise the block of level min(lod, lodCount - 1), or level 0 when
    // the level submeshes do not reach it.
    core::Span<SubMesh const> SubMeshesForLod(u32 lod) const noexcept;
    // Of the indices, or of the vertices taken three by three.
    u32 TriangleCount() const noexcept;
    // The vertex index of corner k (0 to 2) of a triangle.
    u32 Corner(u32 triangle, u32 k) const noexcept;

    // Around every vertex position; both corners at the origin without vertices.
    void CalculateBounds();
    // Tells the GPU mesh cache to upload again.
    void ContentChanged() noexcept { ++contentVersion; }

    // Area-weighted vertex normals; a vertex no triangle shapes gets (0, 1, 0).
    void GenerateNormals();
    // Per-triangle tangents made orthogonal to each normal, with handedness.
    void GenerateTangents();
    static void GenerateTangents(core::Span<StaticMeshVertex> vertices, core::Span<u32 const> indices);
    // A unit vector across n, for triangles whose uvs give no direction.
    static Float3 DefaultTangent(Float3 n);

    // Each channel truncated from 0..1 (below 0 and NaN as 0).
    static u32 PackColor(Float4 c);
    static u32 PackColor(Color32 c) { return c.Value(); }

    static u64 NextUid() noexcept;

    // The GPU mesh cache keys its entries by it; the first is 1.
    u64 uid;
    u32 contentVersion = 0;
    core::String name;
    core::Array<StaticMeshVertex> vertices;
    IndexBuffer indices{IndexBuffer::Format::UInt32};
    // Level 0.
    core::Array<SubMesh> subMeshes;
    AABB bounds = AABB::Empty();
    u32 lodCount = 1;
    // Levels 1 to lodCount - 1: one block of subMeshes.Size() entries each.
    core::Array<SubMesh> lodSubMeshes;
    // One per level, level 0 first.
    core::Array<f32> lodCoverage;
};

class SkinnedMesh final : public StaticMesh
{
public:
    // "SkinnedMesh" in "rtti::geometry", based on StaticMesh.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    bool IsSkinned() const override { return true; }
    core::Span<VertexSkinning const> SkinningStream() const override { return {skinning.Data(), skinning.Size()}; }
    // Every joint's bind-pose box carried through its matrix (row vectors,
    // translation in row 3); false without joint bounds or with fewer
    // matrices than joints.
    bool PosedBounds(core::Span<Float4x4 const> joints, AABB& out) const override;
    void ClearForReload() override;

    // Null without skinning.
    u8 const* SkinningData() const noexcept
    {
        return skinning.IsEmpty() ? nullptr : reinterpret_cast<u8 const*>(skinning.Data());
    }
    u64 SkinningDataSize() const noexcept { return u64(skinning.Size()) * sizeof(VertexSkinning); }

    // Per joint, the box of the vertices it influences; nothing unless the
    // skinning has one entry per vertex.
    void CalculateJointBounds();

    // One per vertex.
    core::Array<VertexSkinning> skinning;
    i32 skeletonIndex = -1;
    // By joint; joints that influence nothing keep the empty box.
    core::Array<AABB> jointBounds;
};

// The closest triangle hit, either side facing, within maxDistance (in units
// of the direction's length); `hit` is untouched when nothing is hit.
// Triangles naming a vertex past the vertex array are skipped.
bool RaycastMesh(StaticMesh const& mesh, Float3 origin, Float3 direction, f32 maxDistance, MeshRayHit& hit);

} // namespace foundation::geometry
