/*
 * Moves attached entities along with bones of an animated skeleton, once per update. OnUpdate
 * gathers the attachments, sorts them by depth in the hierarchy and follows them parents first,
 * because a deeper one may hang from an entity that a shallower one has just moved. Following
 * means finding the animator, resolving the bone, building a local matrix and queueing it; the
 * queue is written to the scene four at a time. Memos of the last parent, animator and search save
 * repeated work among siblings and hold good only while m_inPass is set. Outside a pass the same
 * methods work without the memos and write at once.
 */
#include "Engine/Animation/BoneAttachmentComponent.h"

#include "Engine/Animation/AnimationGraphComponent.h"
#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/IkShared.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;

// Only the bone name is stored. The cached skeleton, bone index, bind matrix and status are worked
// out again by FollowWith.
void Serialize(core::ISerializer& serializer, BoneAttachmentComponent& component)
{
    detail::TextField(serializer, "bone", component.bone);
}

BoneAttachmentComponentManager::BoneAttachmentComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"bone_attachment"))
{
}

BoneAttachmentComponentManager::~BoneAttachmentComponentManager() = default;

// Runs in a single phase and does nothing without a scene. The steps depend on their order:
// gather, sort, index the animators, follow by depth, flush, then drop all that was remembered for
// the pass.
void BoneAttachmentComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    (void)dt;
    if (static_cast<int>(phase) != 4 || m_scene == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Animation.BoneAttachment");
    m_pending.Clear();
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    // Attachments mostly share their parent: its depth serves the next one.
    scene::EntityHandle lastParent;
    core::u32 lastDepth = 0;
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        BoneAttachmentComponent* component = GetAt(i, owners[i]);
        if (component == nullptr)
            continue;
        // ParentOfValid is reached only with a handle that passed IsValid. An owner that fails the
        // check gets a null parent, and so depth 0.
        scene::EntityHandle const parent =
            m_scene->IsValid(owners[i]) ? m_scene->ParentOfValid(owners[i]) : scene::EntityHandle();
        // A null parent does not count as remembered, so the depth is computed again for it, which
        // costs nothing as the walk ends at once.
        if (lastParent.IsNull() || !(parent == lastParent))
        {
            core::u32 depth = 0;
            // Depth is the number of ancestors: 0 for an entity without a parent, 2 for one whose
            // parent has a parent that is itself a root. The cap bounds the walk.
            for (scene::EntityHandle up = parent; m_scene->IsValid(up) && depth < 1024; up = m_scene->GetParent(up))
                ++depth;
            lastParent = parent;
            lastDepth = depth;
        }
        // The entry keeps a raw component pointer that the loop below uses, so attachments must
        // not be added or removed before the pass ends.
        m_pending.PushBack({component, owners[i], parent, lastDepth});
    }
    // Stable: equal depths keep the dense order. Mostly sorted already.
    core::usize sorted = 1;
    // Finds the length of the part already in order. With depths 1, 1, 3, 2 it stops at 3, so just
    // the last entry needs inserting. An empty or single-entry list skips both loops.
    while (sorted < m_pending.Size() && m_pending[sorted - 1].depth <= m_pending[sorted].depth)
        ++sorted;
    // Insertion sort of the rest. In 1, 1, 3, 2 the 2 is lifted out, the 3 moves one place right
    // and the 2 lands at index 2. The strict comparison is what keeps equal depths in their order.
    for (core::usize i = sorted; i < m_pending.Size(); ++i)
    {
        Pending const moving = m_pending[i];
        core::usize j = i;
        for (; j > 0 && m_pending[j - 1].depth > moving.depth; --j)
            m_pending[j] = m_pending[j - 1];
        m_pending[j] = moving;
    }
    // Looked up once for the whole pass. Either may be null, and the code that uses them checks
    // for that. They must be set before IndexPassAnimators, which reads them.
    m_passGraphs = m_scene->GetSystem<AnimationGraphComponentManager>();
    m_passSkeletal = m_scene->GetSystem<SkeletalAnimationComponentManager>();
    IndexPassAnimators();
    m_inPass = true;
    // Nothing remembered earlier may be used here, since entities can have moved or changed
    // parents between updates.
    m_searchMemoValid = false;
    m_parentMemoValid = false;
    m_animatorMemoValid = false;
    m_passDepth = 0;
    scene::EntityHandle fastParent;
    for (Pending const& pending : m_pending)
    {
        // Entries of one depth cannot be parents of each other, so their writes can wait in the
        // queue. At a new depth they must reach the scene first, and the remembered world matrices
        // may be stale after that. The search memo stays: placing an entity changes where it is,
        // not which animator is above it.
        if (pending.depth != m_passDepth)
        {
            // The next depth reads what this one placed.
            FlushPlacements();
            m_passDepth = pending.depth;
            m_parentMemoValid = false;
            m_animatorMemoValid = false;
            fastParent = scene::EntityHandle();
        }
        // Shortcut for further children of a parent that the last full Follow showed to be the
        // posed entity itself. FollowUnderFound changes nothing when it declines, so the full path
        // can take over.
        if (!fastParent.IsNull() && pending.parent == fastParent &&
            FollowUnderFound(*pending.component, pending.entity))
            continue;
        Follow(*pending.component, pending.entity);
        fastParent = FastParent();
    }
    // Up to three placements can still be waiting, as the queue empties itself only at four. This
    // must come before the pass is closed.
    FlushPlacements();
    m_inPass = false;
    m_parentMemoValid = false;
    m_animatorMemoValid = false;
    m_searchMemoValid = false;
    ForgetPassAnimators();
}

