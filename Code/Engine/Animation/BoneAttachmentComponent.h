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

class AnimationGraphComponentManager;
class SkeletalAnimationComponentManager;
namespace ik_detail
{
enum class Lookup : foundation::core::u8;
}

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
        // The entity's parent, null for an invalid entity: the pass moves no
        // entity in the hierarchy.
        foundation::scene::EntityHandle parent;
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
    // The parent's inverse world matrix, from the pass's memo when it holds it;
    // `invertible` is false where Inverse fell back to the identity.
    foundation::core::Float4x4 ParentInverse(foundation::scene::EntityHandle parent, bool& invertible);
    // The animator entity's world matrix, kept for the next attachment when
    // the entity lies above the depth being followed.
    foundation::core::Float4x4 AnimatorWorld(foundation::scene::EntityHandle entity);

    // Sets the entity's local transform from the matrix; during the pass,
    // four at a time (FromMatrices4): what the attachments of one depth
    // read lies above them, but for an animator entity as deep or deeper,
    // whose world matrix waits for the placements kept.
    void Place(foundation::scene::EntityHandle entity, foundation::core::Float4x4 const& local);
    // Follow for an attachment under FastParent(), its bone resolved; false,
    // having changed nothing, for one that needs the full walk.
    bool FollowUnderFound(BoneAttachmentComponent& component, foundation::scene::EntityHandle entity);
    // The parent whose children FollowUnderFound serves, from the memos: the
    // posed entity found for a sibling, its inverse world matrix kept.
    foundation::scene::EntityHandle FastParent() const noexcept;
    void FlushPlacements();

    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Array<Pending> m_pending;
    struct Placement
    {
        foundation::scene::EntityHandle entity;
        foundation::core::Float4x4 local;
    };
    Placement m_placements[4];
    foundation::core::u32 m_placementCount = 0;
    // Set only while OnUpdate walks its attachments: the animator managers,
    // and the last parent's inverse world matrix. An attachment moves only
    // itself and what lies below it, so a parent one level up keeps its
    // world matrix while the attachments of one depth are followed.
    AnimationGraphComponentManager* m_passGraphs = nullptr;
    SkeletalAnimationComponentManager* m_passSkeletal = nullptr;
    bool m_inPass = false;
    bool m_parentMemoValid = false;
    foundation::scene::EntityHandle m_memoParent;
    foundation::core::Float4x4 m_memoParentInverse;
    bool m_memoParentInvertible = false;
    foundation::core::u32 m_passDepth = 0;
    // Set only while OnUpdate walks: per entity index, the dense positions
    // of its graph and skeletal animators, so that the walks' candidates
    // are tested without a hash look-up; nothing adds or removes animators
    // during the pass.
    struct PassAnimators
    {
        foundation::scene::EntityHandle graphOwner;
        foundation::scene::EntityHandle skeletalOwner;
        foundation::core::u32 graphDense = 0;
        foundation::core::u32 skeletalDense = 0;
    };
    foundation::core::Array<PassAnimators> m_passAnimators;
    foundation::core::Array<foundation::core::u32> m_passAnimatorIndices;
    bool m_passAnimatorsValid = false;
    void IndexPassAnimators();
    void ForgetPassAnimators() noexcept;
    // The last animator found above a parent; the hierarchy and the
    // animators stay as they are during the pass.
    bool m_searchMemoValid = false;
    foundation::scene::EntityHandle m_memoSearchParent;
    Animator m_memoSearchAnimator;
    // What the full search finds from the entity (whose own animator was
    // looked for), keeping an animator found above its parent.
    ik_detail::Lookup FindAnimator(foundation::scene::EntityHandle entity, foundation::scene::EntityHandle parent,
                                  Animator& animator);
    void FollowWith(BoneAttachmentComponent& component, foundation::scene::EntityHandle entity,
                    foundation::scene::EntityHandle parent, ik_detail::Lookup lookup, Animator const& animator);
    bool m_animatorMemoValid = false;
    foundation::scene::EntityHandle m_memoAnimator;
    foundation::core::Float4x4 m_memoAnimatorWorld;
};

// "BoneAttachmentComponent" in "rtti::engine::animation"; once per process.
void RttiRegisterValue_BoneAttachmentComponent();

} // namespace engine::animation
