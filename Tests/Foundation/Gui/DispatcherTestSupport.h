#pragma once
// A root with nodes placed in points that record every event they get as
// its target, for the dispatcher's tests.
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "GuiTestSupport.h"

#include <string>
#include <vector>

namespace foundation::gui::testing
{

inline std::string DispatcherEventName(EventType type)
{
    for (detail::EventTypeName const& entry : detail::kEventTypeNames)
        if (entry.value == type)
            return reinterpret_cast<char const*>(entry.text);
    if (type == EventType::PointerCaptureLost)
        return "capturelost";
    return "event" + std::to_string(static_cast<unsigned>(type));
}

// Logs "<event> <name>" for each event it is the target of, with the click
// count of clicks and presses, and the reason of toggles.
class RecordingNode : public UIWidget
{
public:
    RecordingNode(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log)
    {
        for (u32 type = 6; type <= 45; ++type)
            AddEventListener(static_cast<EventType>(type), [this](Event const& event) { Record(event); });
        SetId(View(m_name));
    }

    std::string const& Name() const { return m_name; }
    bool IsCurrentInGroup() const override { return current; }
    Cursor GetCursorNow() const override { return cursorNow; }

    bool stopAll = false;
    bool current = false;
    Cursor cursorNow = Cursor::Auto;

private:
    void Record(Event const& event)
    {
        if (event.m_target != this)
            return;
        std::string text = DispatcherEventName(event.m_type) + " " + m_name;
        if (event.m_type == EventType::Click || event.m_type == EventType::MouseDown)
            text += " " + std::to_string(static_cast<MouseEvent const&>(event).m_clickCount);
        if (event.m_type == EventType::Toggle)
        {
            auto const& toggle = static_cast<ToggleEvent const&>(event);
            text += toggle.m_open ? " open" : " close " + std::to_string(static_cast<unsigned>(toggle.m_reason));
        }
        m_log.push_back(text);
        if (stopAll)
            event.m_stopped = true;
    }

    std::string m_name;
    std::vector<std::string>& m_log;
};

struct DispatcherRig
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    EventDispatcher& dispatcher = *root->GetEventDispatcher();
    std::vector<std::string> log;
    std::vector<core::RefPtr<RecordingNode>> nodes;

    explicit DispatcherRig(float width = 200.0f, float height = 200.0f)
    {
        root->SetViewportSize({width, height});
        LayoutStyle style;
        style.width = LayoutLength::Points(width);
        style.height = LayoutLength::Points(height);
        root->SetLayoutStyle(style);
    }

    // A node placed at (x, y) in its parent, w × h points; focusable when asked.
    RecordingNode& Box(Node& parent, std::string name, float x, float y, float w, float h, bool focusable = false)
    {
        return Place(parent, core::MakeRef<RecordingNode>(core::DefaultAllocator(), std::move(name), log), x, y, w, h,
                     focusable);
    }

    // Places a recording node of any kind as `Box` does and keeps it.
    template <typename T>
    T& Place(Node& parent, core::RefPtr<T> node, float x, float y, float w, float h, bool focusable = false)
    {
        LayoutStyle style;
        style.position = Position::Absolute;
        style.left = LayoutLength::Points(x);
        style.top = LayoutLength::Points(y);
        style.width = LayoutLength::Points(w);
        style.height = LayoutLength::Points(h);
        node->SetLayoutStyle(style);
        node->SetTabFocusable(focusable);
        parent.AddChild(node.Get());
        nodes.push_back(core::RefPtr<RecordingNode>(node.Get()));
        return *node;
    }

    // The log so far, emptied; moves only when asked.
    std::vector<std::string> Take(bool moves = false)
    {
        std::vector<std::string> taken;
        for (std::string const& entry : log)
            if (moves || entry.rfind("mousemove ", 0) != 0)
                taken.push_back(entry);
        log.clear();
        return taken;
    }

    std::string FocusName() const
    {
        Node* const focus = dispatcher.GetFocusNode();
        if (focus == nullptr)
            return "none";
        for (auto const& node : nodes)
            if (node.Get() == focus)
                return node->Name();
        return focus == root.Get() ? "root" : "?";
    }
};

} // namespace foundation::gui::testing
