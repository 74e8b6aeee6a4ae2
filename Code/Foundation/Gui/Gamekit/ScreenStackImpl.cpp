// Screens on a stack: pushing, taking off, settling into visibility,
// inertness and pause, and the named events of each step.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui
{

// ---- Screen ----

Screen::Screen()
{
    SetTag(u8"screen");
    // Tab order stays inside the nearest such scope around the focus, so tabbing does not leave
    // the screen.
    SetNavScope(NavScope::Contain);
    SetKeepsFocus(true);
    AddEventListener(EventType::Entered,
                     [this](Event const&)
                     {
                         // A screen taken off before it has finished entering has no stack any
                         // more and is not announced as shown.
                         if (m_stack != nullptr)
                             SendNamedEvent(u8"screenshown", {});
                     });
}

Screen::~Screen() = default;

core::TypeInfo const& Screen::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Screen> builder("Screen", "rtti::gui::gamekit", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<Screen>::Creator();
        builder.AccessorProperty<&Screen::GetCovers, &Screen::SetCovers>("covers")
            .PropAttribute("css", core::String(u8"covers"));
        builder.AccessorProperty<&Screen::GetBlocks, &Screen::SetBlocks>("blocks")
            .PropAttribute("css", core::String(u8"blocks"));
        builder.AccessorProperty<&Screen::GetPauses, &Screen::SetPauses>("pauses")
            .PropAttribute("css", core::String(u8"pauses"));
        builder.AccessorProperty<&Screen::GetBack, &Screen::SetBack>("back").PropAttribute("css",
                                                                                           core::String(u8"back"));
        builder.Method<&Screen::IsCovered>("isCovered");
        builder.Method<&Screen::StackElement, ScreenStack>("stack");
        builder.Method<&ElementCast<Screen>, Screen, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Screen::SettleStack()
{
    // On a free screen the setters only store their flag; Push settles the stack later and reads
    // it then.
    if (m_stack != nullptr)
        m_stack->Settle();
}

void Screen::SetCovers(bool covers)
{
    m_covers = covers;
    SettleStack();
}

void Screen::SetBlocks(bool blocks)
{
    m_blocks = blocks;
    SettleStack();
}

void Screen::SetPauses(bool pauses)
{
    m_pauses = pauses;
    SettleStack();
}

core::StringView Screen::GetBack() const
{
    return m_popsOnBack ? core::StringView(u8"pop") : core::StringView(u8"none");
}

void Screen::SetBack(core::StringView text)
{
    // Only the exact text "none" turns popping off. "None" or "close" count as "pop", and GetBack
    // then returns "pop" instead of the text that was set.
    m_popsOnBack = text != core::StringView(u8"none");
}

core::Variant Screen::StackElement() const
{
    return m_stack != nullptr ? m_stack->HandleAs(ScreenStack::StaticType()) : core::Variant();
}

// ---- ScreenStack ----

ScreenStack::ScreenStack()
{
    SetTag(u8"screens");
    {
        StyleWriteScope const scope(*this);
        LayoutStyle style = GetLayoutStyle();
        style.display = Display::Stack;
        SetLayoutStyle(style);
    }
    OnCommand(
        u8"back",
        [this](CommandEvent& event)
        {
            // When no screen was taken off, the command is passed on so that others can still
            // handle it.
            if (!Back())
                event.passOn = true;
        },
        CommandPhase::Bubble);
}

ScreenStack::~ScreenStack()
{
    // Dropped first, so nothing that happens while the stack is taken down can call back into its
    // owner.
    m_onPausedChanged = nullptr;
    // Screens kept alive elsewhere read no stack from now on.
    for (core::RefPtr<Screen>& screen : m_screens)
        screen->m_stack = nullptr;
    m_screens.Clear();
}

core::TypeInfo const& ScreenStack::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScreenStack> builder("ScreenStack", "rtti::gui::gamekit", &UIWidget::StaticType());
        // Markup uses the element name "Screens", while the reflected type is named ScreenStack.
        builder.Attribute("element", core::String(u8"Screens"));
        builder.creator = core::TypeBuilder<ScreenStack>::Creator();
        builder.Method<&ScreenStack::PushScript, Screen>("push");
        builder.Method<&ScreenStack::PushNodeScript, Screen, Node>("pushNode");
        builder.Method<&ScreenStack::ReplaceScript, Screen>("replace");
        builder.Method<&ScreenStack::ReplaceNodeScript, Screen, Node>("replaceNode");
        builder.Method<&ScreenStack::PopScript>("pop");
        builder.Method<&ScreenStack::ClearScript>("clear");
        builder.Method<&ScreenStack::BackScript>("back");
        builder.Method<&ScreenStack::TopScript, Screen>("top");
        builder.Method<&ScreenStack::CountScript>("count");
        builder.Method<&ScreenStack::IsPausedScript>("isPaused");
        builder.Method<&ElementCast<ScreenStack>, ScreenStack, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

namespace
{

Screen* ScreenStackAsScreen(Node& node)
{
    if (!core::IsSameOrDerivedFrom(&node.GetType(), Screen::StaticType()))
        return nullptr;
    return static_cast<Screen*>(&node);
}

} // namespace

Node* ScreenStack::AddChild(Node* child)
{
    // Push adds its screen through this method too and sets m_adding, which sends that call
    // straight to the plain add. A screen that is still leaving or already on a stack is also
    // added as an ordinary child.
    if (child != nullptr && !m_adding)
        if (Screen* const screen = ScreenStackAsScreen(*child))
            if (screen->m_stack == nullptr && !screen->IsLeaving())
                return Push(*screen);
    return Node::AddChild(child);
}

Screen* ScreenStack::Push(Node& node)
{
    core::RefPtr<Screen> screen;
    if (Screen* const asScreen = ScreenStackAsScreen(node))
    {
        // Refused for a screen on any stack, this one included, so a screen is never listed twice.
        if (asScreen->m_stack != nullptr)
            return nullptr;
        screen = core::RefPtr<Screen>(asScreen);
    }
    else
    {
        screen = core::MakeRef<Screen>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
        {
            StyleWriteScope const scope(*screen);
            LayoutStyle style = screen->GetLayoutStyle();
            style.display = Display::Stack;
            screen->SetLayoutStyle(style);
        }
        screen->AddChild(&node);
    }
    // A screen that was just taken off may still be a child here while it leaves. It is removed
    // first, so that pushing it again adds it anew.
    if (screen->GetParent() == this && screen->IsLeaving())
        RemoveChild(screen.Get());
    screen->m_stack = this;
    // Settle changes visibility only where m_covered differs from what it works out, so the flag
    // has to agree with the SetVisible call below when a screen comes back.
    screen->m_covered = false;
    screen->SetInert(false);
    screen->SetVisible(true);
    m_screens.PushBack(screen);
    m_adding = true;
    AddChild(screen.Get());
    m_adding = false;
    // Set before the steps below run any listener, so a "back" from one of them is refused.
    NoteJustPushed();
    // Settling comes first, so the screens below are already hidden or inert when the new one
    // takes focus and sends "screenenter".
    Settle();
    FocusScreen(*screen);
    screen->SendNamedEvent(u8"screenenter", {});
    screen->Enter();
    return screen.Get();
}

void ScreenStack::NoteJustPushed()
{
    // Back does nothing while this is set, so the key press that opened a screen can't close it
    // again in the same step. The queued function lifts the flag.
    m_justPushed = true;
    MutationQueue* const queue = GetMutationQueue();
    if (queue == nullptr)
    {
        // Without a queue nothing would lift the flag later, and "back" would stay refused.
        m_justPushed = false;
        return;
    }
    core::RefPtr<ScreenStack> const keep(this);
    queue->Enqueue([keep] { keep->m_justPushed = false; });
}

void ScreenStack::FocusScreen(Screen& screen)
{
    // The screen picks its own element first; if that takes no focus, the screen itself gets it.
    if (screen.FocusElement())
        return;
    if (EventDispatcher* const dispatcher = GetEventDispatcher())
        dispatcher->SetFocusNode(&screen);
}

// Derives each screen's state from the screens above it. Take a HUD, a menu that covers and a
// dialog on top that only blocks: the dialog stays live, the menu is visible but inert, and the
// HUD is both inert and hidden. A second call with nothing changed sends no events.
void ScreenStack::Settle()
{
    // Listeners may push or pop: walk a held copy and send the events after it.
    core::Array<core::RefPtr<Screen>> const snapshot = m_screens;
    struct Change
    {
        core::RefPtr<Screen> screen;
        bool hidden;
    };
    core::Array<Change> changes;
    bool coveredAbove = false;
    bool blockedAbove = false;
    bool pausedAny = false;
    // Walks from the top down, as each state depends on what lies above. The test comes before the
    // decrement, so an empty stack ends at once without the unsigned index wrapping.
    for (usize i = snapshot.Size(); i-- > 0;)
    {
        Screen& screen = *snapshot[i];
        screen.SetInert(blockedAbove);
        if (screen.m_covered != coveredAbove)
        {
            // Recorded together with the visibility, so only screens whose state flips are
            // announced below.
            screen.m_covered = coveredAbove;
            screen.SetVisible(!coveredAbove);
            changes.PushBack(Change{snapshot[i], coveredAbove});
        }
        // A screen's own flags are added after it has been handled, so they reach only those below
        // it.
        blockedAbove = blockedAbove || screen.m_blocks;
        coveredAbove = coveredAbove || screen.m_covers;
        pausedAny = pausedAny || screen.m_pauses;
    }
    bool const pauseChanged = pausedAny != m_paused;
    // Stored before any event goes out, so listeners asking IsPaused get the new answer.
    if (pauseChanged)
        m_paused = pausedAny;
    // A listener may drop the last reference to the stack, which is still used after the loop.
    core::RefPtr<ScreenStack> const keep(IsCounted() ? this : nullptr);
    for (Change const& change : changes)
        change.screen->SendNamedEvent(change.hidden ? core::StringView(u8"screenhidden")
                                                    : core::StringView(u8"screenrevealed"),
                                      {});
    if (!pauseChanged)
        return;
    if (m_onPausedChanged)
        m_onPausedChanged(pausedAny);
    SendNamedEvent(u8"pausechange", pausedAny ? core::StringView(u8"paused") : core::StringView(u8"running"));
}

void ScreenStack::TakeOffTop()
{
    // Callers must make sure that the stack is not empty.
    FOUNDATION_ASSERT(!m_screens.IsEmpty());
    // This reference keeps the screen alive once the list has let go of it.
    core::RefPtr<Screen> const screen = m_screens[m_screens.Size() - 1];
    m_screens.PopBack();
    // Cleared before "screenleave", so its listeners find the screen free and changes to its flags
    // no longer settle this stack.
    screen->m_stack = nullptr;
    screen->SendNamedEvent(u8"screenleave", {});
    screen->Leave();
}

bool ScreenStack::Pop()
{
    if (m_screens.IsEmpty())
        return false;
    TakeOffTop();
    // Must come before focusing: the screen now on top may have been inert under the one taken
    // off, and the dispatcher refuses focus to inert nodes.
    Settle();
    if (Screen* const top = Top())
        FocusScreen(*top);
    return true;
}

bool ScreenStack::Back()
{
    // "Back" never takes the last screen, though Pop does. The size test also guarantees that Top
    // is not null in the last test.
    if (m_screens.Size() < 2 || m_justPushed || !Top()->PopsOnBack())
        return false;
    return Pop();
}

Screen* ScreenStack::Replace(Node& node)
{
    // Checked before anything is taken off: Push would refuse the screen too, but only after the
    // old top was gone. Replacing the top with itself gives null for the same reason.
    if (Screen* const asScreen = ScreenStackAsScreen(node))
        if (asScreen->m_stack != nullptr)
            return nullptr;
    // No settling here, as Push does it once for both steps. When one covering screen replaces
    // another, the screens below stay hidden and get no "screenrevealed" or "screenhidden". On an
    // empty stack this is a plain push.
    if (!m_screens.IsEmpty())
        TakeOffTop();
    return Push(node);
}

void ScreenStack::Clear()
{
    while (!m_screens.IsEmpty())
        TakeOffTop();
    // With no screen left none asks for a pause, so a paused stack goes back to running here.
    Settle();
}

Screen* ScreenStack::Top() const
{
    return m_screens.IsEmpty() ? nullptr : m_screens[m_screens.Size() - 1].Get();
}

Screen* ScreenStack::At(usize index) const
{
    // Index 0 is the bottom screen; an index past the end gives null.
    return index < m_screens.Size() ? m_screens[index].Get() : nullptr;
}

bool ScreenStack::WantsGameInput(core::Float2 point)
{
    Screen* const top = Top();
    // Only the top screen's own flag counts here. With a top that does not block, or no screen at
    // all, the game gets input unless the pointer is over the GUI.
    if (top != nullptr && top->GetBlocks())
        return false;
    EventDispatcher* const dispatcher = GetEventDispatcher();
    return dispatcher == nullptr || !dispatcher->IsPointerOver(point);
}

core::Variant ScreenStack::HandleOf(Screen* screen)
{
    return screen != nullptr ? screen->HandleAs(Screen::StaticType()) : core::Variant();
}

core::RefPtr<Node> ScreenStack::LoadDocument(core::StringView name)
{
    IResourceProvider* const provider = GetResourceProvider();
    ElementSet* const elements = GetElementSet();
    if (provider == nullptr || elements == nullptr)
        return {};
    core::String text;
    if (!provider->LoadText(name, text))
        return {};
    LengthContext lengths;
    lengths.rootFontSize = 16.0f;
    lengths.fontSize = 16.0f;
    MarkupLoader loader(*elements, IsCounted() ? MemoryAllocator() : core::DefaultAllocator(), provider,
                        GetFontService(), lengths);
    // Data bindings need the context's model, so a stack outside a scene root loads its document
    // without one.
    if (SceneRoot* const root = GetSceneRoot())
        if (GUIContext* const context = root->GetContext())
            loader.SetDataModel(context->GetDataRef());
    // Gathered rather than logged, so the line naming the document counts
    // its own lines and none of the loads it starts.
    core::Array<GuiDiagnostic> diagnostics;
    loader.SetDiagnostics(&diagnostics);
    core::RefPtr<Node> node = loader.LoadFromString(text);
    // Warnings alone don't reject the document; the node is still returned.
    for (GuiDiagnostic const& diagnostic : diagnostics)
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"markup: {}", diagnostic.message);
    // Follows the messages, which don't name the document: three of them are followed by one line
    // giving its name and the number 3.
    if (diagnostics.Size() == 1)
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"GUI document {}: the warning above is about it",
                   provider->NameOf(name));
    else if (diagnostics.Size() > 1)
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"GUI document {}: the {} warnings above are about it",
                   provider->NameOf(name), diagnostics.Size());
    return node;
}

Screen* ScreenStack::PushDocument(core::StringView name)
{
    // Holds the loaded node until Push has given it a parent.
    core::RefPtr<Node> const node = LoadDocument(name);
    return node ? Push(*node) : nullptr;
}

Screen* ScreenStack::ReplaceDocument(core::StringView name)
{
    // Loaded before anything is taken off, so a document that fails to load leaves the current top
    // in place.
    core::RefPtr<Node> const node = LoadDocument(name);
    return node ? Replace(*node) : nullptr;
}

core::Variant ScreenStack::PushNodeScript(core::Variant const& node)
{
    Node* const live = Node::FromHandle(node);
    // A push that is refused gives null, which HandleOf turns into an empty value, so scripts see
    // the same result as for a dead handle.
    return live != nullptr ? HandleOf(Push(*live)) : core::Variant();
}

core::Variant ScreenStack::ReplaceNodeScript(core::Variant const& node)
{
    Node* const live = Node::FromHandle(node);
    return live != nullptr ? HandleOf(Replace(*live)) : core::Variant();
}

} // namespace foundation::gui
