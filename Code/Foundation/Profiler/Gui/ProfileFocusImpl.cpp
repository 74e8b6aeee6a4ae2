/*
 * Holds the one choice that all joined views share and tells them when it changes. The setters
 * bring a value into one standard form, compare it with the stored one and notify only on a
 * difference, which also ends the loop if a client sets the same value again from its callback.
 * Clients are plain pointers that aren't owned, so each must leave before it is destroyed.
 */
#include "Foundation/Profiler/Gui/ProfileFocus.h"

namespace foundation::profiler::gui
{

ProfileFocus::ProfileFocus(core::IAllocator& allocator) : m_clients(allocator) {}

ProfileFocus::~ProfileFocus() = default;

// Each pass re-reads the list: a client may join or leave from its callback.
void ProfileFocus::NotifySource()
{
    for (usize i = 0; i < m_clients.Size(); ++i)
        m_clients[i]->OnProfileSourceChanged();
}

void ProfileFocus::NotifyFrames()
{
    for (usize i = 0; i < m_clients.Size(); ++i)
        m_clients[i]->OnProfileFramesChanged();
}

void ProfileFocus::NotifyChoice()
{
    for (usize i = 0; i < m_clients.Size(); ++i)
        m_clients[i]->OnProfileChoiceChanged();
}

void ProfileFocus::SetSource(IProfileSource const* source)
{
    m_source = source;
    // Everything is reset before the first call, so no client sees the new source with old frames,
    // name or span.
    m_frames = FrameRange{0, 0, true};
    m_name = ChosenName{};
    m_span = MarkedSpan{};
    NotifySource();
    NotifyFrames();
    NotifyChoice();
}

void ProfileFocus::SourceGrew()
{
    NotifySource();
}

void ProfileFocus::SetFrames(FrameRange frames)
{
    // Empty ranges may carry any bounds; with one form for all of them the comparison below treats
    // them as equal.
    if (frames.empty)
        frames = FrameRange{0, 0, true};
    if (frames.empty == m_frames.empty && frames.first == m_frames.first && frames.last == m_frames.last)
        return;
    // Read before the reset, since clients need the second call only if a span was really dropped.
    bool const hadSpan = m_span.marked;
    m_frames = frames;
    m_span = MarkedSpan{};
    NotifyFrames();
    if (hadSpan)
        NotifyChoice();
}

void ProfileFocus::SetFrame(u64 frame)
{
    SetFrames(FrameRange{frame, frame, false});
}

void ProfileFocus::SetName(ChosenName name)
{
    if (!name.chosen)
        name = ChosenName{};
    if (name.chosen == m_name.chosen && name.name == m_name.name && name.gpu == m_name.gpu)
        return;
    m_name = name;
    NotifyChoice();
}

void ProfileFocus::ChooseName(u32 name, bool gpu)
{
    SetName(ChosenName{name, gpu, true});
}

void ProfileFocus::ClearName()
{
    SetName(ChosenName{});
}

void ProfileFocus::SetSpan(u64 a, u64 b)
{
    // Bounds of 9 and 4 become 4 to 9.
    MarkedSpan span{a < b ? a : b, a < b ? b : a, a != b};
    if (!span.marked)
        span = MarkedSpan{};
    if (span.begin == m_span.begin && span.end == m_span.end && span.marked == m_span.marked)
        return;
    m_span = span;
    NotifyChoice();
}

void ProfileFocus::ClearSpan()
{
    SetSpan(0, 0);
}

void ProfileFocus::Chosen()
{
    NotifyChoice();
}

void ProfileFocus::Join(IProfileFocusClient* client)
{
    m_clients.PushBack(client);
}

void ProfileFocus::Leave(IProfileFocusClient* client)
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
