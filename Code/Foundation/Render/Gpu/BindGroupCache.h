#pragma once
// What the screen-space and temporal passes share: bind groups cached by the
// view they are keyed on and rebuilt when any input changes, bind groups
// retired for four frames, and per-view history pairs written and read in turn.
// Every frame number here is the aging frame of FrameAge.h.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/RenderGraph/Types.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Buffer;
class Device;
class RenderPipeline;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

class GpuRetireQueue;

using core::f32;
using core::u32;
using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

inline constexpr u64 kGenerationPrime = 1099511628211ull;

// The generation key of a group over two views (wrapping arithmetic).
constexpr u64 GenerationKey2(u64 g0, u64 g1) noexcept
{
    return (g1 * kGenerationPrime) ^ g0;
}

template <u32 N>
struct BindGroupInputs
{
    rhi::TextureView* views[N] = {};
    u64 generations[N] = {};
    rhi::Buffer* buffer = nullptr;
    u64 bufferKey = 0;

    friend bool operator==(BindGroupInputs const& a, BindGroupInputs const& b) noexcept
    {
        for (u32 i = 0; i < N; ++i)
        {
            if (a.views[i] != b.views[i] || a.generations[i] != b.generations[i])
                return false;
        }
        return a.buffer == b.buffer && a.bufferKey == b.bufferKey;
    }
};

// The view's process-wide unique id, 0 for null. Addresses alone do not name
// a view: a destroyed one's address comes back for the next one made, and
// imported textures (the histories) carry no graph generation.
u64 ViewIdentity(rhi::TextureView const* view) noexcept;

template <u32 N>
struct ViewIdentities
{
    u64 ids[N + 1] = {};

    // The key's id first, then each view's.
    static ViewIdentities Of(rhi::TextureView const* key, rhi::TextureView* const* views) noexcept
    {
        ViewIdentities result;
        result.ids[0] = ViewIdentity(key);
        for (u32 i = 0; i < N; ++i)
            result.ids[i + 1] = ViewIdentity(views[i]);
        return result;
    }

    friend bool operator==(ViewIdentities const& a, ViewIdentities const& b) noexcept
    {
        for (u32 i = 0; i <= N; ++i)
        {
            if (a.ids[i] != b.ids[i])
                return false;
        }
        return true;
    }
};

// Keys are transient view addresses: a resize or the pool's ageing makes new
// ones, so an entry not hit for a while is evicted (see EvictIdle).
template <u32 N>
class BindGroupCache
{
public:
    struct Entry
    {
        rhi::BindGroup* group = nullptr;
        BindGroupInputs<N> inputs;
        ViewIdentities<N> identities;
        u32 lastUse = 0;
    };

    explicit BindGroupCache(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_map(allocator) {}

    // A hit returns the group; a key found with other inputs, or whose key or
    // input views were re-made at the same addresses, hands its group back in
    // `stale` and is erased.
    rhi::BindGroup* Find(rhi::TextureView* key, BindGroupInputs<N> const& inputs, rhi::BindGroup*& stale) noexcept
    {
        stale = nullptr;
        if (m_map.IsEmpty())
            return nullptr;
        Entry* entry = m_map.Find(key);
        if (entry == nullptr)
            return nullptr;
        if (entry->group != nullptr && entry->inputs == inputs &&
            entry->identities == ViewIdentities<N>::Of(key, inputs.views))
        {
            entry->lastUse = m_frame;
            return entry->group;
        }
        stale = entry->group;
        m_map.Remove(key);
        return nullptr;
    }

    void Insert(rhi::TextureView* key, rhi::BindGroup* group, BindGroupInputs<N> const& inputs)
    {
        m_map.InsertOrAssign(key, Entry{group, inputs, ViewIdentities<N>::Of(key, inputs.views), m_frame});
    }

    // Marks the frame lookups and inserts are made in.
    void SetFrame(u32 frame) noexcept { m_frame = frame; }

    // Hands every group not used during the last `idleFrames` frames to
    // `retire` and erases its entry.
    template <class Retire>
    void EvictIdle(u32 idleFrames, Retire&& retire)
    {
        for (auto& slot : m_map)
        {
            if (IdleLongerThan(m_frame, slot.value.lastUse, idleFrames))
            {
                rhi::TextureView* const key = slot.key;
                retire(slot.value.group);
                m_map.Remove(key);
            }
        }
    }

    // Destroys every group at once (no frame in flight) and empties the map.
    template <class Destroy>
    void Clear(Destroy&& destroy)
    {
        for (auto& slot : m_map)
            destroy(slot.value.group);
        m_map.Clear();
    }

    usize Size() const noexcept { return m_map.Size(); }

private:
    core::HashMap<rhi::TextureView*, Entry> m_map;
    u32 m_frame = 0;
};

// Bind groups (and pipelines) a frame in flight may still use, destroyed
// `frames` Ticks later (four unless a pass says otherwise).
class RetiredBindGroups
{
public:
    static constexpr u32 kFrames = 4;

