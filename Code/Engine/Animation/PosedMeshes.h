#pragma once
// Which animator poses which mesh entity, rebuilt by each animator manager
// every update and read by the renderer's palette queries.
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"

namespace engine::animation
{

class PosedMeshes
{
public:
    struct Entry
    {
        foundation::scene::EntityHandle mesh;
        foundation::scene::EntityHandle animator;
    };

    void Clear() noexcept { m_entries.Clear(); }
    void Record(foundation::scene::EntityHandle mesh, foundation::scene::EntityHandle animator)
    {
        m_entries.InsertOrAssign(mesh.index, Entry{mesh, animator});
    }
    // Only reads: palette queries call it from several workers at once. A
    // reused index (another generation) gives the invalid handle.
    foundation::scene::EntityHandle AnimatorOf(foundation::scene::EntityHandle mesh) const noexcept
    {
        Entry const* entry = m_entries.Find(mesh.index);
        return entry != nullptr && entry->mesh == mesh ? entry->animator : foundation::scene::EntityHandle{};
    }

private:
    foundation::core::HashMap<foundation::core::u32, Entry> m_entries;
};

// A listed entity that is not found or has no mesh is skipped; an empty list
// records the animator itself when it has a mesh.
template <class K>
void RecordPosedMeshes(PosedMeshes& posed, foundation::scene::Scene& scene, engine::render::MeshComponentManager& meshes,
                       K const& animator, foundation::scene::EntityHandle entity)
{
    if (!animator.meshEntities.IsEmpty())
    {
        for (foundation::scene::EntityRef const& listed : animator.meshEntities)
        {
            foundation::scene::EntityHandle const mesh = scene.FindEntity(listed.Id());
            if (scene.IsValid(mesh) && meshes.HasComponent(mesh))
                posed.Record(mesh, entity);
        }
        return;
    }
    if (scene.IsValid(entity) && meshes.HasComponent(entity))
        posed.Record(entity, entity);
}

} // namespace engine::animation