// Builds a table from entity index to the animator components on that entity, so that AnimatorOn
// needs an array read instead of a lookup in each manager. An entity may have both kinds, hence
// two halves in a slot.
void BoneAttachmentComponentManager::IndexPassAnimators()
{
    // The flag picks the half of the slot to fill: true for the graph component, false for the
    // skeletal one.
    auto const note = [this](core::Span<scene::EntityHandle const> owners, bool graph)
    {
        for (core::u32 dense = 0; dense < owners.Size(); ++dense)
        {
            scene::EntityHandle const owner = owners[dense];
            // The table grows to fit the highest index met: index 7 in a table of 5 resizes it to
            // 8. Adding a usize makes the sum in the wider type, so the largest u32 index does not
            // wrap to 0.
            if (owner.index >= m_passAnimators.Size())
                m_passAnimators.Resize(owner.index + core::usize(1));
            PassAnimators& slot = m_passAnimators[owner.index];
            // Tested before the owner is written, so an index goes into the list once even if the
            // entity has both kinds of animator. ForgetPassAnimators clears by that list.
            if (slot.graphOwner.IsNull() && slot.skeletalOwner.IsNull())
                m_passAnimatorIndices.PushBack(owner.index);
            (graph ? slot.graphOwner : slot.skeletalOwner) = owner;
            (graph ? slot.graphDense : slot.skeletalDense) = dense;
        }
    };
    if (m_passGraphs != nullptr)
        note(m_passGraphs->OwnerHandles(), true);
    if (m_passSkeletal != nullptr)
        note(m_passSkeletal->OwnerHandles(), false);
    // From here on AnimatorOn takes an empty slot to mean that there is no animator, so both
    // managers must have been noted by now.
    m_passAnimatorsValid = true;
}

// Resets just the slots that were filled, so the cost follows the number of animators and not the
// size of the table, which is kept for the next pass.
void BoneAttachmentComponentManager::ForgetPassAnimators() noexcept
{
    for (core::u32 const index : m_passAnimatorIndices)
        m_passAnimators[index] = PassAnimators{};
    m_passAnimatorIndices.Clear();
    m_passAnimatorsValid = false;
}

