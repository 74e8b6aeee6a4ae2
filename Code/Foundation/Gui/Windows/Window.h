#pragma once
// In-GUI windows: a title bar that moves the window, a title, a close
// button, a content area and a resize grip; opened inside a host or as a
// modal popup of the root's dispatcher.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Widgets/ButtonBase.h"

namespace foundation::gui
{

class Label;

// Reports pointer drags of itself; a press on it starts no drag and drop.
class DragHandle : public UIWidget
{
public:
    DragHandle() = default;
    ~DragHandle() override;

    // "DragHandle" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetOnDrag(core::Function<void(core::Float2)> fn) { m_onDrag = std::move(fn); }
    void SetOnPress(core::Function<void()> fn) { m_onPress = std::move(fn); }
    void SetOnRelease(core::Function<void()> fn) { m_onRelease = std::move(fn); }
    void SetDragsItself(bool drags) { m_dragsItself = drags; }
    bool DragsItself() const { return m_dragsItself; }
    // Ends a tracked drag as a release would.
    void LetGo();

    bool OwnsPressDrag(core::Float2) const override { return m_dragsItself; }
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;

private:
    core::Function<void(core::Float2)> m_onDrag;
    core::Function<void()> m_onPress;
    core::Function<void()> m_onRelease;
    bool m_pressed = false;
    bool m_moved = false;
    bool m_dragsItself = true;
    core::Float2 m_lastPointer{0.0f, 0.0f};
};

// Draws a cross; a press on it neither raises nor moves the window.
class WindowCloseButton : public ButtonBase
{
public:
    WindowCloseButton();
    ~WindowCloseButton() override;

    // "WindowCloseButton" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::Float2 MeasureContent(core::Float2) override { return core::Float2(10.0f, 10.0f); }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseDown(MouseEvent const& event) override;
};

// The resize grip: three diagonal lines in the corner.
class WindowGrip : public DragHandle
{
public:
    WindowGrip();
    ~WindowGrip() override;

    // "WindowGrip" in "rtti::gui", base DragHandle.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetLineColor(core::Color color);
    core::Color GetLineColor() const { return m_lineColor; }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    core::Color m_lineColor{0.55f, 0.59f, 0.66f, 1.0f};
};

class Window : public UIWidget
{
public:
    Window();
    ~Window() override;

    // "Window" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // ---- Added virtual operations, in slot order ----
    // A close the user asked for (close button, "back").
    virtual void RequestClose() { Close(); }
    virtual bool AnswersBack() const { return m_closable; }
    virtual void OnWindowClosed() {}
    // The close callback, then the "close" event.
    virtual void OnModalRefused();
    virtual void OnWindowGone() {}

    void SetTitle(core::StringView title);
    core::StringView GetTitle() const;
    UIWidget* GetContent() const { return m_content.Get(); }
    Node* GetChildHost() override { return m_content.Get(); }
    DragHandle* GetTitleBar() const { return m_titleBar.Get(); }
    Label* GetTitleLabel() const { return m_title.Get(); }
    WindowCloseButton* GetCloseButton() const { return m_closeButton.Get(); }
    WindowGrip* GetGrip() const { return m_grip.Get(); }
    void SetMinSize(core::Float2 size) { m_minSize = size; }
    void SetFitsHeightToContent(bool fits);
    void SetClosable(bool closable);
    bool IsClosable() const { return m_closable; }
    void SetResizable(bool resizable);
    bool IsResizable() const { return m_resizable; }
    f32 GetTitleBarHeight() const { return m_titleBarHeight; }
    void SetTitleBarHeight(f32 height);
    f32 GetGripSize() const { return m_gripSize; }
    void SetBodyColor(core::Color color);
    core::Color GetBodyColor() const { return m_bodyColor; }
    void SetTitleColor(core::Color color);
    core::Color GetTitleColor() const { return m_titleColor; }
    void SetOnClose(core::Function<void()> fn) { m_onClose = std::move(fn); }
    void SetOnUserArranged(core::Function<void()> fn) { m_onUserArranged = std::move(fn); }

    void Open(Node& host) { OpenInternal(host, false); }
    void OpenModal(Node& host) { OpenInternal(host, true); }
    bool OpenInPlace();
    bool OpenModalOver();
    void Close();
    // The closing steps without touching the tree.
    void Closed();
    bool IsOpen() const { return m_open; }
    bool IsModal() const { return m_modal; }
    bool HasBackHandler() const { return m_backHandler != 0; }

    void FitHeight();
    void CenterIn(Node const& node);
    void ResizeBy(core::Float2 delta);
    void UserArranged();
    void Relayout();
    void RefreshPartNodes();

    void OnLayout() override;
    void OnSizeChange() override { Relayout(); }
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;
    void OnPartStyleChange(core::StringView part) override;

protected:
    void OpenInternal(Node& host, bool modal);

private:
    bool Refuses(Node& host) const;

    core::RefPtr<DragHandle> m_titleBar;
    core::RefPtr<Label> m_title;
    core::RefPtr<WindowCloseButton> m_closeButton;
    bool m_closable = true;
    bool m_resizable = true;
    core::RefPtr<UIWidget> m_content;
    core::RefPtr<WindowGrip> m_grip;
    core::Function<void()> m_onClose;
    core::Function<void()> m_onUserArranged;
    bool m_open = false;
    bool m_modal = false;
    u32 m_backHandler = 0;
    core::Float2 m_minSize{120.0f, 60.0f};
    bool m_fitsHeight = false;
    f32 m_titleBarHeight = 28.0f;
    f32 m_gripSize = 14.0f;
    core::Color m_bodyColor{0.16f, 0.17f, 0.21f, 1.0f};
    core::Color m_titleColor{0.24f, 0.28f, 0.36f, 1.0f};
    core::Color m_gripColor{0.40f, 0.44f, 0.52f, 1.0f};
};

} // namespace foundation::gui
