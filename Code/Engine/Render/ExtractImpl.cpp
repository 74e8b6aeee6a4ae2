#include "Engine/Render/DecalComponent.h"
#include "Engine/Render/Extract.h"
#include "Engine/Render/ExtractSupport.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Engine/Render/SpriteComponent.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Render/Sprites/SpriteRenderData.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Texture/Resource/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <type_traits>
#include <xmmintrin.h>

namespace engine::render
{

using core::Float3;
using core::Float4;
using core::Float4x4;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using foundation::materials::Material;
using foundation::render::MeshRenderData;
using foundation::render::RenderData;

namespace
{

constexpr u64 kKeyPrime = core::kFnv1a64Prime;
constexpr u32 kMaxSplitCategories = 4;
// How far ahead the mesh walk asks for the slot arrays of components.
constexpr u32 kSlotPrefetch = 3;

static_assert(sizeof(core::RefPtr<Material>) == sizeof(Material*),
              "mesh records read the resolved materials as plain pointers");
static_assert(sizeof(core::Color) == sizeof(Float4), "instance colours are read as four floats");
static_assert(offsetof(RenderData, boundsRadius) == offsetof(RenderData, boundsCenter) + sizeof(Float3),
              "a record's bounds are written as four floats");
static_assert(sizeof(u32) == sizeof(core::i32), "pose and clip indices are read as 32-bit integers");

// The four rows of a world matrix in registers.
struct Rows
{
    __m128 r0, r1, r2, r3;

    explicit Rows(Float4x4 const& m) noexcept
        : r0(_mm_loadu_ps(m.m)), r1(_mm_loadu_ps(m.m + 4)), r2(_mm_loadu_ps(m.m + 8)), r3(_mm_loadu_ps(m.m + 12))
    {
    }

    // p x M, summed in the order core::TransformPoint sums; p's coordinates each
    // in every lane, the result in the first three.
    __m128 TransformPoint(__m128 x, __m128 y, __m128 z) const noexcept
    {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)), r3);
    }

    // The longest of the first three rows (x, y, z parts): each squared
    // length summed x + y + z as LengthSquared does, one root for the
    // largest; a NaN row counts as 0. Rows that are not at right angles (a
    // turned child of an unevenly scaled parent) stretch some direction
    // more than any row is long; their bound is taken from the rows' dot
    // products instead, so that a sphere still holds what it bounds.
    float LargestAxisScale() const noexcept
    {
        __m128 const s0 = _mm_mul_ps(r0, r0);
        __m128 const s1 = _mm_mul_ps(r1, r1);
        __m128 const s2 = _mm_mul_ps(r2, r2);
        __m128 const lo01 = _mm_unpacklo_ps(s0, s1); // x0 x1 y0 y1
        __m128 const hi01 = _mm_unpackhi_ps(s0, s1); // z0 z1 w0 w1
        __m128 const lo22 = _mm_unpacklo_ps(s2, s2); // x2 x2 y2 y2
        __m128 const hi22 = _mm_unpackhi_ps(s2, s2); // z2 z2 w2 w2
        __m128 const x = _mm_movelh_ps(lo01, lo22);
        __m128 const y = _mm_movehl_ps(lo22, lo01);
        __m128 const z = _mm_movelh_ps(hi01, hi22);
        __m128 const squares = _mm_max_ps(_mm_add_ps(_mm_add_ps(x, y), z), _mm_setzero_ps());
        __m128 const pair = _mm_max_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1)));
        __m128 const largest = _mm_max_ss(pair, _mm_movehl_ps(pair, pair));
        __m128 const dots = _mm_andnot_ps(_mm_set1_ps(-0.0f), RowDots());
        if (Skew(dots, largest)) [[unlikely]]
            return SkewedAxisScale(squares, dots);
        // A sum of squares is never negative: the root needs no error path.
        return _mm_cvtss_f32(_mm_sqrt_ss(largest));
    }

    // The rows' dot products (0·1, 0·2, 1·2, 1·2), each summed x + y + z.
    __m128 RowDots() const noexcept
    {
        __m128 const p01 = _mm_mul_ps(r0, r1);
        __m128 const p02 = _mm_mul_ps(r0, r2);
        __m128 const p12 = _mm_mul_ps(r1, r2);
        __m128 const lo = _mm_unpacklo_ps(p01, p02);
        __m128 const hi = _mm_unpackhi_ps(p01, p02);
        __m128 const lo12 = _mm_unpacklo_ps(p12, p12);
        __m128 const hi12 = _mm_unpackhi_ps(p12, p12);
        return _mm_add_ps(_mm_add_ps(_mm_movelh_ps(lo, lo12), _mm_movehl_ps(lo12, lo)), _mm_movelh_ps(hi, hi12));
    }

    // Whether a dot product is more than rounding beside the largest squared
    // row length; a float rotation's rows meet at right angles to about 1e-7.
    // `dots` are the rows' dot products without their signs.
    static bool Skew(__m128 dots, __m128 largest) noexcept
    {
        __m128 const pair = _mm_max_ps(dots, _mm_movehl_ps(dots, dots));
        __m128 const most = _mm_max_ss(pair, _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_comigt_ss(most, _mm_mul_ss(largest, _mm_set_ss(1e-5f))) != 0;
    }

    // The root of a bound on the largest eigenvalue of the rows' Gram
    // matrix, row by row (Gershgorin): no direction is stretched more.
    static float SkewedAxisScale(__m128 squares, __m128 dots) noexcept
    {
        alignas(16) float dot[4];
        alignas(16) float square[4];
        _mm_store_ps(dot, dots);
        _mm_store_ps(square, squares);
        float const rows[3] = {square[0] + dot[0] + dot[1], square[1] + dot[0] + dot[2], square[2] + dot[1] + dot[2]};
        float const most = std::max(rows[0], std::max(rows[1], rows[2]));
        return std::sqrt(most);
    }

    void Store(Float4x4& m) const noexcept
    {
        _mm_storeu_ps(m.m, r0);
        _mm_storeu_ps(m.m + 4, r1);
        _mm_storeu_ps(m.m + 8, r2);
        _mm_storeu_ps(m.m + 12, r3);
    }
};

float LargestAxisScale(Float4x4 const& m) noexcept
{
    return Rows(m).LargestAxisScale();
}

float BoundsRadius(core::AABB const& local, Float4x4 const& world) noexcept
{
    return LargestAxisScale(world) * core::Length(local.Extents());
}

u64 AddressKey(void const* pointer) noexcept
{
    return u64(reinterpret_cast<std::uintptr_t>(pointer)) / 16;
}

