/*
 * Turns the values, textures and samplers of material instances into GPU buffers and bind groups.
 * A dirty instance waits in m_dirtyList for PrepareDirtyInstances or is handled directly by
 * PrepareInstance; both go through Prepare, which writes the buffers before it builds the bind
 * group that refers to them. The per-instance maps are keyed by address, so an instance has to
 * leave them through ReleaseInstance or the Detach calls before it dies. Layouts and samplers are
 * shared through caches that last until Shutdown. A replaced bind group moves to
 * m_retiredBindGroups, where TickRetired counts it down.
 */
#include "Foundation/Materials/System.h"
#include "Foundation/Rhi/Device.h"

#include <cmath>
#include <cstring>

namespace foundation::materials
{

namespace
{

using rhi::BindGroupEntry;
using rhi::BindGroupLayoutEntry;
using rhi::ShaderStage;

// A group retired with 3 drops to 2, then 1, and is destroyed in the third TickRetired call.
constexpr u32 kRetiredFrames = 3;

// Colours go to linear light in the GPU copy only; an HDR colour's fourth
// component is an intensity that scales the other three.
void ConvertColors(core::Span<MaterialPropertyDef const> properties, u8 const* source, u8* target, usize size) noexcept
{
    // Input is read from the CPU block and written to the copy, so uploading the same block again
    // does not convert a colour twice.
    for (MaterialPropertyDef const& property : properties)
    {
        // A colour takes 16 bytes and has to fit whole: in a 48-byte copy offset 32 is converted
        // and offset 36 is left as copied. The sum is 64-bit so a large offset cannot wrap.
        if (!property.IsColor() || u64(property.offset) + 16 > size)
            continue;
        f32 color[4];
        std::memcpy(color, source + property.offset, sizeof(color));
        for (usize i = 0; i < 3; ++i)
            color[i] = core::SrgbToLinear(color[i]);
        // The scale is applied after the conversion, in linear light. A stored (1, 0, 0, 4)
        // becomes (4, 0, 0, 1); the fourth component is set to 1 because the intensity is already
        // in the other three.
        if (property.type == MaterialPropertyType::ColorHdr)
        {
            for (usize i = 0; i < 3; ++i)
                color[i] *= color[3];
            color[3] = 1.0f;
        }
        std::memcpy(target + property.offset, color, sizeof(color));
    }
}

// Copies at most the buffer's size and converts the colours that fit.
void WriteBlock(rhi::Buffer& buffer, core::Span<u8 const> block, core::Span<MaterialPropertyDef const> properties)
{
    // Map gives the buffer's memory, which is why MakeUniformBuffer asks for CpuToGpu; the rewrite
    // is in place, so bind groups that refer to the buffer stay usable.
    auto* const mapped = static_cast<u8*>(buffer.Map());
    if (mapped == nullptr)
        return;
    usize const size = block.Size() < buffer.GetSize() ? block.Size() : usize(buffer.GetSize());
    std::memcpy(mapped, block.Data(), size);
    // Has to follow the memcpy, which would overwrite converted colours with the stored ones.
    ConvertColors(properties, block.Data(), mapped, size);
    buffer.Unmap();
}

// Callers learn of a failure from the pointer, which starts as null; the status is not passed on.
rhi::Buffer* MakeUniformBuffer(rhi::Device& device, u64 size)
{
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = rhi::BufferUsage::Uniform;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    rhi::Buffer* buffer = nullptr;
    device.CreateBuffer(desc, buffer);
    return buffer;
}

// Keeps a binding's range within its buffer when the material's size and the buffer's size differ.
u64 Smaller(u64 a, u64 b) noexcept
{
    return a < b ? a : b;
}

// Removes the instance's object from `map` and hands it over; null when it has none.
template <class Object>
Object* Take(core::HashMap<MaterialInstance*, Object*>& map, MaterialInstance* instance)
{
    // Find gives a pointer into the map, so the object is copied out before Remove ends that
    // entry.
    Object* const* found = map.Find(instance);
    if (found == nullptr)
        return nullptr;
    Object* const taken = *found;
    map.Remove(instance);
    return taken;
}

} // namespace

MaterialSystem::MaterialSystem(core::IAllocator& allocator)
    : m_allocator(&allocator), m_retiredBindGroups(allocator), m_layouts(allocator), m_samplers(allocator),
      m_uniformBuffers(allocator), m_effectBuffers(allocator), m_bindGroups(allocator), m_dirtyList(allocator),
      m_entryScratch(allocator)
{
}

// Does nothing more if Shutdown was already called, since that leaves no device.
MaterialSystem::~MaterialSystem()
{
    Shutdown();
}

int MaterialSystem::Initialize(rhi::Device& device)
{
    // The device is stored before the queue is looked up, so Shutdown can clean up even when this
    // returns 1. The queue must be set before the default textures are made, as their texels go
    // through it.
    m_device = &device;
    m_queue = device.GetQueue(rhi::QueueType::Graphics, 0);
    if (m_queue == nullptr)
        return 1;
    return CreateDefaultResources();
}

int MaterialSystem::CreateDefaultResources()
{
    if (m_device == nullptr)
        return 1;
    rhi::SamplerDesc sampler;
    sampler.minFilter = rhi::FilterMode::Linear;
    sampler.magFilter = rhi::FilterMode::Linear;
    sampler.mipmapFilter = rhi::MipmapFilterMode::Linear;
    if (m_device->CreateSampler(sampler, m_defaultSampler) != core::ErrorCode::Ok)
        return 1;
    // Stops at the first failure. The normal texel 128, 128, 255 reads as about (0.5, 0.5, 1),
    // which the usual n * 2 - 1 decoding turns into nearly (0, 0, 1), a surface without bumps.
    if (!CreateTexture1x1({255, 255, 255, 255}, m_whiteTexture, m_whiteView) ||
        !CreateTexture1x1({128, 128, 255, 255}, m_normalTexture, m_normalView) ||
        !CreateTexture1x1({0, 0, 0, 255}, m_blackTexture, m_blackView))
        return 1;
    return 0;
}

// The texture is stored in the caller's reference before the view is made, so if the view fails
// the caller still holds the texture and can destroy it.
bool MaterialSystem::CreateTexture1x1(core::Color32 color, rhi::Texture*& texture, rhi::TextureView*& view)
{
    if (m_device == nullptr)
        return false;
    rhi::TextureDesc desc;
    desc.dimension = rhi::TextureDimension::D2;
    desc.format = rhi::TextureFormat::RGBA8Unorm;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    desc.label = u8"1x1";
    if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok)
        return false;
    rhi::TransferBatch* batch = nullptr;
    if (m_queue != nullptr && m_queue->CreateTransferBatch(batch) == rhi::kStatusOk && batch != nullptr)
    {
        u8 const texel[4] = {color.r, color.g, color.b, color.a};
        // One RGBA8 texel is a single row of 4 bytes, hence the row pitch of 4.
        batch->WriteTexture(texture, core::Span<u8 const>(texel, 4), rhi::TextureDataLayout{0, 4, 1},
                            rhi::Extent3D{1, 1, 1}, 0, 0);
        batch->Submit();
        m_queue->DestroyTransferBatch(batch);
    }
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = rhi::TextureFormat::RGBA8Unorm;
    viewDesc.dimension = rhi::TextureViewDimension::D2;
    return m_device->CreateTextureView(texture, viewDesc, view) == core::ErrorCode::Ok;
}