// Gives the world matrix of the posed entity. Within a pass the matrix is remembered only if no
// placement at the current depth can change it.
core::Float4x4 BoneAttachmentComponentManager::AnimatorWorld(scene::EntityHandle entity)
{
    if (m_inPass && m_animatorMemoValid && m_memoAnimator == entity)
        return m_memoAnimatorWorld;
    if (!m_inPass)
        return m_scene->ComposeWorldMatrix(entity);
    // Only an entity shallower than the attachments being followed is sure
    // to lie outside what they move; one that is not may lie below an
    // attachment still waiting to be placed.
    core::u32 depth = 0;
    // Counts ancestors no further than the current depth, as only the comparison matters. While
    // attachments of depth 3 are followed, an animator with two ancestors is shallow enough to be
    // remembered; one with three or more is not.
    for (scene::EntityHandle up = m_scene->GetParent(entity); m_scene->IsValid(up) && depth < m_passDepth;
         up = m_scene->GetParent(up))
        ++depth;
    if (depth >= m_passDepth)
    {
        // A waiting placement may move this entity, so the queue is written out before its matrix
        // is composed. The result is not remembered, because a later placement at this depth could
        // move it again.
        FlushPlacements();
        return m_scene->ComposeWorldMatrix(entity);
    }
    core::Float4x4 const world = m_scene->ComposeWorldMatrix(entity);
    m_memoAnimator = entity;
    m_memoAnimatorWorld = world;
    m_animatorMemoValid = true;
    return world;
}

// Returns the inverse of the parent's world matrix and reports through the flag whether it is a
// real one. In a pass the parent is shallower than the child being followed, so its own placement
// is already in the scene and siblings can share the result.
core::Float4x4 BoneAttachmentComponentManager::ParentInverse(scene::EntityHandle parent, bool& invertible)
{
    if (m_inPass && m_parentMemoValid && m_memoParent == parent)
    {
        invertible = m_memoParentInvertible;
        return m_memoParentInverse;
    }
    core::Float4x4 const world = m_scene->ComposeWorldMatrix(parent);
    // At any scale: a parent kept in centimetres is far from singular.
    core::Float4x4 const inverse = core::InverseAtAnyScale(world);
    // Only the identity is its own inverse: an identity inverse of any other
    // matrix is the answer to a singular one.
    invertible = !(inverse == core::Float4x4::Identity()) || world == core::Float4x4::Identity();
    // Outside a pass nothing tells when the parent moves, so the inverse is not kept.
    if (m_inPass)
    {
        m_memoParent = parent;
        m_memoParentInverse = inverse;
        m_memoParentInvertible = invertible;
        m_parentMemoValid = true;
    }
    return inverse;
}

namespace
{

// Shared by both animator components, which need only offer playerSkeleton, player and
// meshEntities. Without a player the matrices are an empty span, which FollowWith treats as
// waiting.
template <class C>
void FillAnimator(scene::Scene& scene, scene::EntityHandle entity, C& component,
                  BoneAttachmentComponentManager::Animator& out)
{
    out.skeleton = component.playerSkeleton.Get();
    out.skinningMatrices = component.player != nullptr ? component.player->EvaluatedSkinningMatrices()
                                                       : core::Span<core::Float4x4 const>();
    // The posed entity is the first listed mesh entity that can be found in the scene. If there is
    // none, the animator's own entity stands in for it.
    out.entity = entity;
    for (scene::EntityRef const& mesh : component.meshEntities)
    {
        scene::EntityHandle const found = scene.FindEntity(mesh.Id());
        if (scene.IsValid(found))
        {
            out.entity = found;
            break;
        }
    }
}

} // namespace

