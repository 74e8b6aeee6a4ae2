/*
 * Builds skeletons, clips and animation graphs from the records read out of content instances.
 * Each Create reads its record, checks the type, allocates the product from the factory's
 * allocator and lets the record fill it.
 */
#include "Foundation/Animation/AnimationFactories.h"
#include "Foundation/Content/Instance.h"

namespace foundation::animation
{

namespace
{

// The returned pointer is borrowed from holder, which must outlive its use. Null means that no
// object was read or that its type does not match.
template <typename Record>
Record const* ReadRecord(content::Instance& instance, core::RefPtr<core::ISerializable>& holder)
{
    holder = instance.ReadObject();
    if (!holder || !core::IsSameOrDerivedFrom(&holder->GetType(), Record::StaticType()))
        return nullptr;
    return static_cast<Record const*>(holder.Get());
}

} // namespace

core::RefPtr<core::Object> SkeletonFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> holder;
    SkeletonSource const* const record = ReadRecord<SkeletonSource>(instance, holder);
    if (record == nullptr)
        return {};
    core::RefPtr<Skeleton> skeleton = core::MakeRef<Skeleton>(m_allocator);
    record->FillSkeleton(*skeleton);
    return skeleton;
}

core::RefPtr<core::Object> AnimationClipFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> holder;
    AnimationClipSource const* const record = ReadRecord<AnimationClipSource>(instance, holder);
    if (record == nullptr)
        return {};
    core::RefPtr<AnimationClip> clip = core::MakeRef<AnimationClip>(m_allocator);
    // On failure the clip is released with its last reference, so the caller never sees an empty
    // one.
    if (!record->FillClip(*clip))
        return {};
    return clip;
}

core::RefPtr<core::Object> AnimationGraphFactory::Create(resource::ResourceManager& manager,
                                                         content::Instance& instance)
{
    core::RefPtr<core::ISerializable> holder;
    AnimationGraphSource const* const record = ReadRecord<AnimationGraphSource>(instance, holder);
    if (record == nullptr)
        return {};
    core::RefPtr<AnimationGraph> graph = core::MakeRef<AnimationGraph>(m_allocator);
    // Only the graph record needs the manager; the other two factories ignore theirs.
    record->BuildInto(manager, *graph);
    return graph;
}

} // namespace foundation::animation