// The slots' materials into `resolved`, one per slot (null where a slot
// resolves to none); answers slot 0's.
Material* RefreshResolved(core::Array<foundation::resource::Ref<Material>> const& slots,
                          core::Array<core::RefPtr<Material>>& resolved)
{
    usize const count = slots.Size();
    if (resolved.Size() != count)
        resolved.Resize(count);
    core::RefPtr<Material>* const entries = resolved.Data();
    for (usize i = 0; i < count; ++i)
    {
        // The same material as last frame keeps its reference untouched.
        Material* const material = slots[i].Get();
        if (entries[i].Get() != material)
            entries[i] = core::RefPtr<Material>(material);
    }
    return count > 0 ? entries[0].Get() : nullptr;
}

// Those and the record's material fields: slot 0, and every slot from two on.
Material* ResolveMaterials(core::Array<foundation::resource::Ref<Material>> const& slots,
                           core::Array<core::RefPtr<Material>>& resolved, MeshRenderData& data)
{
    Material* const first = RefreshResolved(slots, resolved);
    usize const count = resolved.Size();
    bool const several = count >= 2;
    data.material = first;
    data.materials = several ? reinterpret_cast<Material* const*>(resolved.Data()) : nullptr;
    data.materialCount = several ? u32(count) : 0;
    return first;
}

// One thread's last values of the things neighbouring records mostly share,
// each with what was worked out from it: a colour conversion (it costs three
// powers), the slot-0 material's category, the unposed mesh's box centre
// and half-extent length, and a world matrix's largest axis scale.
// Materials and meshes do not change while an extraction runs. Kept apart
// from the filler so that the walk can hold them in registers.
struct LastValues
{
    // Starts as a conversion already made: black with zero alpha is itself
    // in linear light.
    core::Color srgb{0.0f, 0.0f, 0.0f, 0.0f};
    Float4 linear{0.0f, 0.0f, 0.0f, 0.0f};
    // No material to start with, whose category is 0.
    Material const* material = nullptr;
    u16 category = 0;
    foundation::geometry::StaticMesh const* mesh = nullptr;
    // The centre's coordinates each in every lane, as the transform takes them.
    __m128 centerX = _mm_setzero_ps();
    __m128 centerY = _mm_setzero_ps();
    __m128 centerZ = _mm_setzero_ps();
    float extent = 0.0f;
    // The first three rows (their bits) of the last matrix: neighbouring
    // entities mostly share rotation and scale. Zero rows to start with,
    // whose scale is 0.
    __m128i row0 = _mm_setzero_si128();
    __m128i row1 = _mm_setzero_si128();
    __m128i row2 = _mm_setzero_si128();
    float scale = 0.0f;

    u16 Category(Material const* of) noexcept
    {
        if (of != material)
        {
            material = of;
            category = MaterialCategory(of);
        }
        return category;
    }

    Float4 Linear(core::Color const& color) noexcept
    {
        // Equal bits convert equally; other equal values (a signed zero)
        // just convert again.
        __m128i const bits = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&color));
        __m128i const last = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&srgb));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, last)) != 0xFFFF)
        {
            srgb = color;
            linear = detail::LinearColor(color);
        }
        return linear;
    }

    float AxisScale(Rows const& world) noexcept
    {
        __m128i const r0 = _mm_castps_si128(world.r0);
        __m128i const r1 = _mm_castps_si128(world.r1);
        __m128i const r2 = _mm_castps_si128(world.r2);
        __m128i const same =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(r0, row0), _mm_cmpeq_epi32(r1, row1)), _mm_cmpeq_epi32(r2, row2));
        if (_mm_movemask_epi8(same) != 0xFFFF)
        {
            row0 = r0;
            row1 = r1;
            row2 = r2;
            scale = world.LargestAxisScale();
        }
        return scale;
    }

    // The scale of `world` and the linear `color` in `scale` and `linear`:
    // one test for the usual case of both as for the last record.
    void Refresh(Rows const& world, core::Color const& color) noexcept
    {
        __m128i const bits = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&color));
        __m128i const last = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&srgb));
        __m128i const rows01 = _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(world.r0), row0),
                                             _mm_cmpeq_epi32(_mm_castps_si128(world.r1), row1));
        __m128i const row2Color =
            _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(world.r2), row2), _mm_cmpeq_epi32(bits, last));
        __m128i const same = _mm_and_si128(rows01, row2Color);
        if (_mm_movemask_epi8(same) != 0xFFFF) [[unlikely]]
        {
            AxisScale(world);
            Linear(color);
        }
    }

    void MeshBox(foundation::geometry::StaticMesh const& of) noexcept
    {
        if (&of == mesh)
            return;
        mesh = &of;
        Float3 const center = of.bounds.Center();
        centerX = _mm_set1_ps(center.x);
        centerY = _mm_set1_ps(center.y);
        centerZ = _mm_set1_ps(center.z);
        extent = core::Length(of.bounds.Extents());
    }
};

// An address no mesh or material has: the plain walk's pair before it took one.
constexpr char kNoPair = 0;

// The plain walk's last mesh and slot-0 material with what a record takes
// from the two, packed as the walk stores them: the mesh box's centre with
// the half-extent length in the last lane, the header word (isMesh set)
// beside the key word (castsShadows set), and what a fade adds to the
// header: a dither-faded opaque mesh is drawn as masked.
struct PlainPair
{
    // Never null once taken: a component's mesh and material equal to them
    // are not null either.
    void const* mesh = &kNoPair;
    void const* material = &kNoPair;
    __m128 box = _mm_setzero_ps();
    __m128i headerAndKey = _mm_setzero_si128();
    __m128i fadedBit = _mm_setzero_si128();

    void Take(LastValues& recent, foundation::geometry::StaticMesh const& of, Material const* with) noexcept
    {
        mesh = &of;
        material = with;
        // Worked out here rather than through the last values, whose box
        // then stays as it was through the walk instead of taking registers.
        Float3 const center = of.bounds.Center();
        box = _mm_set_ps(core::Length(of.bounds.Extents()), center.z, center.y, center.x);
        u16 const category = recent.Category(with);
        u64 const header = u64(category) | u64(1) << 32;
        u64 const key = ((AddressKey(&of) * kKeyPrime + AddressKey(with)) & 0xFFFFFFu) | u64(1) << 32;
        headerAndKey = _mm_set_epi64x(core::i64(key), core::i64(header));
        fadedBit = _mm_set_epi64x(0, category == 0 ? 1 : 0);
    }
};

// What filling records needs beyond the component: the scene's palette
// sources in system order, gathered once per extraction and only read
// while it runs, and one thread's last values.
struct MeshFiller
{
    Scene& scene;
    core::Span<foundation::scene::ISkinningPaletteSource* const> sources;
    LastValues last;
    // The plain walk's, while it asks the sources (below).
    PlainPair pair;
    // Set once a record with a bone palette was made.
    bool anyPalette = false;

    // Works out every value first and only then asks `place` for the record,
    // so a fresh record is written once; null when `place` gives none.
    // Without palette sources (`kPalettes` false) no record can be skinned;
    // with `known` the sources were asked already and gave it.
    template <bool kPalettes, class Place>
    MeshRenderData* Fill(MeshComponent& component, foundation::geometry::StaticMesh* mesh, EntityHandle entity,
                         Rows const& world, Place const& place,
                         foundation::scene::SkinningPalette const* known = nullptr);

