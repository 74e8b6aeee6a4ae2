#pragma once
// How entities are named: a handle (slot and generation) inside one scene,
// and the persistent reference by Guid that components and scene files keep.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Guid.h"

namespace foundation::core
{
class ISerializer;
}

namespace foundation::scene
{

using core::u32;

struct EntityHandle
{
    static constexpr u32 kInvalidIndex = 0xFFFFFFFFu;

    u32 index = kInvalidIndex;
    u32 generation = 0;

    constexpr bool IsNull() const noexcept { return index == kInvalidIndex; }

    friend constexpr bool operator==(EntityHandle a, EntityHandle b) noexcept
    {
        return a.index == b.index && a.generation == b.generation;
    }
};

inline constexpr EntityHandle kInvalidEntity{};

class EntityRef
{
public:
    constexpr EntityRef() = default;
    constexpr explicit EntityRef(core::Guid const& id) : m_id(id) {}

    constexpr bool IsNil() const noexcept { return m_id.IsNil(); }
    constexpr core::Guid const& Id() const noexcept { return m_id; }
    void SetId(core::Guid const& id) noexcept { m_id = id; }

    friend constexpr bool operator==(EntityRef const& a, EntityRef const& b) noexcept { return a.m_id == b.m_id; }

private:
    friend void RttiRegisterValue_EntityRef();

    core::Guid m_id;
};

// The referenced entity's Guid as a bare value, the same in both serializer
// forms.
void Serialize(core::ISerializer& serializer, EntityRef& reference);

// The reflected value type "EntityRef" of "rtti::scene": one property "id".
// RegisterEntityRefReflection also gives Array<EntityRef> its element table.
void RttiRegisterValue_EntityRef();
void RegisterEntityRefReflection();

} // namespace foundation::scene
