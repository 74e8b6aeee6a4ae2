// Local transforms, cached world matrices, the once-per-frame transform pass
// and the turn of a world placement back into a local transform.
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

void Scene::ResetTransform(u32 index)
{
    m_transforms[index] = TransformData();
    m_worlds[index] = core::Float4x4::Identity();
    m_links[index] = EntityLinks();
    m_transformFlags[index] = 0;
    // Clean again: the identity is its world while alive.
    m_cachedWorldGenerations[index] = m_liveGenerations[index];
}

void Scene::SetLocalTransform(EntityHandle entity, core::Transform const& transform)
{
    if (!IsValid(entity))
        return;
    m_transforms[entity.index].local = transform;
    MarkDirty(entity);
}

void Scene::SetLocalPosition(EntityHandle entity, core::Float3 position)
{
    if (!IsValid(entity))
        return;
    m_transforms[entity.index].local.position = position;
    MarkDirty(entity);
}

core::Transform Scene::GetLocalTransform(EntityHandle entity) const
{
    return IsValid(entity) ? m_transforms[entity.index].local : core::Transform();
}

void Scene::MarkDirty(EntityHandle entity)
{
    // By index alone. The climb stops at the first ancestor already dirty;
    // every entity it newly marks gets its whole subtree marked, but for
    // subtrees already dirty.
    if (entity.index >= m_transformFlags.Size())
        return;
    u32 current = entity.index;
    for (;;)
    {
        u8& flags = m_transformFlags[current];
        if ((flags & kDirty) != 0)
            return;
        flags |= kDirty;
        m_cachedWorldGenerations[current] = 0;
        MarkDescendantsDirty(current);
        EntityHandle const parent = m_links[current].parent;
        if (parent.IsNull() || parent.index >= m_transformFlags.Size())
            return;
        current = parent.index;
    }
}

void Scene::MarkDescendantsDirty(u32 top)
{
    // Pre-order along the links, as the transform pass walks, so that any
    // depth is marked without recursion; a dirty entity's subtree is skipped.
    u8* const flags = m_transformFlags.Data();
    u32* const cached = m_cachedWorldGenerations.Data();
    EntityLinks const* const links = m_links.Data();
    u32 current = top;
    bool descend = true;
    for (;;)
    {
        EntityHandle next = kInvalidEntity;
        if (descend && IsValid(links[current].firstChild))
        {
            next = links[current].firstChild;
        }
        else
        {
            for (;;)
            {
                if (current == top)
                    return;
                if (IsValid(links[current].nextSibling))
                {
                    next = links[current].nextSibling;
                    break;
                }
                current = links[current].parent.index;
            }
        }
        current = next.index;
        descend = (flags[current] & kDirty) == 0;
        flags[current] |= kDirty;
        cached[current] = 0;
    }
}

core::Float4x4 Scene::ComposeWorldMatrix(EntityHandle entity) const
{
    if (!IsValid(entity))
        return core::Float4x4::Identity();
    // Starting from the entity's own matrix spares a product with the
    // identity: a root costs one conversion.
    core::Float4x4 accumulator = m_transforms[entity.index].local.ToMatrix();
    for (EntityHandle link = m_links[entity.index].parent; IsValid(link); link = m_links[link.index].parent)
        accumulator = accumulator * m_transforms[link.index].local.ToMatrix();
    return accumulator;
}

core::Float4x4 Scene::ComposeUncached(EntityHandle entity) const
{
    return ComposeWorldMatrix(entity);
}

core::Float4x4 Scene::GetPrevWorldMatrix(EntityHandle entity) const
{
    return IsValid(entity) ? m_transforms[entity.index].previousWorld : core::Float4x4::Identity();
}

core::Float3 Scene::GetWorldPosition(EntityHandle entity) const
{
    if (!IsValid(entity))
        return core::Float3::Zero;
    core::Float4x4 const world = GetWorldMatrix(entity);
    return {world.m[12], world.m[13], world.m[14]};
}

bool Scene::IsTransformUpdatedThisFrame(EntityHandle entity) const
{
    return IsValid(entity) && (m_transformFlags[entity.index] & kUpdatedThisFrame) != 0;
}

void Scene::ApplyWorldAsLocal(EntityHandle entity, core::Float4x4 const& world)
{
    if (!IsValid(entity))
        return;
    EntityHandle const parent = m_links[entity.index].parent;
    // At any scale: a parent kept in centimetres is far from singular.
    core::Float4x4 const local = parent.IsNull() ? world : world * core::InverseAtAnyScale(ComposeWorldMatrix(parent));
    m_transforms[entity.index].local = core::Transform::FromMatrix(local);
    MarkDirty(entity);
}

void Scene::UpdateTransforms()
{
    usize const count = m_transforms.Size();
    if (count == 0)
        return;
    u8* const flags = m_transformFlags.Data();
    for (u32 index : m_updatedList)
    {
        if (index >= count)
            continue;
        flags[index] &= static_cast<u8>(~kUpdatedThisFrame);
        if ((flags[index] & kDirty) == 0 && m_liveGenerations[index] != 0)
            m_transforms[index].previousWorld = m_worlds[index];
    }
    m_updatedList.Clear();
    for (u32 index = 0; index < count; ++index)
    {
        if ((flags[index] & kDirty) == 0 || m_liveGenerations[index] == 0)
            continue;
        EntityHandle const parent = m_links[index].parent;
        // A link to a slot that another entity took since is no parent: the
        // chain ends there, as it does when composing on demand.
        if (!IsValid(parent))
        {
            UpdateTransformRecursive(index, core::Float4x4::Identity());
        }
        else if ((flags[parent.index] & kDirty) == 0)
        {
            core::Float4x4 const parentWorld = m_worlds[parent.index];
            UpdateTransformRecursive(index, parentWorld);
        }
    }
}

void Scene::UpdateTransformRecursive(u32 index, core::Float4x4 const& parentWorld)
{
    TransformData* const transforms = m_transforms.Data();
    core::Float4x4* const worlds = m_worlds.Data();
    EntityLinks const* const links = m_links.Data();
    u8* const flags = m_transformFlags.Data();
    u32* const cached = m_cachedWorldGenerations.Data();
    u32 const* const generations = m_liveGenerations.Data();
    auto recompute = [&](u32 at, core::Float4x4 const& above)
    {
        TransformData& record = transforms[at];
        u8 const was = flags[at];
        if ((was & kWorldUnset) == 0)
            record.previousWorld = worlds[at];
        worlds[at] = record.local.ToMatrix() * above;
        flags[at] = static_cast<u8>((was & ~(kDirty | kWorldUnset)) | kUpdatedThisFrame);
        cached[at] = generations[at];
        m_updatedList.PushBack(at);
    };
    // Pre-order along the links themselves: down through first children,
    // across through next siblings, up through parents, so that any depth is
    // walked without recursion. A child's parent is the entity the walk came
    // down from, whose world matrix is already recomputed.
    recompute(index, parentWorld);
    u32 current = index;
    for (;;)
    {
        EntityHandle const child = links[current].firstChild;
        if (IsValid(child))
        {
            recompute(child.index, worlds[current]);
            current = child.index;
            continue;
        }
        for (;;)
        {
            if (current == index)
                return;
            EntityLinks const& link = links[current];
            if (IsValid(link.nextSibling))
            {
                current = link.nextSibling.index;
                recompute(current, worlds[link.parent.index]);
                break;
            }
            current = link.parent.index;
        }
    }
}

} // namespace foundation::scene
