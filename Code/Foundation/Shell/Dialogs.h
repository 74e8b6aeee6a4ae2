#pragma once
// Asynchronous file and folder dialogs.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Shell/KeyCode.h"

namespace foundation::shell
{

struct FileFilter
{
    core::BasicStringView<char8_t> name;
    // Semicolon-separated file extensions without dots.
    core::BasicStringView<char8_t> pattern;
};

// Every call returns at once; `done` receives the chosen paths later, maybe
// on another thread. An empty span means cancelled or failed. A parentWindow
// of 0, or an id the shell does not know, gives an unparented dialog; an
// empty defaultLocation lets the platform choose.
class IDialogService
{
public:
    using Completion = core::Function<void(core::Span<core::BasicString<char8_t> const>)>;

    virtual ~IDialogService() = default;

    virtual void ShowOpenFile(Completion done, core::Span<FileFilter const> filters,
                              core::BasicStringView<char8_t> defaultLocation, bool allowMany,
                              u32 parentWindow) = 0;
    virtual void ShowSaveFile(Completion done, core::Span<FileFilter const> filters,
                              core::BasicStringView<char8_t> defaultLocation, u32 parentWindow) = 0;
    virtual void ShowOpenFolder(Completion done, core::BasicStringView<char8_t> defaultLocation, bool allowMany,
                                u32 parentWindow) = 0;
    // Shows the path in the desktop's file manager.
    virtual void OpenPath(core::BasicStringView<char8_t> path) = 0;
};

} // namespace foundation::shell
