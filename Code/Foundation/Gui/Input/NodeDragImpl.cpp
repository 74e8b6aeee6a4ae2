// The node's side of drag and drop: the hooks the dispatcher asks when a
// drag starts, hovers, drops and ends, and the drop-type matching rule.
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

// The drop types are one string of words split by blanks, and a word has to equal the type in
// full. With "card  item" and the type "item", "card" fails, the two spaces are skipped and the
// second word matches. An empty list or an empty type matches nothing, since a word holds at least
// one character.
bool Node::TakesDropType(core::StringView type) const
{
    core::StringView rest = ReadRare().dropTypes;
    auto blank = [](char8_t c) { return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r' || c == u8'\f' || c == u8'\v'; };
    for (;;)
    {
        usize start = 0;
        while (start < rest.Size() && blank(rest[start]))
            ++start;
        if (start == rest.Size())
            return false;
        usize end = start;
        while (end < rest.Size() && !blank(rest[end]))
            ++end;
        if (rest.SubStr(start, end - start) == type)
            return true;
        rest = rest.SubStr(end, rest.Size() - end);
    }
}

// The virtual hook is asked first; the stored callback gets the request only when the hook
// declines.
bool Node::HandleDragRequested(DragRequest& request)
{
    if (OnDragRequested(request))
        return true;
    return m_rare != nullptr && m_rare->dragSource ? m_rare->dragSource(request) : false;
}

// Four sources answer in turn: the hook, listeners, the stored callback and the drop types. Each
// is asked only while the query is still open, so an earlier answer or refusal stands.
void Node::HandleDragQuery(DropQuery& query)
{
    auto open = [&query] { return query.m_effect == DropEffect::None && !query.m_refused; };
    OnDragQuery(query);
    if (open() && query.m_payload != nullptr && HasListener(EventType::DragQuery))
    {
        DragEvent event(EventType::DragQuery, this, *query.m_payload);
        event.m_effect = query.m_proposed;
        event.m_modifiers = query.m_modifiers;
        SendEvent(event);
        // A listener has no query to answer, so stopping the event is how it accepts the proposed
        // effect.
        if (event.m_stopped)
            query.Accept(DropEffect::None);
    }
    if (open() && m_rare != nullptr && m_rare->onDragQuery)
        m_rare->onDragQuery(query);
    if (open() && query.m_payload != nullptr && TakesDropType(query.m_payload->type))
        query.Accept(DropEffect::None);
}

void Node::HandleDragEvent(DragEvent const& event)
{
    switch (event.m_type)
    {
    case EventType::DragEnter:
        OnDragEnter(event);
        break;
    case EventType::DragOver:
        OnDragOver(event);
        break;
    case EventType::DragLeave:
        OnDragLeave(event);
        break;
    case EventType::Drop:
        OnDrop(event);
        break;
    default:
        break;
    }
    // Listeners of this node alone hear it, after the hook; SendEvent walks no path.
    SendEvent(event);
}

void Node::HandleDragEnd(DragResult const& result, DragEvent const& event)
{
    OnDragEnd(result);
    if (m_rare != nullptr && m_rare->onDragEnd)
        m_rare->onDragEnd(result);
    SendEvent(event);
}

bool Node::OwnsPressDrag(core::Float2 point) const
{
    if (!IsScrollContainer())
        return false;
    for (unsigned axis = 0; axis < 2; ++axis)
    {
        Rect const track = ScrollBarTrack(axis);
        // The edges count as inside, so an empty track would still match a point lying on it; the
        // size tests rule that out.
        if (track.x <= point.x && point.x <= track.x + track.width && track.y <= point.y &&
            point.y <= track.y + track.height && track.width > 0.0f && track.height > 0.0f)
            return true;
    }
    return false;
}

} // namespace foundation::gui