// Fills the output and returns true if the entity has an animator. A graph component wins over a
// skeletal one on the same entity. During a pass the table answers; otherwise the managers are
// asked.
bool BoneAttachmentComponentManager::AnimatorOn(scene::EntityHandle entity, Animator& out)
{
    if (m_inPass && m_passAnimatorsValid)
    {
        // GetAt finds what Get would: the pass's positions still hold their
        // owners, and a leaving component is refused by both.
        if (entity.index >= m_passAnimators.Size())
            return false;
        // Empty slots hold null handles, so a null entity would match them; the IsNull tests below
        // rule that out. Comparing the whole handle, not just its index, ties the slot to its
        // present owner.
        PassAnimators const& slot = m_passAnimators[entity.index];
        if (m_passGraphs != nullptr && slot.graphOwner == entity && !entity.IsNull())
            if (AnimationGraphComponent* graph = m_passGraphs->GetAt(slot.graphDense, entity))
            {
                FillAnimator(*m_scene, entity, *graph, out);
                return true;
            }
        if (m_passSkeletal != nullptr && slot.skeletalOwner == entity && !entity.IsNull())
            if (SkeletalAnimationComponent* animator = m_passSkeletal->GetAt(slot.skeletalDense, entity))
            {
                FillAnimator(*m_scene, entity, *animator, out);
                return true;
            }
        return false;
    }
    if (AnimationGraphComponentManager* graphs =
            m_inPass ? m_passGraphs : m_scene->GetSystem<AnimationGraphComponentManager>())
        if (AnimationGraphComponent* graph = graphs->Get(entity))
        {
            FillAnimator(*m_scene, entity, *graph, out);
            return true;
        }
    if (SkeletalAnimationComponentManager* skeletal =
            m_inPass ? m_passSkeletal : m_scene->GetSystem<SkeletalAnimationComponentManager>())
        if (SkeletalAnimationComponent* animator = skeletal->Get(entity))
        {
            FillAnimator(*m_scene, entity, *animator, out);
            return true;
        }
    return false;
}

// Gives the parent whose other children may take the shortcut, or a null handle. Both memos must
// speak of the same parent, and that parent must be the entity the animator poses.
scene::EntityHandle BoneAttachmentComponentManager::FastParent() const noexcept
{
    // FollowWith places a child of the posed entity by the bone's model
    // matrix alone when that entity's world matrix is invertible.
    if (!m_searchMemoValid || !m_parentMemoValid || !m_memoParentInvertible || m_memoParent.IsNull() ||
        !(m_memoSearchParent == m_memoParent) || !(m_memoSearchAnimator.entity == m_memoParent) ||
        m_memoSearchAnimator.skeleton == nullptr)
        return {};
    return m_memoParent;
}

namespace
{

// The product stored where it goes, not through a copy on the stack.
[[gnu::flatten]] void ProductInto(core::Float4x4& out, core::Float4x4 const& a, core::Float4x4 const& b)
{
    out = a * b;
}

} // namespace

// Short form of Follow and FollowWith for a child of FastParent. Valid only in a pass and only
// while the search memo describes that parent. It returns false, before changing anything, when
// the general path is needed.
inline bool BoneAttachmentComponentManager::FollowUnderFound(BoneAttachmentComponent& component,
                                                             scene::EntityHandle entity)
{
    // Follow looks for an animator on the entity itself first.
    if (entity.index < m_passAnimators.Size())
    {
        PassAnimators const& slot = m_passAnimators[entity.index];
        if (slot.graphOwner == entity || slot.skeletalOwner == entity)
            return false;
    }
    Animator const& animator = m_memoSearchAnimator;
    // A different skeleton means the bone has yet to be resolved, which FollowWith does. The range
    // test also covers an empty set of matrices, since no index is below zero elements.
    if (animator.skeleton != component.cachedSkeleton.Get() || component.boneIndex < 0 ||
        core::usize(component.boneIndex) >= animator.skinningMatrices.Size())
        return false;
    component.status = BoneAttachmentStatus::Following;
    component.reportedStatus = BoneAttachmentStatus::Following;
    // Written straight into the free queue entry. There is room because the queue is flushed as
    // soon as it holds four.
    Placement& placed = m_placements[m_placementCount];
    placed.entity = entity;
    ProductInto(placed.local, component.bindMatrix, animator.skinningMatrices[core::usize(component.boneIndex)]);
    if (++m_placementCount == 4)
        FlushPlacements();
    return true;
}

// Finds the animator for one attachment, cheapest source first: the entity itself, then the result
// remembered for its siblings, then a search. The entity must come first, since its own animator
// takes precedence over the one its siblings share.
void BoneAttachmentComponentManager::Follow(BoneAttachmentComponent& component, scene::EntityHandle entity)
{
    scene::Scene& scene = *m_scene;
    Animator animator;
    scene::EntityHandle const parent = scene.GetParent(entity);
    ik_detail::Lookup lookup = ik_detail::Lookup::None;
    if (scene.IsValid(entity) && AnimatorOn(entity, animator))
        lookup = ik_detail::Lookup::Found;
    else if (m_inPass && m_searchMemoValid && m_memoSearchParent == parent && !parent.IsNull())
    {
        // The nearest animator above the parent, found for a sibling.
        animator = m_memoSearchAnimator;
        lookup = ik_detail::Lookup::Found;
    }
    else
        lookup = FindAnimator(entity, parent, animator);
    FollowWith(component, entity, parent, lookup, animator);
}