    struct Retired
    {
        rhi::BindGroup* group = nullptr;
        rhi::RenderPipeline* pipeline = nullptr;
        u32 framesLeft = 0;
    };

    explicit RetiredBindGroups(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_list(allocator) {}

    // Null is ignored.
    void Retire(rhi::BindGroup* group, u32 frames = kFrames);
    void Retire(rhi::RenderPipeline* pipeline, u32 frames);
    // Ages the list once per aging frame; false when `frame` was seen already.
    bool Tick(rhi::Device& device, u32 frame);
    void DestroyAll(rhi::Device& device);
    usize Size() const noexcept { return m_list.Size(); }
    u32 LastTick() const noexcept { return m_clock.Now(); }

private:
    core::Array<Retired> m_list;
    FrameClock m_clock;
};

// A stale group of a pass that shares the frame composer's retire queue: the
// queue takes it, or without one the device goes idle and it is destroyed.
void RetireBindGroup(rhi::Device& device, GpuRetireQueue* queue, rhi::BindGroup* group);

// A pass's own map of groups keyed by one view, with the group's `M` other
// views and one generation key: a key found with other inputs (or re-made
// views) keeps its entry with the group retired (four frames) and null until
// rebuilt.
template <u32 M>
class KeyedGroupMap
{
public:
    struct Entry
    {
        rhi::BindGroup* group = nullptr;
        rhi::TextureView* views[M + 1] = {};
        ViewIdentities<M> identities;
        u64 generationKey = 0;
        u32 lastUse = 0;
    };

    explicit KeyedGroupMap(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_map(allocator) {}

    rhi::BindGroup* Find(rhi::TextureView* key, rhi::TextureView* const* views, u64 generationKey, u32 frame,
                         RetiredBindGroups& retired)
    {
        Entry* entry = m_map.Find(key);
        if (entry == nullptr)
            return nullptr;
        if (entry->group != nullptr && entry->generationKey == generationKey && SameViews(*entry, views) &&
            entry->identities == ViewIdentities<M>::Of(key, views))
        {
            entry->lastUse = frame;
            return entry->group;
        }
        retired.Retire(entry->group);
        entry->group = nullptr;
        return nullptr;
    }

    void Insert(rhi::TextureView* key, rhi::BindGroup* group, rhi::TextureView* const* views, u64 generationKey,
                u32 frame)
    {
        Entry entry;
        entry.group = group;
        for (u32 i = 0; i < M; ++i)
            entry.views[i] = views[i];
        entry.identities = ViewIdentities<M>::Of(key, views);
        entry.generationKey = generationKey;
        entry.lastUse = frame;
        m_map.InsertOrAssign(key, entry);
    }

    // Retires the groups of keys not used during the last `idleFrames`
    // frames: keys are transient views, which resizes and the pool replace.
    void EvictIdle(u32 frame, u32 idleFrames, RetiredBindGroups& retired)
    {
        for (auto& slot : m_map)
        {
            if (IdleLongerThan(frame, slot.value.lastUse, idleFrames))
            {
                rhi::TextureView* const key = slot.key;
                retired.Retire(slot.value.group);
                m_map.Remove(key);
            }
        }
    }

    template <class Destroy>
    void Clear(Destroy&& destroy)
    {
        for (auto& slot : m_map)
            destroy(slot.value.group);
        m_map.Clear();
    }

    usize Size() const noexcept { return m_map.Size(); }

private:
    static bool SameViews(Entry const& entry, rhi::TextureView* const* views) noexcept
    {
        for (u32 i = 0; i < M; ++i)
        {
            if (entry.views[i] != views[i])
                return false;
        }
        return true;
    }

    core::HashMap<rhi::TextureView*, Entry> m_map;
};

// Null on failure.
rhi::BindGroup* CreateBindGroup(rhi::Device& device, rhi::BindGroupLayout* layout,
                                core::Span<rhi::BindGroupEntry const> entries, StringView label);

// The cached group of `key` with these inputs, or a new one of `entries`
// (a stale one retired as RetireBindGroup does); null on failure.
template <u32 N>
rhi::BindGroup* EnsureCachedGroup(rhi::Device& device, GpuRetireQueue* queue, BindGroupCache<N>& cache,
                                  rhi::TextureView* key, BindGroupInputs<N> const& inputs,
                                  rhi::BindGroupLayout* layout, core::Span<rhi::BindGroupEntry const> entries,
                                  StringView label)
{
    rhi::BindGroup* stale = nullptr;
    if (rhi::BindGroup* hit = cache.Find(key, inputs, stale))
        return hit;
    RetireBindGroup(device, queue, stale);
    rhi::BindGroup* group = CreateBindGroup(device, layout, entries, label);
    if (group != nullptr)
        cache.Insert(key, group, inputs);
    return group;
}

// The group of `key` in a pass's own map, or a new one of `entries`; null on
// failure. The frame is the retired list's last tick.
template <u32 M>
rhi::BindGroup* EnsureKeyedGroup(rhi::Device& device, KeyedGroupMap<M>& map, RetiredBindGroups& retired,
                                 rhi::TextureView* key, rhi::TextureView* const* views, u64 generationKey,
                                 rhi::BindGroupLayout* layout, core::Span<rhi::BindGroupEntry const> entries,
                                 StringView label)
{
    u32 const frame = retired.LastTick();
    if (rhi::BindGroup* hit = map.Find(key, views, generationKey, frame, retired))
        return hit;
    rhi::BindGroup* group = CreateBindGroup(device, layout, entries, label);
    if (group != nullptr)
        map.Insert(key, group, views, generationKey, frame);
    return group;
}

// Two RGBA16Float images per view slot: one the frame writes, one it reads.
struct ViewHistory
{
    rhi::Texture* texture[2] = {};
    rhi::TextureView* view[2] = {};
    rhi::ResourceState state[2] = {};
    u32 width = 0;
    u32 height = 0;
    u32 current = 0;
    bool valid = false;
};

inline constexpr u32 kHistorySlots = 8;
// The frame composer's limit on history slots (views past it get none).
inline constexpr u32 kMaxHistorySlots = 64;

// A pass's histories by the frame composer's history slot: eight to begin
// with and more for a frame with more views, so that no two views of one
// frame share one.
class ViewHistories
{
public:
    explicit ViewHistories(core::IAllocator& allocator = core::DefaultAllocator()) : m_list(allocator)
    {
        m_list.Resize(kHistorySlots);
    }

