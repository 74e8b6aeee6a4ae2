#pragma once
// What replication walks in a scene: its networked-entity candidates and its
// component managers, and the state of one component. Used by the
// replication sources only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/WireStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace foundation::net
{

// Every NetworkComponent in storage order, leaving ones skipped, ids of 0
// included.
template <class F>
void ForEachNetworkedCandidate(scene::Scene& scene, F&& visit)
{
    NetworkComponentManager* manager = scene.GetSystem<NetworkComponentManager>();
    if (manager == nullptr)
        return;
    core::Span<scene::EntityHandle const> owners = manager->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        scene::EntityHandle const entity = owners[i];
        if (NetworkComponent* component = manager->GetAt(i, entity))
            visit(*component, entity);
    }
}

// The scene's component managers in the scene's order.
core::Array<scene::ComponentManagerBase*> ReplicationManagers(scene::Scene const& scene);

// How one replicated field of a component type is written: a member is
// read where it lies, anything else through its getter.
struct ReplicatedFieldPlan
{
    core::PropertyInfo const* property = nullptr;
    core::u8 kind = 0;
    bool member = false;
    core::u32 offset = 0;
};

// Bytes of a component that stand in its state as they lie.
struct ReplicatedByteRun
{
    core::u32 offset = 0;
    core::u32 size = 0;
};

// The runs whose bytes are the state WritePlannedFields writes, when every
// field is a member whose wire form is its bytes in memory (all supported
// kinds but bool, on a little-endian machine); false otherwise.
bool PlanReplicatedBytes(core::Span<ReplicatedFieldPlan const> plan, core::Array<ReplicatedByteRun>& out);

// The plan of each replicated field of `type`, in property order.
void PlanReplicatedFields(core::TypeInfo const& type, core::Array<ReplicatedFieldPlan>& out);
// The bits WriteReplicatedState writes, from a plan of the object's type.
void WritePlannedFields(BitWriter& writer, core::Instance const& object,
                        core::Span<ReplicatedFieldPlan const> plan);

// A manager whose components can have a state, with what holds for all of
// them looked up once per capture.
struct CaptureSource
{
    scene::ComponentManagerBase* manager = nullptr;
    core::BasicStringView<char8_t> componentId;
    core::u32 hash = 0;
    scene::IReplicatedStateSource* source = nullptr;
    // The scene's network identities: the walk over them hands the component in.
    bool identities = false;
    // The networked transforms, reached without the virtual look-up.
    NetworkedTransformComponentManager* transforms = nullptr;
    // The component type last seen and whether it has replicated fields.
    core::TypeInfo const* type = nullptr;
    bool replicates = false;
    core::Array<ReplicatedFieldPlan> plan;
    // Every field a member of whole bytes: the state is their bytes as they
    // lie, these runs of them in field order.
    bool raw = false;
    core::Array<ReplicatedByteRun> runs;
};

// The serializable managers with a component id, in the scene's order.
core::Array<CaptureSource> CaptureSources(scene::Scene const& scene);

// False when the component has no state to send. Otherwise `state` shows
// its bytes where they were made: in `out` (a state source's) or in
// `scratch`'s data, valid until either is written again.
// `identity` is the entity's network component, when the caller walks them.
bool CaptureComponentSpan(CaptureSource& source, scene::EntityHandle entity, core::Array<std::byte>& out,
                          BitWriter& scratch, core::Span<std::byte const>& state,
                          NetworkComponent* identity = nullptr);
// False when the component has no state to send; `out` then holds garbage.
bool CaptureComponentState(CaptureSource& source, scene::EntityHandle entity, core::Array<std::byte>& out,
                           BitWriter& scratch);

} // namespace foundation::net
