/*
 * Writes a range of frames as one JSON text in the Chrome trace event format. The range is walked
 * three times: to find the tick that becomes time zero, to count events for the reservation, and
 * to write them. TraceWriter emits the JSON piece by piece without building a tree, with
 * TraceTimes converting ticks and PutName repairing names. The order of calls therefore shapes the
 * text: an event begun with Event or Complete stays open until its closing brace is put, while
 * Metadata closes its own.
 */
#include "Foundation/Profiler/Capture/ChromeTrace.h"

#include "Foundation/Json/Json.h"

namespace foundation::profiler
{

namespace
{

using json::detail::TextSink;

// Lane numbers serve as both "tid" and sort index. Threads take their index plus 1, so thread 0
// does not fall on the frames lane, and the GPU number is large enough to sort after them.
constexpr double kFramesLane = 0.0;
constexpr double kGpuLane = 1000000.0;
// A reservation, not a limit: long names can push an event past it and the text then grows.
constexpr usize kReservedPerEvent = 96;

class TraceTimes
{
public:
    // A frequency of 0 would make the divisions below yield infinity or NaN, which JSON cannot
    // express.
    TraceTimes(u64 frequency, u64 base) : m_frequency(static_cast<double>(frequency == 0 ? 1 : frequency)), m_base(base) {}

