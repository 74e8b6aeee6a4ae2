// The hash map beside std::unordered_map and absl::flat_hash_map, and the
// array beside std::vector, on the same keys and sizes. Each map gets its
// library's usual hash (std::hash of an integer is the identity, which suits
// the node-based map; Abseil and the engine mix the bits).

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Text/String.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using namespace foundation::core;

std::vector<u64> const& Keys(usize count, u64 seed)
{
    static std::unordered_map<u64, std::vector<u64>> cache;
    std::vector<u64>& keys = cache[count * 31 + seed];
    if (keys.empty())
    {
        // Each seed starts 2^32 steps further along the splitmix sequence, so
        // the sets of two seeds never share a key. (Starting one step apart
        // made the "absent" keys the present ones shifted by one.)
        u64 state = ((seed << 32) + count) * 0x9e3779b97f4a7c15ull;
        for (usize i = 0; i < count; ++i)
        {
            // splitmix64: distinct, evenly spread keys.
            state += 0x9e3779b97f4a7c15ull;
            u64 z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            keys.push_back(z ^ (z >> 31));
        }
    }
    return keys;
}

std::vector<u64> const& PresentKeys(benchmark::State const& state)
{
    return Keys(static_cast<usize>(state.range(0)), 1);
}

std::vector<u64> const& AbsentKeys(benchmark::State const& state)
{
    return Keys(static_cast<usize>(state.range(0)), 2);
}

std::vector<std::string> const& TextKeys(usize count)
{
    static std::unordered_map<usize, std::vector<std::string>> cache;
    std::vector<std::string>& keys = cache[count];
    if (keys.empty())
    {
        for (u64 key : Keys(count, 3))
            keys.push_back("asset/" + std::to_string(key % 100000000u) + ".mesh");
    }
    return keys;
}

// One interface over the three maps, so that each case is written once.
struct EngineMap
{
    HashMap<u64, u64> map;
    void Insert(u64 key, u64 value) { map.InsertOrAssign(key, value); }
    u64 const* Find(u64 key) const { return map.Find(key); }
    void Erase(u64 key) { map.Remove(key); }
};

// std::unordered_map and absl::flat_hash_map share their interface.
template <typename Peer>
struct PeerMap
{
    Peer map;
    void Insert(u64 key, u64 value) { map.insert_or_assign(key, value); }
    u64 const* Find(u64 key) const
    {
        auto const found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    }
    void Erase(u64 key) { map.erase(key); }
};

using StdMap = PeerMap<std::unordered_map<u64, u64>>;
using AbseilMap = PeerMap<absl::flat_hash_map<u64, u64>>;

template <typename Map>
Map Built(std::vector<u64> const& keys)
{
    Map map;
    for (u64 key : keys)
        map.Insert(key, key);
    return map;
}

