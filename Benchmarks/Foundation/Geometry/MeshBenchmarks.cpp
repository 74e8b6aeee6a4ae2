// Filling a mesh from a cooked record of 100,000 vertices and 600,000
// indices (a grid, two triangles per cell, in two submeshes with one further
// level), as the mesh factory does on its loading worker, into a new mesh
// each time, beside the floor: allocating the same two buffers and copying
// the same bytes into them with memcpy. Times are per record; "bytes" counts
// the vertex and index bytes.
#include "Foundation/Geometry/Resource/MeshSource.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

namespace core = foundation::core;
namespace geometry = foundation::geometry;

namespace
{

constexpr core::u32 kSide = 316;
constexpr core::u32 kVertices = 100'000;

geometry::StaticMeshSource const& Record()
{
    static geometry::StaticMeshSource const record = []
    {
        geometry::StaticMeshSource made;
        made.vertexBlob.Resize(kVertices * sizeof(geometry::StaticMeshVertex));
        auto* vertices = reinterpret_cast<geometry::StaticMeshVertex*>(made.vertexBlob.Data());
        for (core::u32 i = 0; i < kVertices; ++i)
        {
            vertices[i] = geometry::StaticMeshVertex();
            vertices[i].position = core::Float3(float(i % kSide), 0.0f, float(i / kSide));
            vertices[i].uv = core::Float2(float(i % kSide) / kSide, float(i / kSide) / kSide);
        }
        // Cells of the grid below the last full row; then the same triangles
        // again up to 600,000 indices.
        while (made.indexData.Size() < 600'000)
        {
            for (core::u32 cell = 0; cell < (kVertices / kSide - 1) * (kSide - 1) && made.indexData.Size() < 600'000;
                 ++cell)
            {
                core::u32 const corner = cell / (kSide - 1) * kSide + cell % (kSide - 1);
                for (core::u32 index : {corner, corner + 1, corner + kSide, corner + kSide, corner + 1, corner + kSide + 1})
                    made.indexData.PushBack(index);
            }
        }
        for (core::i32 value : {0, 300'000})
            made.subStart.PushBack(value);
        for (core::i32 value : {300'000, 300'000})
            made.subCount.PushBack(value);
        made.lodCount = 2;
        for (core::i32 value : {0, 150'000})
            made.lodStart.PushBack(value);
        for (core::i32 value : {150'000, 150'000})
            made.lodIndexCount.PushBack(value);
        for (float value : {1.0f, 0.4f})
            made.lodCoverage.PushBack(value);
        return made;
    }();
    return record;
}

core::usize RecordBytes()
{
    return Record().vertexBlob.Size() + Record().indexData.Size() * sizeof(core::u32);
}

void FillStatic_Quoravel(benchmark::State& state)
{
    geometry::StaticMeshSource const& record = Record();
    for (auto _ : state)
    {
        geometry::StaticMesh mesh;
        record.FillStatic(mesh);
        benchmark::DoNotOptimize(mesh.VertexData());
        benchmark::DoNotOptimize(mesh.indices.RawData());
    }
    state.SetBytesProcessed(state.iterations() * core::i64(RecordBytes()));
}

void FillStatic_Memcpy(benchmark::State& state)
{
    geometry::StaticMeshSource const& record = Record();
    core::usize const vertexBytes = record.vertexBlob.Size();
    core::usize const indexBytes = record.indexData.Size() * sizeof(core::u32);
    for (auto _ : state)
    {
        void* const vertices = std::malloc(vertexBytes);
        void* const indices = std::malloc(indexBytes);
        std::memcpy(vertices, record.vertexBlob.Data(), vertexBytes);
        std::memcpy(indices, record.indexData.Data(), indexBytes);
        benchmark::DoNotOptimize(vertices);
        benchmark::DoNotOptimize(indices);
        benchmark::ClobberMemory();
        std::free(indices);
        std::free(vertices);
    }
    state.SetBytesProcessed(state.iterations() * core::i64(RecordBytes()));
}

BENCHMARK(FillStatic_Quoravel)->Name("FillStatic/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(FillStatic_Memcpy)->Name("FillStatic/memcpy")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
