/*
 * Keeps GPU copies of static meshes, sub-allocated from three shared buffer pools for vertices,
 * indices and skinning data. Upload looks a mesh up by its uid, returns the stored record while
 * the content version matches, and otherwise allocates ranges, writes them in one transfer batch
 * and adds an entry. An evicted entry's ranges wait in a retired list, which Tick counts down
 * before handing them back to the pools. Tick also evicts entries whose counted mesh has died,
 * seen through a weak reference on its control block.
 */
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Mesh/GpuMeshCache.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"

namespace foundation::render
{

namespace
{
constexpr u32 kMaxUploadWarnings = 8;
// One count for every cache of the process, render thread only.
u32 g_uploadWarnings = 0;

void WarnNotUploadable(geometry::StaticMesh const& mesh)
{
    // The count goes up before the message is built, so the eighth warning also carries the
    // suppression notice and the ninth call returns here.
    if (g_uploadWarnings >= kMaxUploadWarnings)
        return;
    ++g_uploadWarnings;
    core::BasicStringView<char8_t> name = mesh.name.View();
    if (name.IsEmpty())
        name = u8"<unnamed>";
    rhi::LogWarningf("[GpuMeshCache] mesh '%.*s' not uploadable: %u vertices, %u indices (indexed draw path needs "
                     "both non-zero) - skipping.%s",
                     int(name.Size()), reinterpret_cast<char const*>(name.Data()), mesh.VertexCount(),
                     mesh.IndexCount(),
                     g_uploadWarnings == kMaxUploadWarnings ? " Further such warnings suppressed." : "");
}

core::Span<u8 const> Bytes(u8 const* data, u64 size)
{
    return core::Span<u8 const>(data, usize(size));
}
} // namespace

GpuMeshCache::GpuMeshCache(rhi::Device& device, u32 framesInFlight, core::IAllocator& allocator)
    : m_queue(device.GetQueue(rhi::QueueType::Graphics, 0)), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_vertexPool(device, rhi::BufferUsage::Vertex | rhi::BufferUsage::CopyDst, kVertexChunkSize, u8"mesh.vertexPool",
                   allocator),
      m_indexPool(device, rhi::BufferUsage::Index | rhi::BufferUsage::CopyDst, kIndexChunkSize, u8"mesh.indexPool",
                  allocator),
      m_skinPool(device, rhi::BufferUsage::Vertex | rhi::BufferUsage::CopyDst, kSkinChunkSize, u8"mesh.skinPool",
                 allocator),
      m_index(allocator), m_entries(allocator), m_retired(allocator)
{
}

GpuMeshCache::~GpuMeshCache()
{
    Clear();
}

// Clearing both fields makes a second call harmless: the weak count is given back once per entry.
void GpuMeshCache::DropWeak(Entry& entry) noexcept
{
    if (entry.weak && entry.control != nullptr)
        entry.control->ReleaseWeak();
    entry.control = nullptr;
    entry.weak = false;
}

// The result points into the entry array, where Evict overwrites and pops slots, so do not hold it
// across a later Upload, Tick or Clear.
GpuMesh const* GpuMeshCache::Upload(geometry::StaticMesh* mesh)
{
    if (mesh == nullptr)
        return nullptr;
    if (mesh->VertexCount() == 0 || mesh->IndexCount() == 0)
    {
        WarnNotUploadable(*mesh);
        return nullptr;
    }

    if (Where const* where = m_index.Find(mesh->uid))
    {
        if (where->revision == mesh->contentVersion)
            return &m_entries[where->index].gpu;
        // The changed mesh gets new ranges instead of being written over the old ones, which
        // submitted frames may still read. If an allocation below fails, the old entry is already
        // gone.
        Evict(where->index);
    }

    Entry entry;
    entry.vertexBytes = mesh->VertexDataSize();
    entry.indexBytes = mesh->indices.DataSize();
    entry.vertexAlloc = m_vertexPool.Allocate(entry.vertexBytes, 16);
    entry.indexAlloc = entry.vertexAlloc.valid ? m_indexPool.Allocate(entry.indexBytes, 4) : GpuBufferPool::Alloc{};
    core::Span<geometry::VertexSkinning const> const skinning = mesh->SkinningStream();
    bool const skinned = mesh->IsSkinned() && !skinning.IsEmpty();
    if (skinned && entry.indexAlloc.valid)
    {
        entry.skinBytes = u64(skinning.Size()) * sizeof(geometry::VertexSkinning);
        entry.skinAlloc = m_skinPool.Allocate(entry.skinBytes, 16);
    }
    if (!entry.vertexAlloc.valid || !entry.indexAlloc.valid || (skinned && !entry.skinAlloc.valid))
    {
        // The skin range is requested last, so whenever this branch runs it was not obtained and
        // has nothing to give back. Either of these two may be invalid as well, so Free has to
        // accept that.
        m_vertexPool.Free(entry.vertexAlloc, entry.vertexBytes);
        m_indexPool.Free(entry.indexAlloc, entry.indexBytes);
        return nullptr;
    }

    entry.gpu.vertexBuffer = entry.vertexAlloc.buffer;
    entry.gpu.vertexOffset = entry.vertexAlloc.offset;
    entry.gpu.indexBuffer = entry.indexAlloc.buffer;
    entry.gpu.indexOffset = entry.indexAlloc.offset;
    entry.gpu.indexCount = mesh->IndexCount();
    entry.gpu.index32 = mesh->indices.GetFormat() == geometry::IndexBuffer::Format::UInt32;
    if (skinned)
    {
        entry.gpu.skinBuffer = entry.skinAlloc.buffer;
        entry.gpu.skinOffset = entry.skinAlloc.offset;
    }
    entry.mesh = mesh;
    // A mesh that is not counted has no control block to watch; Tick never evicts its entry.
    if (mesh->IsCounted())
    {
        entry.control = mesh->Control();
        entry.control->AddWeak();
        entry.weak = true;
    }
    entry.revision = mesh->contentVersion;
    entry.uid = mesh->uid;

    rhi::TransferBatch* batch = nullptr;
    if (m_queue != nullptr && m_queue->CreateTransferBatch(batch) == rhi::kStatusOk && batch != nullptr)
    {
        batch->WriteBuffer(entry.gpu.vertexBuffer, entry.gpu.vertexOffset,
                           Bytes(mesh->VertexData(), entry.vertexBytes));
        batch->WriteBuffer(entry.gpu.indexBuffer, entry.gpu.indexOffset,
                           Bytes(mesh->indices.RawData(), entry.indexBytes));
        if (skinned)
            batch->WriteBuffer(entry.gpu.skinBuffer, entry.gpu.skinOffset,
                               Bytes(reinterpret_cast<u8 const*>(skinning.Data()), entry.skinBytes));
        batch->Submit();
        m_queue->DestroyTransferBatch(batch);
    }

    // The size before the push is the slot the new entry will take: with five entries stored, it
    // is 5.
    m_index.InsertNew(entry.uid, Where{u32(m_entries.Size()), entry.revision});
    return &m_entries.PushBack(entry).gpu;
}

void GpuMeshCache::Retire(Entry const& entry)
{
    m_retired.PushBack(Retired{entry.vertexAlloc, entry.indexAlloc, entry.skinAlloc, entry.vertexBytes,
                               entry.indexBytes, entry.skinBytes, i32(m_framesInFlight)});
}

void GpuMeshCache::FreeRetired(Retired const& retired)
{
    m_vertexPool.Free(retired.vertexAlloc, retired.vertexBytes);
    m_indexPool.Free(retired.indexAlloc, retired.indexBytes);
    m_skinPool.Free(retired.skinAlloc, retired.skinBytes);
}

// With two frames in flight, a retired range drops from 2 to 1 on the first Tick and is freed on
// the second. Evictions come after the countdown, so their ranges start counting at the next Tick.
void GpuMeshCache::Tick()
{
    for (usize i = 0; i < m_retired.Size();)
    {
        Retired& retired = m_retired[i];
        if (retired.framesLeft > 1)
        {
            --retired.framesLeft;
            ++i;
            continue;
        }
        FreeRetired(retired);
        // The index stays put because another element may now sit in this slot.
        m_retired.RemoveAtSwap(i);
    }

    // From the back, so that the entry moved into an evicted slot was seen already.
    for (u32 i = u32(m_entries.Size()); i-- > 0;)
    {
        Entry const& entry = m_entries[i];
        if (entry.weak && (entry.control == nullptr || !entry.control->IsAlive()))
            Evict(i);
    }
}

void GpuMeshCache::Evict(u32 index)
{
    Entry& entry = m_entries[index];
    Retire(entry);
    DropWeak(entry);
    // The uid must be read before the slot is overwritten below, as the reference would then show
    // the moved entry.
    m_index.Remove(entry.uid);
    u32 const last = u32(m_entries.Size() - 1);
    if (index != last)
    {
        // Evicting slot 1 of four copies slot 3 into it, points that uid at 1 and pops slot 3. The
        // copy takes over the weak reference, so the popped slot does not release it.
        m_entries[index] = m_entries[last];
        m_index.InsertOrAssign(m_entries[index].uid, Where{index, m_entries[index].revision});
    }
    m_entries.PopBack();
}

void GpuMeshCache::Clear()
{
    // The pools are emptied whole, so the retired ranges are dropped below without being freed one
    // by one.
    m_vertexPool.Clear();
    m_indexPool.Clear();
    m_skinPool.Clear();
    for (Entry& entry : m_entries)
        DropWeak(entry);
    m_entries.Clear();
    m_index.Clear();
    m_retired.Clear();
}

} // namespace foundation::render
