#include "Foundation/Profiler/Capture/ChromeTrace.h"

#include "../Fixtures/FixedSource.h"
#include "Support/StdText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <rapidjson/document.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>
#include <string>
#include <vector>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;
using testing::FixedSource;
using testing::Scope;

// Written from the trace event format's description of the JSON object form,
// the phases and the members each needs (draft 4, which RapidJSON reads).
constexpr char kTraceSchema[] = R"({
  "type": "object",
  "required": ["traceEvents"],
  "properties": {
    "displayTimeUnit": {"enum": ["ms", "ns"]},
    "traceEvents": {
      "type": "array",
      "items": {
        "type": "object",
        "required": ["name", "ph", "pid", "tid"],
        "properties": {
          "name": {"type": "string"},
          "ph": {"enum": ["B", "E", "X", "i", "I", "C", "M", "b", "n", "e", "s", "t", "f", "P", "N", "O", "D"]},
          "pid": {"type": "number"},
          "tid": {"type": "number"},
          "ts": {"type": "number"},
          "dur": {"type": "number", "minimum": 0},
          "args": {"type": "object"}
        },
        "anyOf": [
          {"properties": {"ph": {"enum": ["X"]}}, "required": ["ts", "dur"]},
          {"properties": {"ph": {"enum": ["C"]}}, "required": ["ts", "args"]},
          {"properties": {"ph": {"enum": ["M"]}}, "required": ["args"]},
          {"properties": {"ph": {"enum": ["B", "E", "i", "I", "b", "n", "e", "s", "t", "f", "P", "N", "O", "D"]}}}
        ]
      }
    }
  }
})";

// A strict parse, the schema, and complete events that nest within each lane.
void ExpectValidTrace(std::string const& text)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseDefaultFlags>(text.c_str(), text.size());
    ASSERT_FALSE(document.HasParseError()) << "at " << document.GetErrorOffset();

    rapidjson::Document schemaDocument;
    schemaDocument.Parse(kTraceSchema);
    ASSERT_FALSE(schemaDocument.HasParseError());
    rapidjson::SchemaDocument schema(schemaDocument);
    rapidjson::SchemaValidator validator(schema);
    if (!document.Accept(validator))
    {
        rapidjson::StringBuffer where;
        validator.GetInvalidDocumentPointer().StringifyUriFragment(where);
        FAIL() << "trace breaks the schema at " << where.GetString() << " (" << validator.GetInvalidSchemaKeyword()
               << ")";
    }

    std::map<double, std::vector<std::pair<double, double>>> lanes;
    for (auto const& event : document["traceEvents"].GetArray())
        if (std::string(event["ph"].GetString()) == "X")
            lanes[event["tid"].GetDouble()].push_back({event["ts"].GetDouble(), event["dur"].GetDouble()});
    for (auto& [tid, spans] : lanes)
    {
        std::sort(spans.begin(), spans.end(),
                  [](auto const& a, auto const& b) { return a.first < b.first || (a.first == b.first && a.second > b.second); });
        std::vector<double> open;
        for (auto const& [ts, dur] : spans)
        {
            while (!open.empty() && open.back() <= ts)
                open.pop_back();
            EXPECT_TRUE(open.empty() || ts + dur <= open.back()) << "lane " << tid << " event at " << ts << " overlaps its parent";
            open.push_back(ts + dur);
        }
    }
}