    // Signed: a scope that began before the first frame has a negative time.
    double Ts(u64 ticks) const
    {
        // The smaller value is taken from the larger and the sign added afterwards, as the
        // unsigned difference would wrap. With base 1000, tick 400 and 1,000,000 ticks a second
        // the result is -600.
        double const offset = ticks >= m_base ? static_cast<double>(ticks - m_base) : -static_cast<double>(m_base - ticks);
        return offset * 1000000.0 / m_frequency;
    }
    double Dur(u64 start, u64 end) const
    {
        // An end before its start counts as no time instead of wrapping to a huge length. Ticks
        // 500 to 2000 at 10,000,000 a second give 150 microseconds.
        return end < start ? 0.0 : static_cast<double>(end - start) * 1000000.0 / m_frequency;
    }

private:
    double m_frequency;
    u64 m_base;
};

// Length of the well-formed UTF-8 sequence at `at`, or 0 when its bytes are
// not one (stray continuations, overlong forms, surrogates, past U+10FFFF).
// `bad` is then the length of the ill-formed part, to be replaced as a whole.
usize SequenceLength(char8_t const* at, char8_t const* end, usize& bad)
{
    u8 const lead = at[0];
    usize length = 0;
    u8 low = 0x80;
    u8 high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms and bytes above 0xF4 lie past U+10FFFF, so
    // they match no branch and keep length 0, as do stray continuations.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // The second byte's range is narrowed here: after 0xE0 anything below 0xA0 is overlong,
        // and after 0xED anything above 0x9F is a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        // Likewise, 0xF0 followed by less than 0x90 is overlong, and 0xF4 followed by more than
        // 0x8F passes U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // At least 1 on every failure, so a caller that skips by it always moves forward.
    bad = 1;
    if (length == 0)
        return 0;
    for (usize i = 1; i < length; ++i)
    {
        if (at + i >= end)
            return 0;
        u8 const byte = at[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return 0;
        // Grows with each byte that fitted. For E2 82 41 it reaches 2 before 41 fails, so E2 82
        // becomes one replacement and 41 is read again as a letter.
        bad = i + 1;
    }
    return length;
}

// A JSON text must be UTF-8: names from a damaged capture or a careless
// caller get U+FFFD for each ill-formed part instead of their raw bytes.
void PutName(TextSink& sink, core::BasicStringView<char8_t> name)
{
    char8_t const* const begin = name.Data();
    char8_t const* const end = begin + name.Size();
    char8_t const* at = begin;
    usize bad = 0;
    // Plain ASCII and well-formed names, found by this scan and the next, are put without a copy.
    while (at != end && *at < 0x80)
        ++at;
    while (at != end)
    {
        usize const length = SequenceLength(at, end, bad);
        if (length == 0)
            break;
        at += length;
    }
    if (at == end)
    {
        sink.PutString(name);
        return;
    }
    core::BasicString<char8_t> clean;
    // The bytes before the first ill-formed part were checked by the scans above and are copied as
    // they are.
    clean.Append(begin, static_cast<usize>(at - begin));
    static constexpr char8_t kReplacement[] = u8"\xEF\xBF\xBD";
    while (at != end)
    {
        usize const length = SequenceLength(at, end, bad);
        if (length != 0)
        {
            clean.Append(at, length);
            at += length;
            continue;
        }
        // The size less 1 leaves out the terminator, giving the three bytes of U+FFFD.
        clean.Append(kReplacement, sizeof(kReplacement) - 1);
        at += bad;
    }
    sink.PutString(clean.View());
}

// The events go straight to the text, members in the order a reader of the
// trace sees them: name, ph, pid, tid, then the phase's own members.
class TraceWriter
{
public:
    explicit TraceWriter(TextSink& sink) : m_sink(sink) {}

    // Leaves the event open for its further members.
    void Event(core::BasicStringView<char8_t> name, char const* phase, double tid)
    {
        // The comma goes before each event but the first, so the array never ends in one.
        if (m_events++ != 0)
            m_sink.Put(u8',');
        m_sink.PutLiteral("{\"name\":");
        PutName(m_sink, name);
        m_sink.PutLiteral(",\"ph\":\"");
        m_sink.Put(phase, 1);
        m_sink.PutLiteral("\",\"pid\":1,\"tid\":");
        m_sink.PutNumber(tid);
    }

    void Complete(core::BasicStringView<char8_t> name, double tid, double ts, double dur)
    {
        Event(name, "X", tid);
        m_sink.PutLiteral(",\"ts\":");
        m_sink.PutNumber(ts);
        m_sink.PutLiteral(",\"dur\":");
        m_sink.PutNumber(dur);
    }

    void Close() { m_sink.Put(u8'}'); }

    void Metadata(core::BasicStringView<char8_t> name, double tid, char const* key, core::BasicStringView<char8_t> text)
    {
        Event(name, "M", tid);
        OpenArgs(key);
        PutName(m_sink, text);
        // Closes both "args" and the event, so Close must not follow.
        m_sink.PutLiteral("}}");
    }
    void Metadata(core::BasicStringView<char8_t> name, double tid, char const* key, double number)
    {
        Event(name, "M", tid);
        OpenArgs(key);
        m_sink.PutNumber(number);
        m_sink.PutLiteral("}}");
    }

    // The "thread_name" and "thread_sort_index" metadata events of a lane.
    void Lane(double tid, core::BasicStringView<char8_t> laneName)
    {
        Metadata(u8"thread_name", tid, "name", laneName);
        Metadata(u8"thread_sort_index", tid, "sort_index", tid);
    }

    // Opens "args" and names its first member; the keys here need no escapes.
    void OpenArgs(char const* key)
    {
        m_sink.PutLiteral(",\"args\":{\"");
        m_sink.Put(key, std::strlen(key));
        m_sink.PutLiteral("\":");
    }

    void Member(char const* key, u64 value)
    {
        m_sink.PutLiteral(",\"");
        m_sink.Put(key, std::strlen(key));
        m_sink.PutLiteral("\":");
        // A double holds integers exactly up to 2^53; larger values are rounded.
        m_sink.PutNumber(static_cast<double>(value));
    }

private:
    TextSink& m_sink;
    usize m_events = 0;
};

// "Frame <number>" without a formatting pass.
core::BasicStringView<char8_t> FrameName(char8_t (&buffer)[32], u64 number)
{
    // Filled from the back, as the digits come out lowest first: 407 gives 7, 0, 4. The longest
    // u64 has 20 digits, which with the 6 bytes of prefix fits in 32. The view points into the
    // buffer, has no terminator and lasts until the next use of it.
    char8_t* const end = buffer + sizeof(buffer);
    char8_t* first = end;
    // A do loop, so that number 0 still yields one digit.
    do
    {
        *--first = static_cast<char8_t>(u8'0' + number % 10);
        number /= 10;
    } while (number != 0);
    static constexpr char8_t kPrefix[] = u8"Frame ";
    first -= sizeof(kPrefix) - 1;
    std::memcpy(first, kPrefix, sizeof(kPrefix) - 1);
    return core::BasicStringView<char8_t>(first, static_cast<usize>(end - first));
}

} // namespace

core::BasicString<char8_t> WriteChromeTrace(IProfileSource const& source, u64 firstFrame, u64 lastFrame,
                                            core::BasicStringView<char8_t> processName)
{
    // Visits the frames the source holds, in order, until visit returns false.
    auto forEachFrame = [&](auto&& visit)
    {
        for (u64 number = firstFrame; number <= lastFrame; ++number)
        {
            if (FrameRecord const* frame = source.Frame(number))
            {
                if (!visit(*frame))
                    return;
            }
            // Tested before the increment, which would wrap to 0 and start over when lastFrame is
            // the largest u64.
            if (number == ~u64{0})
                return;
        }
    };

    u64 base = 0;
    // Returning false stops at the first frame held, which may come later than firstFrame. With
    // none held, base stays 0 and no timed event is written.
    forEachFrame(
        [&](FrameRecord const& frame)
        {
            base = frame.startTicks;
            return false;
        });
    TraceTimes const times(source.TickFrequency(), base);

    // Room for the whole document up front: growing a text of tens of
    // megabytes copies it over and over. Events run near 70 bytes; the rest
    // of the pages are never touched.
    usize events = 8 + 2 * source.Threads().Size();
    forEachFrame(
        [&](FrameRecord const& frame)
        {
            events += 1 + frame.gpuPasses.Size() + frame.counters.Size();
            for (ThreadFrame const& thread : frame.threads)
                events += thread.events.Size();
            return true;
        });
    core::BasicStringBuilder<char8_t> text;
    text.Reserve(events * kReservedPerEvent);
    {
        TextSink sink(text);
        TraceWriter trace(sink);
        sink.PutLiteral("{\"traceEvents\":[");
        trace.Metadata(u8"process_name", kFramesLane, "name", processName);
        trace.Lane(kFramesLane, u8"Frames");
        for (ThreadInfo const& thread : source.Threads())
            trace.Lane(static_cast<double>(thread.index) + 1.0, thread.name.View());
        trace.Lane(kGpuLane, u8"GPU");

        core::Span<CounterInfo const> const counters = source.Counters();
        // Reused for each frame, as a name is written out before the next one replaces it.
        char8_t frameName[32];
        forEachFrame(
            [&](FrameRecord const& frame)
            {
                trace.Complete(FrameName(frameName, frame.number), kFramesLane, times.Ts(frame.startTicks),
                               times.Dur(frame.startTicks, frame.endTicks));
                trace.Close();
                for (ThreadFrame const& thread : frame.threads)
                {
                    double const tid = static_cast<double>(thread.thread) + 1.0;
                    for (ScopeEvent const& event : thread.events)
                    {
                        // Each scope carries its own duration, so nested scopes need no matching
                        // begin and end events.
                        trace.Complete(source.NameOf(event.nameId), tid, times.Ts(event.startTicks),
                                       times.Dur(event.startTicks, event.endTicks));
                        trace.Close();
                    }
                }
                for (GpuPassEvent const& pass : frame.gpuPasses)
                {
                    trace.Complete(source.NameOf(pass.nameId), kGpuLane, times.Ts(pass.startTicks),
                                   times.Dur(pass.startTicks, pass.endTicks));
                    if (pass.hasStatistics)
                    {
                        // OpenArgs writes the first member's key without a comma and Member puts
                        // one before the others. The brace after them ends "args", and Close ends
                        // the event.
                        trace.OpenArgs("input primitives");
                        sink.PutNumber(static_cast<double>(pass.inputAssemblyPrimitives));
                        trace.Member("vertex invocations", pass.vertexShaderInvocations);
                        trace.Member("fragment invocations", pass.fragmentShaderInvocations);
                        trace.Member("compute invocations", pass.computeShaderInvocations);
                        sink.Put(u8'}');
                    }
                    trace.Close();
                }
                for (CounterValue const& value : frame.counters)
                {
                    // The check precedes Event, so an index outside the counter table leaves no
                    // half-written event.
                    if (value.counter >= counters.Size())
                        continue;
                    trace.Event(counters[value.counter].name.View(), "C", kFramesLane);
                    sink.PutLiteral(",\"ts\":");
                    // A counter has one value a frame, placed at the frame's start.
                    sink.PutNumber(times.Ts(frame.startTicks));
                    trace.OpenArgs("value");
                    sink.PutNumber(value.value);
                    sink.PutLiteral("}}");
                }
                return true;
            });
        sink.PutLiteral("],\"displayTimeUnit\":\"ms\"}");
    }
    // The sink and writer went out of scope above, so nothing still refers to the builder when its
    // text is moved out.
    return static_cast<core::BasicString<char8_t>&&>(text);
}

} // namespace foundation::profiler
