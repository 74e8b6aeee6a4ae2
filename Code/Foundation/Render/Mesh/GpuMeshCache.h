#pragma once
// The GPU form of meshes: vertices, indices and skinning streams placed in
// shared pool buffers, uploaded on first use, again when a mesh's content
// version changes, and returned to the pools frames-in-flight ticks after the
// mesh went away. Only weak references are held: the cache never keeps a
// mesh alive. Render thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Memory/Prefetch.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Gpu/GpuBufferPool.h"

namespace foundation::core
{
struct RefControl;
} // namespace foundation::core

namespace foundation::rhi
{
class Queue;
} // namespace foundation::rhi

namespace foundation::render
{

using core::i32;
using core::u32;

// What the renderer binds.
struct GpuMesh
{
    rhi::Buffer* vertexBuffer = nullptr;
    u64 vertexOffset = 0;
    rhi::Buffer* indexBuffer = nullptr;
    u64 indexOffset = 0;
    u32 indexCount = 0;
    // 32-bit indices, else 16-bit.
    bool index32 = false;
    // Null when not skinned.
    rhi::Buffer* skinBuffer = nullptr;
    u64 skinOffset = 0;
};

class GpuMeshCache
{
public:
    // What a lookup reads (the GpuMesh and the revision) shares one cache line.
    struct alignas(64) Entry
    {
        GpuMesh gpu;
        // The mesh's content version at upload.
        u32 revision = 0;
        // The weak reference is held.
        bool weak = false;
        // Weak: never dereferenced once the control block says the mesh died.
        geometry::StaticMesh* mesh = nullptr;
        core::RefControl* control = nullptr;
        u64 uid = 0;
        GpuBufferPool::Alloc vertexAlloc;
        GpuBufferPool::Alloc indexAlloc;
        GpuBufferPool::Alloc skinAlloc;
        u64 vertexBytes = 0;
        u64 indexBytes = 0;
        u64 skinBytes = 0;
    };

    struct Retired
    {
        GpuBufferPool::Alloc vertexAlloc;
        GpuBufferPool::Alloc indexAlloc;
        GpuBufferPool::Alloc skinAlloc;
        u64 vertexBytes = 0;
        u64 indexBytes = 0;
        u64 skinBytes = 0;
        i32 framesLeft = 0;
    };

    static constexpr u64 kVertexChunkSize = 4194304;
    static constexpr u64 kIndexChunkSize = 1048576;
    static constexpr u64 kSkinChunkSize = 4194304;

    // framesInFlight 0 counts as 1.
    GpuMeshCache(rhi::Device& device, u32 framesInFlight, core::IAllocator& allocator = core::DefaultAllocator());
    ~GpuMeshCache();
    GpuMeshCache(GpuMeshCache const&) = delete;
    GpuMeshCache& operator=(GpuMeshCache const&) = delete;

    // Null for a null mesh, one without vertices or indices (warned about a
    // limited number of times per process) or when the pools cannot take it.
    // Valid until the next call that changes the map (GetOrUpload of another
    // mesh, Tick, Clear).
    GpuMesh const* GetOrUpload(geometry::StaticMesh* mesh)
    {
        // A steady scene only looks up: one hash probe per draw, inline.
        if (mesh != nullptr && mesh->VertexCount() != 0 && mesh->IndexCount() != 0) [[likely]]
        {
            // Indices in the map always name a live entry, whose revision
            // the map holds too: the entry's line is only asked for here,
            // so that it comes while the caller works on until it reads it.
            Where const* where = m_index.Find(mesh->uid);
            if (where != nullptr && where->revision == mesh->contentVersion) [[likely]]
            {
                Entry const* const entry = m_entries.Data() + where->index;
                core::PrefetchLine(entry);
                return &entry->gpu;
            }
        }
        return Upload(mesh);
    }
    // Asks for the probe lines of the mesh's look-up; the mesh's own fields
    // should have come already (they are read).
    void PrefetchLookup(geometry::StaticMesh const* mesh) const noexcept
    {
        if (mesh != nullptr)
            m_index.Prefetch(mesh->uid);
    }
    void Retire(Entry const& entry);
    // Once per frame: returns due ranges to the pools and evicts entries of
    // meshes that are gone.
    void Tick();
    // Destroys the pools' buffers at once; the GPU must no longer read them.
    void Clear();

    u64 Size() const noexcept { return m_entries.Size(); }
    u64 RetiredCount() const noexcept { return m_retired.Size(); }
    u64 FreeVertexBytes() const noexcept { return m_vertexPool.FreeBytes(); }

private:
    // The rest of GetOrUpload: refusals, re-uploads and first uploads.
    GpuMesh const* Upload(geometry::StaticMesh* mesh);
    void FreeRetired(Retired const& retired);
    // Retires the entry's ranges, drops its weak reference and removes it.
    void Evict(u32 index);
    static void DropWeak(Entry& entry) noexcept;

    rhi::Queue* m_queue;
    u32 m_framesInFlight;
    GpuBufferPool m_vertexPool;
    GpuBufferPool m_indexPool;
    GpuBufferPool m_skinPool;
    // An entry's place and its revision, which never changes while the
    // entry exists.
    struct Where
    {
        u32 index;
        u32 revision;
    };
    // The map from uid to entry: entries are kept dense so that the probe
    // table stays small and a lookup touches one entry line.
    core::HashMap<u64, Where> m_index;
    core::Array<Entry> m_entries;
    core::Array<Retired> m_retired;
};

} // namespace foundation::render
