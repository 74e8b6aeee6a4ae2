#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Every key has home slot 0, so all of them share one probe chain.
struct SameHome
{
    u64 operator()(int) const noexcept { return 0; }
};

// The key is its own home slot (below the capacity).
struct KeyIsHome
{
    u64 operator()(int key) const noexcept { return static_cast<u64>(key); }
};

// Keys from kClusterBase up share one home slot, and their top hash bits take
// only three values: their chain is long, crosses 8-slot boundaries and mixes
// keys whose hashes differ only in the home bits. The other keys spread out.
constexpr int kClusterBase = 1000000;
struct Clustered
{
    u64 home;
    u64 operator()(int key) const noexcept
    {
        if (key < kClusterBase)
            return Fmix64(static_cast<u64>(key));
        return (static_cast<u64>(key % 3) << 57) | home;
    }
};
// A 131072-slot table of 16-byte entries (2 MiB), larger than the caches
// close to a core, where a faster probe would most likely differ from the
// slot-by-slot one.
constexpr int kLargeCount = 70000;
constexpr usize kLargeCapacity = 131072;
struct ClusterMid : Clustered
{
    ClusterMid() : Clustered{1000} {}
};
// Home three slots before the end: the chain wraps to slot 0.
struct ClusterAtWrap : Clustered
{
    ClusterAtWrap() : Clustered{kLargeCapacity - 3} {}
};