    // The first source's palette with matrices, asking the sources in order
    // up to it.
    bool FindPalette(EntityHandle entity, foundation::scene::SkinningPalette& palette)
    {
        for (foundation::scene::ISkinningPaletteSource* source : sources)
        {
            foundation::scene::SkinningPalette candidate;
            if (source->SkinningPaletteOf(entity, candidate) && candidate.current != nullptr && candidate.count != 0)
            {
                palette = candidate;
                return true;
            }
        }
        return false;
    }
};

void GatherPaletteSources(Scene& scene, core::Array<foundation::scene::ISkinningPaletteSource*>& out)
{
    for (foundation::scene::SceneSystem* system : scene.OrderedSystems())
        if (foundation::scene::ISkinningPaletteSource* source = system->AsSkinningPaletteSource())
            out.PushBack(source);
}

// Where one thread's mesh records go: the arena, taken a chunk's run of
// records at a time and bumped through locally (the arena's own cursor
// would be reloaded and stored for every record, since record stores may
// alias it), and a list appended through a cursor into room made ahead of
// the walk, for the same reason; Finish gives the run's unused tail back to
// the arena and trims the list to what was written. The records lie where
// one arena allocation each would put them.
struct ArenaSink
{
    foundation::render::FrameArena& arena;
    core::Array<foundation::render::RenderData*>& items;
    foundation::render::RenderData** out = nullptr;
    foundation::render::RenderData** room = nullptr;
    char* next = nullptr;
    char* runEnd = nullptr;
    usize wanted = 1;

    void Begin(usize expected)
    {
        usize const used = items.Size();
        // The room is written before it is read (Finish trims what was not):
        // zeroing it first would be a second pass over the list.
        items.AppendUninitialized(expected);
        Enter(used);
        wanted = expected > 0 ? expected : 1;
    }
    void* Memory()
    {
        if (next == runEnd) [[unlikely]]
            return NextRun();
        void* const record = next;
        next += sizeof(MeshRenderData);
        return record;
    }
    void Append(MeshRenderData* record)
    {
        if (out == room && !Grow()) [[unlikely]]
            return; // no room could be had: the record is left out, as a failed push leaves it
        *out++ = record;
    }
    void Finish()
    {
        // A used-up run (or a failed one) leaves nothing to give back.
        if (next != runEnd)
            arena.GiveBackFrom(next);
        items.Resize(Used());
    }

private:
    static_assert(sizeof(MeshRenderData) % 8 == 0, "a run of records lies as single allocations would");
    [[gnu::noinline]] void* NextRun()
    {
        u64 count = 0;
        char* const first = static_cast<char*>(arena.AllocateRun(sizeof(MeshRenderData), 8, wanted, count));
        if (first == nullptr)
            return nullptr;
        next = first + sizeof(MeshRenderData);
        runEnd = first + count * sizeof(MeshRenderData);
        return first;
    }
    usize Used() const noexcept { return usize(out - items.Data()); }
    void Enter(usize used) noexcept
    {
        out = items.Data() + used;
        room = items.Data() + items.Size();
    }
    bool Grow()
    {
        usize const used = Used();
        items.ReserveForGrowth(used + 1);
        if (items.Capacity() <= used)
            return false;
        // The list ends at the cursor here, so the new room follows it.
        items.AppendUninitialized(items.Capacity() - used);
        Enter(used);
        return true;
    }
};

struct SceneSink
{
    ExtractedScene& extracted;

    void* Memory() { return extracted.Arena().Allocate(sizeof(MeshRenderData), 8); }
    void Append(MeshRenderData* record) { extracted.AddExternal(record); }
};

// A record stands for the submeshes of its own category; every further
// category among the slots gets a copy of it.
template <class Sink>
void SplitByCategory(MeshRenderData& record, Sink& sink)
{
    if (record.materials == nullptr)
        return;
    u16 extra[kMaxSplitCategories];
    u32 extraCount = 0;
    for (u32 k = 0; k < record.materialCount; ++k)
    {
        u16 category = MaterialCategory(record.materials[k]);
        if (record.fade > 0.0f && category < 1)
            category = 1;
        if (category == record.category || extraCount == kMaxSplitCategories)
            continue;
        bool listed = false;
        for (u32 i = 0; i < extraCount; ++i)
            listed = listed || extra[i] == category;
        if (!listed)
            extra[extraCount++] = category;
    }
    if (extraCount == 0)
        return;
    record.splitByCategory = true;
    for (u32 i = 0; i < extraCount; ++i)
    {
        void* const memory = sink.Memory();
        if (memory == nullptr)
            return;
        MeshRenderData* copy = ::new (memory) MeshRenderData(record);
        copy->category = extra[i];
        sink.Append(copy);
    }
}

template <bool kPalettes, class Sink>
void ExtractMeshWith(MeshFiller& filler, MeshComponent& component, foundation::geometry::StaticMesh* mesh,
                     EntityHandle owner, Rows const& world, Sink& sink)
{
    void* const memory = sink.Memory();
    if (memory == nullptr)
        return;
    MeshRenderData* const record =
        filler.Fill<kPalettes>(component, mesh, owner, world, [memory] { return ::new (memory) MeshRenderData(); });
    sink.Append(record);
    SplitByCategory(*record, sink);
}

// An entity without a cached, active matrix: the checks one at a time.
template <bool kPalettes, class Sink>
[[gnu::noinline]] void ExtractMeshChecked(MeshFiller& filler, MeshComponent& component,
                                          foundation::geometry::StaticMesh* mesh, EntityHandle owner, Sink& sink)
{
    if (!filler.scene.IsEffectivelyActive(owner))
        return;
    ExtractMeshWith<kPalettes>(filler, component, mesh, owner, Rows(filler.scene.GetWorldMatrix(owner)), sink);
}

template <bool kPalettes, class Sink>
void ExtractMesh(MeshFiller& filler, MeshComponent& component, EntityHandle owner, Sink& sink)
{
    if (!component.visible)
        return;
    foundation::geometry::StaticMesh* const mesh = component.mesh.Get();
    if (mesh == nullptr)
        return;
    // The usual clean, active entity with one handle test.
    Float4x4 const* const cached = filler.scene.ActiveCachedWorld(owner);
    if (cached == nullptr) [[unlikely]]
        return ExtractMeshChecked<kPalettes>(filler, component, mesh, owner, sink);
    ExtractMeshWith<kPalettes>(filler, component, mesh, owner, Rows(*cached), sink);
}

// The general path for one component, out of line: the plain walk below
// leaves its loop for it and takes its cursors back afterwards.
template <bool kPalettes>
[[gnu::noinline]] void ExtractOneMesh(MeshFiller& filler, MeshComponent& component, EntityHandle owner, ArenaSink& sink)
{
    ExtractMesh<kPalettes>(filler, component, owner, sink);
}

