#include "Foundation/Heightfield/Heightfield.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <atomic>

namespace foundation::heightfield
{

core::TypeInfo const& Heightfield::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<Heightfield>("Heightfield", "rtti::heightfield", &core::Object::StaticType(), 0);
    return info;
}

u64 Heightfield::NextUid()
{
    static std::atomic<u64> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Heightfield::Heightfield() : m_uid(NextUid()) {}

Heightfield::Heightfield(int size, core::Float2 worldSize, float minY, float maxY)
    : m_uid(NextUid()), m_size(size), m_worldSize(worldSize), m_minY(minY), m_maxY(maxY)
{
    usize const count = size > 0 ? usize(size) * usize(size) : 0;
    m_samples.Resize(count, 0);
    m_holes.Resize(count, 0);
}

usize Heightfield::Index(int x, int z) const
{
    int const last = m_size - 1;
    int const cx = x < 0 ? 0 : (x > last ? last : x);
    int const cz = z < 0 ? 0 : (z > last ? last : z);
    return usize(cz) * usize(m_size) + usize(cx);
}

void Heightfield::SetSample(int x, int z, u16 value)
{
    if (m_samples.IsEmpty())
        return;
    m_samples[Index(x, z)] = value;
}

bool Heightfield::SetHoles(core::Span<u8 const> flags)
{
    if (flags.Size() != m_holes.Size())
        return false;
    m_holeCount = 0;
    for (usize i = 0; i < flags.Size(); ++i)
    {
        m_holes[i] = flags[i] != 0 ? 0xFF : 0;
        m_holeCount += flags[i] != 0 ? 1 : 0;
    }
    return true;
}

} // namespace foundation::heightfield
