#pragma once
// How long-lived holders refer to scenes that may die at any time: the
// process-wide table of scene slots with generations, weak references that
// resolve through it, and the reference-counted life record a scene clears
// when it ends.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Threading/Mutex.h"

#include <atomic>

namespace foundation::scene
{

using core::u32;
using core::u64;

class Scene;

class SceneTable
{
public:
    static constexpr u32 kCapacity = 4096;

    // Generation in the high 32 bits, slot index in the low 32; 0 never
    // resolves.
    using Slot = u64;

    static SceneTable& Get();

    // Raises an assertion when every slot is live, and then gives the empty
    // slot 0, so that the scene is never found through the table.
    Slot Take(Scene* scene);
    // Only the slot's current generation frees it; a second free does nothing.
    void Free(Slot slot);
    // Without a lock: scenes are made and destroyed on the main thread, which
    // is also where references resolve.
    Scene* Find(Slot slot) const noexcept
    {
        u32 const index = static_cast<u32>(slot & 0xFFFFFFFFu);
        u32 const generation = static_cast<u32>(slot >> 32);
        if (index >= kCapacity || generation == 0)
            return nullptr;
        Record const& record = m_records[index];
        if (record.generation.load(std::memory_order_acquire) != generation)
            return nullptr;
        return record.scene.load(std::memory_order_acquire);
    }
    // The scene in the slot of the reference's index, generation unchecked.
    Scene* SceneAt(Slot slot) const noexcept
    {
        u32 const index = static_cast<u32>(slot & 0xFFFFFFFFu);
        return index < kCapacity ? m_records[index].scene.load(std::memory_order_acquire) : nullptr;
    }
    u32 LiveCount() const;

private:
    SceneTable() = default;

    struct Record
    {
        std::atomic<Scene*> scene{nullptr};
        std::atomic<u32> generation{1};
        u32 nextFree = 0xFFFFFFFFu;
    };

    Record m_records[kCapacity];
    mutable core::Mutex m_mutex;
    u32 m_highWater = 0;
    u32 m_freeHead = 0xFFFFFFFFu;
    u32 m_liveCount = 0;
};

// Holds a scene pointer until the scene ends; anything that must notice the
// end keeps a reference.
class SceneLife final : public core::RefCounted
{
public:
    explicit SceneLife(Scene* scene) noexcept : m_scene(scene) {}

    Scene* Get() const noexcept { return m_scene.load(std::memory_order_acquire); }
    void Clear() noexcept { m_scene.store(nullptr, std::memory_order_release); }

private:
    std::atomic<Scene*> m_scene;
};

class WeakSceneRef
{
public:
    constexpr WeakSceneRef() = default;
    constexpr WeakSceneRef(std::nullptr_t) noexcept {}
    explicit WeakSceneRef(Scene* scene) noexcept;

    Scene* Get() const noexcept { return SceneTable::Get().Find(m_slot); }
    operator Scene*() const noexcept { return Get(); } // NOLINT(google-explicit-constructor)
    Scene* operator->() const noexcept { return Get(); }
    // Only on a reference that resolved just before.
    Scene& operator*() const noexcept { return *SceneTable::Get().SceneAt(m_slot); }

    SceneTable::Slot Value() const noexcept { return m_slot; }

private:
    SceneTable::Slot m_slot = 0;
};

} // namespace foundation::scene
