/*
 * Implements the shell's window interface from plain public fields, so a test changes what the
 * code under test sees by writing to a field between calls. Requests for position, title, raising
 * and text input are dropped, and the window still reports itself open after Close. The count of
 * Native calls is kept by the window itself, so a test can tell whether its handles were asked
 * for.
 */
#pragma once
// A shell window without an OS window: sizes, state and native handles as
// the test sets them.
#include "Foundation/Shell/Window.h"

namespace foundation::graphics::testing
{

using core::u32;

class FakeWindow final : public shell::IWindow
{
public:
    FakeWindow(u32 width, u32 height) : width(width), height(height), pixelWidth(width), pixelHeight(height) {}

    u32 Id() const override { return 1; }
    u32 Width() const override { return width; }
    u32 Height() const override { return height; }
    u32 PixelWidth() const override { return pixelWidth; }
    u32 PixelHeight() const override { return pixelHeight; }
    core::i32 X() const override { return 0; }
    core::i32 Y() const override { return 0; }
    void SetPosition(core::i32, core::i32) override {}
    // Logical and pixel sizes move together here, in line with the content scale of 1; writing one
    // field directly makes them differ.
    void SetSize(u32 newWidth, u32 newHeight) override
    {
        width = pixelWidth = newWidth;
        height = pixelHeight = newHeight;
    }
    float ContentScale() const override { return 1.0f; }
    shell::NativeWindow Native() const override
    {
        ++nativeCalls;
        return native;
    }
    bool IsOpen() const override { return true; }
    bool IsMinimized() const override { return minimized; }
    void Close() override {}
    void StartTextInput(shell::TextInputKind) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    shell::TextInputKind GetTextInputKind() const override { return shell::TextInputKind::Text; }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}

    u32 width;
    u32 height;
    u32 pixelWidth;
    u32 pixelHeight;
    bool minimized = false;
    shell::NativeWindow native{shell::NativeWindowKind::X11, nullptr, 0x42};
    // Mutable because Native() is a const query that still has to count.
    mutable int nativeCalls = 0;
};

} // namespace foundation::graphics::testing
