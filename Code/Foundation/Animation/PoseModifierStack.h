#pragma once
// Pose post-processors (inverse kinematics) run on a player's final local
// pose in ascending priority, sharing one model-space cache.
#include "Foundation/Animation/ModelPoseCache.h"

namespace foundation::animation
{

class IPoseModifier
{
public:
    virtual ~IPoseModifier() = default;
    // Edits the pose in place; after changing a bone it calls
    // model.RebuildFrom for it so later modifiers see current matrices.
    virtual void Apply(Skeleton const& skeleton, Span<Transform> localPoses, ModelPoseCache& model) = 0;
};

// Does not own its modifiers.
class PoseModifierStack
{
public:
    struct Entry
    {
        IPoseModifier* modifier = nullptr;
        i32 priority = 0;
    };

    // After every entry of lower or equal priority; a null or present
    // modifier is ignored.
    void Add(IPoseModifier* modifier, int priority);
    void Remove(IPoseModifier* modifier);
    bool Contains(IPoseModifier const* modifier) const noexcept;
    bool IsEmpty() const noexcept { return m_entries.IsEmpty(); }
    core::u64 Count() const noexcept { return m_entries.Size(); }
    Span<Entry const> Entries() const noexcept { return {m_entries.Data(), m_entries.Size()}; }
    ModelPoseCache const& Model() const noexcept { return m_cache; }

    // Builds the cache once, then runs every modifier in order; nothing
    // when empty.
    void Apply(Skeleton const& skeleton, Span<Transform> localPoses);

private:
    Array<Entry> m_entries;
    ModelPoseCache m_cache;
};

} // namespace foundation::animation