u64 MaterialSystem::SamplerKey(rhi::AddressMode u, rhi::AddressMode v, rhi::FilterMode min, rhi::FilterMode mag,
                               rhi::MipmapFilterMode mip) noexcept
{
    // Each field has 4 bits, so an enumerator must stay below 16 or it would run into the next
    // field. For u = 1, v = 2 and 1 for the three filters the key is 1 + 32 + 256 + 4096 + 65536 =
    // 69921.
    return u64(u) | u64(v) << 4 | u64(min) << 8 | u64(mag) << 12 | u64(mip) << 16;
}

// The W address mode is fixed to Repeat and therefore not part of the key; making it variable
// means widening the key as well.
rhi::Sampler* MaterialSystem::GetOrCreateSampler(rhi::AddressMode u, rhi::AddressMode v, rhi::FilterMode min,
                                                 rhi::FilterMode mag, rhi::MipmapFilterMode mip)
{
    u64 const key = SamplerKey(u, v, min, mag, mip);
    if (rhi::Sampler* const* cached = m_samplers.Find(key))
        return *cached;
    if (m_device == nullptr)
        return m_defaultSampler;
    rhi::SamplerDesc desc;
    desc.minFilter = min;
    desc.magFilter = mag;
    desc.mipmapFilter = mip;
    desc.addressModeU = u;
    desc.addressModeV = v;
    desc.addressModeW = rhi::AddressMode::Repeat;
    rhi::Sampler* sampler = nullptr;
    // The fallback is not put in the cache, so a later request with the same state tries to create
    // the sampler again.
    if (m_device->CreateSampler(desc, sampler) != core::ErrorCode::Ok)
        return m_defaultSampler;
    m_samplers.InsertOrAssign(key, sampler);
    return sampler;
}

