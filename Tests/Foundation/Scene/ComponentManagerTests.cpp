/*
 * A TagManager and a std::map go through the same 4000 pseudo-random operations, and after each
 * one every lookup, the component count and the owner list must agree. A component marked as
 * leaving is hidden from lookups but still counted and still listed with its owner until it is
 * removed. The generator starts from a fixed state, so a failing step number can be reproduced.
 */
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Support/TestComponents.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace foundation::scene
{
namespace
{

using testing::TagManager;

// Random adds, removals and leaving marks against a plain map of what each
// handle should show, over entity indices near zero, far apart, and past any
// scene's size.
TEST(ComponentManager, LookupsMatchAModelUnderAddsRemovalsAndLeaving)
{
    // 4194303 and 4194304 sit on either side of a power of two, and the last index is one below
    // the largest u32.
    u32 const indices[] = {0u, 1u, 2u, 3u, 7u, 40u, 5000u, (1u << 22) - 1, 1u << 22, 0xFFFFFFFEu};
    constexpr usize kIndexCount = sizeof(indices) / sizeof(indices[0]);
    TagManager tags;
    struct Entry
    {
        u32 generation;
        core::i32 value;
        bool leaving;
    };
    std::map<u32, Entry> model;
    u64 state = 0x9E3779B97F4A7C15ull;
    auto next = [&state](u32 bound)
    {
        // Unsigned overflow wraps by definition, so the sequence is the same everywhere. The shift
        // drops the low bits, which repeat soonest in this kind of generator; bound must not be 0.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<u32>((state >> 33) % bound);
    };
    for (int step = 0; step < 4000; ++step)
    {
        u32 const index = indices[next(kIndexCount)];
        auto const found = model.find(index);
        // An index keeps one generation while it has a component, as a
        // scene's destroyed entity loses its components.
        u32 const generation = found != model.end() ? found->second.generation : 1 + next(3);
        // New generations are 1 to 3, the same range the probes below cover.
        EntityHandle const entity{index, generation};
        // Two draws in five add, one removes, one marks, and the last sweeps only one time in
        // eight, so leaving components pile up for about 40 steps between sweeps.
        switch (next(5))
        {
        case 0:
        case 1:
            // Add is skipped for a component that is present and not leaving. Adding over a
            // leaving one must bring it back with the new value and no mark.
            if (found == model.end() || found->second.leaving)
            {
                core::i32 const value = static_cast<core::i32>(next(1000));
                tags.Add(entity).value = value;
                model[index] = {generation, value, false};
            }
            break;
        case 2:
            // Also called when the entity has no component, which must change nothing.
            tags.RemoveComponent(entity);
            model.erase(index);
            break;
        case 3:
            // Marking a component that is already leaving still returns true, as the model keeps
            // its entry.
            EXPECT_EQ(tags.MarkLeaving(entity), found != model.end());
            if (found != model.end())
                found->second.leaving = true;
            break;
        default:
            if (next(8) == 0)
            {
                tags.RemoveLeaving();
                for (auto it = model.begin(); it != model.end();)
                    it = it->second.leaving ? model.erase(it) : std::next(it);
            }
            break;
        }
        // Thirty handles are tried per step, so a handle with the right index but a stale
        // generation must find nothing.
        for (u32 probe : indices)
        {
            auto const expected = model.find(probe);
            for (u32 g = 1; g <= 3; ++g)
            {
                EntityHandle const handle{probe, g};
                bool const shows =
                    expected != model.end() && expected->second.generation == g && !expected->second.leaving;
                ASSERT_EQ(tags.HasComponent(handle), shows) << "step " << step << " index " << probe << " gen " << g;
                testing::Tag const* tag = tags.Get(handle);
                ASSERT_EQ(tag != nullptr, shows);
                if (shows)
                {
                    ASSERT_EQ(tag->value, expected->second.value);
                }
            }
        }
        ASSERT_EQ(tags.ComponentCount(), model.size());
        // Sets make the comparison independent of the order in which owners are listed.
        std::set<std::pair<u32, u32>> owners;
        for (EntityHandle owner : tags.OwnerHandles())
            owners.insert({owner.index, owner.generation});
        std::set<std::pair<u32, u32>> expectedOwners;
        for (auto const& [index, entry] : model)
            expectedOwners.insert({index, entry.generation});
        ASSERT_EQ(owners, expectedOwners) << "step " << step;
    }
    EXPECT_FALSE(tags.HasComponent(kInvalidEntity));
}

} // namespace
} // namespace foundation::scene
