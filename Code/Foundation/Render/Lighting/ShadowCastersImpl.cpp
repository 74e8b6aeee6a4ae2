// Shadow casters per scene, the local-light atlas with its static cache, the
// recording of caster draws into tiles and cascades, and the cascade fit.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Lighting/ShadowCasters.h"
#include "Foundation/Rhi/Commands.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

namespace foundation::render
{

using core::f64;
using core::i64;

namespace
{

// In radians, about 100 degrees. A cube face needs 90, so neighbouring faces overlap by about 5
// degrees past each shared edge.
constexpr f32 kPointFov = 1.745f;

// v x 1000 truncated to 64 bits; NaN counts as 0 and values past the range saturate.
i64 Millis(f32 value) noexcept
{
    f64 const scaled = f64(value) * 1000.0;
    if (!(scaled == scaled))
        return 0;
    // The bound is 2^63, which a double holds exactly while INT64_MAX has no double of its own.
    // Casting 2^63 or more to i64 is undefined, hence >= and not >.
    if (scaled >= 9.2233720368547758e18)
        return INT64_MAX;
    if (scaled <= -9.2233720368547758e18)
        return INT64_MIN;
    // The cast drops the fraction towards zero: 1.2341 and 1.2344 both give 1234, so
    // StaticCasterSignature does not see so small a change.
    return i64(scaled);
}

Float4 SphereOf(RenderData const& record) noexcept
{
    // The centre and radius lie side by side: one load.
    static_assert(offsetof(RenderData, boundsRadius) == offsetof(RenderData, boundsCenter) + sizeof(Float3) &&
                  sizeof(Float4) == sizeof(Float3) + sizeof(f32));
    Float4 sphere;
    // A byte copy from the start of the record, not a cast to Float4, keeps within the aliasing
    // rules. The result holds the centre in x, y, z and the radius in w.
    std::memcpy(&sphere, reinterpret_cast<char const*>(&record) + offsetof(RenderData, boundsCenter), sizeof(sphere));
    return sphere;
}

// Compares squared lengths, so no square root is taken, and spheres that just meet count as
// touching. A caster of radius 1 at distance 5 from a light of range 4 gives 25 <= 25, which is
// true.
bool Touches(Float4 sphere, Float3 position, f32 range) noexcept
{
    f32 const dx = sphere.x - position.x;
    f32 const dy = sphere.y - position.y;
    f32 const dz = sphere.z - position.z;
    f32 const reach = sphere.w + range;
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

// (v) * m with w.
Float4 Transform4(Float4 v, Float4x4 const& m) noexcept
{
    // v is a row vector, so e[12] to e[15] are scaled by v.w. A point with w = 1 picks up the
    // translation; the result is not divided by its w, which is left to the caller.
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8] + v.w * e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + v.w * e[13],
            v.x * e[2] + v.y * e[6] + v.z * e[10] + v.w * e[14], v.x * e[3] + v.y * e[7] + v.z * e[11] + v.w * e[15]};
}

bool SameSphere(Float4 a, Float4 b) noexcept
{
    // The comparison is exact: the smallest move counts. A sphere with a NaN component differs
    // even from itself and so counts as moved.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A skinned caster moves; with static lights, so does a caster whose sphere
// differs from last frame's (both spheres count) or that last frame lacked.
[[gnu::noinline]] void NoteMovingCaster(SceneShadowCtx& ctx, MeshRenderData const& mesh,
                                        core::HashMap<u64, Float4>& current,
                                        core::HashMap<u64, Float4> const& previous)
{
    Float4 const sphere = SphereOf(mesh);
    // A skinned mesh can change shape while its sphere stays put, so the sphere is not compared.
    // It also stays out of `current`: an entity that was unskinned last frame is then found
    // missing there, and its old sphere is noted too.
    if (mesh.skinMatrices != nullptr && mesh.skinMatrixCount != 0)
    {
        ctx.movingSpheres.PushBack(sphere);
        ++ctx.movingCasterCount;
        return;
    }
    // Reached only when the scene has static lights and the entity is not 0, since the caller
    // tests both. What is stored here is what the next frame compares against.
    current.InsertOrAssign(mesh.entity, sphere);
    if (Float4 const* last = previous.Find(mesh.entity))
    {
        if (!SameSphere(*last, sphere))
        {
            // The new sphere marks the static tiles the caster must be drawn into, the old one
            // those it must be erased from. One mover thus adds two spheres but one to the count.
            ctx.movingSpheres.PushBack(sphere);
            ctx.movingSpheres.PushBack(*last);
            ++ctx.movingCasterCount;
        }
    }
    else
    {
        ctx.movingSpheres.PushBack(sphere);
        ++ctx.movingCasterCount;
    }
}

} // namespace

SceneShadowCtx::SceneShadowCtx(core::IAllocator& allocator) noexcept
    : casters(allocator), walkedCasters(allocator), casterSpheres(allocator), spareSpheres(allocator), sortedKeys(allocator), sortedPlaces(allocator), sortedRanks(allocator), movingSpheres(allocator), previousMovingSpheres(allocator),
      itemSpheres{core::HashMap<u64, Float4>(allocator), core::HashMap<u64, Float4>(allocator)},
      staticViews(allocator), redrawViews(allocator), redrawCounters(allocator)
{
}

// Readies a pooled context for a scene. The buffers keep their memory, and the kept sort order,
// the sphere maps and the static cache's key and counters are left alone because they carry
// knowledge from one frame to the next.
void SceneShadowCtx::Claim(ExtractedScene const* claimed)
{
    scene = claimed;
    casters.Clear();
    // The spheres' buffer is put aside with its length, so that the next sort
    // writes over it without making every entry first.
    if (spareSpheres.Capacity() == 0)
        spareSpheres = std::move(casterSpheres);
    else
        casterSpheres.Clear();
    staticViews.Clear();
    redrawViews.Clear();
    // The copy must come before movingSpheres is cleared. AssignLocalShadows tests last frame's
    // movers as well, so that a tile a caster has just left is drawn once more without it.
    previousMovingSpheres.Clear();
    for (Float4 const& sphere : movingSpheres)
        previousMovingSpheres.PushBack(sphere);
    movingSpheres.Clear();
    firstLocalShadow = 0;
    iblContext = nullptr;
}

ShadowCasters::ShadowCasters(core::IAllocator& allocator) noexcept
    : m_allocator(allocator), m_contexts(allocator), m_claimed(allocator), m_scratch(allocator),
      m_walkSpheres(allocator), m_sortKeys(allocator), m_sortSwap(allocator),
      m_localShadows(allocator), m_dynamicTiles(allocator), m_staticTiles(allocator), m_redrawTiles(allocator),
      m_culled(allocator), m_resolved(allocator)
{
}

// Frees the contexts for new claims without destroying them. Emptying m_claimed also makes
// ContextOf return null until scenes are claimed again.
void ShadowCasters::BeginFrame()
{
    for (core::UniquePtr<SceneShadowCtx>& ctx : m_contexts)
        ctx->scene = nullptr;
    m_claimed.Clear();
    // A frame without an atlas has no local shadows.
    m_localShadows.Clear();
    m_dynamicTiles.Clear();
    m_staticTiles.Clear();
    m_redrawTiles.Clear();
}

SceneShadowCtx& ShadowCasters::Claim(ExtractedScene const* scene)
{
    SceneShadowCtx* chosen = nullptr;
    // Contexts are handed out in pool order. Scenes claimed in the same order each frame therefore
    // get the same context back, along with its kept sort order and static tiles; another order is
    // caught by the scene pointer in the cache key.
    for (core::UniquePtr<SceneShadowCtx>& ctx : m_contexts)
    {
        if (ctx->scene == nullptr)
        {
            chosen = ctx.Get();
            break;
        }
    }
    // Each context is a separate heap object behind a UniquePtr, so the raw pointers in m_claimed
    // stay valid when m_contexts grows.
    if (chosen == nullptr)
        chosen = m_contexts.PushBack(core::MakeUnique<SceneShadowCtx>(m_allocator, m_allocator)).Get();
    chosen->Claim(scene);
    m_claimed.PushBack(chosen);
    return *chosen;
}

// Searches this frame's claims alone; null means that the scene was not claimed, which the two
// counters below report as 0.
SceneShadowCtx* ShadowCasters::ContextOf(ExtractedScene const* scene) noexcept
{
    if (scene == nullptr)
        return nullptr;
    for (SceneShadowCtx* ctx : m_claimed)
        if (ctx->scene == scene)
            return ctx;
    return nullptr;
}

u64 ShadowCasters::ShadowCasterCount(ExtractedScene const* scene) noexcept
{
    SceneShadowCtx const* ctx = ContextOf(scene);
    return ctx != nullptr ? ctx->casters.Size() : 0;
}

// Counts casters, not spheres: one that moved puts two spheres in movingSpheres and adds one here.
u64 ShadowCasters::MovingShadowCasterCount(ExtractedScene const* scene) noexcept
{
    SceneShadowCtx const* ctx = ContextOf(scene);
    return ctx != nullptr ? ctx->movingCasterCount : 0;
}

// Walks the scene's records once, keeps those that cast shadows and leaves ctx.casters sorted by
// key with ctx.casterSpheres in the same order. If the keys match the last sort, each caster is
// written straight to its sorted place; otherwise the list is put back in walk order and sorted.
void ShadowCasters::BuildShadowCasterList(ExtractedScene const& scene, SceneShadowCtx& ctx)
{
    ctx.casters.Clear();
    ctx.movingSpheres.Clear();
    ctx.movingCasterCount = 0;
    // Moving spheres matter to static tiles, so without a static light no entity spheres are
    // compared or stored. In the first frame after one appears, `previous` is empty and each
    // unskinned mesh with an entity counts as new.
    bool hasStatic = false;
    for (LocalShadowCaster const& caster : scene.LocalShadowCasters())
        hasStatic = hasStatic || caster.isStatic;
    m_walkSpheres.Clear();
    // Flips between 0 and 1: the map filled last time becomes `previous`, and the older one is
    // emptied and filled anew.
    ctx.filledMap ^= 1;
    core::HashMap<u64, Float4>& current = ctx.itemSpheres[ctx.filledMap];
    core::HashMap<u64, Float4> const& previous = ctx.itemSpheres[ctx.filledMap ^ 1];
    current.Clear();

    // While the walk meets last sort's keys in the same order, each caster
    // goes straight to its sorted place (the order those keys sort to), so
    // the list needs neither a comparison of keys nor a gather afterwards.
    // The walk-order buffers are made large enough first, so that going back
    // to walk order at the first key that differs allocates nothing.
    usize const keptCount = ctx.sortedKeys.Size();
    DrawItem* scattered = nullptr;
    Float4* scatteredSpheres = nullptr;
    // The upper limit is the number of places the depth bits of a key can hold, the same limit
    // SortCasters uses. The sizes must agree because the walk indexes the ranks by its position
    // among the kept keys.
    if (keptCount >= 2 && keptCount <= usize(kDrawKeyDepthMask) + 1 && ctx.sortedPlaces.Size() == keptCount &&
        ctx.sortedRanks.Size() == keptCount)
    {
        if (ctx.casterSpheres.Capacity() == 0 && ctx.spareSpheres.Capacity() != 0)
            ctx.casterSpheres = std::move(ctx.spareSpheres);
        ctx.casterSpheres.Resize(keptCount);
        ctx.walkedCasters.Reserve(keptCount);
        m_walkSpheres.Reserve(keptCount);
        // An allocation may fail and let the program go on, so the sizes are checked. With any
        // buffer too small, `scattered` stays null and the walk appends in plain order.
        if (ctx.casterSpheres.Size() == keptCount && ctx.walkedCasters.Capacity() >= keptCount &&
            m_walkSpheres.Capacity() >= keptCount)
            scattered = ctx.casters.AppendUninitialized(keptCount);
        if (scattered != nullptr)
            scatteredSpheres = ctx.casterSpheres.Data();
        else
            ctx.casters.Clear();
    }
    u64 const* const keptKeys = ctx.sortedKeys.Data();
    u32 const* const ranks = ctx.sortedRanks.Data();
    usize walked = 0;

    // The records lie apart in the frame's arena and each is read once: the
    // walk asks for the bytes it reads some records ahead, and waits on them
    // less: the first 40 of a record (its header and a mesh record's palette
    // pointer), and the entity at bytes 80 to 87 when static lights compare
    // spheres by entity. A caster's key comes back through `key`; the rare
    // work for moving casters is done out of line.
    constexpr usize kRecordsAhead = 16;
    RenderData* const* const records = scene.Items().Data();
    usize const recordCount = scene.Items().Size();
    auto const visit = [&](usize r, u64& key) -> RenderData const*
    {
        if (r + kRecordsAhead < recordCount)
        {
            char const* const ahead = reinterpret_cast<char const*>(records[r + kRecordsAhead]);
            __builtin_prefetch(ahead);
            // Byte 39 is the last of the first 40. Asking for it as well covers a record that
            // straddles two cache lines.
            __builtin_prefetch(ahead + 39);
            if (hasStatic)
                __builtin_prefetch(ahead + 87);
        }
        RenderData const* const record = records[r];
        if (record == nullptr || record->category > 1 || record->castsShadows != 1)
            return nullptr;
        // Category above, 24 bits of the sort key below it, and the low 24 bits zero. Category 1
        // with sort key 0x12ABCDEF gives 0x0001ABCDEF000000. SortPlaces relies on the zero bits,
        // as it puts the caster's place there.
        key = (u64(record->category) << 48) | (u64(record->sortKey & 0xFFFFFF) << 24);
        if (record->isMesh == 1)
        {
            auto const& mesh = static_cast<MeshRenderData const&>(*record);
            // Entity 0 is left out of the comparison by sphere; a skinned mesh is noted whatever
            // its entity.
            if ((mesh.skinMatrices != nullptr && mesh.skinMatrixCount != 0) || (hasStatic && mesh.entity != 0))
                NoteMovingCaster(ctx, mesh, current, previous);
        }
        return record;
    };
    usize r = 0;
    if (scattered != nullptr)
    {
        for (; r < recordCount; ++r)
        {
            u64 key = 0;
            RenderData const* const record = visit(r, key);
            if (record == nullptr)
                continue;
            // Either more casters came than last time or this key differs, so the kept ranks no
            // longer apply from here on.
            if (walked == keptCount || keptKeys[walked] != key) [[unlikely]]
            {
                // The casters placed so far go back to walk order, and the current record is
                // appended after them. It must not be visited again, or a mover would be noted
                // twice, so r is advanced by hand because the break skips the loop's own step.
                UnscatterCasters(ctx, walked);
                scattered = nullptr;
                ctx.casters.PushBack(DrawItem{key, record});
                m_walkSpheres.PushBack(SphereOf(*record));
                ++r;
                break;
            }
            u32 const rank = ranks[walked];
            scattered[rank] = DrawItem{key, record};
            scatteredSpheres[rank] = SphereOf(*record);
            ++walked;
        }
    }
    // Takes whatever the first loop left: the whole list if there was no kept order, the rest
    // after a differing key, or nothing if the first loop reached the end.
    for (; r < recordCount; ++r)
    {
        u64 key = 0;
        if (RenderData const* const record = visit(r, key))
        {
            ctx.casters.PushBack(DrawItem{key, record});
            m_walkSpheres.PushBack(SphereOf(*record));
        }
    }
    if (hasStatic)
    {
        // An entity known last frame but absent now has gone, stopped casting or become skinned.
        // Its old sphere is noted so that the static tiles that show it are redrawn.
        for (auto const& entry : previous)
        {
            if (current.Find(entry.key) == nullptr)
            {
                ctx.movingSpheres.PushBack(entry.value);
                ++ctx.movingCasterCount;
            }
        }
    }
    if (scattered != nullptr)
    {
        // Every kept key met in order: the list is sorted as it stands.
        if (walked == keptCount)
            return;
        // Fewer casters came than last time. With 5 kept and 3 met, two of the sorted places were
        // not written, so the three are packed in walk order before sorting.
        UnscatterCasters(ctx, walked);
    }
    SortCasters(ctx);
}

void ShadowCasters::UnscatterCasters(SceneShadowCtx& ctx, usize walked)
{
    // Both walk-order buffers hold the last sort's count (reserved before the
    // walk), which `walked` does not pass: neither resize allocates.
    ctx.walkedCasters.Resize(walked);
    m_walkSpheres.Resize(walked);
    DrawItem const* const scattered = ctx.casters.Data();
    Float4 const* const spheres = ctx.casterSpheres.Data();
    u32 const* const ranks = ctx.sortedRanks.Data();
    DrawItem* const items = ctx.walkedCasters.Data();
    Float4* const walkSpheres = m_walkSpheres.Data();
    // The k-th caster of the walk was written at ranks[k]. Just the first `walked` ranks are read,
    // since the other places in the list hold unwritten memory.
    for (usize k = 0; k < walked; ++k)
    {
        u32 const rank = ranks[k];
        items[k] = scattered[rank];
        walkSpheres[k] = spheres[rank];
    }
    // The packed walk becomes the list, and the scattered buffer stays with the context as the
    // spare for the next gather.
    std::swap(ctx.casters, ctx.walkedCasters);
}

// Expects ctx.casters and m_walkSpheres in walk order, entry for entry. Leaves the casters sorted
// and casterSpheres matching them, and keeps the order for the next frame's walk where there is
// room.
void ShadowCasters::SortCasters(SceneShadowCtx& ctx)
{
    usize const count = ctx.casters.Size();
    if (ctx.casterSpheres.Capacity() == 0 && ctx.spareSpheres.Capacity() != 0)
        ctx.casterSpheres = std::move(ctx.spareSpheres);
    ctx.casterSpheres.Resize(ctx.casters.Size());
    Float4* const spheres = ctx.casterSpheres.Data();
    m_scratch.Resize(count);
    bool const room = ctx.casterSpheres.Size() == count && m_walkSpheres.Size() == count && m_scratch.Size() == count;
    if (count < 2 || count > usize(kDrawKeyDepthMask) + 1 || !room) [[unlikely]]
    {
        // With no kept keys the next walk finds a count of 0 and does not try to place casters by
        // an order that no longer fits.
        ctx.sortedKeys.Clear();
        RadixSortDrawItems(ctx.casters, m_scratch);
        DrawItem const* const items = ctx.casters.Data();
        for (usize i = 0; i < ctx.casterSpheres.Size() && i < count; ++i)
            spheres[i] = SphereOf(*items[i].data);
        return;
    }
    DrawItem* const items = ctx.casters.Data();
    bool same = ctx.sortedKeys.Size() == count && ctx.sortedPlaces.Size() == count;
    if (same)
    {
        u64 const* const kept = ctx.sortedKeys.Data();
        // ORs together the differing bits of every pair, so the loop has no branch and the result
        // is 0 only if all the keys match. In that case the kept places still describe the sort
        // and SortPlaces is skipped.
        u64 differ = 0;
        for (usize i = 0; i < count; ++i)
            differ |= kept[i] ^ items[i].sortKey;
        same = differ == 0;
    }
    if (!same)
        same = SortPlaces(ctx);
    // The walked buffer is about to become the list and receive the gathered items, so it must
    // have the full count before the swap.
    if (same && ctx.walkedCasters.Size() != count)
    {
        ctx.walkedCasters.Resize(count);
        same = ctx.walkedCasters.Size() == count;
    }
    if (!same) [[unlikely]]
    {
        // No room to keep the order: the items are sorted as they are.
        RadixSortDrawItems(ctx.casters, m_scratch);
        for (usize i = 0; i < count; ++i)
            spheres[i] = SphereOf(*items[i].data);
        return;
    }
    // The walk's list becomes the other buffer and the sorted one is gathered
    // into the list's: no copy of the walk first.
    std::swap(ctx.casters, ctx.walkedCasters);
    DrawItem* const sorted = ctx.casters.Data();
    DrawItem const* const walked = ctx.walkedCasters.Data();
    Float4 const* const walkSpheres = m_walkSpheres.Data();
    u32 const* const places = ctx.sortedPlaces.Data();
    // places[i] is the walk position of the caster that sorts to i. Items and spheres are gathered
    // by the same index, which keeps the two arrays in step for CullBySpheres.
    for (usize i = 0; i < count; ++i)
    {
        u32 const place = places[i];
        sorted[i] = walked[place];
        spheres[i] = walkSpheres[place];
    }
}

bool ShadowCasters::SortPlaces(SceneShadowCtx& ctx)
{
    // The depth bytes of caster keys are 0: they carry each caster's place in
    // the walk instead. Sorting those words on the other bytes orders them as
    // a stable sort of the items would (equal keys keep the walk's order);
    // the items and spheres are then gathered by place, without reading the
    // records again in sorted order.
    usize const count = ctx.casters.Size();
    DrawItem const* const items = ctx.casters.Data();
    m_sortKeys.Resize(count);
    m_sortSwap.Resize(count);
    ctx.sortedKeys.Resize(count);
    ctx.sortedPlaces.Resize(count);
    ctx.sortedRanks.Resize(count);
    if (m_sortKeys.Size() != count || m_sortSwap.Size() != count || ctx.sortedKeys.Size() != count ||
        ctx.sortedPlaces.Size() != count || ctx.sortedRanks.Size() != count) [[unlikely]]
    {
        // Some of the arrays may already have changed size. Without keys, neither the next walk
        // nor the next sort takes the kept order as valid.
        ctx.sortedKeys.Clear();
        return false;
    }
    u64* keys = m_sortKeys.Data();
    u64* other = m_sortSwap.Data();
    u64* const kept = ctx.sortedKeys.Data();
    u64 const head = items[0].sortKey;
    u64 varying = 0;
    for (usize i = 0; i < count; ++i)
    {
        // The key is kept without its place, because the next walk compares it with freshly made
        // keys whose low bits are zero.
        kept[i] = items[i].sortKey;
        keys[i] = items[i].sortKey | u64(i);
        varying |= items[i].sortKey ^ head;
    }
    // Only the bytes some keys differ in are sorted on, as the item sort skips
    // a byte every key shares.
    u32 shifts[5];
    u32 passes = 0;
    // Starts above the 24 bits that hold the place. The shifts 24, 32, 40, 48 and 56 make at most
    // five passes, the size of both arrays.
    for (u32 shift = 24; shift < 64; shift += 8)
        if (((varying >> shift) & 0xFF) != 0)
            shifts[passes++] = shift;
    u64 counters[5][256];
    std::memset(counters, 0, sizeof(counters[0]) * passes);
    // One read of the keys fills the counts for every pass. That works because a pass reorders the
    // keys but does not change how many have a given byte.
    for (usize i = 0; i < count; ++i)
        for (u32 pass = 0; pass < passes; ++pass)
            ++counters[pass][(keys[i] >> shifts[pass]) & 0xFF];
    for (u32 pass = 0; pass < passes; ++pass)
    {
        u64* const offsets = counters[pass];
        u64 sum = 0;
        // Turns counts into starting offsets: counts of 2, 0, 3 become 0, 2, 2.
        for (u32 bucket = 0; bucket < 256; ++bucket)
        {
            u64 const n = offsets[bucket];
            offsets[bucket] = sum;
            sum += n;
        }
        u32 const shift = shifts[pass];
        // Going forwards and raising the offset after each write keeps equal bytes in their
        // earlier order. Each pass needs this so as not to undo the passes on lower bytes.
        for (usize i = 0; i < count; ++i)
            other[offsets[(keys[i] >> shift) & 0xFF]++] = keys[i];
        // After the swap `keys` holds the newest order, whichever buffer that is. With no passes
        // at all it still holds the walk order, which is then the sorted one.
        u64* const swap = keys;
        keys = other;
        other = swap;
    }
    u32* const places = ctx.sortedPlaces.Data();
    u32* const ranks = ctx.sortedRanks.Data();
    for (usize i = 0; i < count; ++i)
    {
        // Places and ranks are inverse to each other. Keys 30, 10, 20 in the walk sort to places
        // 1, 2, 0, and the ranks are 2, 0, 1: the first caster walked belongs last.
        u32 const place = u32(keys[i] & kDrawKeyDepthMask);
        places[i] = place;
        ranks[place] = u32(i);
    }
    return true;
}

// Hashes the scene's static lights in their order, so adding, removing, reordering or moving one
// changes the cache key. The biases are left out: they go into the shadow entry and not into the
// view a tile is drawn with.
u64 ShadowCasters::StaticCasterSignature(ExtractedScene const* scene) noexcept
{
    if (scene == nullptr)
        return 0;
    u64 hash = core::kFnv1a64OffsetBasis;
    for (LocalShadowCaster const& caster : scene->LocalShadowCasters())
    {
        if (!caster.isStatic)
            continue;
        f32 const values[9] = {f32(caster.type),   caster.position.x,  caster.position.y,
                               caster.position.z,  caster.direction.x, caster.direction.y,
                               caster.direction.z, caster.range,       caster.outerAngle};
        for (f32 value : values)
            hash = (hash ^ u64(Millis(value))) * core::kFnv1a64Prime;
    }
    return hash;
}

Float4x4 BuildPointShadowFace(Float3 position, f32 range, u32 face)
{
    static Float3 const kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Float3 const axis = kAxes[face % 6];
    // The up vector must not be parallel to the view axis. The two faces that look along Y
    // therefore take theirs from Z.
    Float3 const up = face == 2 ? Float3{0, 0, -1} : face == 3 ? Float3{0, 0, 1} : Float3{0, 1, 0};
    f32 const farZ = range > 0.2f ? range : 0.2f;
    // The near plane is a twentieth of the range but at least 0.2. A range of 10 gives 0.5 to 10;
    // a range of 2 gives 0.2 to 2, since 0.1 is below the floor.
    f32 const nearZ = 0.05f * farZ > 0.2f ? 0.05f * farZ : 0.2f;
    return Float4x4::LookAtRH(position, position + axis, up) * Float4x4::PerspectiveFovRH(kPointFov, 1.0f, nearZ, farZ);
}

Float4x4 BuildSpotShadow(Float3 position, Float3 direction, f32 range, f32 coneAngle)
{
    f32 const lengthSquared = core::Dot(direction, direction);
    Float3 const forward = lengthSquared > 1e-12f ? direction * (1.0f / std::sqrt(lengthSquared)) : Float3{};
    Float3 const up = std::fabs(forward.y) > 0.95f ? Float3{0, 0, 1} : Float3{0, 1, 0};
    // The cone angle is a half angle, so it is doubled, with 0.05 radians of margin. The cap of 3
    // stays below pi, where the tangent of half the angle has no bound: 0.5 gives 1.05, while 1.5
    // would give 3.05 and is held at 3.
    f32 const fov = 2.0f * coneAngle + 0.05f < 3.0f ? 2.0f * coneAngle + 0.05f : 3.0f;
    f32 const farZ = range > 0.2f ? range : 0.2f;
    f32 const nearZ = 0.05f * farZ > 0.2f ? 0.05f * farZ : 0.2f;
    return Float4x4::LookAtRH(position, position + forward, up) * Float4x4::PerspectiveFovRH(fov, 1.0f, nearZ, farZ);
}

// A light without tiles still takes as many entries as it has faces. Entries of later lights
// therefore keep the positions that follow from the order of the casters, until the list is full.
void ShadowCasters::AddDisabled(u32 faces)
{
    for (u32 f = 0; f < faces && m_localShadows.Size() < kMaxLocalShadows; ++f)
        m_localShadows.PushBack(GpuLocalShadow{});
}

// Gives each claimed scene's lights their atlas tiles and shadow entries, then decides which
// static tiles must be redrawn. It needs the moving spheres, so the caster lists have to be built
// first.
void ShadowCasters::AssignLocalShadows(AtlasLayout const& layout)
{
    m_localShadows.Clear();
    m_dynamicTiles.Clear();
    m_staticTiles.Clear();
    m_redrawTiles.Clear();
    u32 const tile = layout.tileResolution;
    // At least one column, so that the remainder and division below do not divide by zero. A 4096
    // atlas with 512 tiles has 8 columns and a scale of 0.125.
    u32 const columns = tile != 0 && layout.atlasResolution / tile > 0 ? layout.atlasResolution / tile : 1;
    f32 const scale = layout.atlasResolution != 0 ? f32(tile) / f32(layout.atlasResolution) : 0.0f;
    // Static and dynamic tiles lie in separate layers, so each kind is numbered from 0. Both
    // cursors run on across scenes, which share the atlas.
    u32 staticCursor = 0;
    u32 dynamicCursor = 0;
    for (SceneShadowCtx* ctx : m_claimed)
    {
        if (ctx->scene == nullptr)
            continue;
        u32 const firstStatic = staticCursor;
        ctx->firstLocalShadow = u32(m_localShadows.Size());
        usize const staticBegin = m_staticTiles.Size();
        for (LocalShadowCaster const& caster : ctx->scene->LocalShadowCasters())
        {
            u32 const faces = caster.type == 1 ? 6 : 1;
            u32& cursor = caster.isStatic ? staticCursor : dynamicCursor;
            // A light gets all its faces or none. With 5 tiles left a point light is disabled, but
            // a spot light after it can still take one of them.
            if (cursor + faces > layout.tileCapacity || m_localShadows.Size() + faces > kMaxLocalShadows)
            {
                AddDisabled(faces);
                continue;
            }
            // The width a face covers at distance 1. For a spot light the angle is worked out as
            // in BuildSpotShadow, and the two must stay alike: an outer angle of 0.5 gives 2 *
            // tan(0.525), about 1.158.
            f32 const span = caster.type == 1 ? kPointFaceSpan
                                              : 2.0f * std::tan((2.0f * caster.outerAngle + 0.05f < 3.0f
                                                                     ? 2.0f * caster.outerAngle + 0.05f
                                                                     : 3.0f) *
                                                                0.5f);
            f32 const texel = tile != 0 ? span / f32(tile) : 0.0f;
            for (u32 f = 0; f < faces; ++f)
            {
                u32 const index = cursor + f;
                // Tiles fill the atlas row by row: with 8 columns, index 10 is column 2 of row 1.
                u32 const column = index % columns;
                u32 const row = index / columns;
                Float4x4 const viewProjection =
                    caster.type == 1 ? BuildPointShadowFace(caster.position, caster.range, f)
                                     : BuildSpotShadow(caster.position, caster.direction, caster.range,
                                                       caster.outerAngle);
                AtlasDraw draw;
                draw.view = AtlasView{viewProjection, tile * column, tile * row, tile, tile, caster.position,
                                      caster.range > 0.1f ? caster.range : 0.1f};
                draw.context = ctx;
                (caster.isStatic ? m_staticTiles : m_dynamicTiles).PushBack(draw);
                GpuLocalShadow shadow;
                shadow.viewProjection = viewProjection;
                shadow.atlasScale = {scale, scale};
                shadow.atlasOffset = {f32(column) * scale, f32(row) * scale};
                shadow.depthBias = caster.depthBias;
                shadow.atlasLayer = caster.isStatic ? 1.0f : 0.0f;
                // Scaled by the width of a texel at distance 1, so wider cones and smaller tiles
                // get a larger offset from the same setting.
                shadow.normalBias = texel * caster.normalBias;
                m_localShadows.PushBack(shadow);
            }
            cursor += faces;
        }

        // The static cache: tiles are redrawn for F frames after anything they depend on changed.
        for (usize i = staticBegin; i < m_staticTiles.Size(); ++i)
            ctx->staticViews.PushBack(m_staticTiles[i].view);
        u64 const signature = StaticCasterSignature(ctx->scene);
        // The first static tile is part of the key because a scene claimed earlier may gain or
        // lose a tile and shift this one's. The counter size is compared before the resize below,
        // which would make it match.
        bool const valid = ctx->cacheKeyed && ctx->cacheSignature == signature && ctx->cacheScene == ctx->scene &&
                           ctx->cacheFirstStaticTile == firstStatic &&
                           ctx->cacheAtlasGeneration == layout.atlasGeneration &&
                           ctx->redrawCounters.Size() == ctx->staticViews.Size();
        ctx->redrawCounters.Resize(ctx->staticViews.Size(), 0);
        if (!valid)
        {
            ctx->cacheKeyed = true;
            ctx->cacheSignature = signature;
            ctx->cacheScene = ctx->scene;
            ctx->cacheFirstStaticTile = firstStatic;
            ctx->cacheAtlasGeneration = layout.atlasGeneration;
            for (u32& counter : ctx->redrawCounters)
                counter = layout.framesInFlight;
        }
        for (usize i = 0; i < ctx->staticViews.Size(); ++i)
        {
            AtlasView const& view = ctx->staticViews[i];
            bool near = false;
            for (Float4 const& sphere : ctx->movingSpheres)
                near = near || Touches(sphere, view.lightPosition, view.lightRange);
            // Last frame's spheres count too: a caster that has moved away must vanish from the
            // tile it left.
            for (Float4 const& sphere : ctx->previousMovingSpheres)
                near = near || Touches(sphere, view.lightPosition, view.lightRange);
            if (near)
                ctx->redrawCounters[i] = layout.framesInFlight;
            // Counts down one frame at a time. With 3 frames in flight, a tile last touched in
            // frame N is drawn in N, N + 1 and N + 2 and then rests.
            if (ctx->redrawCounters[i] > 0)
            {
                ctx->redrawViews.PushBack(view);
                --ctx->redrawCounters[i];
            }
        }
    }
    for (SceneShadowCtx* ctx : m_claimed)
        for (AtlasView const& view : ctx->redrawViews)
            m_redrawTiles.PushBack(AtlasDraw{view, ctx});
    // Without a tile-clear pipeline the static layer is cleared whole: every static tile is drawn again.
    if (!m_redrawTiles.IsEmpty() && !layout.hasTileClearPipeline)
    {
        m_redrawTiles.Clear();
        for (SceneShadowCtx* ctx : m_claimed)
            for (AtlasView const& view : ctx->staticViews)
                m_redrawTiles.PushBack(AtlasDraw{view, ctx});
    }
}

namespace
{

// Outside when the sphere's centre lies further than its radius in front of
// any plane, the distance summed as Plane::SignedDistance sums it.
bool SphereOutside(core::Plane const (&planes)[6], Float4 const& s) noexcept
{
    Float3 const centre{s.x, s.y, s.z};
    bool outside = false;
    // The planes face outwards, so a positive distance is outside. A sphere near a corner can miss
    // the frustum without lying wholly beyond one plane; it is kept, which costs a draw but loses
    // no shadow.
    for (core::Plane const& plane : planes)
        outside = outside || plane.SignedDistance(centre) > s.w;
    return outside;
}

} // namespace

// The spheres must match the casters entry for entry, which RecordShadowCasters checks by size
// before calling. The survivors stay in m_culled in their incoming order.
void ShadowCasters::CullBySpheres(core::Plane const (&planes)[6], Span<DrawItem const> casters,
                                  Span<Float4 const> spheres)
{
    // Four spheres at a time against every plane, each survivor copied as
    // its mask comes, without a branch per caster: the casters come in
    // batch-key order, in which whether the next one is kept cannot be
    // foreseen. Each lane sums in the order SignedDistance does, so the same
    // casters are kept.
    usize const count = casters.Size();
    m_culled.Clear();
    // Room for every caster, left unwritten: each one is written at the
    // survivors' end, a culled one overwritten by the next, and the list is
    // cut to the survivors afterwards.
    DrawItem* const out = count != 0 ? m_culled.AppendUninitialized(count) : nullptr;
    if (out == nullptr) [[unlikely]]
    {
        // No room (an allocation failed and its handler went on): the list
        // keeps what fits, as failed appends leave it.
        for (usize i = 0; i < count; ++i)
            if (!SphereOutside(planes, spheres[i]))
                m_culled.PushBack(casters[i]);
        return;
    }
    __m128 nx[6];
    __m128 ny[6];
    __m128 nz[6];
    __m128 nd[6];
    for (u32 p = 0; p < 6; ++p)
    {
        nx[p] = _mm_set1_ps(planes[p].normal.x);
        ny[p] = _mm_set1_ps(planes[p].normal.y);
        nz[p] = _mm_set1_ps(planes[p].normal.z);
        nd[p] = _mm_set1_ps(planes[p].d);
    }
    static_assert(sizeof(Float4) == 4 * sizeof(float), "four spheres are read as four rows of four floats");
    float const* const lanes = reinterpret_cast<float const*>(spheres.Data());
    DrawItem const* const items = casters.Data();
    usize const groups = count / 4;
    usize at = 0;
    for (usize g = 0; g < groups; ++g)
    {
        // Each load reads one whole sphere. The transpose turns the four into one register each of
        // x, y, z and radius, ready to be tested together.
        __m128 x = _mm_loadu_ps(lanes + 16 * g);
        __m128 y = _mm_loadu_ps(lanes + 16 * g + 4);
        __m128 z = _mm_loadu_ps(lanes + 16 * g + 8);
        __m128 radius = _mm_loadu_ps(lanes + 16 * g + 12);
        _MM_TRANSPOSE4_PS(x, y, z, radius);
        __m128 outside = _mm_setzero_ps();
        for (u32 p = 0; p < 6; ++p)
        {
            __m128 const distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[p], x), _mm_mul_ps(ny[p], y)), _mm_mul_ps(nz[p], z)), nd[p]);
            outside = _mm_or_ps(outside, _mm_cmpgt_ps(distance, radius));
        }
        u32 const mask = u32(_mm_movemask_ps(outside));
        for (u32 k = 0; k < 4; ++k)
        {
            // `at` moves on only past a survivor. With mask 0101 in binary, spheres 0 and 2 are
            // outside, so 1 and 3 end up side by side. `at` does not pass the number of casters
            // read, so the write stays within the room taken.
            out[at] = items[4 * g + k];
            at += 1u - ((mask >> k) & 1u);
        }
    }
    // The one to three casters left over when the count is not a multiple of four.
    for (usize i = 4 * groups; i < count; ++i)
    {
        out[at] = items[i];
        at += SphereOutside(planes, spheres[i]) ? 0u : 1u;
    }
    m_culled.Resize(at);
}

