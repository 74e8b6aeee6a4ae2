// The command set of a GUI context and the command members of nodes: their
// handlers with deferred settling, and the two bindings of a node bound to
// a command.
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui
{

// Each command sits in its own allocation, so the returned pointer stays good while the array
// grows.
Command* CommandSet::Define(core::StringView id, core::IAllocator& allocator)
{
    if (Command* existing = Find(id))
        return existing;
    m_commands.PushBack(core::MakeUnique<Command>(allocator, id));
    Command* const command = m_commands.Back().Get();
    command->SetLabel(id);
    // Sent only after the label is set, so a binding that re-runs on it finds the new command
    // already labelled.
    m_changed.Notify();
    return command;
}

// Compares ids one by one in the order of definition and gives null for an unknown id. The lookup
// itself tracks nothing; a binding that must notice a later Define calls TrackChanges as well.
Command* CommandSet::Find(core::StringView id) const
{
    for (core::UniquePtr<Command> const& command : m_commands)
        if (command->GetId() == id)
            return command.Get();
    return nullptr;
}

// ---- Node handlers ----

u32 Node::OnCommand(core::StringView name, core::Function<void(CommandEvent&)> handler, CommandPhase phase)
{
    CommandHandlerEntry entry;
    entry.name = core::String(name);
    entry.phase = phase;
    entry.handler = std::move(handler);
    entry.id = ++m_nextHandlerId;
    u32 const id = entry.id;
    // While handlers run, RunCommandHandlers holds a reference into commandHandlers, which growing
    // the array could leave dangling. The entry waits in the pending list instead, so it does not
    // run for the event under way, and HandlesCommand does not see it until SettleCommandHandlers
    // moves it over.
    if (m_dispatchDepth > 0)
    {
        WriteRare().pendingCommandHandlers.PushBack(std::move(entry));
        m_handlersUnsettled = true;
    }
    else
        WriteRare().commandHandlers.PushBack(std::move(entry));
    NotifyCommandsChanged();
    return id;
}

// Looks through the settled handlers first and then the pending ones. An unknown id, or one
// already marked as removed, gives false and notifies nobody.
bool Node::RemoveCommandHandler(u32 id)
{
    // Handlers live only in an allocated block.
    if (m_rare == nullptr)
        return false;
    core::Array<CommandHandlerEntry>& handlers = m_rare->commandHandlers;
    core::Array<CommandHandlerEntry>& pending = m_rare->pendingCommandHandlers;
    bool removed = false;
    for (usize i = 0; i < handlers.Size() && !removed; ++i)
    {
        if (handlers[i].id != id || handlers[i].removed)
            continue;
        // Erasing during a dispatch would shift the entries under the running loop and could
        // destroy the very function being called, so the entry is only marked and
        // SettleCommandHandlers drops it later.
        if (m_dispatchDepth > 0)
        {
            handlers[i].removed = true;
            m_commandHandlersMarked = true;
            m_handlersUnsettled = true;
        }
        else
            handlers.RemoveAt(i);
        removed = true;
    }
    // A pending entry can be erased at once, even during a dispatch, because the dispatch loop
    // walks only the settled list.
    for (usize i = 0; i < pending.Size() && !removed; ++i)
        if (pending[i].id == id)
        {
            pending.RemoveAt(i);
            removed = true;
        }
    if (removed)
        NotifyCommandsChanged();
    return removed;
}

// A handler of either phase counts; one marked as removed or still pending does not.
bool Node::HandlesCommand(core::StringView name) const
{
    for (CommandHandlerEntry const& entry : ReadRare().commandHandlers)
        if (!entry.removed && entry.name == name)
            return true;
    return false;
}

// Runs the handlers of this node that match both name and phase, in the order they were added. One
// that sets `stop` does not keep the later ones on the same node from running; the flags stay in
// the event for the caller. The result says only whether a handler ran.
bool Node::RunCommandHandlers(CommandEvent& event)
{
    DispatchScope const scope(*this);
    bool ran = false;
    if (m_rare == nullptr)
        return ran;
    // Handlers added meanwhile wait in the pending list, so the count holds.
    usize const count = m_rare->commandHandlers.Size();
    for (usize i = 0; i < count; ++i)
    {
        CommandHandlerEntry& entry = m_rare->commandHandlers[i];
        // The mark is tested here, at each turn, so a handler removed by an earlier one in the
        // same pass is skipped.
        if (entry.removed || entry.phase != event.phase || entry.name != event.command)
            continue;
        entry.handler(event);
        ran = true;
    }
    return ran;
}

// Compacts the list in place and then appends the pending entries, which keeps the order of
// adding: A, B (removed), C with D pending becomes A, C, D. It moves entries about, so it must not
// run while a handler of this node is being called.
void Node::SettleCommandHandlers()
{
    m_commandHandlersMarked = false;
    if (m_rare == nullptr)
        return;
    core::Array<CommandHandlerEntry>& handlers = m_rare->commandHandlers;
    core::Array<CommandHandlerEntry>& pending = m_rare->pendingCommandHandlers;
    usize kept = 0;
    for (usize i = 0; i < handlers.Size(); ++i)
    {
        if (handlers[i].removed)
            continue;
        if (kept != i)
            handlers[kept] = std::move(handlers[i]);
        ++kept;
    }
    // Cuts off the tail, which holds only removed or moved-from entries by now.
    handlers.Resize(kept);
    for (CommandHandlerEntry& entry : pending)
        handlers.PushBack(std::move(entry));
    pending.Clear();
}

// Re-runs the bindings that called TrackChanges on the context's command set, such as the text
// binding of SetCommand. A node outside a scene root has no set to reach and notifies nobody.
void Node::NotifyCommandsChanged()
{
    if (SceneRoot* root = GetSceneRoot())
        root->GetContext()->GetCommandSet().NotifyChanged();
}

// ---- Bound commands ----

void Node::OnBoundCommandState(BoundCommandState const& state)
{
    // Only availability is applied here; `checked` and `disabledReason` are left unused.
    SetEnabled(state.available);
}

// The first call sets up two bindings, one for state and one for text. Later calls only write the
// observed name, which re-runs both because they read it through `observe`. With an empty name
// they return early, so the node keeps the state and text it had last.
void Node::SetCommand(core::StringView name)
{
    WriteObserved().command.Set(core::String(name));
    if (m_commandBound)
        return;
    // Set ahead of the binds, so that a SetCommand made from one of the hooks they call does not
    // add a second pair.
    m_commandBound = true;
    // The bound name and the context of the root this node is in, both
    // tracked; null while either is missing.
    auto observe = [this](core::String& name) -> GUIContext*
    {
        name = GetCommand();
        SceneRoot* const root = ObserveSceneRoot();
        return root == nullptr || name.IsEmpty() ? nullptr : root->GetContext();
    };
    Bind(
        [this, observe]
        {
            core::String name;
            GUIContext* const bound = observe(name);
            if (bound == nullptr)
                return;
            GUIContext& context = *bound;
            // Availability is asked of the active root, which need not be the root this node is
            // in, so a change of active root has to re-run the binding too.
            context.TrackActiveRoot();
            SceneRoot* const active = context.GetActiveRoot();
            BoundCommandState state;
            state.available = active != nullptr && active->IsCommandAvailable(name);
            Command const* const command = context.GetCommandSet().Find(name);
            state.checked = command != nullptr && command->IsChecked();
            core::String reason;
            if (command != nullptr && !command->IsEnabled())
                reason = command->GetDisabledReason();
            // A view into the local string above, so it is valid only during the hook call below.
            state.disabledReason = reason;
            // Turns tracking off for the hook; otherwise whatever it happens to read would become
            // a dependency of this binding.
            Observer::Scope const untracked(nullptr);
            OnBoundCommandState(state);
        });
    Bind(
        [this, observe]
        {
            core::String name;
            GUIContext* const bound = observe(name);
            if (bound == nullptr)
                return;
            GUIContext& context = *bound;
            CommandSet const& commands = context.GetCommandSet();
            // Needed because Find does not track: a command defined after this run would otherwise
            // never replace the fallback label.
            commands.TrackChanges();
            Command const* const command = commands.Find(name);
            core::String const label = command != nullptr ? command->GetLabel() : name;
            core::String const icon = command != nullptr ? command->GetIcon() : core::String();
            // The key contexts are gathered at this node, so the shortcut text is the one that
            // suits its place in the tree.
            Array<KeyContextLayer> const layers = SceneRoot::KeyContextsAt(this);
            core::String const shortcut = context.GetKeymap().ShortcutText(
                name, core::Span<KeyContextLayer const>(layers.Data(), layers.Size()));
            Observer::Scope const untracked(nullptr);
            OnBoundCommandText(label, icon, shortcut);
        });
}

// Runs the command through the node's own root. False when no command is bound or the node is in
// no root.
bool Node::RunBoundCommand()
{
    if (!HasCommand())
        return false;
    SceneRoot* const root = GetSceneRoot();
    if (root == nullptr)
        return false;
    // A copy: a handler may bind this node to another command meanwhile.
    core::String const name = m_observed != nullptr ? m_observed->command.Peek() : core::String();
    return root->RunCommand(name.View());
}

} // namespace foundation::gui
