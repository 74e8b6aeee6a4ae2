#pragma once
// The resource factories that build skeletons and clips from their cooked
// records. Creation is synchronous.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/AnimationClipSource.h"
#include "Foundation/Animation/AnimationGraphSource.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Animation/SkeletonSource.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::animation
{

class SkeletonFactory final : public resource::IResourceFactory
{
public:
    explicit SkeletonFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return Skeleton::StaticType(); }
    core::TypeInfo const& CookedType() const override { return SkeletonSource::StaticType(); }
    // Empty only without a skeleton record.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

class AnimationClipFactory final : public resource::IResourceFactory
{
public:
    explicit AnimationClipFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return AnimationClip::StaticType(); }
    core::TypeInfo const& CookedType() const override { return AnimationClipSource::StaticType(); }
    // Empty without a clip record or when its key ranges do not fit.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

class AnimationGraphFactory final : public resource::IResourceFactory
{
public:
    explicit AnimationGraphFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return AnimationGraph::StaticType(); }
    core::TypeInfo const& CookedType() const override { return AnimationGraphSource::StaticType(); }
    // Empty only without a graph record; the graph holds the clips it binds.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

} // namespace foundation::animation
