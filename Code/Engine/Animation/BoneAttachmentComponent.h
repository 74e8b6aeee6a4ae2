#pragma once
// The scene component that makes its entity follow one bone of the animator
// at, above or below it while the scene runs, stored under
// "bone_attachment", and its manager, which places every attachment after
// the animators have posed, upper attachments before lower ones.
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::animation
{

enum class BoneAttachmentStatus : foundation::core::u8
{
    Waiting = 0,
    Following = 1,
    NoAnimator = 2,
    BoneMissing = 3,
};

struct BoneAttachmentComponent
{
    foundation::core::BasicString<char8_t> bone;
    // Counted: a new skeleton at a freed one's address must still resolve.
    foundation::core::RefPtr<foundation::animation::Skeleton> cachedSkeleton;
    foundation::core::i32 boneIndex = -1;
    foundation::core::Float4x4 bindMatrix = foundation::core::Float4x4::Identity();
    BoneAttachmentStatus status = BoneAttachmentStatus::Waiting;
    BoneAttachmentStatus reportedStatus = BoneAttachmentStatus::Waiting;
};

// "bone" only.
void Serialize(foundation::core::ISerializer& serializer, BoneAttachmentComponent& component);

class BoneAttachmentComponentManager final : public foundation::scene::SerializableComponentManager<BoneAttachmentComponent>
{
public:
    struct Pending
    {
        BoneAttachmentComponent* component = nullptr;
        foundation::scene::EntityHandle entity;
        foundation::core::u32 depth = 0;
    };

    struct Animator
    {
        foundation::animation::Skeleton* skeleton = nullptr;
        foundation::core::Span<foundation::core::Float4x4 const> skinningMatrices;
        foundation::scene::EntityHandle entity;
    };

    BoneAttachmentComponentManager();
    ~BoneAttachmentComponentManager() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    int UpdateOrder() const override { return 1; }
    bool IsSimulationOnly() const override { return true; }

    void Follow(BoneAttachmentComponent& component, foundation::scene::EntityHandle entity);
    bool AnimatorOn(foundation::scene::EntityHandle entity, Animator& out);
    void Off(BoneAttachmentComponent& component, foundation::scene::EntityHandle entity, BoneAttachmentStatus status,
             foundation::core::BasicStringView<char8_t> reason);

private:
    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Array<Pending> m_pending;
};

// "BoneAttachmentComponent" in "rtti::engine::animation"; once per process.
void RttiRegisterValue_BoneAttachmentComponent();

} // namespace engine::animation
