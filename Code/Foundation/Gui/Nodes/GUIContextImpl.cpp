// The context every root of one host shares, and its per-frame update.
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/I18n/Localization.h"

namespace foundation::gui
{

GUIContext::GUIContext()
    : m_elementTable(core::MakeRef<ElementTable>(MemoryAllocator())), m_data(core::MakeRef<DataModel>(MemoryAllocator()))
{
    BindTextEditingKeys(m_keymap, {});
    struct Binding
    {
        char8_t const* keys;
        char8_t const* command;
        char8_t const* context;
    };
    static constexpr Binding kDefaults[] = {
        {u8"f10", u8"menu.enter-bar", u8""},     {u8"shift-f10", u8"menu.context", u8""},
        {u8"up", u8"menu.up", u8"menu"},          {u8"down", u8"menu.down", u8"menu"},
        {u8"left", u8"menu.left", u8"menu"},      {u8"right", u8"menu.right", u8"menu"},
        {u8"return", u8"menu.activate", u8"menu"}, {u8"space", u8"menu.activate", u8"menu"},
        {u8"ctrl-shift-d", u8"drag.pick", u8""},  {u8"pad-north", u8"drag.pick", u8""},
        {u8"escape", u8"back", u8""},             {u8"back", u8"back", u8""},
        {u8"pad-east", u8"back", u8""},
    };
    for (Binding const& b : kDefaults)
        m_keymap.Bind(StringView(b.keys), StringView(b.command), StringView(b.context));
}

GUIContext::~GUIContext()
{
    // The subscribed callback captures this context, so it must be removed before the members go.
    // If a localization was set, this also notifies once more and walks the roots still listed.
    SetLocalization(nullptr);
    // Handles held by scripts die with the GUI.
    m_elementTable->Close();
}

void GUIContext::SetLocalization(i18n::Localization* localization)
{
    if (localization == m_localization)
        return;
    if (m_localization != nullptr && m_localizationSubscription != 0)
        m_localization->RemoveOnChanged(m_localizationSubscription);
    m_localization = localization;
    m_localizationSubscription = 0;
    // Shared by the subscription and the direct call at the end: swapping the localization, even
    // for null, counts as a language change for listeners and roots.
    auto changed = [this]
    {
        m_languageChanged.Notify();
        for (usize i = 0; i < m_roots.Size(); ++i)
            m_roots[i]->DirectionChanged();
    };
    if (localization != nullptr)
        m_localizationSubscription = localization->OnChanged(changed);
    changed();
}

void GUIContext::SetService(StringView name, void* service)
{
    // A null service removes the entry of that name. Setting found ends the loop right after
    // RemoveAt, before the shifted list is indexed again.
    bool found = false;
    for (usize i = 0; i < m_services.Size() && !found; ++i)
    {
        if (m_services[i].name.View() != name)
            continue;
        found = true;
        if (service != nullptr)
            m_services[i].service = service;
        else
            m_services.RemoveAt(i);
    }
    if (!found && service != nullptr)
        m_services.PushBack({String(name), service});
    m_servicesChanged.Notify();
}

void* GUIContext::GetService(StringView name) const
{
    // Tracked before the search, so a lookup that finds nothing is tracked too and can hear of a
    // service set later.
    m_servicesChanged.Track();
    for (ServiceEntry const& entry : m_services)
        if (entry.name.View() == name)
            return entry.service;
    return nullptr;
}

SceneRoot* GUIContext::GetActiveRoot() const
{
    if (m_activeRoot != nullptr)
        return m_activeRoot;
    // The fallback is not stored: until a root is made active, the answer follows whichever root
    // is first in the list.
    return m_roots.Size() != 0 ? m_roots[0] : nullptr;
}

void GUIContext::SetActiveRoot(SceneRoot* root)
{
    if (root == m_activeRoot)
        return;
    m_activeRoot = root;
    m_activeRootChanged.Notify();
}

void GUIContext::RemoveRoot(SceneRoot& root)
{
    for (usize i = 0; i < m_roots.Size(); ++i)
        if (m_roots[i] == &root)
        {
            // Taken out first, so the loop below meets only the remaining roots. The removed
            // root's dispatcher must still exist, as the others are handed it to forget.
            m_roots.RemoveAt(i);
            break;
        }
    for (SceneRoot* other : m_roots)
        other->GetEventDispatcher()->ForgetRoot(*root.GetEventDispatcher());
    // By now the list no longer holds this root, so listeners told of the change get a remaining
    // root or null from GetActiveRoot.
    if (m_activeRoot == &root)
        SetActiveRoot(nullptr);
}

// The order carries a change through in one frame: actions, ticks and hooks run first, then
// effects and mutations are drained, and layout and accessibility follow with the results.
void GUIContext::Update(core::Duration frame)
{
    RunAccessRequests();
    float const dt = static_cast<float>(static_cast<double>(frame) / 1e9);
    // Only actions see the clamp: timers and the chord time-out keep real time.
    core::Duration actionClock = frame;
    // Durations count nanoseconds. With a maximum step of 0.1, a frame of 0.5 s advances actions
    // by 0.1 s while dt stays 0.5; a maximum of zero or less turns the clamp off.
    if (m_maxClockStep > 0.0f && dt > m_maxClockStep)
        actionClock = static_cast<core::Duration>(static_cast<double>(m_maxClockStep) * 1e9);
    m_actions.Update(actionClock,
                     [](Node& node)
                     {
                         SceneRoot const* root = node.GetSceneRoot();
                         return root != nullptr ? root->EffectiveTimeScale() : 1.0f;
                     });

    if (m_chord.Size() != 0)
    {
        m_chordTime += dt;
        if (m_chordTime > 1.0f)
        {
            // FinishChord runs while the chord is still held; clearing comes after it, and happens
            // even when there is no root to finish it.
            if (SceneRoot* active = GetActiveRoot())
                active->FinishChord();
            m_chord.Clear();
            m_chordTime = 0.0f;
        }
    }

    // A tick or update hook may drop another root's last reference (a script
    // closing a screen), so the walk holds each root it has yet to visit.
    struct Held
    {
        SceneRoot* root;
        core::RefPtr<Node> hold;
    };
    // All roots are pinned before the first one runs. A root added by a hook is therefore not
    // ticked until the next frame, though the layout loop below, which reads the live list, does
    // reach it.
    Array<Held> roots;
    roots.Reserve(m_roots.Size());
    for (SceneRoot* root : m_roots)
    {
        core::RefPtr<Node> hold = root->PinWhileLive();
        // A counted root whose count already reached zero is going away.
        if (hold || !root->IsCounted())
            roots.PushBack({root, std::move(hold)});
    }
    for (Held const& held : roots)
    {
        held.root->GetEventDispatcher()->Tick(dt);
        held.root->OnUpdate(frame);
    }

    // Drained before layout, so that what effects change is laid out in this same frame.
    m_lastEffectRuns = m_effects.Drain();
    m_mutations.Drain();
    for (usize i = 0; i < m_roots.Size(); ++i)
        m_roots[i]->UpdateLayout();
    FlushAccessibility();
}

} // namespace foundation::gui
