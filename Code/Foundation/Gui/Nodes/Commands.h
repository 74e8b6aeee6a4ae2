#pragma once
// Commands: named, reactive records (label, icon, enabled, checked, the
// reason a command is disabled) defined once per GUI context, which nodes
// handle and key chords and bound widgets run along a root's focus path.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Nodes/Reactive.h"

namespace foundation::gui
{

using core::u8;

enum class CommandPhase : u8
{
    // From the outermost path node in to the start.
    Capture = 0,
    // From the start outwards.
    Bubble = 1,
};

struct CommandEvent
{
    core::StringView command;
    CommandPhase phase = CommandPhase::Bubble;
    // A bubble handler lets the command go on to outer nodes.
    bool passOn = false;
    // A capture handler ends the routing as handled.
    bool stop = false;
};

struct BoundCommandState
{
    bool available = false;
    bool checked = false;
    core::StringView disabledReason;
};

class Command
{
public:
    explicit Command(core::StringView id) : m_id(id) {}

    core::StringView GetId() const { return m_id; }
    core::String const& GetLabel() const { return m_label.Get(); }
    core::String const& GetIcon() const { return m_icon.Get(); }
    bool IsEnabled() const { return m_enabled.Get(); }
    bool IsChecked() const { return m_checked.Get(); }
    core::String const& GetDisabledReason() const { return m_disabledReason.Get(); }
    // Each answers whether the value changed; only a change notifies.
    bool SetLabel(core::StringView label) { return m_label.Set(core::String(label)); }
    bool SetIcon(core::StringView icon) { return m_icon.Set(core::String(icon)); }
    bool SetEnabled(bool enabled) { return m_enabled.Set(enabled); }
    bool SetChecked(bool checked) { return m_checked.Set(checked); }
    bool SetDisabledReason(core::StringView reason) { return m_disabledReason.Set(core::String(reason)); }

private:
    core::String m_id;
    Property<core::String> m_label;
    Property<core::String> m_icon;
    Property<bool> m_enabled{true};
    Property<bool> m_checked{false};
    Property<core::String> m_disabledReason;
};

class CommandSet
{
public:
    // The existing command of that id unchanged, notifying nobody; else a new
    // one labelled with its id.
    Command* Define(core::StringView id, core::IAllocator& allocator);
    Command* Find(core::StringView id) const;
    usize Count() const { return m_commands.Size(); }
    void NotifyChanged() const { m_changed.Notify(); }
    void TrackChanges() const { m_changed.Track(); }

private:
    core::Array<core::UniquePtr<Command>> m_commands;
    Observable m_changed;
};

} // namespace foundation::gui
