// The animation types in the registries, and the animation resource module
// that lists the skeleton and clip factories.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/AnimationClipSource.h"
#include "Foundation/Animation/AnimationGraphSource.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Animation/SkeletonSource.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

// Each row pairs a type with the name and base it must be registered under. The base also decides
// what is expected of the serializable registry, so a new row needs no extra flag.
TEST(AnimationResourceTypes, AreRegisteredOnceAndTheRecordsAreCreatable)
{
    struct Case
    {
        core::TypeInfo const* type;
        char const* name;
        core::TypeInfo const* base;
    };
    Case const cases[] = {
        {&Skeleton::StaticType(), "Skeleton", &core::Object::StaticType()},
        {&AnimationClip::StaticType(), "AnimationClip", &core::Object::StaticType()},
        {&SkeletonSource::StaticType(), "SkeletonSource", &core::ISerializable::StaticType()},
        {&AnimationClipSource::StaticType(), "AnimationClipSource", &core::ISerializable::StaticType()},
        {&AnimationGraph::StaticType(), "AnimationGraph", &core::Object::StaticType()},
        {&AnimationGraphSource::StaticType(), "AnimationGraphSource", &core::ISerializable::StaticType()},
    };
    // Both entry points run before any check, so the types are registered at least twice. A
    // registry that appended on the second call would show a count of 2 in the scan below.
    RegisterAnimationResourceTypes();
    kAnimationResourceModule.RegisterTypes();
    for (Case const& c : cases)
    {
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_STREQ(c.type->typeNamespace, "rtti::animation");
        EXPECT_EQ(c.type->base, c.base);
        // The id must equal one computed from namespace and name alone, so changing either string
        // changes the id.
        EXPECT_EQ(c.type->id, core::ComputeTypeId("rtti::animation", c.name));
        EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::animation", c.name), c.type);
        EXPECT_EQ(core::GlobalTypeRegistry().DomainOf(c.type->id), core::kRuntimeTypeDomain);
        // A lookup by name hands back a single match and cannot reveal a duplicate, so every entry
        // is walked and those with this id are counted.
        core::usize entries = 0;
        for (core::TypeInfo const* registered : core::GlobalTypeRegistry().All())
            entries += registered->id == c.type->id ? 1 : 0;
        EXPECT_EQ(entries, 1u) << c.name;
        // True for the three source records, which must be creatable by id, and false for the
        // three runtime types, which must be absent from the serializable registry.
        bool const record = c.base == &core::ISerializable::StaticType();
        EXPECT_EQ(core::GlobalSerializableRegistry().Contains(c.type->id), record) << c.name;
        if (record)
        {
            core::RefPtr<core::ISerializable> const made = core::GlobalSerializableRegistry().Create(c.type->id);
            // Stops the test here when creation fails, since the next line dereferences the
            // pointer.
            ASSERT_TRUE(made);
            EXPECT_EQ(&made->GetType(), c.type);
        }
    }
}

// The order of the factories is part of what is checked: index 0 is the skeleton, 1 the clip and 2
// the graph. Each product is checked with its source, so a swapped pair fails.
TEST(AnimationResourceModule, ListsTheSkeletonClipAndGraphFactories)
{
    EXPECT_TRUE(kAnimationResourceModule.name == core::StringView(u8"animation"));
    core::Span<resource::ResourceFactoryDesc const> const factories = kAnimationResourceModule.Factories();
    // An assertion rather than an expectation, because the lines below index up to 2.
    ASSERT_EQ(factories.Size(), 3u);
    EXPECT_EQ(factories[0].productType(), &Skeleton::StaticType());
    EXPECT_EQ(factories[0].sourceType(), &SkeletonSource::StaticType());
    EXPECT_EQ(factories[1].productType(), &AnimationClip::StaticType());
    EXPECT_EQ(factories[1].sourceType(), &AnimationClipSource::StaticType());
    EXPECT_EQ(factories[2].productType(), &AnimationGraph::StaticType());
    EXPECT_EQ(factories[2].sourceType(), &AnimationGraphSource::StaticType());
}

} // namespace
} // namespace foundation::animation
