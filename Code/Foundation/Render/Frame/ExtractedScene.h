#pragma once
// One scene's snapshot for one frame: draw records in a frame arena, lights,
// shadow casters, decals and probes in arrays, and the environment values.
// Filled by one thread during extraction, read-only for the rest of the frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Render/Frame/FrameArena.h"
#include "Foundation/Render/Frame/RenderData.h"

#include <new>

namespace foundation::render
{

using core::Span;

class ExtractedScene
{
public:
    static constexpr u64 kArenaChunkSize = 65536;

    explicit ExtractedScene(core::IAllocator& allocator) noexcept;

    // Constructed in the arena and appended; null, nothing appended, when the
    // arena cannot allocate.
    template <class T>
    T* Add()
    {
        static_assert(alignof(T) <= 8, "draw records are placed with alignment 8");
        void* memory = m_arena.Allocate(sizeof(T), 8);
        if (memory == nullptr)
            return nullptr;
        T* record = ::new (memory) T();
        m_items.PushBack(record);
        return record;
    }

    // A record owned elsewhere (a render context's arena, a provider); null is ignored.
    void AddExternal(RenderData* record)
    {
        if (record != nullptr)
            m_items.PushBack(record);
    }
    // Several at once, in order; nulls are ignored. Nothing is appended
    // when the list cannot grow.
    void AddExternal(Span<RenderData* const> records);
    void AddLight(GpuLight const& light) { m_lights.PushBack(light); }
    void AddLocalShadowCaster(LocalShadowCaster const& caster) { m_localShadowCasters.PushBack(caster); }
    void AddDecal(DecalInstance const& decal) { m_decals.PushBack(decal); }
    void AddReflectionProbe(ReflectionProbe const& probe) { m_reflectionProbes.PushBack(probe); }

    Span<RenderData* const> Items() const noexcept { return Span<RenderData* const>(m_items); }
    Span<GpuLight const> Lights() const noexcept { return Span<GpuLight const>(m_lights); }
    Span<LocalShadowCaster const> LocalShadowCasters() const noexcept
    {
        return Span<LocalShadowCaster const>(m_localShadowCasters);
    }
    Span<DecalInstance const> Decals() const noexcept { return Span<DecalInstance const>(m_decals); }
    Span<ReflectionProbe const> ReflectionProbes() const noexcept
    {
        return Span<ReflectionProbe const>(m_reflectionProbes);
    }

    void SetAmbient(Float3 ambient) noexcept { m_ambient = ambient; }
    Float3 Ambient() const noexcept { return m_ambient; }
    void SetSky(SkySnapshot const& sky) noexcept { m_sky = sky; }
    SkySnapshot const& Sky() const noexcept { return m_sky; }
    void SetDirectionalShadow(DirectionalShadow const& shadow) noexcept { m_directionalShadow = shadow; }
    DirectionalShadow const& DirectionalShadowData() const noexcept { return m_directionalShadow; }
    void SetShadowSettings(SceneShadowSettings const& settings) noexcept { m_shadowSettings = settings; }
    SceneShadowSettings const& ShadowSettings() const noexcept { return m_shadowSettings; }

    // No directional shadow, no local casters, and every light unshadowed.
    void DisableShadows() noexcept;

    void SetViewOrigin(Float3 origin) noexcept
    {
        m_viewOrigin = origin;
        m_hasViewOrigin = true;
    }
    Float3 ViewOrigin() const noexcept { return m_viewOrigin; }
    bool HasViewOrigin() const noexcept { return m_hasViewOrigin; }

    void SetTime(f32 timeSeconds, f32 prevTimeSeconds) noexcept
    {
        m_timeSeconds = timeSeconds;
        m_prevTimeSeconds = prevTimeSeconds;
        m_hasTime = true;
    }
    f32 TimeSeconds() const noexcept { return m_timeSeconds; }
    f32 PrevTimeSeconds() const noexcept { return m_prevTimeSeconds; }
    bool HasTime() const noexcept { return m_hasTime; }

    void SetSceneSerial(u64 serial) noexcept { m_sceneSerial = serial; }
    u64 SceneSerial() const noexcept { return m_sceneSerial; }

    // Marks the items from `first` to the current end as mesh records of no
    // instance set and without a bone palette, as their producer made them
    // (such records must not gain either later), so that the per-frame walk
    // looking for those passes them by. One span is kept: the last marked.
    void MarkPlainMeshes(u64 first) noexcept
    {
        m_plainFirst = first < m_items.Size() ? first : m_items.Size();
        m_plainEnd = m_items.Size();
    }
    u64 PlainMeshesFirst() const noexcept { return m_plainFirst; }
    u64 PlainMeshesEnd() const noexcept { return m_plainEnd; }

    u64 Size() const noexcept { return m_items.Size(); }
    bool IsEmpty() const noexcept { return m_items.IsEmpty(); }

    // Empties the lists (keeping their storage), rewinds the arena and puts
    // every other value back to its default. Records of the previous frame
    // are invalid from here on.
    void Reset() noexcept;

    FrameArena& Arena() noexcept { return m_arena; }

private:
    FrameArena m_arena;
    core::Array<RenderData*> m_items;
    core::Array<GpuLight> m_lights;
    core::Array<LocalShadowCaster> m_localShadowCasters;
    core::Array<DecalInstance> m_decals;
    core::Array<ReflectionProbe> m_reflectionProbes;
    Float3 m_ambient{0.03f, 0.03f, 0.03f};
    SkySnapshot m_sky;
    DirectionalShadow m_directionalShadow;
    SceneShadowSettings m_shadowSettings;
    Float3 m_viewOrigin;
    bool m_hasViewOrigin = false;
    f32 m_timeSeconds = 0.0f;
    f32 m_prevTimeSeconds = 0.0f;
    bool m_hasTime = false;
    u64 m_sceneSerial = 0;
    u64 m_plainFirst = 0;
    u64 m_plainEnd = 0;
};

} // namespace foundation::render
