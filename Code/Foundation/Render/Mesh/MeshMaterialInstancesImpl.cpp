// The material instances mesh draws bind: one shared instance per material,
// and per (entity, slot) an override instance with the record's property
// overrides applied on the material's defaults. Instances nobody needs any
// more are removed; their GPU objects wait in the retired lists.
#include "Foundation/Materials/Instance.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"

namespace foundation::render
{

using materials::Material;
using materials::MaterialInstance;

core::UniquePtr<MaterialInstance> MeshRenderer::NewInstance(Material* material)
{
    return core::MakeUnique<MaterialInstance>(m_allocator, material, m_allocator);
}

// The array owns the instances and the map only points at them. Array growth moves the owning
// pointers, not the instances, so the mapped addresses stay valid.
MaterialInstance* MeshRenderer::InstanceFor(Material* material)
{
    if (material == nullptr)
        return nullptr;
    if (MaterialInstance* const* found = m_sharedByUid.Find(material->Uid()))
        return *found;
    core::UniquePtr<MaterialInstance>& owned = m_sharedInstances.PushBack(NewInstance(material));
    m_sharedByUid.InsertOrAssign(material->Uid(), owned.Get());
    return owned.Get();
}

// Slots without an override fall back to the shared instance, so only overridden slots cost an
// instance of their own.
MaterialInstance* MeshRenderer::InstanceFor(MeshRenderData const& record, u32 slot, Material* material)
{
    bool overridden = false;
    for (u32 i = 0; i < record.overrideCount && !overridden; ++i)
        overridden = record.overrides[i].slot == slot;
    if (!overridden || material == nullptr)
        return InstanceFor(material);

    u64 const key = OverrideKey(record.entity, slot);
    OverrideInstance* entry = m_overrideInstances.Find(key);
    // The key is a mix of entity and slot, so two pairs could meet on one key; the stored identity
    // is compared before the entry is reused. A changed material also forces a new instance.
    if (entry != nullptr && (entry->entity != record.entity || entry->slot != slot ||
                             entry->materialUid != material->Uid() || entry->instance.Get() == nullptr))
    {
        if (entry->instance.Get() != nullptr)
            ReleaseInstance(*entry->instance);
        entry->instance.Reset();
        m_overrideInstances.Remove(key);
        entry = nullptr;
    }
    if (entry == nullptr)
    {
        OverrideInstance fresh;
        fresh.entity = record.entity;
        fresh.slot = slot;
        fresh.materialUid = material->Uid();
        fresh.instance = NewInstance(material);
        entry = &m_overrideInstances.InsertOrAssign(key, std::move(fresh));
    }
    // Stamped before the early return, or an instance whose overrides never change would be pruned
    // while still drawn.
    entry->lastUsedFrame = m_frameCounter;
    // The flag tells a fresh entry, whose revision field starts at 0, from one that really applied
    // revision 0.
    if (entry->applied && entry->appliedRevision == record.overrideRevision)
        return entry->instance.Get();

    MaterialInstance& instance = *entry->instance;
    // Starting again from the defaults drops values set by an earlier revision that the record no
    // longer overrides.
    for (materials::MaterialPropertyDef const& property : material->Properties())
        if (property.IsUniform())
            instance.ResetProperty(property.name);
    instance.ResetEffects();
    for (u32 i = 0; i < record.overrideCount; ++i)
    {
        MaterialPropertyOverride const& change = record.overrides[i];
        if (change.slot != slot)
            continue;
        if (change.kind == MaterialPropertyOverride::kFloat)
            instance.SetFloat(change.name.View(), change.value.x);
        else
            instance.SetFloat4(change.name.View(), change.value);
    }
    entry->appliedRevision = record.overrideRevision;
    entry->applied = true;
    return &instance;
}

// Covers the shared instance only; a record's overrides do not reach this group.
rhi::BindGroup* MeshRenderer::MaterialBindGroup(Material* material)
{
    MaterialInstance* const instance = InstanceFor(material);
    if (instance == nullptr)
        return nullptr;
    return m_materials.PrepareInstance(*instance, m_materials.GetOrCreateLayout(*material));
}

void MeshRenderer::RetireEffectBuffers(MaterialInstance& instance)
{
    core::Array<rhi::Buffer*> buffers(m_allocator);
    m_materials.DetachEffectBuffers(&instance, buffers);
    for (rhi::Buffer* buffer : buffers)
        RetireBuffer(buffer);
}

// Must run while the instance is alive, as its GPU objects are looked up through it. Detaching
// hands them to the retired lists, so they can outlast the instance for frames still in flight.
void MeshRenderer::ReleaseInstance(MaterialInstance& instance)
{
    RetireBindGroup(m_materials.DetachBindGroup(&instance));
    RetireBuffer(m_materials.DetachUniformBuffer(&instance));
    RetireEffectBuffers(instance);
}

// Compacts the array in place, keeping the order. Of three instances with the middle one stale,
// the third moves to index 1 and the array shrinks to 2. Instances without a material are kept.
void MeshRenderer::PruneStaleMaterialInstances()
{
    usize kept = 0;
    for (usize i = 0; i < m_sharedInstances.Size(); ++i)
    {
        core::UniquePtr<MaterialInstance>& owned = m_sharedInstances[i];
        Material* const material = owned->GetMaterial();
        // Only this instance still holds the material.
        if (material != nullptr && material->RefCount() < 2)
        {
            ReleaseInstance(*owned);
            // The uid is needed before the reset below, which may drop the last reference to the
            // material.
            m_sharedByUid.Remove(material->Uid());
            owned.Reset();
            continue;
        }
        // Skips moving an element onto itself while nothing has been removed yet.
        if (kept != i)
            m_sharedInstances[kept] = std::move(owned);
        ++kept;
    }
    m_sharedInstances.Resize(kept);
}

void MeshRenderer::PruneOverrideInstances()
{
    // Keys are gathered first because removing entries during the walk would disturb the
    // iteration.
    core::Array<u64> stale(m_allocator);
    // With 2 frames in flight, an entry last used in frame 10 is still kept in frame 13 and goes
    // in frame 14. Adding on the left avoids an unsigned wrap in the first frames.
    for (auto const& entry : m_overrideInstances)
        if (entry.value.lastUsedFrame + m_framesInFlight + 1 < m_frameCounter)
            stale.PushBack(entry.key);
    for (u64 key : stale)
    {
        OverrideInstance* entry = m_overrideInstances.Find(key);
        if (entry->instance.Get() != nullptr)
            ReleaseInstance(*entry->instance);
        entry->instance.Reset();
        m_overrideInstances.Remove(key);
    }
}

} // namespace foundation::render
