#pragma once
// Mesh records for the tests: vertices on a line, each with its own colour,
// and their bytes as a record stores them.
#include "Foundation/Geometry/Resource/MeshSource.h"

#include <cstring>
#include <vector>

namespace foundation::geometry::testing
{

inline std::vector<StaticMeshVertex> LineOfVertices(u32 count)
{
    std::vector<StaticMeshVertex> vertices(count);
    for (u32 i = 0; i < count; ++i)
    {
        vertices[i].position = Float3(f32(i), f32(i % 3), -f32(i));
        vertices[i].uv = Float2(0.5f * f32(i), 1.0f);
        vertices[i].color = 0x01020304u * (i + 1);
    }
    return vertices;
}

template <class T>
core::Array<u8> BlobOf(std::vector<T> const& values)
{
    core::Array<u8> blob;
    blob.Resize(values.size() * sizeof(T));
    if (!values.empty())
        std::memcpy(blob.Data(), values.data(), blob.Size());
    return blob;
}

template <class T>
core::Array<T> ArrayOf(std::vector<T> const& values)
{
    core::Array<T> array;
    for (T const& value : values)
        array.PushBack(value);
    return array;
}

// `vertices` vertices, the indices given and one submesh over all of them.
inline void FillRecord(StaticMeshSource& record, u32 vertices, std::vector<u32> const& indices)
{
    record.name = core::String(u8"line");
    record.vertexBlob = BlobOf(LineOfVertices(vertices));
    record.indexData = ArrayOf(indices);
    record.subStart = ArrayOf<i32>({0});
    record.subCount = ArrayOf<i32>({i32(indices.size())});
    record.subMaterial = ArrayOf<i32>({0});
    record.subPrim = ArrayOf<u8>({0});
}

// One joint per vertex, the vertex's index.
inline core::Array<u8> SkinningFor(u32 vertices)
{
    std::vector<VertexSkinning> skinning(vertices);
    for (u32 i = 0; i < vertices; ++i)
        skinning[i].joints[0] = u16(i);
    return BlobOf(skinning);
}

} // namespace foundation::geometry::testing
