// Writing a trace-sized JSON tree beside RapidJSON's writers.

#include "Foundation/Json/Json.h"
#include "PeerRatio.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>

namespace
{

using namespace foundation;

// Sizes both trees, so changing it keeps the two sides comparable.
constexpr int kEventCount = 20000;

// The shape of a trace export: an object with an array of event objects.
json::JsonValue const& OurTrace()
{
    // Built on the first call and kept, so the compact and pretty cases write the same tree.
    // WriteJson fetches it before its loop, which leaves the building untimed.
    static json::JsonValue const trace = []
    {
        json::JsonValue events(json::JsonType::Array);
        for (int i = 0; i < kEventCount; ++i)
        {
            json::JsonValue event(json::JsonType::Object);
            event.Set(core::String(u8"name"), json::JsonValue(u8"Render.Present"));
            event.Set(core::String(u8"cat"), json::JsonValue(u8"frame"));
            event.Set(core::String(u8"ph"), json::JsonValue(u8"X"));
            event.Set(core::String(u8"ts"), json::JsonValue(1000.0 + i * 16.667));
            // Runs through the eighths from 0 to 12: i = 96 gives 12.0 and i = 97 starts again at
            // 0. Eighths are exact in binary and need at most three decimals, whereas the
            // multiples of 16.667 above can carry rounding noise into many digits.
            event.Set(core::String(u8"dur"), json::JsonValue(0.125 * (i % 97)));
            event.Set(core::String(u8"pid"), json::JsonValue(1));
            event.Set(core::String(u8"tid"), json::JsonValue(i % 8));
            json::JsonValue args(json::JsonType::Object);
            // The tab and the two quotation marks may not stand raw inside a JSON string, so every
            // event makes the writer escape something.
            args.Set(core::String(u8"detail"), json::JsonValue(u8"line\tbreak \"quoted\""));
            event.Set(core::String(u8"args"), static_cast<json::JsonValue&&>(args));
            events.Add(static_cast<json::JsonValue&&>(event));
        }
        json::JsonValue root(json::JsonType::Object);
        root.Set(core::String(u8"traceEvents"), static_cast<json::JsonValue&&>(events));
        root.Set(core::String(u8"displayTimeUnit"), json::JsonValue(u8"ms"));
        return root;
    }();
    return trace;
}

rapidjson::Document const& PeerTrace()
{
    static rapidjson::Document const trace = []
    {
        rapidjson::Document document;
        document.SetObject();
        auto& allocator = document.GetAllocator();
        rapidjson::Value events(rapidjson::kArrayType);
        for (int i = 0; i < kEventCount; ++i)
        {
            rapidjson::Value event(rapidjson::kObjectType);
            // RapidJSON keeps a pointer to a string literal instead of copying it, which holds
            // because literals outlive the document.
            event.AddMember("name", "Render.Present", allocator);
            event.AddMember("cat", "frame", allocator);
            event.AddMember("ph", "X", allocator);
            event.AddMember("ts", 1000.0 + i * 16.667, allocator);
            event.AddMember("dur", 0.125 * (i % 97), allocator);
            // Passed as doubles, as tid is below, so RapidJSON formats them as floating point and
            // writes 1.0; an int would take its integer path and write 1.
            event.AddMember("pid", 1.0, allocator);
            event.AddMember("tid", double(i % 8), allocator);
            rapidjson::Value args(rapidjson::kObjectType);
            args.AddMember("detail", "line\tbreak \"quoted\"", allocator);
            // RapidJSON moves on insertion: args is null after this call, as event is after
            // PushBack, so nothing may be added to either from here on.
            event.AddMember("args", args, allocator);
            events.PushBack(event, allocator);
        }
        document.AddMember("traceEvents", events, allocator);
        document.AddMember("displayTimeUnit", "ms", allocator);
        return document;
    }();
    return trace;
}

// Both sides reserve the size of the previous round, so that the writers are
// compared rather than the growth of their output buffers.
void WriteJson(benchmark::State& state, bool pretty)
{
    json::JsonValue const& trace = OurTrace();
    // Zero at the start of every run, so the first round still grows its buffer; the tree never
    // changes, so from the second round on the reserved size fits.
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        core::BasicStringBuilder<char8_t> out;
        out.Reserve(bytes);
        json::detail::WriteValue(out, trace, pretty, 0);
        benchmark::DoNotOptimize(out.Data());
        bytes = out.Size();
    }
    // The last size stands for every round. Each side counts its own output, so a difference in
    // number formatting changes the bytes per second as well as the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Writer is a RapidJSON handler that can be made from a StringBuffer alone. Accept walks the
// document and calls it for each value in order.
template <class Writer>
void WriteRapidJson(benchmark::State& state)
{
    rapidjson::Document const& trace = PeerTrace();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        // Made anew in each round, as the builder is in WriteJson, so both sides pay for one
        // allocation per round.
        rapidjson::StringBuffer buffer;
        buffer.Reserve(bytes);
        Writer writer(buffer);
        trace.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
        bytes = buffer.GetSize();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void WriteCompact_Quoravel(benchmark::State& state)
{
    WriteJson(state, false);
}
BENCHMARK(WriteCompact_Quoravel)->Name("WriteJsonCompact/Quoravel")->Unit(benchmark::kMillisecond);

void WriteCompact_RapidJson(benchmark::State& state)
{
    WriteRapidJson<rapidjson::Writer<rapidjson::StringBuffer>>(state);
}
BENCHMARK(WriteCompact_RapidJson)->Name("WriteJsonCompact/RapidJSON")->Unit(benchmark::kMillisecond);

void WritePretty_Quoravel(benchmark::State& state)
{
    WriteJson(state, true);
}
BENCHMARK(WritePretty_Quoravel)->Name("WriteJsonPretty/Quoravel")->Unit(benchmark::kMillisecond);

// Indented by two blanks per level, as ours.
class TwoBlankPrettyWriter : public rapidjson::PrettyWriter<rapidjson::StringBuffer>
{
public:
    // PrettyWriter indents by four blanks unless told otherwise. The constructor sets it because
    // WriteRapidJson passes just the buffer and has no step for configuring a writer.
    explicit TwoBlankPrettyWriter(rapidjson::StringBuffer& buffer) : PrettyWriter(buffer) { SetIndent(' ', 2); }
};

void WritePretty_RapidJson(benchmark::State& state)
{
    WriteRapidJson<TwoBlankPrettyWriter>(state);
}
BENCHMARK(WritePretty_RapidJson)->Name("WriteJsonPretty/RapidJSON")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