// Searches upward from the parent, then hands over to the wider search, which can also find
// animators below and report that there are several.
ik_detail::Lookup BoneAttachmentComponentManager::FindAnimator(scene::EntityHandle entity, scene::EntityHandle parent,
                                                                Animator& animator)
{
    scene::Scene& scene = *m_scene;
    // At or above first, as the full search does: what lies above the
    // parent is the same for every child of it during the pass.
    int visited = 1;
    // The count starts at 1 because Follow has already looked at the entity itself. The limit ends
    // the walk on a very long chain.
    for (scene::EntityHandle at = parent; visited < ik_detail::kUpwardLimit && scene.IsValid(at);
         ++visited, at = scene.GetParent(at))
        if (AnimatorOn(at, animator))
        {
            if (m_inPass)
            {
                // Only a result from above is remembered. One found by the wider search may lie
                // below this entity and would be wrong for a sibling.
                m_memoSearchParent = parent;
                m_memoSearchAnimator = animator;
                m_searchMemoValid = true;
            }
            return ik_detail::Lookup::Found;
        }
    // The callback takes a plain context pointer and so cannot capture. This carries the manager
    // and the output through it, and lives on the stack for the length of the call.
    struct Search
    {
        BoneAttachmentComponentManager* self;
        Animator* out;
    } search{this, &animator};
    return ik_detail::FindAnimatorFrom(
        scene, entity,
        [](void* context, scene::Scene& in, scene::EntityHandle candidate)
        {
            (void)in;
            Search& s = *static_cast<Search*>(context);
            return s.self->AnimatorOn(candidate, *s.out);
        },
        &search);
}

// Turns the outcome of the search into a status and, if all is well, a placement. On the early
// returns the entity keeps the transform it has.
void BoneAttachmentComponentManager::FollowWith(BoneAttachmentComponent& component, scene::EntityHandle entity,
                                                scene::EntityHandle parent, ik_detail::Lookup lookup,
                                                Animator const& animator)
{
    scene::Scene& scene = *m_scene;
    if (lookup == ik_detail::Lookup::Ambiguous)
    {
        Off(component, entity, BoneAttachmentStatus::NoAnimator, u8"several animators below it, none above");
        return;
    }
    if (lookup == ik_detail::Lookup::None)
    {
        Off(component, entity, BoneAttachmentStatus::NoAnimator, u8"no animator at, above or below it");
        return;
    }
    // The animator exists but has no pose yet. This is not logged, and reportedStatus is left
    // alone.
    if (animator.skeleton == nullptr || animator.skinningMatrices.IsEmpty())
    {
        component.status = BoneAttachmentStatus::Waiting;
        return;
    }
    // The bone is looked up by name only when the skeleton differs from the cached one. A missing
    // bone leaves a negative index, so the failure is cached too.
    if (animator.skeleton != component.cachedSkeleton.Get())
    {
        component.cachedSkeleton = animator.skeleton;
        component.boneIndex = animator.skeleton->FindBone(component.bone.View());
        fanim::Bone const* bone = component.boneIndex >= 0 ? animator.skeleton->GetBone(component.boneIndex) : nullptr;
        component.bindMatrix = bone != nullptr ? core::Inverse(bone->inverseBind) : core::Float4x4::Identity();
    }
    // The index can be valid for the skeleton and still lie beyond the evaluated matrices, so both
    // ends are checked before it is used.
    if (component.boneIndex < 0 || core::usize(component.boneIndex) >= animator.skinningMatrices.Size())
    {
        Off(component, entity, BoneAttachmentStatus::BoneMissing, u8"its bone is not in the animator's skeleton");
        return;
    }
    component.status = BoneAttachmentStatus::Following;
    // Clearing the last report here lets a later failure be logged again.
    component.reportedStatus = BoneAttachmentStatus::Following;
    // A skinning matrix starts with the inverse bind matrix. Multiplying by the bind matrix in
    // front cancels it and leaves the bone's pose in model space.
    core::Float4x4 const model = component.bindMatrix * animator.skinningMatrices[core::usize(component.boneIndex)];
    // Without a parent the local transform is the world transform, so no inverse is needed.
    if (!scene.IsValid(parent))
    {
        Place(entity, model * AnimatorWorld(animator.entity));
        return;
    }
    bool invertible = false;
    core::Float4x4 const parentInverse = ParentInverse(parent, invertible);
    // Right under the posed entity the world matrix and its inverse cancel:
    // the bone's model matrix is the local one, without their rounding.
    if (parent == animator.entity && invertible)
    {
        Place(entity, model);
        return;
    }
    // Matrices apply left to right: bone to model, model to world, world to parent. Multiplying
    // the result by the parent's world matrix gives the bone's world matrix back.
    Place(entity, model * AnimatorWorld(animator.entity) * parentInverse);
}

