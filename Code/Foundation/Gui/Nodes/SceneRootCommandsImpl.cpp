// Commands along a scene root's focus path and the keystroke router that
// turns key chords into them.
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui
{

namespace
{

// From `start` out to the first route stop, or the top, held meanwhile.
void SceneRootCommandPath(Node* start, Array<Node*>& path, Array<core::RefPtr<Node>>& held)
{
    // Index 0 is the start and the last entry is the route stop itself, so walking the indices
    // downwards goes from the outside in. The pins are needed because handlers run from this list
    // later and may take nodes out of the tree.
    for (Node* n = start; n != nullptr; n = n->GetParent())
    {
        path.PushBack(n);
        held.PushBack(n->PinWhileLive());
        if (n->IsRouteStop())
            break;
    }
}

bool SceneRootCommandDisabled(GUIContext const& context, StringView name)
{
    // With no current observer, running a command does not subscribe whatever effect is executing
    // to the command's state.
    Observer::Scope const untracked(nullptr);
    Command const* const command = context.GetCommandSet().Find(name);
    // A name without a defined command counts as enabled, so commands known only to node handlers
    // still run.
    return command != nullptr && !command->IsEnabled();
}

} // namespace

Command* GUIContext::DefineCommand(StringView id)
{
    return m_commands.Define(id, MemoryAllocator());
}

Node* SceneRoot::CommandStart()
{
    Node* const start = FocusInThisTree();
    return m_dispatcher.IsInputLive(start) ? start : m_dispatcher.GetFocusScopeRoot();
}

bool SceneRoot::RunCommand(StringView name)
{
    // Checked before the two built-in cases, so a disabled "back" closes no popup either.
    if (SceneRootCommandDisabled(*m_context, name))
        return false;
    if (name == StringView(u8"back") && m_dispatcher.CloseTopAutoPopup(PopupCloseReason::Back))
        return true;
    if (name == StringView(u8"drag.pick") && m_dispatcher.PickDrag())
        return true;
    Array<Node*> path;
    Array<core::RefPtr<Node>> held;
    SceneRootCommandPath(CommandStart(), path, held);
    CommandEvent event;
    event.command = name;
    event.phase = CommandPhase::Capture;
    // For a path of field, panel, root, capture runs root, panel, field and bubble then runs
    // field, panel, root. During capture only the stop flag ends the run; a handler merely having
    // run does not.
    for (usize i = path.Size(); i-- > 0;)
    {
        path[i]->RunCommandHandlers(event);
        if (event.stop)
            return true;
    }
    event.phase = CommandPhase::Bubble;
    for (Node* node : path)
    {
        // One event serves the whole path, so a node's request to pass on must not carry over to
        // the next node.
        event.passOn = false;
        if (node->RunCommandHandlers(event) && !event.passOn)
            return true;
    }
    return false;
}

bool SceneRoot::IsCommandAvailable(StringView name)
{
    CommandSet const& commands = m_context->GetCommandSet();
    // Both subscriptions come before the first return, so a caller that got an early answer still
    // re-runs when it may change.
    commands.TrackChanges();
    m_dispatcher.ObserveFocus();
    Command const* const command = commands.Find(name);
    if (command != nullptr && !command->IsEnabled())
        return false;
    if (name == StringView(u8"back") && m_dispatcher.HasTopAutoPopup())
        return true;
    if (name == StringView(u8"drag.pick") && m_dispatcher.GetFocusNode() != nullptr)
        return true;
    for (Node* n = CommandStart(); n != nullptr; n = n->GetParent())
    {
        if (n->HandlesCommand(name))
            return true;
        if (n->IsRouteStop())
            break;
    }
    return false;
}

Array<KeyContextLayer> SceneRoot::KeyContextsAt(Node* node)
{
    Array<Node*> path;
    for (Node* n = node; n != nullptr; n = n->GetParent())
    {
        path.PushBack(n);
        if (n->IsRouteStop())
            break;
    }
    Array<KeyContextLayer> layers;
    KeyContextLayer running;
    // Nodes without a context add no layer. If the root declares A, a panel nothing and a field B,
    // the result is two layers: A, then A with B.
    for (usize i = path.Size(); i-- > 0;)
    {
        StringView const context = path[i]->GetKeyContext();
        if (context.IsEmpty())
            continue;
        running.Declare(context);
        layers.PushBack(running);
    }
    return layers;
}

bool SceneRoot::RouteKeystroke(Keystroke const& keystroke)
{
    Array<KeyContextLayer> const layers = KeyContextsAt(CommandStart());
    core::Span<KeyContextLayer const> const view(layers.Data(), layers.Size());
    Array<Keystroke>& chord = m_context->GetChord();
    Keymap const& keymap = m_context->GetKeymap();
    // The chord belongs to the context, so every root of it adds to the same one. The key is added
    // before matching, and each key restarts the wait.
    chord.PushBack(keystroke);
    m_context->SetChordTime(0.0f);
    String command;
    KeyMatch match = keymap.Match(core::Span<Keystroke const>(chord.Data(), chord.Size()), view, command);
    if (match == KeyMatch::NoMatch)
    {
        // A lone key that begins no binding is left to the caller.
        if (chord.Size() == 1)
        {
            chord.Clear();
            return false;
        }
        // The broken chord runs what it typed when that is a whole binding;
        // this key starts a new one.
        chord.PopBack();
        FinishChord();
        // FinishChord has emptied the chord, so the second match sees this key alone. With K1
        // pending and K2 not continuing it, K1 is settled first and K2 is then matched as a chord
        // of one.
        chord.PushBack(keystroke);
        command = String();
        match = keymap.Match(core::Span<Keystroke const>(chord.Data(), chord.Size()), view, command);
    }
    if (match == KeyMatch::Prefix)
        return true;
    // Emptied before the command runs, so a handler that routes keys itself starts from a clear
    // chord.
    chord.Clear();
    if (match == KeyMatch::NoMatch || command.IsEmpty())
        return false;
    // Whether anything on the path would take the command is settled before its enabled state, so
    // a key whose command nobody handles stays unconsumed even when that command is disabled.
    bool handled = (command == StringView(u8"back") && m_dispatcher.HasTopAutoPopup()) ||
                   (command == StringView(u8"drag.pick") && m_dispatcher.GetFocusNode() != nullptr);
    for (Node* n = CommandStart(); n != nullptr && !handled; n = n->GetParent())
    {
        handled = n->HandlesCommand(command);
        if (n->IsRouteStop())
            break;
    }
    if (!handled)
        return false;
    // A key bound to a disabled command is swallowed.
    return SceneRootCommandDisabled(*m_context, command) || RunCommand(command);
}

void SceneRoot::FinishChord()
{
    Array<Keystroke>& chord = m_context->GetChord();
    if (chord.IsEmpty())
        return;
    Array<KeyContextLayer> const layers = KeyContextsAt(CommandStart());
    String command;
    bool const whole = m_context->GetKeymap().MatchWhole(core::Span<Keystroke const>(chord.Data(), chord.Size()),
                                                         core::Span<KeyContextLayer const>(layers.Data(), layers.Size()),
                                                         command);
    // The command name is already held locally, so the chord can be emptied before handlers run.
    chord.Clear();
    if (whole)
        RunCommand(command);
}

} // namespace foundation::gui