// The first call stores the result in the material, which is why it is not const here. Later calls
// return the stored value while m_layoutHashKnown is set, so a change to properties or groups has
// to reset that flag to be seen.
u64 MaterialSystem::ComputeLayoutHash(Material& material) noexcept
{
    // Asked for on every preparation; materials rarely change after they are built.
    if (material.m_layoutHashKnown)
        return material.m_layoutHash;
    u64 hash = 527 + u64(material.UniformDataSize());
    // Type and binding are mixed in property order, so the same properties in another order
    // normally give another hash.
    for (MaterialPropertyDef const& property : material.Properties())
        hash = (hash * 31 + u64(property.type)) * 31 + property.binding;
    // Counts the groups that have a block, since the others take no binding. A material with 16
    // uniform bytes and nothing else gives (527 + 16) * 31 + 40503 = 57336; two groups with blocks
    // make it 57338.
    u64 blocks = 0;
    for (MaterialEffectGroup const& group : material.EffectGroups())
        blocks += group.dataSize != 0 ? 1 : 0;
    material.m_layoutHash = hash * 31 + 40503 + blocks;
    material.m_layoutHashKnown = true;
    return material.m_layoutHash;
}

// The entries go in a fixed order: uniform block, effect blocks, then textures and samplers as the
// properties list them. UpdateBindGroup pushes its entries without binding numbers in the same
// order, so the two have to change together.
rhi::BindGroupLayout* MaterialSystem::GetOrCreateLayout(Material& material)
{
    u64 const hash = ComputeLayoutHash(material);
    if (rhi::BindGroupLayout* const* cached = m_layouts.Find(hash))
        return *cached;
    if (m_device == nullptr)
        return nullptr;
    core::Array<BindGroupLayoutEntry> entries(*m_allocator);
    bool hasUniform = false;
    for (MaterialPropertyDef const& property : material.Properties())
        hasUniform = hasUniform || property.IsUniform();
    if (hasUniform && material.UniformDataSize() != 0)
        entries.PushBack(BindGroupLayoutEntry::UniformBuffer(0, ShaderStage::Vertex | ShaderStage::Fragment));
    // Binding 0 belongs to the material's own block, so effects start at 1. Groups without a block
    // are skipped without using a number: sizes 16, 0 and 32 get bindings 1 and 2.
    u32 effectBinding = 1;
    for (MaterialEffectGroup const& group : material.EffectGroups())
        if (group.dataSize != 0)
            entries.PushBack(BindGroupLayoutEntry::UniformBuffer(effectBinding++, ShaderStage::Vertex));
    // Textures and samplers are numbered separately, each from 0. The properties texture, sampler,
    // texture give textures 0 and 1 and sampler 0; 2D and cube textures share one count.
    u32 textures = 0;
    u32 samplers = 0;
    for (MaterialPropertyDef const& property : material.Properties())
    {
        if (property.type == MaterialPropertyType::Texture)
            entries.PushBack(
                BindGroupLayoutEntry::SampledTexture(textures++, ShaderStage::Fragment, rhi::TextureViewDimension::D2));
        else if (property.type == MaterialPropertyType::TextureCube)
            entries.PushBack(BindGroupLayoutEntry::SampledTexture(textures++, ShaderStage::Fragment,
                                                                  rhi::TextureViewDimension::Cube));
        else if (property.IsSampler())
            entries.PushBack(BindGroupLayoutEntry::Sampler(samplers++, ShaderStage::Fragment));
    }
    // Nothing is cached for a material that binds nothing, so each call for it comes through here
    // and returns null.
    if (entries.IsEmpty())
        return nullptr;
    rhi::BindGroupLayoutDesc desc;
    desc.entries = core::Span<BindGroupLayoutEntry const>(entries);
    rhi::BindGroupLayout* layout = nullptr;
    if (m_device->CreateBindGroupLayout(desc, layout) != core::ErrorCode::Ok)
        return nullptr;
    m_layouts.InsertOrAssign(hash, layout);
    return layout;
}