// From empty, so growth is part of the cost. At the larger size the engine's
// two arrays per rebuild make glibc trim and re-map the heap on every round,
// and the first touches of the new pages dominate on machines where page
// faults are dear; with trimming off the map builds in about the time of the
// Abseil map.
template <typename Map>
void MapInsert(benchmark::State& state)
{
    std::vector<u64> const& keys = PresentKeys(state);
    for (auto _ : state)
    {
        Map map;
        for (u64 key : keys)
            map.Insert(key, key);
        benchmark::DoNotOptimize(map.Find(keys[0]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

template <typename Map>
void MapFindHit(benchmark::State& state)
{
    std::vector<u64> const& keys = PresentKeys(state);
    Map const map = Built<Map>(keys);
    for (auto _ : state)
    {
        u64 sum = 0;
        for (u64 key : keys)
            sum += *map.Find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

template <typename Map>
void MapFindMiss(benchmark::State& state)
{
    std::vector<u64> const& keys = PresentKeys(state);
    std::vector<u64> const& absent = AbsentKeys(state);
    Map const map = Built<Map>(keys);
    for (auto _ : state)
    {
        usize misses = 0;
        for (u64 key : absent)
            misses += map.Find(key) == nullptr ? 1 : 0;
        benchmark::DoNotOptimize(misses);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * absent.size()));
}

template <typename Map>
void MapErase(benchmark::State& state)
{
    std::vector<u64> const& keys = PresentKeys(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        Map map = Built<Map>(keys);
        state.ResumeTiming();
        for (u64 key : keys)
            map.Erase(key);
        benchmark::DoNotOptimize(map.Find(keys[0]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// A map of steady size whose keys keep changing: removal, then insertion of
// a new key. For the engine's map this is the tombstone and rebuild path.
template <typename Map>
void MapChurn(benchmark::State& state)
{
    std::vector<u64> const& keys = PresentKeys(state);
    std::vector<u64> const& fresh = AbsentKeys(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        Map map = Built<Map>(keys);
        state.ResumeTiming();
        for (usize i = 0; i < keys.size(); ++i)
        {
            map.Erase(keys[i]);
            map.Insert(fresh[i], i);
        }
        benchmark::DoNotOptimize(map.Find(fresh[0]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void StringFindHit_Quoravel(benchmark::State& state)
{
    std::vector<std::string> const& texts = TextKeys(static_cast<usize>(state.range(0)));
    Array<String> keys;
    for (std::string const& text : texts)
        keys.PushBack(String(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size())));
    HashMap<String, u64> map;
    for (usize i = 0; i < keys.Size(); ++i)
        map.InsertOrAssign(keys[i], i);
    for (auto _ : state)
    {
        u64 sum = 0;
        for (String const& key : keys)
            sum += *map.Find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.Size()));
}

template <typename Map>
void StringFindHitPeer(benchmark::State& state)
{
    std::vector<std::string> const& keys = TextKeys(static_cast<usize>(state.range(0)));
    Map map;
    for (usize i = 0; i < keys.size(); ++i)
        map.insert_or_assign(keys[i], i);
    for (auto _ : state)
    {
        u64 sum = 0;
        for (std::string const& key : keys)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// The two arrays under one spelling, so that each case is written once.
template <typename T>
void Append(Array<T>& array, T value)
{
    array.PushBack(std::move(value));
}

template <typename T>
void Append(std::vector<T>& array, T value)
{
    array.push_back(std::move(value));
}

template <typename T>
usize Count(Array<T> const& array)
{
    return array.Size();
}

template <typename T>
usize Count(std::vector<T> const& array)
{
    return array.size();
}

template <typename Container>
void PushBack(benchmark::State& state)
{
    usize const count = static_cast<usize>(state.range(0));
    for (auto _ : state)
    {
        Container array;
        for (usize i = 0; i < count; ++i)
            Append(array, u64{i});
        benchmark::DoNotOptimize(&*array.begin());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Growth moves the elements: a non-trivial element shows the relocation cost.
template <typename Container>
void PushBackString(benchmark::State& state)
{
    usize const count = static_cast<usize>(state.range(0));
    for (auto _ : state)
    {
        Container array;
        for (usize i = 0; i < count; ++i)
            Append(array, std::string(8, 'x'));
        benchmark::DoNotOptimize(&*array.begin());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Indexed, as game code walks its arrays (the engine's index is checked),
// then by iterator.
template <typename Container>
void Iterate(benchmark::State& state)
{
    usize const count = static_cast<usize>(state.range(0));
    Container array;
    for (usize i = 0; i < count; ++i)
        Append(array, u64{i});
    for (auto _ : state)
    {
        u64 sum = 0;
        for (usize i = 0; i < Count(array); ++i)
            sum += array[i];
        for (u64 value : array)
            sum ^= value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count * 2));
}

#define QUORAVEL_MAP_CASE(Case, Function)                                                                              \
    BENCHMARK(Function<EngineMap>)->Name(#Case "/Quoravel")->Arg(1024)->Arg(65536);                                    \
    BENCHMARK(Function<StdMap>)->Name(#Case "/StdUnordered")->Arg(1024)->Arg(65536);                                   \
    BENCHMARK(Function<AbseilMap>)->Name(#Case "/AbseilFlat")->Arg(1024)->Arg(65536)

QUORAVEL_MAP_CASE(HashMapInsert, MapInsert);
QUORAVEL_MAP_CASE(HashMapFindHit, MapFindHit);
QUORAVEL_MAP_CASE(HashMapFindMiss, MapFindMiss);
QUORAVEL_MAP_CASE(HashMapErase, MapErase);
QUORAVEL_MAP_CASE(HashMapChurn, MapChurn);

BENCHMARK(StringFindHit_Quoravel)->Name("HashMapFindString/Quoravel")->Arg(1024)->Arg(65536);
BENCHMARK(StringFindHitPeer<std::unordered_map<std::string, u64>>)
    ->Name("HashMapFindString/StdUnordered")
    ->Arg(1024)
    ->Arg(65536);
BENCHMARK(StringFindHitPeer<absl::flat_hash_map<std::string, u64>>)
    ->Name("HashMapFindString/AbseilFlat")
    ->Arg(1024)
    ->Arg(65536);

#define QUORAVEL_ARRAY_CASE(Case, Function, Element)                                                                   \
    BENCHMARK(Function<Array<Element>>)->Name(#Case "/Quoravel")->Arg(1024)->Arg(65536);                               \
    BENCHMARK(Function<std::vector<Element>>)->Name(#Case "/StdVector")->Arg(1024)->Arg(65536)

QUORAVEL_ARRAY_CASE(ArrayPushBack, PushBack, u64);
QUORAVEL_ARRAY_CASE(ArrayPushBackString, PushBackString, std::string);
QUORAVEL_ARRAY_CASE(ArrayIterate, Iterate, u64);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
