/*
 * The shell owns its window manager by value, opens one window when constructed, and stops running
 * after a set number of pumps or on request. Destroying a window takes two steps: DestroyWindow
 * logs and queues it, and FlushDestroyed later takes it off the live list. Window records belong
 * to a separate list that is freed only with the manager, so plain pointers to them stay valid
 * that long. The journal is held by reference and must outlive the shell.
 */
#pragma once
// A shell without a platform: windows are plain records whose sizes the test
// sets, and the pump does what the test scripts.
#include "Foundation/Shell/Shell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation::testing
{

using core::u32;
using core::usize;
using Journal = std::vector<std::string>;

class ScriptedWindow final : public shell::IWindow
{
public:
    explicit ScriptedWindow(u32 id) : m_id(id) {}

    u32 Id() const override { return m_id; }
    // Minimizing hides the size without losing it: a 640 by 480 window reports 0 by 0 while the
    // flag is set and its old size once it is cleared.
    u32 Width() const override { return minimized ? 0 : width; }
    u32 Height() const override { return minimized ? 0 : height; }
    // Pixel sizes equal window sizes, in keeping with the content scale of 1.
    u32 PixelWidth() const override { return minimized ? 0 : width; }
    u32 PixelHeight() const override { return minimized ? 0 : height; }
    shell::i32 X() const override { return 0; }
    shell::i32 Y() const override { return 0; }
    void SetPosition(shell::i32, shell::i32) override {}
    void SetSize(u32 w, u32 h) override { width = w, height = h; }
    float ContentScale() const override { return 1.0f; }
    shell::NativeWindow Native() const override
    {
        // The pointer is null and the number is the record's own id, so no real X11 window is
        // named, yet two windows still give different values.
        return {shell::NativeWindowKind::X11, nullptr, static_cast<shell::u64>(m_id)};
    }
    bool IsOpen() const override { return open; }
    bool IsMinimized() const override { return minimized; }
    // Clears the flag only; the window stays on the manager's live list until it is destroyed and
    // flushed.
    void Close() override { open = false; }
    void StartTextInput(shell::TextInputKind) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    shell::TextInputKind GetTextInputKind() const override { return shell::TextInputKind{}; }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}

    u32 width = 640;
    u32 height = 480;
    bool minimized = false;
    bool open = true;

private:
    u32 m_id;
};

class ScriptedWindowManager final : public shell::IWindowManager
{
public:
    explicit ScriptedWindowManager(Journal& journal) : m_journal(journal) {}

    core::Result<shell::IWindow*, core::ErrorCode> CreateWindow(shell::WindowSettings const& settings) override
    {
        // Checked before anything changes, so a refused call uses up no id and adds no record.
        if (refuseCreate)
            return core::ErrorCode::NotSupported;
        // Ids count up from 1 and are not reused after a window is destroyed. Of the settings,
        // only width and height are kept.
        m_all.push_back(std::make_unique<ScriptedWindow>(m_nextId++));
        m_all.back()->width = settings.width;
        m_all.back()->height = settings.height;
        // The live list points at the heap records themselves, so growth of m_all moves its
        // unique_ptrs but leaves these pointers valid.
        m_live.push_back(m_all.back().get());
        return static_cast<shell::IWindow*>(m_all.back().get());
    }
    void DestroyWindow(shell::IWindow* window) override
    {
        // The window must not be null, as its id is read here. Until the next flush it still shows
        // up in Windows() and GetWindow().
        m_journal.push_back("destroy window " + std::to_string(window->Id()));
        m_queued.push_back(window);
    }
    core::Span<shell::IWindow* const> Windows() const override { return {m_live.data(), m_live.size()}; }
    // The main window is the oldest live one: with windows 1 and 2, flushing 1 makes 2 the main
    // window. Clearing hasMain hides it without touching the list.
    shell::IWindow* MainWindow() const override { return m_live.empty() || !hasMain ? nullptr : m_live.front(); }
    shell::IWindow* GetWindow(u32 id) const override
    {
        for (shell::IWindow* window : m_live)
            if (window->Id() == id)
                return window;
        return nullptr;
    }
    core::Span<shell::WindowEvent const> Events() const override { return {}; }
    core::Span<shell::Screen const> Screens() const override { return {}; }
    shell::WindowCapabilities Capabilities() const override { return {}; }
    void FlushDestroyed() override
    {
        // Counts every call, even one with an empty queue.
        ++flushes;
        // A window queued twice does no harm, as the second erase finds nothing to remove.
        for (shell::IWindow* window : m_queued)
            std::erase(m_live, window);
        m_queued.clear();
    }

    // Indexes the live list, so positions shift after a flush; an index past the end throws
    // std::out_of_range. The cast holds because CreateWindow puts only ScriptedWindow records
    // there.
    ScriptedWindow& Window(usize index) { return *static_cast<ScriptedWindow*>(m_live.at(index)); }
    usize LiveCount() const { return m_live.size(); }

    bool hasMain = true;
    bool refuseCreate = false;
    int flushes = 0;

private:
    Journal& m_journal;
    // Records stay allocated so that a test can still ask a destroyed window.
    std::vector<std::unique_ptr<ScriptedWindow>> m_all;
    std::vector<shell::IWindow*> m_live;
    std::vector<shell::IWindow*> m_queued;
    u32 m_nextId = 1;
};

class ScriptedShell final : public shell::IShell
{
public:
    // Opens the main window as a real shell does.
    explicit ScriptedShell(Journal& journal) : windows(journal), m_journal(journal)
    {
        // Goes through the manager like any later window, so it takes id 1. The result can be
        // dropped because refuseCreate is still false at this point.
        shell::WindowSettings settings;
        settings.width = 640;
        settings.height = 480;
        (void)windows.CreateWindow(settings);
    }

    shell::IWindowManager* WindowManager() override { return &windows; }
    shell::IWindow* MainWindow() override { return windows.MainWindow(); }
    shell::IInputManager* Input() override { return input; }
    shell::IDialogService* Dialogs() override { return nullptr; }
    // Each pump runs the script with its number (from 0); the shell stops
    // once pumpsUntilExit pumps have been made.
    void ProcessEvents() override
    {
        // Logged before the script runs, so lines caused by the script come after "pump".
        m_journal.push_back("pump");
        if (onPump)
            onPump(pumps);
        // Raised after the script, so during the first pump the script gets 0 and IsRunning() does
        // not yet count that pump. With pumpsUntilExit at 3, scripts 0, 1 and 2 run before the
        // shell stops.
        ++pumps;
    }
    bool IsRunning() const override { return !exitRequested && pumps < pumpsUntilExit; }
    void RequestExit() override { exitRequested = true; }
    bool InBackground() const override { return background; }
    void SetClipboardText(core::BasicStringView<char8_t>) override {}
    core::BasicString<char8_t> GetClipboardText() const override { return {}; }
    bool HasClipboardText() const override { return false; }

    ScriptedWindowManager windows;
    // Not owned; none by default.
    shell::IInputManager* input = nullptr;
    std::function<void(int)> onPump;
    int pumps = 0;
    // Large enough to act as no limit, so a test ends its loop by lowering this or by requesting
    // exit.
    int pumpsUntilExit = 1 << 30;
    bool background = false;
    bool exitRequested = false;

private:
    Journal& m_journal;
};

} // namespace foundation::testing
