// The skeleton and clip types under which models bind their skeleton and clip
// assets, and their registration.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"

#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

TEST(AnimationResourceTypes, AreObjectsOfTheAnimationNamespaceRegisteredOnce)
{
    struct Case
    {
        core::TypeInfo const* type;
        char const* name;
    };
    Case const cases[] = {{&Skeleton::StaticType(), "Skeleton"}, {&AnimationClip::StaticType(), "AnimationClip"}};
    RegisterAnimationResourceTypes();
    RegisterAnimationResourceTypes();
    for (Case const& c : cases)
    {
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_STREQ(c.type->typeNamespace, "rtti::animation");
        EXPECT_EQ(c.type->base, &core::Object::StaticType());
        EXPECT_EQ(c.type->id, core::ComputeTypeId("rtti::animation", c.name));
        EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::animation", c.name), c.type);
        EXPECT_EQ(core::GlobalTypeRegistry().DomainOf(c.type->id), core::kRuntimeTypeDomain);
        core::usize entries = 0;
        for (core::TypeInfo const* registered : core::GlobalTypeRegistry().All())
            entries += registered->id == c.type->id ? 1 : 0;
        EXPECT_EQ(entries, 1u) << c.name;
    }
    core::RefPtr<Skeleton> const skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    core::RefPtr<AnimationClip> const clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    EXPECT_EQ(&skeleton->GetType(), &Skeleton::StaticType());
    EXPECT_EQ(&clip->GetType(), &AnimationClip::StaticType());
}

} // namespace
} // namespace foundation::animation
