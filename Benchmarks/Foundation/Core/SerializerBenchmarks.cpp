// Binary serializer throughput on a few megabytes of mixed values, beside a
// plain memcpy of the same bytes. "memcpyRatio" is the serializer's time per
// document over memcpy's time for the same number of bytes. The framed
// variants hold the whole document in one framed region, which costs a
// memory stream grown from empty and one more copy of every byte.

#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation::core;

// One record mixes fixed-size scalars, a Guid, text and an array, so a document exercises each of
// those paths of the serializer.
struct Entry
{
    u32 id = 0;
    f32 weight = 0;
    i64 stamp = 0;
    bool active = false;
    Guid owner;
    BasicString<char8_t> name;
    Array<f32> samples;

    // Serves both writing and reading: the serializer's mode decides whether fields are sources or
    // targets. The order of the calls is the order of the values in the stream, so a change here
    // affects both directions at once. Each kind tag has to match the type of the field whose
    // address goes with it.
    void Serialize(ISerializer& serializer)
    {
        serializer.Key("id");
        serializer.Scalar(&id, ScalarKind::U32);
        serializer.Key("weight");
        serializer.Scalar(&weight, ScalarKind::F32);
        serializer.Key("stamp");
        serializer.Scalar(&stamp, ScalarKind::I64);
        serializer.Key("active");
        serializer.Scalar(&active, ScalarKind::Bool);
        serializer.Key("owner");
        serializer.GuidValue(owner);
        serializer.Key("name");
        serializer.Text(name);
        serializer.Key("samples");
        // The qualified name is needed: inside this member an unqualified Serialize would find the
        // member itself and hide the namespace's function for arrays.
        foundation::core::Serialize(serializer, samples);
    }
};

// About 4 MB once written.
Array<Entry> MakeDocument()
{
    // The 32 samples alone take 128 bytes an entry, about 3 MB over all the entries.
    constexpr u32 kEntries = 24000;
    Array<Entry> entries;
    entries.Reserve(kEntries);
    for (u32 index = 0; index < kEntries; ++index)
    {
        Entry& entry = entries.PushBack(Entry{});
        entry.id = index;
        entry.weight = static_cast<f32>(index) * 0.5f;
        // Widened before multiplying, because the product passes 32 bits: the last entry gives
        // 23999 * 1000003 = 23,999,071,997.
        entry.stamp = static_cast<i64>(index) * 1000003;
        entry.active = (index & 1) != 0;
        // The multiplication is done in 64 bits and wraps. Entry 0 gets 0 and all ones, so its two
        // halves are not both zero.
        entry.owner = Guid(index * 0x9E3779B97F4A7C15ull, ~static_cast<u64>(index));
        entry.name = BasicString<char8_t>(index % 3 == 0 ? u8"short" : u8"a name that lives on the heap");
        for (u32 sample = 0; sample < 32; ++sample)
            entry.samples.PushBack(static_cast<f32>(sample + index));
    }
    return entries;
}

// Makes a fresh serializer per document, so no writer state carries over between passes. A
// document written framed has to be read framed as well. The entries are not const because the
// same Serialize also fills them when reading.
void WriteDocument(IStream& stream, Array<Entry>& entries, bool framed)
{
    BinarySerializer writer(stream, SerializeMode::Write);
    if (framed)
        writer.BeginFramedRegion();
    Serialize(writer, entries);
    if (framed)
        writer.EndFramedRegion();
}

// Nanoseconds per copy of `size` bytes, the best of several rounds.
double MemcpyNanoseconds(usize size)
{
    // Both buffers are filled on construction, so their pages are already touched when the first
    // round is timed.
    std::vector<char> from(size, 1);
    std::vector<char> to(size);
    double best = 1e30;
    for (int round = 0; round < 30; ++round)
    {
        auto const start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        double const elapsed =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = elapsed < best ? elapsed : best;
    }
    return best;
}

// Takes the time summed over all passes, so it is called after the loop, when the iteration count
// is final. With 100 passes in 200 ms a document takes 2 ms; if memcpy needs 0.5 ms, the ratio is
// 4. The memcpy rounds run here, outside the benchmark's timed loop.
void Report(benchmark::State& state, usize bytes, double nanoseconds)
{
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * bytes));
    double const perDocument = nanoseconds / static_cast<double>(state.iterations());
    state.counters["memcpyRatio"] = perDocument / MemcpyNanoseconds(bytes);
    state.counters["documentBytes"] = static_cast<double>(bytes);
}

void BM_SerializerWrite(benchmark::State& state)
{
    bool const framed = state.range(0) != 0;
    Array<Entry> entries = MakeDocument();
    MemoryStream stream(DefaultAllocator());
    // This untimed write supplies the document's size in bytes, which Report needs for both the
    // throughput and the memcpy time.
    WriteDocument(stream, entries, framed);
    usize const bytes = stream.Bytes().Size();
    double nanoseconds = 0;
    for (auto _ : state)
    {
        // Timed by hand beside the library's own timer, since the ratio has to be worked out
        // inside the benchmark, before the library reports its result.
        auto const start = std::chrono::steady_clock::now();
        stream.Clear();
        WriteDocument(stream, entries, framed);
        benchmark::DoNotOptimize(stream.Bytes().Data());
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, bytes, nanoseconds);
}
BENCHMARK(BM_SerializerWrite)->ArgName("framed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SerializerRead(benchmark::State& state)
{
    bool const framed = state.range(0) != 0;
    Array<Entry> entries = MakeDocument();
    MemoryStream stream(DefaultAllocator());
    WriteDocument(stream, entries, framed);
    usize const bytes = stream.Bytes().Size();
    // Lives across passes, so from the second pass on the reader meets an array that already holds
    // a document. The size check below would also notice entries being appended instead of
    // replaced.
    Array<Entry> read;
    double nanoseconds = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        // Writing, and each earlier read, leaves the stream position behind the data, so every
        // pass starts by going back to the beginning.
        stream.Seek(0, sys::SeekOrigin::Begin);
        BinarySerializer reader(stream, SerializeMode::Read);
        if (framed)
            reader.BeginFramedRegion();
        Serialize(reader, read);
        if (framed)
            reader.EndFramedRegion();
        if (!reader.IsOk() || read.Size() != entries.Size())
            state.SkipWithError("the document did not read back");
        benchmark::DoNotOptimize(read.Data());
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, bytes, nanoseconds);
}
BENCHMARK(BM_SerializerRead)->ArgName("framed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Copies the unframed document's bytes as a case of its own in the table. The memcpyRatio counters
// do not use this result; they come from MemcpyNanoseconds.
void BM_SerializerMemcpy(benchmark::State& state)
{
    Array<Entry> entries = MakeDocument();
    MemoryStream stream(DefaultAllocator());
    WriteDocument(stream, entries, false);
    usize const bytes = stream.Bytes().Size();
    std::vector<char> to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), stream.Bytes().Data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * bytes));
    state.counters["documentBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializerMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies the plain library main, as this file's comparison with memcpy is already carried in a
// counter.
BENCHMARK_MAIN();
