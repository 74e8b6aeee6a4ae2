/*
 * Keeps modifiers sorted on insertion, so applying them is one walk from front to back over a
 * cache built from the incoming pose.
 */
#include "Foundation/Animation/PoseModifierStack.h"

namespace foundation::animation
{

void PoseModifierStack::Add(IPoseModifier* modifier, int priority)
{
    if (modifier == nullptr || Contains(modifier))
        return;
    usize at = 0;
    // Passing equal priorities keeps them in the order they were added: 5 added to 1, 5, 9 goes in
    // at index 2.
    while (at < m_entries.Size() && m_entries[at].priority <= priority)
        ++at;
    m_entries.Insert(at, Entry{modifier, priority});
}

void PoseModifierStack::Remove(IPoseModifier* modifier)
{
    for (usize i = 0; i < m_entries.Size(); ++i)
    {
        if (m_entries[i].modifier == modifier)
        {
            // Add refuses duplicates, so the first match is the only one.
            m_entries.RemoveAt(i);
            return;
        }
    }
}

bool PoseModifierStack::Contains(IPoseModifier const* modifier) const noexcept
{
    for (Entry const& entry : m_entries)
        if (entry.modifier == modifier)
            return true;
    return false;
}

void PoseModifierStack::Apply(Skeleton const& skeleton, Span<Transform> localPoses)
{
    if (m_entries.IsEmpty())
        return;
    m_cache.Build(skeleton, localPoses);
    for (Entry const& entry : m_entries)
        entry.modifier->Apply(skeleton, localPoses, m_cache);
}

} // namespace foundation::animation
