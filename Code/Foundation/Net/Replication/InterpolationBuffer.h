#pragma once
// A client's short history of received component states per networked
// entity and component, and the state at any time in between.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Memory/Allocator.h"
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
        // The component type it was taken from, and where its values lie in
        // its timeline: interpolatable members as raw floats, every other
        // field as a value.
        core::TypeInfo const* type = nullptr;
        core::u32 firstFloat = 0;
        core::u32 firstValue = 0;
        // Taken without an object to read: every field is a value.
        bool allValues = false;
    };

    // The samples of one entity's component, oldest first.
    class Timeline
    {
    public:
        StateSample const* begin() const noexcept { return m_samples.Data() + m_first; }
        StateSample const* end() const noexcept { return m_samples.Data() + m_samples.Size(); }
        core::usize Size() const noexcept { return m_samples.Size() - m_first; }

    private:
        friend class InterpolationBuffer;
        static constexpr core::usize kNoneHeld = ~core::usize(0);
        // The sample that holds at `t`: before the oldest or after the newest
        // (a NaN time too) one sample does; none between them.
        core::usize HeldAt(double t) const noexcept
        {
            if (!(m_newest >= t))
                return m_samples.Size() - 1;
            return m_oldest >= t ? m_first : kNoneHeld;
        }
        // First, so that a sample before the oldest or after the newest
        // reads the timeline's first lines only: its times, the one type
        // every live sample was taken from (null when they differ or one
        // holds values only), and the blend of the sample held last.
        // Appended in time order so far: the bracket is then searched from the newest.
        bool m_ordered = true;
        core::TypeInfo const* m_uniform = nullptr;
        double m_oldest = 0.0;
        double m_newest = 0.0;
        static constexpr core::u32 kHeldFloats = 12;
        mutable core::usize m_heldAt = ~core::usize(0);
        mutable float m_held[kHeldFloats] = {};
        // Pruned samples stay in front until they are half of the storage.
        core::Array<StateSample> m_samples;
        core::usize m_first = 0;
        // Each sample's time again, packed: pruning and the search for a
        // bracket read a line of these where they would read four of samples.
        core::Array<double> m_times;
        core::Array<float> m_floats;
        core::Array<core::Variant> m_values;
    };

    InterpolationBuffer();
    ~InterpolationBuffer();
    InterpolationBuffer(InterpolationBuffer const&) = delete;
    InterpolationBuffer& operator=(InterpolationBuffer const&) = delete;

    // A sample whose time is not finite is not kept: it would never be pruned.
    void Record(NetworkId id, core::u32 componentHash, double time, core::Instance const& component);
    // False when nothing was written.
    bool Sample(NetworkId id, core::u32 componentHash, double time, core::Instance const& component) const;
    // One component of `type` under its entity's id.
    struct SampleTarget
    {
        NetworkId id;
        void* component = nullptr;
    };
    // Sample on each target in turn, the components all of one type that
    // stores its fields as plain members (no getter or setter of its own
    // runs), so that what holds for all of them is looked up once.
    void SampleAll(core::Span<SampleTarget const> targets, core::u32 componentHash, core::TypeInfo const& type,
                   double time) const;
    // Asks the memory for what a Record under the id's first timeline reads
    // and writes, so that the lines are on their way while the caller reads
    // the state. Changes nothing.
    // `near`: false asks only for the timeline's own lines, to be read by a
    // nearer call that asks for its history.
    void PrefetchRecord(NetworkId id, bool near = true) const noexcept;
    void Forget(NetworkId id);
    void SetHistoryMs(double ms) noexcept { m_historyMs = ms; }
    core::usize TrackedEntities() const noexcept { return m_first.Size(); }
    // The timeline's samples, for inspection; null when there is none.
    Timeline const* FindTimeline(NetworkId id, core::u32 componentHash) const;

private:
    struct Layout;
    // The timelines lie side by side; those of one id are chained from
    // the first one made.
    struct Tracked
    {
        core::u32 id = 0;
        core::u32 componentHash = 0;
        core::u32 next = kNoTimeline;
        Timeline timeline;
    };
    static constexpr core::u32 kNoTimeline = ~core::u32(0);

    Layout const& LayoutOf(core::TypeInfo const& type) const;
    Timeline const* Find(core::u32 id, core::u32 componentHash) const;
    core::u32 FindPosition(core::u32 id, core::u32 componentHash) const;
    void Hold(Timeline const& timeline, Layout const& layout, core::usize held, core::Instance const& component) const;
    // Sample between the two samples around `t`, apart so that a held one stays a short call.
    [[gnu::noinline]] bool SampleBracket(Timeline const& timeline, Layout const& layout, double t,
                                         core::Instance const& component) const;
    void RemovePosition(core::u32 position);

    double m_historyMs = 1000.0;
    // Each id's first timeline.
    core::HashMap<core::u32, core::u32> m_first;
    core::Array<Tracked> m_timelines;
    // Where a look-up tries first: the scene is sampled in the order its
    // entities' timelines were made.
    mutable core::u32 m_cursor = 0;
    // One per component type met, made on first use.
    mutable core::Array<core::UniquePtr<Layout>> m_layouts;
    mutable Layout const* m_lastLayout = nullptr;
};

bool IsInterpolatableType(core::TypeInfo const* type);
bool HasInterpolatableField(core::TypeInfo const& type);
core::Variant LerpFieldValue(core::Variant const& from, core::Variant const& to, float t);
core::Quaternion NLerp(core::Quaternion const& from, core::Quaternion const& to, float t);

} // namespace foundation::net