template <typename Map>
void CheckClusteredTable()
{
    Map map;
    for (int i = 0; i < kLargeCount; ++i)
        map.InsertNew(i, i);
    static_assert(sizeof(typename Map::Entry) == 16);
    for (int i = 0; i < 40; ++i)
        map.InsertNew(kClusterBase + i, i);
    ASSERT_EQ(map.Capacity(), kLargeCapacity);
    for (int i = 0; i < 40; i += 4)
        ASSERT_TRUE(map.Remove(kClusterBase + i));
    for (int i = 0; i < 40; ++i)
    {
        i64 const* value = map.Find(kClusterBase + i);
        if (i % 4 == 0)
        {
            EXPECT_EQ(value, nullptr) << i;
            continue;
        }
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
    // Same home and bits as cluster members, but absent: the probe must pass
    // every candidate and stop at the chain's end.
    for (int i = 40; i < 60; ++i)
        EXPECT_EQ(map.Find(kClusterBase + i), nullptr) << i;
    for (int i = 0; i < kLargeCount; i += 97)
        ASSERT_NE(map.Find(i), nullptr) << i;
    // A tombstone of the chain is taken again, and still found after.
    map.InsertOrAssign(kClusterBase + 100, 100);
    EXPECT_EQ(*map.Find(kClusterBase + 100), 100);
    EXPECT_EQ(*map.Find(kClusterBase + 39), 39);
}

std::string LongValue(int i)
{
    return "value " + std::to_string(i) + " long enough to be kept on the heap";
}

TEST(HashFunctions, IntegersAndPointersUseTheMurmurFinalizer)
{
    EXPECT_EQ(Fmix64(0), 0u);
    EXPECT_EQ(Fmix64(1), 0xb456bcfc34c2cb2cull);
    EXPECT_EQ(Hash<int>{}(42), 0x810879608e4259ccull);
    EXPECT_EQ(Hash<u8>{}(1), 0xb456bcfc34c2cb2cull);
    EXPECT_EQ(Hash<u64>{}(~u64(0)), 0x64b5720b4b825f21ull);
    int object = 0;
    EXPECT_EQ(Hash<int*>{}(&object), Fmix64(reinterpret_cast<std::uintptr_t>(&object)));
}

TEST(HashFunctions, SignedKeysAreSignExtended)
{
    EXPECT_EQ(Hash<int>{}(-1), 0x64b5720b4b825f21ull);
    EXPECT_EQ(Hash<i8>{}(-1), Hash<i64>{}(-1));
    EXPECT_EQ(Hash<unsigned>{}(0xFFFFFFFFu), 0xcc71ecda2aa8bcc6ull);
    EXPECT_NE(Hash<int>{}(-1), Hash<unsigned>{}(0xFFFFFFFFu));
}

TEST(HashFunctions, Fnv1aChainsPiecesAsOneBlock)
{
    EXPECT_EQ(Fnv1a64("", 0), kFnv1a64OffsetBasis);
    EXPECT_EQ(Fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("::", 2), 0x081e0e07b4d9f795ull);
    u64 state = Fnv1a64("rtti::core", 10);
    state = Fnv1a64("::", 2, state);
    EXPECT_EQ(Fnv1a64("Float2", 6, state), 0x816659383ac0f62bull);
}

TEST(HashFunctions, WordHashSeesEveryByteAndTheLength)
{
    // Each length reads its bytes through a different mix of whole words,
    // overlapping tails and single bytes: a byte left out shows as a
    // collision with its changed twin, a length left out as one with the
    // same bytes one shorter.
    unsigned char text[41] = {};
    for (usize i = 0; i < sizeof(text); ++i)
        text[i] = static_cast<unsigned char>('a' + i % 26);
    for (usize size = 0; size <= 40; ++size)
    {
        u64 const hash = WordHash64(text, size);
        EXPECT_NE(hash, WordHash64(text, size + 1)) << size;
        for (usize at = 0; at < size; ++at)
        {
            text[at] ^= 0x20;
            EXPECT_NE(WordHash64(text, size), hash) << size << " byte " << at;
            text[at] ^= 0x20;
        }
        EXPECT_EQ(WordHash64(text, size), hash) << size;
    }
}

TEST(HashMapGrowth, FirstInsertionMakesSixteenSlotsAndTheTwelfthThirtyTwo)
{
    CountingAllocator allocator;
    HashMap<int, int> map(allocator);
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(allocator.allocations, 0);
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_EQ(map.FindIndex(1), (HashMap<int, int>::kNotFound));
    EXPECT_FALSE(map.Remove(1));

    map.InsertOrAssign(0, 0);
    EXPECT_EQ(map.Capacity(), 16u);
    EXPECT_EQ(allocator.allocations, 2) << "entries and states";
    for (int i = 1; i < 11; ++i)
        map.InsertOrAssign(i, i);
    EXPECT_EQ(map.Capacity(), 16u);
    map.InsertOrAssign(11, 11);
    EXPECT_EQ(map.Capacity(), 32u);
    EXPECT_EQ(map.Size(), 12u);
    EXPECT_EQ(allocator.live, 2) << "the old arrays are freed";
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(map.Find(i), nullptr) << i;
}

// Room reserved for a count takes that many entries in all without growing,
// whatever the map held before; room a map has already is kept.
TEST(HashMapGrowth, ReservedRoomTakesItsCountWithoutGrowing)
{
    struct Case
    {
        int before;
        int count;
        usize capacity;
        int allocations;
    };
    Case const cases[] = {
        {0, 0, 0, 0},     {0, 1, 16, 2},  {0, 11, 16, 2}, {0, 12, 32, 2},  {0, 20, 32, 2},
        {0, 100, 256, 2}, {5, 11, 16, 2}, {5, 20, 32, 4}, {20, 10, 32, 4}, {11, 12, 32, 4},
    };
    for (Case const& c : cases)
    {
        CountingAllocator allocator;
        HashMap<int, int> map(allocator);
        for (int i = 0; i < c.before; ++i)
            map.InsertNew(i, i);
        map.Reserve(static_cast<usize>(c.count));
        EXPECT_EQ(map.Capacity(), c.capacity) << c.before << " then " << c.count;
        for (int i = c.before; i < c.count; ++i)
            map.InsertNew(i, i);
        EXPECT_EQ(map.Capacity(), c.capacity) << c.before << " then " << c.count << ": nothing grew";
        EXPECT_EQ(allocator.allocations, c.allocations) << c.before << " then " << c.count;
        int const size = c.before > c.count ? c.before : c.count;
        ASSERT_EQ(map.Size(), static_cast<usize>(size));
        for (int i = 0; i < size; ++i)
        {
            int const* value = map.Find(i);
            ASSERT_NE(value, nullptr) << c.before << " then " << c.count << ": " << i;
            EXPECT_EQ(*value, i);
        }
    }
}

TEST(HashMapGrowth, MapFullOfTombstonesIsRebuiltAtItsSizeWithoutThem)
{
    // Eleven slots are the most a 16-slot map ever has in use: here 2 live
    // entries and 9 tombstones.
    HashMap<int, int> map;
    for (int i = 0; i < 11; ++i)
        map.InsertOrAssign(i, i);
    for (int i = 2; i < 11; ++i)
        ASSERT_TRUE(map.Remove(i));
    ASSERT_EQ(map.Capacity(), 16u);
    ASSERT_EQ(map.Size(), 2u);
    ASSERT_EQ(map.TombstoneCount(), 9u);

    map.InsertOrAssign(100, 100);
    EXPECT_EQ(map.Capacity(), 16u);
    EXPECT_EQ(map.TombstoneCount(), 0u);
    EXPECT_EQ(map.Size(), 3u);
    for (int key : {0, 1, 100})
        ASSERT_NE(map.Find(key), nullptr) << key;
    for (int i = 2; i < 11; ++i)
        EXPECT_EQ(map.Find(i), nullptr) << i;
}

TEST(HashMapGrowth, RebuiltSizeFollowsTheLiveCount)
{
    HashMap<int, int> map;
    for (int i = 0; i < 1000; ++i)
        map.InsertOrAssign(i, i);
    // 2 * 767 + 2 rounds up to 2048 when the 768th entry arrives at 1024.
    EXPECT_EQ(map.Capacity(), 2048u);
    for (int i = 0; i < 1000; ++i)
    {
        int const* value = map.Find(i);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}

TEST(HashMapGrowth, EntriesSurviveRehashesIntact)
{
    HashMap<int, std::string> map;
    for (int i = 0; i < 300; ++i)
        map.InsertNew(i, LongValue(i));
    for (int i = 0; i < 300; i += 3)
        map.Remove(i);
    for (int i = 300; i < 600; ++i)
        map.InsertOrAssign(i, LongValue(i));
    for (int i = 0; i < 600; ++i)
    {
        std::string const* value = map.Find(i);
        if (i < 300 && i % 3 == 0)
        {
            EXPECT_EQ(value, nullptr) << i;
            continue;
        }
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, LongValue(i));
    }
}

TEST(HashMapLookup, InsertOrAssignAssignsAnExistingKey)
{
    HashMap<int, std::string> map;
    map.InsertOrAssign(7, "first");
    std::string& value = map.InsertOrAssign(7, "second");
    EXPECT_EQ(value, "second");
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(&value, map.Find(7));
}

TEST(HashMapLookup, RemoveOfAnAbsentKeyChangesNothing)
{
    HashMap<int, int> map;
    map.InsertOrAssign(1, 1);
    map.InsertOrAssign(2, 2);
    EXPECT_FALSE(map.Remove(3));
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map.TombstoneCount(), 0u);
    EXPECT_TRUE(map.Remove(2));
    EXPECT_FALSE(map.Remove(2));
    EXPECT_EQ(map.TombstoneCount(), 1u);
}

