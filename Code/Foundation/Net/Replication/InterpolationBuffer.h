#pragma once
// A client's short history of received component states per networked
// entity and component, and the state at any time in between.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Net/Replication/NetworkId.h"

namespace foundation::net
{

class InterpolationBuffer
{
public:
    struct StateSample
    {
        double time = 0.0;
        // One per replicated property, in property order.
        core::Array<core::Variant> values;
    };
    using Timeline = core::Array<StateSample>;

    // A sample whose time is not finite is not kept: it would never be pruned.
    void Record(NetworkId id, core::u32 componentHash, double time, core::Instance const& component);
    // False when nothing was written.
    bool Sample(NetworkId id, core::u32 componentHash, double time, core::Instance const& component) const;
    void Forget(NetworkId id);
    void SetHistoryMs(double ms) noexcept { m_historyMs = ms; }
    core::usize TrackedEntities() const noexcept { return m_entities.Size(); }
    // The timeline's samples, for inspection; null when there is none.
    Timeline const* FindTimeline(NetworkId id, core::u32 componentHash) const;

private:
    double m_historyMs = 1000.0;
    core::HashMap<core::u32, core::HashMap<core::u32, Timeline>> m_entities;
};

bool IsInterpolatableType(core::TypeInfo const* type);
bool HasInterpolatableField(core::TypeInfo const& type);
core::Variant LerpFieldValue(core::Variant const& from, core::Variant const& to, float t);
core::Quaternion NLerp(core::Quaternion const& from, core::Quaternion const& to, float t);

} // namespace foundation::net
