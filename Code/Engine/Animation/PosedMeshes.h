#pragma once
// Which animator poses which mesh entity, rebuilt by each animator manager
// every update and read by the renderer's palette queries.
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::animation
{

class PosedMeshes
{
public:
    static constexpr foundation::core::u32 kNoDense = ~foundation::core::u32(0);

    struct Entry
    {
        foundation::scene::EntityHandle mesh;
        foundation::scene::EntityHandle animator;
        // The animator component's dense position when it was recorded; the
        // manager checks that it still holds the animator before using it.
        foundation::core::u32 animatorDense = kNoDense;
    };

    // The animator's palette when it was recorded and the manager's epoch
    // then (0 when it keeps none): while no animator has left since, a query
    // answers from it without reading the component or the player, whose
    // matrices keep their storage for the player's life. Apart from the
    // entries, so that the queries' walk reads 32 bytes a mesh.
    struct KeptPalette
    {
        // StampOf(mesh generation, epoch): the slot's index is the mesh's,
        // its generation tells the rest; one compare tests both.
        foundation::core::u64 stamp = 0;
        foundation::core::u32 count = 0;
        foundation::core::Float4x4 const* current = nullptr;
        foundation::core::Float4x4 const* previous = nullptr;
    };

    void Clear() noexcept
    {
        for (foundation::core::u32 index : m_used)
        {
            m_slots[index] = Entry{};
            m_palettes[index] = KeptPalette{};
        }
        m_used.Clear();
    }
    // A slot per entity index: the palette queries find theirs without a hash.
    void Record(foundation::scene::EntityHandle mesh, foundation::scene::EntityHandle animator,
                foundation::core::u32 animatorDense = kNoDense, foundation::core::u32 paletteEpoch = 0,
                foundation::scene::SkinningPalette const& palette = {})
    {
        if (mesh.index >= m_slots.Size())
        {
            m_slots.Resize(mesh.index + foundation::core::usize(1));
            m_palettes.Resize(mesh.index + foundation::core::usize(1));
        }
        Entry& slot = m_slots[mesh.index];
        if (slot.mesh.IsNull())
            m_used.PushBack(mesh.index);
        slot = Entry{mesh, animator, animatorDense};
        m_palettes[mesh.index] =
            KeptPalette{StampOf(mesh.generation, paletteEpoch), palette.count, palette.current, palette.previous};
    }
    // Only reads: palette queries call it from several workers at once. A
    // reused index (another generation) gives null.
    Entry const* Find(foundation::scene::EntityHandle mesh) const noexcept
    {
        if (mesh.index >= m_slots.Size())
            return nullptr;
        Entry const& entry = m_slots[mesh.index];
        return !entry.mesh.IsNull() && entry.mesh == mesh ? &entry : nullptr;
    }
    // The palette kept for the mesh under `epoch` (never 0), or null.
    KeptPalette const* FindPalette(foundation::scene::EntityHandle mesh, foundation::core::u32 epoch) const noexcept
    {
        if (mesh.index >= m_palettes.Size())
            return nullptr;
        KeptPalette const& kept = m_palettes[mesh.index];
        return kept.stamp == StampOf(mesh.generation, epoch) ? &kept : nullptr;
    }
    foundation::scene::EntityHandle AnimatorOf(foundation::scene::EntityHandle mesh) const noexcept
    {
        Entry const* entry = Find(mesh);
        return entry != nullptr ? entry->animator : foundation::scene::EntityHandle{};
    }

private:
    // An epoch of 0 (no palette) never matches a query's, which is never 0.
    static constexpr foundation::core::u64 StampOf(foundation::core::u32 generation, foundation::core::u32 epoch) noexcept
    {
        return foundation::core::u64(epoch) << 32 | generation;
    }

    foundation::core::Array<Entry> m_slots;
    foundation::core::Array<KeptPalette> m_palettes;
    foundation::core::Array<foundation::core::u32> m_used;
};

// A listed entity that is not found or has no mesh is skipped; an empty list
// records the animator itself when it has a mesh.
template <class K>
void RecordPosedMeshes(PosedMeshes& posed, foundation::scene::Scene& scene, engine::render::MeshComponentManager& meshes,
                       K const& animator, foundation::scene::EntityHandle entity,
                       foundation::core::u32 animatorDense = PosedMeshes::kNoDense,
                       foundation::core::u32 paletteEpoch = 0, foundation::scene::SkinningPalette const& palette = {})
{
    if (!animator.meshEntities.IsEmpty())
    {
        for (foundation::scene::EntityRef const& listed : animator.meshEntities)
        {
            foundation::scene::EntityHandle const mesh = scene.FindEntity(listed.Id());
            if (scene.IsValid(mesh) && meshes.HasComponent(mesh))
                posed.Record(mesh, entity, animatorDense, paletteEpoch, palette);
        }
        return;
    }
    if (scene.IsValid(entity) && meshes.HasComponent(entity))
        posed.Record(entity, entity, animatorDense, paletteEpoch, palette);
}

} // namespace engine::animation
