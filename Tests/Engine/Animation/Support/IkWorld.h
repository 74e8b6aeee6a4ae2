#pragma once
// What the IK tests share: a leg-and-arm rig with named bones, a body whose
// skeletal animator holds it, and a ground plane standing in for physics'
// ray query.
#include "Engine/Animation/AimIkComponent.h"
#include "Engine/Animation/FootIkComponent.h"
#include "Engine/Animation/TwoBoneIkComponent.h"
#include "Foundation/Core/Logging/Logger.h"
#include "AnimationWorld.h"

#include <cmath>

namespace engine::animation::testing
{

struct RigBone
{
    char const* name;
    int parent;
    core::Float3 position;
};

inline core::RefPtr<fanim::Skeleton> NamedRig(std::vector<RigBone> const& bones)
{
    core::RefPtr<fanim::Skeleton> skeleton = core::MakeRef<fanim::Skeleton>(core::DefaultAllocator());
    skeleton->ClearForReload(int(bones.size()));
    for (std::size_t i = 0; i < bones.size(); ++i)
    {
        fanim::Bone& bone = skeleton->Bones()[i];
        bone.name = core::String(reinterpret_cast<char8_t const*>(bones[i].name));
        bone.parent = bones[i].parent;
        bone.localBind.position = bones[i].position;
    }
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

// Root, Hips 1 up, a leg bent a little forward whose Foot stands 0.05 above
// the ground, a Toe, a Hand on another branch and a Side bone off the thigh.
inline core::RefPtr<fanim::Skeleton> LegRig()
{
    return NamedRig({{"Root", -1, {0, 0, 0}},
                     {"Hips", 0, {0, 1, 0}},
                     {"Thigh", 1, {0, 0, 0}},
                     {"Knee", 2, {0, -0.5f, 0.05f}},
                     {"Foot", 3, {0, -0.45f, -0.05f}},
                     {"Toe", 4, {0, 0, 0.1f}},
                     {"Hand", 0, {0.5f, 1, 0}},
                     {"Side", 2, {0.2f, 0, 0}}});
}

// Casts against the plane y = height, facing up.
class TestGround final : public fscene::SceneSystem, public fscene::ISceneRayQuery
{
public:
    fscene::ISceneRayQuery* AsRayQuery() override { return this; }
    bool CastRay(core::Float3 origin, core::Float3 direction, float maxDistance, core::u32 mask,
                 fscene::SceneRayHit& hit) override
    {
        (void)mask;
        ++casts;
        lastMaxDistance = maxDistance;
        if (!(direction.y < 0.0f))
            return false;
        float const t = (origin.y - height) / -direction.y;
        if (t < 0.0f || t > maxDistance)
            return false;
        hit.distance = t;
        hit.point = origin + direction * t;
        hit.normal = {0, 1, 0};
        return true;
    }

    float height = 0.0f;
    int casts = 0;
    float lastMaxDistance = 0.0f;
};

// A body with a skeletal animator on the rig; IK components go on it or on
// entities around it.
struct IkWorld
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle body = scene->CreateEntity(u8"body");
    core::RefPtr<fanim::Skeleton> skeleton;

    explicit IkWorld(core::RefPtr<fanim::Skeleton> rig = LegRig()) : skeleton(rig)
    {
        AddMesh(*scene, body);
        ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(body).skeleton.SetDirect(skeleton);
    }
    SkeletalAnimationComponent& Animator() { return *ManagerOf<SkeletalAnimationComponentManager>(*scene).Get(body); }
    fanim::PoseModifierStack& Stack() { return Animator().player->Modifiers(); }
    int Bone(char const* name) const { return skeleton->FindBone(core::StringView(reinterpret_cast<char8_t const*>(name))); }
    // The solved model position of a bone after the last evaluation.
    core::Float3 Model(char const* name) { return fanim::ik::PositionOf(Stack().Model().At(Bone(name))); }
    void Run(int frames, float dt = 0.05f)
    {
        for (int i = 0; i < frames; ++i)
            scene->Update(dt);
    }
    template <class C>
    C& Add(EntityHandle entity)
    {
        using M = std::conditional_t<std::is_same_v<C, TwoBoneIkComponent>, TwoBoneIkComponentManager,
                                     std::conditional_t<std::is_same_v<C, AimIkComponent>, AimIkComponentManager,
                                                        FootIkComponentManager>>;
        return ManagerOf<M>(*scene).Add(entity);
    }
    TwoBoneIkComponent& Leg(EntityHandle entity, char const* start = "Thigh", char const* mid = "Knee",
                            char const* end = "Foot")
    {
        TwoBoneIkComponent& c = Add<TwoBoneIkComponent>(entity);
        c.startBone = core::String(reinterpret_cast<char8_t const*>(start));
        c.midBone = core::String(reinterpret_cast<char8_t const*>(mid));
        c.endBone = core::String(reinterpret_cast<char8_t const*>(end));
        c.fadeSeconds = 0.0f;
        return c;
    }
};

inline core::String U8(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace engine::animation::testing