// True if either the material's own block or an effect block has bytes. Prepare asks this rather
// than UniformDataSize alone, so a material with nothing but effect blocks still gets them
// written.
bool MaterialSystem::HasUniformBuffers(Material const& material) noexcept
{
    if (material.UniformDataSize() != 0)
        return true;
    for (MaterialEffectGroup const& group : material.EffectGroups())
        if (group.dataSize != 0)
            return true;
    return false;
}

// Returns the material's own buffer and first writes it if the instance is dirty. Null means no
// material, no uniform bytes or a failed update; after a failure the dirty flag stays set.
rhi::Buffer* MaterialSystem::EnsureUniformBuffer(MaterialInstance& instance)
{
    Material* const material = instance.GetMaterial();
    if (material == nullptr || material->UniformDataSize() == 0)
        return nullptr;
    instance.SetSink(this);
    if (instance.IsUniformDirty())
    {
        if (!UpdateUniformBuffer(instance))
            return nullptr;
        instance.ClearUniformDirty();
    }
    rhi::Buffer* const* buffer = m_uniformBuffers.Find(&instance);
    return buffer != nullptr ? *buffer : nullptr;
}

// Writes the effect buffers as well, because one dirty flag covers both. Callers clear that flag
// after true, so true has to mean that both parts were handled.
bool MaterialSystem::UpdateUniformBuffer(MaterialInstance& instance)
{
    if (!UpdateEffectBuffers(instance))
        return false;
    Material* const material = instance.GetMaterial();
    // Not a failure: a material may have effect blocks and no block of its own, and those were
    // written above.
    if (material == nullptr || material->UniformDataSize() == 0)
        return true;
    rhi::Buffer* buffer = nullptr;
    if (rhi::Buffer* const* existing = m_uniformBuffers.Find(&instance))
    {
        buffer = *existing;
    }
    else
    {
        if (m_device == nullptr)
            return false;
        buffer = MakeUniformBuffer(*m_device, Material::CbufferRowSize(material->UniformDataSize()));
        if (buffer == nullptr)
            return false;
        // Recorded before the write, so the buffer is already owned by the map and is found again
        // on the next update.
        m_uniformBuffers.InsertOrAssign(&instance, buffer);
    }
    // An empty block leaves the buffer's contents as they are; there is nothing to copy from.
    core::Span<u8 const> const block = instance.UniformData();
    if (!block.IsEmpty())
        WriteBlock(*buffer, block, material->Properties());
    return true;
}

bool MaterialSystem::UpdateEffectBuffers(MaterialInstance& instance)
{
    Material* const material = instance.GetMaterial();
    if (material == nullptr || material->EffectGroupCount() == 0)
        return true;
    EffectBuffers* entry = m_effectBuffers.Find(&instance);
    // The map entry is made with the system's allocator. The pointer stays usable below because
    // nothing else is added to this map before the function returns.
    if (entry == nullptr)
        entry = &m_effectBuffers.InsertOrAssign(&instance, EffectBuffers{core::Array<rhi::Buffer*>(*m_allocator)});
    // Slots match the material's group indices, and new ones start as null. The array does not
    // shrink when a material has fewer groups, so surplus buffers remain owned until release.
    if (entry->buffers.Size() < material->EffectGroupCount())
        entry->buffers.Resize(material->EffectGroupCount(), nullptr);
    for (usize i = 0; i < material->EffectGroupCount(); ++i)
    {
        MaterialEffectGroup const& group = material->GetEffectGroup(i);
        if (group.dataSize == 0)
            continue;
        // A reference into the slot: assigning the new buffer stores it in the map entry at once.
        // If a later group fails, the buffers made so far are kept and reused by the next attempt.
        rhi::Buffer*& buffer = entry->buffers[i];
        if (buffer == nullptr)
        {
            if (m_device == nullptr)
                return false;
            buffer = MakeUniformBuffer(*m_device, group.dataSize);
            if (buffer == nullptr)
                return false;
        }
        // Against the buffer's own size: a group replaced since may have grown.
        core::Span<u8 const> const block = instance.EffectData(i);
        if (!block.IsEmpty() && block.Size() <= buffer->GetSize())
            WriteBlock(*buffer, block, core::Span<MaterialPropertyDef const>(group.properties));
    }
    return true;
}