// Likewise a skinned record of a component the plain walk found usual, with
// the palette its sources gave it (they are not asked again).
[[gnu::noinline]] void ExtractSkinnedMesh(MeshFiller& filler, MeshComponent& component, EntityHandle owner,
                                          Float4x4 const& world, foundation::scene::SkinningPalette const& palette,
                                          ArenaSink& sink)
{
    void* const memory = sink.Memory();
    if (memory == nullptr)
        return;
    MeshRenderData* const record =
        filler.Fill<true>(component, component.mesh.Direct().Get(), owner, Rows(world),
                          [memory] { return ::new (memory) MeshRenderData(); }, &palette);
    sink.Append(record);
    SplitByCategory(*record, sink);
}

// Where the plain walk writes a record's fields, wider than they are: each
// store covers neighbouring fields and the padding between them. The mesh
// fields begin in the header's tail.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(RenderData, category) == 0 && offsetof(RenderData, rendererId) == 2 &&
                  offsetof(RenderData, isMesh) == 4 && offsetof(RenderData, boundsCenter) == 8 &&
                  offsetof(RenderData, sortKey) == 24 && offsetof(RenderData, castsShadows) == 28,
              "a header is written as a word, the bounds and a word");
static_assert(offsetof(MeshRenderData, multiMesh) == 29 && offsetof(MeshRenderData, splitByCategory) == 30 &&
                  offsetof(MeshRenderData, skinMatrices) == 32 && offsetof(MeshRenderData, mesh) == 40 &&
                  offsetof(MeshRenderData, material) == 48 && offsetof(MeshRenderData, skinMatrixCount) == 56 &&
                  offsetof(MeshRenderData, materialCount) == 60 && offsetof(MeshRenderData, fade) == 64 &&
                  offsetof(MeshRenderData, overrideCount) == 68 && offsetof(MeshRenderData, materials) == 72 &&
                  offsetof(MeshRenderData, entity) == 80 && offsetof(MeshRenderData, world) == 88 &&
                  offsetof(MeshRenderData, color) == 152 && offsetof(MeshRenderData, overrides) == 168 &&
                  offsetof(MeshRenderData, prevSkinMatrices) == 176 &&
                  offsetof(MeshRenderData, overrideRevision) == 184 && offsetof(MeshRenderData, lodBias) == 188 &&
                  offsetof(MeshRenderData, forceLod) == 192 && sizeof(MeshRenderData) == 200,
              "the plain walk's stores cover the mesh fields as laid out");
static_assert(offsetof(MeshComponent, lodBias) == offsetof(MeshComponent, overrideRevision) + 4 &&
                  offsetof(MeshComponent, forceLod) == offsetof(MeshComponent, overrideRevision) + 8 &&
                  offsetof(MeshComponent, overrideRevision) + 16 <= sizeof(MeshComponent),
              "the revision, the bias and forceLod are read as one 16-byte load within the component");
#pragma GCC diagnostic pop

inline void StoreWord(char* at, u64 value) noexcept
{
    std::memcpy(at, &value, sizeof value);
}

inline void StoreBytes(char* at, __m128i value) noexcept
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}


