/*
 * Finds how a live prefab instance differs from a reference and replays such a difference on a
 * spawned instance. BuildRecord makes the comparison for both entry points; a transform callback
 * and a ReferenceBlobs object tell it whether to compare with the state's baselines or with
 * records read from a template stream. Differences are stored under the member's Guid inside the
 * prefab, so ApplyPendingDeltas can find the same member in an instance whose live Guids are
 * different. RestoreSiblingOrder stands apart from this and works on entities that already exist
 * under a common parent.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

namespace
{

// Where a member's reference component comes from: its baselines, or a
// template's records.
class ReferenceBlobs
{
public:
    virtual ~ReferenceBlobs() = default;
    // Null means that the reference has no such component, which CompareComponents takes as an
    // addition. The returned array still belongs to the reference.
    virtual core::Array<u8> const* Find(core::Guid const& src, core::BasicStringView<char8_t> type) const = 0;
};

// Borrows the state, which must outlive this object and the arrays it hands out.
class BaselineBlobs final : public ReferenceBlobs
{
public:
    explicit BaselineBlobs(Scene::PrefabInstanceState const& state) : m_state(state) {}
    core::Array<u8> const* Find(core::Guid const& src, core::BasicStringView<char8_t> type) const override
    {
        Scene::PrefabComponentBaseline const* baseline = FindPrefabBaseline(m_state, src, type);
        return baseline != nullptr ? &baseline->data : nullptr;
    }

private:
    Scene::PrefabInstanceState const& m_state;
};

class TemplateBlobs final : public ReferenceBlobs
{
public:
    explicit TemplateBlobs(core::Array<TemplateBlob> const& blobs) : m_blobs(blobs) {}
    core::Array<u8> const* Find(core::Guid const& src, core::BasicStringView<char8_t> type) const override
    {
        // The first record with this owner and type wins. The scan is linear and runs once per
        // member and serializable manager.
        for (TemplateBlob const& blob : m_blobs)
            if (blob.owner == src && blob.type.View() == type)
                return &blob.data;
        return nullptr;
    }

private:
    core::Array<TemplateBlob> const& m_blobs;
};

// Walks the scene's managers, not the reference's records, so a reference component whose type has
// no manager produces no op here.
void CompareComponents(Scene& scene, EntityHandle entity, core::Guid const& src, ReferenceBlobs const& reference,
                       Scene::PendingPrefabInstance& record)
{
    for (SceneSystem* system : scene.OrderedSystems())
    {
        ComponentManagerBase* manager = system->AsComponentManager();
        if (manager == nullptr || !manager->IsSerializable())
            continue;
        core::BasicStringView<char8_t> const type = manager->SerializationTypeId();
        core::Array<u8> const* referenceBlob = reference.Find(src, type);
        if (manager->HasComponent(entity))
        {
            core::Array<u8> blob;
            detail::ComponentToBlob(*manager, entity, blob);
            // Components are compared in serialized form; equal bytes mean there is nothing to
            // record.
            if (referenceBlob != nullptr && detail::SameBlob(blob, *referenceBlob))
                continue;
            Scene::PendingPrefabComponentOp& op = record.componentOps.EmplaceBack();
            op.src = src;
            op.type = core::BasicString<char8_t>(type);
            // The op codes: 0 when both sides have the component with different bytes, 1 when only
            // the live entity has it, 2 (below) when only the reference has it. Ops 0 and 1 carry
            // the whole live component, not single fields; op 2 needs no data.
            op.op = referenceBlob == nullptr ? 1 : 0;
            op.data = std::move(blob);
        }
        else if (referenceBlob != nullptr)
        {
            Scene::PendingPrefabComponentOp& op = record.componentOps.EmplaceBack();
            op.src = src;
            op.type = core::BasicString<char8_t>(type);
            op.op = 2;
        }
    }
}

// Steps 1 to 5 of the baseline difference, with the reference transforms and
// blobs given.
using TransformOf = bool (*)(void const* user, usize member, core::Guid const& src, core::Transform& out);

// `referenceTransform` is a plain function pointer, so its data travels through `user`, which must
// point to the very type the callback casts it to. The callback returns false when the reference
// has no transform for the member. `nested` decides whether the ties to an owning instance are
// copied.
core::UniquePtr<Scene::PendingPrefabInstance> BuildRecord(Scene& scene, Scene::PrefabInstanceState& state,
                                                          TransformOf referenceTransform, void const* user,
                                                          ReferenceBlobs const& blobs, bool nested)
{
    core::UniquePtr<Scene::PendingPrefabInstance> record =
        core::MakeUnique<Scene::PendingPrefabInstance>(scene.Allocator());
    record->prefab = state.prefab;
    EntityHandle const root = scene.FindEntity(state.root);
    bool const rootExists = scene.IsValid(root);
    if (rootExists)
    {
        record->parent = scene.GetEntityId(scene.GetParent(root));
        record->transform = scene.GetLocalTransform(root);
        record->nextSibling = scene.GetEntityId(scene.GetNextSibling(root));
    }
    // Both lists are copied whole, destroyed members included, so that an index still means the
    // same member in each.
    record->memberSrc = state.memberSrc;
    record->memberLive = state.memberLive;
    record->rootLive = state.root;
    if (nested)
    {
        record->owner = state.owner;
        record->nestedSrcRoot = state.nestedSrcRoot;
    }
    for (usize k = 0; k < state.memberLive.Size(); ++k)
    {
        if (!(state.memberLive[k] == state.root))
            continue;
        core::Transform baseline;
        // `placement` records whether the root stands elsewhere than in the reference. Without a
        // live root or a reference transform it is left as it was constructed.
        if (rootExists && k < state.memberSrc.Size() && referenceTransform(user, k, state.memberSrc[k], baseline))
            record->placement = !detail::SameTransform(scene.GetLocalTransform(root), baseline);
        break;
    }
    for (usize i = 0; i < state.memberSrc.Size(); ++i)
    {
        // A member without a live Guid at its index counts as destroyed, like one whose entity is
        // gone.
        EntityHandle const entity =
            i < state.memberLive.Size() ? scene.FindEntity(state.memberLive[i]) : kInvalidEntity;
        if (!scene.IsValid(entity))
        {
            record->destroyed.PushBack(state.memberSrc[i]);
            continue;
        }
        // The root's transform is already in the record with its `placement` flag. As an override
        // it would be replayed by ApplyPendingDeltas, which leaves placement to its caller. The
        // root's components are still compared below.
        if (!(entity == root))
        {
            core::Transform baseline;
            core::Transform const local = scene.GetLocalTransform(entity);
            // A missing reference transform counts as a difference, so the live value is kept. The
            // callback must stay on the left, since it fills `baseline` for the comparison.
            if (!referenceTransform(user, i, state.memberSrc[i], baseline) || !detail::SameTransform(local, baseline))
            {
                // Guid and transform are paired by index; the two arrays must grow together.
                record->transformOverrideSrc.PushBack(state.memberSrc[i]);
                record->transformOverrides.PushBack(local);
            }
        }
        CompareComponents(scene, entity, state.memberSrc[i], blobs, *record);
    }
    return record;
}

struct TemplateEntity
{
    core::Guid id;
    core::Transform transform;
};

} // namespace

namespace detail
{

// There is no tolerance: 1.0 against the next larger float is a difference. So are a quaternion
// and its negation, although they describe the same rotation. 0.0 and -0.0 are equal.
bool SameTransform(core::Transform const& a, core::Transform const& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w && a.scale.x == b.scale.x && a.scale.y == b.scale.y && a.scale.z == b.scale.z;
}

core::UniquePtr<Scene::PendingPrefabInstance> ComputeInstanceDeltas(Scene& scene, Scene::PrefabInstanceState& state)
{
    BaselineBlobs const blobs(state);
    // The baseline transform is read by member index; a shorter array is the
    // caller's error.
    core::UniquePtr<Scene::PendingPrefabInstance> record = BuildRecord(
        scene, state,
        [](void const* user, usize member, core::Guid const&, core::Transform& out)
        {
            auto const& baselines = *static_cast<core::Array<core::Transform> const*>(user);
            if (member >= baselines.Size())
                return false;
            out = baselines[member];
            return true;
        },
        &state.baselineTransforms, blobs, true);
    // These ops had no manager when they were applied, so the comparison above cannot find them
    // again. Adding them here carries them into the next record; otherwise saving without that
    // manager would lose them.
    for (Scene::PendingPrefabComponentOp const& op : state.unresolvedOps)
        record->componentOps.PushBack(op);
    return record;
}

// Members are destroyed first, so that later overrides and ops aimed at them find no entity and
// are skipped. Each lookup goes from the prefab Guid through the state's index to the live Guid.
void ApplyPendingDeltas(Scene& scene, Scene::PrefabInstanceState* state, Scene::PendingPrefabInstance const& record)
{
    auto memberEntity = [&](core::Guid const& src) -> EntityHandle
    {
        if (state == nullptr)
            return kInvalidEntity;
        for (usize k = 0; k < state->memberSrc.Size(); ++k)
            if (state->memberSrc[k] == src)
                return k < state->memberLive.Size() ? scene.FindEntity(state->memberLive[k]) : kInvalidEntity;
        return kInvalidEntity;
    };
    if (state != nullptr)
    {
        for (core::Guid const& src : record.destroyed)
        {
            EntityHandle const entity = memberEntity(src);
            if (scene.IsValid(entity))
                scene.DestroyEntity(entity);
        }
        // The shorter array sets the limit: with 3 Guids and 2 transforms, the first 2 overrides
        // are applied.
        usize const overrides = record.transformOverrideSrc.Size() < record.transformOverrides.Size()
                                    ? record.transformOverrideSrc.Size()
                                    : record.transformOverrides.Size();
        for (usize i = 0; i < overrides; ++i)
        {
            EntityHandle const entity = memberEntity(record.transformOverrideSrc[i]);
            if (scene.IsValid(entity))
                scene.SetLocalTransform(entity, record.transformOverrides[i]);
        }
    }
    for (Scene::PendingPrefabComponentOp const& op : record.componentOps)
    {
        EntityHandle const entity = memberEntity(op.src);
        // With a null state every lookup is invalid and each op ends here, which is why the code
        // below may use `state` without a test.
        if (!scene.IsValid(entity))
            continue;
        ComponentManagerBase* manager = scene.FindManagerBySerializationId(op.type);
        if (manager == nullptr)
        {
            // Kept in the state so that ComputeInstanceDeltas can write the op out again
            // unchanged.
            state->unresolvedOps.PushBack(op);
            continue;
        }
        if (op.op == 2)
        {
            if (manager->HasComponent(entity))
                manager->RemoveComponent(entity);
            continue;
        }
        // Ops 0 and 1 are handled alike, as both hold a complete component. A blob that fails to
        // load is logged and does not stop the remaining ops.
        if (!ComponentFromBlob(*manager, entity, {op.data.Data(), op.data.Size()}))
            LogDamagedComponent(op.type, scene.GetEntityId(entity));
        // Has to follow the load, which would overwrite references remapped earlier.
        RemapOverrideEntityRefs(*manager, entity, *state);
    }
}

// One move can undo another, so the fixes are repeated until a pass changes nothing. Take siblings
// C, B, A with the fixes A before B and B before C: the first pass gives C, A, B and then B, C, A;
// the second moves A to the front for A, B, C; the third finds nothing to do.
void RestoreSiblingOrder(Scene& scene, core::Array<SiblingOrderFix> const& fixes)
{
    // The cap ends the loop for fixes that contradict each other, such as A before B together with
    // B before A, which would move entities in every pass.
    usize const maxPasses = fixes.Size() + 1;
    for (usize pass = 0; pass < maxPasses; ++pass)
    {
        bool changed = false;
        for (SiblingOrderFix const& fix : fixes)
        {
            if (fix.nextSibling.IsNil())
                continue;
            EntityHandle const entity = scene.FindEntity(fix.entity);
            EntityHandle const next = scene.FindEntity(fix.nextSibling);
            if (!scene.IsValid(entity) || !scene.IsValid(next))
                continue;
            // Entities under different parents are not siblings and stay where they are. Skipping
            // a pair already in order is what lets a pass end without a change.
            if (!(scene.GetParent(entity) == scene.GetParent(next)) || scene.GetNextSibling(entity) == next)
                continue;
            scene.MoveBefore(entity, next);
            changed = true;
        }
        if (!changed)
            break;
    }
}

} // namespace detail

core::UniquePtr<Scene::PendingPrefabInstance>
ComputeInstanceDeltasVsTemplate(Scene& scene, Scene::PrefabInstanceState& state, core::IStream& stream)
{
    // `tell` is true where the header shows another magic or version, and false where the stream
    // could not be opened; that case falls back without this message.
    auto fallBack = [&](bool tell)
    {
        if (tell)
            core::Logf(core::LogLevel::Error, u8"Scene",
                       u8"apply-to-prefab: the child template is not in the current format - falling back to the "
                       u8"baseline diff (re-save it)");
        return detail::ComputeInstanceDeltas(scene, state);
    };
    detail::SceneStreamReader reader;
    core::ISerializer* serializer = nullptr;
    // A binary version is read from the raw stream before a serializer is opened on it. The
    // position is then put back, and the header is read once more through the serializer only to
    // get past it. In XML the serializer is needed to reach the values at all.
    if (detail::SniffSceneStreamEncoding(stream) == SceneStreamEncoding::Binary)
    {
        core::i64 const start = stream.Tell();
        if (detail::ReadSceneStreamVersion(stream) != detail::kSceneStreamVersion)
            return fallBack(true);
        stream.Seek(start, core::sys::SeekOrigin::Begin);
        serializer = reader.Open(stream);
        if (serializer == nullptr)
            return fallBack(false);
        u32 header[2] = {};
        serializer->Key("magic");
        serializer->Scalar(&header[0], core::ScalarKind::U32);
        serializer->Key("version");
        serializer->Scalar(&header[1], core::ScalarKind::U32);
    }
    else
    {
        serializer = reader.Open(stream);
        if (serializer == nullptr)
            return fallBack(false);
        u32 magic = 0;
        u32 version = 0;
        serializer->Key("magic");
        serializer->Scalar(&magic, core::ScalarKind::U32);
        serializer->Key("version");
        serializer->Scalar(&version, core::ScalarKind::U32);
        if (magic != detail::kSceneStreamMagic || version != detail::kSceneStreamVersion)
            return fallBack(true);
    }
    bool const xml = reader.Encoding() == SceneStreamEncoding::Xml;
    core::BasicString<char8_t> name;
    // The name is not used, but it comes before the entities and has to be read in its turn.
    serializer->Key("name");
    serializer->Text(name);
    core::Array<TemplateEntity> entities;
    u32 count = 0;
    serializer->Key("entities");
    serializer->BeginArray(count);
    // `count` comes from the stream, so the payload check also stops the loop when a damaged count
    // promises more records than there are.
    for (u32 i = 0; i < count && serializer->IsPayloadOk(); ++i)
    {
        detail::EntityRecord record;
        detail::SerializeEntityRecord(*serializer, record);
        entities.PushBack({record.id, record.transform});
    }
    serializer->EndArray();
    core::Array<TemplateBlob> blobs;
    serializer->Key("components");
    serializer->BeginArray(count);
    {
        // The comparison needs the bytes ComponentToBlob produces, while XML holds the fields as
        // text. Each XML component is therefore loaded onto a scratch entity and serialized from
        // there. One entity serves all records and is created on first need, so a binary template
        // does not add one to the scene.
        EntityHandle scratch;
        for (u32 i = 0; i < count && serializer->IsPayloadOk(); ++i)
        {
            TemplateBlob blob;
            if (!xml)
            {
                detail::SerializeGuid(*serializer, "owner", blob.owner);
                serializer->Key("type");
                serializer->Text(blob.type);
                serializer->Key("data");
                core::Serialize(*serializer, blob.data);
                blobs.PushBack(std::move(blob));
                continue;
            }
            serializer->BeginObject();
            detail::SerializeGuid(*serializer, "owner", blob.owner);
            serializer->Key("type");
            serializer->Text(blob.type);
            // A type without a manager is skipped, and CompareComponents would not ask for it
            // either.
            if (ComponentManagerBase* manager = scene.FindManagerBySerializationId(blob.type))
            {
                if (scratch.IsNull())
                    scratch = scene.CreateEntity(u8"__template_read");
                serializer->Key("data");
                serializer->BeginObject();
                manager->ReadComponent(*serializer, scratch);
                serializer->EndObject();
                detail::ComponentToBlob(*manager, scratch, blob.data);
                // Removed at once, so that the next record of this type does not start from the
                // values of this one.
                manager->RemoveComponent(scratch);
                blobs.PushBack(std::move(blob));
            }
            serializer->EndObject();
        }
        // The scratch entity lives in the caller's scene and must be gone before this function
        // returns.
        if (!scratch.IsNull())
            scene.DestroyEntity(scratch);
    }
    serializer->EndArray();
    // A partly read template would falsify the result: each component record missing from it would
    // make the live component look like an addition. The whole read is dropped for the baselines.
    if (!serializer->IsPayloadOk())
        return detail::ComputeInstanceDeltas(scene, state);

    // `reference` and the callback only borrow `blobs` and `entities`, which outlive the
    // BuildRecord call.
    TemplateBlobs const reference(blobs);
    return BuildRecord(
        scene, state,
        [](void const* user, usize, core::Guid const& src, core::Transform& out)
        {
            // The member index is ignored, because a template's entities need not be in the order
            // of memberSrc; the prefab Guid decides. A member the template does not have gives
            // false, and its live transform is recorded as an override.
            for (TemplateEntity const& entity : *static_cast<core::Array<TemplateEntity> const*>(user))
            {
                if (entity.id == src)
                {
                    out = entity.transform;
                    return true;
                }
            }
            return false;
        },
        &entities, reference, false);
}

} // namespace foundation::scene
