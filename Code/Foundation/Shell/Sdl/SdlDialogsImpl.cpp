// File dialogs and revealing paths. SDL2 stands in for SDL3 here (see
// SdlShell.h) and has no native file dialogs, so every dialog completes at
// once as cancelled, on the calling thread.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Shell/Sdl/SdlShell.h"

namespace foundation::shell::sdl
{

// Routes all three dialog requests into one helper, which hands the completion an empty file list
// before the request returns, so a caller must expect its callback to run inside its own call.
// Filters, location and parent window play no part. Revealing a path is separate: it goes to the
// system's file manager and reports its outcome to the log alone.
void SdlDialogService::CompleteUnsupported(Completion& done)
{
    // The flag limits the warning to one per service, however many dialogs are asked for.
    if (!m_warned)
    {
        m_warned = true;
        core::Logf(core::LogLevel::Warning, u8"Shell",
                   u8"native file dialogs are not supported by this shell; every dialog ends as cancelled");
    }
    // The empty list is what tells the caller of a cancel; a request made without a completion
    // just ends here.
    if (done)
        done(Span<BasicString<char8_t> const>());
}

void SdlDialogService::ShowOpenFile(Completion done, Span<FileFilter const> filters,
                                    BasicStringView<char8_t> defaultLocation, bool allowMany, u32 parentWindow)
{
    (void)filters, (void)defaultLocation, (void)allowMany, (void)parentWindow;
    CompleteUnsupported(done);
}

void SdlDialogService::ShowSaveFile(Completion done, Span<FileFilter const> filters,
                                    BasicStringView<char8_t> defaultLocation, u32 parentWindow)
{
    (void)filters, (void)defaultLocation, (void)parentWindow;
    CompleteUnsupported(done);
}

void SdlDialogService::ShowOpenFolder(Completion done, BasicStringView<char8_t> defaultLocation, bool allowMany,
                                      u32 parentWindow)
{
    (void)defaultLocation, (void)allowMany, (void)parentWindow;
    CompleteUnsupported(done);
}

void SdlDialogService::OpenPath(BasicStringView<char8_t> path)
{
    if (path.IsEmpty())
        return;
    // A view need not end in NUL, but the call below takes a plain C string, so the path is copied
    // first.
    BasicString<char8_t> terminated(path, m_allocator);
    if (core::sys::OpenPathInFileManager(reinterpret_cast<char const*>(terminated.Data())))
        core::Logf(core::LogLevel::Debug, u8"Shell", u8"OpenPath: revealed '{}'", terminated);
    else
        core::Logf(core::LogLevel::Warning, u8"Shell", u8"OpenPath: could not reveal '{}'", terminated);
}

} // namespace foundation::shell::sdl