TEST(HashMapLookup, TombstoneDoesNotEndTheProbeChain)
{
    HashMap<int, int, SameHome> map;
    for (int key : {10, 20, 30, 40})
        map.InsertOrAssign(key, key);
    ASSERT_TRUE(map.Remove(20));
    EXPECT_EQ(map.Find(20), nullptr);
    for (int key : {10, 30, 40})
    {
        ASSERT_NE(map.Find(key), nullptr) << key;
        EXPECT_EQ(*map.Find(key), key);
    }
    ASSERT_TRUE(map.Remove(10));
    EXPECT_NE(map.Find(40), nullptr);
}

TEST(HashMapLookup, InsertionReusesTheFirstTombstoneOfTheChain)
{
    HashMap<int, int, SameHome> map;
    for (int key : {10, 20, 30})
        map.InsertOrAssign(key, key);
    usize const slotOf20 = map.FindIndex(20);
    map.Remove(20);
    ASSERT_EQ(map.TombstoneCount(), 1u);
    map.InsertOrAssign(50, 50);
    EXPECT_EQ(map.TombstoneCount(), 0u);
    EXPECT_EQ(map.FindIndex(50), slotOf20);
    // Assigning to a key further down the chain must not take the tombstone.
    map.Remove(10);
    map.InsertOrAssign(30, 31);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(*map.Find(30), 31);
}

