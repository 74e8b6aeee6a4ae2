#pragma once
// Render categories: a fixed table of names that decides, per category, how
// its draws sort and which forward-family pass draws them. Category ids are
// table indices; the built-in ten have fixed ids.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::render
{

using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

enum class SortMode : u8
{
    // Depth ascending; the record's batch key takes part in the draw key.
    FrontToBack = 0,
    // Depth descending, strictly far to near; no batch key.
    BackToFront = 1,
};

enum class PassAffinity : u8
{
    Forward = 0,
    Transparent = 1,
    PostTonemapUI = 2,
    // Drawn by dedicated passes or not at all.
    None = 3,
};

inline constexpr u16 kMaxRenderCategories = 64;
// What Register answers when the table is full; every query treats it as unknown.
inline constexpr u16 kInvalidCategory = 64;

// The built-in ids, in the order the registry is made with.
inline constexpr u16 kCategoryOpaque = 0;
inline constexpr u16 kCategoryMasked = 1;
inline constexpr u16 kCategoryTransparent = 2;
inline constexpr u16 kCategorySky = 3;
inline constexpr u16 kCategoryDecal = 4;
inline constexpr u16 kCategoryLight = 5;
inline constexpr u16 kCategoryReflectionProbe = 6;
inline constexpr u16 kCategoryGui = 7;
inline constexpr u16 kCategoryParticle = 8;
inline constexpr u16 kCategoryWorldUi = 9;

class CategoryRegistry
{
public:
    // Holds the ten built-in categories.
    CategoryRegistry() noexcept;

    // The id of a name already present (its entry unchanged), else a new id;
    // kInvalidCategory once 64 are held. The name is not copied: its text
    // must outlive the registry.
    u16 Register(StringView name, SortMode sort, PassAffinity affinity) noexcept;

    // FrontToBack, None and an empty name for ids not below Count().
    SortMode Sort(u16 id) const noexcept { return id < m_count ? m_entries[id].sort : SortMode::FrontToBack; }
    PassAffinity Affinity(u16 id) const noexcept { return id < m_count ? m_entries[id].affinity : PassAffinity::None; }
    StringView Name(u16 id) const noexcept { return id < m_count ? m_entries[id].name : StringView(); }
    u16 Count() const noexcept { return m_count; }

private:
    struct Entry
    {
        StringView name;
        SortMode sort = SortMode::FrontToBack;
        PassAffinity affinity = PassAffinity::None;
    };

    Entry m_entries[kMaxRenderCategories];
    u16 m_count = 0;
};

// The process's registry, made on first use from any thread. Registering
// belongs to start-up; queries may run on job threads.
CategoryRegistry& Categories() noexcept;

} // namespace foundation::render
