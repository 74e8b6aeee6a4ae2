// Local transforms, cached world matrices, the once-per-frame transform pass
// and the turn of a world placement back into a local transform.
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

void Scene::ResetTransform(u32 index)
{
    m_transforms[index] = TransformData();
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
    // every entity it newly marks gets its whole subtree marked, through an
    // explicit stack so that any depth is marked.
    if (entity.index >= m_transforms.Size())
        return;
    core::Array<u32>& stack = m_markStack;
    stack.Clear();
    u32 current = entity.index;
    for (;;)
    {
        TransformData& record = m_transforms[current];
        if (record.dirty)
            return;
        record.dirty = true;
        for (EntityHandle child = record.firstChild; IsValid(child); child = m_transforms[child.index].nextSibling)
            stack.PushBack(child.index);
        while (!stack.IsEmpty())
        {
            u32 const index = stack.Back();
            stack.PopBack();
            TransformData& below = m_transforms[index];
            if (below.dirty)
                continue;
            below.dirty = true;
            for (EntityHandle child = below.firstChild; IsValid(child); child = m_transforms[child.index].nextSibling)
                stack.PushBack(child.index);
        }
        if (record.parent.IsNull() || record.parent.index >= m_transforms.Size())
            return;
        current = record.parent.index;
    }
}

core::Float4x4 Scene::ComposeWorldMatrix(EntityHandle entity) const
{
    core::Float4x4 accumulator = core::Float4x4::Identity();
    for (EntityHandle link = entity; IsValid(link); link = m_transforms[link.index].parent)
        accumulator = accumulator * m_transforms[link.index].local.ToMatrix();
    return accumulator;
}

core::Float4x4 Scene::GetWorldMatrix(EntityHandle entity) const
{
    if (!IsValid(entity))
        return core::Float4x4::Identity();
    TransformData const& record = m_transforms[entity.index];
    return record.dirty ? ComposeWorldMatrix(entity) : record.world;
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
    return IsValid(entity) && m_transforms[entity.index].updatedThisFrame;
}

void Scene::ApplyWorldAsLocal(EntityHandle entity, core::Float4x4 const& world)
{
    if (!IsValid(entity))
        return;
    EntityHandle const parent = m_transforms[entity.index].parent;
    core::Float4x4 const local = parent.IsNull() ? world : world * core::Inverse(ComposeWorldMatrix(parent));
    m_transforms[entity.index].local = core::Transform::FromMatrix(local);
    MarkDirty(entity);
}

void Scene::UpdateTransforms()
{
    usize const count = m_transforms.Size();
    if (count == 0)
        return;
    for (u32 index : m_updatedList)
    {
        if (index >= count)
            continue;
        TransformData& record = m_transforms[index];
        record.updatedThisFrame = false;
        if (!record.dirty && m_slots[index].alive)
            record.previousWorld = record.world;
    }
    m_updatedList.Clear();
    for (u32 index = 0; index < count; ++index)
    {
        TransformData const& record = m_transforms[index];
        if (!record.dirty || !m_slots[index].alive)
            continue;
        if (record.parent.IsNull())
        {
            UpdateTransformRecursive(index, core::Float4x4::Identity());
        }
        else if (record.parent.index < count && !m_transforms[record.parent.index].dirty)
        {
            core::Float4x4 const parentWorld = m_transforms[record.parent.index].world;
            UpdateTransformRecursive(index, parentWorld);
        }
    }
}

void Scene::UpdateTransformRecursive(u32 index, core::Float4x4 const& parentWorld)
{
    auto recompute = [this](u32 at, core::Float4x4 const& above)
    {
        TransformData& record = m_transforms[at];
        record.previousWorld = record.world;
        record.world = record.local.ToMatrix() * above;
        record.dirty = false;
        record.updatedThisFrame = true;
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
        EntityHandle const child = m_transforms[current].firstChild;
        if (IsValid(child))
        {
            recompute(child.index, m_transforms[current].world);
            current = child.index;
            continue;
        }
        for (;;)
        {
            if (current == index)
                return;
            TransformData const& record = m_transforms[current];
            u32 const parent = record.parent.index;
            if (IsValid(record.nextSibling))
            {
                current = record.nextSibling.index;
                recompute(current, m_transforms[parent].world);
                break;
            }
            current = parent;
        }
    }
}

} // namespace foundation::scene