FixedSource FixedCapture()
{
    FixedSource source;
    u32 const update = source.Name("Update");
    u32 const physics = source.Name("Physics");
    u32 const forward = source.Name("Forward");
    source.AddThreadInfo("Main");
    source.AddCounter("Draws", CounterUnit::Count);
    FrameRecord& frame = source.AddFrame(7, 1000000, 3500000);
    ThreadFrame& thread = FixedSource::AddThread(frame, 0);
    thread.events.PushBack(Scope(physics, 1, 1500000, 2000000));
    thread.events.PushBack(Scope(update, 0, 1000000, 2500000));
    GpuPassEvent pass;
    pass.nameId = forward;
    pass.startTicks = 2000000;
    pass.endTicks = 3000000;
    pass.hasStatistics = true;
    pass.inputAssemblyPrimitives = 12;
    pass.vertexShaderInvocations = 36;
    pass.fragmentShaderInvocations = 4096;
    frame.hasGpu = true;
    frame.gpuPasses.PushBack(pass);
    frame.counters.PushBack(CounterValue{0, 3});
    // Not in the counter table: no event.
    frame.counters.PushBack(CounterValue{5, 1});
    return source;
}

TEST(ChromeTraceTest, AFixedCaptureGivesThisDocument)
{
    FixedSource const source = FixedCapture();
    std::string const text = Text(WriteChromeTrace(source, 0, 10, u8"Game"));
    EXPECT_EQ(text,
              R"({"traceEvents":[{"name":"process_name","ph":"M","pid":1,"tid":0,"args":{"name":"Game"}},)"
              R"({"name":"thread_name","ph":"M","pid":1,"tid":0,"args":{"name":"Frames"}},)"
              R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":0,"args":{"sort_index":0}},)"
              R"({"name":"thread_name","ph":"M","pid":1,"tid":1,"args":{"name":"Main"}},)"
              R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":1,"args":{"sort_index":1}},)"
              R"({"name":"thread_name","ph":"M","pid":1,"tid":1e+06,"args":{"name":"GPU"}},)"
              R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":1e+06,"args":{"sort_index":1e+06}},)"
              R"({"name":"Frame 7","ph":"X","pid":1,"tid":0,"ts":0,"dur":2500},)"
              R"({"name":"Physics","ph":"X","pid":1,"tid":1,"ts":500,"dur":500},)"
              R"({"name":"Update","ph":"X","pid":1,"tid":1,"ts":0,"dur":1500},)"
              R"({"name":"Forward","ph":"X","pid":1,"tid":1e+06,"ts":1000,"dur":1000,"args":{"input primitives":12,)"
              R"("vertex invocations":36,"fragment invocations":4096,"compute invocations":0}},)"
              R"({"name":"Draws","ph":"C","pid":1,"tid":0,"ts":0,"args":{"value":3}}],"displayTimeUnit":"ms"})");
    ExpectValidTrace(text);
}

TEST(ChromeTraceTest, TimesAndEdgesOfTheRange)
{
    FixedSource source;
    source.AddThreadInfo("Main");
    u32 const name = source.Name("Early");
    FrameRecord& frame = source.AddFrame(1, 10000000, 9000000);
    ThreadFrame& thread = FixedSource::AddThread(frame, 0);
    thread.events.PushBack(Scope(name, 0, 7500000, 8000000));
    thread.events.PushBack(Scope(name, 0, 12500000, 12600000));
    GpuPassEvent plain;
    plain.nameId = name;
    frame.gpuPasses.PushBack(plain);

    rapidjson::Document document;
    std::string const text = Text(WriteChromeTrace(source, 0, 5, u8"Game"));
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError());
    auto const& events = document["traceEvents"];
    ASSERT_EQ(events.Size(), 7u + 4u);
    EXPECT_EQ(events[7]["dur"].GetDouble(), 0.0) << "a frame ending before it starts";
    EXPECT_EQ(events[8]["ts"].GetDouble(), -2500.0) << "a scope before the base frame";
    EXPECT_EQ(events[9]["ts"].GetDouble(), 2500.0);
    EXPECT_FALSE(events[10].HasMember("args")) << "a pass without statistics";

    document.Parse(Text(WriteChromeTrace(source, 2, 5, u8"Game")).c_str());
    EXPECT_EQ(document["traceEvents"].Size(), 7u) << "no frame in range: the process and three lanes";
}

} // namespace
} // namespace foundation::profiler