TEST(HashMapLookup, ProbeWrapsFromTheLastSlotToTheFirst)
{
    HashMap<int, int, KeyIsHome> map;
    map.InsertOrAssign(15, 1);
    map.InsertOrAssign(31, 2); // home 15 as well, wraps to slot 0
    map.InsertOrAssign(47, 3); // slot 1
    EXPECT_EQ(map.FindIndex(15), 15u);
    EXPECT_EQ(map.FindIndex(31), 0u);
    EXPECT_EQ(map.FindIndex(47), 1u);
    map.Remove(31);
    EXPECT_EQ(*map.Find(47), 3);
}

TEST(HashMapLookup, LargeTableFindsEveryKeyAndNoAbsentOne)
{
    HashMap<int, i64> map;
    for (int i = 0; i < kLargeCount; ++i)
        map.InsertOrAssign(i, i * 2);
    ASSERT_EQ(map.Capacity(), kLargeCapacity);
    for (int i = 0; i < kLargeCount; i += 3)
        ASSERT_TRUE(map.Remove(i));
    for (int i = 0; i < kLargeCount; ++i)
    {
        i64 const* value = map.Find(i);
        if (i % 3 == 0)
        {
            ASSERT_EQ(value, nullptr) << i;
            continue;
        }
        ASSERT_NE(value, nullptr) << i;
        ASSERT_EQ(*value, i * 2);
    }
    for (int i = kLargeCount; i < 2 * kLargeCount; ++i)
        ASSERT_EQ(map.Find(i), nullptr) << i;
    for (int i = 0; i < kLargeCount; i += 3)
        map.InsertOrAssign(i, -i);
    for (int i = 0; i < kLargeCount; i += 3)
        ASSERT_EQ(*map.Find(i), -i) << i;
}

TEST(HashMapLookup, LargeTableChainAcrossGroupsWithLookalikes)
{
    CheckClusteredTable<HashMap<int, i64, ClusterMid>>();
}

TEST(HashMapLookup, LargeTableChainWrapsFromTheLastGroup)
{
    CheckClusteredTable<HashMap<int, i64, ClusterAtWrap>>();
    HashMap<int, i64, ClusterAtWrap> map;
    for (int i = 0; i < kLargeCount; ++i)
        map.InsertNew(i, i);
    for (int i = 0; i < 12; ++i)
        map.InsertNew(kClusterBase + i, i);
    // The chain starts three slots before the end; the last members sit at
    // the start of the table.
    usize wrapped = 0;
    for (int i = 0; i < 12; ++i)
        wrapped += map.FindIndex(kClusterBase + i) < 16 ? 1 : 0;
    EXPECT_GT(wrapped, 0u);
}

TEST(HashMapLookup, PointerKeysCompareByAddressNotText)
{
    char const first[] = "same";
    char const second[] = "same";
    HashMap<char const*, int> map;
    map.InsertOrAssign(first, 1);
    map.InsertOrAssign(second, 2);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(*map.Find(first), 1);
    EXPECT_EQ(*map.Find(second), 2);
}

TEST(HashMapLookup, KeyTakenFromInsideTheMapSurvivesGrowth)
{
    // The values are keys that are not yet in the map; inserting one of them
    // while growth is due moves the entry that holds it.
    HashMap<int, int> map;
    for (int i = 0; i < 11; ++i)
        map.InsertOrAssign(i, 1000 + i);
    int const& key = *map.Find(5);
    map.InsertOrAssign(key, 7);
    EXPECT_EQ(map.Capacity(), 32u);
    ASSERT_NE(map.Find(1005), nullptr);
    EXPECT_EQ(*map.Find(1005), 7);
}

TEST(HashMapIteration, VisitsEveryLiveEntryOnceInSlotOrder)
{
    HashMap<int, int, KeyIsHome> map;
    for (int key : {9, 3, 12, 5})
        map.InsertOrAssign(key, key * 10);
    map.Remove(12);
    std::vector<int> keys;
    for (auto& entry : map)
    {
        keys.push_back(entry.key);
        EXPECT_EQ(entry.value, entry.key * 10);
    }
    EXPECT_EQ(keys, (std::vector<int>{3, 5, 9}));

    HashMap<int, int, KeyIsHome> const& constMap = map;
    usize visited = 0;
    for (auto const& entry : constMap)
        visited += entry.key > 0 ? 1 : 0;
    EXPECT_EQ(visited, 3u);
}

