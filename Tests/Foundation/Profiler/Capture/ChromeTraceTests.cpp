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

// Names come from code, scripts and damaged captures: whatever their bytes,
// the document must stay UTF-8 JSON that a strict reader takes, and names
// that are already text must read back unchanged.
TEST(ChromeTraceTest, AnyNameBytesGiveAStrictlyValidDocument)
{
    struct Case
    {
        std::string name;
        std::string readBack;
    };
    std::string const longName(100000, 'x');
    std::vector<Case> const cases = {
        {"say \"hi\"", "say \"hi\""},
        {"back\\slash", "back\\slash"},
        {std::string("nul\0tab\tbell\x07\x1f\x7f", 15), std::string("nul\0tab\tbell\x07\x1f\x7f", 15)},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"cut\xe2\x82", "cut\xef\xbf\xbd"},
        {"lone\x80tail", "lone\xef\xbf\xbdtail"},
        {"overlong\xc0\x80", "overlong\xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate\xed\xa0\x80", "surrogate\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"past\xf4\x90\x80\x80", "past\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {longName, longName},
    };
    for (Case const& c : cases)
    {
        FixedSource source;
        source.AddThreadInfo(c.name);
        source.AddCounter(c.name, CounterUnit::Count);
        u32 const name = source.Name(c.name);
        FrameRecord& frame = source.AddFrame(1, 0, 1000);
        FixedSource::AddThread(frame, 0).events.PushBack(Scope(name, 0, 0, 500));
        frame.counters.PushBack(CounterValue{0, 1});
        std::string const text = Text(WriteChromeTrace(source, 1, 1, FixedSource::View(c.name)));

        rapidjson::Document document;
        document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
        ASSERT_FALSE(document.HasParseError()) << "at " << document.GetErrorOffset() << " for " << c.readBack;
        ExpectValidTrace(text);
        auto const& events = document["traceEvents"];
        ASSERT_EQ(events.Size(), 10u);
        auto const textOf = [](rapidjson::Value const& value)
        { return std::string(value.GetString(), value.GetStringLength()); };
        EXPECT_EQ(textOf(events[0]["args"]["name"]), c.readBack) << "process name";
        EXPECT_EQ(textOf(events[3]["args"]["name"]), c.readBack) << "thread name";
        EXPECT_EQ(textOf(events[8]["name"]), c.readBack) << "scope name";
        EXPECT_EQ(textOf(events[9]["name"]), c.readBack) << "counter name";
    }
}

// Ten hours into a run, a nanosecond clock's times still read back to the
// microsecond and below, as the double they were computed in.
TEST(ChromeTraceTest, TimesFarIntoARunKeepTheirPrecision)
{
    FixedSource source;
    source.AddThreadInfo("Main");
    u32 const name = source.Name("Late");
    u64 const tenHours = 36000ull * 1000000000ull;
    FrameRecord& first = source.AddFrame(1, 5, 1000);
    FixedSource::AddThread(first, 0);
    FrameRecord& late = source.AddFrame(2, tenHours + 1005, tenHours + 2005);
    FixedSource::AddThread(late, 0).events.PushBack(Scope(name, 0, tenHours + 1128, tenHours + 16000131));

    std::string const text = Text(WriteChromeTrace(source, 1, 2, u8"Game"));
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    ASSERT_FALSE(document.HasParseError());
    auto const& events = document["traceEvents"];
    ASSERT_EQ(events.Size(), 10u);
    EXPECT_EQ(events[8]["ts"].GetDouble(), 36000000001.0);
    // Within a nanosecond of the exact figure.
    EXPECT_NEAR(events[9]["ts"].GetDouble(), 36000000001.123, 1e-6);
    EXPECT_NEAR(events[9]["dur"].GetDouble(), 15999.003, 1e-6);
}

} // namespace
} // namespace foundation::profiler
