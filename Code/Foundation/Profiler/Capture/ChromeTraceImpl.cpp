#include "Foundation/Profiler/Capture/ChromeTrace.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Json/Json.h"

namespace foundation::profiler
{

using json::JsonType;
using json::JsonValue;

namespace
{

constexpr double kFramesLane = 0.0;
constexpr double kGpuLane = 1000000.0;

JsonValue Args(char8_t const* name, JsonValue value)
{
    JsonValue args(JsonType::Object);
    args.Set(core::String(name), static_cast<JsonValue&&>(value));
    return args;
}

JsonValue Metadata(core::BasicStringView<char8_t> name, double tid, char8_t const* key, JsonValue value)
{
    JsonValue event = detail::Event(name, u8"M", tid);
    event.Set(core::String(u8"args"), Args(key, static_cast<JsonValue&&>(value)));
    return event;
}

class TraceTimes
{
public:
    TraceTimes(u64 frequency, u64 base) : m_frequency(static_cast<double>(frequency == 0 ? 1 : frequency)), m_base(base) {}

    // Signed: a scope that began before the first frame has a negative time.
    double Ts(u64 ticks) const
    {
        double const offset = ticks >= m_base ? static_cast<double>(ticks - m_base) : -static_cast<double>(m_base - ticks);
        return offset * 1000000.0 / m_frequency;
    }
    double Dur(u64 start, u64 end) const
    {
        return end < start ? 0.0 : static_cast<double>(end - start) * 1000000.0 / m_frequency;
    }

private:
    double m_frequency;
    u64 m_base;
};

} // namespace

namespace detail
{

JsonValue Event(core::BasicStringView<char8_t> name, core::BasicStringView<char8_t> phase, double tid)
{
    JsonValue event(JsonType::Object);
    event.Set(core::String(u8"name"), JsonValue(name));
    event.Set(core::String(u8"ph"), JsonValue(phase));
    event.Set(core::String(u8"pid"), JsonValue(1.0));
    event.Set(core::String(u8"tid"), JsonValue(tid));
    return event;
}

JsonValue Complete(core::BasicStringView<char8_t> name, double tid, double ts, double dur)
{
    JsonValue event = Event(name, u8"X", tid);
    event.Set(core::String(u8"ts"), JsonValue(ts));
    event.Set(core::String(u8"dur"), JsonValue(dur));
    return event;
}

JsonValue LaneName(double tid, core::BasicStringView<char8_t> laneName, double sortIndex)
{
    JsonValue lane(JsonType::Array);
    lane.Add(Metadata(u8"thread_name", tid, u8"name", JsonValue(laneName)));
    lane.Add(Metadata(u8"thread_sort_index", tid, u8"sort_index", JsonValue(sortIndex)));
    return lane;
}

} // namespace detail

core::BasicString<char8_t> WriteChromeTrace(IProfileSource const& source, u64 firstFrame, u64 lastFrame,
                                            core::BasicStringView<char8_t> processName)
{
    auto forEachFrame = [&](auto&& visit)
    {
        for (u64 number = firstFrame; number <= lastFrame; ++number)
        {
            if (FrameRecord const* frame = source.Frame(number))
            {
                if (!visit(*frame))
                    return;
            }
            if (number == ~u64{0})
                return;
        }
    };

    u64 base = 0;
    forEachFrame(
        [&](FrameRecord const& frame)
        {
            base = frame.startTicks;
            return false;
        });
    TraceTimes const times(source.TickFrequency(), base);

    JsonValue events(JsonType::Array);
    events.Add(Metadata(u8"process_name", kFramesLane, u8"name", JsonValue(processName)));
    auto addLane = [&](double tid, core::BasicStringView<char8_t> name)
    {
        JsonValue lane = detail::LaneName(tid, name, tid);
        for (JsonValue const& event : lane.Items())
            events.Add(event);
    };
    addLane(kFramesLane, u8"Frames");
    for (ThreadInfo const& thread : source.Threads())
        addLane(static_cast<double>(thread.index) + 1.0, thread.name.View());
    addLane(kGpuLane, u8"GPU");

    core::Span<CounterInfo const> const counters = source.Counters();
    forEachFrame(
        [&](FrameRecord const& frame)
        {
            events.Add(detail::Complete(core::Format(u8"Frame {}", frame.number).View(), kFramesLane,
                                        times.Ts(frame.startTicks), times.Dur(frame.startTicks, frame.endTicks)));
            for (ThreadFrame const& thread : frame.threads)
            {
                double const tid = static_cast<double>(thread.thread) + 1.0;
                for (ScopeEvent const& event : thread.events)
                    events.Add(detail::Complete(source.NameOf(event.nameId), tid, times.Ts(event.startTicks),
                                                times.Dur(event.startTicks, event.endTicks)));
            }
            for (GpuPassEvent const& pass : frame.gpuPasses)
            {
                JsonValue event = detail::Complete(source.NameOf(pass.nameId), kGpuLane, times.Ts(pass.startTicks),
                                                   times.Dur(pass.startTicks, pass.endTicks));
                if (pass.hasStatistics)
                {
                    JsonValue args(JsonType::Object);
                    args.Set(core::String(u8"input primitives"), JsonValue(pass.inputAssemblyPrimitives));
                    args.Set(core::String(u8"vertex invocations"), JsonValue(pass.vertexShaderInvocations));
                    args.Set(core::String(u8"fragment invocations"), JsonValue(pass.fragmentShaderInvocations));
                    args.Set(core::String(u8"compute invocations"), JsonValue(pass.computeShaderInvocations));
                    event.Set(core::String(u8"args"), static_cast<JsonValue&&>(args));
                }
                events.Add(static_cast<JsonValue&&>(event));
            }
            for (CounterValue const& value : frame.counters)
            {
                if (value.counter >= counters.Size())
                    continue;
                JsonValue event = detail::Event(counters[value.counter].name.View(), u8"C", kFramesLane);
                event.Set(core::String(u8"ts"), JsonValue(times.Ts(frame.startTicks)));
                event.Set(core::String(u8"args"), Args(u8"value", JsonValue(value.value)));
                events.Add(static_cast<JsonValue&&>(event));
            }
            return true;
        });

    JsonValue document(JsonType::Object);
    document.Set(core::String(u8"traceEvents"), static_cast<JsonValue&&>(events));
    document.Set(core::String(u8"displayTimeUnit"), JsonValue(u8"ms"));
    core::BasicStringBuilder<char8_t> text;
    json::detail::WriteValue(text, document, false, 0);
    return static_cast<core::BasicString<char8_t>&&>(text);
}

} // namespace foundation::profiler