TEST(HashMapIteration, RemovingTheCurrentEntryIsSafe)
{
    HashMap<int, std::string> map;
    for (int i = 0; i < 100; ++i)
        map.InsertOrAssign(i, LongValue(i));
    std::set<int> seen;
    for (auto& entry : map)
    {
        seen.insert(entry.key);
        if (entry.key % 2 == 0)
            map.Remove(entry.key);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(map.Size(), 50u);
    for (auto& entry : map)
        EXPECT_EQ(entry.key % 2, 1);
}

TEST(HashMapIteration, EmptyMapHasNoEntries)
{
    HashMap<int, int> map;
    EXPECT_TRUE(map.begin() == map.end());
    map.InsertOrAssign(1, 1);
    map.Remove(1);
    EXPECT_TRUE(map.begin() == map.end());
}

TEST(HashMapLifetime, ClearKeepsStorageAndDestroyFreesIt)
{
    CountingAllocator allocator;
    HashMap<int, std::string> map(allocator);
    for (int i = 0; i < 20; ++i)
        map.InsertOrAssign(i, LongValue(i));
    map.Remove(3);
    usize const capacity = map.Capacity();
    int const allocations = allocator.allocations;
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.TombstoneCount(), 0u);
    EXPECT_EQ(map.Capacity(), capacity);
    EXPECT_EQ(map.Find(4), nullptr);
    map.InsertOrAssign(4, "again");
    EXPECT_EQ(allocator.allocations, allocations);
    map.Destroy();
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(allocator.live, 0);
    map.InsertOrAssign(5, "after destroy");
    EXPECT_EQ(*map.Find(5), "after destroy");
}

TEST(HashMapLifetime, MoveAssignmentTakesEverythingAndLeavesTheSourceEmpty)
{
    CountingAllocator first;
    CountingAllocator second;
    HashMap<int, std::string> source(first);
    source.InsertOrAssign(1, LongValue(1));
    source.InsertOrAssign(2, LongValue(2));
    source.Remove(2);
    HashMap<int, std::string> target(second);
    target.InsertOrAssign(9, LongValue(9));

    target = std::move(source);
    EXPECT_EQ(second.live, 0);
    EXPECT_EQ(&target.GetAllocator(), &first);
    EXPECT_EQ(target.Size(), 1u);
    EXPECT_EQ(target.TombstoneCount(), 1u);
    EXPECT_EQ(*target.Find(1), LongValue(1));
    EXPECT_EQ(target.Find(9), nullptr);

    EXPECT_EQ(source.Capacity(), 0u);
    EXPECT_EQ(source.Size(), 0u);
    EXPECT_EQ(source.TombstoneCount(), 0u);
    EXPECT_EQ(&source.GetAllocator(), &first);
    source.InsertOrAssign(3, "reused");
    EXPECT_EQ(*source.Find(3), "reused");
}

// A node that holds its children by key: moving one node's children into
// the map that holds that node hands the map an argument that lives in one
// of the entries the assignment ends.
struct KeyedNode
{
    std::string text;
    HashMap<int, KeyedNode> children;
};

std::map<int, std::string> Texts(HashMap<int, KeyedNode> const& nodes)
{
    std::map<int, std::string> texts;
    for (auto const& entry : nodes)
        texts.emplace(entry.key, entry.value.text);
    return texts;
}

TEST(HashMapLifetime, MoveAssignmentFromInsideAnOwnEntryTakesItsEntries)
{
    struct Case
    {
        int size;   // entries of the root
        int from;   // the key whose children are moved into the root
        int nested; // its children
    };
    Case const cases[] = {{1, 0, 0}, {1, 0, 3}, {11, 5, 12}, {12, 11, 11}, {40, 17, 2}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " from " << c.from << " nested " << c.nested);
        HashMap<int, KeyedNode> root;
        for (int i = 0; i < c.size; ++i)
        {
            KeyedNode& node = root.InsertOrAssign(i, KeyedNode{LongValue(i), {}});
            for (int j = 0; j < (i == c.from ? c.nested : 1); ++j)
                node.children.InsertOrAssign(j, KeyedNode{LongValue(100 * (i + 1) + j), {}});
        }
        // The outside reference: the children's texts read before the move.
        std::map<int, std::string> const expected = Texts(root.Find(c.from)->children);
        root = std::move(root.Find(c.from)->children);
        EXPECT_EQ(Texts(root), expected);
        EXPECT_EQ(root.Size(), expected.size());
    }
}

