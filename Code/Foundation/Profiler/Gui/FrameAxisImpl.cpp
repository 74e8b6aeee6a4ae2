/*
 * Converts between plot positions and frame numbers and moves the shared window of frames. Each
 * change of the window ends in Store, which limits the start to the recorded range and calls the
 * clients only if start or length differ from before. The limits are those Track stored last, so
 * it has to run again when the source changes or grows.
 */
#include "Foundation/Profiler/Gui/FrameAxis.h"

#include <cmath>

namespace foundation::profiler::gui
{

FrameAxis::FrameAxis(core::IAllocator& allocator) : m_clients(allocator) {}

FrameAxis::~FrameAxis() = default;

// trunc rounds towards zero, so a negative fraction needs one more step down: -0.5 truncates to 0
// and returns -1.
double FrameAxis::Whole(double x)
{
    double const t = std::trunc(x);
    return x < t ? t - 1.0 : t;
}

u64 FrameAxis::ToFrame(double x)
{
    // NaN fails the comparison, so the negated form catches it before the cast, which would be
    // undefined for it.
    if (!(x > 0.0))
        return 0;
    if (x >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<u64>(x);
}

double FrameAxis::FrameAt(float x, float width) const
{
    return static_cast<double>(x) / std::max(1.0, static_cast<double>(width)) * m_count + m_first;
}

float FrameAxis::OffsetOf(double frame, float width) const
{
    return static_cast<float>(static_cast<double>(width) * ((frame - m_first) / m_count));
}

double FrameAxis::Clamped(double first, double count) const
{
    if (!m_hasFrames)
        return first;
    double const oldest = static_cast<double>(m_oldest);
    // With frames 100 to 199 and a count of 20 the last start is 180. A count beyond the history
    // leaves oldest as the only start.
    double const upper = std::max(oldest, static_cast<double>(m_newest) + 1.0 - count);
    if (first < oldest)
        return oldest;
    if (first > upper)
        return upper;
    return first;
}

void FrameAxis::Store(double first, double count)
{
    first = Clamped(first, count);
    if (first == m_first && count == m_count)
        return;
    m_first = first;
    m_count = count;
    for (usize i = 0; i < m_clients.Size(); ++i)
        m_clients[i]->OnFrameAxisChanged();
}

void FrameAxis::Fit(u64 first, u64 last)
{
    m_fits = true;
    Store(static_cast<double>(first), std::max(1.0, (last >= first ? static_cast<double>(last - first) : 0.0) + 1.0));
}

void FrameAxis::Show(double first, double count)
{
    Store(first, std::max(1.0, count));
}

void FrameAxis::Track(IProfileSource const* source)
{
    m_hasFrames = source != nullptr && source->HasFrames();
    m_oldest = m_hasFrames ? source->OldestFrame() : 0;
    m_newest = m_hasFrames ? source->NewestFrame() : 0;
    if (!m_fits)
        return;
    double const count = m_hasFrames ? std::max(1.0, static_cast<double>(m_newest - m_oldest) + 1.0) : 1.0;
    Store(static_cast<double>(m_oldest), count);
}

void FrameAxis::ZoomAbout(double frame, double factor)
{
    if (!(factor > 0.0))
        return;
    double const largest = m_hasFrames ? std::max(8.0, static_cast<double>(m_newest - m_oldest) + 1.0) : m_count;
    double const wanted = m_count / factor;
    double const count = wanted < 8.0 ? 8.0 : std::min(largest, wanted);
    m_fits = false;
    // Keeps the frame's relative place: with first 100 and count 50, frame 110 lies a fifth in; at
    // count 40 the start becomes 102, and 110 is still a fifth in.
    double const first = frame - (frame - m_first) / m_count * count;
    Store(first, std::max(1.0, count));
}

void FrameAxis::PanBy(double frames)
{
    m_fits = false;
    Store(m_first + frames, std::max(1.0, m_count));
}

void FrameAxis::Join(IFrameAxisClient* client)
{
    m_clients.PushBack(client);
}

void FrameAxis::Leave(IFrameAxisClient* client)
{
    for (usize i = 0; i < m_clients.Size(); ++i)
    {
        if (m_clients[i] == client)
        {
            m_clients.RemoveAt(i);
            return;
        }
    }
}

} // namespace foundation::profiler::gui