rhi::BindGroup* MaterialSystem::PrepareInstance(MaterialInstance& instance, rhi::BindGroupLayout* layout)
{
    return Prepare(instance, layout) ? GetBindGroup(instance) : nullptr;
}

// Shared by PrepareInstance and PrepareDirtyInstances. Each dirty flag is cleared right after its
// own step succeeds, so if the bind group fails, the next attempt does not write the buffers
// again.
bool MaterialSystem::Prepare(MaterialInstance& instance, rhi::BindGroupLayout* layout)
{
    Material* const material = instance.GetMaterial();
    if (material == nullptr)
        return false;
    // Makes this system the instance's sink, the receiver of MarkInstanceDirty and
    // ReleaseInstance.
    instance.SetSink(this);
    if (layout == nullptr)
        layout = GetOrCreateLayout(*material);
    if (layout == nullptr)
        return false;
    // Has to come before the bind group: UpdateBindGroup looks the buffers up and refuses an
    // effect group whose buffer does not exist yet.
    if (instance.IsUniformDirty() && HasUniformBuffers(*material))
    {
        if (!UpdateUniformBuffer(instance))
            return false;
        instance.ClearUniformDirty();
    }
    instance.SetBindGroupLayout(layout);
    if (instance.IsBindGroupDirty())
    {
        if (!UpdateBindGroup(instance, layout))
            return false;
        instance.ClearBindGroupDirty();
    }
    return true;
}

