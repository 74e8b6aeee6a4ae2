/*
 * Checks the category registry's contract: ten built-in entries with fixed ids, first registration
 * wins, and a hard limit of 64 names. The first test reads the registry returned by Categories(),
 * while the other two fill local ones, so their exact counts and ids depend only on their own
 * calls. Ids are handed out in registration order, continuing at 10 after the built-ins.
 */
#include "Foundation/Render/Frame/Categories.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

// Copies by explicit size, so the view needs no terminating zero; the cast only reinterprets UTF-8
// bytes as char.
std::string Text(StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

TEST(CategoryRegistry, BuiltInCategoriesHaveFixedIdsSortModesAndPasses)
{
    struct Row
    {
        u16 id;
        char const* name;
        SortMode sort;
        PassAffinity affinity;
    };
    Row const rows[] = {
        {kCategoryOpaque, "Opaque", SortMode::FrontToBack, PassAffinity::Forward},
        {kCategoryMasked, "Masked", SortMode::FrontToBack, PassAffinity::Forward},
        {kCategoryTransparent, "Transparent", SortMode::BackToFront, PassAffinity::Transparent},
        {kCategorySky, "Sky", SortMode::FrontToBack, PassAffinity::None},
        {kCategoryDecal, "Decal", SortMode::FrontToBack, PassAffinity::None},
        {kCategoryLight, "Light", SortMode::FrontToBack, PassAffinity::None},
        {kCategoryReflectionProbe, "ReflectionProbe", SortMode::FrontToBack, PassAffinity::None},
        {kCategoryGui, "GUI", SortMode::BackToFront, PassAffinity::Transparent},
        {kCategoryParticle, "Particle", SortMode::BackToFront, PassAffinity::Transparent},
        {kCategoryWorldUi, "WorldUI", SortMode::BackToFront, PassAffinity::PostTonemapUI},
    };
    CategoryRegistry const& registry = Categories();
    // A lower bound, because names registered elsewhere would also count here; a fresh registry
    // holds exactly ten.
    EXPECT_GE(registry.Count(), 10);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Text(registry.Name(row.id)), row.name);
        EXPECT_EQ(registry.Sort(row.id), row.sort);
        EXPECT_EQ(registry.Affinity(row.id), row.affinity);
    }
}

TEST(CategoryRegistry, RegisteringAKnownNameKeepsItsIdAndEntry)
{
    CategoryRegistry registry;
    // The sort mode and affinity differ from the built-in entry on purpose, so an overwrite would
    // show in the next two checks.
    EXPECT_EQ(registry.Register(u8"Opaque", SortMode::BackToFront, PassAffinity::None), 0);
    EXPECT_EQ(registry.Sort(0), SortMode::FrontToBack);
    EXPECT_EQ(registry.Affinity(0), PassAffinity::Forward);
    EXPECT_EQ(registry.Count(), 10);

    u16 const terrain = registry.Register(u8"Terrain", SortMode::FrontToBack, PassAffinity::Forward);
    EXPECT_EQ(terrain, 10);
    EXPECT_EQ(registry.Register(u8"Terrain", SortMode::BackToFront, PassAffinity::None), terrain);
    EXPECT_EQ(registry.Affinity(terrain), PassAffinity::Forward);
    EXPECT_EQ(registry.Count(), 11);
}

TEST(CategoryRegistry, TheSixtyFifthNameIsRefusedAndUnknownIdsReadAsDefaults)
{
    CategoryRegistry registry;
    // Views of these texts are kept; they must outlive the registry.
    std::vector<std::string> names;
    // All names are built before the first Register call: growing the vector later could move
    // short strings' characters and leave the kept views dangling. From a count of 10 this adds 54
    // names, Feature10 to Feature63.
    for (int i = registry.Count(); i < 64; ++i)
        names.push_back("Feature" + std::to_string(i));
    names.push_back("OneTooMany");
    u16 last = 0;
    // Stops before the last name, so the 54 registrations take ids 10 to 63 and fill the registry.
    for (usize i = 0; i + 1 < names.size(); ++i)
        last = registry.Register(StringView(reinterpret_cast<char8_t const*>(names[i].data()), names[i].size()),
                                 SortMode::BackToFront, PassAffinity::Transparent);
    EXPECT_EQ(last, 63);
    EXPECT_EQ(registry.Count(), 64);
    std::string const& extra = names.back();
    EXPECT_EQ(registry.Register(StringView(reinterpret_cast<char8_t const*>(extra.data()), extra.size()),
                                SortMode::BackToFront, PassAffinity::Transparent),
              kInvalidCategory);
    // The invalid id is one past the last usable id, 63, so it also reads as an unknown category
    // below.
    EXPECT_EQ(kInvalidCategory, 64);
    EXPECT_EQ(registry.Count(), 64);

    for (u16 const id : {u16(64), u16(200), u16(0xFFFF)})
    {
        EXPECT_EQ(registry.Sort(id), SortMode::FrontToBack);
        EXPECT_EQ(registry.Affinity(id), PassAffinity::None);
        EXPECT_TRUE(registry.Name(id).IsEmpty());
    }
}

} // namespace
} // namespace foundation::render