// The serial walk. The usual component (visible, with a direct mesh, one
// slot whose material the resolved entry already holds, a clean and active
// entity, no palette from the sources) is written in the loop with the
// cursors and last values in registers, as far as the run's records and
// the list's room reach; hidden and meshless components are passed by in
// it. Anything else (and a used-up run or list) goes through the general
// path, which writes what it needs back. Inlined into the two walks below,
// one of them built for AVX2.
template <bool kPalettes>
inline void PlainRange(MeshFiller& filler, MeshComponent* components, EntityHandle const* owners, u32 first, u32 end,
                       foundation::render::FrameArena& arena, core::Array<foundation::render::RenderData*>& items)
{
    ArenaSink sink{arena, items};
    // Lists keep their storage between frames: this grows them only once.
    sink.Begin(end - first);
    // The slot arrays of components a few ahead: they lie apart on the
    // heap, where no stride finds them. The component array itself is read
    // in order, which the hardware prefetcher follows on its own; asking
    // for its lines as well only took load slots from a walk that, while
    // its lines come from the caches, is bound by its loads and stores.
    Scene const& scene = filler.scene;
    MeshComponent* component = components + first;
    MeshComponent* const last = components + end;
    EntityHandle const* owner = owners + first;
    // The slot arrays of a component kSlotPrefetch ahead, while there is one.
    MeshComponent* const slotLast = end - first > kSlotPrefetch ? last - kSlotPrefetch : component;
    // In registers, but where the walk calls the palette sources for every
    // record: the call would have them saved and restored each time, while
    // in memory they are only read.
    LastValues held = filler.last;
    PlainPair heldPair;
    LastValues& recent = kPalettes ? filler.last : held;
    PlainPair& pair = kPalettes ? filler.pair : heldPair;
    char* next = sink.next;
    char* runEnd = sink.runEnd;
    RenderData** out = sink.out;
    RenderData** room = sink.room;
    __m128 const one = _mm_set_ss(1.0f);
    // A palette found in the loop, with the matrix it was found with.
    foundation::scene::SkinningPalette palette;
    Float4x4 const* skinnedWorld = nullptr;
    while (component != last)
    {
        usize fit = usize(runEnd - next) / sizeof(MeshRenderData);
        fit = usize(room - out) < fit ? usize(room - out) : fit;
        fit = usize(last - component) < fit ? usize(last - component) : fit;
        MeshComponent* const stop = component + fit;
        // Records up to `until`; false at a component for the general path.
        auto walk = [&](MeshComponent* const until, auto ahead) -> bool
        {
            for (; component != until; ++component, ++owner)
            {
                if constexpr (decltype(ahead)::value)
                {
                    MeshComponent const& near = component[kSlotPrefetch];
                    __builtin_prefetch(near.materials.Data(), 0);
                    __builtin_prefetch(near.resolvedMaterials.Data(), 0);
                }
                if (!component->visible)
                    continue;
                if (component->materials.Size() != 1 || component->resolvedMaterials.Size() != 1)
                    return false;
                foundation::geometry::StaticMesh* const mesh = component->mesh.Direct().Get();
                Material* const material = component->materials.Data()[0].Direct().Get();
                if (component->resolvedMaterials.Data()[0].Get() != material)
                    return false;
                // The pair only ever holds a mesh and a material: equal to it,
                // neither is null.
                if (mesh != pair.mesh || material != pair.material) [[unlikely]]
                {
                    if (mesh == nullptr || material == nullptr)
                        return false;
                    pair.Take(recent, *mesh, material);
                }
                EntityHandle const entity = *owner;
                Float4x4 const* const cached = scene.ActiveCachedWorld(entity);
                if (cached == nullptr)
                    return false;
                if constexpr (kPalettes)
                {
                    if (filler.FindPalette(entity, palette)) [[unlikely]]
                    {
                        skinnedWorld = cached;
                        return false;
                    }
                }

                Rows const world(*cached);
                __m128 const box = pair.box;
                __m128 const transformed = world.TransformPoint(_mm_shuffle_ps(box, box, _MM_SHUFFLE(0, 0, 0, 0)),
                                                                _mm_shuffle_ps(box, box, _MM_SHUFFLE(1, 1, 1, 1)),
                                                                _mm_shuffle_ps(box, box, _MM_SHUFFLE(2, 2, 2, 2)));
                recent.Refresh(world, component->color);
                __m128 const scale = _mm_set1_ps(recent.scale);
                // The radius, the scale times the half-extent length, in the last lane.
                __m128 const radius = _mm_mul_ps(scale, box);
                __m128 const zRadius = _mm_shuffle_ps(transformed, radius, _MM_SHUFFLE(3, 3, 2, 2));
                __m128 const bounds = _mm_shuffle_ps(transformed, zRadius, _MM_SHUFFLE(2, 0, 1, 0));
                Float4 const color = recent.linear;
                // Clamped to [0, 1]; NaN and -0 give 0 (max takes its second operand then).
                // The upper lanes stay zero.
                __m128 const fade = _mm_min_ss(_mm_max_ss(_mm_set_ss(component->fade), _mm_setzero_ps()), one);
                __m128i const faded = _mm_castps_si128(_mm_cmplt_ss(_mm_setzero_ps(), fade));
                __m128i const headerAndKey = _mm_or_si128(pair.headerAndKey, _mm_and_si128(faded, pair.fadedBit));
                usize const overrides = component->propertyOverrides.Size();
                // The revision, the bias and forceLod, and zero padding after them.
                __m128i const tail = _mm_srli_si128(
                    _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<__m128i const*>(&component->overrideRevision)), 4),
                    4);

                MeshRenderData* const record = ::new (next) MeshRenderData();
                char* const at = reinterpret_cast<char*>(record);
                // Category, renderer 0, isMesh 1, the bounds, the key with
                // castsShadows 1, neither multi-mesh nor split.
                StoreBytes(at, _mm_unpacklo_epi64(headerAndKey, _mm_castps_si128(bounds)));
                StoreBytes(at + 16, _mm_unpackhi_epi64(_mm_castps_si128(bounds), headerAndKey));
                // No palette; the mesh, slot 0 and no palette entries nor slot
                // list; the fade with the override count, no slot array.
                StoreBytes(at + 32,
                           _mm_slli_si128(_mm_cvtsi64_si128(core::i64(reinterpret_cast<std::uintptr_t>(mesh))), 8));
                StoreBytes(at + 48, _mm_cvtsi64_si128(core::i64(reinterpret_cast<std::uintptr_t>(material))));
                StoreBytes(at + 64, _mm_unpacklo_epi32(_mm_castps_si128(fade), _mm_cvtsi32_si128(int(u32(overrides)))));
                StoreWord(at + 80, PackEntity(entity));
                world.Store(record->world);
                _mm_storeu_ps(reinterpret_cast<float*>(at + 152), _mm_loadu_ps(&color.x));
                // The overrides and no previous palette.
                StoreBytes(
                    at + 168,
                    _mm_cvtsi64_si128(core::i64(
                        overrides != 0 ? reinterpret_cast<std::uintptr_t>(component->propertyOverrides.Data()) : 0)));
                StoreBytes(at + 184, tail);
                *out++ = record;
                next += sizeof(MeshRenderData);
            }
            return true;
        };
        // The components ahead lie within the range up to slotLast.
        MeshComponent* const ahead = stop < slotLast ? stop : (component < slotLast ? slotLast : component);
        if (walk(ahead, std::true_type{}))
            walk(stop, std::false_type{});
        if (component == last)
            break;
        // A component the loop does not make, or a used-up run or list: the
        // general path takes the next run or grows the list as it needs.
        sink.next = next;
        sink.out = out;
        if constexpr (!kPalettes)
            filler.last = recent;
        if (skinnedWorld != nullptr)
            ExtractSkinnedMesh(filler, *component, *owner, *skinnedWorld, palette, sink);
        else
            ExtractOneMesh<kPalettes>(filler, *component, *owner, sink);
        skinnedWorld = nullptr;
        if constexpr (!kPalettes)
            recent = filler.last;
        next = sink.next;
        runEnd = sink.runEnd;
        out = sink.out;
        room = sink.room;
        ++component;
        ++owner;
    }
    sink.next = next;
    sink.out = out;
    if constexpr (!kPalettes)
        filler.last = recent;
    sink.Finish();
}

template <bool kPalettes>
[[gnu::flatten]] void ExtractPlainRange(MeshFiller& filler, MeshComponent* components, EntityHandle const* owners,
                                        u32 first, u32 end, foundation::render::FrameArena& arena,
                                        core::Array<foundation::render::RenderData*>& items)
{
    PlainRange<kPalettes>(filler, components, owners, first, end, arena, items);
}

// The same walk with three-operand and wider moves: a tenth fewer
// instructions a record. No fused multiply-adds: the sums round as the
// plain walk's do.
template <bool kPalettes>
[[gnu::flatten, gnu::target("avx2")]] void ExtractPlainRangeAvx2(MeshFiller& filler, MeshComponent* components,
                                                                 EntityHandle const* owners, u32 first, u32 end,
                                                                 foundation::render::FrameArena& arena,
                                                                 core::Array<foundation::render::RenderData*>& items)
{
    PlainRange<kPalettes>(filler, components, owners, first, end, arena, items);
}

// Without palette sources the walk that can make no skinned record.
void ExtractComponents(MeshFiller& filler, MeshComponent* components, EntityHandle const* owners, u32 first, u32 end,
                       foundation::render::FrameArena& arena, core::Array<foundation::render::RenderData*>& items)
{
    bool const wide = __builtin_cpu_supports("avx2");
    if (filler.sources.IsEmpty() && wide)
        ExtractPlainRangeAvx2<false>(filler, components, owners, first, end, arena, items);
    else if (filler.sources.IsEmpty())
        ExtractPlainRange<false>(filler, components, owners, first, end, arena, items);
    else if (wide)
        ExtractPlainRangeAvx2<true>(filler, components, owners, first, end, arena, items);
    else
        ExtractPlainRange<true>(filler, components, owners, first, end, arena, items);
}

struct MeshJob
{
    Scene* scene;
    core::Span<foundation::scene::ISkinningPaletteSource* const> sources;
    MeshComponent* components;
    EntityHandle const* owners;
    foundation::render::RenderContext* context;
    core::JobSystem* jobs;
    std::atomic<bool>* anyPalette;
};

} // namespace

u64 PersistentKey(Scene const& scene, EntityHandle entity) noexcept
{
    u8 bytes[16];
    u64 const serial = scene.Serial();
    u64 const handle = PackEntity(entity);
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = u8(serial >> (8 * i));
        bytes[8 + i] = u8(handle >> (8 * i));
    }
    return core::Fnv1a64(bytes, sizeof bytes);
}

