/*
 * Fills a fixed table in which an entry's index is its category id, through one Register call used
 * by the constructor and later callers alike, and shares a single registry across the process.
 */
#include "Foundation/Render/Frame/Categories.h"

namespace foundation::render
{

CategoryRegistry::CategoryRegistry() noexcept
{
    // The order gives the ids, Opaque 0 to WorldUI 9, and must match the kCategory constants.
    Register(u8"Opaque", SortMode::FrontToBack, PassAffinity::Forward);
    Register(u8"Masked", SortMode::FrontToBack, PassAffinity::Forward);
    Register(u8"Transparent", SortMode::BackToFront, PassAffinity::Transparent);
    Register(u8"Sky", SortMode::FrontToBack, PassAffinity::None);
    Register(u8"Decal", SortMode::FrontToBack, PassAffinity::None);
    Register(u8"Light", SortMode::FrontToBack, PassAffinity::None);
    Register(u8"ReflectionProbe", SortMode::FrontToBack, PassAffinity::None);
    Register(u8"GUI", SortMode::BackToFront, PassAffinity::Transparent);
    Register(u8"Particle", SortMode::BackToFront, PassAffinity::Transparent);
    Register(u8"WorldUI", SortMode::BackToFront, PassAffinity::PostTonemapUI);
}

u16 CategoryRegistry::Register(StringView name, SortMode sort, PassAffinity affinity) noexcept
{
    for (u16 id = 0; id < m_count; ++id)
    {
        if (m_entries[id].name == name)
            return id;
    }
    // Checked after the name search, so a known name still gets its id when the table is full.
    if (m_count >= kMaxRenderCategories)
        return kInvalidCategory;
    m_entries[m_count] = Entry{name, sort, affinity};
    return m_count++;
}

CategoryRegistry& Categories() noexcept
{
    // Construction is thread-safe, but Register itself takes no lock.
    static CategoryRegistry registry;
    return registry;
}

} // namespace foundation::render