// Outside a pass nothing would flush the queue later, so the transform is written at once.
void BoneAttachmentComponentManager::Place(scene::EntityHandle entity, core::Float4x4 const& local)
{
    if (!m_inPass)
    {
        m_scene->SetLocalTransform(entity, core::Transform::FromMatrix(local));
        return;
    }
    m_placements[m_placementCount] = {entity, local};
    if (++m_placementCount == 4)
        FlushPlacements();
}

// Writes the waiting placements and empties the queue. A full set of four is converted in one
// call; a smaller one goes entry by entry. Calling it with nothing queued is harmless.
void BoneAttachmentComponentManager::FlushPlacements()
{
    if (m_placementCount == 4)
    {
        core::Float4x4 const* const locals[4] = {&m_placements[0].local, &m_placements[1].local,
                                                 &m_placements[2].local, &m_placements[3].local};
        core::Transform transforms[4];
        core::FromMatrices4(locals, transforms);
        // SetLocalTransformOfValid requires a live entity, so the handle is checked first and a
        // dead one is skipped.
        for (int i = 0; i < 4; ++i)
            if (scene::EntityHandle const entity = m_placements[core::usize(i)].entity; m_scene->IsValid(entity))
                m_scene->SetLocalTransformOfValid(entity, transforms[i]);
    }
    else
        for (core::u32 i = 0; i < m_placementCount; ++i)
            m_scene->SetLocalTransform(m_placements[i].entity, core::Transform::FromMatrix(m_placements[i].local));
    m_placementCount = 0;
}

// Records why the attachment is not following and logs it when the status differs from the last
// one reported. A bone missing for a hundred updates gives one warning. Two reasons with the same
// status count as one, so going from no animator to several logs nothing new.
void BoneAttachmentComponentManager::Off(BoneAttachmentComponent& component, scene::EntityHandle entity,
                                         BoneAttachmentStatus status, core::BasicStringView<char8_t> reason)
{
    component.status = status;
    if (component.reportedStatus == status)
        return;
    component.reportedStatus = status;
    core::Logf(core::LogLevel::Warning, u8"Animation", u8"bone attachment on '{}' is off: {}",
               m_scene->GetEntityName(entity), reason);
}

void RttiRegisterValue_BoneAttachmentComponent()
{
    // The static's initialiser runs the body on the first call only, so repeated calls do no harm.
    static bool const once = []
    {
        using detail::AttributeText;
        using C = BoneAttachmentComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<C> builder("BoneAttachmentComponent", detail::kReflectionNamespace);
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Bone Attachment"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Follows one bone of the animator above it while the scene runs, "
                                                    "such as a weapon in a hand or a hat on a head; its children ride "
                                                    "along."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::bone>("bone")
            .PropAttribute("boneName", true)
            .PropAttribute("description", AttributeText("The bone this entity follows."));
        // Static, so the type data outlives the local builder and this call.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