float WorldBoundsRadius(core::AABB const& local, Float4x4 const& world) noexcept
{
    return BoundsRadius(local, world);
}

float WorldAxisScale(Float4x4 const& world) noexcept
{
    return LargestAxisScale(world);
}

u16 MaterialCategory(Material const* material) noexcept
{
    if (material == nullptr)
        return 0;
    switch (material->Pipeline().blend)
    {
    case foundation::materials::BlendMode::Opaque:
        return material->DepthProgram().Size() != 0 ? 1 : 0;
    case foundation::materials::BlendMode::AlphaTest:
        return 1;
    default:
        return 2;
    }
}

MeshExtractionJobs PlanMeshExtraction(u32 componentCount, u32 workerCount) noexcept
{
    u64 const batches = workerCount == 0 ? 4 : u64(workerCount) * 4;
    u64 batch = (u64(componentCount) + batches - 1) / batches;
    batch = batch < 1 ? 1 : batch;
    return {u32(batch), u32((u64(componentCount) + batch - 1) / batch)};
}

void FillMeshRenderData(Scene& scene, MeshComponent& component, EntityHandle entity, MeshRenderData& data)
{
    core::Array<foundation::scene::ISkinningPaletteSource*> sources(scene.Allocator());
    GatherPaletteSources(scene, sources);
    MeshFiller filler{scene, sources};
    filler.Fill<true>(component, component.mesh.Get(), entity, Rows(scene.GetWorldMatrix(entity)),
                      [&data] { return &data; });
}

template <bool kPalettes, class Place>
MeshRenderData* MeshFiller::Fill(MeshComponent& component, foundation::geometry::StaticMesh* mesh, EntityHandle entity,
                                 Rows const& world, Place const& place,
                                 foundation::scene::SkinningPalette const* known)
{
    Material* first;
    usize const slotCount = component.materials.Size();
    if (slotCount == 1 && component.resolvedMaterials.Size() == 1)
    {
        // The common single slot without the loop.
        first = component.materials.Data()[0].Get();
        core::RefPtr<Material>& entry = component.resolvedMaterials.Data()[0];
        if (entry.Get() != first)
            entry = core::RefPtr<Material>(first);
    }
    else
    {
        first = RefreshResolved(component.materials, component.resolvedMaterials);
    }
    Material* const* const materials =
        slotCount >= 2 ? reinterpret_cast<Material* const*>(component.resolvedMaterials.Data()) : nullptr;
    u32 const materialCount = slotCount >= 2 ? u32(slotCount) : 0;

    foundation::scene::SkinningPalette palette;
    bool skinned = false;
    if constexpr (kPalettes)
    {
        if (known != nullptr)
        {
            palette = *known;
            skinned = true;
        }
        else
        {
            skinned = FindPalette(entity, palette);
        }
        anyPalette = anyPalette || skinned;
    }

    // Without a mesh the box is all zero.
    __m128 centerX = _mm_setzero_ps();
    __m128 centerY = _mm_setzero_ps();
    __m128 centerZ = _mm_setzero_ps();
    float extent = 0.0f;
    if (mesh != nullptr)
    {
        bool posedBox = false;
        if (skinned)
        {
            core::AABB posed;
            posedBox = mesh->PosedBounds(core::Span<Float4x4 const>(palette.current, palette.count), posed);
            if (posedBox)
            {
                Float3 const center = posed.Center();
                centerX = _mm_set1_ps(center.x);
                centerY = _mm_set1_ps(center.y);
                centerZ = _mm_set1_ps(center.z);
                extent = core::Length(posed.Extents());
            }
        }
        if (!posedBox)
        {
            last.MeshBox(*mesh);
            centerX = last.centerX;
            centerY = last.centerY;
            centerZ = last.centerZ;
            extent = last.extent;
        }
    }
    // Centre x, y, z and the radius in the record's order.
    __m128 const transformed = world.TransformPoint(centerX, centerY, centerZ);
    __m128 const radius = _mm_set1_ps(last.AxisScale(world) * extent);
    __m128 const bounds = _mm_movelh_ps(transformed, _mm_unpackhi_ps(transformed, radius));

    Float4 const color = last.Linear(component.color);
    // Clamped to [0, 1]; NaN and -0 give 0 (max takes its second operand then).
    float const fade =
        _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(component.fade), _mm_setzero_ps()), _mm_set_ss(1.0f)));
    u16 category = last.Category(first);
    // A dither-faded mesh is drawn as masked.
    if (fade > 0.0f && category == 0)
        category = 1;

    u64 hash = AddressKey(mesh) * kKeyPrime + AddressKey(first);
    for (u32 k = 0; k < materialCount; ++k)
        hash = hash * kKeyPrime + AddressKey(materials[k]);
    Float4x4 const* const previous = skinned && scene.SimulationEnabled() ? palette.previous : nullptr;
    usize const overrides = component.propertyOverrides.Size();

    MeshRenderData* const data = place();
    if (data == nullptr)
        return nullptr;
    data->category = category;
    _mm_storeu_ps(reinterpret_cast<float*>(reinterpret_cast<char*>(data) + offsetof(RenderData, boundsCenter)), bounds);
    data->sortKey = u32(hash & 0xFFFFFFu) ^ (skinned ? 1u : 0u);
    data->entity = PackEntity(entity);
    world.Store(data->world);
    data->color = color;
    data->fade = fade;
    data->mesh = mesh;
    data->material = first;
    data->materials = materials;
    data->materialCount = materialCount;
    data->overrides = overrides != 0 ? component.propertyOverrides.Data() : nullptr;
    data->overrideCount = u32(overrides);
    data->overrideRevision = component.overrideRevision;
    data->skinMatrices = skinned ? palette.current : nullptr;
    data->prevSkinMatrices = previous;
    data->skinMatrixCount = skinned ? palette.count : 0;
    data->lodBias = component.lodBias;
    data->forceLod = component.forceLod;
    return data;
}