u64 ShadowCasters::RecordShadowCasters(rhi::RenderPassEncoder& encoder, Span<DrawItem const> casters,
                                       RendererRegistry const& registry, Float4x4 const& viewProjection,
                                       Float3 lightPosition, f32 range, bool cascade, Span<Float4 const> casterSpheres,
                                       RenderView const* view, ExtractedScene const* scene, u32 frameIndex,
                                       f32 timeSeconds, f32 prevTimeSeconds)
{
    RenderRecordContext ctx;
    ctx.viewProjection = viewProjection;
    ctx.depthFormat = rhi::TextureFormat::Depth32Float;
    ctx.frameIndex = frameIndex;
    // The scene's own clock, if it has one, takes precedence over the times passed in.
    ctx.timeSeconds = scene != nullptr && scene->HasTime() ? scene->TimeSeconds() : timeSeconds;
    ctx.prevTimeSeconds = scene != nullptr && scene->HasTime() ? scene->PrevTimeSeconds() : prevTimeSeconds;
    if (view != nullptr)
    {
        ctx.view = view;
        ctx.viewMatrix = view->Camera().view;
        ctx.cameraPosition = view->Camera().position;
    }

    Span<DrawItem const> selected = casters;
    // A cascade is culled against its frustum, a local light by its range. With neither, all
    // casters are drawn.
    if (cascade)
    {
        profiler::ScopedProfile const scope("shadow.cull");
        core::BoundingFrustum const frustum(viewProjection);
        if (casterSpheres.Size() == casters.Size())
        {
            CullBySpheres(frustum.Planes(), casters, casterSpheres);
        }
        else
        {
            // Without a matching list of spheres, the bounds are read from each record instead.
            m_culled.Clear();
            for (DrawItem const& item : casters)
            {
                core::BoundingSphere const sphere{item.data->boundsCenter, item.data->boundsRadius};
                if (core::Contains(frustum, sphere) != core::Containment::Outside)
                    m_culled.PushBack(item);
            }
        }
        // The span points into m_culled, which must stay as it is until the draws have been
        // resolved.
        selected = Span<DrawItem const>(m_culled);
    }
    else if (range > 0.0f)
    {
        m_culled.Clear();
        for (DrawItem const& item : casters)
            if (Touches(SphereOf(*item.data), lightPosition, range))
                m_culled.PushBack(item);
        selected = Span<DrawItem const>(m_culled);
    }

    profiler::ScopedProfile const scope("shadow.resolve");
    m_resolved.Clear();
    usize i = 0;
    // Hands each run of neighbours with the same renderer over in one call, without changing their
    // order. Ids 3, 3, 5, 3 make three calls. A run whose id is not registered draws nothing.
    while (i < selected.Size())
    {
        u16 const id = selected[i].data->rendererId;
        usize j = i + 1;
        while (j < selected.Size() && selected[j].data->rendererId == id)
            ++j;
        if (Renderer* renderer = registry.ById(id))
            renderer->ResolveDepthOnly(ctx, Span<DrawItem const>(selected.Data() + i, j - i), m_resolved);
        i = j;
    }
    for (ResolvedDraw const& draw : m_resolved)
        EmitDraw(encoder, draw);
    // The number of casters that passed the culling, not of draws: a renderer may resolve them to
    // another number, and runs without a renderer are counted too.
    return selected.Size();
}