    // The slot's history, added when new; null past kMaxHistorySlots.
    ViewHistory* At(u32 slot)
    {
        if (slot >= kMaxHistorySlots)
            return nullptr;
        while (m_list.Size() <= slot)
            m_list.PushBack(ViewHistory{});
        return &m_list[slot];
    }
    // An empty history for a slot never used.
    ViewHistory const& operator[](u32 slot) const noexcept { return slot < m_list.Size() ? m_list[slot] : m_empty; }
    void Invalidate(u32 slot) noexcept
    {
        if (slot < m_list.Size())
            m_list[slot].valid = false;
    }
    usize Size() const noexcept { return m_list.Size(); }
    ViewHistory* begin() noexcept { return m_list.Data(); }
    ViewHistory* end() noexcept { return m_list.Data() + m_list.Size(); }

private:
    core::Array<ViewHistory> m_list;
    ViewHistory m_empty;
};

// Keeps the pair at `width` x `height`; a pair of another size is handed to
// `queue` (or, without one, destroyed after the device went idle) and a new
// one made. False when creation fails; nothing is left behind then.
bool EnsureHistory(rhi::Device& device, ViewHistory& history, u32 width, u32 height, StringView label,
                   GpuRetireQueue* queue);
// Only when no frame is in flight.
void DestroyHistory(rhi::Device& device, ViewHistory& history);

struct HistoryImport
{
    rendergraph::RGHandle previous;
    rendergraph::RGHandle current;
    rhi::TextureView* previousView = nullptr;
    // 1 when the previous image is usable, else 0.
    f32 weight = 0.0f;
};

// Imports the previous image (left ShaderRead) and the one written now (left
// RenderTarget), then swaps the pair's roles and marks it valid.
HistoryImport ImportHistory(rendergraph::RenderGraph& graph, ViewHistory& history, StringView previousName,
                            StringView currentName);

// The view a shader samples: a depth-only view for depth-stencil textures.
rhi::TextureView* SampledView(rendergraph::RenderGraph const& graph, rendergraph::RGHandle handle) noexcept;


} // namespace foundation::render