void ExtractSceneInto(Scene& scene, ExtractedScene& extracted, foundation::render::RenderContext& context)
{
    extracted.Reset();
    MeshComponentManager* manager = scene.GetSystem<MeshComponentManager>();
    if (manager == nullptr || manager->ComponentCount() == 0)
        return;
    // Slot 0 at least, for a context that never began a frame.
    if (context.SlotCount() == 0)
        context.BeginFrame(1);
    context.ResetItems();

    core::Span<MeshComponent> const components = manager->Components();
    core::Span<EntityHandle const> const owners = manager->OwnerHandles();
    u32 const count = u32(components.Size());
    core::JobSystem* const jobs = core::GlobalJobs();
    core::Array<foundation::scene::ISkinningPaletteSource*> sources(scene.Allocator());
    GatherPaletteSources(scene, sources);
    // Every thread that may run a batch needs a slot of its own.
    if (jobs == nullptr || count < kParallelMeshExtraction || context.SlotCount() < jobs->SlotCount())
    {
        MeshFiller filler{scene, sources};
        ExtractComponents(filler, components.Data(), owners.Data(), 0, count, context.Arena(0), context.Items(0));
        context.MergeInto(extracted);
        if (!filler.anyPalette)
            extracted.MarkPlainMeshes(0);
        return;
    }

    MeshExtractionJobs const plan = PlanMeshExtraction(count, jobs->WorkerCount());
    std::atomic<bool> anyPalette{false};
    MeshJob const shared{&scene, sources, components.Data(), owners.Data(), &context, jobs, &anyPalette};
    core::Counter counter(int(plan.jobCount));
    for (u32 job = 0; job < plan.jobCount; ++job)
    {
        u32 const first = job * plan.batchSize;
        u32 const end = first + plan.batchSize < count ? first + plan.batchSize : count;
        MeshJob const* const work = &shared;
        jobs->Schedule(jobs->MakeJob(
            [work, first, end]()
            {
                u32 const slot = work->jobs->CurrentSlot();
                MeshFiller filler{*work->scene, work->sources};
                ExtractComponents(filler, work->components, work->owners, first, end, work->context->Arena(slot),
                                  work->context->Items(slot));
                if (filler.anyPalette)
                    work->anyPalette->store(true, std::memory_order_relaxed);
            },
            &counter));
    }
    jobs->Wait(counter);
    context.MergeInto(extracted);
    if (!anyPalette.load(std::memory_order_relaxed))
        extracted.MarkPlainMeshes(0);
}

void ExtractSceneInto(Scene& scene, ExtractedScene& extracted)
{
    MeshComponentManager* manager = scene.GetSystem<MeshComponentManager>();
    if (manager == nullptr)
        return;
    SceneSink sink{extracted};
    core::Array<foundation::scene::ISkinningPaletteSource*> sources(scene.Allocator());
    GatherPaletteSources(scene, sources);
    MeshFiller filler{scene, sources};
    detail::ForEachComponent(*manager, [&](MeshComponent& component, EntityHandle owner)
                             { ExtractMesh<true>(filler, component, owner, sink); });
}

namespace
{

bool IsWhite(core::Color const& color) noexcept
{
    return color.r == 1.0f && color.g == 1.0f && color.b == 1.0f && color.a == 1.0f;
}

core::Color Times(core::Color const& a, core::Color const& b) noexcept
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// World instances and linear tints again only when the instances, the
// entity's matrix or the tints changed.
void RefreshInstanceCaches(InstancedMeshComponent& set, Float4x4 const& world)
{
    if (set.cachedRevision == set.instanceRevision && set.cachedWorld == world &&
        set.worldInstances.Size() == set.instances.Size() && set.linearTints.Size() == set.tints.Size())
        return;
    set.worldInstances.Resize(set.instances.Size());
    for (usize i = 0; i < set.instances.Size(); ++i)
        set.worldInstances[i] = set.instances[i] * world;
    set.linearTints.Resize(set.tints.Size());
    for (usize i = 0; i < set.tints.Size(); ++i)
        set.linearTints[i] = core::SrgbToLinear(set.tints[i]);
    set.cachedWorld = world;
    set.cachedRevision = set.instanceRevision;
    ++set.dataRevision;
}

void RefreshSetBounds(InstancedMeshComponent& set, core::AABB const& local, core::Span<Float4x4 const> drawn)
{
    if (set.boundsRevision == set.dataRevision)
        return;
    core::AABB box = core::AABB::Empty();
    float const extent = core::Length(local.Extents());
    for (Float4x4 const& transform : drawn)
    {
        Float3 const center = core::TransformPoint(local.Center(), transform);
        float const r = LargestAxisScale(transform) * extent;
        box.Expand(center - Float3{r, r, r});
        box.Expand(center + Float3{r, r, r});
    }
    set.boundsCenter = box.Center();
    set.boundsRadius = core::Length(box.Extents());
    set.boundsRevision = set.dataRevision;
}

void GatherMembers(Scene& scene, InstancedMeshComponentManager& sets)
{
    InstanceMemberComponentManager* members = scene.GetSystem<InstanceMemberComponentManager>();
    if (members == nullptr)
        return;
    detail::ForEachComponent(*members,
                             [&](InstanceMemberComponent& member, EntityHandle owner)
                             {
                                 if (!scene.IsEffectivelyActive(owner) || member.instancedMesh.IsNil())
                                     return;
                                 EntityHandle const target = scene.FindEntity(member.instancedMesh.Id());
                                 if (!scene.IsValid(target))
                                     return;
                                 InstancedMeshComponent* set = sets.Get(target);
                                 if (set == nullptr)
                                     return;
                                 set->memberTransforms.PushBack(scene.GetWorldMatrix(owner));
                                 set->memberClips.PushBack(member.clip);
                                 set->memberTints.PushBack(core::SrgbToLinear(member.tint));
                             });
}

core::Span<Float4x4 const> DrawnTransforms(InstancedMeshComponent& set, usize memberCount)
{
    if (memberCount == 0)
        return {set.worldInstances.Data(), set.worldInstances.Size()};
    // With members the set counts as changed every frame.
    set.combinedTransforms.Clear();
    set.combinedTransforms.Reserve(set.worldInstances.Size() + memberCount);
    for (Float4x4 const& transform : set.worldInstances)
        set.combinedTransforms.PushBack(transform);
    for (Float4x4 const& transform : set.memberTransforms)
        set.combinedTransforms.PushBack(transform);
    ++set.dataRevision;
    return {set.combinedTransforms.Data(), set.combinedTransforms.Size()};
}

Float4 const* InstanceColors(InstancedMeshComponent& set, core::Color const& linearSet, usize memberCount)
{
    bool const perInstance = !set.tints.IsEmpty() && set.tints.Size() == set.Count();
    bool memberTinted = false;
    for (core::Color const& tint : set.memberTints)
        memberTinted = memberTinted || !IsWhite(tint);
    if (!perInstance && !memberTinted)
        return nullptr;
    if (memberCount == 0)
        return reinterpret_cast<Float4 const*>(set.linearTints.Data());
    set.combinedTints.Clear();
    set.combinedTints.Reserve(set.Count() + memberCount);
    for (u32 i = 0; i < set.Count(); ++i)
        set.combinedTints.PushBack(perInstance ? set.linearTints[i] : linearSet);
    core::Color const memberBase = perInstance ? core::Color{1.0f, 1.0f, 1.0f, 1.0f} : linearSet;
    for (core::Color const& tint : set.memberTints)
        set.combinedTints.PushBack(Times(tint, memberBase));
    return reinterpret_cast<Float4 const*>(set.combinedTints.Data());
}

void SetPosesAndClips(InstancedMeshComponent& set, usize memberCount, foundation::render::MultiMeshRenderData& record)
{
    auto asIndices = [](core::Array<u32> const& values) { return reinterpret_cast<core::i32 const*>(values.Data()); };
    bool const clipsPerInstance = set.instanceClips.Size() == set.Count();
    if (set.poseAssignment == foundation::render::PoseAssignment::Explicit && memberCount == 0)
    {
        record.variations = set.poseIndices.Size() == set.Count() ? asIndices(set.poseIndices) : nullptr;
        record.phases = clipsPerInstance ? asIndices(set.instanceClips) : nullptr;
        return;
    }
    record.variations = nullptr;
    if (memberCount == 0)
    {
        record.phases = clipsPerInstance ? asIndices(set.instanceClips) : nullptr;
        return;
    }
    set.combinedClips.Clear();
    set.combinedClips.Reserve(set.Count() + memberCount);
    for (u32 i = 0; i < set.Count(); ++i)
        set.combinedClips.PushBack(clipsPerInstance ? set.instanceClips[i] : 0u);
    for (u32 clip : set.memberClips)
        set.combinedClips.PushBack(clip);
    record.phases = asIndices(set.combinedClips);
}

} // namespace