TEST(HashMapMisuse, FailedFirstAllocationReportsAndLeavesTheMapEmpty)
{
    CountingAllocator allocator;
    HashMap<int, int> map(allocator);
    allocator.failNext = true;
    ScopedAssertCapture capture;
    map.InsertOrAssign(1, 1) = 5;
    EXPECT_EQ(capture.Count(), 1);
    EXPECT_EQ(capture.Last().expression, "m_entries != nullptr && m_states != nullptr");
    EXPECT_EQ(capture.Last().message, "HashMap allocation failed");
    EXPECT_EQ(capture.Last().function, "Rehash");
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(1), nullptr);
}

TEST(HashMapMisuse, FailedGrowthKeepsTheOldArraysUsableUntilOneSlotIsLeft)
{
    CountingAllocator allocator;
    HashMap<int, int> map(allocator);
    for (int i = 0; i < 11; ++i)
        map.InsertOrAssign(i, i);
    allocator.failNext = true;
    ScopedAssertCapture capture;
    for (int i = 11; i < 20; ++i)
        map.InsertOrAssign(i, i);
    EXPECT_EQ(capture.Count(), 9);
    EXPECT_EQ(map.Capacity(), 16u);
    EXPECT_EQ(map.Size(), 15u) << "one slot stays empty so that every probe ends";
    for (int i = 0; i < 15; ++i)
        EXPECT_NE(map.Find(i), nullptr) << i;
    EXPECT_EQ(map.Find(19), nullptr);
    EXPECT_EQ(allocator.live, 2);
}

// FindOrInsert against what it stands for, Find and then InsertOrAssign of
// an absent key: the same values, the same slots (so the same iteration
// order), the same growth; a present key keeps its value.
TEST(HashMapFindOrInsert, PlacesAsFindThenInsertOrAssignAndLeavesPresentKeys)
{
    struct Case
    {
        char const* title;
        int keys;
        int removeEvery; // 0: none removed
        int again;       // keys asked for a second time
    };
    Case const cases[] = {
        {"into an empty map", 1, 0, 1},
        {"through several growths", 300, 0, 300},
        {"over tombstones", 200, 3, 200},
        {"keys that collide in the low bits", 64, 0, 64},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.title);
        HashMap<u64, int> reference;
        HashMap<u64, int> tested;
        // Multiples of 1024 share their home slot in any table this size.
        auto const key = [&](int i) { return c.title[0] == 'k' ? u64(i) * 1024u : u64(i) * 7919u + 3u; };
        for (int i = 0; i < c.keys; ++i)
        {
            if (reference.Find(key(i)) == nullptr)
                reference.InsertOrAssign(key(i), i);
            bool inserted = false;
            int& value = tested.FindOrInsert(key(i), i, inserted);
            EXPECT_TRUE(inserted) << i;
            EXPECT_EQ(value, i);
            if (c.removeEvery != 0 && i % c.removeEvery == 0)
            {
                reference.Remove(key(i / 2));
                tested.Remove(key(i / 2));
            }
        }
        for (int i = 0; i < c.again; ++i)
        {
            bool const present = reference.Find(key(i)) != nullptr;
            if (!present)
                reference.InsertOrAssign(key(i), -i);
            bool inserted = true;
            int& value = tested.FindOrInsert(key(i), -i, inserted);
            EXPECT_EQ(inserted, !present) << i;
            EXPECT_EQ(value, *reference.Find(key(i))) << i;
        }
        ASSERT_EQ(tested.Size(), reference.Size());
        EXPECT_EQ(tested.Capacity(), reference.Capacity());
        EXPECT_EQ(tested.TombstoneCount(), reference.TombstoneCount());
        std::vector<std::pair<u64, int>> inReference;
        std::vector<std::pair<u64, int>> inTested;
        for (auto const& entry : reference)
            inReference.emplace_back(entry.key, entry.value);
        for (auto const& entry : tested)
            inTested.emplace_back(entry.key, entry.value);
        EXPECT_EQ(inTested, inReference);
    }
}

} // namespace
} // namespace foundation::core
