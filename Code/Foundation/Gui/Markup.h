#pragma once
// The GUI markup loader. So far only the diagnostic record that it and the
// style sheet parser hand back to a caller who asks for them.
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

struct GuiDiagnostic
{
    enum class Severity : core::u8
    {
        // One piece was skipped or set aside; reading went on.
        Warning = 0,
        // Nothing could be built.
        Error = 1,
    };

    Severity severity = Severity::Warning;
    // 1-based; 0 when no line applies.
    core::u32 line = 0;
    core::String message;
};

} // namespace foundation::gui