// Collects the entries, retires the old group and then creates the new one. Returning false before
// the old group is retired leaves that group in use.
bool MaterialSystem::UpdateBindGroup(MaterialInstance& instance, rhi::BindGroupLayout* layout)
{
    Material* const material = instance.GetMaterial();
    if (material == nullptr || m_device == nullptr)
        return false;
    // Kept across calls: rebuilding groups is a per-frame path.
    core::Array<BindGroupEntry>& entries = m_entryScratch;
    // The array is a member, so the previous instance's entries are still in it. The descriptor
    // below points into it, and nothing may refill it until the group is created.
    entries.Clear();
    // The range is the material's size, cut to the buffer's own: a buffer made for 64 bytes is
    // bound with 64 even if the material has since grown to 96.
    if (rhi::Buffer* const* uniform = m_uniformBuffers.Find(&instance))
        entries.PushBack(
            BindGroupEntry::BufferEntry(*uniform, 0, Smaller(material->UniformDataSize(), (*uniform)->GetSize())));
    if (material->EffectGroupCount() != 0)
    {
        EffectBuffers const* const effects = m_effectBuffers.Find(&instance);
        for (usize i = 0; i < material->EffectGroupCount(); ++i)
        {
            MaterialEffectGroup const& group = material->GetEffectGroup(i);
            if (group.dataSize == 0)
                continue;
            // An entry left out here would shift the ones after it against the layout, so a
            // missing buffer ends the attempt.
            if (effects == nullptr || i >= effects->buffers.Size() || effects->buffers[i] == nullptr)
                return false;
            rhi::Buffer* const buffer = effects->buffers[i];
            entries.PushBack(BindGroupEntry::BufferEntry(buffer, 0, Smaller(group.dataSize, buffer->GetSize())));
        }
    }
    // k indexes the instance's textures and samplers by property, not by binding, so uniform
    // properties count as well.
    for (usize k = 0; k < material->PropertyCount(); ++k)
    {
        MaterialPropertyDef const& property = material->GetProperty(k);
        if (property.IsTexture())
        {
            rhi::TextureView* view = instance.GetTexture(k);
            // The needle omits the first letter so that both "Normal" and "normal" match in a
            // case-sensitive search. Other textures without a view fall back to white, which
            // leaves a multiplied colour unchanged.
            if (view == nullptr)
                view = Contains(property.name, u8"ormal") ? m_normalView : m_whiteView;
            if (view != nullptr)
                entries.PushBack(BindGroupEntry::TextureEntry(view));
        }
        else if (property.IsSampler())
        {
            rhi::Sampler* sampler = instance.GetSampler(k);
            // An instance without its own sampler takes one with the material's address modes and
            // linear filters, shared through the cache.
            if (sampler == nullptr)
                sampler = GetOrCreateSampler(material->SamplerU(), material->SamplerV(), rhi::FilterMode::Linear,
                                             rhi::FilterMode::Linear, rhi::MipmapFilterMode::Linear);
            if (sampler == nullptr)
                sampler = m_defaultSampler;
            if (sampler != nullptr)
                entries.PushBack(BindGroupEntry::SamplerEntry(sampler));
        }
    }
    if (entries.IsEmpty())
        return false;
    // The old group is kept for some ticks because frames already recorded may still use it. It
    // leaves the map before the new one is created, so if creation fails the instance has no group
    // until a later attempt succeeds.
    if (rhi::BindGroup* const* previous = m_bindGroups.Find(&instance))
    {
        m_retiredBindGroups.PushBack({*previous, kRetiredFrames});
        m_bindGroups.Remove(&instance);
    }
    rhi::BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = core::Span<BindGroupEntry const>(entries);
    rhi::BindGroup* group = nullptr;
    if (m_device->CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return false;
    m_bindGroups.InsertOrAssign(&instance, group);
    return true;
}

// A plain lookup that prepares nothing; null until a bind group has been built for the instance.
rhi::BindGroup* MaterialSystem::GetBindGroup(MaterialInstance& instance) const noexcept
{
    rhi::BindGroup* const* group = m_bindGroups.Find(&instance);
    return group != nullptr ? *group : nullptr;
}

// The flag in the instance keeps it from being queued twice without a search through the list. It
// has to stay in step with the list, so the places that take an instance out also reset it.
void MaterialSystem::MarkInstanceDirty(MaterialInstance* instance)
{
    if (instance == nullptr || instance->IsInDirtyList())
        return;
    instance->SetInDirtyList(true);
    // Instances turn dirty by the thousand per frame: the usual queueing is
    // a store, with the growth (and the registers it needs) out of line.
    if (m_dirtyList.Size() >= m_dirtyList.Capacity()) [[unlikely]]
        return QueueGrowing(instance);
    m_dirtyList.PushBack(instance);
}

// Out of line so the growing path does not weigh on MarkInstanceDirty; PushBack enlarges the list
// here.
[[gnu::noinline]] void MaterialSystem::QueueGrowing(MaterialInstance* instance)
{
    m_dirtyList.PushBack(instance);
}

void MaterialSystem::PrepareDirtyInstances()
{
    // Goes by index and reads the size each time, so an instance queued during the loop is still
    // reached even if the array has moved.
    for (usize i = 0; i < m_dirtyList.Size(); ++i)
    {
        MaterialInstance* const instance = m_dirtyList[i];
        // RemoveFromDirty leaves null in the slot of a released instance.
        if (instance == nullptr)
            continue;
        // Reset before the work, so an instance that turns dirty again during Prepare can be
        // queued again.
        instance->SetInDirtyList(false);
        if (instance->IsUniformDirty() || instance->IsBindGroupDirty())
            Prepare(*instance, nullptr);
    }
    m_dirtyList.Clear();
}

void MaterialSystem::RemoveFromDirty(MaterialInstance* instance) noexcept
{
    // Stops at the first match, as MarkInstanceDirty queues an instance at most once. Writing null
    // instead of erasing keeps the other indices valid for a loop that may be running.
    for (MaterialInstance*& slot : m_dirtyList)
    {
        if (slot == instance)
        {
            slot = nullptr;
            return;
        }
    }
}

// Compacts the list in place while counting down: survivors move to the front in their old order.
// Since kept does not exceed i, an entry is read before its slot is overwritten.
void MaterialSystem::TickRetired()
{
    usize kept = 0;
    for (usize i = 0; i < m_retiredBindGroups.Size(); ++i)
    {
        RetiredBindGroup entry = m_retiredBindGroups[i];
        // Tested before the decrement, so the unsigned count cannot go below zero, even for an
        // entry that starts at 0.
        if (entry.framesLeft <= 1)
        {
            if (m_device != nullptr)
                m_device->DestroyBindGroup(entry.bindGroup);
            continue;
        }
        --entry.framesLeft;
        m_retiredBindGroups[kept++] = entry;
    }
    m_retiredBindGroups.Resize(kept);
}

// The map forgets the buffer, so the system will not destroy it. The next uniform update of the
// instance makes a new one.
rhi::Buffer* MaterialSystem::DetachUniformBuffer(MaterialInstance* instance)
{
    return Take(m_uniformBuffers, instance);
}

// Appends to what `out` already holds and skips the null slots of groups without a block.
void MaterialSystem::DetachEffectBuffers(MaterialInstance* instance, core::Array<rhi::Buffer*>& out)
{
    EffectBuffers* const effects = m_effectBuffers.Find(instance);
    if (effects == nullptr)
        return;
    for (rhi::Buffer* buffer : effects->buffers)
        if (buffer != nullptr)
            out.PushBack(buffer);
    m_effectBuffers.Remove(instance);
}

// The group does not pass through m_retiredBindGroups; how long it must live is now up to the
// caller.
rhi::BindGroup* MaterialSystem::DetachBindGroup(MaterialInstance* instance)
{
    return Take(m_bindGroups, instance);
}

void MaterialSystem::ReleaseInstance(MaterialInstance* instance)
{
    if (instance == nullptr)
        return;
    // Comes first because the list holds bare pointers: left there, PrepareDirtyInstances would
    // later use an instance that no longer exists.
    if (instance->IsInDirtyList())
    {
        RemoveFromDirty(instance);
        instance->SetInDirtyList(false);
    }
    // Taken out of the maps even without a device, so a new instance at the same address does not
    // inherit these objects. Groups retired by earlier rebuilds are not touched and still wait for
    // TickRetired.
    rhi::BindGroup* group = Take(m_bindGroups, instance);
    rhi::Buffer* buffer = Take(m_uniformBuffers, instance);
    if (m_device != nullptr)
    {
        m_device->DestroyBindGroup(group);
        m_device->DestroyBuffer(buffer);
        if (EffectBuffers* const effects = m_effectBuffers.Find(instance))
            for (rhi::Buffer*& effectBuffer : effects->buffers)
                m_device->DestroyBuffer(effectBuffer);
    }
    // Follows the destroy loop, because the array of buffers lives in the map entry.
    m_effectBuffers.Remove(instance);
}

bool MaterialSystem::Contains(StringView text, StringView needle) noexcept
{
    // Also keeps the subtraction below from wrapping when the needle is longer than the text.
    if (needle.IsEmpty() || needle.Size() > text.Size())
        return false;
    // Runs for every texture without a view each time a group is rebuilt.
    char8_t const first = needle.Data()[0];
    // The last start at which the needle still fits. For "BaseNormalMap" and "ormal" it is 13 - 5
    // = 8, and the match is found at 5.
    usize const last = text.Size() - needle.Size();
    // The first byte is compared before memcmp, so most starts cost a single comparison. For a
    // one-byte needle memcmp gets length 0 and reports equality, which makes the first byte
    // decide.
    for (usize start = 0; start <= last; ++start)
        if (text.Data()[start] == first &&
            std::memcmp(text.Data() + start + 1, needle.Data() + 1, needle.Size() - 1) == 0)
            return true;
    return false;
}

void MaterialSystem::Shutdown()
{
    // Makes a second call harmless, such as the destructor's after an explicit Shutdown.
    if (m_device == nullptr)
        return;
    // Users go before what they use: bind groups, current and retired, come before buffers,
    // layouts and samplers, and the default views before their textures.
    for (auto& entry : m_bindGroups)
        m_device->DestroyBindGroup(entry.value);
    for (RetiredBindGroup& retired : m_retiredBindGroups)
        m_device->DestroyBindGroup(retired.bindGroup);
    m_retiredBindGroups.Clear();
    for (auto& entry : m_uniformBuffers)
        m_device->DestroyBuffer(entry.value);
    for (auto& entry : m_effectBuffers)
        for (rhi::Buffer*& buffer : entry.value.buffers)
            m_device->DestroyBuffer(buffer);
    for (auto& entry : m_layouts)
        m_device->DestroyBindGroupLayout(entry.value);
    for (auto& entry : m_samplers)
        m_device->DestroySampler(entry.value);
    // The maps would otherwise hand out destroyed objects if the system were initialized again.
    m_bindGroups.Clear();
    m_uniformBuffers.Clear();
    m_effectBuffers.Clear();
    m_layouts.Clear();
    m_samplers.Clear();
    m_device->DestroyTextureView(m_whiteView);
    m_device->DestroyTextureView(m_normalView);
    m_device->DestroyTextureView(m_blackView);
    m_device->DestroyTexture(m_whiteTexture);
    m_device->DestroyTexture(m_normalTexture);
    m_device->DestroyTexture(m_blackTexture);
    m_device->DestroySampler(m_defaultSampler);
    // Dropped last, as each destroy call above goes through it; from here on, creation fails and
    // Shutdown returns at once.
    m_device = nullptr;
    m_queue = nullptr;
}

} // namespace foundation::materials