void ExtractInstancedMeshesInto(Scene& scene, ExtractedScene& extracted)
{
    InstancedMeshComponentManager* sets = scene.GetSystem<InstancedMeshComponentManager>();
    if (sets == nullptr)
        return;
    detail::ForEachComponent(*sets,
                             [](InstancedMeshComponent& set, EntityHandle)
                             {
                                 set.memberTransforms.Clear();
                                 set.memberClips.Clear();
                                 set.memberTints.Clear();
                             });
    GatherMembers(scene, *sets);

    detail::ForEachComponent(*sets,
                             [&](InstancedMeshComponent& set, EntityHandle owner)
                             {
                                 foundation::geometry::StaticMesh* const mesh = set.mesh.Get();
                                 usize const memberCount = set.memberTransforms.Size();
                                 if (!scene.IsEffectivelyActive(owner) || !set.visible || mesh == nullptr ||
                                     (set.Count() == 0 && memberCount == 0))
                                     return;
                                 RefreshInstanceCaches(set, scene.GetWorldMatrix(owner));
                                 core::Span<Float4x4 const> const drawn = DrawnTransforms(set, memberCount);
                                 RefreshSetBounds(set, mesh->bounds, drawn);

                                 auto* record = extracted.Add<foundation::render::MultiMeshRenderData>();
                                 if (record == nullptr)
                                     return;
                                 record->setKey = PersistentKey(scene, owner);
                                 record->instances = drawn.Data();
                                 record->instanceCount = u32(drawn.Size());
                                 record->revision = set.dataRevision;

                                 core::Color const linearSet = core::SrgbToLinear(set.color);
                                 record->colors = InstanceColors(set, linearSet, memberCount);
                                 Material* const first =
                                     ResolveMaterials(set.materials, set.resolvedMaterials, *record);
                                 record->mesh = mesh;
                                 record->color = {linearSet.r, linearSet.g, linearSet.b, linearSet.a};
                                 record->boundsCenter = set.boundsCenter;
                                 record->boundsRadius = set.boundsRadius;
                                 record->entity = PackEntity(owner);
                                 record->category = MaterialCategory(first);
                                 record->sortKey = (u32(AddressKey(mesh)) * 435u + u32(AddressKey(first))) & 0xFFFFFFu;

                                 record->palette = set.skinningPalette;
                                 record->prevPalette = set.previousSkinningPalette;
                                 record->poseCount = set.skinningPoseCount;
                                 record->bonesPerPose = set.skinningBoneCount;
                                 record->variationMode = u8(set.poseAssignment);
                                 record->variationCount = set.skinningPosesPerClip;
                                 SetPosesAndClips(set, memberCount, *record);
                                 // Only a palette this frame's update wrote again is drawn next frame.
                                 set.skinningPalette = nullptr;
                                 set.previousSkinningPalette = nullptr;
                                 set.skinningPoseCount = 0;
                                 set.skinningBoneCount = 0;
                                 set.skinningPosesPerClip = 0;
                             });
}

void ExtractSpritesInto(Scene& scene, ExtractedScene& extracted, u16 rendererId)
{
    SpriteComponentManager* manager = scene.GetSystem<SpriteComponentManager>();
    if (manager == nullptr)
        return;
    detail::ForEachComponent(*manager,
                             [&](SpriteComponent& sprite, EntityHandle owner)
                             {
                                 if (!sprite.visible || !scene.IsEffectivelyActive(owner))
                                     return;
                                 foundation::rhi::TextureView* const view = sprite.DrawnView();
                                 if (view == nullptr)
                                     return;
                                 auto* record = extracted.Add<foundation::render::SpriteRenderData>();
                                 if (record == nullptr)
                                     return;
                                 Float4x4 const world = scene.GetWorldMatrix(owner);
                                 record->category = sprite.worldUi ? 9 : 2;
                                 record->rendererId = rendererId;
                                 record->boundsCenter = detail::Translation(world);
                                 record->boundsRadius =
                                     0.5f * core::Sqrt(sprite.size.x * sprite.size.x + sprite.size.y * sprite.size.y);
                                 record->size = sprite.size;
                                 record->uvRect = sprite.uvRect;
                                 record->tint = detail::LinearColor(sprite.tint);
                                 record->orientation = u32(sprite.orientation);
                                 record->additive = sprite.additive;
                                 record->afterTonemap = sprite.worldUi;
                                 record->texture = view;
                                 if (sprite.orientation == SpriteOrientation::EntityOriented)
                                 {
                                     record->axisX = core::Normalized(detail::Axis(world, 0));
                                     record->axisY = core::Normalized(detail::Axis(world, 1));
                                 }
                             });
}

void ExtractDecalsInto(Scene& scene, ExtractedScene& extracted)
{
    DecalComponentManager* manager = scene.GetSystem<DecalComponentManager>();
    if (manager == nullptr)
        return;
    detail::ForEachComponent(*manager,
                             [&](DecalComponent& decal, EntityHandle owner)
                             {
                                 if (!decal.visible || !scene.IsEffectivelyActive(owner))
                                     return;
                                 foundation::rhi::TextureView* const view = decal.DrawnView();
                                 if (view == nullptr)
                                     return;
                                 foundation::render::DecalInstance instance;
                                 instance.transform = scene.GetWorldMatrix(owner);
                                 float const scales[3] = {decal.size.x, decal.size.y, decal.size.z};
                                 for (int row = 0; row < 3; ++row)
                                     for (int column = 0; column < 4; ++column)
                                         instance.transform.m[4 * row + column] *= scales[row];
                                 instance.color = detail::LinearColor(decal.color);
                                 instance.fadeStart = decal.fadeStart;
                                 instance.fadeEnd = decal.fadeEnd;
                                 instance.texture = view;
                                 extracted.AddDecal(instance);
                             });
}

} // namespace engine::render
