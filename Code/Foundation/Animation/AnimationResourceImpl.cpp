/*
 * Registers the skeleton, clip and graph types, and ties that function and the three factories
 * together in one module record.
 */
#include "Foundation/Animation/AnimationFactories.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

namespace foundation::animation
{

void RegisterAnimationResourceTypes()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
    // Each source type goes into both registries, since it is read from stored data; the runtime
    // types Skeleton, AnimationClip and AnimationGraph enter the type registry alone.
    types.Register(SkeletonSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<SkeletonSource>(serializables);
    types.Register(Skeleton::StaticType(), core::kRuntimeTypeDomain);
    types.Register(AnimationClipSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<AnimationClipSource>(serializables);
    types.Register(AnimationClip::StaticType(), core::kRuntimeTypeDomain);
    types.Register(AnimationGraphSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<AnimationGraphSource>(serializables);
    types.Register(AnimationGraph::StaticType(), core::kRuntimeTypeDomain);
}

// Each row pairs a product with its source and factory. The declared size and the count in the
// module below must change along with the rows.
resource::ResourceFactoryDesc const kAnimationResourceFactories[3] = {
    resource::FactoryWithAllocator<Skeleton, SkeletonSource, SkeletonFactory>(),
    resource::FactoryWithAllocator<AnimationClip, AnimationClipSource, AnimationClipFactory>(),
    resource::FactoryWithAllocator<AnimationGraph, AnimationGraphSource, AnimationGraphFactory>(),
};

// The 9 is the length of the name in bytes.
resource::ResourceModule const kAnimationResourceModule{
    core::StringView(u8"animation", 9), &RegisterAnimationResourceTypes, {kAnimationResourceFactories, 3}};

} // namespace foundation::animation
