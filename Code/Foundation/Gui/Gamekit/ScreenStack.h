#pragma once
// The stack of full-area screens of one GUI root (menus, HUD, pause), child
// "screens" of every screen root. The top screen has focus; each screen says
// whether it hides and blocks the ones below, pauses the game and may be
// closed by "back". Every step is announced with named events.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class ScreenStack;

class Screen : public UIWidget
{
public:
    Screen();
    ~Screen() override;

    // "Screen" in "rtti::gui::gamekit", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    bool GetCovers() const { return m_covers; }
    void SetCovers(bool covers);
    bool GetBlocks() const { return m_blocks; }
    void SetBlocks(bool blocks);
    bool GetPauses() const { return m_pauses; }
    void SetPauses(bool pauses);
    // "pop" or "none"; only exactly "none" keeps "back" from closing it.
    core::StringView GetBack() const;
    void SetBack(core::StringView text);
    bool PopsOnBack() const { return m_popsOnBack; }
    ScreenStack* GetStack() const { return m_stack; }
    bool IsCovered() const { return m_covered; }
    core::Variant StackElement() const;

private:
    friend class ScreenStack;

    void SettleStack();

    ScreenStack* m_stack = nullptr;
    bool m_covers = false;
    bool m_blocks = true;
    bool m_pauses = false;
    bool m_popsOnBack = true;
    bool m_covered = false;
};

class ScreenStack : public UIWidget
{
public:
    ScreenStack();
    ~ScreenStack() override;

    // "ScreenStack" in "rtti::gui::gamekit", base UIWidget, markup "Screens".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // A free screen becomes a push; anything else an ordinary child.
    Node* AddChild(Node* child) override;

    // A node that is no screen is wrapped in a new one; null for a screen
    // already on a stack.
    Screen* Push(Node& node);
    Screen* PushDocument(core::StringView name);
    // Built from the GUI document the provider reads under the name; null when it fails.
    core::RefPtr<Node> LoadDocument(core::StringView name);
    bool Pop();
    // Leave event and motion of the top screen; no settling or focusing.
    void TakeOffTop();
    Screen* Replace(Node& node);
    Screen* ReplaceDocument(core::StringView name);
    // Every screen off, top first, then one settling.
    void Clear();
    // The "back" action: true when a screen was taken off.
    bool Back();
    Screen* Top() const;
    usize Count() const { return m_screens.Size(); }
    Screen* At(usize index) const;
    bool IsPaused() const { return m_paused; }
    bool WantsGameInput(core::Float2 point);
    void SetOnPausedChanged(core::Function<void(bool)> onPausedChanged) { m_onPausedChanged = std::move(onPausedChanged); }
    void NoteJustPushed();
    bool JustPushed() const { return m_justPushed; }
    void Settle();
    void FocusScreen(Screen& screen);
    static core::Variant HandleOf(Screen* screen);

    bool PopScript() { return Pop(); }
    void ClearScript() { Clear(); }
    bool BackScript() { return Back(); }
    core::Variant TopScript() { return HandleOf(Top()); }
    i32 CountScript() const { return static_cast<i32>(m_screens.Size()); }
    bool IsPausedScript() const { return m_paused; }
    core::Variant PushScript(core::StringView name) { return HandleOf(PushDocument(name)); }
    core::Variant ReplaceScript(core::StringView name) { return HandleOf(ReplaceDocument(name)); }
    // Empty for a handle that names no live node.
    core::Variant PushNodeScript(core::Variant const& node);
    core::Variant ReplaceNodeScript(core::Variant const& node);

private:
    core::Array<core::RefPtr<Screen>> m_screens;
    bool m_paused = false;
    bool m_justPushed = false;
    bool m_adding = false;
    core::Function<void(bool)> m_onPausedChanged;
};

// Once per process: the game-kit element types for markup and scripts.
void RegisterGamekitElements();

} // namespace foundation::gui