ShadowBlock ComputeCascades(ViewCamera const& camera, Float3 lightDirection, f32 range, u32 resolution,
                            f32 splitBlend)
{
    ShadowBlock block;
    block.enabled = 1;
    f32 const n = camera.NearZ();
    f32 const f = camera.FarZ();
    // At least one unit beyond the near plane, so that the splits cover some depth even for a tiny
    // range.
    f32 const farthest = range > n + 1.0f ? range : n + 1.0f;
    // The ratio divides by this, so a near plane at or below 0 is raised to 0.01.
    f32 const nearest = n > 0.01f ? n : 0.01f;
    f32 const ratio = farthest / nearest;
    f32 splits[5];
    splits[0] = n;
    for (u32 i = 1; i <= 4; ++i)
    {
        f32 const t = f32(i) / 4.0f;
        // Mixes a logarithmic split, finer near the camera, with an even one. From 1 to 16 with a
        // blend of 0.5, split 2 is halfway between 4 and 8.5, at 6.25.
        splits[i] = splitBlend * nearest * std::pow(ratio, t) + (1.0f - splitBlend) * (n + (farthest - n) * t);
    }
    // Set outright, so that rounding in the power does not leave the last cascade short of the
    // full distance.
    splits[4] = farthest;

    // The frustum's corners: reversed depth puts the near plane at 1 and the far plane at 0.
    // At any scale: a wide orthographic view is far from singular.
    Float4x4 const inverse = core::InverseAtAnyScale(camera.ViewProjection());
    Float3 nearCorners[4];
    Float3 farCorners[4];
    f32 const xs[4] = {-1, 1, 1, -1};
    f32 const ys[4] = {1, 1, -1, -1};
    auto unproject = [&](f32 x, f32 y, f32 z) {
        Float4 const p = Transform4(Float4{x, y, z, 1.0f}, inverse);
        // The inverse of a perspective matrix gives a w other than 1, so the division is needed to
        // get back to world space.
        return Float3{p.x / p.w, p.y / p.w, p.z / p.w};
    };
    for (u32 k = 0; k < 4; ++k)
    {
        nearCorners[k] = unproject(xs[k], ys[k], 1.0f);
        farCorners[k] = unproject(xs[k], ys[k], 0.0f);
    }
    f32 const depthSpan = (f > farthest ? f : farthest) - n;

    f32 const lengthSquared = core::Dot(lightDirection, lightDirection);
    Float3 const light = lengthSquared > 1e-12f ? lightDirection * (1.0f / std::sqrt(lengthSquared)) : Float3{};
    Float3 const up = std::fabs(light.y) > 0.95f ? Float3{0, 0, 1} : Float3{0, 1, 0};
    f32 const half = f32(resolution) / 2.0f;
    f32 farDistances[4];
    f32 texels[4];
    for (u32 c = 0; c < 4; ++c)
    {
        Float3 corners[8];
        // Depth grows evenly along the edge from a near corner to its far one, so a split becomes
        // a fraction of that edge. With the near plane at 1 and a span of 100, a split at 26 gives
        // 0.25.
        f32 const t0 = depthSpan != 0.0f ? (splits[c] - n) / depthSpan : 0.0f;
        f32 const t1 = depthSpan != 0.0f ? (splits[c + 1] - n) / depthSpan : 0.0f;
        Float3 centre{};
        for (u32 k = 0; k < 4; ++k)
        {
            Float3 const edge = farCorners[k] - nearCorners[k];
            corners[k] = nearCorners[k] + edge * t0;
            corners[k + 4] = nearCorners[k] + edge * t1;
        }
        for (Float3 const& corner : corners)
            centre = centre + corner * 0.125f;
        f32 radius = 0.0f;
        for (Float3 const& corner : corners)
        {
            f32 const distance = core::Length(corner - centre);
            radius = distance > radius ? distance : radius;
        }
        // A sphere around the slice keeps its size when the camera turns, unlike a tight box.
        // Rounding up to a sixteenth also hides small float differences: 10.03 becomes 10.0625.
        // Texels would otherwise change size from frame to frame and shadow edges would shimmer.
        radius = std::ceil(radius * 16.0f) / 16.0f;
        // The eye stands three radii back and the depth runs to six, so the sphere fills the
        // middle, from two to four radii. That leaves two radii towards the light for casters
        // outside the slice.
        Float4x4 const lightView = Float4x4::LookAtRH(centre - light * (3.0f * radius), centre, up);
        Float4x4 matrix = lightView * Float4x4::OrthographicRH(2.0f * radius, 2.0f * radius, 0.0f, 6.0f * radius);
        // Moves the world origin onto the texel grid, so a moving camera shifts cascades by whole texels.
        if (half > 0.0f)
        {
            // `half` turns clip units into texels, since two units span the resolution. An origin
            // at 100.3 texels is moved by -0.3 / half onto 100. The orthographic w is 1, so the
            // shift can go straight into the translation row.
            Float4 const origin = Transform4(Float4{0, 0, 0, 1}, matrix);
            f32 const x = origin.x * half;
            f32 const y = origin.y * half;
            matrix(3, 0) += (std::floor(x + 0.5f) - x) / half;
            matrix(3, 1) += (std::floor(y + 0.5f) - y) / half;
        }
        block.cascadeViewProjections[c] = matrix;
        farDistances[c] = splits[c + 1];
        // The width of one texel in world units: a radius of 16 at a resolution of 2048 gives
        // 0.015625.
        texels[c] = resolution != 0 ? 2.0f * radius / f32(resolution) : 0.0f;
    }
    block.cascadeSplits = {farDistances[0], farDistances[1], farDistances[2], farDistances[3]};
    block.cascadeTexelSizes = {texels[0], texels[1], texels[2], texels[3]};
    return block;
}

} // namespace foundation::render
